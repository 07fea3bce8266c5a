#include "rt2/core/AsyncTaskSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Thread.h"
#include "tests/support/Gate.h"
#include "tests/support/PumpUntil.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;

// The task system only keeps its owner; any non-null pointer stands for a context here.
NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<NativeContext*>(&context);
}

// Waits (without asserting any duration) until `done` holds, optionally draining the
// main-thread queue like the frame loop does. Gives up after a generous limit.
template <typename Predicate> bool waitUntil(Predicate done, bool pumpMainQueue = false)
{
    return test::pumpUntil(
        done, pumpMainQueue ? std::function<void()>([] { AsyncTaskSystem::runMainQueue(); }) : nullptr, 60s);
}

using test::Gate;

class AsyncTaskSystemTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AsyncTaskSystem::holdWorkers(false);
        AsyncTaskSystem::destroyPool();
    }
};

TEST_F(AsyncTaskSystemTest, WorkRunsOnNamedLowerPriorityWorkerAndCompletionOnMainThread)
{
    const int mainNice = platform::currentThreadNice();
    AsyncTaskSystem system(fakeOwner());
    ASSERT_TRUE(system.init());

    std::string workerName;
    int workerNice = -100;
    bool workerIdleClass = false;
    std::thread::id workerThread;
    std::thread::id completionThread;
    int payload = 7;
    void* completedWith = nullptr;
    std::atomic<bool> completed { false };
    AsyncTaskSystem::runAsync(
        [&](void* data) {
            completionThread = std::this_thread::get_id();
            completedWith = data;
            completed = true;
        },
        &payload,
        [&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            workerName = name;
            workerThread = std::this_thread::get_id();
            workerNice = platform::currentThreadNice();
            workerIdleClass = platform::currentThreadRunsOnlyWhenIdle();
        });

    ASSERT_TRUE(waitUntil([&] { return completed.load(); }, true));
    EXPECT_EQ(workerName, "VeskoAsyncTask");
    // Below the thread that made the pool, which keeps its own priority.
    EXPECT_EQ(workerNice, std::min(19, mainNice + AsyncTaskSystem::kWorkerNiceSteps));
    EXPECT_EQ(workerIdleClass, platform::usableProcessorCount() > 1);
    EXPECT_EQ(platform::currentThreadNice(), mainNice);
    EXPECT_FALSE(platform::currentThreadRunsOnlyWhenIdle());
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(completionThread, std::this_thread::get_id());
    EXPECT_EQ(completedWith, &payload);
}

// Work a page waits for runs on a worker of its own at the main thread's priority, even while
// every other worker is busy; other work never goes there.
TEST_F(AsyncTaskSystemTest, WaitedWorkRunsOnItsOwnWorkerAtTheMainThreadsPriority)
{
    const int mainNice = platform::currentThreadNice();
    AsyncTaskSystem system(fakeOwner());
    ASSERT_TRUE(system.init());
    Gate busy;
    // Opened on every way out, so that the pool's teardown does not wait on a held worker.
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener { busy };
    std::atomic<int> started { 0 };
    for (int i = 0; i < AsyncTaskSystem::kWorkerCount + 1; ++i) {
        AsyncTaskSystem::runAsync(
            [&] {
                ++started;
                busy.wait();
            },
            nullptr);
    }
    ASSERT_TRUE(waitUntil([&] { return started.load() == AsyncTaskSystem::kWorkerCount; }));

    std::string workerName;
    int workerNice = -100;
    bool workerIdleClass = true;
    bool completed = false;
    AsyncTaskSystem::runAsyncWaited(
        [&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            workerName = name;
            workerNice = platform::currentThreadNice();
            workerIdleClass = platform::currentThreadRunsOnlyWhenIdle();
        },
        [&] { completed = true; });
    ASSERT_TRUE(waitUntil([&] { return completed; }, true));
    EXPECT_EQ(workerName, "VeskoWaitedTask");
    EXPECT_EQ(workerNice, mainNice);
    EXPECT_FALSE(workerIdleClass);
    // The fifth plain task still waits behind the four busy workers.
    EXPECT_EQ(started.load(), AsyncTaskSystem::kWorkerCount);
    busy.open();
    EXPECT_TRUE(waitUntil([&] { return started.load() == AsyncTaskSystem::kWorkerCount + 1; }));
}

TEST_F(AsyncTaskSystemTest, EmptyCompletionStillRunsWorkAndPostsNothing)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    std::atomic<bool> worked { false };
    AsyncTaskSystem::runAsync(AsyncTaskSystem::Completion(), nullptr, [&] { worked = true; });
    ASSERT_TRUE(waitUntil([&] { return worked.load(); }));

    // The only thing on the main queue afterwards is our own marker.
    std::vector<int> ran;
    AsyncTaskSystem::postToMainLoop([&] { ran.push_back(1); });
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(ran, std::vector<int>({ 1 }));
}

TEST_F(AsyncTaskSystemTest, TasksGoToTheLeastLoadedWorkerEarliestFirst)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();

    std::mutex mutex;
    std::vector<std::thread::id> ranOn(6);
    std::atomic<int> done { 0 };
    auto post = [&](size_t slot) {
        AsyncTaskSystem::runAsync(
            [&, slot] {
                std::lock_guard lock(mutex);
                ranOn[slot] = std::this_thread::get_id();
                ++done;
            },
            nullptr);
    };

    // Held workers leave their queues alone, so the queue lengths are exactly what the
    // posts made them.
    AsyncTaskSystem::holdWorkers(true);
    for (size_t slot = 0; slot < 5; ++slot)
        post(slot);
    AsyncTaskSystem::holdWorkers(false);
    ASSERT_TRUE(waitUntil([&] { return done == 5; }));

    auto snapshot = [&] {
        std::lock_guard lock(mutex);
        return ranOn;
    };
    auto first = snapshot();
    for (size_t a = 0; a < 4; ++a) {
        for (size_t b = a + 1; b < 4; ++b)
            EXPECT_NE(first[a], first[b]) << "tasks " << a << " and " << b;
    }
    EXPECT_EQ(first[4], first[0]) << "the fifth task goes back to the first worker";

    // Every queue is empty again: the first worker wins once more, not the next in turn.
    ASSERT_TRUE(waitUntil([] { return AsyncTaskSystem::isIdle(); }));
    AsyncTaskSystem::holdWorkers(true);
    post(5);
    AsyncTaskSystem::holdWorkers(false);
    ASSERT_TRUE(waitUntil([&] { return done == 6; }));
    EXPECT_EQ(snapshot()[5], first[0]);
}

TEST_F(AsyncTaskSystemTest, ATaskDoesNotQueueBehindARunningOneWhileAWorkerIdles)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    Gate gate;
    std::atomic<bool> longStarted { false };
    std::atomic<bool> shortRan { false };
    AsyncTaskSystem::runAsync(
        [&] {
            longStarted = true;
            gate.wait();
        },
        nullptr);
    ASSERT_TRUE(waitUntil([&] { return longStarted.load(); }));
    AsyncTaskSystem::runAsync([&] { shortRan = true; }, nullptr);
    const bool ranBeside = waitUntil([&] { return shortRan.load(); });
    gate.open();
    EXPECT_TRUE(ranBeside);
    ASSERT_TRUE(waitUntil([] { return AsyncTaskSystem::isIdle(); }));
}

TEST_F(AsyncTaskSystemTest, DrainGivesWayToAPostInProgressAndTheNextPostWakesTheHost)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    std::atomic<int> wakes { 0 };
    AsyncTaskSystem::setMainQueueWaker([&] { ++wakes; });
    std::vector<int> ran;
    AsyncTaskSystem::postToMainLoop([&] { ran.push_back(1); });
    ASSERT_EQ(wakes.load(), 1);

    Gate held;
    Gate release;
    std::thread poster([&] {
        AsyncTaskSystem::holdMainQueueLock([&] {
            held.open();
            release.wait();
        });
        // The queue is not empty, but the drain gave way: this post wakes the host again.
        AsyncTaskSystem::postToMainLoop([&] { ran.push_back(2); });
    });
    held.wait();
    AsyncTaskSystem::runMainQueue();
    const std::vector<int> ranWhileHeld = ran;
    release.open();
    poster.join();
    AsyncTaskSystem::setMainQueueWaker({});

    EXPECT_TRUE(ranWhileHeld.empty());
    EXPECT_EQ(wakes.load(), 2);
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(ran, (std::vector<int> { 1, 2 }));
}

TEST_F(AsyncTaskSystemTest, MainQueueRunsInOrderAndPostsFromWithinJoinTheSameUpdate)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    std::vector<int> order;
    AsyncTaskSystem::postToMainLoop([&] {
        order.push_back(1);
        AsyncTaskSystem::postToMainLoop([&] { order.push_back(3); });
    });
    AsyncTaskSystem::postToMainLoop([&] { order.push_back(2); });
    AsyncTaskSystem::postToMainLoop(AsyncTaskSystem::MainFunction()); // ignored

    // A budget no batch can exhaust: the second batch runs in the same update.
    AsyncTaskSystem::runMainQueue(std::chrono::hours(1));
    EXPECT_EQ(order, std::vector<int>({ 1, 2, 3 }));
}

// The host is woken when the queue gets work while it was empty, and when its waker comes while
// work waits already (as a download that finished before the host was ready).
TEST_F(AsyncTaskSystemTest, TheWakerIsCalledForWorkThatArrivedBeforeIt)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    int wakes = 0;
    AsyncTaskSystem::postToMainLoop([] {});
    AsyncTaskSystem::postToMainLoop([] {});
    AsyncTaskSystem::setMainQueueWaker([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    AsyncTaskSystem::postToMainLoop([] {}); // the queue is busy already
    EXPECT_EQ(wakes, 1);
    AsyncTaskSystem::runMainQueue(std::chrono::hours(1));
    AsyncTaskSystem::postToMainLoop([] {});
    EXPECT_EQ(wakes, 2);
    AsyncTaskSystem::runMainQueue(std::chrono::hours(1));
    // Nothing waits: installing wakes no one.
    AsyncTaskSystem::setMainQueueWaker([&] { wakes += 10; });
    EXPECT_EQ(wakes, 2);
    AsyncTaskSystem::setMainQueueWaker({});
}

// A drain past its budget stops after the item that ran over it: the rest keeps its order ahead of
// what was posted meanwhile and runs in the next update.
TEST_F(AsyncTaskSystemTest, AnItemPastTheBudgetLeavesTheRestInOrderForTheNextUpdate)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    std::vector<std::string> ran;
    AsyncTaskSystem::postToMainLoop([&] {
        ran.push_back("slow");
        std::this_thread::sleep_for(40ms);
        AsyncTaskSystem::postToMainLoop([&] { ran.push_back("posted during the batch"); });
    });
    AsyncTaskSystem::postToMainLoop([&] { ran.push_back("same batch"); });

    system.update(0.016f);
    EXPECT_EQ(ran, std::vector<std::string>({ "slow" }));
    system.update(0.016f);
    EXPECT_EQ(ran, std::vector<std::string>({ "slow", "same batch", "posted during the batch" }));
}

TEST_F(AsyncTaskSystemTest, StopDuringWorkRunsNoCompletionAndFreesQueuedTasks)
{
    // One worker, so the second task is queued behind the first.
    ASSERT_TRUE(AsyncTaskSystem::createPool());
    ASSERT_TRUE(AsyncTaskSystem::addWorker(fakeOwner()));

    Gate gate;
    std::atomic<bool> started { false };
    std::atomic<bool> firstCompleted { false };
    AsyncTaskSystem::runAsync(
        [&] {
            started = true;
            gate.wait();
        },
        [&] { firstCompleted = true; });

    std::atomic<bool> secondRan { false };
    auto owned = std::make_shared<int>(42);
    std::weak_ptr<int> watch = owned;
    AsyncTaskSystem::runAsync([&secondRan, owned] { secondRan = true; }, [owned] {});
    owned.reset();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    std::thread stopper([] { AsyncTaskSystem::destroyPool(); });
    // The queued task's captures are released once the stop has taken the queue: from then
    // on the running task may finish.
    ASSERT_TRUE(waitUntil([&] { return watch.expired(); }));
    gate.open();
    stopper.join();

    AsyncTaskSystem::runMainQueue();
    EXPECT_FALSE(firstCompleted);
    EXPECT_FALSE(secondRan);
}

TEST_F(AsyncTaskSystemTest, StopDoesNotDeadlockWhileWorkersArePosting)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    std::atomic<int> running { 0 };
    std::atomic<bool> finish { false };
    std::atomic<int> completions { 0 };
    // Held while posting, so that every worker gets exactly one of the posting tasks.
    AsyncTaskSystem::holdWorkers(true);
    for (int i = 0; i < AsyncTaskSystem::kWorkerCount; ++i) {
        AsyncTaskSystem::runAsync(
            [&] {
                ++running;
                while (!finish)
                    AsyncTaskSystem::postToMainLoop([] {});
            },
            [&] { ++completions; });
    }
    AsyncTaskSystem::holdWorkers(false);
    bool allRunning = waitUntil([&] { return running == AsyncTaskSystem::kWorkerCount; });
    // The workers are still posting while the stop takes the pool apart and joins them.
    finish = true;
    AsyncTaskSystem::destroyPool();
    EXPECT_TRUE(allRunning);
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(completions, 0);
}

TEST_F(AsyncTaskSystemTest, PostsOutsideThePoolLifetimeAreDroppedAndFreed)
{
    enum class WithMainQueue { No, Yes };
    auto tryEverything = [](WithMainQueue withMainQueue) {
        std::atomic<bool> ran { false };
        auto owned = std::make_shared<int>(1);
        std::weak_ptr<int> watch = owned;
        AsyncTaskSystem::runAsync([&ran, owned] { ran = true; }, [&ran, owned] { ran = true; });
        AsyncTaskSystem::runAsync([&ran](void*) { ran = true; }, nullptr, [&ran] { ran = true; });
        if (withMainQueue == WithMainQueue::Yes)
            AsyncTaskSystem::postToMainLoop([&ran, owned] { ran = true; });
        owned.reset();
        EXPECT_TRUE(watch.expired());
        AsyncTaskSystem::runMainQueue();
        EXPECT_FALSE(ran);
    };

    tryEverything(WithMainQueue::Yes); // before any pool
    {
        AsyncTaskSystem system(fakeOwner());
        system.init();
    }
    tryEverything(WithMainQueue::Yes); // after the system was destroyed

    ASSERT_TRUE(AsyncTaskSystem::createPool()); // a pool without workers takes no work
    tryEverything(WithMainQueue::No);
    EXPECT_FALSE(AsyncTaskSystem::addWorker(nullptr));
}

TEST_F(AsyncTaskSystemTest, ReinitialisingReplacesThePool)
{
    AsyncTaskSystem system(fakeOwner());
    system.init();
    bool stale = false;
    AsyncTaskSystem::postToMainLoop([&] { stale = true; });
    system.init(); // a reload: the old pool and its pending functions go
    AsyncTaskSystem::runMainQueue();
    EXPECT_FALSE(stale);

    std::atomic<bool> completed { false };
    AsyncTaskSystem::runAsync([] {}, [&] { completed = true; });
    EXPECT_TRUE(waitUntil([&] { return completed.load(); }, true));
}

} // namespace
} // namespace vesko
