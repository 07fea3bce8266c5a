#include "platform/gl/PngWriter.h"

#include <png.h>

namespace platform {

bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, RowOrder order)
{
    if (!rgba || width <= 0 || height <= 0 || width > (1 << 24) / 4 || height > (1 << 24))
        return false;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride tells libpng that the first row in memory is the bottom one.
    png_int_32 stride = width * 4;
    if (order == RowOrder::BottomFirst)
        stride = -stride;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, stride, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

} // namespace platform
