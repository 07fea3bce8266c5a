/*
 * Checks the MD5 helpers against fixed known digests, and checks that one-shot md5 and the
 * incremental Md5 update/finish give the same digest for lengths around the padding and block
 * boundaries.
 */
#include "rt2/core/Md5.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

TEST(Md5, Rfc1321TestSuite)
{
    struct Vector {
        const char* input;
        const char* digest;
    };
    const Vector vectors[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& v : vectors) {
        // 32 hex digits plus the terminating NUL; the expected digests are lowercase.
        char hex[33];
        md5Hex(v.input, std::strlen(v.input), hex);
        EXPECT_STREQ(hex, v.digest) << v.input;
    }
}

TEST(Md5, PaddingBoundariesAndIncrementalUpdates)
{
    // Lengths around the 56-byte padding limit and the 64-byte block, fed whole and in
    // uneven pieces, must agree.
    for (size_t length : { 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u }) {
        std::string input(length, '\0');
        for (size_t i = 0; i < length; ++i)
            input[i] = static_cast<char>(i * 7 + 3);
        uint8_t whole[16];
        md5(input.data(), input.size(), whole);

        Md5 pieces;
        // Piece sizes cycle 1, 2, …, 13, 1, …, so pieces straddle the 64-byte block edges.
        for (size_t i = 0, step = 1; i < length; i += step, step = step % 13 + 1)
            pieces.update(input.data() + i, std::min(step, length - i));
        uint8_t incremental[16];
        pieces.finish(incremental);
        EXPECT_EQ(std::memcmp(whole, incremental, 16), 0) << length;
    }
    // A known 64-byte block: the padding goes into a second block.
    std::string block(64, 'a');
    // Overload that returns the hex digest as a string.
    EXPECT_EQ(md5Hex(block.data(), block.size()), "014842d480b571495a4a0363793f7367");
}

} // namespace
} // namespace vesko
