#include "rt2/core/ZipFile.h"

#include <algorithm>
#include <cstdlib>
#include <minizip/unzip.h>
#include <utility>
#include <vector>

#include "platform/sys/LazyLibrary.h"
#include "rt2/core/ZipMemoryStream.h"

namespace vesko {

namespace {

// The minizip functions the archive calls. minizip is opened on first use rather than linked: a
// game served as loose files never loads it.
struct MinizipFunctions {
#define VESKO_MINIZIP_FUNCTIONS(F)                                                                           \
    F(unzOpen64)                                                                                             \
    F(unzOpen2_64)                                                                                           \
    F(unzGoToFirstFile)                                                                                      \
    F(unzGoToNextFile)                                                                                       \
    F(unzGetCurrentFileInfo64)                                                                               \
    F(unzGetFilePos64)                                                                                       \
    F(unzGoToFilePos64)                                                                                      \
    F(unzOpenCurrentFile)                                                                                    \
    F(unzReadCurrentFile)                                                                                    \
    F(unzCloseCurrentFile)                                                                                   \
    F(unzClose)
#define VESKO_MINIZIP_SLOT(name) decltype(&::name) name = nullptr;
    VESKO_MINIZIP_FUNCTIONS(VESKO_MINIZIP_SLOT)
#undef VESKO_MINIZIP_SLOT
};

// The soname of the library the header describes.
constexpr const char* kMinizipLibrary = "libminizip.so.1";

// The functions, opening minizip on the first call; null when the library or a function is
// missing (the system log names it; then no archive opens). Thread-safe.
const MinizipFunctions* minizipLibrary()
{
    static const MinizipFunctions* const functions = []() -> const MinizipFunctions* {
        void* handle = platform::openLazyLibrary(kMinizipLibrary);
        if (!handle)
            return nullptr;
        auto* table = new MinizipFunctions; // kept for the life of the process, as the library is
        bool complete = true;
#define VESKO_MINIZIP_LOOK_UP(name)                                                                          \
    complete = platform::lookUpLazyFunction(handle, kMinizipLibrary, #name, table->name) && complete;
        VESKO_MINIZIP_FUNCTIONS(VESKO_MINIZIP_LOOK_UP)
#undef VESKO_MINIZIP_LOOK_UP
        if (!complete) {
            delete table;
            return nullptr;
        }
        return table;
    }();
    return functions;
}

// For an archive that is open: only an open through minizipLibrary() makes one.
const MinizipFunctions& minizip()
{
    return *minizipLibrary();
}

constexpr size_t kNameBufferSize = 2048;

} // namespace

ZipFile::ZipFile() = default;

ZipFile::~ZipFile()
{
    close();
}

bool ZipFile::openFile(const std::string& path)
{
    close();
    if (!minizipLibrary())
        return false;
    return openWith(minizip().unzOpen64(path.c_str()));
}

bool ZipFile::openMemory(Data bytes)
{
    close();
    m_bytes = std::move(bytes);
    if (!openStream(m_bytes.getBytes(), m_bytes.getSize())) {
        m_bytes.clear();
        return false;
    }
    return true;
}

bool ZipFile::openMemory(const void* bytes, size_t size)
{
    close();
    return openStream(bytes, size);
}

bool ZipFile::openStream(const void* bytes, size_t size)
{
    if (!bytes || !size || !minizipLibrary())
        return false;
    m_stream = std::make_unique<ZipMemoryStream>(bytes, size);
    auto functions = m_stream->functions();
    // The name only reaches our own open function, which ignores it.
    if (!openWith(minizip().unzOpen2_64("memory", &functions))) {
        m_stream.reset();
        return false;
    }
    return true;
}

bool ZipFile::openWith(void* archive)
{
    m_archive = archive;
    if (!m_archive)
        return false;
    buildIndex();
    return true;
}

void ZipFile::buildIndex()
{
    std::vector<char> name(kNameBufferSize);
    for (int status = minizip().unzGoToFirstFile(m_archive); status == UNZ_OK;
         status = minizip().unzGoToNextFile(m_archive)) {
        unz_file_info64 info;
        if (minizip().unzGetCurrentFileInfo64(
                m_archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            continue;
        if (info.size_filename >= name.size()) {
            name.resize(info.size_filename + 1);
            if (minizip().unzGetCurrentFileInfo64(
                    m_archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0)
                != UNZ_OK)
                continue;
        }
        std::string entryName(name.data(), info.size_filename);
        if (entryName.empty() || entryName.back() == '/')
            continue; // a directory entry
        unz64_file_pos position;
        if (minizip().unzGetFilePos64(m_archive, &position) != UNZ_OK)
            continue;
        // emplace keeps the first entry of a name that appears twice.
        m_index.emplace(std::move(entryName),
            Entry { position.pos_in_zip_directory, position.num_of_file, info.uncompressed_size,
                static_cast<uint32_t>(info.dosDate) });
    }
}

const ZipFile::Entry* ZipFile::find(std::string_view name) const
{
    auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &found->second;
}

bool ZipFile::hasFile(std::string_view name) const
{
    return find(name);
}

ZipFile::Info ZipFile::getFileInfo(std::string_view name) const
{
    const Entry* entry = m_archive ? find(name) : nullptr;
    if (!entry)
        return {};
    return { entry->size, entry->dosDateTime };
}

Data ZipFile::getFileData(std::string_view name)
{
    const Entry* entry = m_archive ? find(name) : nullptr;
    // The declared size comes from the archive: an absurd one must not drive the allocation.
    if (!entry || entry->size > kMaxEntrySize)
        return {};
    unz64_file_pos position { entry->directoryOffset, entry->fileNumber };
    if (minizip().unzGoToFilePos64(m_archive, &position) != UNZ_OK
        || minizip().unzOpenCurrentFile(m_archive) != UNZ_OK)
        return {};

    size_t size = static_cast<size_t>(entry->size);
    auto* block = static_cast<uint8_t*>(std::malloc(size + 1));
    if (!block) {
        minizip().unzCloseCurrentFile(m_archive);
        return {};
    }
    size_t done = 0;
    while (done < size) {
        auto chunk = static_cast<unsigned>(std::min<size_t>(size - done, kMaxEntrySize));
        int read = minizip().unzReadCurrentFile(m_archive, block + done, chunk);
        if (read <= 0)
            break;
        done += static_cast<size_t>(read);
    }
    // Closing checks the CRC once the whole entry was read.
    int closed = minizip().unzCloseCurrentFile(m_archive);
    if (closed != UNZ_OK || done != size) {
        std::free(block);
        return {};
    }
    block[size] = 0;
    Data data;
    data.fastSet(block, size);
    return data;
}

std::vector<std::string> ZipFile::entryNames() const
{
    std::vector<std::string> names;
    names.reserve(m_index.size());
    for (const auto& entry : m_index)
        names.push_back(entry.first);
    return names;
}

void ZipFile::close()
{
    if (m_archive) {
        minizip().unzClose(m_archive);
        m_archive = nullptr;
    }
    m_index.clear();
    m_stream.reset();
    m_bytes.clear();
}

} // namespace vesko
