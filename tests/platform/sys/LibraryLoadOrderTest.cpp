#include "platform/sys/LibraryLoadOrder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// A load that can wait goes on at once when nothing holds it back, and waits for the last of
// nested holds otherwise, whichever thread releases them; a release without a hold changes
// nothing.
TEST(LibraryLoadOrder, ALaterLoadWaitsForEveryHold)
{
    platform::waitForEarlierLibraryLoads();
    platform::releaseLaterLibraryLoads();
    platform::waitForEarlierLibraryLoads();

    platform::holdLaterLibraryLoads();
    platform::holdLaterLibraryLoads();
    std::atomic<bool> loaded { false };
    std::thread later([&loaded] {
        platform::waitForEarlierLibraryLoads();
        loaded = true;
    });
    std::thread([] { platform::releaseLaterLibraryLoads(); }).join();
    EXPECT_FALSE(loaded);
    platform::releaseLaterLibraryLoads();
    later.join();
    EXPECT_TRUE(loaded);
    platform::waitForEarlierLibraryLoads();
}
