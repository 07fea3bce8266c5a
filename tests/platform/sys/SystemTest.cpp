#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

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

// A thread names itself while another thread is inside a library's load, which holds the
// dynamic loader's lock (as the GL driver's load does at start-up): naming takes nothing of the
// loader's, so it ends before the load does.
TEST(Thread, NamingItselfDoesNotWaitForALibraryLoad)
{
    int inside[2];
    int release[2];
    ASSERT_EQ(pipe(inside), 0);
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(dup2(inside[1], VESKO_HELD_LOAD_INSIDE_FD), VESKO_HELD_LOAD_INSIDE_FD);
    ASSERT_EQ(dup2(release[0], VESKO_HELD_LOAD_RELEASE_FD), VESKO_HELD_LOAD_RELEASE_FD);

    // The naming thread is there before the load begins: starting a thread may wait for it.
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    bool named = false;
    std::string name;
    std::thread namer([&] {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return go; });
        }
        platform::setThreadName("named during a load");
        const std::string got = platform::currentThreadName();
        std::lock_guard lock(mutex);
        name = got;
        named = true;
        changed.notify_all();
    });
    void* library = nullptr;
    std::thread loader([&] { library = dlopen(VESKO_HELD_LOAD_MODULE, RTLD_NOW | RTLD_LOCAL); });

    pollfd loading { inside[0], POLLIN, 0 };
    const bool loadBegun = poll(&loading, 1, 30000) == 1;
    bool namedDuringTheLoad = false;
    {
        std::unique_lock lock(mutex);
        go = true;
        changed.notify_all();
        if (loadBegun)
            namedDuringTheLoad = changed.wait_for(lock, std::chrono::seconds(30), [&] { return named; });
    }
    const char byte = 1;
    EXPECT_EQ(write(release[1], &byte, 1), 1);
    loader.join();
    namer.join();
    EXPECT_TRUE(loadBegun);
    EXPECT_TRUE(namedDuringTheLoad);
    EXPECT_EQ(name, "named during a load");
    ASSERT_NE(library, nullptr) << dlerror();
    dlclose(library);
    for (int fd : { inside[0], inside[1], release[0], release[1], VESKO_HELD_LOAD_INSIDE_FD,
             VESKO_HELD_LOAD_RELEASE_FD })
        close(fd);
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

TEST(Thread, TheIdleClassMovesTheCallingThreadAlone)
{
    bool moved = false;
    bool idle = false;
    std::thread worker([&] {
        moved = platform::runCurrentThreadOnlyWhenIdle();
        idle = platform::currentThreadRunsOnlyWhenIdle();
    });
    worker.join();
    EXPECT_TRUE(moved);
    EXPECT_TRUE(idle);
    EXPECT_FALSE(platform::currentThreadRunsOnlyWhenIdle());
}

// A thread lowered (in nice steps, or into the idle class) is raised back by another thread where
// the system allows it (privileges, or a nice limit that reaches): it then runs at the usual
// class and the given value; where refused, it runs on as it was.
TEST(Thread, AnotherThreadRaisesALoweredThreadBackWhereAllowed)
{
    const int mainNice = platform::currentThreadNice();
    for (bool idleClass : { false, true }) {
        std::mutex mutex;
        std::condition_variable changed;
        int threadId = 0;
        bool raised = false;
        bool done = false;
        int niceAfter = -100;
        bool idleAfter = true;
        std::thread worker([&] {
            platform::lowerCurrentThreadPriority(5);
            if (idleClass)
                platform::runCurrentThreadOnlyWhenIdle();
            std::unique_lock<std::mutex> lock(mutex);
            threadId = platform::currentThreadId();
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            niceAfter = platform::currentThreadNice();
            idleAfter = platform::currentThreadRunsOnlyWhenIdle();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return threadId != 0; });
            raised = platform::setThreadNice(threadId, mainNice);
            done = true;
        }
        changed.notify_all();
        worker.join();
        if (raised) {
            EXPECT_EQ(niceAfter, mainNice) << (idleClass ? "from the idle class" : "from nice steps");
            EXPECT_FALSE(idleAfter);
        } else {
            EXPECT_EQ(niceAfter, std::min(19, mainNice + 5)) << "refused, and left as it was";
        }
    }
    EXPECT_FALSE(platform::setThreadNice(0, 0)) << "no thread";
}

TEST(Thread, UsableProcessorsFollowTheThreadsAffinity)
{
    const int all = platform::usableProcessorCount();
    ASSERT_GE(all, 1);
    int narrowed = 0;
    std::thread worker([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0)
            return;
        // Only the first processor of those allowed.
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            narrowed = platform::usableProcessorCount();
    });
    worker.join();
    EXPECT_EQ(narrowed, 1);
    EXPECT_EQ(platform::usableProcessorCount(), all);
}

// A thread's processor time and its time waiting for a processor are its own and in seconds:
// together never more than the time that passed while it ran.
TEST(Thread, ProcessorAndRunQueueTimesAreTheThreadsOwnInSeconds)
{
    double cpu = 0;
    double waited = -1;
    double wall = 0;
    std::thread worker([&] {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = platform::currentThreadCpuSeconds();
        const double waitStart = platform::currentThreadRunQueueWaitSeconds();
        volatile uint64_t spin = 0;
        while (platform::currentThreadCpuSeconds() - cpuStart < 0.02
            && std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(60))
            spin = spin + 1;
        cpu = platform::currentThreadCpuSeconds() - cpuStart;
        waited = platform::currentThreadRunQueueWaitSeconds() - waitStart;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    });
    worker.join();
    EXPECT_GE(cpu, 0.02);
    EXPECT_GE(waited, 0);
    EXPECT_LE(cpu + waited, wall + 0.005);
}

TEST(Memory, ResidentMemoryIsAPartOfPhysicalMemory)
{
    uint64_t resident = platform::residentMemoryBytes();
    uint64_t physical = platform::physicalMemoryBytes();
    EXPECT_GT(resident, 0u);
    EXPECT_GT(physical, resident);
}

// The heap's growth since the last call is made resident without touching what it holds; a
// heap that shrank is followed. The sanitizers' allocators take no memory from the break, so
// the test moves it itself (and between its moves calls nothing that allocates).
TEST(Memory, WhatTheHeapGrewByIsResidentWithItsContentsKept)
{
    const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 64;
    platform::populateHeapGrowth();
    auto* const grown = static_cast<char*>(::sbrk(static_cast<intptr_t>(kPages * pageSize)));
    ASSERT_NE(grown, reinterpret_cast<char*>(-1));
    char* const firstWhole
        = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(grown) + pageSize - 1) & ~(pageSize - 1));
    constexpr size_t wholePages = kPages - 1;
    firstWhole[0] = 42;
    std::array<unsigned char, wholePages> before {};
    const bool beforeRead = ::mincore(firstWhole, wholePages * pageSize, before.data()) == 0;
    platform::populateHeapGrowth();
    std::array<unsigned char, wholePages> after {};
    const bool afterRead = ::mincore(firstWhole, wholePages * pageSize, after.data()) == 0;
    const char kept = firstWhole[0];
    ::sbrk(-static_cast<intptr_t>(kPages * pageSize));
    // The heap is smaller again: the next call takes the new end without populating anything.
    platform::populateHeapGrowth();

    ASSERT_TRUE(beforeRead);
    ASSERT_TRUE(afterRead);
    const auto resident = [](const std::array<unsigned char, wholePages>& pages) {
        return std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; });
    };
    // Only the page written was there before.
    EXPECT_EQ(resident(before), 1);
    EXPECT_EQ(resident(after), static_cast<long>(wholePages));
    EXPECT_EQ(kept, 42);
}

// The heap is trimmed only when asked (a navigation tore a document down), not in the frame that
// asked, before the old document's objects are collected, and at most once a second however
// often navigations ask: a trim hands back pages that the next frames fault in again.
TEST(Memory, TheHeapIsTrimmedWhenAskedAndNotEveryFrame)
{
    using Clock = std::chrono::steady_clock;
    auto trimWithin = [](Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!platform::trimHeapWhenAsked()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    EXPECT_FALSE(trimWithin(std::chrono::milliseconds(0))) << "not asked";
    platform::askHeapTrim();
    EXPECT_FALSE(platform::trimHeapWhenAsked()) << "asked just now";
    ASSERT_TRUE(trimWithin(std::chrono::seconds(10)));
    const auto firstTrim = Clock::now();
    EXPECT_FALSE(platform::trimHeapWhenAsked()) << "not asked again";
    platform::askHeapTrim();
    platform::askHeapTrim();
    ASSERT_TRUE(trimWithin(std::chrono::seconds(10)));
    // The trims' times are kept in whole milliseconds and the first was read here a moment after
    // it ran: the gap seen here may fall short of the second by less than two of them.
    EXPECT_GE(Clock::now() - firstTrim, std::chrono::milliseconds(998));
    EXPECT_FALSE(platform::trimHeapWhenAsked()) << "two asks, one trim";
}
