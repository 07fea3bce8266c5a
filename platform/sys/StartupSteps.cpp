/*
 * Times start-up steps against one steady-clock origin and counts mapped shared objects, printing
 * both to stderr only when VESKO_STARTUP_STEPS is set. The first call to either printing function
 * reads the environment and takes the origin, so the first step reads near zero.
 */
#include "platform/sys/StartupSteps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct StartupClock {
    bool enabled { std::getenv("VESKO_STARTUP_STEPS") != nullptr };
    Clock::time_point start { Clock::now() };
};

const StartupClock& startupClock()
{
    // A function-local static is initialised once even when threads race to the first call, which
    // lets startupStep run on any thread.
    static const StartupClock clock;
    return clock;
}

} // namespace

void startupStep(std::string_view name)
{
    const StartupClock& clock = startupClock();
    if (!clock.enabled)
        return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - clock.start).count();
    std::fprintf(stderr, "startup-step %.*s %.3f\n", static_cast<int>(name.size()), name.data(), ms);
}

int mappedSharedObjectCount()
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return -1;
    std::set<std::string> files;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        // The path is the last field and the only one that starts with a slash.
        const char* path = std::strchr(line, '/');
        if (!path)
            continue;
        // Trailing newline and spaces are stripped so a file's many mappings collapse into one set
        // entry.
        std::string file(path);
        while (!file.empty() && (file.back() == '\n' || file.back() == ' '))
            file.pop_back();
        const size_t slash = file.rfind('/');
        // Searching from the last slash looks only at the file name, so versioned names like
        // libx.so.6 count but a directory containing ".so" does not.
        if (file.find(".so", slash) != std::string::npos)
            files.insert(std::move(file));
    }
    std::fclose(maps);
    return static_cast<int>(files.size());
}

void startupSharedObjects(std::string_view name)
{
    if (!startupClock().enabled)
        return;
    std::fprintf(stderr, "startup-maps %.*s %d\n", static_cast<int>(name.size()), name.data(),
        mappedSharedObjectCount());
}

} // namespace platform
