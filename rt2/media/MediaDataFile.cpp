#include "rt2/media/MediaDataFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/Md5.h"

namespace vesko {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = "lock";

struct StoredFile {
    int holders { 0 };
    uint64_t size { 0 };
};

struct RunFolder {
    std::mutex lock;
    std::string folder; // this run's, made on the first store
    int lockFile { -1 };
    std::string swept; // the temporary directory last swept
    uint64_t bytes { 0 };
    uint64_t bound { kMediaDataRunBytes };
    std::map<std::string, StoredFile> files; // by path
};

RunFolder& run()
{
    // Never destroyed: the exit handler below still reads it after static destructors ran.
    static RunFolder* folder = new RunFolder;
    return *folder;
}

fs::path mediaDataRoot()
{
    return fs::path(platform::Paths::tmp()) / "media-data";
}

// A folder of a run that ended: no process holds its lock. Files of the flat layout that runs
// before per-run folders wrote, and half-written files, are left-overs too.
void sweepLocked(RunFolder& state)
{
    std::error_code error;
    const fs::path root = mediaDataRoot();
    state.swept = root.string();
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        if (!state.folder.empty() && entry == fs::path(state.folder))
            continue;
        std::error_code ignored;
        if (!it->is_directory(ignored)) {
            fs::remove(entry, ignored);
            continue;
        }
        const int fd = ::open((entry / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // a running process holds it
            continue;
        }
        fs::remove_all(entry, ignored);
        if (fd >= 0)
            ::close(fd);
    }
}

void removeRunFolderAtExit()
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.folder.empty())
        return;
    std::error_code ignored;
    fs::remove_all(state.folder, ignored);
    if (state.lockFile >= 0)
        ::close(state.lockFile);
    state.lockFile = -1;
}

bool makeRunFolderLocked(RunFolder& state)
{
    std::error_code error;
    const fs::path folder = mediaDataRoot() / ("run-" + std::to_string(::getpid()));
    // The folder stays while the temporary directory does (a host, or a test, may move the
    // runtime's home within one process: its files then belong to the home that went).
    if (!state.folder.empty() && fs::path(state.folder) == folder && fs::is_directory(folder, error))
        return true;
    if (state.lockFile >= 0)
        ::close(state.lockFile);
    state.lockFile = -1;
    state.files.clear();
    state.bytes = 0;
    state.folder.clear();
    fs::remove_all(folder, error); // a run of an earlier process with this id
    fs::create_directories(folder, error);
    if (error)
        return false;
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    state.lockFile = fd;
    state.folder = folder.string();
    static const bool exitHandler = std::atexit(removeRunFolderAtExit) == 0;
    (void)exitHandler;
    return true;
}

std::string digestName(const uint8_t* bytes, size_t size)
{
    Md5 md5;
    md5.update(bytes, size);
    uint8_t digest[Md5::kDigestSize];
    md5.finish(digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

} // namespace

std::string storeMediaData(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0)
        return {};
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.swept != mediaDataRoot().string())
        sweepLocked(state);
    if (!makeRunFolderLocked(state))
        return {};
    const std::string path = (fs::path(state.folder) / digestName(bytes, size)).string();
    if (auto it = state.files.find(path); it != state.files.end()) {
        ++it->second.holders;
        return path;
    }
    if (size > state.bound || state.bytes > state.bound - size)
        return {};
    // Written whole under another name first: a reader never sees half a file.
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return {};
    bool ok = std::fwrite(bytes, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return {};
    }
    state.files[path] = StoredFile { 1, size };
    state.bytes += size;
    return path;
}

void releaseMediaData(const std::string& path)
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.files.find(path);
    if (it == state.files.end())
        return;
    if (--it->second.holders > 0)
        return;
    // A player that still has the file open reads on; the name is gone.
    std::remove(path.c_str());
    state.bytes -= it->second.size;
    state.files.erase(it);
}

void sweepMediaData()
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    sweepLocked(state);
}

std::string mediaDataRunFolder()
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.folder;
}

uint64_t mediaDataRunBytes()
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.bytes;
}

void setMediaDataRunBound(uint64_t bytes)
{
    RunFolder& state = run();
    std::lock_guard<std::mutex> guard(state.lock);
    state.bound = bytes ? bytes : kMediaDataRunBytes;
}

} // namespace vesko
