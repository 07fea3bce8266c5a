// The zip reader over both of its sources: bytes in memory and a file. Every entry name found
// in the input's central directory is looked up and inflated. Where both sources read an entry
// whole they must agree; a damaged archive may lose entries in memory that a file keeps (the
// memory stream refuses seeks past its end, a file does not).
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "rt2/core/ZipFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Names of central-directory records ("PK\1\2", name length at 28, name at 46), so the
// fuzzer reaches entries without guessing their names.
std::vector<std::string> centralDirectoryNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    for (size_t i = 0; i + 46 <= size && names.size() < 64; ++i) {
        if (std::memcmp(data + i, "PK\1\2", 4) != 0)
            continue;
        const size_t length = data[i + 28] | data[i + 29] << 8;
        if (i + 46 + length <= size)
            names.emplace_back(reinterpret_cast<const char*>(data + i + 46), length);
    }
    names.emplace_back("missing");
    return names;
}

std::string contents(vesko::ZipFile& zip, const std::string& name)
{
    vesko::Data data = zip.getFileData(name);
    const vesko::ZipFile::Info info = zip.getFileInfo(name);
    if (!data.isNull())
        VESKO_FUZZ_CHECK(data.getSize() == info.size);
    return std::string(data.view());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> names = centralDirectoryNames(data, size);

    vesko::ZipFile memory;
    const bool memoryOpen = memory.openMemory(data, size);

    // The file source, through an anonymous in-memory file.
    const int fd = memfd_create("vesko-zip-fuzz", 0);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    vesko::ZipFile file;
    const bool fileOpen = written == size && file.openFile("/proc/self/fd/" + std::to_string(fd));
    for (const std::string& name : names) {
        std::string fromMemory = memoryOpen ? contents(memory, name) : std::string();
        std::string fromFile = fileOpen ? contents(file, name) : std::string();
        if (!fromMemory.empty() && !fromFile.empty())
            VESKO_FUZZ_CHECK(fromMemory == fromFile);
    }
    file.close();
    close(fd);
    return 0;
}
