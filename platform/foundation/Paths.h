#pragma once

#include <string>

namespace platform {

// The app's folders under one home folder: Documents, Library (with Caches and Preferences)
// and tmp. The home comes from $VESKO_HOME, else $HOME/.vesko; tests set it. A relative home is
// taken from the working folder, so the home is always absolute. Each folder is
// created on demand when asked for (a failure is logged; the path is returned anyway so the
// caller's own file operation reports it). Any thread.
class Paths {
public:
    static void setHome(std::string path);
    static std::string home();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string tmp();

    // Creates a folder and its missing parents; true when it exists afterwards.
    static bool makeDirectories(const std::string& path);
};

} // namespace platform
