/*
 * Measures and draws single lines of text in the shared font collection's sans-serif faces. Both
 * functions build the same font and lay the UTF-8 text out as UTF-16 units. drawLine then renders
 * the line into a bitmap of its own and composites it, pixel by pixel, over the clipped part of
 * the target.
 */
#include "platform/compositor/TextPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text/FontCollection.h"
#include "platform/text/TextFont.h"
#include "platform/text/Utf16Text.h"

namespace platform::compositor {

namespace {

// Regular or bold weight, always upright, rebuilt on each call, so measuring and drawing the same
// text use the same faces.
TextFont fontFor(bool bold, float sizePx)
{
    return TextFont(
        FontCollection::shared().facesForFamily("sans-serif", bold ? FontWeight::Bold : FontWeight::Regular),
        sizePx, FontSlant::Upright);
}

} // namespace

LineMetrics measureLine(std::string_view utf8, bool bold, float sizePx)
{
    TextFont font = fontFor(bold, sizePx);
    TextLine line = font.layout(Utf16Text::fromUtf8(utf8).units);
    // Ascent and descent are at least the font's own, so an empty line still measures a full line
    // height.
    return { line.width(), std::max(line.ascent(), font.ascent()), std::max(line.descent(), font.descent()) };
}

void drawLine(const PaintTarget& target, std::string_view utf8, bool bold, float sizePx, float x,
    float baseline, uint32_t rgb, float opacity)
{
    TextFont font = fontFor(bold, sizePx);
    TextLine line = font.layout(Utf16Text::fromUtf8(utf8).units);
    // A line with no glyphs, such as an empty string, or a non-positive opacity draws nothing.
    if (!line.hasGlyphs() || opacity <= 0)
        return;
    // The line is drawn alone into a bitmap of its own, then laid over the target with the
    // opacity and the clip.
    const int left = static_cast<int>(std::floor(x)) - 2;
    // The bitmap starts 2 px left of and above the line; for x = 10.4 its left edge is 8, and the
    // glyphs are drawn at 2.4 inside it, keeping the subpixel position.
    const int top = static_cast<int>(std::floor(baseline - line.ascent())) - 2;
    // Width adds 0.3 of the font size past the advance plus 4 px: a 100 px line at size 20 gets a
    // 110 px bitmap.
    const int width = static_cast<int>(std::ceil(line.width() + sizePx * 0.3f)) + 4;
    const int height = static_cast<int>(std::ceil(line.ascent() + line.descent())) + 4;
    if (width <= 0 || height <= 0 || width > 16384 || height > 4096)
        return;
    std::vector<uint8_t> glyphs(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    line.draw({ glyphs.data(), width, height }, x - static_cast<float>(left),
        baseline - static_cast<float>(top), rgb, TextPaint::Fill, 0);
    const int x0 = std::max(left, target.clipLeft), x1 = std::min(left + width, target.clipRight);
    const int y0 = std::max(top, target.clipTop), y1 = std::min(top + height, target.clipBottom);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* from = glyphs.data() + (static_cast<size_t>(y - top) * width + (x0 - left)) * 4;
        uint8_t* to = target.pixels + (static_cast<size_t>(y) * target.width + x0) * 4;
        for (int px = x0; px < x1; ++px, from += 4, to += 4) {
            if (from[3] == 0)
                continue;
            // Premultiplied over: the bitmap pixel times opacity, plus the target times one minus
            // the scaled alpha.
            const float a = from[3] / 255.0f * opacity;
            for (int c = 0; c < 4; ++c)
                to[c] = static_cast<uint8_t>(std::lround(from[c] * opacity + to[c] * (1 - a)));
        }
    }
}

} // namespace platform::compositor
