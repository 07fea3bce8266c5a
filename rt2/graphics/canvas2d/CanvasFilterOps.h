#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

// The filters a 2D canvas applies to a layer or to one drawing operation, as the script layer
// hands them over: one flat list of numbers, each primitive a code followed by its arguments.
// https://drafts.fxtf.org/filter-effects/#FilterPrimitivesOverview
//
//   Blur          sx sy                                  (standard deviations, canvas pixels)
//   DropShadow    dx dy sx sy r g b a                    (colour 0..1, not premultiplied)
//   ColorMatrix   20 numbers                             (rows of feColorMatrix, 0..1 values)
//   Transfer      4 functions (r, g, b, a), each: type n a1..an
//                 type 0 identity, 1 table, 2 discrete, 3 linear (slope intercept),
//                 4 gamma (amplitude exponent offset); n counts the numbers after it
//   Turbulence    fx fy octaves seed stitch fractal     (feTurbulence)
//
// A list that does not follow this shape is cut at the first primitive that does not fit:
// what the script layer sends is checked again here, since a page may reach these calls.
enum class CanvasFilterOp { Blur = 1, DropShadow = 2, ColorMatrix = 3, Transfer = 4, Turbulence = 5 };

// Runs `ops` over premultiplied RGBA pixels (rows from the top), in place.
void applyCanvasFilter(const std::vector<float>& ops, uint8_t* pixels, int width, int height);

// Lays the shadow of premultiplied RGBA pixels under them: the pixels' alpha in `rgba` (packed
// 0xRRGGBBAA, not premultiplied), blurred by `blur` / 2 and moved by the offsets.
void applyCanvasShadow(
    uint8_t* pixels, int width, int height, uint32_t rgba, float blur, float offsetX, float offsetY);

} // namespace vesko
