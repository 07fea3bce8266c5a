#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rt2/graphics/vg/VgContext.h"

namespace vesko {

// Rasterises gradient stops into 1024 RGBA texels (straight alpha), texel i the colour at offset
// i / 1023: from offset 0 to the first stop in its colour, between consecutive stops in buffer order, from
// the last stop to offset 1 in its colour; later segments overwrite earlier ones. No stops leave it
// transparent black.
void vgRasterizeGradient(const VgGradientStop* stops, int count, uint8_t* texels);

enum class VgGradientKind : int { Linear = 0, Radial = 1, Conic = 2 };

// A canvas gradient style as a script hands it over (little-endian): linear x0, y0, x1, y1,
// radial x0, y0, r0, x1, y1, r1 or conic startAngle, x, y as floats, then stops of (float
// offset, uint32 0xRRGGBBAA).
struct VgGradientBuffer {
    VgGradientKind kind { VgGradientKind::Linear };
    // x0, y0, x1, y1 for linear; x0, y0, r0, x1, y1, r1 for radial; startAngle, x, y for conic.
    float coords[6] {};
    std::vector<VgGradientStop> stops;
};

// False when the buffer is shorter than its header (16 bytes linear, 24 radial, 12 conic); a trailing
// partial stop is ignored.
bool vgParseGradientBuffer(VgGradientKind kind, const uint8_t* bytes, size_t length, VgGradientBuffer& out);

} // namespace vesko
