#include "platform/text/LineBreaks.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/text/FontCollection.h"
#include "platform/text/TextFont.h"
#include "platform/text/Utf16Text.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace platform {
namespace {

TEST(LineBreaksTest, BreaksFollowTheUnicodeLineBreakingRules)
{
    struct Case {
        std::string text;
        std::vector<size_t> offsets;
    } cases[] = {
        { "", { 0 } },
        // After the spaces that end a line, never before a space.
        { "hello world", { 0, 6, 11 } },
        { "a  b ", { 0, 3, 5 } },
        // After a hyphen, not before it.
        { "hi-fi", { 0, 3, 5 } },
        // Numbers stay whole; closing punctuation stays with what it closes, brackets with their
        // words.
        { "12,500 3.14159", { 0, 7, 14 } },
        { "end. (go) now", { 0, 5, 10, 13 } },
        // Between any two ideographs, but not before the full-width comma and exclamation mark.
        { "购买，成功！", { 0, 3, 9, 12, 18 } },
        // Kana; no break after an opening bracket or before the long-vowel mark or a closing
        // bracket.
        { "「ゲーム」です", { 0, 9, 15, 18, 21 } },
        // Malformed bytes still give offsets inside the text.
        { "a \xff\xfe b", { 0, 2, 5, 6 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineBreakOffsets(c.text), c.offsets) << c.text;
}

class WrapTest : public ::testing::Test {
protected:
    void SetUp() override { vesko::test::pinFonts(); }
};

// Lines as headless Chromium lays them (a div of the given width in the same faces, see
// line_breaks/chromium_breaks.py), compared with our greedy wrapping over the same measures.
TEST_F(WrapTest, LinesMatchChromiumForTheSameFacesAndWidths)
{
    std::ifstream file(VESKO_SOURCE_DIR "/tests/platform/text/line_breaks/expected.json", std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream text;
    text << file.rdbuf();
    std::optional<JsonValue> cases = JsonValue::parse(text.str());
    ASSERT_TRUE(cases && cases->isArray() && cases->size() > 0);
    for (const JsonValue& c : cases->items()) {
        const std::string& paragraph = c["text"].asString();
        const TextFont font(FontCollection::shared().facesForFamily("sans-serif", FontWeight::Regular),
            static_cast<float>(c["size"].asDouble()), FontSlant::Upright);
        std::vector<std::string> lines;
        for (std::string_view line :
            wrapParagraph(paragraph, c["width"].asDouble(), [&](std::string_view piece) {
                return font.layout(Utf16Text::fromUtf8(piece).units).width();
            }))
            lines.emplace_back(trimLineEnd(line));
        std::vector<std::string> expected;
        for (const JsonValue& line : c["lines"].items())
            expected.push_back(line.asString());
        EXPECT_EQ(lines, expected) << paragraph << " in " << c["width"].asDouble() << " px";
    }
}

TEST(WrapParagraphTest, AWordWiderThanTheLineOverflowsAlone)
{
    // Every character is 10 wide.
    auto measure = [](std::string_view piece) { return 10.0 * static_cast<double>(piece.size()); };
    EXPECT_EQ(
        wrapParagraph("abcdefgh ij", 30, measure), (std::vector<std::string_view> { "abcdefgh ", "ij" }));
    // Ending spaces take no room.
    EXPECT_EQ(wrapParagraph("abc   de", 30, measure), (std::vector<std::string_view> { "abc   ", "de" }));
    EXPECT_EQ(wrapParagraph("", 30, measure), (std::vector<std::string_view> { "" }));
    EXPECT_EQ(wrapParagraph("a b", 0, measure), (std::vector<std::string_view> { "a ", "b" }));
}

} // namespace
} // namespace platform
