// The 2D canvas's filter list: any numbers a page can make reach it as floats, over a small
// layer; whatever the list, the pixels stay premultiplied and nothing is read past the list.
#include <cstdint>
#include <cstring>
#include <vector>

#include "rt2/graphics/canvas2d/CanvasFilterOps.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kSide = 12;
    std::vector<float> ops(size / sizeof(float));
    if (!ops.empty())
        std::memcpy(ops.data(), data, ops.size() * sizeof(float));
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint8_t alpha = uint8_t(i * 7);
        pixels[i] = pixels[i + 1] = pixels[i + 2] = uint8_t(alpha / 2);
        pixels[i + 3] = alpha;
    }
    vesko::applyCanvasFilter(ops, pixels.data(), kSide, kSide);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            VESKO_FUZZ_CHECK(pixels[i + c] <= pixels[i + 3]);
    return 0;
}
