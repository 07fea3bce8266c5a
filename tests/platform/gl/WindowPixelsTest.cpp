#include "platform/gl/WindowPixels.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace platform {
namespace {

// Four bytes of a 2 x 2 block and their average as a linear filter at 2:1 gives it.
struct Block {
    std::array<uint8_t, 4> values;
    uint8_t average;
};
constexpr Block kBlocks[] = {
    { { 0, 0, 0, 0 }, 0 },
    { { 255, 255, 255, 255 }, 255 },
    { { 255, 255, 0, 0 }, 128 }, // 127.5: a half rounds up
    { { 1, 0, 0, 0 }, 0 },
    { { 1, 1, 0, 0 }, 1 },
    { { 3, 3, 3, 2 }, 3 },
    { { 10, 20, 30, 41 }, 25 },
    { { 255, 254, 254, 254 }, 254 },
    { { 255, 255, 255, 254 }, 255 },
};
constexpr int kBlockCount = sizeof kBlocks / sizeof kBlocks[0];

// The block a channel of a target pixel is made from: every block lands in every channel, in
// the columns shrunk four at a time and in the column left over.
int blockOf(int x, int y, int channel)
{
    return (x * 4 + channel + y * 3) % kBlockCount;
}

TEST(WindowPixelsTest, HalvingAveragesEachBlockRoundedAndTurnsTheRowsAndChannels)
{
    constexpr int width = 5, height = 3, sourceWidth = width * 2;
    std::vector<uint8_t> source(static_cast<size_t>(sourceWidth) * height * 2 * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const Block& block = kBlocks[blockOf(x, y, c)];
                for (int i = 0; i < 4; ++i) {
                    const int sx = x * 2 + i % 2, sy = y * 2 + i / 2;
                    source[(static_cast<size_t>(sy) * sourceWidth + sx) * 4 + c] = block.values[i];
                }
            }
    // A target wider than the picture, written bottom row first: the bytes beside it stay.
    constexpr int targetWidth = width + 2;
    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap ? "red and blue swapped" : "channels kept");
        std::vector<uint8_t> target(static_cast<size_t>(targetWidth) * height * 4, 0xAB);
        const ptrdiff_t stride = targetWidth * 4;
        shrinkPixels(source.data(), sourceWidth * 4, target.data() + (height - 1) * stride + 4, -stride,
            width, height, 2, swap);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = target.data() + (height - 1 - y) * stride;
            EXPECT_EQ(row[0], 0xAB);
            EXPECT_EQ(row[(targetWidth - 1) * 4 + 3], 0xAB);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int from = swap && c != 1 && c != 3 ? 2 - c : c;
                    EXPECT_EQ(row[(x + 1) * 4 + c], kBlocks[blockOf(x, y, from)].average)
                        << "pixel " << x << "," << y << " channel " << c;
                }
        }
    }
}

TEST(WindowPixelsTest, AtItsOwnSizeAFrameIsCopiedWithRedAndBlueSwapped)
{
    constexpr int width = 6, height = 2;
    std::vector<uint8_t> source(width * height * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> target(source.size());
    shrinkPixels(source.data(), width * 4, target.data() + width * 4, -width * 4, width, height, 1, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = source.data() + (y * width + x) * 4;
            const uint8_t* to = target.data() + ((height - 1 - y) * width + x) * 4;
            EXPECT_EQ(to[0], from[2]);
            EXPECT_EQ(to[1], from[1]);
            EXPECT_EQ(to[2], from[0]);
            EXPECT_EQ(to[3], from[3]);
        }
}

TEST(WindowPixelsTest, AnOverlayBlendsPremultipliedOverTheImageAndLeavesItsClearPartsAlone)
{
    // One row of four: clear, opaque, half covering, and a clear pixel after a drawn one.
    const std::vector<uint8_t> over = { 0, 0, 0, 0, 10, 20, 30, 255, 64, 0, 32, 128, 0, 0, 0, 0 };
    WindowOverlay overlay;
    overlay.assign(over, 4, 1);
    std::vector<uint8_t> image = { 1, 2, 3, 4, 200, 100, 50, 255, 200, 100, 50, 255, 9, 8, 7, 6 };
    overlay.blendOnto(image.data(), 16);
    // 200 x 127 / 255 = 99.6, 100 x 127 / 255 = 49.8, 50 x 127 / 255 = 24.9, to the nearest.
    const std::vector<uint8_t> expected
        = { 1, 2, 3, 4, 10, 20, 30, 255, 64 + 100, 0 + 50, 32 + 25, 128 + 127, 9, 8, 7, 6 };
    EXPECT_EQ(image, expected);

    // A picture too small for its size lays nothing.
    overlay.assign({ 1, 2, 3 }, 4, 1);
    EXPECT_TRUE(overlay.empty());
    overlay.blendOnto(image.data(), 16);
    EXPECT_EQ(image, expected);
}

} // namespace
} // namespace platform
