#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The CPU's part of putting a frame into a desktop window: the frame read back from GL is
// shrunk into the window's image as it is copied, and the views' picture laid over it.

// Copies `width` x `height` pixels of the target from the source, each the average of a
// `factor` x `factor` block of source pixels (1 or 2), rounded to the nearest: at 2:1 the
// picture a linear filter gives, every source pixel counted. Strides are in bytes and may be
// negative (a target written bottom row first, to turn GL's rows the window's way up); 4 bytes
// a pixel. `swapRedBlue` turns R, G, B, A into B, G, R, A on the way.
void shrinkPixels(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride,
    int width, int height, int factor, bool swapRedBlue);

// A premultiplied picture laid over the window's image, kept with the span of each row that
// is not fully transparent so that the rest costs nothing.
class WindowOverlay {
public:
    // `pixels`: premultiplied, 4 bytes a pixel in the target's channel order, rows top first,
    // `width * 4` bytes each.
    void assign(std::vector<uint8_t> pixels, int width, int height);
    void clear() { assign({}, 0, 0); }
    bool empty() const { return m_width == 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Lays the picture over `target` (its top left pixel, rows top first, `targetStride` bytes
    // apart): each pixel becomes overlay + target x (1 - overlay alpha), rounded as GL blends.
    void blendOnto(uint8_t* target, ptrdiff_t targetStride) const;

private:
    std::vector<uint8_t> m_pixels;
    // Per row, the first and one past the last pixel with any non-zero byte (equal for none).
    std::vector<std::pair<int, int>> m_spans;
    int m_width { 0 };
    int m_height { 0 };
};

} // namespace platform
