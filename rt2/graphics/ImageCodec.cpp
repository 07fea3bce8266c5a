/*
 * Turns encoded image bytes or files into raw pixel buffers ready for GL upload, and turns RGBA
 * pixels back into PNG or JPEG files or data URLs. Decoding tries stb first, then a libpng reader,
 * then an SVG rasterizer. The result is cut to the requested channel count and turned upright by
 * the JPEG EXIF orientation. postProcess then premultiplies, flips and packs it to a 16-bit GL
 * type. Encoding may resize through pixelsAtTargetSize, then writes PNG through libpng into a
 * growing memory buffer or JPEG through stb's writer callbacks. Size checks against
 * kMaxImagePixels run before a decode allocates its pixels.
 */
#include "rt2/graphics/ImageCodec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

#include "platform/ui/images/StbLibrary.h"
#include "rt2/core/Base64.h"
#include "rt2/core/Data.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/SysFile.h"
#include "rt2/graphics/SvgImage.h"

namespace vesko {

namespace {

// Built once at start-up (a constant table); indexed by format id.
constexpr PixelFormat kPixelFormats[] = {
    { 0, 0, 0 },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGB, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE },
    { GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE },
};

// width x height x components in bytes, or 0 when a side is not positive or the size does
// not fit.
size_t pixelBytes(int width, int height, int components)
{
    // Any non-positive input gives 0, and callers treat 0 as "no image": the encode and save
    // functions return early on it.
    if (width <= 0 || height <= 0 || components <= 0)
        return 0;
    size_t w = static_cast<size_t>(width);
    size_t h = static_cast<size_t>(height);
    size_t c = static_cast<size_t>(components);
    // The overflow test divides instead of multiplying, so a product is never formed when it would
    // wrap; w*h is checked against SIZE_MAX/h before c joins it.
    if (w > SIZE_MAX / h || w * h > SIZE_MAX / c)
        return 0;
    return w * h * c;
}

// Logs and refuses an image larger than kMaxImagePixels before it is decoded.
bool checkDecodeSize(int64_t width, int64_t height)
{
    // image_size_allowed refuses a zero or negative side as well as a too-large area, which is why
    // the message names both cases.
    if (image_size_allowed(width, height))
        return true;
    logPrint(LOG_ERROR, "Image: %lldx%lld is empty or more than %lld pixels; not decoded",
        static_cast<long long>(width), static_cast<long long>(height),
        static_cast<long long>(kMaxImagePixels));
    return false;
}

// The pixels at the target size (a target side below 1 means the source side): the source
// itself when the sizes match, else a resized copy that `resized` receives and the caller
// frees. Null when the copy cannot be made or the target is larger than kMaxImagePixels.
const unsigned char* pixelsAtTargetSize(const unsigned char* pixels, int width, int height, int components,
    int& targetWidth, int& targetHeight, unsigned char*& resized)
{
    // Each side is filled in separately, so the aspect ratio is not kept: an 800x600 source with
    // target 400x0 becomes 400x600.
    if (targetWidth < 1)
        targetWidth = width;
    if (targetHeight < 1)
        targetHeight = height;
    // Cleared before any return, so the caller can free `resized` on every path, including the
    // pass-through one where it stays null.
    resized = nullptr;
    if (targetWidth == width && targetHeight == height)
        return pixels;
    // The product is taken in int64_t so two large int sides cannot overflow before the
    // comparison.
    if (int64_t(targetWidth) * targetHeight > kMaxImagePixels) {
        logPrint(LOG_ERROR, "Image: target size %dx%d is too large", targetWidth, targetHeight);
        return nullptr;
    }
    size_t bytes = pixelBytes(targetWidth, targetHeight, components);
    // Both sides are at least 1 here, so zero bytes can only mean the size overflowed.
    resized = bytes ? static_cast<unsigned char*>(malloc(bytes)) : nullptr;
    if (!resized
        || !platform::stb().stbir_resize_uint8(
            pixels, width, height, 0, resized, targetWidth, targetHeight, 0, components)) {
        // free(nullptr) does nothing, so this one path covers both a failed allocation and a
        // failed resize.
        free(resized);
        resized = nullptr;
        return nullptr;
    }
    return resized;
}

// RGBA8 pixels with `components` channels (0 keeps four). Luminance is the red channel, as
// WebGL takes it from a picture of colour (grey pictures have it in every channel). Works in
// place and takes `pixels`.
unsigned char* fromRgba(unsigned char* pixels, int width, int height, int components)
{
    // Both 0 and 4 mean the decoder's RGBA buffer already has the wanted layout.
    if (components == 0 || components == 4)
        return pixels;
    const size_t count = pixelBytes(width, height, 1);
    // Compacts forward in one buffer: the write offset i*components never passes the read offset
    // i*4. For example, with three components pixel 1 is read from bytes 4..7 and written to 3..5.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + i * 4;
        unsigned char* q = pixels + i * size_t(components);
        const unsigned char grey = p[0];
        const unsigned char alpha = p[3];
        // Three components keep RGB and drop alpha, two keep red and alpha, and one keeps only
        // red.
        if (components == 3) {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        } else {
            q[0] = grey;
            if (components == 2)
                q[1] = alpha;
        }
    }
    return pixels;
}

// Bytes no raster decoder takes may be an SVG document.
unsigned char* decodeSvg(
    const void* bytes, size_t size, int* width, int* height, int components, int* outComponents)
{
    // The SVG result is treated as RGBA, so it goes through the same channel reduction as a raster
    // decode.
    unsigned char* pixels = decode_svg_image(bytes, size, width, height);
    if (!pixels)
        return nullptr;
    *outComponents = components ? components : 4;
    return fromRgba(pixels, *width, *height, components);
}

// Decodes through stb with `components` channels (0 keeps the file's count). An image whose header
// declares more than kMaxImagePixels is refused before any pixels are decoded.
unsigned char* decodeWithStb(
    const void* bytes, size_t size, int* width, int* height, int components, int* outComponents)
{
    // stb takes the length as an int, so larger buffers are refused rather than cut short.
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX))
        return nullptr;
    int fileComponents = 0;
    int declaredWidth = 0, declaredHeight = 0;
    // When stb cannot read the header, the size check is skipped. The load below then fails too,
    // and the caller tries the next decoder.
    if (platform::stb().stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size),
            &declaredWidth, &declaredHeight, &fileComponents)
        && !checkDecodeSize(declaredWidth, declaredHeight))
        return nullptr;
    unsigned char* pixels = platform::stb().stbi_load_from_memory(static_cast<const stbi_uc*>(bytes),
        static_cast<int>(size), width, height, &fileComponents, components);
    // With a requested count, stb converts to it, so that count describes the buffer; otherwise
    // the file's own count does.
    if (pixels)
        *outComponents = components ? components : fileComponents;
    return pixels;
}

// Steps after decoding: premultiply RGBA, flip, convert to the GL type.
unsigned char* postProcess(
    unsigned char* pixels, int width, int height, int components, GLenum type, bool premultiply, bool flipY)
{
    // A null input, from a failed decode or orientation, passes through as null, so callers can
    // chain this step without checks.
    if (!pixels)
        return nullptr;
    // Only four-channel pixels are premultiplied; luminance-alpha pairs are uploaded as they are.
    if (components == 4 && premultiply)
        premultiply_alpha(pixels, width, height);
    // Source and destination are the same buffer, so flip_rows swaps rows through a temporary.
    if (flipY)
        flip_rows(pixels, pixels, static_cast<size_t>(components) * static_cast<size_t>(width),
            static_cast<size_t>(height));
    // For any other type, the 8-bit buffer is replaced by a packed 16-bit one. If convert_pixels
    // refuses, the result is null and the decoded pixels are still freed.
    if (type == GL_UNSIGNED_BYTE)
        return pixels;
    uint16_t* converted = convert_pixels(pixels, width, height, components, type);
    platform::stb().stbi_image_free(pixels);
    return reinterpret_cast<unsigned char*>(converted);
}

// ---- libpng fallback ----

struct PngReadBuffer {
    const unsigned char* bytes;
    size_t size;
    // Bytes handed to libpng so far; libpng_user_read_data keeps it at or below size.
    size_t offset;
};

// libpng needs its error handler not to return. Jumping to the setjmp in decode_png_fallback is
// what unwinds the decode.
void libpng_user_error_fn(png_structp png, png_const_charp message)
{
    logPrint(LOG_ERROR, "libpng_user_error_fn : %s.", message);
    png_longjmp(png, 1);
}

void libpng_user_warning_fn(png_structp, png_const_charp message)
{
    logPrint(LOG_ERROR, "libpng_user_warning_fn : %s.", message);
}

// Read callback that gives libpng the next `length` bytes of the in-memory file.
void libpng_user_read_data(png_structp png, png_bytep out, size_t length)
{
    auto* buffer = static_cast<PngReadBuffer*>(png_get_io_ptr(png));
    // offset never exceeds size, so size - offset cannot wrap.
    if (length > buffer->size - buffer->offset) {
        // A truncated file: libpng must not go on with bytes that were never read.
        logPrint(LOG_ERROR, "libpng_user_read_data past buffer");
        // png_error does not return, so the memcpy below never reads past the buffer.
        png_error(png, "truncated PNG data");
    }
    std::memcpy(out, buffer->bytes + buffer->offset, length);
    buffer->offset += length;
}

// The growing output of the PNG encoder.
struct PngWriteBuffer {
    unsigned char* bytes;
    size_t size;
    // Allocated bytes; pngWriteData keeps size at or below it.
    size_t capacity;
};

// Write callback that appends each chunk libpng emits, at least doubling the buffer when the chunk
// does not fit.
void pngWriteData(png_structp png, png_bytep chunk, size_t length)
{
    auto* out = static_cast<PngWriteBuffer*>(png_get_io_ptr(png));
    if (length > out->capacity - out->size) {
        // Example: capacity 16384, size 16000 and a 1000-byte chunk give grown = 16384, doubled to
        // 32768, which already covers the 17000 needed.
        size_t grown = std::max(length, out->capacity);
        // Both tests stop the doubling and size + length from wrapping before the realloc.
        if (grown > SIZE_MAX / 2 || out->size > SIZE_MAX - length)
            png_error(png, "PNG output too large");
        grown *= 2;
        grown = std::max(grown, out->size + length);
        // A failed realloc leaves the old block in out->bytes, where the setjmp handler of the
        // encoder frees it.
        auto* moved = static_cast<unsigned char*>(realloc(out->bytes, grown));
        // The encoder reports the failure; a partial file is never handed out as a PNG.
        if (!moved)
            png_error(png, "out of memory for the PNG output");
        out->bytes = moved;
        out->capacity = grown;
    }
    std::memcpy(out->bytes + out->size, chunk, length);
    out->size += length;
}

// Output goes to memory, so there is nothing to flush, but libpng still takes a callback.
void pngFlush(png_structp)
{
}

// Same longjmp rule as the read side, jumping back into encode_png_to_memory.
void pngEncodeError(png_structp png, png_const_charp message)
{
    logPrint(LOG_ERROR, "encode_png_to_memory: %s", message);
    png_longjmp(png, 1);
}

void pngEncodeWarning(png_structp, png_const_charp)
{
}

// stb write callback that streams the encoded bytes straight into the FILE passed as context.
void writeToFile(void* context, void* data, int size)
{
    if (size > 0)
        std::fwrite(data, 1, static_cast<size_t>(size), static_cast<FILE*>(context));
}

} // namespace

bool image_size_allowed(int64_t width, int64_t height)
{
    // Uses division so width * height is never computed. With height positive, width <=
    // kMaxImagePixels / height implies width * height <= kMaxImagePixels.
    return width > 0 && height > 0 && width <= kMaxImagePixels / height;
}

const PixelFormat* pixel_format(int formatId)
{
    // Entry 0 of the table is empty, so only ids 1 to 4 resolve.
    if (formatId < 1 || formatId > 4)
        return nullptr;
    return &kPixelFormats[formatId];
}

int format_id_for_components(int components)
{
    // Maps a channel count to its index in kPixelFormats: 1 to LUMINANCE (3), 2 to LUMINANCE_ALPHA
    // (4), 3 to RGB (2) and 4 to RGBA (1). Any other count gives 0, which pixel_format rejects.
    switch (components) {
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 2;
    case 4:
        return 1;
    default:
        return 0;
    }
}

int channels_of_format(GLenum format)
{
    // Covers unsized GL formats only; GL_ALPHA counts as one channel, like luminance.
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

// Same result as channels_of_format, plus a warning for a format it does not know.
int components_of_format(GLenum format)
{
    const int components = channels_of_format(format);
    if (!components)
        logPrint(LOG_WARNING, "Image: unhandled format %x", format);
    return components;
}

// libpng decoder that returns `components` channels at 8 bits (0 keeps the file's own layout).
unsigned char* decode_png_fallback(
    const void* bytes, size_t size, int* width, int* height, int components, int* outComponents)
{
    // The 8-byte signature test keeps non-PNG input away from libpng, so the SVG decoder can try
    // it next.
    if (!bytes || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) != 0)
        return nullptr;
    if (components < 0 || components > 4)
        return nullptr;

    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, libpng_user_error_fn, libpng_user_warning_fn);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }

    PngReadBuffer input { static_cast<const unsigned char*>(bytes), size, 0 };
    // Only plain values live across the jump back from a libpng error.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Every png_error below, including the ones raised here, lands in this branch, which frees
    // whatever has been allocated so far. The volatile pointers keep the values assigned after
    // setjmp.
    if (setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    png_set_read_fn(png, &input, libpng_user_read_data);
    png_read_info(png, info);

    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Raising png_error instead of returning lets the setjmp branch do all the cleanup.
    if (!checkDecodeSize(w, h))
        png_error(png, "image too large");

    // Brings every file to 8-bit samples: 16-bit samples are reduced, palettes become RGB and 1, 2
    // or 4-bit grey is widened.
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // A tRNS chunk becomes a real alpha channel, so the image counts as having alpha below.
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);

    // The caller reads components x width x height bytes: bring the channel layout to the
    // requested count rather than hand back the file's own.
    bool isColor = colorType & PNG_COLOR_MASK_COLOR;
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || hasTransparency;
    // Example: a palette PNG with tRNS has the colour bit set and gets alpha from tRNS, so natural
    // is 4; a plain grey PNG gives 1.
    int natural = (isColor ? 3 : 1) + (hasAlpha ? 1 : 0);
    int wanted = components ? components : natural;
    bool wantColor = wanted >= 3;
    bool wantAlpha = wanted == 2 || wanted == 4;
    // Each mismatch between the file and the wanted layout gets one transform. For example, a grey
    // file with 4 wanted gets gray_to_rgb plus an opaque 0xff alpha after each pixel.
    if (isColor && !wantColor)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if (!isColor && wantColor)
        png_set_gray_to_rgb(png);
    if (hasAlpha && !wantAlpha)
        png_set_strip_alpha(png);
    if (!hasAlpha && wantAlpha)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Lets png_read_image return interlaced files as whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // Confirms the transforms produced exactly the wanted channels at 8 bits before any buffer is
    // sized from them.
    if (png_get_channels(png, info) != wanted || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected channel layout");
    size_t rowBytes = png_get_rowbytes(png, info);
    // w and h already passed checkDecodeSize, so clamping them to INT_MAX does not change them.
    size_t total = pixelBytes(static_cast<int>(std::min<png_uint_32>(w, INT_MAX)),
        static_cast<int>(std::min<png_uint_32>(h, INT_MAX)), wanted);
    // Rows are laid back to back in one buffer, so each must be exactly width x channels bytes.
    if (total == 0 || rowBytes != static_cast<size_t>(w) * wanted)
        png_error(png, "bad image size");

    pixels = static_cast<unsigned char*>(malloc(total));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows)
        png_error(png, "out of memory");
    // Row pointers into the single output buffer, so the image lands contiguous with the top row
    // first.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels + rowBytes * y;
    png_read_image(png, rows);

    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    if (outComponents)
        *outComponents = wanted;
    return pixels;
}

// Tries stb, then libpng, then SVG on the same bytes; the first to succeed sets the size and
// channel count.
unsigned char* decode_image_data(const void* bytes, size_t size, int* width, int* height, GLenum type,
    int components, bool premultiply, bool flipY, int* outComponents)
{
    int resultComponents = 0;
    // Luminance is read from the red channel of the colour, not made grey by the decoders.
    const int decoded = components == 1 || components == 2 ? 4 : components;
    // A request for 1 or 2 channels asks the decoders for RGBA. For LUMINANCE_ALPHA, fromRgba
    // later keeps red and alpha.
    unsigned char* pixels = decodeWithStb(bytes, size, width, height, decoded, &resultComponents);
    if (!pixels)
        pixels = decode_png_fallback(bytes, size, width, height, decoded, &resultComponents);
    if (!pixels)
        pixels = decodeSvg(bytes, size, width, height, decoded, &resultComponents);
    if (!pixels)
        return nullptr;
    // The reduction runs before orientation, so orient_pixels copies pixels of their final size.
    if (decoded != components) {
        pixels = fromRgba(pixels, *width, *height, components);
        resultComponents = components;
    }
    // Shown turned, as browsers show it.
    pixels = orient_pixels(pixels, width, height, resultComponents, jpeg_exif_orientation(bytes, size));
    // Set before postProcess, so the caller learns the 8-bit channel count even when the pixels
    // are packed to a 16-bit type.
    if (outComponents)
        *outComponents = resultComponents;
    return postProcess(pixels, *width, *height, resultComponents, type, premultiply, flipY);
}

// Gives pixels decoded elsewhere the same premultiply, flip and type conversion.
unsigned char* finish_decoded_pixels(
    unsigned char* pixels, int width, int height, int components, GLenum type, bool premultiply, bool flipY)
{
    return postProcess(pixels, width, height, components, type, premultiply, flipY);
}

// Reads the file through stdio first. When that fails, the whole file is loaded through FileUtils
// and decoded from memory as decode_image_data does.
unsigned char* decode_image_file(const char* path, int* width, int* height, GLenum type, int components,
    bool premultiply, bool flipY, int* outComponents)
{
    if (!path)
        return nullptr;
    int resultComponents = 0;
    unsigned char* pixels = nullptr;
    const int wanted = components;
    // Same RGBA substitution for one or two channels as in decode_image_data; `wanted` keeps the
    // caller's count.
    components = components == 1 || components == 2 ? 4 : components;
    if (FILE* file = std::fopen(path, "rb")) {
        int fileComponents = 0;
        int declaredWidth = 0, declaredHeight = 0;
        // The query puts the file position back where it was.
        if (platform::stb().stbi_info_from_file(file, &declaredWidth, &declaredHeight, &fileComponents)
            && !checkDecodeSize(declaredWidth, declaredHeight)) {
            std::fclose(file);
            return nullptr;
        }
        pixels = platform::stb().stbi_load_from_file(file, width, height, &fileComponents, components);
        // Set even when the load failed; the memory path below then overwrites it.
        resultComponents = components ? components : fileComponents;
        std::fclose(file);
    }
    // The orientation is read from the file only when the stdio decode worked; the memory path
    // takes it from the loaded bytes.
    int orientation = pixels ? jpeg_exif_orientation_of_file(path) : 1;
    if (!pixels) {
        Data data = FileUtils::getInstance().getFileData(path, FileUtils::kBinary);
        // A null Data means neither route could read the file.
        if (data.isNull())
            return nullptr;
        orientation = jpeg_exif_orientation(data.getBytes(), data.getSize());
        pixels = decodeWithStb(data.getBytes(), data.getSize(), width, height, components, &resultComponents);
        if (!pixels)
            pixels = decode_png_fallback(
                data.getBytes(), data.getSize(), width, height, components, &resultComponents);
        if (!pixels)
            pixels = decodeSvg(data.getBytes(), data.getSize(), width, height, components, &resultComponents);
        if (!pixels)
            return nullptr;
    }
    if (wanted != components) {
        pixels = fromRgba(pixels, *width, *height, wanted);
        resultComponents = wanted;
    }
    pixels = orient_pixels(pixels, width, height, resultComponents, orientation);
    if (outComponents)
        *outComponents = resultComponents;
    return postProcess(pixels, *width, *height, resultComponents, type, premultiply, flipY);
}

namespace {

// The Orientation tag of the first image's directory of a TIFF block (an EXIF segment's body).
int tiffOrientation(const uint8_t* tiff, size_t size)
{
    // Too short for the 8-byte TIFF header of byte order, the number 42 and the first directory
    // offset.
    if (size < 8)
        return 1;
    // "II" marks little-endian and "MM" big-endian; anything else is not TIFF.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](size_t at) {
        return little ? uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8
                      : uint32_t(tiff[at]) << 8 | tiff[at + 1];
    };
    const auto u32
        = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return 1;
    const size_t directory = u32(4);
    // Leaves room for the two-byte entry count; an offset past the end gives the default 1.
    if (directory > size - 2)
        return 1;
    const size_t entries = u16(directory);
    for (size_t i = 0; i < entries; ++i) {
        // Each directory entry is 12 bytes after the 2-byte count: tag, type, count, then the
        // value.
        const size_t entry = directory + 2 + 12 * i;
        // Stops at the first entry that would run past the block; the size < 12 test keeps size -
        // 12 from wrapping.
        if (size < 12 || entry > size - 12)
            break;
        // Tag 0x0112, one SHORT, held in the entry itself.
        if (u16(entry) == 0x0112) {
            // Type 3 is SHORT, whose value sits in bytes 8 and 9 of the entry. Any other type
            // gives 1, as does a value outside 1 to 8. For example, the big-endian entry 01 12 00
            // 03 00 00 00 01 00 06 00 00 gives 6.
            const uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : 1;
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

} // namespace

// Walks the JPEG header segments after the start marker and returns the EXIF orientation, or 1
// when the data has none or is malformed.
int jpeg_exif_orientation(const void* bytes, size_t size)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 1;
    size_t at = 2;
    // The four bytes cover a marker and its two-byte length.
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 1;
        const uint8_t marker = data[at + 1];
        // Fill bytes, and markers without a length.
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            // A 0xFF fill byte advances one byte; a marker without a length advances two.
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        // The scan (or the end): no EXIF comes after the header segments.
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        // The big-endian length counts itself but not the marker: a segment at 2 with length 16
        // ends at 2 + 2 + 16 = 20, where the next marker is read.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        // A segment that runs past the buffer ends the search with 1.
        if (length < 2 || length > size - at - 2)
            return 1;
        static constexpr uint8_t kExif[] = { 'E', 'x', 'i', 'f', 0, 0 };
        // The segment must have marker 0xE1 and a body that opens with "Exif" and two zero bytes;
        // the TIFF block follows those six bytes.
        if (marker == 0xE1 && length >= 2 + sizeof kExif
            && std::memcmp(data + at + 4, kExif, sizeof kExif) == 0)
            return tiffOrientation(data + at + 4 + sizeof kExif, length - 2 - sizeof kExif);
        at += 2 + length;
    }
    return 1;
}

int jpeg_exif_orientation_of_file(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return 1;
    // The header segments come first; an EXIF segment holds at most 64 KiB.
    std::vector<uint8_t> head(128 * 1024);
    // Only the first 128 KiB are read, so an EXIF segment reaching past them fails the length
    // check and gives 1.
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return jpeg_exif_orientation(head.data(), got);
}

// Returns a new buffer turned for display and frees the old one; orientation 1 or an out-of-range
// value returns the input as it is.
unsigned char* orient_pixels(
    unsigned char* pixels, int* width, int* height, int bytesPerPixel, int orientation)
{
    if (!pixels || orientation <= 1 || orientation > 8 || bytesPerPixel <= 0)
        return pixels;
    const int w = *width;
    const int h = *height;
    const bool swaps = orientation_swaps_sides(orientation);
    // When the sides swap, the result is height x width.
    const int outWidth = swaps ? h : w;
    const int outHeight = swaps ? w : h;
    const size_t pixel = static_cast<size_t>(bytesPerPixel);
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(w) * size_t(h) * pixel));
    // On failure the input is freed as well, so the null reaches postProcess and the whole decode
    // fails.
    if (!out) {
        std::free(pixels);
        return nullptr;
    }
    // Each output pixel is pulled from its source pixel. For example, with orientation 6 and the
    // sides swapped, an 800x600 source gives 600x800, and output (0, 0) reads source (0, 599), the
    // bottom-left corner.
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            // The source pixel shown at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            std::memcpy(out + (size_t(y) * size_t(outWidth) + size_t(x)) * pixel,
                pixels + (size_t(sy) * size_t(w) + size_t(sx)) * pixel, pixel);
        }
    }
    std::free(pixels);
    *width = outWidth;
    *height = outHeight;
    return out;
}

// Expects four channels per pixel, alpha last.
void premultiply_alpha(unsigned char* pixels, int width, int height)
{
    size_t count = pixelBytes(width, height, 1);
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = pixels + i * 4;
        const unsigned a = p[3];
        // An opaque pixel is already its own premultiplied value.
        if (a == 255)
            continue;
        // round(c * a / 255) without a division, as browsers premultiply: a floor here would
        // darken every translucent pixel of a picture by up to one step.
        const unsigned r = p[0] * a + 128u, g = p[1] * a + 128u, b = p[2] * a + 128u;
        // Worked example: c = 255 and a = 128 give r = 32768, and (32768 + 128) >> 8 = 128, which
        // is round(255 * 128 / 255).
        p[0] = static_cast<unsigned char>((r + (r >> 8)) >> 8);
        p[1] = static_cast<unsigned char>((g + (g >> 8)) >> 8);
        p[2] = static_cast<unsigned char>((b + (b >> 8)) >> 8);
    }
}

// Reverses premultiply_alpha, rounding to nearest and capping at 255. Example: c = 128, a = 128
// gives (32640 + 64) / 128 = 255.
void unpremultiply_alpha(unsigned char* pixels, int width, int height)
{
    const size_t count = pixelBytes(width, height, 1);
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = pixels + i * 4;
        const unsigned a = p[3];
        if (a == 255)
            continue;
        // A fully transparent pixel becomes black.
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
}

// Writes the source rows to the destination bottom-up; the two may be the same buffer.
void flip_rows(const unsigned char* source, unsigned char* destination, size_t rowBytes, size_t rows)
{
    if (!source || !destination || rowBytes == 0 || rows == 0)
        return;
    // With separate buffers, row i goes straight to row rows - 1 - i.
    if (source != destination) {
        for (size_t i = 0; i < rows; ++i)
            std::memcpy(destination + (rows - 1 - i) * rowBytes, source + i * rowBytes, rowBytes);
        return;
    }
    constexpr size_t kStackRow = 8192;
    unsigned char stackRow[kStackRow];
    // Rows of up to 8 KiB swap through a stack buffer and longer rows through a heap one. If that
    // allocation fails, the rows are left as they were.
    unsigned char* temp = rowBytes > kStackRow ? static_cast<unsigned char*>(malloc(rowBytes)) : stackRow;
    if (!temp)
        return;
    // An in-place flip takes rows / 2 swaps; with an odd count the middle row stays put.
    for (size_t i = 0; i < rows / 2; ++i) {
        unsigned char* top = destination + i * rowBytes;
        unsigned char* bottom = destination + (rows - 1 - i) * rowBytes;
        std::memcpy(temp, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp, rowBytes);
    }
    if (temp != stackRow)
        free(temp);
}

// Packs each pixel into one 16-bit value with red in the high bits, into a new buffer that the
// caller frees; the input stays the caller's.
uint16_t* convert_pixels(const unsigned char* pixels, int width, int height, int components, GLenum type)
{
    const char* name = nullptr;
    int needed = 0;
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
        name = "GL_UNSIGNED_SHORT_4_4_4_4";
        needed = 4;
        break;
    case GL_UNSIGNED_SHORT_5_5_5_1:
        name = "GL_UNSIGNED_SHORT_5_5_5_1";
        needed = 4;
        break;
    case GL_UNSIGNED_SHORT_5_6_5:
        name = "GL_UNSIGNED_SHORT_5_6_5";
        needed = 3;
        break;
    default:
        return nullptr;
    }
    // The packed types need exactly four channels (4444 and 5551) or three (565).
    if (components != needed) {
        logPrint(LOG_ERROR, "convert_pixels failed: %s with %d components", name, components);
        return nullptr;
    }
    size_t count = pixelBytes(width, height, 1);
    if (!pixels || count == 0 || count > SIZE_MAX / sizeof(uint16_t))
        return nullptr;
    auto* out = static_cast<uint16_t*>(malloc(count * sizeof(uint16_t)));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + i * static_cast<size_t>(components);
        switch (type) {
        case GL_UNSIGNED_SHORT_4_4_4_4:
            // Keeps the top 4 bits of each channel: (255, 128, 0, 255) packs to 0xF80F.
            out[i] = static_cast<uint16_t>(
                (p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4));
            break;
        case GL_UNSIGNED_SHORT_5_5_5_1:
            out[i] = static_cast<uint16_t>(
                (p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] != 0 ? 1 : 0));
            break;
        default:
            // 5-6-5 keeps six bits of green: white packs to 0xFFFF.
            out[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            break;
        }
    }
    return out;
}

// Encodes RGBA pixels as an 8-bit RGBA PNG in memory; the caller frees the returned buffer, and
// *outSize gives its length.
unsigned char* encode_png_to_memory(
    bool flipY, const unsigned char* pixels, int width, int height, size_t* outSize)
{
    size_t imageBytes = pixelBytes(width, height, 4);
    if (!pixels || imageBytes == 0 || !outSize)
        return nullptr;

    png_structp png
        = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngEncodeError, pngEncodeWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return nullptr;
    }

    // Starts at the raw image size (at least 16 KiB), so output no larger than the raw pixels
    // never needs a realloc.
    PngWriteBuffer out { nullptr, 0, std::max<size_t>(imageBytes, 16384) };
    out.bytes = static_cast<unsigned char*>(malloc(out.capacity));
    if (!out.bytes) {
        png_destroy_write_struct(&png, &info);
        return nullptr;
    }
    // `out` is changed only inside libpng's calls; its address is what survives the jump.
    PngWriteBuffer* volatile target = &out;
    // pngWriteData may have moved out.bytes, so the handler reads it through target to free the
    // latest block.
    if (setjmp(png_jmpbuf(png))) {
        free(target->bytes);
        png_destroy_write_struct(&png, &info);
        return nullptr;
    }

    png_set_write_fn(png, &out, pngWriteData, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pages encode canvases as they go (toDataURL, toBlob): one cheap filter and a fast zlib
    // level take a quarter of the time of libpng's defaults (every filter tried on each row,
    // level 6), for files a few times larger on flat colours and within a tenth on photographs.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int i = 0; i < height; ++i) {
        // With flipY the buffer's last row is written first.
        int source = flipY ? height - 1 - i : i;
        png_write_row(png, pixels + rowBytes * static_cast<size_t>(source));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    *outSize = out.size;
    return out.bytes;
}

std::string encode_png_data_url(
    const unsigned char* pixels, int width, int height, bool flipY, int targetWidth, int targetHeight)
{
    if (!pixels || pixelBytes(width, height, 4) == 0)
        return {};
    // pixelsAtTargetSize always sets resized, so the free below is valid on the pass-through path
    // too.
    unsigned char* resized;
    const unsigned char* source
        = pixelsAtTargetSize(pixels, width, height, 4, targetWidth, targetHeight, resized);
    if (!source)
        return {};

    size_t pngSize = 0;
    unsigned char* png = encode_png_to_memory(flipY, source, targetWidth, targetHeight, &pngSize);
    // Freed as soon as the PNG exists, since source may point into it.
    free(resized);
    if (!png)
        return {};
    std::string url = "data:image/png;base64,";
    url += base64Encode(png, pngSize);
    free(png);
    return url;
}

std::string encode_jpeg_data_url(const unsigned char* pixels, int width, int height, float quality)
{
    if (!pixels || pixelBytes(width, height, 4) == 0)
        return {};
    // NaN fails both comparisons, so it also gets the default of 0.92.
    if (!(quality >= 0 && quality <= 1))
        quality = 0.92f;
    std::vector<unsigned char> jpeg;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* bytes = static_cast<const unsigned char*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    // stb's flip setting carries over between writes, and save_image_file can set it, so it is
    // cleared before this encode.
    platform::stb().stbi_flip_vertically_on_write(0);
    // Example: 0.92 gives 92, and 0 gives 0, which is raised to 1.
    const int quality100 = std::clamp(static_cast<int>(std::lround(quality * 100.0f)), 1, 100);
    if (!platform::stb().stbi_write_jpg_to_func(append, &jpeg, width, height, 4, pixels, quality100)
        || jpeg.empty())
        return {};
    return "data:image/jpeg;base64," + base64Encode(jpeg.data(), jpeg.size());
}

// Returns the base64 payload of a data URL, the part before '?' of other text, or an empty string.
std::string parse_data_url(std::string_view text)
{
    if (text.find("data:image") != std::string_view::npos) {
        // The '/' search starts after "data:image". For "data:image/png;base64,x" it finds slash
        // 10 and semicolon 14, so start is 22 and the payload is "x".
        size_t slash = text.size() > 10 ? text.find('/', 10) : std::string_view::npos;
        size_t semicolon
            = slash == std::string_view::npos ? std::string_view::npos : text.find(';', slash + 1);
        // The offsets below step over ";base64," or "data:i"; texts too short for them have no
        // payload.
        size_t start = semicolon == std::string_view::npos ? 7 : semicolon + 8;
        if (start > text.size())
            return {};
        return std::string(text.substr(start));
    }
    // Any other base64 data URL: an image element decodes what the bytes are, whatever type
    // the URL names.
    if (text.substr(0, 5) == "data:") {
        // Only base64 payloads are returned; a data URL without ";base64" right before its comma
        // yields an empty string.
        const size_t comma = text.find(',');
        constexpr std::string_view kBase64 = ";base64";
        if (comma != std::string_view::npos && comma >= kBase64.size()
            && text.substr(comma - kBase64.size(), kBase64.size()) == kBase64)
            return std::string(text.substr(comma + 1));
        return {};
    }
    // For example, "pic.png?v=2" gives "pic.png", and text without '?' gives an empty string.
    size_t question = text.find('?');
    if (question != std::string_view::npos)
        return std::string(text.substr(0, question));
    return {};
}

// Takes either a 0..1 fraction or a 1..100 number. Examples: 0.8 gives 80, 75 gives 75, 0 and NaN
// give 90, -5 gives 1, 2.5 gives 2.
int jpeg_quality(float quality)
{
    int value = 0;
    if (quality > 0.0f && quality <= 1.0f)
        value = static_cast<int>(std::lround(quality * 100.0f));
    else if (!std::isnan(quality))
        value = static_cast<int>(std::clamp(quality, -1000.0f, 1000.0f));
    if (value == 0)
        value = 90;
    return std::clamp(value, 1, 100);
}

// Writes JPEG from 1 to 4 channels or PNG from exactly 4; returns false if any step fails, and
// logs the path when nothing was written.
bool save_image_file(const char* path, const unsigned char* pixels, int width, int height, bool flipY,
    int targetWidth, int targetHeight, int components, float quality, bool jpeg)
{
    if (!path || !pixels || components < 1 || components > 4 || pixelBytes(width, height, components) == 0)
        return false;
    unsigned char* resized;
    const unsigned char* source
        = pixelsAtTargetSize(pixels, width, height, components, targetWidth, targetHeight, resized);
    if (!source)
        return false;

    bool written = false;
    if (jpeg) {
        if (FILE* file = std::fopen(path, "wb")) {
            // stb holds the flip setting between calls, so it is reset right after this write.
            platform::stb().stbi_flip_vertically_on_write(flipY ? 1 : 0);
            written = platform::stb().stbi_write_jpg_to_func(writeToFile, file, targetWidth, targetHeight,
                          components, source, jpeg_quality(quality))
                != 0;
            platform::stb().stbi_flip_vertically_on_write(0);
            // A failed close counts as a failed write, because buffered bytes may not have reached
            // the file.
            written = std::fclose(file) == 0 && written;
        }
    } else if (components == 4) {
        size_t pngSize = 0;
        unsigned char* png = encode_png_to_memory(flipY, source, targetWidth, targetHeight, &pngSize);
        if (png) {
            if (FILE* file = std::fopen(path, "wb")) {
                // The PNG is encoded whole in memory, then written with one call.
                written = std::fwrite(png, 1, pngSize, file) == pngSize;
                written = std::fclose(file) == 0 && written;
            }
            free(png);
        }
    } else {
        logPrint(LOG_ERROR, "save_image_file: PNG needs RGBA pixels, got %d components", components);
    }
    // Runs on every path; resized is null when no resize happened.
    free(resized);
    if (!written)
        logPrint(LOG_ERROR, "save_image_file: could not write %s", path);
    return written;
}

// Decodes the base64 payload and hands the raw file bytes to the platform album; no pixels are
// decoded here.
bool save_data_url_to_album(std::string_view name, std::string_view dataUrl)
{
    std::string payload = parse_data_url(dataUrl);
    std::string bytes = base64Decode(payload.data(), payload.size());
    // An empty decode result returns false before the platform is called.
    if (bytes.empty())
        return false;
    return sys_saveImageToPhotosAlbum(bytes.data(), bytes.size());
}

} // namespace vesko
