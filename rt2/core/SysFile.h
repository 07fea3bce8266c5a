#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/core/Data.h"

namespace vesko {

// The runtime's file operations on the platform. Paths are UTF-8 texts. They hold no state
// and may be called from any thread.

// The whole regular file, NUL-terminated in its block (not counted in the size); empty when
// the path is not a regular file or cannot be read.
Data sys_readFile(const std::string& path);
// sys_readFile of the bundle's resource folder + "/" + name.
Data sys_readBundleFile(std::string_view name);

std::string sys_getBundleResourcePath();
std::string sys_getDocumentsPath();

bool sys_isFileExist(const std::string& path); // a regular file
bool sys_isDirectoryExist(const std::string& path);
bool sys_isBundleFileExist(std::string_view name);
bool sys_isBundleDirectoryExist(std::string_view name);

// True for a path that starts with "/"; false for null or empty text.
bool sys_isAbsolutePath(std::string_view path);
bool sys_isAbsolutePath(const char* path);

// Creates or truncates the file and writes n bytes; false for null bytes with n above 0 or
// when any step fails.
bool sys_writeFile(const std::string& path, const void* bytes, size_t n);
// Appends n bytes; only for absolute paths. False for an empty or relative path, for null
// bytes with n above 0, or when any step fails.
bool sys_appendFile(const std::string& path, const void* bytes, size_t n);
bool sys_removeFile(const std::string& path);
bool sys_renameFile(const std::string& from, const std::string& to);

// Creates a directory with its missing parents (mode 0777 before the umask); true when it
// exists already. A relative path whose first component does not exist fails.
bool sys_makeDirectories(const std::string& path);
// Creates the directory part of a path; true for a bare name (nothing to create).
bool sys_makeParentDirectories(const std::string& path);

// Last modification in whole seconds since the epoch; 0 when the path cannot be read.
int64_t sys_getFileModifiedTime(const std::string& path);

// Saves encoded image bytes (PNG or JPEG) as a new picture in the photo album. This
// platform keeps the album as the folder "Photos" in the app's home; false for bytes that
// are not such an image or when the picture cannot be written.
bool sys_saveImageToPhotosAlbum(const void* bytes, size_t n);

} // namespace vesko
