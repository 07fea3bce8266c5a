#include "app/RunPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/AppShellSettings.h"

namespace fs = std::filesystem;

namespace {

// The file a path names, through links and ".." (it need not exist).
fs::path resolvedPath(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

} // namespace

bool checkOutputPath(const std::string& option, const std::string& path, std::string& error)
{
    auto fail = [&](const std::string& reason) {
        error = option + ": " + reason;
        return false;
    };
    struct stat info { };
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return fail(path + " is a folder, not a file");
    if (exists && !S_ISREG(info.st_mode))
        return fail(path + " is not a regular file");
    std::error_code ec;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return fail("the folder " + folder.string() + " does not exist");
    // Opened as the run will open it, without changing what is there: a file of its own is
    // made and removed again, an existing file is opened for appending.
    const int fd = exists ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                          : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
    if (!exists)
        ::unlink(path.c_str());
    return true;
}

bool checkRunPaths(const AppShellSettings& settings, std::string& error)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        { "--screenshot", &settings.screenshotPath },
        { "--report", &settings.reportPath },
        { "--audio-out", &settings.audioOutPath },
    };
    // Each file once: two outputs on one file would leave only the last one written, and an
    // output over the event file would destroy the input.
    std::vector<std::pair<std::string, fs::path>> named;
    if (!settings.inputPath.empty())
        named.emplace_back("--input", resolvedPath(settings.inputPath));
    for (const auto& [option, path] : outputs) {
        if (path->empty())
            continue;
        if (!checkOutputPath(option, *path, error))
            return false;
        fs::path resolved = resolvedPath(*path);
        for (const auto& [other, otherPath] : named) {
            if (otherPath == resolved) {
                error = std::string(option) + " and " + other + " name the same file " + *path;
                return false;
            }
        }
        named.emplace_back(option, std::move(resolved));
    }
    return true;
}
