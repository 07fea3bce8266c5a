// SVG documents as an image load reads them: the size probe and the rasteriser must agree on
// the size, hand back exactly width x height RGBA pixels, and stay within the picture's bounds
// whatever the document declares; the codec takes them with any component count.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/SvgImage.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const std::string bytes(input.rest());

    int probedWidth = 0, probedHeight = 0;
    const bool probed = vesko::svg_image_size(bytes.data(), bytes.size(), &probedWidth, &probedHeight);
    int width = 0, height = 0;
    unsigned char* pixels = vesko::decode_svg_image(bytes.data(), bytes.size(), &width, &height);
    VESKO_FUZZ_CHECK(probed == (pixels != nullptr));
    if (!pixels)
        return 0;
    VESKO_FUZZ_CHECK(width == probedWidth && height == probedHeight);
    VESKO_FUZZ_CHECK(width > 0 && height > 0 && int64_t(width) * height <= int64_t(1) << 24);
    unsigned total = 0;
    const size_t count = size_t(width) * size_t(height) * 4;
    for (size_t i = 0; i < count; i += 4) {
        total += pixels[i] + pixels[i + 3];
        // Transparent pixels carry no colour.
        if (pixels[i + 3] == 0)
            VESKO_FUZZ_CHECK(pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0);
    }
    (void)total;
    std::free(pixels);

    const int components = mode % 5;
    int codecWidth = 0, codecHeight = 0, outComponents = 0;
    unsigned char* decoded = vesko::decode_image_data(bytes.data(), bytes.size(), &codecWidth, &codecHeight,
        GL_UNSIGNED_BYTE, components, mode & 0x20, mode & 0x40, &outComponents);
    if (decoded) {
        VESKO_FUZZ_CHECK(outComponents == (components ? components : 4));
        std::free(decoded);
    }
    return 0;
}
