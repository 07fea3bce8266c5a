/*
 * Keeps two process-wide states behind their own mutexes. The wall clock reads the system clock,
 * or, once pinned, an epoch advanced by the main run loop's clock. random32 draws from a seeded
 * mt19937 unless a test has installed a function of its own.
 */
#include "platform/foundation/WallClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

struct ClockState {
    std::mutex mutex;
    bool pinned { false };
    double epoch { 0 };
    double loopTimeAtEpoch { 0 };
};

ClockState& clockState()
{
    static ClockState state;
    return state;
}

struct RandomState {
    std::mutex mutex;
    std::function<uint32_t()> source;
    std::mt19937 engine { std::random_device {}() };
};

RandomState& randomState()
{
    static RandomState state;
    return state;
}

} // namespace

double wallClockNow()
{
    ClockState& state = clockState();
    {
        std::lock_guard lock(state.mutex);
        // Example: an epoch of 1000 set at loop time 5 reads 1002.5 at loop time 7.5.
        if (state.pinned)
            return state.epoch + (RunLoop::main().now() - state.loopTimeAtEpoch);
    }
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since1970).count();
}

void setWallClockEpoch(double secondsSince1970)
{
    // NaN or an infinite value leaves the clock as it is.
    if (!std::isfinite(secondsSince1970))
        return;
    ClockState& state = clockState();
    std::lock_guard lock(state.mutex);
    state.pinned = true;
    state.epoch = secondsSince1970;
    state.loopTimeAtEpoch = RunLoop::main().now();
}

void useSystemWallClock()
{
    ClockState& state = clockState();
    std::lock_guard lock(state.mutex);
    state.pinned = false;
}

uint32_t random32()
{
    RandomState& state = randomState();
    std::function<uint32_t()> source;
    {
        std::lock_guard lock(state.mutex);
        // The default engine is drawn under the lock, since mt19937 has no locking of its own.
        if (!state.source)
            return static_cast<uint32_t>(state.engine());
        source = state.source;
    }
    // Outside the lock: a test's source may itself be anything.
    return source();
}

std::function<uint32_t()> setRandomSource(std::function<uint32_t()> source)
{
    RandomState& state = randomState();
    std::lock_guard lock(state.mutex);
    // After the swap the parameter holds the previous source, which is returned; passing an empty
    // function restores the default engine.
    std::swap(state.source, source);
    return source;
}

} // namespace platform
