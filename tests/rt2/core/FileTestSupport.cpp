/*
 * Implements the disk helpers for the file tests: a temporary folder made by mkdtemp and removed
 * recursively on destruction, a zip writer over minizip, and whole-file reads and writes in binary
 * mode.
 */
#include "tests/rt2/core/FileTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <sstream>
#include <utility>

namespace vesko::test {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vesko-files-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern must be a writable
    // buffer. If it fails, m_path stays empty and the destructor removes nothing.
    if (char* made = mkdtemp(pattern.data()))
        m_path = made;
}

TempFolder::~TempFolder()
{
    // Removal errors are collected and dropped so that the destructor never throws.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::file(std::string_view name) const
{
    return m_path + "/" + std::string(name);
}

bool writeZip(const std::string& path, const std::vector<ZipEntrySpec>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info {};
        info.dosDate = entry.dosDateTime;
        // Method 0 stores the entry uncompressed, which lets a test embed one archive inside
        // another byte for byte.
        int method = entry.stored ? 0 : Z_DEFLATED;
        int level = entry.stored ? 0 : Z_DEFAULT_COMPRESSION;
        // Once a step fails, ok stays false and the && skips opening or writing any later entry,
        // but the loop still runs to its end.
        ok = ok
            && zipOpenNewFileInZip64(
                   zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()))
                == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // The archive is closed in every case, and the result is false if either an entry or the close
    // failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Streaming the whole rdbuf copies the file in one step, and a file that cannot be opened
    // gives an empty string.
    out << in.rdbuf();
    return std::move(out).str();
}

bool writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only if the stream opened and the write went through.
    return static_cast<bool>(out);
}

} // namespace vesko::test
