// Pictures and colour texts as the view layer takes them from files, the network and the
// screens' data: any bytes must decode to an image of sane size or to null, and any text to a
// colour or to null, without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/images/Color.h"
#include "platform/ui/images/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto image = platform::Image::fromData(bytes)) {
        if (image->pixelWidth() <= 0 || image->pixelWidth() > platform::Image::kMaxDimension
            || image->pixelHeight() <= 0 || image->pixelHeight() > platform::Image::kMaxDimension)
            __builtin_trap();
        // The far corner is inside the decoded pixels.
        (void)image->pixelAt(image->pixelWidth() - 1, image->pixelHeight() - 1);
    }
    if (size <= 16) {
        if (auto color = platform::Color::parseHex(bytes)) {
            if (color->r < 0 || color->r > 1 || color->a < 0 || color->a > 1)
                __builtin_trap();
        }
    }
    return 0;
}
