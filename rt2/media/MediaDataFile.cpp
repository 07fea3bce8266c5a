#include "rt2/media/MediaDataFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/Md5.h"

namespace vesko {

std::string storeMediaData(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0)
        return {};
    Md5 md5;
    md5.update(bytes, size);
    uint8_t digest[Md5::kDigestSize];
    md5.finish(digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    const std::filesystem::path folder = std::filesystem::path(platform::Paths::tmp()) / "media-data";
    const std::filesystem::path path = folder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == size)
        return path.string();
    std::filesystem::create_directories(folder, error);
    // Written whole under another name first: a reader never sees half a file.
    const std::string partial = path.string() + ".part" + std::to_string(::getpid());
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return {};
    bool ok = std::fwrite(bytes, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return {};
    }
    return path.string();
}

} // namespace vesko
