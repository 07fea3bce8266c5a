#include "rt2/graphics/webgl/TexturePixels.h"

#include <cstring>
#include <gtest/gtest.h>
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
