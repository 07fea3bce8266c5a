#include "rt2/storage/ChunkPool.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <vector>

#include "tests/support/PumpUntil.h"

namespace {

using vesko::ChunkedBytes;
using vesko::ChunkPool;
using vesko::test::pumpUntil;

constexpr size_t kChunk = ChunkPool::kChunkBytes;

// The pool's thread fills the reserve ahead of need; the reserve follows the most bytes out at
// once (within the maximum); chunks given back are kept up to it and the rest let go.
TEST(ChunkPool, KeepsItsReserveReady)
{
    ChunkPool pool(8 * kChunk);
    EXPECT_EQ(pool.readyBytes(), 0u);
    pool.warm(3 * kChunk);
    ASSERT_TRUE(pumpUntil([&] { return pool.readyBytes() == 3 * kChunk; }));

    // Six out at once: the reserve becomes six; the pool maps none meanwhile, as those six come
    // back.
    std::vector<uint8_t*> burst = pool.take(6);
    ASSERT_EQ(burst.size(), 6u);
    EXPECT_EQ(pool.reserveBytes(), 6 * kChunk);
    std::vector<uint8_t*> more = pool.take(5);
    EXPECT_EQ(pool.reserveBytes(), 8 * kChunk) << "the maximum bounds it";
    // What comes back is kept up to the reserve at once, the rest let go.
    pool.give(std::move(burst));
    pool.give(std::move(more));
    EXPECT_EQ(pool.readyBytes(), 8 * kChunk);

    pool.stop();
    EXPECT_EQ(pool.readyBytes(), 0u);
    EXPECT_EQ(pool.reserveBytes(), 0u);
    // Without its thread nothing is kept; a warm() starts it again.
    std::vector<uint8_t*> loose = pool.take(1);
    ASSERT_EQ(loose.size(), 1u);
    pool.give(std::move(loose));
    EXPECT_EQ(pool.readyBytes(), 0u);
    pool.warm(kChunk);
    EXPECT_TRUE(pumpUntil([&] { return pool.readyBytes() == kChunk; }));
}

// Bytes appended in pieces that cross chunk borders read back in order; sizes on and around a
// border take the chunks they need and go back to the pool with the value.
TEST(ChunkPool, ChunkedBytesHoldWhatWasAppended)
{
    ChunkPool pool(16 * kChunk);
    pool.warm(16 * kChunk);
    for (size_t size : { size_t(1), kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17 }) {
        std::vector<uint8_t> source(size);
        std::iota(source.begin(), source.end(), uint8_t(7));
        {
            std::shared_ptr<ChunkedBytes> bytes = ChunkedBytes::make(size, pool);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->size(), size);
            // Pieces of 5, 1 and the rest, then more than fits (cut at the size).
            const std::span<const uint8_t> all(source);
            const size_t first = std::min<size_t>(5, size);
            bytes->append(all.first(first));
            bytes->append(all.subspan(first, std::min<size_t>(1, size - first)));
            bytes->append(all.subspan(std::min(size, first + 1)));
            bytes->append(all);
            std::vector<uint8_t> out(size + 1, 0xEE);
            bytes->copyTo(out.data());
            EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin())) << size;
            EXPECT_EQ(out[size], 0xEE) << size;
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return pool.readyBytes() == 16 * kChunk; }));
}

} // namespace
