#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/GraphicsNode.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko::nr {

class OpenGLRenderer;

// 0xRRGGBBAA from a text colour 0xRRGGBB as the stream sends it; -1 (none) gives 0.
uint32_t packTextColour(int32_t rgb);

// The style of a run of rich text. -1 in size, stroke, bold or italic means "the node's".
struct TextFormat {
    uint32_t textColour { 0 }; // packed; 0 none
    uint32_t strokeColour { 0 }; // packed; 0 none
    float size { -1 };
    float stroke { -1 };
    int bold { -1 };
    int italic { -1 };
    int underline { 0 };
    std::string fontFamily;
};

struct TextRun {
    std::string text; // UTF-8
    std::unique_ptr<TextFormat> format; // none: the node's default format
};

struct TextElement {
    std::string text;
    const TextFormat* format { nullptr };
    float width { 0 };
};

struct TextLine {
    float width { 0 };
    float height { 0 };
    int byteCount { 0 };
    std::vector<TextElement> elements;
};

// An element placed for drawing: (x, y) is its left end on the middle baseline.
struct PlacedElement {
    float x { 0 };
    float y { 0 };
    const TextElement* element { nullptr };
};

struct Underline {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    uint32_t colour { 0 };
};

// The offsets at which a line may start in a run's UTF-8 text, by the Unicode line breaking
// rules: 0 first, after the spaces that end a line (never before a space), never before closing
// punctuation or inside a number, between Chinese and Japanese characters; the text's length
// last.
std::deque<size_t> wordBreakOffsets(std::string_view text);

// A text field (script type 7): properties set one at a time by command 151, laid out into lines
// on demand, placed for drawing with its background, border and underlines as a graphics node.
class TextNode : public DisplayNode {
public:
    enum Property : int {
        FontSize = 0,
        LineSpacing = 1,
        TextColour = 2,
        FieldWidth = 3,
        FieldHeight = 4,
        FontFamily = 7,
        HorizontalAlign = 8,
        VerticalAlign = 9,
        Text = 10,
        Bold = 11,
        Italic = 12,
        WordWrap = 13,
        MaxChars = 15,
        FieldType = 16,
        StrokeColour = 17,
        Stroke = 18,
        ScrollV = 19,
        Multiline = 21,
        Border = 22,
        BorderColour = 23,
        Background = 24,
        BackgroundColour = 25,
        InputType = 26,
        TextFlow = 27,
    };

    TextNode();
    ~TextNode() override;

    // Command 151: `count` value words of one property. Values that do not fit their words are
    // ignored.
    void setProperty(int property, const int32_t* words, size_t count);
    void setTyping(bool typing);
    // Command 149: the layout runs again and the texture is made again.
    void disposeTextData();

    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void measureContentBounds(Rect& r) override;
    int drawContent(OpenGLRenderer& renderer, float x, float y) override;
    // The content atlas's texture when the node was last drawn from it, else its own.
    WebGLTexture* contentTexture() override;
    // Draws the decoration and the placed text into the renderer's 2D context and takes its
    // pixels as the texture; 1 when a texture was made.
    int rasterise(OpenGLRenderer& renderer);
    // Draws the decoration and the placed text into `context` in node units.
    void drawInto(CanvasRenderingContext2D& context) const;
    // The scale the texture was rasterised for (x, y): that of the matrix it was drawn with.
    std::pair<float, float> rasterScale() const { return m_rasterScale; }

    // Lays the runs out into lines when something changed since the last layout.
    const std::vector<TextLine>& getLinesArr();
    // The laid-out text's width and height (laying out first).
    float textWidth();
    float textHeight();
    int lineCount() const { return m_lineCount; }

    // Lays out, places the elements and builds the decoration; run by the renderer before it
    // draws a node whose layout is marked.
    void prepareForDrawing();
    const std::vector<PlacedElement>& placedElements() const { return m_placed; }
    const std::vector<Underline>& underlines() const { return m_underlines; }
    // The background, border and underlines; none until one of them is wanted.
    GraphicsNode* decoration() const { return m_decoration.get(); }
    // Where the drawing lies in the node's space (set by prepareForDrawing).
    const Rect& drawRect() const { return m_drawRect; }
    Rect drawBounds();

    // 1 when the renderer must prepare and rasterise the node again.
    int layoutDirty() const { return m_layoutDirty; }
    void clearLayoutDirty() { m_layoutDirty = 0; }

    const TextFormat& defaultFormat() const { return m_defaultFormat; }
    const std::vector<TextRun>& runs() const { return m_runs; }
    const std::string& fontFamily() const { return m_fontFamily; }
    const std::string& text() const { return m_text; }
    float fontSize() const { return m_fontSize; }
    uint32_t textColour() const { return m_textColour; }
    uint32_t strokeColour() const { return m_strokeColour; }
    float stroke() const { return m_stroke; }
    float fieldWidth() const { return m_fieldWidth; }
    float fieldHeight() const { return m_fieldHeight; }
    int lineSpacing() const { return m_lineSpacing; }
    bool bold() const { return m_bold != 0; }
    bool italic() const { return m_italic != 0; }
    bool hasBackground() const { return m_background != 0; }
    bool isInput() const { return m_fieldType == 1; }
    bool multiline() const { return m_multiline != 0; }
    bool typing() const { return m_typing; }

    // The renderer's rasterisation of the placed text, kept between frames.
    ObjectRef<WebGLTexture> cachedTexture;

private:
    void markChanged();
    void layOutRun(TextRun& run, std::deque<size_t>& offsets);
    TextLine& currentLine();
    void endLine();
    void place();
    void buildDecoration();
    void setRuns(const int32_t* words, size_t count);
    void dropLayout();

    Rect m_drawRect;
    bool m_typing { false };
    int m_layoutDirty { -1 };
    std::pair<float, float> m_rasterScale { 0.0f, 0.0f };
    AtlasSlot m_atlasSlot;
    // The renderer whose content atlas the node was last drawn from (null: its own texture).
    OpenGLRenderer* m_atlasOwner { nullptr };
    int m_changed { 0 };

    float m_fontSize { 30 };
    int m_lineSpacing { 0 };
    uint32_t m_textColour { 0xFFFFFFFF };
    float m_fieldWidth { -1 };
    float m_fieldHeight { -1 };
    float m_textWidth { 0 };
    float m_textHeight { 0 };
    int m_hAlign { 0 };
    int m_vAlign { 0 };
    int m_bold { 0 };
    int m_italic { 0 };
    int m_wordWrap { 0 };
    int m_property14 { 0 };
    int m_maxChars { 0 };
    int m_fieldType { 0 };
    uint32_t m_strokeColour { 0 };
    float m_stroke { 0 };
    int m_scrollV { 0 };
    int m_lineCount { 0 };
    int m_multiline { 0 };
    int m_border { 0 };
    int m_borderColour { 0 };
    int m_background { 0 };
    int m_backgroundColour { 0xFFFFFF };
    int m_inputType { 0 };

    std::string m_fontFamily { "Arial" };
    std::string m_text;
    TextFormat m_defaultFormat;
    std::unique_ptr<GraphicsNode> m_decoration;
    std::vector<TextLine> m_lines;
    std::vector<TextRun> m_runs;
    std::vector<PlacedElement> m_placed;
    std::vector<Underline> m_underlines;

    // Layout state of one pass.
    size_t m_currentLine { 0 };
};

} // namespace vesko::nr
