/*
 * Counts the holds under a mutex. Releasing the last hold wakes every waiter, and a waiter stops
 * waiting at its time limit even while holds remain.
 */
#include "platform/sys/DeferredLoads.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count { 0 };
};

Holds& holds()
{
    static Holds state;
    return state;
}

} // namespace

void holdDeferrableLoads()
{
    Holds& state = holds();
    std::lock_guard lock(state.mutex);
    ++state.count;
}

void releaseDeferrableLoads()
{
    Holds& state = holds();
    {
        std::lock_guard lock(state.mutex);
        // A release without a matching hold leaves the count at zero rather than below it.
        if (state.count > 0)
            --state.count;
        if (state.count > 0)
            return;
    }
    state.released.notify_all();
}

void waitForDeferrableLoads(std::chrono::milliseconds limit)
{
    Holds& state = holds();
    std::unique_lock lock(state.mutex);
    state.released.wait_for(lock, limit, [&] { return state.count == 0; });
}

} // namespace platform
