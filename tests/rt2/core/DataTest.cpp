/*
 * Exercises Data, an owning byte buffer. Copying keeps a NUL after the bytes and may read from the
 * buffer's own bytes. Moves empty or swap, fastSet adopts a malloc block that release hands back,
 * and removeFront drops leading bytes down to the null state.
 */
#include "rt2/core/Data.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace vesko {
namespace {

TEST(Data, CopyOwnsBytesAndKeepsANulAfterThem)
{
    Data data;
    EXPECT_TRUE(data.isNull());
    data.copy("hello", 5);
    EXPECT_EQ(data.view(), "hello");
    EXPECT_EQ(data.getChars()[5], '\0');

    // Copying zero bytes from null returns the buffer to its null state, with no pointer left,
    // rather than to an empty allocation.
    data.copy(nullptr, 0);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
}

TEST(Data, CopyFromItsOwnBytes)
{
    Data data;
    data.copy("abcdef", 6);
    // The source points into the very buffer being replaced, so the copy must read "cde" before
    // the old bytes go.
    data.copy(data.getBytes() + 2, 3);
    EXPECT_EQ(data.view(), "cde");
}

TEST(Data, MoveLeavesTheSourceEmpty)
{
    Data a;
    a.copy("xyz", 3);
    Data b(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b.view(), "xyz");

    Data c;
    c.copy("old", 3);
    c = std::move(b);
    EXPECT_EQ(c.view(), "xyz");
    // Move assignment swaps: the source now owns (and will free) the old bytes.
    EXPECT_EQ(b.view(), "old");
}

TEST(Data, FastSetTakesAMallocBlock)
{
    auto* block = static_cast<char*>(std::malloc(4));
    std::memcpy(block, "abcd", 4);
    Data data;
    data.copy("previous", 8);
    // The block is adopted rather than copied: getChars returns the same pointer, and after
    // release the caller owns it again, which is why the test frees it with std::free.
    data.fastSet(block, 4);
    EXPECT_EQ(data.getChars(), block);
    EXPECT_EQ(data.getSize(), 4u);
    void* released = data.release();
    EXPECT_EQ(released, block);
    EXPECT_TRUE(data.isNull());
    std::free(released);
}

TEST(Data, RemoveFront)
{
    Data data;
    data.copy("0123456789", 10);
    data.removeFront(0);
    EXPECT_EQ(data.view(), "0123456789");
    data.removeFront(3);
    EXPECT_EQ(data.view(), "3456789");
    // Removing exactly the seven bytes left gives the null state, and removing more than the size,
    // 100 of 2 below, does the same instead of failing.
    data.removeFront(7);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);

    data.copy("ab", 2);
    data.removeFront(100);
    EXPECT_TRUE(data.isNull());
}

} // namespace
} // namespace vesko
