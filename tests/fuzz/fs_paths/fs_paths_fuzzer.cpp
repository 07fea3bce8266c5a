// The file-system API's path resolution on any script path: "user://" paths under the three
// writable roots and package paths. Whatever resolves must land inside its root, checked on the
// disk with links followed (the work directory holds links that lead out of a root, up a level
// and back in), and a package path must stay relative without climbing. Without roots no
// "user://" path may resolve at all. The entries of a folder that resolves, taken one by one as a
// recursive stat takes them, stay inside the root too.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "rt2/storage/FileSystem.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"

namespace {

namespace fs = std::filesystem;

// A work directory with the five roots and a few traps in the user root.
const std::string& workDirectory()
{
    static const std::string directory = [] {
        const std::string dir = vesko::fuzz::makeWorkFolder("vesko-fuzz-fs");
        vesko::FileSystem::init(dir + "/");
        std::error_code error;
        const std::string user = vesko::FileSystem::userRoot();
        fs::create_directories(user + "sub/deeper", error);
        fs::create_symlink("/", user + "escape", error);
        fs::create_symlink("..", user + "sub/up", error);
        fs::create_symlink("../..", user + "sub/upup", error);
        fs::create_symlink(vesko::FileSystem::cacheRoot(), user + "tocache", error);
        if (FILE* file = std::fopen((user + "file.txt").c_str(), "w"))
            std::fclose(file);
        return dir;
    }();
    return directory;
}

std::string realRootOf(vesko::PathType type)
{
    const std::string* root = nullptr;
    switch (type) {
    case vesko::PathType::User:
        root = &vesko::FileSystem::userRoot();
        break;
    case vesko::PathType::Cache:
        root = &vesko::FileSystem::cacheRoot();
        break;
    case vesko::PathType::Tmp:
        root = &vesko::FileSystem::tmpRoot();
        break;
    default:
        std::abort();
    }
    return fs::canonical(*root).string();
}

bool inside(const fs::path& path, const std::string& root)
{
    const std::string text = path.string();
    return text == root
        || (text.size() > root.size() && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/');
}

// No ".." segment left after lexical normalisation, and not absolute.
bool staysRelative(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    fs::path normal = fs::path(std::string(path)).lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

void check(std::string_view scriptPath)
{
    vesko::ResolvedPath resolved = vesko::FileSystem::resolvePath(scriptPath);
    if (resolved.isWritableRoot()) {
        VESKO_FUZZ_CHECK(vesko::FileSystem::hasRoots());
        std::error_code error;
        fs::path real = fs::weakly_canonical(resolved.diskPath, error);
        // An unreadable path is never opened for a script either way.
        if (!error)
            VESKO_FUZZ_CHECK(inside(real, realRootOf(resolved.type)));
        (void)resolved.isFile();
        (void)resolved.statInfo();
        // A folder's entries, as a recursive stat walks them: each inside the root or refused.
        if (resolved.isDirectory()) {
            for (const fs::directory_entry& entry : fs::directory_iterator(resolved.diskPath, error)) {
                vesko::ResolvedPath child
                    = vesko::FileSystem::resolveEntry(resolved, entry.path().filename().string());
                if (!child.isWritableRoot())
                    continue;
                VESKO_FUZZ_CHECK(child.type == resolved.type);
                std::error_code childError;
                fs::path childReal = fs::weakly_canonical(child.diskPath, childError);
                if (!childError)
                    VESKO_FUZZ_CHECK(inside(childReal, realRootOf(child.type)));
            }
        }
    } else if (resolved.type == vesko::PathType::Package) {
        VESKO_FUZZ_CHECK(staysRelative(resolved.path));
        if (!resolved.diskPath.empty())
            VESKO_FUZZ_CHECK(resolved.diskPath == vesko::FileSystem::packageRoot() + resolved.path);
    }
    const std::string parent = vesko::FileSystem::parentDirectory(scriptPath);
    VESKO_FUZZ_CHECK(scriptPath.substr(0, parent.size()) == parent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& directory = workDirectory();
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    std::string path(input.rest());
    // Short forms of the roots, so that the fuzzer reaches them without spelling them out.
    static const char* const kPrefixes[] = { "", "user://user/", "user://cache/", "user://tmp/", "user://" };
    path.insert(0, kPrefixes[mode % 5]);

    if (mode & 0x80) {
        vesko::FileSystem::reset();
        VESKO_FUZZ_CHECK(!vesko::FileSystem::resolvePath(path).isWritableRoot());
        vesko::FileSystem::init(directory + "/");
        return 0;
    }
    check(path);
    return 0;
}
