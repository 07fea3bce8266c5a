/*
 * Decodes pictures into RGBA pixel buffers for `Image`. Bundle names, file paths and raw bytes all
 * end in `decode`. `decode` reads the header through the lazily opened stb functions first,
 * refuses sizes over `kMaxDimension`, then decodes to four channels and copies the pixels into an
 * owned vector. For file names, `loadFile` takes the scale from an "@Nx" suffix. `named` first
 * refuses names that are absolute or climb out of the bundle, then tries the name as given and, if
 * it has no extension, the "@2x.png" and ".png" variants in that order.
 */
#include "platform/ui/images/Image.h"

#include <climits>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/images/StbLibrary.h"

namespace platform {

namespace {

bool isSafeResourceName(std::string_view name)
{
    // Refuses empty names, absolute names and names with an embedded NUL, before any path is
    // built.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Walks each "/"-separated segment, including a trailing empty one. "a/../b" is refused
    // because of its ".." segment; "a..b/c" passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::shared_ptr<Image> decode(std::string_view bytes, double scale, std::string sourceName)
{
    // stb takes the length as an int, so larger buffers cannot be passed to it.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    auto data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Read the header first, so that a picture too large is refused before its pixels exist.
    if (!stb().stbi_info_from_memory(data, length, &width, &height, &channels))
        return nullptr;
    if (width <= 0 || height <= 0 || width > Image::kMaxDimension || height > Image::kMaxDimension) {
        uiLog("refused an image of %dx%d pixels", width, height);
        return nullptr;
    }
    // The last argument asks for four channels whatever the file holds, so the buffer is exactly
    // width × height × 4 bytes, as the copy below assumes.
    stbi_uc* pixels = stb().stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels)
        return nullptr;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The pixels are copied into a vector the image owns, so the stb buffer can be freed at once.
    std::vector<uint8_t> rgba(pixels, pixels + count);
    stb().stbi_image_free(pixels);
    // `!(scale > 0)` also catches NaN.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    return std::make_shared<Image>(
        Image::Token {}, width, height, scale, std::move(rgba), std::move(sourceName));
}

std::shared_ptr<Image> loadFile(const std::string& path, std::string sourceName)
{
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return nullptr;
    // "name@2x.png" holds two pixels per point, as the bundle's high-resolution pictures do.
    double scale = 1;
    if (size_t at = path.rfind('@'); at != std::string::npos && at + 2 < path.size() && path[at + 2] == 'x'
        && path[at + 1] >= '1' && path[at + 1] <= '9')
        scale = path[at + 1] - '0';
    return decode(bytes, scale, std::move(sourceName));
}

} // namespace

Image::Image(Token, int width, int height, double scale, std::vector<uint8_t> rgba, std::string sourceName)
    : m_width(width)
    , m_height(height)
    , m_scale(scale)
    , m_rgba(std::move(rgba))
    , m_sourceName(std::move(sourceName))
{
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    if (!isSafeResourceName(name)) {
        if (!name.empty())
            uiLog("refused image name outside the bundle: %.*s", static_cast<int>(name.size()), name.data());
        return nullptr;
    }
    std::string base = Bundle::main().pathForResource(name);
    if (auto image = loadFile(base, std::string(name)))
        return image;
    size_t slash = name.rfind('/');
    // The search for a dot starts at the last slash, so a dot in a folder name does not count as
    // an extension.
    bool hasExtension = name.find('.', slash == std::string_view::npos ? 0 : slash) != std::string_view::npos;
    if (!hasExtension) {
        if (auto image = loadFile(base + "@2x.png", std::string(name)))
            return image;
        return loadFile(base + ".png", std::string(name));
    }
    return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path)
{
    return loadFile(path, path);
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale, std::string sourceName)
{
    return decode(bytes, scale, std::move(sourceName));
}

std::shared_ptr<Image> Image::filled(int width, int height, uint32_t rgba, std::string name)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    // The pixel value is packed 0xRRGGBBAA and stored byte by byte in R, G, B, A order. `pixelAt`
    // reads it back the same way, so 0xFF000080 gives bytes FF 00 00 80.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<uint8_t>(rgba);
    }
    return std::make_shared<Image>(Token {}, width, height, 1.0, std::move(pixels), std::move(name));
}

uint32_t Image::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    // Rows are `m_width` pixels of four bytes each, stored top to bottom.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
    return (uint32_t { m_rgba[i] } << 24) | (uint32_t { m_rgba[i + 1] } << 16)
        | (uint32_t { m_rgba[i + 2] } << 8) | m_rgba[i + 3];
}

} // namespace platform
