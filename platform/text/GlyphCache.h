#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class FontFace;

// A glyph rasterised as 8-bit coverage, placed relative to the pen's whole-pixel position.
struct GlyphImage {
    int left { 0 }; // pixels right of the pen
    int top { 0 }; // pixels above the baseline to the first row
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> coverage;
};

// What a glyph is rasterised with. Sizes and stroke widths are in 1/64 pixel; the sub-pixel
// position in quarter pixels (x right, y down).
struct GlyphRequest {
    const FontFace* face { nullptr };
    uint32_t glyph { 0 };
    int32_t size64 { 0 };
    int32_t stroke64 { 0 };
    bool italic { false };
    uint8_t subX { 0 };
    uint8_t subY { 0 };
};

// Rasterised glyphs, least recently used ones dropped beyond a byte budget. Null for a glyph
// without an outline. The returned image stays valid until the next call. Main thread only.
const GlyphImage* rasteriseGlyph(const GlyphRequest& request);

} // namespace platform
