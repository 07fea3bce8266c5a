// How the runtime reads a game's files: text reads of any bytes (byte-order marks, UTF-16,
// charsets), enciphered packages (deciphered with the input's key, then read as archives), and
// the check of paths that scripts name. A binary read gives the bytes back; a UTF-16 file reads
// as valid UTF-8; a package's entries read the same through the package list as through the
// archive; an allowed path stays inside the game's roots.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/PackageList.h"
#include "rt2/core/Rc4.h"
#include "rt2/core/SysFile.h"
#include "rt2/core/Utf.h"
#include "rt2/core/ZipFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kCharsets[] = { nullptr, "utf-8", "gbk", "utf-16le", "shift_jis", "no-such-charset" };

const std::string& workDirectory()
{
    static const std::string directory = [] {
        const std::string dir = vesko::fuzz::makeWorkFolder("vesko-fuzz-files");
        vesko::FileUtils::getInstance().setWorkDirectory(dir);
        return dir + "/";
    }();
    return directory;
}

bool writeFile(const std::string& path, std::string_view bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool inside(const fs::path& path, const std::string& rootText)
{
    std::error_code error;
    const fs::path root = fs::weakly_canonical(rootText, error);
    if (error || root.empty())
        return false;
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

void checkScriptPath(std::string_view path)
{
    auto& files = vesko::FileUtils::getInstance();
    if (!files.isScriptPathAllowed(path))
        return;
    VESKO_FUZZ_CHECK(path.find('\0') == std::string_view::npos);
    if (path.front() != '/') {
        const fs::path normal = fs::path(std::string(path)).lexically_normal();
        VESKO_FUZZ_CHECK(normal.empty() || *normal.begin() != "..");
        return;
    }
    std::error_code error;
    const fs::path real = fs::weakly_canonical(std::string(path), error);
    VESKO_FUZZ_CHECK(!error);
    VESKO_FUZZ_CHECK(inside(real, files.getWorkDirectory())
        || inside(real, vesko::sys_getBundleResourcePath()) || inside(real, platform::Paths::documents())
        || inside(real, platform::Paths::library()) || inside(real, platform::Paths::tmp()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& directory = workDirectory();
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const std::string key(input.take(input.byte() % 32));
    const std::string bytes(input.rest());

    checkScriptPath(bytes);
    // The same text as a path under the work directory, where links and dots meet real folders.
    checkScriptPath(directory + bytes);

    const std::string path = directory + "input";
    if (!writeFile(path, bytes))
        return 0;
    auto& files = vesko::FileUtils::getInstance();
    const vesko::Data binary = files.getFileData(path, vesko::FileUtils::kBinary);
    VESKO_FUZZ_CHECK(binary.view() == bytes);
    const vesko::Data text = files.getFileData(path, 0, kCharsets[mode % std::size(kCharsets)]);
    if (bytes.size() > 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")))
        VESKO_FUZZ_CHECK(vesko::isValidUtf8(text.getChars() ? text.getChars() : "", text.getSize()));

    // Without a key the package is read from its file, which can keep entries of a damaged
    // archive that memory loses (see the zip target); only enciphered packages are compared.
    vesko::PackageList packages;
    if (packages.addPackageWithKey(path, key) && !key.empty()) {
        std::string plain = bytes;
        vesko::rc4Apply(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), key);
        vesko::ZipFile archive;
        VESKO_FUZZ_CHECK(archive.openMemory(plain.data(), plain.size()));
        for (const std::string& name : archive.entryNames()) {
            if (archive.getFileInfo(name).size > (1u << 20))
                continue;
            VESKO_FUZZ_CHECK(packages.hasFile(name));
            const vesko::Data entry = packages.getFileData(name);
            VESKO_FUZZ_CHECK(entry.view() == archive.getFileData(name).view());
        }
    }
    ::unlink(path.c_str());
    return 0;
}
