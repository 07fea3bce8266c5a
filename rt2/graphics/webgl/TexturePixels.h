#pragma once

#include <GLES3/gl3.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

// The one path by which pixels that are not in the upload's own layout reach a texture (a
// canvas read back, image data, a bitmap, a decoded image): 8-bit RGBA, top row first,
// converted as WebGL's unpack settings ask and packed in the upload's format and type, for
// WebGL 1.0's formats and the ones WebGL 2.0 takes from such sources (red, red-green and
// integer formats; half and full floats; the packed 16-bit and 32-bit types).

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

// The part of a source an upload reads (WebGL 2.0's sub-rectangles and 3D uploads): `depth`
// images of width x height pixels, the first at (`skipPixels`, `skipRows`), each
// `imageHeight` rows below the one before (0: `height`), after `skipImages` of them. Rows
// count from the top of the source as the upload sees it, after its flip. A width or height
// below 0 stands for the source's own.
struct SourceRegion {
    int skipPixels { 0 };
    int skipRows { 0 };
    int skipImages { 0 };
    int imageHeight { 0 };
    int width { -1 };
    int height { -1 };
    int depth { 1 };
};

// The bytes of one pixel of `format` and `type` as packed here; 0 when there is no packing for
// them (a depth format, an unknown type, a type the format does not take).
int packedPixelBytes(GLenum format, GLenum type);

// Whether `region` lies within `source` (sizes resolved against the source's own).
bool regionFits(const RgbaPixels& source, const SourceRegion& region);

// The pixels of `region` as an upload of `format` and `type` reads them, rows tight (an unpack
// alignment of 1), images one after another: alpha multiplied in when `premultiply` (and
// divided out of a premultiplied source when not), the source flipped when `flipY` before the
// region is taken. Luminance is the red channel; formats without alpha take the colour after
// the alpha step. False, with `out` empty, for a
// format and type without packing or a region outside the source.
bool packRgbaPixels(const RgbaPixels& source, const SourceRegion& region, bool premultiply, bool flipY,
    GLenum format, GLenum type, std::vector<uint8_t>& out);
// The whole source, one image.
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
