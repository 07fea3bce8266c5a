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

TEST(Memory, ResidentMemoryIsAPartOfPhysicalMemory)
{
    uint64_t resident = platform::residentMemoryBytes();
    uint64_t physical = platform::physicalMemoryBytes();
    EXPECT_GT(resident, 0u);
    EXPECT_GT(physical, resident);
}
