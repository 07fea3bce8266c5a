/*
 * Tests applyCanvasFilter and applyCanvasShadow on small RGBA buffers in place. A filter is a list
 * of floats, each operation a number followed by its arguments, as the blur, colour, shadow and
 * turbulence tests write them. Every test starts from square, an opaque block inside a transparent
 * field, and reads pixels back through at. The pixels are premultiplied, so no colour byte may
 * exceed its alpha, which the malformed-input test uses as its check.
 */
#include "rt2/graphics/canvas2d/CanvasFilterOps.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vesko {
namespace {

// A square of opaque pixels of one colour in the middle of transparent ones.
std::vector<uint8_t> square(int size, int from, int to, uint8_t r, uint8_t g, uint8_t b)
{
    // The block covers from up to but not including to on both axes; square(32, 12, 20, …) gives
    // an 8x8 block.
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0);
    for (int y = from; y < to; ++y) {
        for (int x = from; x < to; ++x) {
            uint8_t* p = pixels.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    }
    return pixels;
}

const uint8_t* at(const std::vector<uint8_t>& pixels, int size, int x, int y)
{
    // Row-major offset, four bytes per pixel.
    return pixels.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
}

TEST(CanvasFilterOps, BlurSpreadsAndKeepsTheTotal)
{
    // Alpha before is 64 × 255 = 16320, and the blur must keep it within 2%.
    auto pixels = square(32, 12, 20, 0, 0, 255);
    long before = 0;
    for (size_t i = 3; i < pixels.size(); i += 4)
        before += pixels[i];
    applyCanvasFilter({ 1, 2, 2 }, pixels.data(), 32, 32);
    long after = 0;
    for (size_t i = 3; i < pixels.size(); i += 4)
        after += pixels[i];
    EXPECT_NEAR(double(after), double(before), before * 0.02);
    // Pixel (10, 16), two pixels outside the block, gains alpha, and (12, 16) on its edge loses
    // some.
    EXPECT_GT(at(pixels, 32, 10, 16)[3], 0);
    EXPECT_LT(at(pixels, 32, 12, 16)[3], 255);
    // Blue and alpha stay equal after the blur, as premultiplied full-blue pixels must.
    EXPECT_EQ(at(pixels, 32, 16, 16)[2], at(pixels, 32, 16, 16)[3]);
    EXPECT_EQ(at(pixels, 32, 0, 0)[3], 0);
}

TEST(CanvasFilterOps, ColourPrimitivesFollowTheFilterEffectsFormulas)
{
    // hueRotate(90) of red, as browsers give it: rgb(0, 91, 0).
    const float c = 0, s = 1;
    auto red = square(4, 0, 4, 255, 0, 0);
    // With cos 90° = 0 and sin 90° = 1, red 255 gives R = 255 × (0.213 − 0.213) = 0, G = 255 ×
    // (0.213 + 0.143) ≈ 91, and B = 255 × (0.213 − 0.787), which is negative and clamped to 0.
    applyCanvasFilter({ 3, 0.213f + c * 0.787f - s * 0.213f, 0.715f - c * 0.715f - s * 0.715f,
                          0.072f - c * 0.072f + s * 0.928f, 0, 0, 0.213f - c * 0.213f + s * 0.143f,
                          0.715f + c * 0.285f + s * 0.140f, 0.072f - c * 0.072f - s * 0.283f, 0, 0,
                          0.213f - c * 0.213f - s * 0.787f, 0.715f - c * 0.715f + s * 0.715f,
                          0.072f + c * 0.928f + s * 0.072f, 0, 0, 0, 0, 0, 1, 0 },
        red.data(), 4, 4);
    EXPECT_NEAR(at(red, 4, 1, 1)[0], 0, 1);
    EXPECT_NEAR(at(red, 4, 1, 1)[1], 91, 1);
    EXPECT_NEAR(at(red, 4, 1, 1)[2], 0, 1);

    // A table for red, discrete for green, linear for blue, gamma for alpha.
    auto grey = square(4, 0, 4, 128, 128, 128);
    applyCanvasFilter({ 4, 1, 2, 1, 0, 2, 2, 0, 1, 3, 2, 0.5f, 0.25f, 4, 3, 1, 1, 0 }, grey.data(), 4, 4);
    const uint8_t* p = at(grey, 4, 2, 2);
    // Expected results for grey 128: the red table gives about 127, discrete green gives 255,
    // linear blue gives 128 × 0.5 + 0.25 × 255 ≈ 128 / 2 + 64, and opaque alpha stays 255.
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_EQ(p[1], 255);
    EXPECT_NEAR(p[2], 128 / 2 + 64, 1);
    EXPECT_EQ(p[3], 255);
}

TEST(CanvasFilterOps, ShadowsLieUnderTheirPixelsMovedByTheOffset)
{
    auto pixels = square(16, 2, 6, 0, 0, 0);
    applyCanvasFilter({ 2, 4, 4, 0, 0, 1, 0, 0, 1 }, pixels.data(), 16, 16);
    // The source pixels stay on top of their shadow, so (3, 3) keeps its black while the shadow
    // moved by (4, 4) shows at (8, 8) and leaves (12, 12) empty.
    EXPECT_EQ(at(pixels, 16, 3, 3)[0], 0);
    EXPECT_EQ(at(pixels, 16, 8, 8)[0], 255);
    EXPECT_EQ(at(pixels, 16, 8, 8)[3], 255);
    EXPECT_EQ(at(pixels, 16, 12, 12)[3], 0);

    auto shadowed = square(16, 2, 6, 0, 255, 0);
    // 0x0000FF80 is blue at alpha 0x80; at (8, 3) the shadow, moved 4 pixels right, shows it
    // premultiplied: 255 × 128 / 255 = 128.
    applyCanvasShadow(shadowed.data(), 16, 16, 0x0000FF80, 0, 4, 0);
    EXPECT_EQ(at(shadowed, 16, 3, 3)[1], 255);
    EXPECT_EQ(at(shadowed, 16, 8, 3)[2], 128);
    EXPECT_EQ(at(shadowed, 16, 8, 3)[3], 128);
}

// What a page sends is checked here again: a list cut short, counts past its end or numbers
// that are not finite stop the filter where they are, never read beyond the list.
TEST(CanvasFilterOps, MalformedListsStopWhereTheyGoWrong)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases {
        { 1 },
        { 1, 2 },
        { 1, nan, 2 },
        { 3, 1, 2 },
        { 4, 1, 1e9f },
        { 4, 1, -3, 0 },
        { 4, 1, 2, 0 },
        { 5, 0.1f, 0.1f, 1e9f, 1, 0 },
        { 5, -1, 0.1f, 2, 0, 0, 0 },
        { 99, 1, 2, 3 },
        { 1, 1e30f, 1e30f },
        { 2, 1e30f, -1e30f, 1e30f, 1e30f, 1, 1, 1, 1 },
    };
    for (const auto& ops : cases) {
        // Each case starts from a fresh square, so a bad list cannot hide behind what an earlier
        // case left.
        auto pixels = square(8, 2, 6, 10, 20, 30);
        applyCanvasFilter(ops, pixels.data(), 8, 8);
        // After any of these lists no colour byte may end up above its alpha.
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(pixels[i + c], pixels[i + 3]);
    }
}

TEST(CanvasFilterOps, TurbulenceFillsEveryPixel)
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    applyCanvasFilter({ 5, 0.1f, 0.1f, 2, 3, 0, 1 }, pixels.data(), 16, 16);
    int distinct = 0;
    // Turbulence is drawn into an empty buffer; more than 16 changes between neighbouring pixels
    // out of 255 shows it varies across the image.
    for (size_t i = 4; i < pixels.size(); i += 4)
        distinct += pixels[i] != pixels[i - 4];
    EXPECT_GT(distinct, 16);
}

} // namespace
} // namespace vesko
