/*
 * Thin wrappers over POSIX and std::filesystem calls for the HTTP cache's files. Each reports
 * failure as false, or as 0 for a time it cannot read, and none throws.
 */
#include "rt2/net/CacheFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileIO.h"

namespace vesko::cachefiles {

bool isRegularFile(const std::string& path)
{
    struct stat info;
    // An empty path is rejected before stat. A directory, a missing path or a failed stat all give
    // false.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool readFile(const std::string& path, std::string& out)
{
    out.clear();
    return platform::readWholeFile(path, out);
}

bool writeFileAtomically(const std::string& path, std::string_view text)
{
    return platform::writeFileAtomically(path, text, 0644, platform::FileSync::No);
}

bool makeParentDirectory(const std::string& path)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    // The is_directory check decides the result. An existing folder counts as success, while a
    // parent that exists as a regular file gives false.
    return !error && std::filesystem::is_directory(parent, error);
}

int64_t modificationTime(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_mtime);
}

void touch(const std::string& path)
{
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

bool removeFile(const std::string& path)
{
    // ENOENT counts as success, so removing an absent file is not a failure. errno is read only
    // after unlink failed, because || short-circuits.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool renameFile(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace vesko::cachefiles
