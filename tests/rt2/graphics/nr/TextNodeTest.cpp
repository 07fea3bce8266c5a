/*
 * Tests the text layout of TextNode, its placement and decoration, and the break and measuring
 * functions beneath it. Most tests install FixedMeasurer so that every width can be counted: at
 * the default size of 30 each character is 15 wide, so "abc" is 45, "hello " 90 and "world" 75.
 * Properties reach the node only through SetTextProperty commands built by the fixture's helpers.
 * Reading getLinesArr or calling prepareForDrawing then lays out and places the text.
 * TextNodeFontTest repeats one layout with the runtime's canvas fonts instead.
 */
#include "rt2/graphics/nr/TextNode.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "rt2/graphics/nr/TextMeasure.h"
#include "rt2/graphics/text/CanvasFont.h"
#include "rt2/graphics/text/FontCanvasText.h"
#include "rt2/graphics/text/FontManager.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace vesko::test {
namespace {

using nr::NrCommand;
using nr::TextNode;

int32_t cmd(NrCommand command)
{
    return static_cast<int32_t>(command);
}

// Every character is half the font size wide (bold ones one pixel more); cuts fall on character
// boundaries. The families asked for are kept.
class FixedMeasurer final : public nr::TextMeasurer {
public:
    // The families vector must outlive the measurer, since each measure call appends the family it
    // was asked for.
    explicit FixedMeasurer(std::vector<std::string>* families)
        : m_families(families)
    {
    }
    float measure(std::string_view text, std::string_view family, bool bold, bool, float size) override
    {
        m_families->emplace_back(family);
        // Width is counted per character, not per byte; at size 20, bold "cd" is 2 × (10 + 1) =
        // 22.
        return static_cast<float>(characters(text)) * (size / 2 + (bold ? 1 : 0));
    }
    int cut(std::string_view text, std::string_view family, bool bold, bool italic, float maxWidth,
        float size) override
    {
        // -1 means the whole text fits; otherwise the result is the byte length of the longest
        // prefix that fits.
        if (measure(text, family, bold, italic, size) <= maxWidth)
            return -1;
        int fits = 0;
        for (size_t end = 1; end <= text.size(); ++end) {
            // Skips ends that land on a UTF-8 continuation byte (10xxxxxx), so a cut never splits
            // a character.
            if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                continue;
            // For example, "hello world" at size 30 and width 50: three characters are 45 and fit,
            // four are 60, so the cut is 3.
            if (measure(text.substr(0, end), family, bold, italic, size) > maxWidth)
                break;
            fits = static_cast<int>(end);
        }
        return fits;
    }

private:
    static size_t characters(std::string_view text)
    {
        size_t n = 0;
        for (char c : text)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }
    std::vector<std::string>* m_families;
};

// Text nodes over a fixed measurer; properties go through the stream as the writer sends them.
class TextNodeTest : public NrTest {
protected:
    void SetUp() override
    {
        NrTest::SetUp();
        // Installed before any node is made, so every layout in these tests uses it; TearDown
        // removes it before the base fixture tears down.
        nr::setTextMeasurer(std::make_unique<FixedMeasurer>(&families));
    }
    void TearDown() override
    {
        nr::setTextMeasurer(nullptr);
        NrTest::TearDown();
    }

    TextNode* text(const std::string& value)
    {
        auto* node = makeAs<TextNode>(7);
        setText(node, value);
        return node;
    }
    static void setText(TextNode* node, const std::string& value)
    {
        NrStreamBuilder b;
        // The declared word count is value.size() / 4 + 1, for example 3 for "hello world" (11 / 4
        // + 1) and 1 for an empty string.
        b.command(cmd(NrCommand::SetTextProperty), node->id())
            .i(static_cast<int32_t>(value.size() / 4 + 1))
            .i(TextNode::Text)
            .text(value);
        b.run();
    }
    static void setInt(TextNode* node, int property, int32_t value)
    {
        NrStreamBuilder b;
        // The count of 1 covers only the value word; the property id is not counted, just as in
        // setText.
        b.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(property).i(value);
        b.run();
    }
    static void setFloat(TextNode* node, int property, float value)
    {
        NrStreamBuilder b;
        b.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(property).f(value);
        b.run();
    }
    static std::vector<std::string> lineTexts(TextNode* node)
    {
        // Joins each line's elements so that a line compares as a single string.
        std::vector<std::string> out;
        for (const nr::TextLine& line : node->getLinesArr()) {
            std::string joined;
            for (const nr::TextElement& element : line.elements)
                joined += element.text;
            out.push_back(joined);
        }
        return out;
    }

    std::vector<std::string> families;
};

TEST(TextBreakTest, LinesBreakBeforeWordsAndCharactersNeverBeforeSpacesOrClosingPunctuation)
{
    struct Case {
        std::string text;
        // Byte offsets where a line may start, with 0 and the text's length at the two ends.
        std::deque<size_t> offsets;
    } cases[] = {
        { "", { 0 } },
        { "hello world", { 0, 6, 11 } },
        { "a  b ", { 0, 3, 5 } },
        // After a hyphen; numbers whole; no break before a closing mark.
        { "hi-fi", { 0, 3, 5 } },
        { "end. 12,500", { 0, 5, 11 } },
        // Between ideographs, but not before the full-width comma.
        { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", { 0, 3, 6, 9 } },
        { "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96", { 0, 3, 9, 12 } },
    };
    // The cases show a run of spaces staying with the word before it ("a  b " breaks at 3, not 2),
    // no break inside "12,500", and breaks every 3 bytes between the three-byte ideographs except
    // before the full-width comma, which is why 6 is missing in the last case.
    for (const Case& c : cases)
        EXPECT_EQ(nr::wordBreakOffsets(c.text), c.offsets) << c.text;
}

TEST(TextMeasureTest, WithoutARendererMeasuringLogsAndReturnsItsDefaults)
{
    LogCapture log;
    // With no measurer installed, widths come back as 10 and cuts as 1, each with a log line.
    EXPECT_FLOAT_EQ(sys_measureTextWidth("abc", "Arial", false, false, 30), 10.0f);
    EXPECT_EQ(sys_cutTextWithWidth("abc", "Arial", false, false, 5, 30), 1);
    EXPECT_TRUE(log.contains("sys_measureTextWidth: renderer is null"));
    EXPECT_TRUE(log.contains("sys_cutTextWithWidth: renderer is null"));
}

TEST_F(TextNodeTest, PlainTextLaysOutIntoLinesAtLineBreaks)
{
    TextNode* abc = text("abc");
    ASSERT_EQ(abc->getLinesArr().size(), 1u);
    ASSERT_EQ(abc->getLinesArr()[0].elements.size(), 1u);
    // 3 characters × 15 = 45, and the line's height is the size, 30.
    EXPECT_FLOAT_EQ(abc->getLinesArr()[0].elements[0].width, 45);
    EXPECT_FLOAT_EQ(abc->textWidth(), 45);
    EXPECT_FLOAT_EQ(abc->textHeight(), 30);
    EXPECT_EQ(families.back(), "Arial");
    EXPECT_DOUBLE_EQ(NativeRender::getTextWidth(abc->id()), 45);
    EXPECT_DOUBLE_EQ(NativeRender::getTextFieldWidth(abc->id()), 45);

    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        { "a\r\nb", { "a", "b" } },
        { "a\n\rb", { "a", "b" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\r\rb", { "a", "", "b" } },
        { "a\n", { "a", "" } },
    };
    // \r\n and \n\r each count as one break, a doubled \n or \r counts as two with an empty line
    // between, and a trailing \n leaves an empty last line; each line adds 30 to the height.
    for (const Case& c : cases) {
        TextNode* node = text(c.text);
        EXPECT_EQ(lineTexts(node), c.lines) << c.text;
        EXPECT_EQ(node->lineCount(), static_cast<int>(c.lines.size()));
        EXPECT_FLOAT_EQ(node->textHeight(), 30.0f * static_cast<float>(c.lines.size()));
    }

    // Field width 0: no lines, no size, nothing to draw.
    TextNode* empty = text("abc");
    // A field width of 0 leaves no lines, zero size and an empty draw rectangle.
    setFloat(empty, TextNode::FieldWidth, 0);
    EXPECT_TRUE(empty->getLinesArr().empty());
    EXPECT_FLOAT_EQ(empty->textWidth(), 0);
    EXPECT_FLOAT_EQ(empty->textHeight(), 0);
    empty->prepareForDrawing();
    EXPECT_EQ(empty->drawRect(), (nr::Rect {}));
}

TEST_F(TextNodeTest, WordWrapBreaksAfterWordsAndCutsRunsWithoutBreaks)
{
    TextNode* words = text("hello world");
    setInt(words, TextNode::WordWrap, 1);
    // "hello " is 90 wide, both words 165.
    setFloat(words, TextNode::FieldWidth, 100);
    EXPECT_EQ(lineTexts(words), (std::vector<std::string> { "hello ", "world" }));
    // The node's width is that of its widest line, the 90 of "hello ".
    EXPECT_FLOAT_EQ(words->textWidth(), 90);
    // A width that holds the first word, its space and a letter of the next: the line still
    // ends before the next word, not inside it.
    TextNode* gameOver = text("game over");
    setInt(gameOver, TextNode::WordWrap, 1);
    // "game " is 75 and "game o" is 90, both within 100, yet the break still falls before "over".
    setFloat(gameOver, TextNode::FieldWidth, 100);
    EXPECT_EQ(lineTexts(gameOver), (std::vector<std::string> { "game ", "over" }));

    // Without word wrap the text is cut where it stops fitting.
    TextNode* cut = text("hello world");
    setFloat(cut, TextNode::FieldWidth, 100);
    EXPECT_EQ(lineTexts(cut), (std::vector<std::string> { "hello ", "world" }));
    setFloat(cut, TextNode::FieldWidth, 50);
    // Three characters are 45, within 50, and four are 60, so each line holds three, spaces
    // included.
    EXPECT_EQ(lineTexts(cut), (std::vector<std::string> { "hel", "lo ", "wor", "ld" }));

    // CJK text breaks between its characters, after the last one that fits.
    TextNode* cjk = text("\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94");
    setInt(cjk, TextNode::WordWrap, 1);
    // Three ideographs are 45 and fit in 50; four would be 60.
    setFloat(cjk, TextNode::FieldWidth, 50);
    EXPECT_EQ(lineTexts(cjk),
        (std::vector<std::string> { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", "\xe5\x9b\x9b\xe4\xba\x94" }));

    // A character wider than the field on an empty line: dropped with a warning, no endless loop.
    LogCapture log;
    TextNode* narrow = text("ab");
    // Each character is 15 wide, more than the field's 5.
    setFloat(narrow, TextNode::FieldWidth, 5);
    EXPECT_TRUE(narrow->getLinesArr().size() <= 1);
    EXPECT_TRUE(log.contains("getLinesArr measureText warning"));
}

TEST_F(TextNodeTest, NodeWidthRealignsWhileTheFieldWidthPropertyRewraps)
{
    TextNode* node = text("hello world");
    setInt(node, TextNode::WordWrap, 1);
    setInt(node, TextNode::HorizontalAlign, 1);
    setFloat(node, TextNode::FieldWidth, 100);
    ASSERT_EQ(node->getLinesArr().size(), 2u);

    NrStreamBuilder width;
    width.command(cmd(NrCommand::SetWidth), node->id()).f(400);
    width.run();
    // A change of node width only sets layoutDirty to 1; the lines stay wrapped at the field width
    // of 100 and are realigned when drawn.
    EXPECT_EQ(node->layoutDirty(), 1);
    node->prepareForDrawing();
    EXPECT_EQ(node->getLinesArr().size(), 2u);
    ASSERT_EQ(node->placedElements().size(), 2u);
    // Right-aligned in the new width: 400 - 90 and 400 - 75.
    EXPECT_FLOAT_EQ(node->placedElements()[0].x, 310);
    EXPECT_FLOAT_EQ(node->placedElements()[1].x, 325);

    // Setting the field width rewraps, and since 165 fits in 400 the text is one line.
    setFloat(node, TextNode::FieldWidth, 400);
    EXPECT_EQ(node->getLinesArr().size(), 1u);
}

TEST_F(TextNodeTest, PlacementAlignsLinesAndClampsTheScrolledLine)
{
    struct Case {
        int hAlign, vAlign;
        float x, y;
    } cases[] = {
        { 0, 0, 0, 15 }, { 2, 2, 35, 50 }, // centre and middle: (100 - 30) / 2
        { 1, 1, 70, 85 }, { 3, 3, 0, 15 }, // justify places as left and top
    };
    // With "ab" 30 wide in a 100 x 100 field, x is 0, 35 or 70 for align 0, 2 and 1, each expected
    // y is that offset plus 15, and align 3 places like 0.
    for (const Case& c : cases) {
        TextNode* node = text("ab");
        setFloat(node, TextNode::FieldWidth, 100);
        setFloat(node, TextNode::FieldHeight, 100);
        setInt(node, TextNode::HorizontalAlign, c.hAlign);
        setInt(node, TextNode::VerticalAlign, c.vAlign);
        node->prepareForDrawing();
        ASSERT_EQ(node->placedElements().size(), 1u);
        EXPECT_FLOAT_EQ(node->placedElements()[0].x, c.x) << c.hAlign;
        EXPECT_FLOAT_EQ(node->placedElements()[0].y, c.y) << c.vAlign;
        // The draw rectangle is the field plus a margin of 2 on each side, whatever the alignment.
        EXPECT_EQ(node->drawRect(), (nr::Rect { -2, -2, 104, 104 }));
    }

    // A single-line field scrolled past its last line shows the last one.
    TextNode* scrolled = text("a\nb");
    // A height of 30 holds one line at size 30.
    setFloat(scrolled, TextNode::FieldHeight, 30);
    setInt(scrolled, TextNode::ScrollV, 10);
    scrolled->prepareForDrawing();
    ASSERT_EQ(scrolled->placedElements().size(), 1u);
    EXPECT_EQ(scrolled->placedElements()[0].element->text, "b");

    // A single-line input field: its font size is its height, one line is shown.
    TextNode* input = text("a\nb");
    // FieldType 1 makes the field a single-line input: its height follows the font size and only
    // one of the two lines is placed.
    setInt(input, TextNode::FieldType, 1);
    setFloat(input, TextNode::FontSize, 20);
    EXPECT_FLOAT_EQ(input->textHeight(), 20);
    input->prepareForDrawing();
    EXPECT_EQ(input->placedElements().size(), 1u);
    // While the input box edits it, nothing of the text is placed.
    NrStreamBuilder typing;
    typing.command(cmd(NrCommand::SetIsTyping), input->id()).i(1);
    typing.run();
    input->prepareForDrawing();
    EXPECT_TRUE(input->placedElements().empty());
}

TEST_F(TextNodeTest, RichRunsTakeTheNodesStyleWhereTheyHaveNone)
{
    TextNode* node = makeAs<TextNode>(7);
    setFloat(node, TextNode::FontSize, 20);
    setInt(node, TextNode::Italic, 1);
    setInt(node, TextNode::TextColour, 0x00FF00);
    NrStreamBuilder b;
    // Two runs: a plain one, and one styled red, bold and underlined with everything else unset.
    NrStreamBuilder runs;
    runs.i(2);
    runs.i(0).text("ab");
    runs.i(1).i(0xFF0000).i(-1).f(-1).f(-1).i(1).i(-1).i(1).text("").text("cd");
    std::vector<int32_t> values = runs.words();
    // Drops the first two words the builder wrote, so only the run data is re-sent under TextFlow
    // with its own word count.
    values.erase(values.begin(), values.begin() + 2);
    b.command(cmd(NrCommand::SetTextProperty), node->id())
        .i(static_cast<int32_t>(values.size()))
        .i(TextNode::TextFlow);
    for (int32_t word : values)
        b.i(word);
    b.run();

    ASSERT_EQ(node->runs().size(), 2u);
    // The plain run keeps no format of its own.
    EXPECT_EQ(node->runs()[0].format, nullptr);
    const nr::TextFormat& styled = *node->runs()[1].format;
    // A 24-bit colour is stored with 0xFF as its low byte, and the unset fields take the node's
    // italic and the family Arial.
    EXPECT_EQ(styled.textColour, 0xFF0000FFu);
    EXPECT_EQ(styled.bold, 1);
    EXPECT_EQ(styled.italic, 1);
    EXPECT_EQ(styled.fontFamily, "Arial");

    const auto& lines = node->getLinesArr();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].elements.size(), 2u);
    EXPECT_FLOAT_EQ(styled.size, 20); // the node's size, taken for good
    // "ab" at size 20 is 2 × 10 = 20, and bold "cd" is 2 × 11 = 22.
    EXPECT_FLOAT_EQ(lines[0].elements[0].width, 20);
    EXPECT_FLOAT_EQ(lines[0].elements[1].width, 22); // bold
    // The plain element takes the node's colour, 0x00FF00, stored as 0x00FF00FF.
    EXPECT_EQ(lines[0].elements[0].format->textColour, 0x00FF00FFu);

    // The underline of the styled run becomes the decoration's stroke in the run's colour.
    node->prepareForDrawing();
    ASSERT_EQ(node->underlines().size(), 1u);
    // The underline starts where "cd" starts, after the 20 of "ab", and spans its 22.
    EXPECT_EQ(node->underlines()[0].x, 20);
    EXPECT_EQ(node->underlines()[0].width, 22);
    EXPECT_EQ(node->underlines()[0].y, 20);
    ASSERT_NE(node->decoration(), nullptr);
    ASSERT_EQ(node->decoration()->paths().size(), 1u);
    EXPECT_EQ(static_cast<const nr::StrokePath&>(*node->decoration()->paths()[0]).colour, 0xFF0000FFu);
    // The decoration node reports the text node as its owner.
    EXPECT_EQ(node->decoration()->ownerId(), node->id());
}

TEST_F(TextNodeTest, BackgroundAndBorderAreDrawnUnderTheText)
{
    TextNode* node = text("ab");
    setFloat(node, TextNode::FieldWidth, 50);
    setFloat(node, TextNode::FieldHeight, 40);
    setInt(node, TextNode::Background, 1);
    setInt(node, TextNode::BackgroundColour, 0x102030);
    setInt(node, TextNode::Border, 1);
    setInt(node, TextNode::BorderColour, 0xFF0000);
    node->prepareForDrawing();
    nr::GraphicsNode* decoration = node->decoration();
    ASSERT_NE(decoration, nullptr);
    // The fill comes first and the stroke second, so the border is drawn over the background.
    ASSERT_EQ(decoration->paths().size(), 2u);
    EXPECT_EQ(static_cast<const nr::FillPath&>(*decoration->paths()[0]).colour, 0x102030FFu);
    EXPECT_EQ(static_cast<const nr::StrokePath&>(*decoration->paths()[1]).colour, 0xFF0000FFu);
    // Draw bounds: the field grown by the border (2) and a margin of 2 on every side.
    EXPECT_EQ(node->drawRect(), (nr::Rect { -2, -2, 56, 46 }));
    // The decoration's bounds match the node's draw rectangle.
    EXPECT_EQ(decoration->contentBounds(), node->drawRect());
}

TEST_F(TextNodeTest, CustomFontsAreMeasuredUnderTheirRegisteredFamily)
{
    // Registers a family name for a font file; the node then keeps, and measures with, the file
    // path instead of the name.
    NativeRender::setCustomFont("Title", "/fonts/title.ttf");
    TextNode* node = text("ab");
    NrStreamBuilder b;
    // "Title" is 5 bytes, giving 5 / 4 + 1 = 2 words.
    b.command(cmd(NrCommand::SetTextProperty), node->id()).i(2).i(TextNode::FontFamily).text("Title");
    b.run();
    EXPECT_EQ(node->fontFamily(), "/fonts/title.ttf");
    node->getLinesArr();
    EXPECT_EQ(families.back(), "/fonts/title.ttf");
}

// The same layout with the runtime's fonts: widths are what the 2D canvas measures.
class TextNodeFontTest : public NrTest {
protected:
    void SetUp() override
    {
        NrTest::SetUp();
        // Fonts are pinned and canvas text is installed, and the measurer is cleared so that
        // widths come from the canvas.
        pinFonts();
        FontCanvasText::install();
        nr::setTextMeasurer(nullptr);
    }
    void TearDown() override
    {
        // Undoes each step of SetUp so later tests see no factory, measurer or loaded fonts.
        CanvasText::setFactory(nullptr);
        nr::setTextMeasurer(nullptr);
        FontManager::shared().clear();
        NrTest::TearDown();
    }
};

TEST_F(TextNodeFontTest, LaysOutWithTheWidthsTheCanvasMeasures)
{
    CanvasFont font;
    font.setFontPath("Arial");
    const float whole = font.measureText("Hello world", false, false, 30);
    const float first = font.measureText("Hello ", false, false, 30);
    ASSERT_GT(whole, first);
    ASSERT_GT(first, 0);

    auto* node = makeAs<TextNode>(7);
    NrStreamBuilder b;
    // 11 bytes give 11 / 4 + 1 = 3 words.
    b.command(cmd(NrCommand::SetTextProperty), node->id()).i(3).i(TextNode::Text).text("Hello world");
    b.run();
    EXPECT_FLOAT_EQ(node->textWidth(), whole);
    EXPECT_FLOAT_EQ(sys_measureTextWidth("Hello world", "Arial", false, false, 30), whole);
    EXPECT_GT(sys_measureTextWidth("Hello world", "Arial", true, false, 30), whole);
    // A width of 1000 holds the whole string, so the cut is -1.
    EXPECT_EQ(sys_cutTextWithWidth("Hello world", "Arial", false, false, 1000, 30), -1);

    NrStreamBuilder wrap;
    wrap.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(TextNode::WordWrap).i(1);
    // One pixel wider than "Hello ", which then fits on its own while the whole string does not.
    wrap.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(TextNode::FieldWidth).f(first + 1);
    wrap.run();
    const auto& lines = node->getLinesArr();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].elements[0].text, "Hello ");
    EXPECT_EQ(lines[1].elements[0].text, "world");
    // The first line's width is that of "Hello " with its trailing space.
    EXPECT_FLOAT_EQ(lines[0].width, first);
}

} // namespace
} // namespace vesko::test
