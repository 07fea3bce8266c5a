/*
 * Small stateless wrappers over POSIX and C stdio for reading, writing, probing and creating files
 * and directories, plus paths resolved inside the app bundle. Every file open goes through
 * sys_fopen, and the write paths share writeAll, which always closes the handle. Bundle helpers
 * join the bundle's resource path and a name, then reuse the plain path calls. Directory creation
 * first walks backward to the deepest existing prefix, then walks forward creating each missing
 * level. Saving a picture checks the image signature, makes the album folder and writes a file
 * whose name is made from a timestamp and a counter.
 */
#include "rt2/core/SysFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "rt2/core/SysInfo.h"

namespace vesko {

namespace {

std::string bundlePath(std::string_view name)
{
    std::string path = sys_getBundleResourcePath();
    path += '/';
    path += name;
    return path;
}

bool statMode(const std::string& path, mode_t type)
{
    struct stat status;
    // An empty path is refused before stat is called. Only the file-type bits are compared, and
    // stat follows symbolic links, so a link to a directory counts as a directory.
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

// mkdir that also accepts a directory that appeared meanwhile (another thread or process
// creating the same tree).
bool makeOneDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // An existing entry that is not a directory (for example a file with the same name) still
    // fails here.
    return errno == EEXIST && sys_isDirectoryExist(path);
}

bool writeAll(FILE* file, const void* bytes, size_t n)
{
    // When n is 0 the fwrite call is skipped, so an empty write only truncates or creates the
    // file. The handle is closed whatever the write returned.
    bool written = n == 0 || std::fwrite(bytes, 1, n, file) == n;
    // Closing flushes: its failure is a failed write too.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace

Data sys_readFile(const std::string& path)
{
    FILE* file = sys_fopen(path.c_str(), "rb");
    if (!file)
        return {};
    Data data;
    struct stat status;
    // fopen opens directories too; only a regular file has bytes to read.
    if (::fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0) {
        auto size = static_cast<size_t>(status.st_size);
        // The extra byte holds the NUL terminator; an empty file still gets a one-byte block and
        // reads nothing. If malloc fails, the result stays empty.
        if (auto* block = static_cast<uint8_t*>(std::malloc(size + 1))) {
            size_t read = size ? std::fread(block, 1, size, file) : 0;
            // A short read without a stream error means end of file and is accepted. A read error
            // frees the block and leaves the result empty.
            if (read == size || !std::ferror(file)) {
                // A file that shrank since its status was read gives what it still holds.
                block[read] = 0;
                data.fastSet(block, read);
            } else {
                std::free(block);
            }
        }
    }
    std::fclose(file);
    return data;
}

Data sys_readBundleFile(std::string_view name)
{
    return sys_readFile(bundlePath(name));
}

std::string sys_getBundleResourcePath()
{
    return platform::Bundle::main().resourcePath();
}

std::string sys_getDocumentsPath()
{
    return platform::Paths::documents();
}

bool sys_isFileExist(const std::string& path)
{
    return statMode(path, S_IFREG);
}

bool sys_isDirectoryExist(const std::string& path)
{
    return statMode(path, S_IFDIR);
}

bool sys_isBundleFileExist(std::string_view name)
{
    return sys_isFileExist(bundlePath(name));
}

bool sys_isBundleDirectoryExist(std::string_view name)
{
    return sys_isDirectoryExist(bundlePath(name));
}

bool sys_isAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

bool sys_isAbsolutePath(const char* path)
{
    return path && sys_isAbsolutePath(std::string_view(path));
}

bool sys_writeFile(const std::string& path, const void* bytes, size_t n)
{
    // Null bytes are accepted only with n of 0, which truncates the file or creates it empty.
    if (!bytes && n)
        return false;
    FILE* file = sys_fopen(path.c_str(), "wb");
    return file && writeAll(file, bytes, n);
}

bool sys_appendFile(const std::string& path, const void* bytes, size_t n)
{
    if (path.empty() || (!bytes && n) || !sys_isAbsolutePath(path))
        return false;
    // Mode "a+" creates a missing file, and every write lands at the end whatever the position is.
    FILE* file = sys_fopen(path.c_str(), "a+");
    return file && writeAll(file, bytes, n);
}

bool sys_removeFile(const std::string& path)
{
    return !path.empty() && std::remove(path.c_str()) == 0;
}

bool sys_renameFile(const std::string& from, const std::string& to)
{
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

bool sys_makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    if (sys_isDirectoryExist(path))
        return true;
    std::string target = path;
    // "a/b/" is handled as "a/b"; a lone "/" is left as it is.
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();

    // Walk back to the deepest prefix that exists (or to a leading "/").
    size_t existing = std::string::npos; // end of the existing prefix
    // The condition slash > 0 stops before the root "/". Example: for "/x/y/z" where only "/x"
    // exists, the loop tests "/x/y" (slash 4) and fails, then tests "/x" (slash 2) and succeeds,
    // so existing is 2.
    for (size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0;
         slash = target.rfind('/', slash - 1)) {
        if (sys_isDirectoryExist(target.substr(0, slash))) {
            existing = slash;
            break;
        }
    }
    if (existing == std::string::npos) {
        if (target.front() != '/')
            return false; // a relative path needs its first component
        existing = 0;
    }

    // Walk forward creating each missing level; the last one is the whole path.
    for (size_t slash = target.find('/', existing + 1); slash != std::string::npos;
         slash = target.find('/', slash + 1)) {
        if (target[slash - 1] == '/')
            continue; // "//" adds no level
        if (!makeOneDirectory(target.substr(0, slash)))
            return false;
    }
    return makeOneDirectory(target);
}

bool sys_makeParentDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    size_t end = path.size();
    if (path.back() == '/')
        --end; // the directory part of "a/b/" is "a"
    if (!end)
        return true;
    // Example: for "a/b/c.txt" the slash at 3 gives "a/b" to create. For "/file" the slash is at 0
    // (only the root), and for "name" there is none; both return true.
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos || slash == 0)
        return true;
    return sys_makeDirectories(path.substr(0, slash));
}

int64_t sys_getFileModifiedTime(const std::string& path)
{
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return 0;
    // A failed stat and a file stamped at the epoch both give 0.
    return static_cast<int64_t>(status.st_mtime);
}

bool sys_saveImageToPhotosAlbum(const void* bytes, size_t n)
{
    static constexpr uint8_t kPng[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    static constexpr uint8_t kJpeg[] = { 0xFF, 0xD8, 0xFF };
    if (!bytes)
        return false;
    const char* extension = nullptr;
    // n must be strictly longer than the signature, so a buffer that holds only the signature is
    // refused.
    if (n > sizeof kPng && !std::memcmp(bytes, kPng, sizeof kPng))
        extension = "png";
    else if (n > sizeof kJpeg && !std::memcmp(bytes, kJpeg, sizeof kJpeg))
        extension = "jpg";
    if (!extension)
        return false;

    std::string album = platform::Paths::home() + "/Photos";
    if (!sys_makeDirectories(album))
        return false;
    // The atomic counter gives distinct names to saves made by different threads within the same
    // millisecond.
    static std::atomic<unsigned> counter { 0 };
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                     .count();
    char name[96];
    std::snprintf(name, sizeof name, "/IMG_%lld_%u.%s", static_cast<long long>(stamp), counter++, extension);
    return sys_writeFile(album + name, bytes, n);
}

} // namespace vesko
