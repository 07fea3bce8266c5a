#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

std::mutex& homeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The home is kept absolute: the runtime builds file paths on it and treats a path without a
// leading "/" as relative to the game, not to the process's working folder.
std::string absoluteFolder(std::string path)
{
    if (!path.empty() && path.front() != '/') {
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = absolute.lexically_normal().string();
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string& homeStorage()
{
    static std::string home = [] {
        if (const char* env = std::getenv("VESKO_HOME"); env && *env)
            return absoluteFolder(env);
        if (const char* env = std::getenv("HOME"); env && *env)
            return std::string(env) + "/.vesko";
        return std::string("/tmp/.vesko");
    }();
    return home;
}

std::string folder(const char* relative)
{
    std::string path = Paths::home() + "/" + relative;
    Paths::makeDirectories(path);
    return path;
}

} // namespace

void Paths::setHome(std::string path)
{
    path = absoluteFolder(std::move(path));
    std::lock_guard lock(homeMutex());
    homeStorage() = std::move(path);
}

std::string Paths::home()
{
    std::lock_guard lock(homeMutex());
    return homeStorage();
}

std::string Paths::documents()
{
    return folder("Documents");
}

std::string Paths::library()
{
    return folder("Library");
}

std::string Paths::caches()
{
    return folder("Library/Caches");
}

std::string Paths::preferences()
{
    return folder("Library/Preferences");
}

std::string Paths::tmp()
{
    return folder("tmp");
}

bool Paths::makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Create each missing component in turn; a component made meanwhile by another thread
    // or process counts as made.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            systemLog("Paths: cannot create '" + part + "': " + std::strerror(errno));
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
