#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt2/core/Data.h"

namespace vesko {

struct ZipMemoryStream;

// One zip archive, opened from a file or from bytes in memory. Its entries are indexed by
// name once at open; an entry's bytes are inflated on demand.
//
// Not thread-safe: minizip's handle has one current entry. A package list uses it only
// under its own lock.
class ZipFile {
public:
    // Entries that declare more than this are refused rather than allocated.
    static constexpr uint64_t kMaxEntrySize = uint64_t(1) << 30;

    struct Info {
        uint64_t size = 0; // uncompressed
        uint32_t dosDateTime = 0; // last modification, MS-DOS date (high) and time (low)
    };

    ZipFile();
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // Closes what was open, opens the archive; true when it opened.
    bool openFile(const std::string& path);
    // The same over bytes in memory that the archive keeps for its lifetime.
    bool openMemory(Data bytes);
    // The same over bytes the caller keeps alive until the archive is closed.
    bool openMemory(const void* bytes, size_t size);

    bool isOpen() const { return m_archive; }
    bool hasFile(std::string_view name) const;
    // The entry's bytes, NUL-terminated (not counted in the size); empty when the name is
    // not indexed or the entry cannot be read whole (damaged data, CRC mismatch, too large).
    Data getFileData(std::string_view name);
    // Zeros when the name is not indexed or nothing is open.
    Info getFileInfo(std::string_view name) const;
    // The indexed entry names (directories are not indexed), in no particular order.
    std::vector<std::string> entryNames() const;

    void close();

private:
    struct Entry {
        uint64_t directoryOffset = 0; // minizip's file position pair
        uint64_t fileNumber = 0;
        uint64_t size = 0;
        uint32_t dosDateTime = 0;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    bool openStream(const void* bytes, size_t size);
    bool openWith(void* archive);
    void buildIndex();
    const Entry* find(std::string_view name) const;

    std::unique_ptr<ZipMemoryStream> m_stream;
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> m_index;
    void* m_archive = nullptr; // unzFile
    Data m_bytes;
};

} // namespace vesko
