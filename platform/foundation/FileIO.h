#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

enum class FileSync { No, Yes };

// Reads the whole file into out (appending). False when it cannot be opened or read; missing,
// when given, tells whether it failed because the file does not exist.
bool readWholeFile(const std::string& path, std::string& out, bool* missing = nullptr);

// Writes contents to a fresh temporary file in the same folder (created with the given mode),
// optionally flushes it to disk, and renames it over path: a reader, a second writer or a
// crash sees the old contents or the new ones, never a torn file. The folder must exist.
// On failure errno tells why and no temporary file is left behind.
bool writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode, FileSync sync);

} // namespace platform
