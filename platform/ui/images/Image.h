#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/layout/Geometry.h"

namespace platform {

// A decoded picture: its size in points, its scale and its RGBA pixels, and the name or path
// it was loaded from, which tests and view dumps read back. Images are immutable and shared.
class Image {
public:
    // Pictures larger than this on either side are refused: no screen shows them, and a
    // hostile file must not make the decoder allocate gigabytes.
    static constexpr int kMaxDimension = 8192;

    // From the bundle's resource folder. A name without an extension also tries ".png"; a
    // name that climbs out of the folder ("..") or is absolute is refused. Null when missing
    // or undecodable, as the platform answers.
    static std::shared_ptr<Image> named(std::string_view name);
    // From a file; null when it cannot be read or decoded.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // From encoded bytes (PNG, JPEG, GIF's first frame, BMP); null when they do not decode.
    // `scale` is the pixels per point (values that are not positive count as 1); `sourceName`
    // says where the bytes came from (a URL).
    static std::shared_ptr<Image> fromData(
        std::string_view bytes, double scale = 1, std::string sourceName = {});
    // A flat-coloured picture, for code that draws its own images.
    static std::shared_ptr<Image> filled(int width, int height, uint32_t rgba, std::string name = {});

    // Size in points (pixels divided by the scale).
    Size size() const { return { m_width / m_scale, m_height / m_scale }; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }
    // The name it was loaded by, the path of its file or the source given with its bytes.
    const std::string& sourceName() const { return m_sourceName; }
    // The pixel at (x, y) as 0xRRGGBBAA; 0 outside the picture.
    uint32_t pixelAt(int x, int y) const;

    struct Token { };
    Image(Token, int width, int height, double scale, std::vector<uint8_t> rgba, std::string sourceName);

private:
    int m_width;
    int m_height;
    double m_scale;
    std::vector<uint8_t> m_rgba;
    std::string m_sourceName;
};

} // namespace platform
