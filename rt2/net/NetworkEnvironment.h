#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"

namespace vesko {

// What the network manager and its cache need from the native context around them: runtime
// options, the work directory, the run mode, the opened packages and the app bundle, the FPS
// board's log, the main-thread queue and the clock. The defaults use the runtime's file
// utilities, the app bundle, the task system's main-thread queue and the system clock, so the
// native context supplies only its options, run mode and FPS board; tests supply their own
// folders and a fixed clock.
class NetworkEnvironment {
public:
    virtual ~NetworkEnvironment() = default;

    // A runtime option ("defaultTimeout", "preloadPath", "assetsRoot"); "" when absent.
    virtual std::string option(std::string_view key) const = 0;
    // The work directory, ending in "/": downloads are cached below it.
    virtual std::string workDirectory() const;
    // The native context's run mode: 0 web game, 1 and 2 package-based.
    virtual RunMode runMode() const { return RunMode::Web; }

    // Whether an opened package holds the entry (a path relative to the game root).
    virtual bool packageHasEntry(std::string_view entry) const;
    // Whether the app bundle's resource folder holds a regular file at the relative path.
    virtual bool bundleHasFile(std::string_view relativePath) const;
    // Drops every opened package (the cache's reset at stop).
    virtual void closePackages();

    // A line for the FPS board's log (type 2: network problems).
    virtual void logToFpsBoard(int type, std::string_view text) { }

    // A resource that did not load: answered with an error status (400 or more), timed out or
    // failed on the network (an abort is no failure). Called where the request completes, once
    // per request, before its listener hears of it.
    struct FailedResource {
        std::string url;
        long status { 0 }; // the HTTP status; 0 when no answer came
        std::string error; // the network's reason when no answer came; "" otherwise
        std::string initiator; // what asked (RequestInfo::initiator)
    };
    virtual void resourceFailed(const FailedResource& failure) { }

    // Queues a function for the main thread; the default is the task system's main-thread queue.
    virtual void postToMainLoop(std::function<void()> function);

    // Seconds since 1970, for the cache's freshness rules.
    virtual int64_t now() const { return static_cast<int64_t>(std::time(nullptr)); }

    // When a synchronous request still waiting is given up (aborted), on the steady clock; none
    // by default. A host that must stop on time (the runner's run end) sets it, as the page's
    // thread can do nothing else while it waits.
    virtual std::optional<std::chrono::steady_clock::time_point> syncWaitEnd() const { return std::nullopt; }
};

} // namespace vesko
