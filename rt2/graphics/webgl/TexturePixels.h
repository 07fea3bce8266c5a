#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

// The one path by which pixels that are not in the upload's own layout reach a texture (a
// canvas read back, image data, a bitmap): 8-bit RGBA, top row first, converted as WebGL's
// unpack settings ask and packed in the upload's format and type.

// RGBA8 pixels of a source, top row first.
struct RgbaPixels {
    const uint8_t* data { nullptr };
    int width { 0 };
    int height { 0 };
    // Bytes from one row to the next (at least width * 4).
    size_t stride { 0 };
    // Whether the colour is multiplied by alpha already (a canvas's drawing buffer).
    bool premultiplied { false };
};

// The bytes of one pixel of `format` and `type` as packed here; 0 when there is no packing for
// them (a depth format, an unknown type).
int packedPixelBytes(GLenum format, GLenum type);

// The pixels as an upload of `format` and `type` reads them, rows tight (an unpack alignment
// of 1): alpha multiplied in when `premultiply` (and divided out of a premultiplied source
// when not), the rows flipped when `flipY`. Luminance is the red channel; formats without
// alpha take the colour after the alpha step. False, with `out` empty, for a format and type
// without packing.
bool packRgbaPixels(const RgbaPixels& source, bool premultiply, bool flipY, GLenum format, GLenum type,
    std::vector<uint8_t>& out);

// Multiplies alpha into `count` pixels of memory laid out as `format` and `type` in place
// (formats with a separate alpha: RGBA in bytes, 4-4-4-4 or 5-5-5-1, LUMINANCE_ALPHA in bytes);
// other layouts are left alone.
void premultiplyPackedPixels(uint8_t* pixels, size_t count, GLenum format, GLenum type);

// Converts `count` RGBA8 pixels from sRGB to Display P3 in place: the same colours in the wider
// space's numbers, as an upload with unpackColorSpace "display-p3" takes them. Alpha is kept; a
// premultiplied colour is converted as the colour it stands for and stays premultiplied.
void convertSrgbToDisplayP3(uint8_t* rgba, size_t count, bool premultiplied);

} // namespace vesko
