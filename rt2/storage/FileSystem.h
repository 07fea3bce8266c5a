#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/Data.h"

namespace vesko {

class CoreObject;

// What a script path names: a file of the game's packages, a file under one of the three
// writable roots ("user://user/", "user://cache/", "user://tmp/"), or nothing usable.
enum class PathType : int {
    Package = 0,
    User = 1,
    Cache = 2,
    Tmp = 3,
    Invalid = 4,
};

// The error codes a file operation reports to "onError".
enum FsError : int {
    FsOk = 0,
    FsNoSuchFile = 1, // the path or its parent is missing, or is not what the operation needs
    FsFileNotExist = 2, // saved files, the source of a save
    FsNotDirectory = 3,
    FsDirectoryNotEmpty = 4, // directory removal failed
    FsIsDirectory = 5,
    FsPermissionDenied = 6, // writing failed, or the path is not allowed for the operation
    FsAlreadyExists = 7,
    FsNotPermitted = 8, // a directory where a file is needed
    FsInvalidArchive = 9, // an archive that does not read as a zip
    FsQuotaExceeded = 10, // the user root would hold more than its quota
};

enum class Recursion { No, Yes };

// The file facts scripts receive.
struct FileStat {
    long mode { 0 };
    long size { 0 };
    long lastAccessedTime { 0 }; // seconds since 1970
    long lastModifiedTime { 0 };
    bool isDirectory { false };

    // {"mode":..,"size":..,"lastAccessedTime":..,"lastModifiedTime":..}
    std::string toJson() const;
    // {"filePath":path,"size":..,"createTime":lastAccessedTime}
    std::string toSavedFileJson(std::string_view virtualPath) const;
};

// A script path classified and turned into a disk path (FileSystem::resolvePath).
struct ResolvedPath {
    PathType type { PathType::Invalid };
    // The script path; a package path given with a leading "/" without it.
    std::string path;
    // Where the file is on disk: under a writable root for user:// paths, under the package
    // root for package paths (empty while no roots exist); the script path for invalid paths,
    // which are never opened.
    std::string diskPath;

    bool isWritableRoot() const
    {
        return type == PathType::User || type == PathType::Cache || type == PathType::Tmp;
    }
    // A package entry, or a regular file under a writable root.
    bool isFile() const;
    // A directory under a writable root (package paths are never directories).
    bool isDirectory() const;
    // The file's bytes (empty when there are none): a package entry as stored, a disk file as
    // read (binary: unchanged; text: byte-order marks dropped, charsets converted).
    Data readData(bool binary) const;
    // Nothing for paths ending in ".js", for missing files and for invalid paths.
    std::optional<FileStat> statInfo() const;
};

// The native side of the script `fs` object: a small sandboxed file system of the package run
// modes. Scripts name files with "user://" paths under five roots in the work directory, or
// with relative paths of the game's open packages. Every disk path that leaves the resolver
// stays inside its root: ".." never climbs above it, no "/" after it makes an absolute path,
// and a symbolic link that leads out of it makes the path invalid.
//
// Without roots (run mode 0, where init is not called) no user:// path reaches the disk: they
// resolve as invalid, so every operation answers with its refusal code, and package entries
// are only read, never copied out.
class FileSystem {
public:
    // Entries of an archive that declare more than this are skipped by unzipFile: a small
    // hostile archive must not make a worker allocate gigabytes.
    static constexpr uint64_t kMaxUnzipEntrySize = uint64_t(128) << 20;
    // What the user root may hold (the option "fileSystemQuotaMB" changes it), and how many
    // entries one archive may bring into it.
    static constexpr int64_t kDefaultUserQuotaBytes = int64_t(200) << 20;
    static constexpr size_t kMaxUnzipEntries = 10000;
    // The quota in force: the default after init, until set.
    static int64_t userQuotaBytes();
    static void setUserQuotaBytes(int64_t bytes);
    // Whether the user root keeps within its quota when the file at `diskPath` (anywhere; only
    // files in the user root count) grows to `newSize` bytes, or gains `added` bytes of new
    // files when `diskPath` is a folder.
    static bool fitsUserQuota(const std::string& diskPath, int64_t newSize);
    // The bytes of the regular files under the user root (links are not followed).
    static int64_t userRootBytes();

    // Builds the five roots under the work directory (which ends in "/") and creates them.
    static void init(const std::string& workDirectory);
    // Forgets the roots (run mode 0).
    static void reset();
    static bool hasRoots();

    static const std::string& userRoot();
    static const std::string& cacheRoot();
    static const std::string& tmpRoot();
    static const std::string& packageRoot();
    static const std::string& subpacksRoot();

    static ResolvedPath resolvePath(std::string_view scriptPath);
    // An entry of a resolved folder under a writable root, by the name its folder lists (no
    // "/", not "." or ".."), without reading a script path again: invalid where the entry's
    // real location leaves the root. Its script path is the folder's with "/" and the name.
    static ResolvedPath resolveEntry(const ResolvedPath& folder, std::string_view name);

    // The text before the last "/" (a "/" at the very end is skipped first); empty when there
    // is no other "/", or when the only one is the first character.
    static std::string parentDirectory(std::string_view path);
    // Creates the parent directory of `path` with its parents; logs a failure.
    static bool makeParentDirectory(const std::string& path);
    // Removes a file, a link (never followed) or a directory; a directory with its contents
    // when recursive. False at the first failure.
    static bool removePath(const std::string& diskPath, Recursion recursion);
    // Writes the bytes to a new file in the target's folder and renames it over the target,
    // so that a crash during the write never loses what the target held before.
    static bool writeFileReplacing(const std::string& diskPath, const void* bytes, size_t size);

    // Copies a package entry to the package root; `diskPath` receives the copy's path.
    static bool staticUnzipFile(const std::string& packagePath, std::string* diskPath);
    // The disk copy of a package file; empty for other paths or on failure.
    static std::string extractPackageFile(const std::string& path);
    // A new temporary file name "tmp_" + counter + seconds + microseconds + extension under
    // the tmp root (disk path) and user://tmp/ (virtual path); both empty without roots.
    static void makeTempFilePath(
        std::string* diskPath, std::string* virtualPath, const std::string& extension);
    // A new temporary image file name for the canvases' toTempFilePathSync: under the tmp root
    // (script path user://tmp/...) when there are roots, else under `folder` (made when missing;
    // the script path is the disk path). Every name given is removed by removeTempImageFiles,
    // which runs when the game stops. False when there is nowhere to write.
    static bool makeTempImageFile(std::string_view extension, const std::string& folder,
        std::string& diskPath, std::string& scriptPath);
    static void removeTempImageFiles();
    // The disk path of an existing file (a package file is copied out first); else empty.
    static std::string toDiskPath(const std::string& path);

    // Where an archive entry goes below the target folder: the name itself when it is a plain
    // relative path; nothing for names that are empty, absolute, or hold a "." or ".." segment
    // or a backslash.
    static std::optional<std::string_view> unzipEntryPath(std::string_view name);

    // ---- The script operations (each reports to `callback`'s "onSuccess" or "onError"). ----
    // `async`: the work runs on a worker and reports in a later main-loop drain; otherwise it
    // has reported when the call returns.

    static void access(const std::string& path, CoreObject* callback, bool async);
    static void appendFileString(
        const std::string& path, const std::string& data, CoreObject* callback, bool async);
    static void appendFileBin(
        const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async);
    static void writeFileString(
        const std::string& path, const std::string& data, CoreObject* callback, bool async);
    static void writeFileBin(
        const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async);
    // encoding 1: the bytes as an ArrayBuffer; otherwise a string.
    static void readFile(const std::string& path, CoreObject* callback, int encoding, bool async);
    static void renameFile(
        const std::string& oldPath, const std::string& newPath, CoreObject* callback, bool async);
    static void saveFile(
        const std::string& tempPath, const std::string& filePath, CoreObject* callback, bool async);
    static void statFile(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void unlink(const std::string& path, CoreObject* callback, bool async);
    static void mkdir(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void rmdir(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void readDir(const std::string& path, CoreObject* callback, bool async);
    static void getSavedFileList(CoreObject* callback);
    static void removeSavedFile(const std::string& path, CoreObject* callback);
    static void unzipFile(const std::string& zipPath, const std::string& targetPath, CoreObject* callback);
    static void copyFile(
        const std::string& source, const std::string& destination, CoreObject* callback, bool async);

    // ---- Transfers over the network manager (task id or -1 where there is a result). ----

    static int downloadFile(const std::string& url, const std::string& filePath,
        const std::string& headersJson, CoreObject* callback, bool simpleMode);
    static void downloadSubpack(const std::string& url, CoreObject* callback);
    static int uploadFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
        const std::string& headersJson, const std::string& formData, CoreObject* callback);
    static void loadFileWithSrc(const std::string& source, CoreObject* callback, bool toDisk);
};

} // namespace vesko
