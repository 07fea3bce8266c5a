#pragma once

#include <cstddef>

// SVG images as pages use them for pictures and textures: the outer <svg> element with its
// width, height and viewBox, <g> groups, and filled <rect>, <circle> and <ellipse> shapes
// (fill, fill-opacity, opacity, as attributes or in a style attribute). Everything else of the
// format (paths, strokes, text, gradients, transforms, CSS) is left out: such elements draw
// nothing. The parser reads untrusted bytes: it never reads past them, nests nothing on the
// machine stack, and keeps the picture within the codec's pixel limit.
namespace vesko {

// Whether the bytes are an SVG document (an <svg> root element), and the size it draws at:
// its width and height in pixels, from its viewBox where they are missing, else 300 x 150.
bool svg_image_size(const void* bytes, size_t size, int* width, int* height);

// The picture rasterised at its own size, as RGBA8 rows from the top, not premultiplied; a
// block from malloc the caller frees, or null for bytes that are no SVG document or a picture
// too large.
unsigned char* decode_svg_image(const void* bytes, size_t size, int* width, int* height);

} // namespace vesko
