#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesko {

class CoreObject;

// The native side of the script `fs` object.
//
// Minimal version: the writable roots of the package modes and temporary file names; every
// script operation answers "onError" with code 6 (not allowed) until the full system
// replaces this file.
class FileSystem {
public:
    // Creates "user/", "cache/", "tmp/", "package/" and "subpacks/" under the work directory.
    static void init(const std::string& workDirectory);
    // "tmp_" + counter + seconds + microseconds + extension, under the temporary roots.
    static void makeTempFilePath(
        std::string* diskPath, std::string* scriptPath, const std::string& extension);
    // No packages are mounted yet: always "".
    static std::string extractPackageFile(const std::string& path) { return {}; }

    static const std::string& userRoot();

    // The script operations; each reports to `callback` ("onSuccess" or "onError").
    static void access(const std::string& path, CoreObject* callback, bool async);
    static void appendFileString(
        const std::string& path, const std::string& data, CoreObject* callback, bool async);
    static void appendFileBin(
        const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async);
    static void writeFileString(
        const std::string& path, const std::string& data, CoreObject* callback, bool async);
    static void writeFileBin(
        const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async);
    static void readFile(const std::string& path, CoreObject* callback, int asBytes, bool async);
    static void renameFile(
        const std::string& oldPath, const std::string& newPath, CoreObject* callback, bool async);
    static void unlink(const std::string& path, CoreObject* callback, bool async);
    static void copyFile(
        const std::string& source, const std::string& destination, CoreObject* callback, bool async);
    static void rmdir(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void saveFile(
        const std::string& tempPath, const std::string& filePath, CoreObject* callback, bool async);
    static void statFile(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void mkdir(const std::string& path, bool recursive, CoreObject* callback, bool async);
    static void readDir(const std::string& path, CoreObject* callback, bool async);
    static void getSavedFileList(CoreObject* callback);
    static void removeSavedFile(const std::string& path, CoreObject* callback);
    static void unzipFile(const std::string& zipPath, const std::string& targetFolder, CoreObject* callback);
    // Task id or -1.
    static int downloadFile(const std::string& url, const std::string& filePath,
        const std::string& headersJson, CoreObject* callback, bool simpleMode);
    static void downloadSubpack(const std::string& url, CoreObject* callback);
    static int uploadFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
        const std::string& headersJson, const std::string& formData, CoreObject* callback);
    static void loadFileWithSrc(const std::string& source, CoreObject* callback, bool toDisk);
    static std::string toDiskPath(const std::string& path) { return {}; }
};

} // namespace vesko
