#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesko::cachefiles {

// Small file operations of the HTTP cache. Paths are plain file-system paths.
bool isRegularFile(const std::string& path);
// The whole file as bytes; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);
// Writes the text to a fresh temporary file next to path and renames it over path, so readers
// never see a half-written file and two writers never mix their lines.
bool writeFileAtomically(const std::string& path, std::string_view text);
// Creates the folders above path.
bool makeParentDirectory(const std::string& path);
// Seconds since 1970; 0 when unavailable.
int64_t modificationTime(const std::string& path);
// Sets the modification time to now.
void touch(const std::string& path);
// Removes the file; false only when it exists and cannot be removed.
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);

} // namespace vesko::cachefiles
