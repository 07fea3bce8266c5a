// The archive walk of the file system's unzip: every entry of an archive read from memory is
// given the name check that decides where it lands. A name that passes must be a plain
// relative path (no "/" at the front, no "." or ".." segment, no backslash), so that the
// target folder followed by the name stays inside the folder; an entry that passes with a
// size within the cap must read at most that size. The input itself is also checked as a name.
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/core/ZipFile.h"
#include "rt2/storage/FileSystem.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

void checkName(std::string_view name)
{
    std::optional<std::string_view> relative = vesko::FileSystem::unzipEntryPath(name);
    if (!relative)
        return;
    VESKO_FUZZ_CHECK(!relative->empty() && relative->front() != '/');
    VESKO_FUZZ_CHECK(relative->find('\\') == std::string_view::npos);
    std::string wrapped = "/" + std::string(*relative) + "/";
    VESKO_FUZZ_CHECK(wrapped.find("/../") == std::string::npos);
    VESKO_FUZZ_CHECK(wrapped.find("/./") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkName(std::string_view(reinterpret_cast<const char*>(data), size));

    vesko::ZipFile archive;
    if (!archive.openMemory(data, size))
        return 0;
    for (const std::string& name : archive.entryNames()) {
        checkName(name);
        vesko::ZipFile::Info info = archive.getFileInfo(name);
        if (!vesko::FileSystem::unzipEntryPath(name) || info.size > vesko::FileSystem::kMaxUnzipEntrySize)
            continue;
        vesko::Data bytes = archive.getFileData(name);
        VESKO_FUZZ_CHECK(bytes.getSize() <= info.size);
    }
    return 0;
}
