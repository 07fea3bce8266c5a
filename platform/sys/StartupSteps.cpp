#include "platform/sys/StartupSteps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct StartupClock {
    bool enabled { std::getenv("VESKO_STARTUP_STEPS") != nullptr };
    Clock::time_point start { Clock::now() };
};

const StartupClock& startupClock()
{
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

} // namespace platform
