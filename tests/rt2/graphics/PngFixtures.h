#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesko::test {

// A PNG to write with libpng: samples as stored (16-bit samples big-endian, palette images as
// indices), an optional palette (RGB triples) and transparency chunk.
struct PngSpec {
    PngSpec() = default;
    PngSpec(int w, int h, int type, int depth, std::vector<uint8_t> bytes)
        : width(w)
        , height(h)
        , colorType(type)
        , bitDepth(depth)
        , samples(std::move(bytes))
    {
    }

    int width { 1 };
    int height { 1 };
    int colorType { 6 }; // PNG_COLOR_TYPE_RGBA
    int bitDepth { 8 };
    std::vector<uint8_t> samples;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> transparency; // palette alphas, or the transparent colour's raw bytes
    bool interlaced { false };
};

std::vector<uint8_t> makePng(const PngSpec& spec);

// An RGBA8 PNG with a pixel function (x, y) -> 0xRRGGBBAA.
template <typename F> std::vector<uint8_t> makeRgbaPng(int width, int height, F pixel)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = pixel(x, y);
            spec.samples.insert(
                spec.samples.end(), { uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c) });
        }
    return makePng(spec);
}

// Inserts a raw chunk (with its CRC) right after the IHDR chunk.
std::vector<uint8_t> insertChunkAfterHeader(
    const std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data);

std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

} // namespace vesko::test
