/*
 * Checks the Base64 helpers in four ways: against the well-known RFC 4648 pairs, by a round trip
 * of every byte value, by decoding input with white space, loose padding and unpadded tails, and
 * through the buffer forms. The buffer forms return the length written, or -1 when the output
 * buffer is too small.
 */
#include "rt2/core/Base64.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

// Pairs one plain input with its expected encoding. Both are NUL-terminated strings, so an input
// holding a zero byte cannot be listed here.
struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648 section 10.
constexpr Vector kVectors[] = {
    { "", "" },
    { "f", "Zg==" },
    { "fo", "Zm8=" },
    { "foo", "Zm9v" },
    { "foob", "Zm9vYg==" },
    { "fooba", "Zm9vYmE=" },
    { "foobar", "Zm9vYmFy" },
};

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // Each pair is checked both ways, so the empty pair shows that empty input gives empty output
    // in each direction.
    for (const auto& v : kVectors) {
        std::string plain(v.plain);
        EXPECT_EQ(base64Encode(plain.data(), plain.size()), v.encoded) << v.plain;
        EXPECT_EQ(base64Decode(v.encoded, std::strlen(v.encoded)), plain) << v.encoded;
    }
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    std::string encoded = base64Encode(bytes.data(), bytes.size());
    // 256 bytes are 85 full groups of three plus one leftover byte, so the result is 86 groups of
    // four characters, 344 in all, and the length helper must agree.
    EXPECT_EQ(encoded.size(), base64EncodedLength(256));
    // Every character must be from the standard alphabet or the padding sign, so no line breaks or
    // other separators may be inserted.
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(base64Decode(encoded.data(), encoded.size()), bytes);
}

TEST(Base64, DecodingSkipsWhiteSpaceAndPadding)
{
    const std::string clean = "SGVsbG8sIHdvcmxkIQ==";
    // Spaces, tabs, CR/LF and even split padding signs sit between the groups, and decoding must
    // ignore all of them.
    const std::string messy = " SGVs\r\nbG8s\tIHdv\ncmxk IQ = =\n";
    EXPECT_EQ(base64Decode(messy.data(), messy.size()), "Hello, world!");
    EXPECT_EQ(base64Decode(messy.data(), messy.size()), base64Decode(clean.data(), clean.size()));
    // Unpadded final groups: two characters give one byte, three give two.
    EXPECT_EQ(base64Decode("Zg", 2), "f");
    EXPECT_EQ(base64Decode("Zm8", 3), "fo");
    // A lone final character carries no byte.
    EXPECT_EQ(base64Decode("Zm9vY", 5), "foo");
}

TEST(Base64, BufferFormsReportTooSmallOutput)
{
    char out[9];
    // "foobar" needs 8 characters and a NUL.
    EXPECT_EQ(base64Encode("foobar", 6, out, 9), 8);
    EXPECT_STREQ(out, "Zm9vYmFy");
    EXPECT_EQ(base64Encode("foobar", 6, out, 8), -1);

    unsigned char bytes[6];
    EXPECT_EQ(base64Decode("Zm9vYmFy", 8, bytes, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "foobar");
    EXPECT_EQ(base64Decode("Zm9vYmFy", 8, bytes, 5), -1);
    // Exactly enough room for a padded final group, though below the 4-to-3 estimate.
    EXPECT_EQ(base64Decode("Zm9vYg==", 8, bytes, 4), 4);
    // Empty input with no buffer at all counts as success with 0 bytes, not as a too-small output.
    EXPECT_EQ(base64Decode("", 0, nullptr, 0), 0);
}

} // namespace
} // namespace vesko
