/*
 * Counts open holds under a mutex, and the last release wakes every waiter. Waiters test the count
 * under the same mutex, so a release between their test and their wait is not missed. The wait has
 * no time limit.
 */
#include "platform/sys/LibraryLoadOrder.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int open { 0 };
};

// Never destroyed: a worker may release its hold while the process exits.
Holds& holds()
{
    static Holds* instance = new Holds;
    return *instance;
}

} // namespace

void holdLaterLibraryLoads()
{
    Holds& state = holds();
    std::lock_guard lock(state.mutex);
    ++state.open;
}

void releaseLaterLibraryLoads()
{
    Holds& state = holds();
    {
        std::lock_guard lock(state.mutex);
        // A release without a hold is ignored, so the count never goes below zero.
        if (state.open == 0)
            return;
        if (--state.open > 0)
            return;
    }
    state.released.notify_all();
}

void waitForEarlierLibraryLoads()
{
    Holds& state = holds();
    std::unique_lock lock(state.mutex);
    state.released.wait(lock, [&state] { return state.open == 0; });
}

} // namespace platform
