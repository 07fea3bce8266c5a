#include <algorithm>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>

#include "platform/sys/Memory.h"
#include "platform/sys/Thread.h"

TEST(Thread, LongNamesAreKeptWhileTheSystemGetsFifteenBytes)
{
    std::string full;
    std::string system;
    std::thread worker([&] {
        platform::setThreadName("VeskoAsyncTask-with-a-long-tail");
        full = platform::currentThreadName();
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        system = buffer;
    });
    worker.join();
    EXPECT_EQ(full, "VeskoAsyncTask-with-a-long-tail");
    EXPECT_EQ(system, "VeskoAsyncTask-");
}

TEST(Thread, LoweringThePriorityMovesTheCallingThreadAloneAndStopsAtTheLowest)
{
    const int mainNice = platform::currentThreadNice();
    int lowered = -100;
    int bottom = -100;
    std::thread worker([&] {
        if (!platform::lowerCurrentThreadPriority(3))
            return;
        lowered = platform::currentThreadNice();
        if (platform::lowerCurrentThreadPriority(40))
            bottom = platform::currentThreadNice();
    });
    worker.join();
    EXPECT_EQ(lowered, std::min(19, mainNice + 3));
    EXPECT_EQ(bottom, 19);
    EXPECT_EQ(platform::currentThreadNice(), mainNice);
}

TEST(Memory, ResidentMemoryIsAPartOfPhysicalMemory)
{
    uint64_t resident = platform::residentMemoryBytes();
    uint64_t physical = platform::physicalMemoryBytes();
    EXPECT_GT(resident, 0u);
    EXPECT_GT(physical, resident);
}
