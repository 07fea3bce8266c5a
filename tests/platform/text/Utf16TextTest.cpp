#include "platform/text/Utf16Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Utf16TextTest, DecodesWithByteOffsetsAndReplacesMalformedSequences)
{
    struct Case {
        std::string bytes;
        std::u16string units;
        std::vector<uint32_t> offsets;
    } cases[] = {
        { "", u"", { 0 } },
        { "a\xC3\xA9", u"a\u00E9", { 0, 1, 3 } },
        { "\xE4\xB8\xAD", u"\u4E2D", { 0, 3 } },
        // Outside the basic plane: a surrogate pair, both units at the sequence's offset.
        { "\xF0\x9F\x98\x80!", u"\U0001F600!", { 0, 0, 4, 5 } },
        // A lone continuation byte, an overlong form, a surrogate, a truncated sequence.
        { "\x80", u"\uFFFD", { 0, 1 } },
        { "\xC0\xAF", u"\uFFFD\uFFFD", { 0, 1, 2 } },
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", { 0, 1, 2, 3 } },
        { "\xE4\xB8", u"\uFFFD", { 0, 2 } },
        { "\xE4\xB8x", u"\uFFFDx", { 0, 2, 3 } },
        { "\xF5\x80", u"\uFFFD\uFFFD", { 0, 1, 2 } },
    };
    for (const Case& c : cases) {
        Utf16Text text = Utf16Text::fromUtf8(c.bytes);
        EXPECT_EQ(text.units, c.units) << c.bytes;
        EXPECT_EQ(text.byteOffsets, c.offsets) << c.bytes;
        EXPECT_EQ(text.byteLength(text.size()), c.bytes.size());
    }
}

TEST(Utf16TextTest, CharacterBoundariesKeepClustersWhole)
{
    struct Case {
        const char* bytes;
        // Every unit's character start.
        std::vector<size_t> starts;
        size_t firstEnd;
    } cases[] = {
        { "ab", { 0, 1 }, 1 },
        // e + combining acute.
        { "e\xCC\x81x", { 0, 0, 2 }, 2 },
        // An emoji (two units) and a family joined by zero-width joiners (8 units).
        { "\xF0\x9F\x98\x80", { 0, 0 }, 2 },
        { "ab\xF0\x9F\x98\x80"
          "cd",
            { 0, 1, 2, 2, 4, 5 }, 1 },
        { "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
            { 0, 0, 0, 0, 0, 0, 0, 0 }, 8 },
        // A flag: two regional indicators.
        { "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"
          "a",
            { 0, 0, 0, 0, 4 }, 4 },
        // CR LF is one character.
        { "\r\n", { 0, 0 }, 2 },
    };
    for (const Case& c : cases) {
        Utf16Text text = Utf16Text::fromUtf8(c.bytes);
        CharacterBoundaries boundaries(text.units);
        ASSERT_EQ(text.size(), c.starts.size()) << c.bytes;
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(boundaries.characterStart(i), c.starts[i]) << c.bytes << " at " << i;
        EXPECT_EQ(boundaries.characterStart(text.size()), text.size());
        EXPECT_EQ(boundaries.characterEnd(0), c.firstEnd) << c.bytes;
    }
}

} // namespace
} // namespace platform
