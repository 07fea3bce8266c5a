#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vesko::fuzz {

// A fresh folder "/tmp/<prefix>-XXXXXX" for a target that needs files, removed when the process
// ends: the corpora are replayed in every test run. Aborts when none can be made. One per process.
inline std::string makeWorkFolder(const char* prefix)
{
    std::string path = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(path.data()))
        std::abort();
    static std::string folder;
    folder = path;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    });
    return path;
}

} // namespace vesko::fuzz
