#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rt2/core/Data.h"
#include "rt2/core/PackageList.h"
#include "rt2/core/ZipFile.h"

namespace vesko {

// The runtime's one file-access object: the writable work directory, the opened zip
// packages, and reading a file by name from a package, the app bundle or disk, with text
// turned into UTF-8.
//
// The work directory and the package key are set on the main thread while no worker reads
// files (the player's start); everything else may be called from any thread.
class FileUtils {
public:
    // getFileData flags
    static constexpr unsigned kBinary = 1; // the bytes as read: no byte-order mark or charset handling

    static FileUtils& getInstance();

    // Stores the path with a trailing "/".
    void setWorkDirectory(std::string path);
    const std::string& getWorkDirectory() const { return m_workDirectory; }
    // The key that deciphers packages (the host option "encKey"); empty for plain zip files.
    // The player sets it at each start.
    void setPackageKey(std::string key) { m_packageKey = std::move(key); }
    // Forgets the work directory and the package key.
    void reset();

    // An absolute path is read from disk; a relative one from the first package that has
    // it (returned as it is, NUL-terminated), else from the app bundle. Text reads of disk and
    // bundle files drop a UTF-8 byte-order mark, decode UTF-16 with a byte-order mark, and
    // convert from the given charset (UTF-8 when none). Empty when nothing can be read.
    Data getFileData(const std::string& path, unsigned flags = 0, const char* charset = nullptr);

    // Whether a path that a script gave stays inside the game's own roots. A relative path
    // (read from the packages, then the bundle) must not climb above its start with "..";
    // an absolute one, with its "." and ".." segments and symbolic links resolved, must lie
    // inside the work directory, the bundle's resources, or the app's Documents, Library or
    // temporary folder. Anything else is to be treated as a missing file, so that a page
    // learns nothing about the rest of the disk.
    bool isScriptPathAllowed(std::string_view path) const;
    // The running game's own folders on disk (its origin's cache folder, or a package game's work
    // directory). Once set, an absolute path a script gives must lie in one of them, the
    // bundle's resources or the app's temporary folder, or be a file the runtime fetched for
    // this game (allowGamePath): other games' and origins' files are missing files to it.
    // Empty: the folders listed above. Setting forgets the fetched files.
    void setGameRoots(std::vector<std::string> roots);
    // A file the runtime handed the running game (a resource it downloaded into the cache).
    void allowGamePath(const std::string& path);

    // A regular file on disk for an absolute path; for a relative one a package entry or a
    // regular file in the bundle. False for an empty path.
    bool isFileExist(const std::string& path) const;
    // A directory on disk for an absolute path, in the bundle for a relative one.
    bool isDirectoryExist(const std::string& path) const;
    bool isFileInPackage(std::string_view path) const { return m_packages.hasFile(path); }
    bool isPackageFileExist(std::string_view path) const { return isFileInPackage(path); }
    Data getPackageFileData(std::string_view path) const { return m_packages.getFileData(path); }
    ZipFile::Info getPackageFileInfo(std::string_view path) const { return m_packages.getFileInfo(path); }

    bool writeFile(const std::string& path, const void* bytes, size_t n);
    bool appendFile(const std::string& path, const void* bytes, size_t n);
    bool removeFile(const std::string& path);
    bool renameFile(const std::string& from, const std::string& to);
    // Creates the directory with any missing parents; true when it exists.
    bool createDirectory(const std::string& path);
    // Creates the directory part of a path (before its last "/"); false when there is none.
    bool makeParentDirectory(const std::string& path);

    // Opens the package with the current package key and appends it to the list.
    bool addPackage(const std::string& path);
    void removeAllPackages() { m_packages.clear(); }
    PackageList& packages() { return m_packages; }

private:
    FileUtils() = default;

    std::string m_workDirectory;
    // Read by loaders on worker threads.
    mutable std::mutex m_gameMutex;
    std::vector<std::string> m_gameRoots;
    std::unordered_set<std::string> m_gamePaths;
    PackageList m_packages;
    std::string m_packageKey;
};

} // namespace vesko
