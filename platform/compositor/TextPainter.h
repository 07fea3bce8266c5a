#pragma once

#include <cstdint>
#include <string_view>

namespace platform::compositor {

// One line of view text in the desktop's sans-serif face (with fallbacks for scripts it lacks,
// CJK through the installed Noto CJK font), measured and drawn with the project's text stack.
// Sizes are in pixels. Main thread only.
struct LineMetrics {
    float width { 0 };
    float ascent { 0 };
    float descent { 0 };
};

LineMetrics measureLine(std::string_view utf8, bool bold, float sizePx);

// Where a line may draw: premultiplied RGBA pixels, rows top first, and the clip inside them.
struct PaintTarget {
    uint8_t* pixels { nullptr };
    int width { 0 };
    int height { 0 };
    int clipLeft { 0 }, clipTop { 0 }, clipRight { 0 }, clipBottom { 0 };
};

// Draws a line with its origin at (x, baseline), in the colour 0xRRGGBB at `opacity`,
// composited over what the target holds.
void drawLine(const PaintTarget& target, std::string_view utf8, bool bold, float sizePx, float x,
    float baseline, uint32_t rgb, float opacity);

} // namespace platform::compositor
