#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The image module's pixel functions: decoding encoded images into pixel buffers for GL
// uploads, pixel post-processing, PNG encoding into memory, data URLs and saving images.
//
// Every function that returns pixels or encoded bytes returns a block from malloc that the
// caller frees with free, or null. Decoders may run on any thread; the encoders and savers
// are called on the main thread.
namespace vesko {

// One entry of the pixel-format table: what a GL upload of an image of that format passes.
struct PixelFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// The most pixels an image may have, whatever its source: a decode, a resize or a load of a
// larger one is refused before anything is allocated (a few bytes of a file can declare
// billions of pixels).
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;
// Whether an image of that size is within kMaxImagePixels (and both sides are positive).
bool image_size_allowed(int64_t width, int64_t height);

// Format ids: 1 RGBA, 2 RGB, 3 LUMINANCE, 4 LUMINANCE_ALPHA (all unsigned bytes); 0 = none.
// Null for an id outside the table.
const PixelFormat* pixel_format(int formatId);
// The format id of an image with that many components (1 -> 3, 2 -> 4, 3 -> 2, 4 -> 1; else 0).
int format_id_for_components(int components);
// The channels of a pixel of a GL format (ALPHA, LUMINANCE, LUMINANCE_ALPHA, RGB, RGBA); 0 for
// any other format, silently.
int channels_of_format(GLenum format);
// The component count to ask the decoder for when uploading with a GL format; an unknown
// format logs a warning and gives 0 (the decoder keeps the file's own count).
int components_of_format(GLenum format);

// Decodes encoded bytes (stb_image first, then the PNG fallback) into `components` channels
// (0 keeps the file's count), premultiplies RGBA when asked, flips the rows when asked and
// converts to a 16-bit GL type unless `type` is GL_UNSIGNED_BYTE. `outComponents`, when given,
// receives the channel count of the result.
unsigned char* decode_image_data(const void* bytes, size_t size, int* width, int* height, GLenum type,
    int components, bool premultiply, bool flipY, int* outComponents = nullptr);

// The EXIF orientation of a JPEG (1 to 8, as the Orientation tag numbers them), which browsers
// show pictures turned by; 1 for other bytes, a JPEG without the tag, or one that cannot be
// read. The reader stays inside `size` bytes and stops at the first scan.
int jpeg_exif_orientation(const void* bytes, size_t size);
// The same for the first bytes of a file on disk (1 when it cannot be opened).
int jpeg_exif_orientation_of_file(const char* path);
// Whether an orientation swaps the picture's width and height (the quarter turns).
inline bool orientation_swaps_sides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}
// Turns and mirrors `pixels` (width x height of bytesPerPixel bytes, rows from the top) as an
// orientation says, and the sizes with them. Takes `pixels` (freed when another buffer is
// returned); null when no buffer could be had.
unsigned char* orient_pixels(
    unsigned char* pixels, int* width, int* height, int bytesPerPixel, int orientation);

// What decode_image_data does after decoding, for pixels decoded earlier (RGBA8 or fewer byte
// channels, rows from the top): premultiplies, flips and converts them. Takes `pixels` (freed
// when another buffer is returned); null on failure.
unsigned char* finish_decoded_pixels(
    unsigned char* pixels, int width, int height, int components, GLenum type, bool premultiply, bool flipY);
// The same for a file: opened from disk, else read through the file utilities (packages,
// then the app bundle for relative paths). Null for a null path.
unsigned char* decode_image_file(const char* path, int* width, int* height, GLenum type, int components,
    bool premultiply, bool flipY, int* outComponents = nullptr);

// The PNG fallback decoder alone (libpng over a memory buffer). The result always has the
// requested component count (palettes and greys expanded, alpha added or stripped); with
// `components` 0 it has the file's count after expansion. Null when the bytes are not a PNG or
// libpng fails.
unsigned char* decode_png_fallback(
    const void* bytes, size_t size, int* width, int* height, int components, int* outComponents = nullptr);

// Premultiplies RGBA8 pixels in place: c = round(c * a / 255).
void premultiply_alpha(unsigned char* pixels, int width, int height);

// Undoes premultiplication of RGBA8 pixels in place: c = round(c * 255 / a), clamped to 255;
// a pixel of alpha 0 becomes transparent black.
void unpremultiply_alpha(unsigned char* pixels, int width, int height);

// Copies source row i to destination row (rows - 1 - i); in place when both are the same.
void flip_rows(const unsigned char* source, unsigned char* destination, size_t rowBytes, size_t rows);

// A new buffer of 16-bit pixels of the GL type (4_4_4_4 and 5_5_5_1 from 4 components, 5_6_5
// from 3); null with an error line for a wrong component count, null for other types.
uint16_t* convert_pixels(const unsigned char* pixels, int width, int height, int components, GLenum type);

// RGBA8 pixels as a PNG file in memory (rows bottom-up when flipY is set). Null on failure.
unsigned char* encode_png_to_memory(
    bool flipY, const unsigned char* pixels, int width, int height, size_t* outSize);

// RGBA8 pixels as "data:image/png;base64,..." text, resized first when the target size differs
// (a target side below 1 means the source side; a target above 2^28 pixels is refused). Empty
// on failure.
std::string encode_png_data_url(
    const unsigned char* pixels, int width, int height, bool flipY, int targetWidth, int targetHeight);
// A "data:image/jpeg;base64," URL of RGBA pixels (rows from the top; alpha is left out) at the
// quality 0..1 (anything else: 0.92). "" when the pixels cannot be encoded.
std::string encode_jpeg_data_url(const unsigned char* pixels, int width, int height, float quality);

// The payload of a data URL: the text after ";base64," of a "data:image" URL, or the text
// before the first "?" of anything else that has one; empty otherwise.
std::string parse_data_url(std::string_view text);

// The JPEG quality stb_image_write is given for a requested quality: a script fraction in
// (0, 1] is scaled to percent, other values are truncated; 0 means 90; the result is 1..100.
int jpeg_quality(float quality);

// Saves pixels as a JPEG (any 1..4 components) or a PNG (RGBA only), resized first when the
// target size differs (a target above 2^28 pixels is refused). False when nothing was written.
bool save_image_file(const char* path, const unsigned char* pixels, int width, int height, bool flipY,
    int targetWidth, int targetHeight, int components, float quality, bool jpeg);

// Decodes the data URL's payload and adds the encoded image to the photo album.
bool save_data_url_to_album(std::string_view name, std::string_view dataUrl);

} // namespace vesko
