#include "rt2/storage/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/Url.h"

namespace vesko {

namespace {

// Prefix that sends a path through Url parsing; the URL's authority then picks the root.
constexpr std::string_view kUserScheme = "user://";

// Each root is the work directory plus a name and a trailing slash, or empty when init had no work
// directory.
struct Roots {
    std::string user;
    std::string cache;
    std::string tmp;
    std::string package;
    std::string subpacks;
    // The roots' real locations (symbolic links resolved), without a trailing "/".
    std::string realUser;
    std::string realCache;
    std::string realTmp;
    std::string realPackage;
};

// The roots are set on the main thread at the context's start, before any task runs, and
// only read afterwards.
Roots& roots()
{
    static Roots instance;
    return instance;
}

// Empty when realpath fails, leaving errno as realpath set it; isInside reads it.
std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

// Whether `diskPath` really lies inside `realRoot`: the deepest part of it that exists is
// resolved with its links, so a link under the root that leads out of it does not count.
bool isInside(const std::string& diskPath, const std::string& realRoot)
{
    if (realRoot.empty())
        return false;
    // Example: for /w/user/a/b where only /w/user exists, realpath fails with ENOENT twice, the
    // probe shortens to /w/user, and that resolved prefix is compared with the root.
    std::string probe = diskPath;
    std::string real;
    while (true) {
        real = realPathOf(probe);
        if (!real.empty())
            break;
        // Other errors, such as a permission failure or a loop of links, leave the location
        // unknown, so the path is refused.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        while (probe.size() > 1 && probe.back() == '/')
            probe.pop_back();
        size_t slash = probe.rfind('/');
        // Reaching a top-level path or one with no slash means nothing resolvable was found, so
        // the path does not count as inside.
        if (slash == std::string::npos || slash == 0)
            return false;
        probe.resize(slash);
    }
    // The check on the next character keeps a root of /w/user from matching /w/username.
    return real == realRoot
        || (real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0
            && real[realRoot.size()] == '/');
}

// True when the ".." segments of a relative path lead above its start ("a/../b" stays).
bool climbsOut(std::string_view path)
{
    // Walks the segments left to right, counting depth: "a/../.." goes 1, 0, -1 and climbs out,
    // while "./a//b" ends at 2, since empty and "." segments don't move it.
    int depth = 0;
    size_t start = 0;
    // The `<=` visits the segment after the last slash once, and an empty path once; start then
    // passes size() and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0)
                return true;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Seconds since 1970 of an MS-DOS date and time (local time, as archives store them).
long dosTimeToSeconds(uint32_t dos)
{
    // A zero stamp means none was stored, and gives 0 rather than a date in 1980.
    if (!dos)
        return 0;
    struct tm parts { };
    // Bits 25-31 hold years since 1980, 21-24 the month from 1, 16-20 the day, 11-15 the hour,
    // 5-10 the minutes and 0-4 the seconds halved; tm_year counts from 1900, hence the +80.
    parts.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    parts.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
    parts.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    parts.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    parts.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    parts.tm_sec = static_cast<int>(dos & 0x1f) * 2;
    // -1 lets mktime decide whether daylight saving applied at that local time.
    parts.tm_isdst = -1;
    time_t seconds = std::mktime(&parts);
    // A failed mktime (-1) or a time before 1970 is clamped to 0.
    return seconds < 0 ? 0 : static_cast<long>(seconds);
}

// isDirectory comes from the caller, not from st_mode, and the times keep whole seconds only.
std::optional<FileStat> statOf(const std::string& diskPath, bool isDirectory)
{
    struct stat info;
    if (::stat(diskPath.c_str(), &info) != 0)
        return std::nullopt;
    FileStat result;
    result.mode = static_cast<long>(info.st_mode);
    result.size = static_cast<long>(info.st_size);
    result.lastAccessedTime = static_cast<long>(info.st_atim.tv_sec);
    result.lastModifiedTime = static_cast<long>(info.st_mtim.tv_sec);
    result.isDirectory = isDirectory;
    return result;
}

// Loops because write may take fewer bytes than asked; EINTR retries the same write, and any other
// error fails the whole write.
bool writeAll(int fd, const void* bytes, size_t size)
{
    auto* cursor = static_cast<const uint8_t*>(bytes);
    while (size) {
        ssize_t written = ::write(fd, cursor, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

// ---- Records ----

std::string FileStat::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("mode");
    writer.Int64(mode);
    writer.Key("size");
    writer.Int64(size);
    writer.Key("lastAccessedTime");
    writer.Int64(lastAccessedTime);
    writer.Key("lastModifiedTime");
    writer.Int64(lastModifiedTime);
    writer.EndObject();
    return { buffer.GetString(), buffer.GetSize() };
}

// createTime is filled from lastAccessedTime; the path is written with its length, so it needs no
// terminator.
std::string FileStat::toSavedFileJson(std::string_view virtualPath) const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("filePath");
    writer.String(virtualPath.data(), static_cast<rapidjson::SizeType>(virtualPath.size()));
    writer.Key("size");
    writer.Int64(size);
    writer.Key("createTime");
    writer.Int64(lastAccessedTime);
    writer.EndObject();
    return { buffer.GetString(), buffer.GetSize() };
}

bool ResolvedPath::isFile() const
{
    // Package files are looked up in the packages by their relative path; other paths must be
    // regular files on disk, with links followed by stat.
    if (type == PathType::Invalid)
        return false;
    if (type == PathType::Package)
        return FileUtils::getInstance().isPackageFileExist(path);
    struct stat info;
    return ::stat(diskPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ResolvedPath::isDirectory() const
{
    // Directories count only for paths that isWritableRoot() accepts.
    if (!isWritableRoot())
        return false;
    struct stat info;
    return ::stat(diskPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Data ResolvedPath::readData(bool binary) const
{
    if (type == PathType::Invalid)
        return {};
    if (type == PathType::Package)
        return FileUtils::getInstance().getPackageFileData(path);
    return FileUtils::getInstance().getFileData(diskPath, binary ? FileUtils::kBinary : 0);
}

std::optional<FileStat> ResolvedPath::statInfo() const
{
    // Any path ending in .js reports no stat, whatever its type.
    if (endsWith(path, ".js"))
        return std::nullopt;
    if (isFile()) {
        if (type == PathType::Package) {
            ZipFile::Info info = FileUtils::getInstance().getPackageFileInfo(path);
            FileStat result;
            // Package entries get fixed mode bits and take both of their times from the archive's
            // stored stamp.
            result.mode = 33152; // a regular file, readable and writable by its owner
            result.size = static_cast<long>(info.size);
            result.lastAccessedTime = result.lastModifiedTime = dosTimeToSeconds(info.dosDateTime);
            return result;
        }
        return statOf(diskPath, false);
    }
    if (isDirectory())
        return statOf(diskPath, true);
    return std::nullopt;
}

// ---- Roots ----

namespace {

std::atomic<int64_t>& userQuota()
{
    // Starts at the default, and init sets it back to the default.
    static std::atomic<int64_t> quota { FileSystem::kDefaultUserQuotaBytes };
    return quota;
}

// Sums the sizes of regular files under folder, using lstat so that links are neither followed nor
// counted; unreadable folders and entries count 0, and nesting deeper than 64 levels stops the
// walk.
int64_t bytesUnder(const std::string& folder, int depth)
{
    if (depth > 64)
        return 0;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return 0;
    int64_t total = 0;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            total += static_cast<int64_t>(info.st_size);
        else if (S_ISDIR(info.st_mode))
            total += bytesUnder(path, depth + 1);
    }
    ::closedir(directory);
    return total;
}

} // namespace

int64_t FileSystem::userQuotaBytes()
{
    return userQuota().load();
}

void FileSystem::setUserQuotaBytes(int64_t bytes)
{
    // Zero or negative values are ignored, leaving the quota as it was.
    if (bytes > 0)
        userQuota() = bytes;
}

int64_t FileSystem::userRootBytes()
{
    const std::string& root = roots().user;
    // Drops the root's trailing slash, because bytesUnder joins entries as folder + "/" + name.
    return root.empty() ? 0 : bytesUnder(root.substr(0, root.size() - 1), 0);
}

bool FileSystem::fitsUserQuota(const std::string& diskPath, int64_t newSize)
{
    const std::string& root = roots().user;
    // Paths outside the user root, or calls made with no roots at all, are never limited.
    if (root.empty() || diskPath.compare(0, root.size(), root) != 0)
        return true;
    struct stat info { };
    // Replacing a file frees its old size first: at 90 of 100 bytes used, rewriting a 20-byte file
    // as 30 bytes gives 90 - 20 + 30 = 100, which still fits.
    int64_t oldSize = ::lstat(diskPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
    return userRootBytes() - oldSize + newSize <= userQuotaBytes();
}

void FileSystem::init(const std::string& workDirectory)
{
    Roots& r = roots();
    // Clears any previous roots and quota first, so an empty work directory leaves no roots and
    // hasRoots() false.
    r = Roots();
    userQuota() = kDefaultUserQuotaBytes;
    if (workDirectory.empty())
        return;
    // Example: "/w" and "/w/" both give a user root of "/w/user/".
    std::string base = workDirectory.back() == '/' ? workDirectory : workDirectory + "/";
    r.user = base + "user/";
    r.cache = base + "cache/";
    r.tmp = base + "tmp/";
    r.package = base + "package/";
    r.subpacks = base + "subpacks/";
    for (const std::string* root : { &r.user, &r.cache, &r.tmp, &r.package, &r.subpacks }) {
        // A failed mkdir is logged but does not stop init.
        if (!FileUtils::getInstance().createDirectory(*root))
            logPrint(LOG_ERROR, "mkdir [%s] failed", root->c_str());
    }
    // Resolved only after the directories are made, since realpath fails for a missing one; an
    // empty result makes isInside refuse everything under that root.
    r.realUser = realPathOf(r.user);
    r.realCache = realPathOf(r.cache);
    r.realTmp = realPathOf(r.tmp);
    r.realPackage = realPathOf(r.package);
}

void FileSystem::reset()
{
    roots() = Roots();
}

bool FileSystem::hasRoots()
{
    // The user root alone stands for all the roots, because init sets them together.
    return !roots().user.empty();
}

const std::string& FileSystem::userRoot()
{
    return roots().user;
}
const std::string& FileSystem::cacheRoot()
{
    return roots().cache;
}
const std::string& FileSystem::tmpRoot()
{
    return roots().tmp;
}
const std::string& FileSystem::packageRoot()
{
    return roots().package;
}
const std::string& FileSystem::subpacksRoot()
{
    return roots().subpacks;
}

// ---- Paths ----

ResolvedPath FileSystem::resolvePath(std::string_view scriptPath)
{
    ResolvedPath resolved;
    resolved.path.assign(scriptPath);
    resolved.diskPath.assign(scriptPath);
    const Roots& r = roots();

    // Invalid results keep the script's text as their diskPath.
    auto invalid = [&]() -> ResolvedPath& {
        resolved.type = PathType::Invalid;
        resolved.diskPath.assign(scriptPath);
        return resolved;
    };

    if (scriptPath.substr(0, kUserScheme.size()) == kUserScheme) {
        Url url(scriptPath);
        if (!url.isValid() || !url.authority())
            return invalid();
        std::string_view authority = url.authority();
        const std::string* root = nullptr;
        const std::string* realRoot = nullptr;
        if (authority == "user") {
            resolved.type = PathType::User;
            root = &r.user;
            realRoot = &r.realUser;
        } else if (authority == "cache") {
            resolved.type = PathType::Cache;
            root = &r.cache;
            realRoot = &r.realCache;
        } else if (authority == "tmp") {
            resolved.type = PathType::Tmp;
            root = &r.tmp;
            realRoot = &r.realTmp;
        } else {
            return invalid();
        }
        if (root->empty())
            return invalid(); // no roots: nothing under user:// reaches the disk
        // The URL resolved "." and ".." without climbing above the root; the slashes left at
        // the front would make the rest an absolute path.
        std::string_view rest = url.path() ? std::string_view(url.path()) : std::string_view();
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
        // Checked again on the text the URL left, before that text is joined to the root.
        if (climbsOut(rest))
            return invalid();
        resolved.diskPath = *root;
        resolved.diskPath.append(rest);
        // Catches links under the root that lead outside it, which climbsOut cannot see.
        if (!isInside(resolved.diskPath, *realRoot))
            return invalid();
        return resolved;
    }
    // Any other scheme is refused, and so are paths that start with "." or ":".
    if (scriptPath.find("://") != std::string_view::npos)
        return invalid();
    if (scriptPath.empty() || scriptPath.front() == '.' || scriptPath.front() == ':')
        return invalid();

    // A file of the game's packages.
    std::string_view relative = scriptPath;
    // One leading slash is allowed and dropped; a second one makes the path invalid, so "/a" and
    // "a" name the same package file but "//a" names none.
    if (relative.front() == '/')
        relative.remove_prefix(1);
    if (relative.empty() || relative.front() == '/' || climbsOut(relative))
        return invalid();
    resolved.type = PathType::Package;
    resolved.path.assign(relative);
    // Without roots the package path still resolves but has no disk location, and staticUnzipFile
    // refuses the empty one.
    resolved.diskPath = r.package.empty() ? std::string() : r.package + std::string(relative);
    return resolved;
}

ResolvedPath FileSystem::resolveEntry(const ResolvedPath& folder, std::string_view name)
{
    // Starts invalid, with both path and diskPath set to the joined script path, and takes the
    // folder's type only once every check passes.
    ResolvedPath entry;
    entry.type = PathType::Invalid;
    entry.path = folder.path;
    if (entry.path.empty() || entry.path.back() != '/')
        entry.path += '/';
    entry.path.append(name);
    entry.diskPath = entry.path;
    // Accepts a single plain name only: no separators, no "." or "..", and no embedded NUL that
    // would cut the C string short.
    if (!folder.isWritableRoot() || name.empty() || name == "." || name == ".."
        || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return entry;
    const Roots& r = roots();
    // Any accepted type other than User or Cache is checked against the tmp root.
    const std::string& realRoot = folder.type == PathType::User ? r.realUser
        : folder.type == PathType::Cache                        ? r.realCache
                                                                : r.realTmp;
    std::string diskPath = folder.diskPath;
    if (diskPath.empty() || diskPath.back() != '/')
        diskPath += '/';
    diskPath.append(name);
    if (!isInside(diskPath, realRoot))
        return entry;
    entry.type = folder.type;
    entry.diskPath = std::move(diskPath);
    return entry;
}

std::string FileSystem::parentDirectory(std::string_view path)
{
    // Example: "/a/b/" and "/a/b" both give "/a", while "/a" and "a" give an empty string.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return {};
    return std::string(path.substr(0, slash));
}

bool FileSystem::makeParentDirectory(const std::string& path)
{
    std::string parent = parentDirectory(path);
    if (FileUtils::getInstance().createDirectory(parent))
        return true;
    logPrint(LOG_ERROR, "mkdir [%s] failed", parent.c_str());
    return false;
}

bool FileSystem::removePath(const std::string& diskPath, Recursion recursion)
{
    struct stat info;
    if (diskPath.empty() || ::lstat(diskPath.c_str(), &info) != 0)
        return false;
    // Files, links and, without recursion, directories go to std::remove; because lstat is used, a
    // link to a directory is removed itself and not followed.
    if (!S_ISDIR(info.st_mode) || recursion == Recursion::No)
        return std::remove(diskPath.c_str()) == 0;
    DIR* dir = ::opendir(diskPath.c_str());
    if (!dir)
        return false;
    bool ok = true;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Stops at the first entry that can't be removed, and the directory itself is then left in
        // place.
        if (!removePath(diskPath + "/" + entry->d_name, Recursion::Yes)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok && std::remove(diskPath.c_str()) == 0;
}

bool FileSystem::writeFileReplacing(const std::string& diskPath, const void* bytes, size_t size)
{
    if (diskPath.empty() || diskPath.back() == '/' || (!bytes && size))
        return false;
    size_t slash = diskPath.rfind('/');
    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the target in one step; with no slash, the name is relative to the working
    // directory.
    std::string temp = (slash == std::string::npos ? std::string() : diskPath.substr(0, slash + 1))
        + ".vesko-write-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync runs before the rename, so the new name never points at bytes not yet on disk; fchmod
    // to 0644 replaces mkostemp's 0600.
    bool ok = writeAll(fd, bytes, size) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Closes the file even when an earlier step failed, and a failed close fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), diskPath.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

bool FileSystem::staticUnzipFile(const std::string& packagePath, std::string* diskPath)
{
    FileUtils& files = FileUtils::getInstance();
    if (!files.isPackageFileExist(packagePath)) {
        logPrint(LOG_ERROR, "staticUnzipFile fileExist fail: [%s]", packagePath.c_str());
        return false;
    }
    ResolvedPath resolved = resolvePath(packagePath);
    // Without roots there is nowhere to copy to; a path that would leave the package root is
    // never a copy's name.
    if (resolved.type != PathType::Package || resolved.diskPath.empty()
        || !isInside(resolved.diskPath, roots().realPackage)) {
        logPrint(LOG_ERROR, "staticUnzipFile makeParentDir fail: [%s]", packagePath.c_str());
        return false;
    }
    Data bytes = files.getPackageFileData(packagePath);
    std::string target = resolved.diskPath;
    if (!makeParentDirectory(target)) {
        logPrint(LOG_ERROR, "staticUnzipFile makeParentDir fail: [%s]", packagePath.c_str());
        return false;
    }
    if (!writeFileReplacing(target, bytes.getBytes(), bytes.getSize())) {
        logPrint(LOG_ERROR, "staticUnzipFile writeFile fail: [%s]", packagePath.c_str());
        return false;
    }
    if (diskPath)
        *diskPath = std::move(target);
    return true;
}

std::string FileSystem::extractPackageFile(const std::string& path)
{
    if (resolvePath(path).type != PathType::Package)
        return {};
    std::string diskPath;
    return staticUnzipFile(path, &diskPath) ? diskPath : std::string();
}

namespace {

// "tmp_" + process-wide counter + the time's seconds and microseconds + the extension.
std::string tempFileName(const std::string& extension)
{
    static std::atomic<int> counter { 0 };
    struct timeval now { };
    gettimeofday(&now, nullptr);
    char name[96];
    // No separators go between the numbers: counter 3 at 12 s and 42 µs gives "tmp_31242" before
    // the extension.
    std::snprintf(name, sizeof(name), "tmp_%d%ld%ld", ++counter, static_cast<long>(now.tv_sec),
        static_cast<long>(now.tv_usec));
    return name + extension;
}

std::vector<std::string>& tempImageFiles()
{
    // Every name made by makeTempImageFile, kept until removeTempImageFiles unlinks them.
    static std::vector<std::string> files;
    return files;
}

} // namespace

bool FileSystem::makeTempImageFile(
    std::string_view extension, const std::string& folder, std::string& diskPath, std::string& scriptPath)
{
    const std::string ext(extension);
    if (hasRoots()) {
        makeTempFilePath(&diskPath, &scriptPath, ext);
    } else {
        if (folder.empty() || !FileUtils::getInstance().createDirectory(folder))
            return false;
        diskPath = (folder.back() == '/' ? folder : folder + "/") + tempFileName(ext);
        scriptPath = diskPath;
    }
    if (diskPath.empty())
        return false;
    tempImageFiles().push_back(diskPath);
    return true;
}

void FileSystem::removeTempImageFiles()
{
    // Errors from unlink are ignored, and the list is cleared even for files that stayed.
    for (const std::string& path : tempImageFiles())
        ::unlink(path.c_str());
    tempImageFiles().clear();
}

void FileSystem::makeTempFilePath(
    std::string* diskPath, std::string* virtualPath, const std::string& extension)
{
    // The outputs are cleared first, so callers see empty strings when there are no roots.
    if (diskPath)
        diskPath->clear();
    if (virtualPath)
        virtualPath->clear();
    if (!hasRoots())
        return;
    std::string fileName = tempFileName(extension);
    if (diskPath)
        *diskPath = roots().tmp + fileName;
    if (virtualPath)
        *virtualPath = std::string(kUserScheme) + "tmp/" + fileName;
}

std::string FileSystem::toDiskPath(const std::string& path)
{
    ResolvedPath resolved = resolvePath(path);
    // Only existing files convert; a package file is copied under the package root on each call,
    // and the copy's path is returned.
    if (!resolved.isFile())
        return {};
    if (resolved.type != PathType::Package)
        return resolved.diskPath;
    std::string diskPath;
    return staticUnzipFile(resolved.path, &diskPath) ? diskPath : std::string();
}

std::optional<std::string_view> FileSystem::unzipEntryPath(std::string_view name)
{
    // Checks a zip entry name: refuses absolute names, backslashes, embedded NULs and any "." or
    // ".." segment, while empty segments such as the one in "a//b" pass; the name comes back
    // unchanged.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (segment == "." || segment == "..")
            return std::nullopt;
        start = end + 1;
    }
    return name;
}

} // namespace vesko
