/*
 * Checks the UTF-8 and UTF-16 helpers: both conversion directions, length counting,
 * single-character encode and decode, and strict validation. Each converter has a string form and
 * a buffer form that returns an owning, NUL-terminated buffer and reports its length through an
 * out-parameter. The tables run both forms against the same expectation. The converters drop or
 * replace malformed input instead of failing, while isValidUtf8 rejects it.
 */
#include "rt2/core/Utf.h"

#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

// Builds raw byte strings from ints, so high bytes and NULs need no escapes. Each value is
// narrowed to char, so values above 0x7F keep their byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(Utf, Utf8ToUtf16Table)
{
    struct Case {
        std::string input;
        std::u16string expected;
    };
    const Case cases[] = {
        { "abc", u"abc" },
        { bytes({ 0xC3, 0xA9 }), u"\u00E9" },
        { bytes({ 0xE4, 0xB8, 0xAD }), u"\u4E2D" },
        { bytes({ 0xF0, 0x9F, 0x98, 0x80 }), u"\U0001F600" }, // D83D DE00
        { bytes({ 0xF4, 0x8F, 0xBF, 0xBF }), u"\U0010FFFF" },
        // Beyond U+10FFFF and surrogate code points are dropped.
        { bytes({ 'a', 0xF4, 0x90, 0x80, 0x80, 'b' }), u"ab" },
        { bytes({ 'a', 0xED, 0xA0, 0x80, 'b' }), u"ab" },
        // Stray continuation bytes and FE/FF stand for their low seven bits.
        { bytes({ 0xBF, 0xFE }), u"\x3F\x7E" },
        // A sequence cut by the end of the input is dropped.
        { bytes({ 'x', 0xE4, 0xB8 }), u"x" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16String(c.input), c.expected) << testing::PrintToString(c.input);
        // The length starts at a nonzero value, so the check fails unless the call writes it.
        size_t length = 99;
        auto buffer = utf8ToUtf16(c.input.data(), static_cast<ptrdiff_t>(c.input.size()), &length);
        EXPECT_EQ(std::u16string(buffer.get(), length), c.expected);
        // The buffer holds a terminating zero one past the reported length.
        EXPECT_EQ(buffer[length], u'\0');
    }
    // A code point above U+FFFF takes two UTF-16 units, a surrogate pair.
    auto pair = utf8ToUtf16String(bytes({ 0xF0, 0x9F, 0x98, 0x80 }));
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], 0xD83D);
    EXPECT_EQ(pair[1], 0xDE00);
}

TEST(Utf, Utf8ToUtf16StopsAtNulForMinusOne)
{
    // A sequence cut by a NUL is dropped and the NUL ends the text.
    std::string text = bytes({ 'a', 0xE4, 0xB8, 0, 'z' });
    size_t length = 0;
    // A length of -1 means reading up to the first NUL.
    auto buffer = utf8ToUtf16(text.data(), -1, &length);
    EXPECT_EQ(std::u16string(buffer.get(), length), u"a");
}

TEST(Utf, Utf16ToUtf8Table)
{
    struct Case {
        std::u16string input;
        std::string expected;
    };
    const Case cases[] = {
        { u"abc", "abc" },
        { u"\u00E9\u4E2D", bytes({ 0xC3, 0xA9, 0xE4, 0xB8, 0xAD }) },
        { u"\U0001F600", bytes({ 0xF0, 0x9F, 0x98, 0x80 }) },
        // A high surrogate without its low half is dropped.
        { std::u16string { 0xD83D, u'A' }, "A" },
        { std::u16string { u'A', 0xD83D }, "A" },
        // A lone low surrogate becomes U+FFFD.
        { std::u16string { u'A', 0xDE00, u'B' }, bytes({ 'A', 0xEF, 0xBF, 0xBD, 'B' }) },
        { std::u16string { 0xDE00, 0xD83D }, bytes({ 0xEF, 0xBF, 0xBD }) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ToUtf8String(c.input), c.expected);
        size_t length = 99;
        auto buffer = utf16ToUtf8(c.input.data(), static_cast<ptrdiff_t>(c.input.size()), &length);
        EXPECT_EQ(std::string(buffer.get(), length), c.expected);
        EXPECT_EQ(buffer[length], '\0');
    }
    // With -1 the conversion stops at the zero unit, so the 'x' after it is never read.
    const char16_t terminated[] = { u'h', u'i', 0, u'x' };
    EXPECT_EQ(utf16ToUtf8String(terminated, -1), "hi");
    // A null input gives an empty string even with a nonzero length.
    EXPECT_EQ(utf16ToUtf8String(nullptr, 3), "");
}

// Builds every scalar value from 1 to U+10FFFF, surrogates skipped, encodes it to UTF-8, checks
// that the result is strictly valid, and decodes it back.
TEST(Utf, EveryScalarValueRoundTrips)
{
    std::u16string all;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            // The high unit carries the upper ten bits of cp - 0x10000 and the low unit the lower
            // ten. For U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives
            // 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    std::string utf8 = utf16ToUtf8String(all);
    EXPECT_TRUE(isValidUtf8(utf8.data(), utf8.size()));
    EXPECT_EQ(utf8ToUtf16String(utf8), all);
    // 0x10FFFF values counted from 1, less the 0x800 surrogate code points from 0xD800 to 0xDFFF.
    EXPECT_EQ(utf8Length(utf8.data(), static_cast<ptrdiff_t>(utf8.size())), 0x10FFFFu - 0x800);
}

TEST(Utf, Utf8Length)
{
    EXPECT_EQ(utf8Length("abc"), 3u);
    EXPECT_EQ(utf8Length("\xC3\xA9\xE4\xB8\xAD"), 2u);
    // "a" and the first byte of a two-byte sequence: only "a" is complete.
    EXPECT_EQ(utf8Length("a\xC3", 2), 1u);
    EXPECT_EQ(utf8Length("a\xC3\xA9", 2), 1u);
    // With -1, a sequence cut by the NUL is not counted.
    EXPECT_EQ(utf8Length("a\xE4\xB8"), 1u);
    // A null text has length zero.
    EXPECT_EQ(utf8Length(nullptr), 0u);
}

// utf8EncodeChar returns the byte count and, given a null output, only measures. Values up to
// 0x7FFFFFFF encode in five- and six-byte forms, and utf8SequenceLength reads the same count back
// from the lead byte.
TEST(Utf, EncodeAndDecodeChar)
{
    struct Case {
        uint32_t cp;
        int length;
    };
    const Case cases[] = { { 0x41, 1 }, { 0x7FF, 2 }, { 0x800, 3 }, { 0xFFFF, 3 }, { 0x10000, 4 },
        { 0x1FFFFF, 4 }, { 0x200000, 5 }, { 0x3FFFFFF, 5 }, { 0x4000000, 6 }, { 0x7FFFFFFF, 6 } };
    for (const auto& c : cases) {
        // Zero-filled, so each encoded sequence is followed by a NUL; eight bytes leave room for
        // the six-byte forms.
        char out[8] = {};
        EXPECT_EQ(utf8EncodeChar(c.cp, nullptr), c.length) << std::hex << c.cp;
        EXPECT_EQ(utf8EncodeChar(c.cp, out), c.length);
        EXPECT_EQ(utf8SequenceLength(static_cast<uint8_t>(out[0])), c.length);
        EXPECT_EQ(utf8DecodeChar(out), c.cp) << std::hex << c.cp;
    }
    // A stray continuation byte decodes to its low bits: 0xBF gives 0x3F.
    EXPECT_EQ(utf8DecodeChar("\xBF"), 0x3Fu);
    // Decoding stops early at a NUL.
    EXPECT_EQ(utf8DecodeChar("\xE4\xB8"), (0x4u << 6) | 0x38u);
}

// Each bad input here breaks one of UTF-8's rules; unlike the lenient converters, isValidUtf8
// returns false for all of them.
TEST(Utf, StrictValidation)
{
    // Length 8 covers the six bytes of "plain " and the two-byte sequence after them.
    EXPECT_TRUE(isValidUtf8("plain \xC3\xA9", 8));
    for (std::string bad : { bytes({ 0xC0, 0xAF }), bytes({ 0xE0, 0x80, 0xAF }), bytes({ 0xED, 0xA0, 0x80 }),
             bytes({ 0xF4, 0x90, 0x80, 0x80 }), bytes({ 0x80 }), bytes({ 0xC3 }), bytes({ 0xFF }) })
        EXPECT_FALSE(isValidUtf8(bad.data(), bad.size())) << testing::PrintToString(bad);
}

} // namespace
} // namespace vesko
