#include "rt2/graphics/vg/VgTypes.h"

#include <cmath>

namespace vesko {

VgColor vgColorFromPacked(uint32_t rgba)
{
    return { ((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f,
        (rgba & 0xFF) / 255.0f };
}

void vgTransformMultiply(VgTransform& t, const VgTransform& s)
{
    float t0 = t[0] * s[0] + t[1] * s[2];
    float t2 = t[2] * s[0] + t[3] * s[2];
    float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

void vgTransformPremultiply(VgTransform& t, const VgTransform& s)
{
    VgTransform result = s;
    vgTransformMultiply(result, t);
    t = result;
}

VgTransform vgTransformInverse(const VgTransform& t)
{
    double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (det > -1e-6 && det < 1e-6)
        return kVgIdentity;
    double inv = 1.0 / det;
    VgTransform r;
    r[0] = static_cast<float>(t[3] * inv);
    r[2] = static_cast<float>(-t[2] * inv);
    r[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * inv);
    r[1] = static_cast<float>(-t[1] * inv);
    r[3] = static_cast<float>(t[0] * inv);
    r[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * inv);
    return r;
}

void vgTransformPoint(const VgTransform& t, float x, float y, float& outX, float& outY)
{
    outX = x * t[0] + y * t[2] + t[4];
    outY = x * t[1] + y * t[3] + t[5];
}

float vgTransformAverageScale(const VgTransform& t)
{
    float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

VgPaint VgPaint::solid(const VgColor& color)
{
    VgPaint paint;
    paint.innerColor = color;
    paint.outerColor = color;
    return paint;
}

VgCompositeState vgCompositeForOperation(int operation)
{
    struct Pair {
        int src;
        int dst;
    };
    static constexpr Pair kTable[] = {
        { VG_ONE, VG_ONE_MINUS_SRC_ALPHA }, // source-over
        { VG_DST_ALPHA, VG_ZERO }, // source-in
        { VG_ONE_MINUS_DST_ALPHA, VG_ZERO }, // source-out
        { VG_DST_ALPHA, VG_ONE_MINUS_SRC_ALPHA }, // source-atop
        { VG_ONE_MINUS_DST_ALPHA, VG_ONE }, // destination-over
        { VG_ZERO, VG_SRC_ALPHA }, // destination-in
        { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA }, // destination-out
        { VG_ONE_MINUS_DST_ALPHA, VG_SRC_ALPHA }, // destination-atop
        { VG_ONE, VG_ONE }, // lighter
        { VG_ONE, VG_ZERO }, // copy
        { VG_ONE_MINUS_DST_ALPHA, VG_ONE_MINUS_SRC_ALPHA }, // xor
    };
    // Screen is exact as a GL blend function (colours) with the alpha as source-over. Multiply
    // is not: where the destination is not opaque, the source shows through by (1 - ab), a term
    // no single blend function adds, so it is mixed by the back end like the other modes.
    if (operation == 11)
        return { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_BLEND_MULTIPLY };
    if (operation == 12)
        return { VG_ONE, VG_ONE_MINUS_SRC_COLOR, VG_ONE, VG_ONE_MINUS_SRC_ALPHA };
    // clear: the covered pixels taken away whatever the source, as destination-out with an
    // opaque source (which the context paints with).
    if (operation == kVgClearOperation)
        return { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA, VG_ZERO, VG_ONE_MINUS_SRC_ALPHA };
    if (operation > 12 && operation <= 12 + VG_BLEND_LUMINOSITY)
        return { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA, operation - 12 };
    Pair pair { VG_ONE, VG_ZERO };
    if (operation >= 0 && operation < static_cast<int>(std::size(kTable)))
        pair = kTable[operation];
    return { pair.src, pair.dst, pair.src, pair.dst };
}

int vgSaturateInt(float value, int low, int high)
{
    if (std::isnan(value))
        value = 0;
    if (value <= static_cast<float>(low))
        return low;
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<int>(value);
}

} // namespace vesko
