/*
 * Turns gradient stops into one row of RGBA texture bytes, and reads a gradient's coordinates and
 * stops from a little-endian byte buffer. vgRasterizeGradient clears the row, then fills it
 * through fillSegment, which interpolates each channel and converts it with channelByte;
 * vgParseGradientBuffer decodes with readFloat and readUint32.
 */
#include "rt2/graphics/vg/VgGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesko {

namespace {

float clamp01(float value)
{
    // NaN offsets count as 0.
    if (!(value > 0))
        return 0;
    return value < 1 ? value : 1;
}

uint8_t channelByte(float component)
{
    return static_cast<uint8_t>(vgSaturateInt(component * 255.0f, 0, 255));
}

// Texel i holds the colour at offset i / (size - 1): the first texel is the colour at 0, the
// last the colour at 1.
void fillSegment(const VgGradientStop& a, const VgGradientStop& b, uint8_t* texels)
{
    constexpr int kLast = VgContext::kGradientTextureSize - 1;
    // Ceiling makes a segment own the texels with a <= i / kLast < b. With kLast 1023, an offset
    // of 0.5 gives 511.5, so 512; texel 511 (offset about 0.4995) stays with the earlier segment.
    int i0 = static_cast<int>(std::ceil(clamp01(a.offset) * kLast));
    int i1 = static_cast<int>(std::ceil(clamp01(b.offset) * kLast));
    // Equal or decreasing offsets give i1 <= i0, so the loop never runs and a zero span is never
    // divided by.
    float span = b.offset - a.offset;
    for (int i = i0; i < i1; ++i) {
        float t = clamp01((static_cast<float>(i) / kLast - a.offset) / span);
        uint8_t* texel = texels + i * 4;
        texel[0] = channelByte(a.color.r + (b.color.r - a.color.r) * t);
        texel[1] = channelByte(a.color.g + (b.color.g - a.color.g) * t);
        texel[2] = channelByte(a.color.b + (b.color.b - a.color.b) * t);
        texel[3] = channelByte(a.color.a + (b.color.a - a.color.a) * t);
    }
}

float readFloat(const uint8_t* bytes)
{
    // Bytes are assembled low first whatever the host's order, then memcpy reinterprets the bits
    // as a float.
    uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t readUint32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

void vgRasterizeGradient(const VgGradientStop* stops, int count, uint8_t* texels)
{
    // Cleared first, so texels no segment reaches stay transparent black.
    std::memset(texels, 0, VgContext::kGradientTextureSize * 4);
    if (!stops || count <= 0)
        return;
    fillSegment({ 0, stops[0].color }, stops[0], texels);
    for (int i = 0; i + 1 < count; ++i)
        fillSegment(stops[i], stops[i + 1], texels);
    fillSegment(stops[count - 1], { 1, stops[count - 1].color }, texels);
    // Offset 1 itself: the last stop's colour.
    const VgColor& last = stops[count - 1].color;
    // Segments stop before i1, so the texel at offset 1 is set here.
    uint8_t* texel = texels + (VgContext::kGradientTextureSize - 1) * 4;
    texel[0] = channelByte(last.r);
    texel[1] = channelByte(last.g);
    texel[2] = channelByte(last.b);
    texel[3] = channelByte(last.a);
}

bool vgParseGradientBuffer(VgGradientKind kind, const uint8_t* bytes, size_t length, VgGradientBuffer& out)
{
    size_t coordCount = kind == VgGradientKind::Linear ? 4 : kind == VgGradientKind::Conic ? 3 : 6;
    size_t header = coordCount * 4;
    out.kind = kind;
    out.stops.clear();
    if (!bytes || length < header)
        return false;
    for (size_t i = 0; i < coordCount; ++i)
        out.coords[i] = readFloat(bytes + i * 4);
    // Only whole 8-byte stops are read: a linear buffer of 35 bytes gives (35 - 16) / 8 = 2 stops.
    size_t count = (length - header) / 8;
    out.stops.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* stop = bytes + header + i * 8;
        out.stops.push_back({ readFloat(stop), vgColorFromPacked(readUint32(stop + 4)) });
    }
    return true;
}

} // namespace vesko
