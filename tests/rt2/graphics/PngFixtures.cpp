/*
 * Builds PNG byte streams for image-decoding tests. makePng drives libpng's writer with a callback
 * that appends every output byte to a local vector, and returns an empty vector if libpng reports
 * an error. insertChunkAfterHeader splices a hand-made chunk into such a stream so tests can feed
 * the decoder chunks that libpng would not write itself. writeTempFile puts bytes on disk for code
 * that loads images by path.
 */
#include "tests/rt2/graphics/PngFixtures.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace vesko::test {

namespace {

// libpng's write callback: the I/O pointer is the output vector that makePng registers through
// png_set_write_fn, so each block libpng emits is appended in order.
void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp)
{
}

// Writes the four bytes most significant first, as PNG lengths and CRCs are stored; 0x11223344
// becomes 11 22 33 44.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

} // namespace

std::vector<uint8_t> makePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the structs are freed and callers get an
    // empty stream rather than a partial one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
        spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Only whole RGB triples become entries and any trailing one or two bytes are dropped; 7 bytes
    // give entries at 0 and 3 (i = 6 fails 8 < 7).
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({ spec.palette[i], spec.palette[i + 1], spec.palette[i + 2] });
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.transparency.empty()) {
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
        } else {
            png_color_16 colour {};
            // Each transparent-colour sample is two big-endian bytes; {0x01, 0x02} gives 0x0102.
            auto sample = [&](size_t i) {
                return png_uint_16(spec.transparency[i * 2] << 8 | spec.transparency[i * 2 + 1]);
            };
            // Grey reads bytes 0 and 1, colour reads bytes 0 to 5, so transparency must hold at
            // least that many bytes for these types.
            if (spec.colorType == PNG_COLOR_TYPE_GRAY) {
                colour.gray = sample(0);
            } else {
                colour.red = sample(0);
                colour.green = sample(1);
                colour.blue = sample(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    // Each row pointer steps rowBytes into samples, so samples must hold rowBytes times height
    // bytes; the const_cast is needed only because libpng's row type is non-const.
    std::vector<png_bytep> rows(spec.height);
    for (int y = 0; y < spec.height; ++y)
        rows[y] = const_cast<png_bytep>(spec.samples.data() + rowBytes * y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> insertChunkAfterHeader(
    const std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data)
{
    // Signature (8) + IHDR length, type, 13 data bytes, CRC.
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    std::vector<uint8_t> chunk;
    putBigEndian(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so it is chained over the two
    // ranges.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    putBigEndian(chunk, uint32_t(crc));
    // Expects png to hold at least the signature and IHDR (33 bytes); the new chunk goes between
    // IHDR and whatever followed it.
    std::vector<uint8_t> out(png.begin(), png.begin() + kAfterHeader);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // An unset or empty TMPDIR falls back to /tmp; the process id in the name keeps parallel test
    // runs apart.
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vesko-graphics-" + std::to_string(getpid())
        + "-" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // An empty path tells the caller the file could not be opened; empty bytes still leave a
    // zero-length file.
    if (!file)
        return {};
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

} // namespace vesko::test
