/*
 * Adapts the generic canvas text interface to CanvasFont. Each call turns the canvas's font
 * description into bold, italic, size and a text style, and forwards it to the one CanvasFont this
 * object owns. install registers a factory, so each CanvasText made afterwards is one of these.
 * drawText applies the drawing state: it may condense the transform to honour a maximum width,
 * queues any shadow commands, and queues the text command last.
 */
#include "rt2/graphics/text/FontCanvasText.h"

#include <cmath>
#include <vector>

#include "rt2/graphics/text/GlyphTextCommand.h"
#include "rt2/graphics/vg/VectorRenderer.h"

namespace vesko {

namespace {

// Non-finite spacings become 0, so measuring and drawing see 0 instead; the other fields are
// copied across as they are.
platform::TextStyle styleOf(const CanvasFontInfo& font)
{
    platform::TextStyle style;
    style.letterSpacing = std::isfinite(font.letterSpacing) ? font.letterSpacing : 0;
    style.wordSpacing = std::isfinite(font.wordSpacing) ? font.wordSpacing : 0;
    style.kerning = font.kerning;
    style.smallCaps = font.smallCaps;
    style.language = font.language;
    style.rightToLeft = font.rightToLeft;
    // Canvas text measures and draws as in browsers.
    style.wordsApart = true;
    return style;
}

} // namespace

void FontCanvasText::install()
{
    CanvasText::setFactory(
        []() -> std::unique_ptr<CanvasText> { return std::make_unique<FontCanvasText>(); });
}

void FontCanvasText::setFontPath(std::string_view path)
{
    m_font.setFontPath(path);
}

float FontCanvasText::measureText(std::string_view text, const CanvasFontInfo& font)
{
    return m_font.measureText(text, font.bold, font.italic, font.size, styleOf(font));
}

CanvasTextMetrics FontCanvasText::metrics(std::string_view text, const CanvasFontInfo& font)
{
    return m_font.metrics(text, font.bold, font.italic, font.size, styleOf(font));
}

std::array<float, 2> FontCanvasText::fontExtents(const CanvasFontInfo& font)
{
    return m_font.fontExtents(font.bold, font.italic, font.size);
}

int FontCanvasText::cutText(std::string_view text, float width, const CanvasFontInfo& font)
{
    return m_font.cutText(text, font.bold, font.italic, width, font.size, styleOf(font));
}

void FontCanvasText::drawText(VectorRenderer& renderer, const CanvasTextRun& run)
{
    std::array<float, 6> transform = run.transform;
    const platform::TextStyle style = styleOf(run.font);
    // A NaN maxWidth means there is no maximum. A maxWidth that is zero or negative draws nothing
    // at all.
    if (!std::isnan(run.maxWidth)) {
        // Text wider than its maximum width is condensed horizontally about its anchor.
        if (!(run.maxWidth > 0))
            return;
        const float width
            = m_font.measureText(run.text, run.font.bold, run.font.italic, run.font.size, style);
        if (width > run.maxWidth) {
            // Worked example: maxWidth 50, width 100 and x 20 give s 0.5 and shift 10. The x axis
            // halves while the translation grows by a·10, so a·0.5·20 + a·10 = a·20. The anchor
            // therefore stays put and the text shrinks toward it.
            const float s = run.maxWidth / width;
            const float shift = run.x * (1 - s);
            transform[4] += transform[0] * shift;
            transform[5] += transform[1] * shift;
            transform[0] *= s;
            transform[1] *= s;
        }
    }
    // The shadow first: the text itself where the renderer blurs shadows, or else copies in the
    // shadow's colour moved by the renderer's shadow offsets.
    VgContext* vg = renderer.context();
    // A shadow needs a non-zero alpha byte in shadowColor, a context and an active shadow. Where
    // the renderer blurs, one command is queued at the first offset that shadowCopies(0) returns,
    // in the text's own colour, with alpha 1.
    if ((run.shadowColor & 0xFF) && vg && vg->shadowActive() && vg->blursShadows()) {
        const VgContext::ShadowCopy offset = vg->shadowCopies(0).front();
        std::array<float, 6> moved = transform;
        moved[4] += offset.dx;
        moved[5] += offset.dy;
        std::unique_ptr<TextCommand> shape = m_font.makeTextCommand(run.text, run.color, run.font.bold,
            run.font.italic, static_cast<TextBaseline>(run.baseline), static_cast<TextAlign>(run.align),
            moved, run.x, run.y, run.font.size, run.stroke ? run.lineWidth : 0.0f,
            run.stroke ? platform::TextPaint::Stroke : platform::TextPaint::Fill, style);
        if (shape)
            renderer.queueShadowText(std::move(shape), 1.0f);
    } else if ((run.shadowColor & 0xFF) && vg && vg->shadowActive()) {
        // Otherwise each copy from shadowCopies(1) becomes its own command in the shadow colour.
        // Each is queued with the alpha that shadowCopyAlpha derives from the shadow's alpha and
        // the number of copies.
        const std::vector<VgContext::ShadowCopy> copies = vg->shadowCopies(1);
        const float alpha = VgContext::shadowCopyAlpha(float(run.shadowColor & 0xFF) / 255.0f, copies.size());
        for (const VgContext::ShadowCopy& copy : copies) {
            std::array<float, 6> moved = transform;
            moved[4] += copy.dx;
            moved[5] += copy.dy;
            std::unique_ptr<TextCommand> shadow
                = m_font.makeTextCommand(run.text, run.shadowColor, run.font.bold, run.font.italic,
                    static_cast<TextBaseline>(run.baseline), static_cast<TextAlign>(run.align), moved, run.x,
                    run.y, run.font.size, run.stroke ? run.lineWidth : 0.0f,
                    run.stroke ? platform::TextPaint::Stroke : platform::TextPaint::Fill, style);
            // A null command (empty text, bad size or no font) just skips that copy.
            if (shadow)
                renderer.queueShadowText(std::move(shadow), alpha);
        }
    }
    // The text itself is queued after its shadows, with the possibly condensed transform; the
    // stroke flag tells the renderer which paint it was.
    std::unique_ptr<TextCommand> command = m_font.makeTextCommand(run.text, run.color, run.font.bold,
        run.font.italic, static_cast<TextBaseline>(run.baseline), static_cast<TextAlign>(run.align),
        transform, run.x, run.y, run.font.size, run.stroke ? run.lineWidth : 0.0f,
        run.stroke ? platform::TextPaint::Stroke : platform::TextPaint::Fill, style);
    if (command)
        renderer.queueText(std::move(command), run.stroke);
}

} // namespace vesko
