#include "rt2/graphics/webgl/TexturePixels.h"

#include <cmath>
#include <cstring>

namespace vesko {

namespace {

constexpr GLenum kHalfFloatOes = 0x8D61;
constexpr GLenum kSrgbExt = 0x8C40;
constexpr GLenum kSrgbAlphaExt = 0x8C42;

int channelsOf(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case kSrgbExt:
        return 3;
    case GL_RGBA:
    case kSrgbAlphaExt:
        return 4;
    default:
        return 0;
    }
}

// x * a / 255, rounded.
uint8_t multiply(unsigned x, unsigned a)
{
    const unsigned product = x * a + 128;
    return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

uint8_t divide(unsigned x, unsigned a)
{
    if (a == 0)
        return 0;
    const unsigned value = (x * 255 + a / 2) / a;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

uint16_t toHalf(float value)
{
    // Values are in [0, 1]: no infinities or NaNs reach here.
    if (value <= 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, [0.5, 1)
    int biased = exponent - 1 + 15;
    if (biased <= 0) {
        // Subnormal: value / 2^-24 as an integer.
        return static_cast<uint16_t>(std::lround(std::ldexp(value, 24)));
    }
    long bits = std::lround((mantissa * 2.0f - 1.0f) * 1024.0f);
    if (bits == 1024) {
        bits = 0;
        ++biased;
    }
    return static_cast<uint16_t>((biased << 10) | bits);
}

void store16(uint8_t* out, uint16_t value)
{
    std::memcpy(out, &value, sizeof value);
}

} // namespace

int packedPixelBytes(GLenum format, GLenum type)
{
    const int channels = channelsOf(format);
    if (!channels)
        return 0;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return channels;
    case GL_UNSIGNED_SHORT_5_6_5:
        return channels == 3 ? 2 : 0;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return channels == 4 ? 2 : 0;
    case GL_FLOAT:
        return channels * 4;
    case kHalfFloatOes:
        return channels * 2;
    default:
        return 0;
    }
}

bool packRgbaPixels(const RgbaPixels& source, bool premultiply, bool flipY, GLenum format, GLenum type,
    std::vector<uint8_t>& out)
{
    out.clear();
    const int bytes = packedPixelBytes(format, type);
    if (!bytes || !source.data || source.width <= 0 || source.height <= 0
        || source.stride < static_cast<size_t>(source.width) * 4)
        return false;
    const size_t width = static_cast<size_t>(source.width);
    const size_t height = static_cast<size_t>(source.height);
    out.resize(width * height * static_cast<size_t>(bytes));
    const bool multiplyIn = premultiply && !source.premultiplied;
    const bool divideOut = !premultiply && source.premultiplied;
    const int channels = channelsOf(format);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = source.data + (flipY ? height - 1 - y : y) * source.stride;
        uint8_t* to = out.data() + y * width * static_cast<size_t>(bytes);
        for (size_t x = 0; x < width; ++x, to += bytes) {
            const uint8_t* p = row + x * 4;
            uint8_t r = p[0], g = p[1], b = p[2];
            const uint8_t a = p[3];
            if (multiplyIn) {
                r = multiply(r, a);
                g = multiply(g, a);
                b = multiply(b, a);
            } else if (divideOut && a != 255) {
                r = divide(r, a);
                g = divide(g, a);
                b = divide(b, a);
            }
            // The channels of the format, in order.
            uint8_t c[4] = { r, g, b, a };
            switch (format) {
            case GL_ALPHA:
                c[0] = a;
                break;
            case GL_LUMINANCE_ALPHA:
                c[1] = a;
                break;
            default:
                break;
            }
            switch (type) {
            case GL_UNSIGNED_BYTE:
                std::memcpy(to, c, static_cast<size_t>(channels));
                break;
            case GL_UNSIGNED_SHORT_5_6_5:
                store16(to, static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
                break;
            case GL_UNSIGNED_SHORT_4_4_4_4:
                store16(to, static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4)));
                break;
            case GL_UNSIGNED_SHORT_5_5_5_1:
                store16(to, static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7)));
                break;
            case GL_FLOAT:
                for (int i = 0; i < channels; ++i) {
                    const float value = static_cast<float>(c[i]) / 255.0f;
                    std::memcpy(to + i * 4, &value, sizeof value);
                }
                break;
            default: // half float
                for (int i = 0; i < channels; ++i)
                    store16(to + i * 2, toHalf(static_cast<float>(c[i]) / 255.0f));
                break;
            }
        }
    }
    return true;
}

void premultiplyPackedPixels(uint8_t* pixels, size_t count, GLenum format, GLenum type)
{
    if (!pixels)
        return;
    if (type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_LUMINANCE_ALPHA)) {
        const size_t step = format == GL_RGBA ? 4 : 2;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = pixels + i * step;
            const uint8_t a = p[step - 1];
            for (size_t c = 0; c + 1 < step; ++c)
                p[c] = multiply(p[c], a);
        }
        return;
    }
    if (format != GL_RGBA || (type != GL_UNSIGNED_SHORT_4_4_4_4 && type != GL_UNSIGNED_SHORT_5_5_5_1))
        return;
    for (size_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, pixels + i * 2, sizeof v);
        if (type == GL_UNSIGNED_SHORT_5_5_5_1) {
            // A one-bit alpha keeps the colour or clears it.
            if (!(v & 1))
                v = 0;
        } else {
            const unsigned a = v & 0xF;
            unsigned r = (v >> 12) & 0xF, g = (v >> 8) & 0xF, b = (v >> 4) & 0xF;
            r = (r * a + 7) / 15;
            g = (g * a + 7) / 15;
            b = (b * a + 7) / 15;
            v = static_cast<uint16_t>(r << 12 | g << 8 | b << 4 | a);
        }
        std::memcpy(pixels + i * 2, &v, sizeof v);
    }
}

namespace {

// The sRGB transfer function, both ways; Display P3 shares it.
double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Steps of the linear value that the encoding table is indexed by.
constexpr int kLinearSteps = 4096;

struct P3Tables {
    float linear[256];
    uint8_t encoded[kLinearSteps + 1];
    P3Tables()
    {
        for (int i = 0; i < 256; ++i)
            linear[i] = static_cast<float>(srgbToLinear(i / 255.0));
        for (int i = 0; i <= kLinearSteps; ++i)
            encoded[i] = static_cast<uint8_t>(
                std::lround(linearToSrgb(static_cast<double>(i) / kLinearSteps) * 255));
    }
};

const P3Tables& p3Tables()
{
    static const P3Tables& tables = *new P3Tables();
    return tables;
}

uint8_t encodeLinear(const P3Tables& tables, float v)
{
    const float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
    return tables.encoded[static_cast<int>(clamped * kLinearSteps + 0.5f)];
}

} // namespace

void convertSrgbToDisplayP3(uint8_t* rgba, size_t count, bool premultiplied)
{
    const P3Tables& tables = p3Tables();
    // Linear sRGB to linear Display P3 (both with D65 white).
    static constexpr float m[3][3] = {
        { 0.8224621f, 0.1775380f, 0.0000000f },
        { 0.0331941f, 0.9668058f, 0.0000000f },
        { 0.0170827f, 0.0723974f, 0.9105199f },
    };
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + i * 4;
        const unsigned a = p[3];
        // A premultiplied colour is converted as the colour it stands for.
        const bool divided = premultiplied && a != 255;
        if (divided) {
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = divide(p[c], a);
        }
        const float r = tables.linear[p[0]], g = tables.linear[p[1]], b = tables.linear[p[2]];
        p[0] = encodeLinear(tables, m[0][0] * r + m[0][1] * g + m[0][2] * b);
        p[1] = encodeLinear(tables, m[1][0] * r + m[1][1] * g + m[1][2] * b);
        p[2] = encodeLinear(tables, m[2][0] * r + m[2][1] * g + m[2][2] * b);
        if (divided) {
            for (int c = 0; c < 3; ++c)
                p[c] = multiply(p[c], a);
        }
    }
}

} // namespace vesko
