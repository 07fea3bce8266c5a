#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

private:
    std::string m_path;
};

struct ZipEntrySpec {
    std::string name;
    std::string content;
    bool stored = false; // no compression, so the bytes appear as they are in the archive
    uint32_t dosDateTime = 0x5A8C6B2E;
};

// Writes an archive with minizip's own writer; false when any step fails.
bool writeZip(const std::string& path, const std::vector<ZipEntrySpec>& entries);

std::string readBytes(const std::string& path);
bool writeBytes(const std::string& path, std::string_view bytes);

} // namespace vesko::test
