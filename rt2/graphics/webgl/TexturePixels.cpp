/*
 * Turns rows of 8-bit RGBA pixels into the byte layouts of GL's upload format and type pairs, and
 * adjusts pixels in place. packRgbaPixels resolves a source region, checks it with regionFits and
 * picks one row packer from packingOf. For each row it then premultiplies or divides alpha into a
 * scratch row if needed, and packs that row; flipY makes row indices count from the bottom. The
 * conversion tables for half floats, floats, the small floats and Display P3 are built on first
 * use and kept in function-local statics. premultiplyPackedPixels works on pixels that are already
 * packed; convertSrgbToDisplayP3 recolours RGBA8 pixels in place.
 */
#include "rt2/graphics/webgl/TexturePixels.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vesko {

namespace {

constexpr GLenum kHalfFloatOes = 0x8D61;
constexpr GLenum kSrgbExt = 0x8C40;
constexpr GLenum kSrgbAlphaExt = 0x8C42;

// The RGBA channels a format keeps, in the order it packs them.
enum class Channels { None, R, A, RG, LA, RGB, RGBA };

// Luminance maps to R, so the packers take byte 0 for it; LA takes bytes 0 and 3. An unknown
// format gives None, which packingOf turns into an empty Packing.
Channels channelsOf(GLenum format)
{
    switch (format) {
    case GL_RED:
    case GL_RED_INTEGER:
    case GL_LUMINANCE:
        return Channels::R;
    case GL_ALPHA:
        return Channels::A;
    case GL_RG:
    case GL_RG_INTEGER:
        return Channels::RG;
    case GL_LUMINANCE_ALPHA:
        return Channels::LA;
    case GL_RGB:
    case GL_RGB_INTEGER:
    case kSrgbExt:
        return Channels::RGB;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case kSrgbAlphaExt:
        return Channels::RGBA;
    default:
        return Channels::None;
    }
}

// The bytes a pixel of the format takes as unsigned bytes; None gives 0, and packingOf rejects
// that format.
int countOf(Channels channels)
{
    switch (channels) {
    case Channels::R:
    case Channels::A:
        return 1;
    case Channels::RG:
    case Channels::LA:
        return 2;
    case Channels::RGB:
        return 3;
    case Channels::RGBA:
        return 4;
    default:
        return 0;
    }
}

// packingOf accepts these formats only with GL_UNSIGNED_BYTE.
bool isIntegerFormat(GLenum format)
{
    return format == GL_RED_INTEGER || format == GL_RG_INTEGER || format == GL_RGB_INTEGER
        || format == GL_RGBA_INTEGER;
}

// x * a / 255, rounded.
uint8_t multiply(unsigned x, unsigned a)
{
    // Adding 128 and then product >> 8 before the final shift divides by 255 with rounding. For
    // example, x = 255 and a = 128 give 32768, then (32768 + 128) >> 8 = 128.
    const unsigned product = x * a + 128;
    return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

// Computes x * 255 / a rounded by adding a / 2, with zero alpha giving 0. The clamp catches a
// colour larger than its alpha. For example, x = 64 and a = 128 give (16320 + 64) / 128 = 128.
uint8_t divide(unsigned x, unsigned a)
{
    if (a == 0)
        return 0;
    const unsigned value = (x * 255 + a / 2) / a;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

enum class Rounding { Cut, Nearest };

// A value in [0, 1] as an unsigned float of 5 exponent bits (bias 15) and `mantissaBits`
// mantissa bits: the half float's layout without its sign (its mantissa cut, as browsers
// convert), and the 11-bit and 10-bit floats of R11F_G11F_B10F (rounded to nearest, as they
// convert those).
uint16_t toSmallFloat(float value, int mantissaBits, Rounding rounding = Rounding::Cut)
{
    // Zero and negative values give 0.
    if (value <= 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, [0.5, 1)
    // frexp's mantissa lies in [0.5, 1), so value = (2 * mantissa) * 2^(exponent - 1), and biased
    // is that exponent plus 15. For example, 1.0 gives mantissa 0.5 and exponent 1, so biased is
    // 15 and fraction is 0, and the result is 15 << mantissaBits.
    int biased = exponent - 1 + 15;
    const bool nearest = rounding == Rounding::Nearest;
    // A biased exponent of zero or less means the value is below 2^-14, the smallest normal value.
    if (biased <= 0) {
        // Subnormal: value / 2^(-14 - mantissaBits) as an integer.
        const float scaled = std::ldexp(value, 14 + mantissaBits);
        return static_cast<uint16_t>(nearest ? std::lround(scaled) : static_cast<long>(scaled));
    }
    const long one = 1L << mantissaBits;
    // The bits after the implicit leading one, scaled to mantissaBits places.
    const float fraction = (mantissa * 2.0f - 1.0f) * static_cast<float>(one);
    long bits = nearest ? std::lround(fraction) : static_cast<long>(fraction);
    // Rounding to nearest can reach 1 << mantissaBits; the carry then moves into the exponent,
    // giving the next power of two.
    if (bits == one) {
        bits = 0;
        ++biased;
    }
    return static_cast<uint16_t>((biased << mantissaBits) | bits);
}

// Each 8-bit value as the upload's number: built once, so a row costs a look-up a channel.
template <typename T, typename Make> const T* table(Make make)
{
    // Each instantiation has its own static, and each caller's lambda is a distinct Make type, so
    // every caller gets its own table. It is built once, on the first call.
    static const auto values = [&] {
        std::array<T, 256> built {};
        for (unsigned i = 0; i < 256; ++i)
            built[i] = make(static_cast<float>(i) / 255.0f);
        return built;
    }();
    return values.data();
}

const uint16_t* halfTable()
{
    return table<uint16_t>([](float v) { return toSmallFloat(v, 10); });
}
const float* floatTable()
{
    return table<float>([](float v) { return v; });
}
const uint16_t* float11Table()
{
    return table<uint16_t>([](float v) { return toSmallFloat(v, 6, Rounding::Nearest); });
}
const uint16_t* float10Table()
{
    return table<uint16_t>([](float v) { return toSmallFloat(v, 5, Rounding::Nearest); });
}

// memcpy writes in native byte order and needs no alignment of `out`.
template <typename T> void store(uint8_t*& out, T value)
{
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

// Packs `count` RGBA8 pixels of one row.
using RowPacker = void (*)(const uint8_t* rgba, size_t count, uint8_t* out);

// The fold expression writes p[C] for each index in order. For example, <0, 3> writes red and then
// alpha of each pixel.
template <int... C> void packBytes(const uint8_t* p, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        ((*out++ = p[C]), ...);
}

template <int... C> void packHalves(const uint8_t* p, size_t count, uint8_t* out)
{
    const uint16_t* half = halfTable();
    for (size_t i = 0; i < count; ++i, p += 4)
        (store(out, half[p[C]]), ...);
}

template <int... C> void packFloats(const uint8_t* p, size_t count, uint8_t* out)
{
    const float* values = floatTable();
    for (size_t i = 0; i < count; ++i, p += 4)
        (store(out, values[p[C]]), ...);
}

// Keeps the top bits of each channel with red in the high bits; alpha is dropped.
void pack565(const uint8_t* p, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        store(out, static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)));
}

void pack4444(const uint8_t* p, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        store(out,
            static_cast<uint16_t>((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4)));
}

// Alpha keeps only its top bit, so any alpha below 128 packs as 0.
void pack5551(const uint8_t* p, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        store(out,
            static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] >> 7)));
}

// An 8-bit value as one of `max` + 1 steps, cut rather than rounded (as browsers convert).
uint32_t widen(unsigned value, unsigned max)
{
    // For example, 128 with max 1023 gives 130944 / 255 = 513, and with max 3 it gives 1.
    return value * max / 255;
}

// Red goes in the low 10 bits and the 2 alpha bits go on top.
void pack2101010(const uint8_t* p, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        store(out,
            widen(p[0], 1023) | widen(p[1], 1023) << 10 | widen(p[2], 1023) << 20 | widen(p[3], 3) << 30);
}

// Red takes bits 0 to 10, green bits 11 to 21 and blue (10 bits) bits 22 to 31; alpha is dropped.
void pack111110(const uint8_t* p, size_t count, uint8_t* out)
{
    const uint16_t* f11 = float11Table();
    const uint16_t* f10 = float10Table();
    for (size_t i = 0; i < count; ++i, p += 4)
        store(out, uint32_t(f11[p[0]]) | uint32_t(f11[p[1]]) << 11 | uint32_t(f10[p[2]]) << 22);
}

// Wrapping the packers in class templates lets forChannels take them as a template template
// parameter and instantiate one per channel list.
template <int... C> struct BytesOf {
    static void run(const uint8_t* p, size_t count, uint8_t* out) { packBytes<C...>(p, count, out); }
};
template <int... C> struct HalvesOf {
    static void run(const uint8_t* p, size_t count, uint8_t* out) { packHalves<C...>(p, count, out); }
};
template <int... C> struct FloatsOf {
    static void run(const uint8_t* p, size_t count, uint8_t* out) { packFloats<C...>(p, count, out); }
};

// The packer of a kind of channel values for the channels a format keeps.
template <template <int...> class Pack> auto forChannels(Channels channels) -> decltype(&Pack<0>::run)
{
    // The indices are byte offsets within an RGBA8 pixel, so A and the alpha of LA read byte 3.
    switch (channels) {
    case Channels::R:
        return &Pack<0>::run;
    case Channels::A:
        return &Pack<3>::run;
    case Channels::RG:
        return &Pack<0, 1>::run;
    case Channels::LA:
        return &Pack<0, 3>::run;
    case Channels::RGB:
        return &Pack<0, 1, 2>::run;
    case Channels::RGBA:
        return &Pack<0, 1, 2, 3>::run;
    default:
        return nullptr;
    }
}

// A null pack marks an unsupported format and type pair; bytes is the size of one output pixel.
struct Packing {
    RowPacker pack { nullptr };
    int bytes { 0 };
};

// Chosen once an upload, never a pixel.
Packing packingOf(GLenum format, GLenum type)
{
    const Channels channels = channelsOf(format);
    const int count = countOf(channels);
    if (!count)
        return {};
    // Integer formats have no float or packed layouts here.
    if (isIntegerFormat(format))
        return type == GL_UNSIGNED_BYTE ? Packing { forChannels<BytesOf>(channels), count } : Packing {};
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return { forChannels<BytesOf>(channels), count };
    case GL_HALF_FLOAT:
    case kHalfFloatOes:
        return { forChannels<HalvesOf>(channels), count * 2 };
    case GL_FLOAT:
        return { forChannels<FloatsOf>(channels), count * 4 };
    case GL_UNSIGNED_SHORT_5_6_5:
        return channels == Channels::RGB ? Packing { &pack565, 2 } : Packing {};
    case GL_UNSIGNED_SHORT_4_4_4_4:
        return channels == Channels::RGBA ? Packing { &pack4444, 2 } : Packing {};
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return channels == Channels::RGBA ? Packing { &pack5551, 2 } : Packing {};
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        // Checking for GL_RGBA itself leaves out the sRGB alpha format, although it has the same
        // channels.
        return channels == Channels::RGBA && format == GL_RGBA ? Packing { &pack2101010, 4 } : Packing {};
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
        // Only plain GL_RGB qualifies; the sRGB format and the integer formats are refused.
        return format == GL_RGB ? Packing { &pack111110, 4 } : Packing {};
    default:
        return {};
    }
}

struct Resolved {
    int64_t width;
    int64_t height;
    int64_t depth;
    int64_t imageHeight;
};

// A negative width or height means the source's own; an image height of zero or less means the
// region's row count. depth is taken as given.
Resolved resolve(const RgbaPixels& source, const SourceRegion& region)
{
    Resolved r;
    r.width = region.width < 0 ? source.width : region.width;
    r.height = region.height < 0 ? source.height : region.height;
    r.depth = region.depth;
    r.imageHeight = region.imageHeight > 0 ? region.imageHeight : r.height;
    return r;
}

} // namespace

int packedPixelBytes(GLenum format, GLenum type)
{
    return packingOf(format, type).bytes;
}

bool regionFits(const RgbaPixels& source, const SourceRegion& region)
{
    const Resolved r = resolve(source, region);
    if (region.skipPixels < 0 || region.skipRows < 0 || region.skipImages < 0 || r.width < 0 || r.height < 0
        || r.depth < 0)
        return false;
    // An empty region fits whatever its skips, as long as none is negative.
    if (!r.width || !r.height || !r.depth)
        return true;
    // One past the last source row read. For example, skipRows 1, skipImages 0, depth 2,
    // imageHeight 4 and height 3 give 1 + 4 + 3 = 8, so the source needs at least 8 rows.
    const int64_t lastRow = region.skipRows + (region.skipImages + r.depth - 1) * r.imageHeight + r.height;
    return region.skipPixels + r.width <= source.width && lastRow <= source.height;
}

bool packRgbaPixels(const RgbaPixels& source, const SourceRegion& region, bool premultiply, bool flipY,
    GLenum format, GLenum type, std::vector<uint8_t>& out)
{
    const Packing packing = packingOf(format, type);
    const Resolved r = resolve(source, region);
    const bool empty = !r.width || !r.height || !r.depth;
    // Null data and a stride below width * 4 are refused only when something would be read.
    if (!packing.pack || !regionFits(source, region)
        || (!empty && (!source.data || source.stride < static_cast<size_t>(source.width) * 4))) {
        out.clear();
        return false;
    }
    const size_t width = static_cast<size_t>(r.width);
    const size_t rowBytes = width * static_cast<size_t>(packing.bytes);
    // Every byte is written below: a buffer of the size already (a caller's kept one) is not
    // cleared first.
    out.resize(empty ? 0 : rowBytes * static_cast<size_t>(r.height) * static_cast<size_t>(r.depth));
    if (empty)
        return true;
    // The alpha step works on the 8-bit values, for every format (browsers premultiply the
    // bytes they unpack, and a premultiplied bitmap is bytes so multiplied).
    const bool multiplyIn = premultiply && !source.premultiplied;
    const bool divideOut = !premultiply && source.premultiplied;
    const bool asIs = !multiplyIn && !divideOut;
    // With no alpha step and RGBA8 output, a row's bytes are the packed bytes, so rows are copied
    // whole.
    const bool copyRows
        = asIs && packing.bytes == 4 && channelsOf(format) == Channels::RGBA && type == GL_UNSIGNED_BYTE;
    // The scratch row exists only when an alpha step rewrites pixels before packing.
    std::vector<uint8_t> scratch(asIs ? 0 : width * 4);
    uint8_t* to = out.data();
    for (int64_t z = 0; z < r.depth; ++z) {
        for (int64_t y = 0; y < r.height; ++y, to += rowBytes) {
            // The same row formula that regionFits checks, so every row read lies inside the
            // source.
            const int64_t row = region.skipRows + (region.skipImages + z) * r.imageHeight + y;
            // The flip mirrors the index in the whole source. For example, with a height of 10,
            // row 0 reads source row 9.
            const int64_t sourceRow = flipY ? source.height - 1 - row : row;
            const uint8_t* from = source.data + static_cast<size_t>(sourceRow) * source.stride
                + static_cast<size_t>(region.skipPixels) * 4;
            if (copyRows) {
                std::memcpy(to, from, rowBytes);
                continue;
            }
            if (multiplyIn) {
                for (size_t x = 0; x < width * 4; x += 4) {
                    const uint8_t a = from[x + 3];
                    scratch[x] = multiply(from[x], a);
                    scratch[x + 1] = multiply(from[x + 1], a);
                    scratch[x + 2] = multiply(from[x + 2], a);
                    scratch[x + 3] = a;
                }
                from = scratch.data();
            } else if (divideOut) {
                for (size_t x = 0; x < width * 4; x += 4) {
                    const uint8_t a = from[x + 3];
                    // Dividing by 255 gives back each byte unchanged, so opaque pixels are copied.
                    if (a == 255) {
                        std::memcpy(&scratch[x], from + x, 4);
                        continue;
                    }
                    scratch[x] = divide(from[x], a);
                    scratch[x + 1] = divide(from[x + 1], a);
                    scratch[x + 2] = divide(from[x + 2], a);
                    scratch[x + 3] = a;
                }
                from = scratch.data();
            }
            packing.pack(from, width, to);
        }
    }
    return true;
}

// Unlike the region overload, an empty source is refused here.
bool packRgbaPixels(const RgbaPixels& source, bool premultiply, bool flipY, GLenum format, GLenum type,
    std::vector<uint8_t>& out)
{
    if (source.width <= 0 || source.height <= 0) {
        out.clear();
        return false;
    }
    return packRgbaPixels(source, SourceRegion {}, premultiply, flipY, format, type, out);
}

// `count` is in pixels. Any format and type pair not handled here is left untouched.
void premultiplyPackedPixels(uint8_t* pixels, size_t count, GLenum format, GLenum type)
{
    if (!pixels)
        return;
    if (type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_LUMINANCE_ALPHA)) {
        const size_t step = format == GL_RGBA ? 4 : 2;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = pixels + i * step;
            // Alpha is the last byte of each pixel, and every byte before it is scaled.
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
            // Rounds colour * alpha / 15 on the 4-bit values. For example, r = 15 and a = 8 give
            // (120 + 7) / 15 = 8.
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
    // The piecewise sRGB curve: linear below the threshold and a 2.4 power above it. linearToSrgb
    // inverts it.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Steps of the linear value that the encoding table is indexed by.
constexpr int kLinearSteps = 4096;

// linear holds the decoded value of each byte; encoded maps the linear value, in kLinearSteps
// steps, back to a rounded byte.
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
    // Allocated once and never destroyed, so no destructor runs at process exit.
    static const P3Tables& tables = *new P3Tables();
    return tables;
}

uint8_t encodeLinear(const P3Tables& tables, float v)
{
    const float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
    // The clamp matters because the matrix can produce values outside [0, 1]; adding 0.5 picks the
    // nearest step.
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
        // The matrix is applied to linear values looked up from the bytes, and each result is
        // encoded back to a byte through the table.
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
