#pragma once

#include <optional>
#include <string>

// A game packaged as a zip file (run modes 1 and 2), named by --url as a local path, a file URL
// or an http(s) URL. The runtime mounts packages from local files only: one from the network is
// downloaded first. The run mode comes from the package itself (a page of its own, index.html:
// mode 2; a game.js alone: mode 1) unless the option runtime.mode names one.
struct GamePackage {
    // The local file the runtime mounts.
    std::string path;
    int mode { 1 };
    // Where a downloaded package was put (removed with the package); empty for a local one.
    std::string downloadFolder;

    GamePackage() = default;
    GamePackage(const GamePackage&) = delete;
    GamePackage& operator=(const GamePackage&) = delete;
    ~GamePackage();
};

// Whether --url names a package: its path ends in ".zip" (before a query or fragment).
bool namesGamePackage(const std::string& url);

// What prepareGamePackage found wrong: a path that is not there (a mistake in the command
// line), or a package that cannot be had or used (a failed load).
enum class PackageProblem { None, BadPath, LoadFailed };

// Finds, downloads and opens the package; `mode` is the option's run mode when one was given.
// The reason in `error` otherwise.
PackageProblem prepareGamePackage(
    const std::string& url, std::optional<int> mode, GamePackage& package, std::string& error);
