/*
 * Tests coloured text and its measurement: AttributedString keeps colour runs of start, length and
 * colour over its string, and the tests trace how appends, deletions and colour changes move,
 * split and merge them. measureText is checked against a fixed-width system font and against a
 * replacement measurer that is installed and then restored. Label tests show that plain and
 * attributed text are one stored value, how numberOfLines limits sizeThatFits, and how shrink to
 * fit picks a smaller font for drawing only.
 */
#include <gtest/gtest.h>

#include "platform/ui/text/AttributedString.h"
#include "platform/ui/text/TextMeasure.h"
#include "platform/ui/views/Label.h"
#include "tests/platform/ui/UiTest.h"

using namespace platform;

namespace {

using ColorRun = AttributedString::ColorRun;

TEST(AttributedString, AppendKeepsEachPartsColour)
{
    AttributedString text("warn\n", Color::yellow());
    text.append(AttributedString("fail\n", Color::red()));
    text.append(AttributedString("plain"));
    text.append(AttributedString("!", Color::red()));
    EXPECT_EQ(text.string(), "warn\nfail\nplain!");
    // Runs cover only coloured parts: "plain" at 10..15 has none, and the final red "!" at 15
    // stays a separate run because uncoloured text lies between it and the red at 5..10.
    EXPECT_EQ(text.colorRuns(),
        (std::vector<ColorRun> {
            { 0, 5, Color::yellow() }, { 5, 5, Color::red() }, { 15, 1, Color::red() } }));
    // Index 12 falls in the uncoloured "plain".
    EXPECT_EQ(text.colorAt(12), std::nullopt);
}

TEST(AttributedString, DeletingFromTheStartShiftsTheRemainingRuns)
{
    // What a scrolling log does when its oldest line expires.
    AttributedString text("one\n", Color::white());
    text.append(AttributedString("two\n", Color::red()));
    ASSERT_TRUE(text.deleteCharacters(0, 4));
    EXPECT_EQ(text.string(), "two\n");
    EXPECT_EQ(text.colorRuns(), (std::vector<ColorRun> { { 0, 4, Color::red() } }));

    // A deletion across a run boundary trims both runs, and equal neighbours merge.
    AttributedString mixed("aabbaa", Color::white());
    // Colours indices 2..4, leaving white 0..2, red 2..4 and white 4..6.
    ASSERT_TRUE(mixed.setColor(Color::red(), 2, 2));
    // Removing indices 1..4 leaves one white "a" from each side; the two white runs now touch and
    // merge into 0..2.
    ASSERT_TRUE(mixed.deleteCharacters(1, 4));
    EXPECT_EQ(mixed.string(), "aa");
    EXPECT_EQ(mixed.colorRuns(), (std::vector<ColorRun> { { 0, 2, Color::white() } }));
}

TEST(AttributedString, RangesOutsideTheTextAreRefused)
{
    AttributedString text("abc", Color::white());
    // Start 2 plus length 2 ends at 4, past the 3 characters.
    EXPECT_FALSE(text.setColor(Color::red(), 2, 2));
    EXPECT_FALSE(text.deleteCharacters(4, 0));
    // 1 + SIZE_MAX wraps around, and the range is still refused.
    EXPECT_FALSE(text.deleteCharacters(1, SIZE_MAX));
    // An empty range at the very end is allowed and changes nothing, as the next two checks
    // confirm.
    EXPECT_TRUE(text.deleteCharacters(3, 0));
    EXPECT_EQ(text.string(), "abc");
    EXPECT_EQ(text.colorRuns(), (std::vector<ColorRun> { { 0, 3, Color::white() } }));
    EXPECT_TRUE(text.setColor(Color::red(), 1, 1));
    EXPECT_EQ(text.colorRuns(),
        (std::vector<ColorRun> {
            { 0, 1, Color::white() }, { 1, 1, Color::red() }, { 2, 1, Color::white() } }));
}

TEST(TextMeasure, LinesBreakAtNewlinesAndWrapAtSpaces)
{
    Font font = Font::system(10); // 5 points a character, lines of 12
    struct Case {
        const char* text;
        double maxWidth;
        Size size;
        int lines;
    };
    // At 5 by 12: "Draw: 0" is the wider line at 7 characters, 35 points; a trailing newline adds
    // no line while an empty middle line does; a maxWidth of 0 sets no wrap; at 30, "hello world"
    // breaks at the space into two 25-point lines, and "abcdefgh", with no space, breaks after 4
    // characters at 20.
    std::vector<Case> cases {
        { "", 0, { 0, 0 }, 0 }, { "FPS: 0\nDraw: 0", 0, { 35, 24 }, 2 }, { "line\n", 0, { 20, 12 }, 1 },
        { "a\n\nb", 0, { 5, 36 }, 3 }, { "hello world", 30, { 25, 24 }, 2 },
        { "abcdefgh", 20, { 20, 24 }, 2 },
        { "\xE4\xBD\xA0\xE5\xA5\xBD", 0, { 20, 12 }, 1 }, // two wide characters
    };
    for (const auto& c : cases) {
        TextLayout layout = measureText(c.text, font, c.maxWidth);
        EXPECT_EQ(layout.size, c.size) << c.text;
        EXPECT_EQ(layout.lineCount, c.lines) << c.text;
    }
}

TEST(TextMeasure, AnInstalledMeasurerReplacesTheBuiltInMetrics)
{
    // setTextMeasurer returns the measurer it replaces, which is put back at the end so later
    // measuring uses the built-in metrics again.
    auto previous = setTextMeasurer([](std::string_view text, const Font&, double) {
        return TextLayout { { static_cast<double>(text.size()), 1 }, 1 };
    });
    EXPECT_EQ(measureText("abc", Font::system(12)).size, (Size { 3, 1 }));
    setTextMeasurer(std::move(previous));
    // With the built-in metrics back, 12 points gives 6 per character, 3 x 6 = 18.
    EXPECT_EQ(measureText("abc", Font::system(12)).size.width, 18);
}

class LabelTest : public vesko::test::UiTest { };

TEST_F(LabelTest, TextAndAttributedTextAreOneValue)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 150, 30 });
    // A label takes no touches by default, which the touch tests rely on.
    EXPECT_FALSE(label->isUserInteractionEnabled());
    label->setTextColor(Color::white());
    label->setText("FPS: 0\nDraw: 0");
    EXPECT_EQ(label->attributedText().string(), "FPS: 0\nDraw: 0");
    EXPECT_EQ(label->colorAt(0), Color::white());

    AttributedString log("error", Color::red());
    label->setAttributedText(log);
    EXPECT_EQ(label->text(), "error");
    EXPECT_EQ(label->colorAt(0), Color::red());
}

TEST_F(LabelTest, SizeThatFitsHonoursTheNumberOfLines)
{
    auto label = std::make_shared<Label>();
    label->setFont(Font::system(10));
    label->setText("FPS: 60 / 58\nDraw: 12");
    // With the default single line only "FPS: 60 / 58" counts: 12 characters x 5 = 60 wide, 12
    // high.
    EXPECT_EQ(label->sizeThatFits({ 1000, 1000 }), (Size { 60, 12 }));
    label->setNumberOfLines(2);
    EXPECT_EQ(label->sizeThatFits({ 1000, 1000 }), (Size { 60, 24 }));
    label->setNumberOfLines(0);
    label->setText("hello world");
    // numberOfLines 0 allows any count, so "hello world" wraps at 30 into two 25-point lines.
    EXPECT_EQ(label->sizeThatFits({ 30, 1000 }), (Size { 25, 24 }));
    label->sizeToFit();
    // Unwrapped, 11 characters at 5 points give 55 by 12.
    EXPECT_EQ(label->frame().size, (Size { 55, 12 }));
}

// Shrink to fit: a one-line label draws a text wider than itself in a font that fits, never
// below its minimum scale; the size that fits stays the text's own.
TEST_F(LabelTest, ShrinkToFitDrawsAWideTextInASmallerFont)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 100, 20 });
    label->setFont(Font::system(10));
    label->setText(std::string(25, 'x')); // 125 points at 10
    EXPECT_EQ(label->fittedFont(100).pointSize, 10) << "off by default";
    label->setAdjustsFontSizeToFitWidth(true);
    struct Case {
        double minimumScale;
        double width;
        double size;
    } cases[] = {
        { 0, 100, 8 },
        { 0, 200, 10 }, // room enough: the label's own font
        { 0.9, 100, 9 },
        { 0, 0, 10 },
    };
    for (const Case& c : cases) {
        label->setMinimumScaleFactor(c.minimumScale);
        // For width 100 the 125-point text needs 10 x 100 / 125 = 8; a minimum scale of 0.9 holds
        // the font at 9.
        EXPECT_DOUBLE_EQ(label->fittedFont(c.width).pointSize, c.size) << c.minimumScale << " " << c.width;
    }
    label->setMinimumScaleFactor(0);
    // Drawing at the fitted 8 makes the text 25 x 4 = 100 points wide, which the next two checks
    // bracket.
    label->drawRect(label->bounds());
    ASSERT_TRUE(label->drawnTextRect());
    EXPECT_LE(label->drawnTextRect()->size.width, 100);
    EXPECT_GT(label->drawnTextRect()->size.width, 99);
    // sizeThatFits still reports the text at the label's own font, 125 wide.
    EXPECT_EQ(label->sizeThatFits({ 100, 20 }).width, 125);
    EXPECT_NE(label->debugAttributes().find("fitted=8"), std::string::npos) << label->debugAttributes();
    // Labels of several lines wrap instead.
    label->setNumberOfLines(0);
    EXPECT_EQ(label->fittedFont(100).pointSize, 10);
}

} // namespace
