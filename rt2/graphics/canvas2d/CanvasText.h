#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vesko {

class VectorRenderer;

// Text alignment and baseline numbers as the 2D canvas stores them.
enum class CanvasTextAlign : int { Left = 0, Center = 1, Right = 2 };
enum class CanvasTextBaseline : int {
    Alphabetic = 0,
    Top = 1,
    Hanging = 2,
    Middle = 3,
    Ideographic = 4,
    Bottom = 5
};

// The font a 2D canvas has selected: its size in canvas pixels and the two style flags. The
// family is given separately through CanvasText::setFontPath.
struct CanvasFontInfo {
    float size { 10.0f };
    bool bold { false };
    bool italic { false };
    // The text style attributes: spacings in canvas pixels, kerning, small capitals, the
    // language ("" for none) and the direction.
    float letterSpacing { 0 };
    float wordSpacing { 0 };
    bool kerning { true };
    bool smallCaps { false };
    std::string language;
    // The direction the text is written in (the context's direction, inherit resolved).
    bool rightToLeft { false };
};

// What measureText reports of a text, in canvas pixels from the start of its alphabetic
// baseline: the advance width, the ink's reach (left of the start, right of it, above and below
// the baseline) and the font's ascent and descent, em square and hanging and ideographic
// baselines (heights above the alphabetic one).
struct CanvasTextMetrics {
    float width { 0 };
    float inkLeft { 0 };
    float inkRight { 0 };
    float inkAscent { 0 };
    float inkDescent { 0 };
    float ascent { 0 };
    float descent { 0 };
    // The font's own space between lines, whole pixels (what a CSS line of normal height adds).
    float lineGap { 0 };
    float emAscent { 0 };
    float emDescent { 0 };
    float hangingBaseline { 0 };
    float ideographicBaseline { 0 };
};

// One fillText or strokeText call, with everything of the canvas's state that text drawing
// needs. The canvas has already begun its frame and checked that the text is not empty and the
// font size is not about 0.
struct CanvasTextRun {
    std::string_view text; // UTF-8
    float x { 0 };
    float y { 0 };
    // The width the text must fit in; NaN when the caller gave none (the 2D canvas's own
    // fillText and strokeText never give one).
    float maxWidth { 0 };
    CanvasFontInfo font;
    CanvasTextAlign align { CanvasTextAlign::Left };
    CanvasTextBaseline baseline { CanvasTextBaseline::Alphabetic };
    // The canvas transform (a, b, c, d, e, f): a point maps to (a x + c y + e, b x + d y + f).
    std::array<float, 6> transform { 1, 0, 0, 1, 0, 0 };
    // The stored fill colour (fillText) or stroke colour (strokeText), packed 0xRRGGBBAA. Only
    // its colour bytes count: the text's opacity comes from the renderer's current fill paint
    // and the global alpha, which the renderer applies when it records the text.
    uint32_t color { 0 };
    // The renderer's current stroke width (for strokeText's outline).
    float lineWidth { 1.0f };
    bool stroke { false };
    // The shadow: its colour (0xRRGGBBAA, transparent for none); the offsets of its copies in
    // device pixels come from the renderer.
    uint32_t shadowColor { 0 };
};

// What a 2D canvas asks of the font layer: one instance per canvas, made on the canvas's first
// font or text call. Drawing goes through the renderer: the implementation makes a TextCommand
// and queues it with VectorRenderer::queueText, so that the text is drawn in order with the
// paths at the frame's end. Main thread only.
class CanvasText {
public:
    virtual ~CanvasText() = default;

    // The font family's file path (or family name) the canvas's font string selected.
    virtual void setFontPath(std::string_view path) = 0;
    // The advance width of the text in canvas pixels.
    virtual float measureText(std::string_view text, const CanvasFontInfo& font) = 0;
    // How many bytes of the UTF-8 text fit in `width`; -1 when nothing can be measured.
    virtual int cutText(std::string_view text, float width, const CanvasFontInfo& font) = 0;
    // The font's ascent above and descent below the alphabetic baseline, in canvas pixels.
    virtual std::array<float, 2> fontExtents(const CanvasFontInfo&) { return { 0, 0 }; }
    // Everything measureText reports of the text; zeros without fonts.
    virtual CanvasTextMetrics metrics(std::string_view, const CanvasFontInfo&) { return {}; }
    // Queues the text into the renderer.
    virtual void drawText(VectorRenderer& renderer, const CanvasTextRun& run) = 0;

    // Makes the text layer of a new canvas. The font layer installs its factory once per process
    // (with the runtime's hooks); without one every canvas gets the null text layer.
    using Factory = std::unique_ptr<CanvasText> (*)();
    static void setFactory(Factory factory);
    static std::unique_ptr<CanvasText> make();
};

// The text layer of a runtime without fonts: measures 0, cuts nothing (-1), draws nothing.
class NullCanvasText final : public CanvasText {
public:
    void setFontPath(std::string_view) override { }
    float measureText(std::string_view, const CanvasFontInfo&) override { return 0; }
    int cutText(std::string_view, float, const CanvasFontInfo&) override { return -1; }
    void drawText(VectorRenderer&, const CanvasTextRun&) override { }
};

} // namespace vesko
