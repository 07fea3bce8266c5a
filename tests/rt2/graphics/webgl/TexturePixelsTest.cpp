#include "rt2/graphics/webgl/TexturePixels.h"

#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vesko {
namespace {

// Reads the packed bytes as 16-bit values where the type packs a pixel into one.
std::vector<uint16_t> shorts(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// One straight-alpha pixel, 200, 100, 50 at alpha 128, through every packing WebGL offers.
TEST(TexturePixels, PacksEachFormatAndTypeWithTheAlphaStep)
{
    const uint8_t pixel[4] = { 200, 100, 50, 128 };
    const RgbaPixels source { pixel, 1, 1, 4, false };
    struct Case {
        GLenum format;
        GLenum type;
        bool premultiply;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { GL_RGBA, GL_UNSIGNED_BYTE, false, { 200, 100, 50, 128 } },
        { GL_RGBA, GL_UNSIGNED_BYTE, true, { 100, 50, 25, 128 } },
        // Formats without alpha keep the colour after the alpha step.
        { GL_RGB, GL_UNSIGNED_BYTE, true, { 100, 50, 25 } },
        { GL_LUMINANCE, GL_UNSIGNED_BYTE, false, { 200 } },
        { GL_LUMINANCE, GL_UNSIGNED_BYTE, true, { 100 } },
        { GL_ALPHA, GL_UNSIGNED_BYTE, true, { 128 } },
        { GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true, { 100, 128 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(packRgbaPixels(source, c.premultiply, false, c.format, c.type, out))
            << std::hex << c.format;
        EXPECT_EQ(out, c.bytes) << std::hex << c.format << " premultiply " << c.premultiply;
    }

    std::vector<uint8_t> out;
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, out));
    EXPECT_EQ(shorts(out), std::vector<uint16_t>({ (200 >> 3) << 11 | (100 >> 2) << 5 | (50 >> 3) }));
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, out));
    EXPECT_EQ(shorts(out), std::vector<uint16_t>({ 0xC638 }));
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, out));
    EXPECT_EQ(
        shorts(out), std::vector<uint16_t>({ (200 >> 3) << 11 | (100 >> 3) << 6 | (50 >> 3) << 1 | 1 }));
    // 200 / 255 in half precision: 0.784 = 1.568 * 2^-1.
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_LUMINANCE, 0x8D61, out));
    EXPECT_EQ(shorts(out), std::vector<uint16_t>({ 0x3A46 }));
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_ALPHA, GL_FLOAT, out));
    float alpha = 0;
    std::memcpy(&alpha, out.data(), sizeof alpha);
    EXPECT_FLOAT_EQ(alpha, 128 / 255.0f);

    // No packing for a depth format or a type WebGL does not take.
    EXPECT_FALSE(packRgbaPixels(source, false, false, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, out));
    EXPECT_FALSE(packRgbaPixels(source, false, false, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, out));
    EXPECT_TRUE(out.empty());
}

TEST(TexturePixels, PremultipliedSourcesAreDividedOutAndRowsFlip)
{
    // Two rows of a premultiplied canvas, with stride padding: 100, 50, 25 at alpha 128 on top,
    // clear black below.
    const uint8_t rows[] = { 100, 50, 25, 128, 9, 9, 0, 0, 0, 0, 9, 9 };
    const RgbaPixels source { rows, 1, 2, 6, true };
    std::vector<uint8_t> out;
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_RGBA, GL_UNSIGNED_BYTE, out));
    EXPECT_EQ(out, std::vector<uint8_t>({ 199, 100, 50, 128, 0, 0, 0, 0 }));
    ASSERT_TRUE(packRgbaPixels(source, true, true, GL_RGBA, GL_UNSIGNED_BYTE, out));
    EXPECT_EQ(out, std::vector<uint8_t>({ 0, 0, 0, 0, 100, 50, 25, 128 }));
    // A stride shorter than a row is refused.
    EXPECT_FALSE(
        packRgbaPixels(RgbaPixels { rows, 2, 1, 4, true }, false, false, GL_RGBA, GL_UNSIGNED_BYTE, out));
}

TEST(TexturePixels, PremultipliesMemoryInItsOwnLayout)
{
    uint8_t rgba[] = { 200, 100, 50, 128, 10, 20, 30, 0 };
    premultiplyPackedPixels(rgba, 2, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), std::vector<uint8_t>({ 100, 50, 25, 128, 0, 0, 0, 0 }));

    uint8_t luminanceAlpha[] = { 200, 128 };
    premultiplyPackedPixels(luminanceAlpha, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(luminanceAlpha[0], 100);

    uint16_t packed[] = { 0xF0F8, 0xFFFE, 0xFFFF };
    premultiplyPackedPixels(reinterpret_cast<uint8_t*>(packed), 1, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    EXPECT_EQ(packed[0], 0x8088); // 15 * 8 / 15 = 8
    premultiplyPackedPixels(reinterpret_cast<uint8_t*>(packed + 1), 2, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    EXPECT_EQ(packed[1], 0); // alpha 0 clears the colour
    EXPECT_EQ(packed[2], 0xFFFF);
}

// The 32-bit value of the first pixel.
uint32_t word(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// WebGL 2's formats from element sources, with the values headless Chromium gives for the same
// pixels (tests/rt2/script/builtin/webgl2_sources/chromium.txt, its image-data uploads: the
// texel values there are these bytes as GL reads them).
TEST(TexturePixels, PacksWebGL2sFormatsAsBrowsersDo)
{
    // 200, 100, 50 at alpha 128; 127 grey at 127; 1, 2, 254 opaque.
    const uint8_t pixels[] = { 200, 100, 50, 128, 127, 127, 127, 127, 1, 2, 254, 255 };
    const RgbaPixels source { pixels, 3, 1, 12, false };
    struct Case {
        GLenum format;
        GLenum type;
        bool premultiply;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { GL_RED, GL_UNSIGNED_BYTE, false, { 200, 127, 1 } },
        { GL_RG, GL_UNSIGNED_BYTE, true, { 100, 50, 63, 63, 1, 2 } },
        // Integer formats take the bytes as counts, after the same alpha step.
        { GL_RG_INTEGER, GL_UNSIGNED_BYTE, false, { 200, 100, 127, 127, 1, 2 } },
        { GL_RGB_INTEGER, GL_UNSIGNED_BYTE, false, { 200, 100, 50, 127, 127, 127, 1, 2, 254 } },
        { GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, true, { 100, 50, 25, 128, 63, 63, 63, 127, 1, 2, 254, 255 } },
        // Half floats have their mantissa cut: 127 / 255 is 0.4978 (0x37F7), not 0.4980.
        { GL_RED, GL_HALF_FLOAT, false, { 0x46, 0x3A, 0xF7, 0x37, 0x04, 0x1C } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(packRgbaPixels(source, c.premultiply, false, c.format, c.type, out))
            << std::hex << c.format;
        EXPECT_EQ(out, c.bytes) << std::hex << c.format << " " << c.type << " premultiply " << c.premultiply;
    }

    std::vector<uint8_t> out;
    // 10 bits of each colour and 2 of alpha, cut: 802, 401, 200 (0.7840, 0.3920, 0.1955) and 1.
    ASSERT_TRUE(packRgbaPixels(source, false, false, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, out));
    EXPECT_EQ(word(out), 802u | 401u << 10 | 200u << 20 | 1u << 30);
    // 11- and 10-bit floats rounded to nearest: 1 / 255 and 2 / 255 are 2^-8 and 2^-7, 254 / 255
    // rounds up to 1.0 (Chromium: 0.0039, 0.0078, 1.0000).
    const RgbaPixels last { pixels + 8, 1, 1, 4, false };
    ASSERT_TRUE(packRgbaPixels(last, false, false, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, out));
    EXPECT_EQ(word(out), (7u << 6) | (8u << 6) << 11 | (15u << 5) << 22);
    ASSERT_TRUE(packRgbaPixels(last, false, false, GL_RG, GL_FLOAT, out));
    ASSERT_EQ(out.size(), 8u);
    float green = 0;
    std::memcpy(&green, out.data() + 4, sizeof green);
    EXPECT_FLOAT_EQ(green, 2 / 255.0f);

    // Pairs WebGL does not take from an element have no packing.
    for (const auto& [format, type] : { std::pair<GLenum, GLenum> { GL_RED_INTEGER, GL_FLOAT },
             { GL_RGBA_INTEGER, GL_UNSIGNED_SHORT }, { GL_RG, GL_UNSIGNED_INT_10F_11F_11F_REV },
             { GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV }, { GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV } })
        EXPECT_FALSE(packRgbaPixels(source, false, false, format, type, out))
            << std::hex << format << " " << type;
}

// Regions: a sub-rectangle of a flipped source, images stacked by the image height (one shorter
// than the height shares rows), the bounds, and an empty region.
TEST(TexturePixels, RegionsCutSubRectanglesAndImagesFromTheFlippedSource)
{
    // 2 x 4 pixels, each pixel's red its index (row * 2 + column), the rest 0 and 255.
    uint8_t pixels[2 * 4 * 4] = {};
    for (int i = 0; i < 8; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(i);
        pixels[i * 4 + 3] = 255;
    }
    const RgbaPixels source { pixels, 2, 4, 8, false };
    struct Case {
        SourceRegion region;
        bool flipY;
        std::vector<uint8_t> reds;
    };
    const Case cases[] = {
        { { 1, 1, 0, 0, 1, 2, 1 }, false, { 3, 5 } },
        // Flipped first: row 0 is the source's last, so one row down is its row 2.
        { { 1, 1, 0, 0, 1, 2, 1 }, true, { 5, 3 } },
        // Two images of 2 x 1, one row skipped, 2 rows apart: rows 1 and 3.
        { { 0, 1, 0, 2, 2, 1, 2 }, false, { 2, 3, 6, 7 } },
        // Skipped images count in image heights.
        { { 0, 0, 1, 2, 2, 1, 1 }, false, { 4, 5 } },
        // An image height below the height: the images share a row.
        { { 0, 0, 0, 1, 1, 2, 2 }, false, { 0, 2, 2, 4 } },
        // The source's own size.
        { { 0, 0, 0, 0, -1, -1, 1 }, true, { 6, 7, 4, 5, 2, 3, 0, 1 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(packRgbaPixels(source, c.region, false, c.flipY, GL_RED, GL_UNSIGNED_BYTE, out));
        EXPECT_EQ(out, c.reds) << "skip " << c.region.skipPixels << "," << c.region.skipRows << " flip "
                               << c.flipY;
    }

    std::vector<uint8_t> out;
    // One pixel or one image past an edge is refused.
    for (const SourceRegion& outside : { SourceRegion { 1, 0, 0, 0, 2, 1, 1 },
             SourceRegion { 0, 3, 0, 0, 2, 2, 1 }, SourceRegion { 0, 0, 0, 2, 2, 2, 3 },
             SourceRegion { 0, 0, 2, 2, 2, 1, 1 }, SourceRegion { -1, 0, 0, 0, 1, 1, 1 } }) {
        EXPECT_FALSE(regionFits(source, outside));
        EXPECT_FALSE(packRgbaPixels(source, outside, false, false, GL_RGBA, GL_UNSIGNED_BYTE, out));
    }
    // An empty region packs nothing and succeeds, wherever it is.
    EXPECT_TRUE(packRgbaPixels(
        source, SourceRegion { 0, 0, 0, 0, 0, 3, 1 }, false, false, GL_RGBA, GL_UNSIGNED_BYTE, out));
    EXPECT_TRUE(out.empty());
}

// sRGB's primaries in Display P3's numbers, as browsers give them (and the WebGL suite names
// them for unpackColorSpace "display-p3"); grey and white stay, and alpha is kept. A
// premultiplied pixel converts the colour it stands for.
TEST(TexturePixels, ConvertsSrgbToDisplayP3)
{
    std::vector<uint8_t> pixels = {
        255, 0, 0, 255, // red
        0, 255, 0, 255, // green
        0, 0, 255, 200, // blue, alpha kept
        255, 255, 255, 255, // white
        128, 128, 128, 255, // grey
        0, 0, 0, 0, // transparent black
    };
    convertSrgbToDisplayP3(pixels.data(), pixels.size() / 4, false);
    const std::vector<uint8_t> expected = {
        234, 51, 35, 255, //
        117, 251, 76, 255, //
        0, 0, 245, 200, //
        255, 255, 255, 255, //
        128, 128, 128, 255, //
        0, 0, 0, 0, //
    };
    EXPECT_EQ(pixels, expected);

    // Red at half alpha, premultiplied: the red above, multiplied again.
    std::vector<uint8_t> premultiplied = { 128, 0, 0, 128 };
    convertSrgbToDisplayP3(premultiplied.data(), 1, true);
    EXPECT_EQ(premultiplied, std::vector<uint8_t>({ 117, 26, 18, 128 }));
}

} // namespace
} // namespace vesko
