// The image codec: decoding (stb_image, then the PNG fallback; JPEGs turned by their EXIF
// orientation) with every component count, premultiplication, flips and 16-bit conversions,
// the PNG encoder with a resize, and data URLs. A decode that succeeds must hand back exactly
// width x height x components bytes.
#include <cstdint>
#include <cstdlib>
#include <stb_image.h>
#include <string>

#include "rt2/core/Base64.h"
#include "rt2/graphics/ImageCodec.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// Larger images are real inputs (refused by the codec's own limit) but only slow the fuzzer.
constexpr int64_t kFuzzPixelLimit = int64_t(1) << 22;

const GLenum kTypes[] = { GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1,
    GL_UNSIGNED_SHORT_5_6_5, GL_FLOAT };

size_t bytesPerPixel(GLenum type, int components)
{
    return type == GL_UNSIGNED_BYTE ? static_cast<size_t>(components) : 2;
}

// Whether a PNG announces a chunk longer than the bytes that follow it. stb_image sizes its
// buffer by such a length (up to 1 GiB) before it finds the data missing: only virtual memory
// in a release build, but seconds of poisoning under ASan for a 70-byte input.
bool announcesMissingChunk(const std::string& bytes)
{
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.compare(0, 8, kSignature, 8) != 0)
        return false;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        if (length > bytes.size() - at - 8)
            return true;
        at += 12 + length;
    }
    return false;
}

// Touches every byte, so ASan sees a buffer shorter than its announced size.
unsigned sum(const unsigned char* bytes, size_t n)
{
    unsigned total = 0;
    for (size_t i = 0; i < n; ++i)
        total += bytes[i];
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const uint8_t targetWidth = input.byte();
    const uint8_t targetHeight = input.byte();
    const std::string bytes(input.rest());

    if (mode & 0x80) {
        // Data URLs: the payload parser and the base64 decode behind it.
        const std::string payload = vesko::parse_data_url(bytes);
        VESKO_FUZZ_CHECK(payload.size() <= bytes.size());
        const std::string decoded = vesko::base64Decode(payload.data(), payload.size());
        (void)sum(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size());
        return 0;
    }

    // The EXIF reader takes any bytes; the decode below turns JPEGs by what it finds.
    const int orientation = vesko::jpeg_exif_orientation(bytes.data(), bytes.size());
    VESKO_FUZZ_CHECK(orientation >= 1 && orientation <= 8);

    if (announcesMissingChunk(bytes))
        return 0;
    int w = 0, h = 0, c = 0;
    if (!bytes.empty()
        && stbi_info_from_memory(
            reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h, &c)
        && int64_t(w) * h > kFuzzPixelLimit)
        return 0;

    const int components = mode % 5; // 0 keeps the file's count
    const GLenum type = kTypes[(mode / 5) % std::size(kTypes)];
    const bool premultiply = mode & 0x20;
    const bool flipY = mode & 0x40;
    int width = 0, height = 0, outComponents = 0;
    unsigned char* pixels = vesko::decode_image_data(
        bytes.data(), bytes.size(), &width, &height, type, components, premultiply, flipY, &outComponents);
    if (!pixels)
        return 0;
    VESKO_FUZZ_CHECK(width > 0 && height > 0 && outComponents >= 1 && outComponents <= 4);
    if (components)
        VESKO_FUZZ_CHECK(outComponents == components);
    (void)sum(pixels, size_t(width) * size_t(height) * bytesPerPixel(type, outComponents));

    if (type == GL_UNSIGNED_BYTE && outComponents == 4 && int64_t(width) * height <= 65536) {
        size_t encodedSize = 0;
        unsigned char* png = vesko::encode_png_to_memory(flipY, pixels, width, height, &encodedSize);
        VESKO_FUZZ_CHECK(png);
        int w2 = 0, h2 = 0;
        unsigned char* back = vesko::decode_png_fallback(png, encodedSize, &w2, &h2, 4);
        VESKO_FUZZ_CHECK(back && w2 == width && h2 == height);
        std::free(back);
        std::free(png);
        const std::string url
            = vesko::encode_png_data_url(pixels, width, height, flipY, targetWidth % 64, targetHeight % 64);
        VESKO_FUZZ_CHECK(url.rfind("data:image/png;base64,", 0) == 0);
    }
    std::free(pixels);
    return 0;
}
