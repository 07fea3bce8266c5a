#include "rt2/core/AsyncTaskLane.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "tests/support/Gate.h"
#include "tests/support/PumpUntil.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;
using test::Gate;

NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<NativeContext*>(&context);
}

// Work functions that report when they start and wait for their own gate to end.
struct GatedWork {
    std::mutex mutex;
    std::vector<int> started; // guarded by mutex
    std::atomic<int> running { 0 };
    std::atomic<int> mostAtOnce { 0 };
    std::atomic<int> ended { 0 };
    std::array<Gate, 5> gates;

    // A failed check leaves no work waiting on a gate.
    ~GatedWork()
    {
        for (auto& gate : gates)
            gate.open();
        test::pumpUntil([this] { return running.load() == 0; }, nullptr, std::chrono::seconds(60));
    }

    AsyncTaskLane::Work make(int index)
    {
        return [this, index] {
            {
                std::lock_guard lock(mutex);
                started.push_back(index);
            }
            const int now = ++running;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) { }
            gates[static_cast<size_t>(index)].wait();
            --running;
            ++ended;
        };
    }
    size_t startedCount()
    {
        std::lock_guard lock(mutex);
        return started.size();
    }
};

// No main-thread pumping anywhere: the lane starts waiting work from the workers themselves.
bool waitFor(const std::function<bool()>& done)
{
    return test::pumpUntil(done, nullptr, 60s);
}

class AsyncTaskLaneTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AsyncTaskSystem::holdWorkers(false);
        AsyncTaskSystem::destroyPool();
    }
};

TEST_F(AsyncTaskLaneTest, RunsNoMoreThanItsLimitAtOnceInPostingOrder)
{
    AsyncTaskSystem system(fakeOwner());
    ASSERT_TRUE(system.init());
    GatedWork work;
    AsyncTaskLane lane(2);
    ASSERT_EQ(lane.limit(), 2);
    for (int i = 0; i < 5; ++i)
        lane.post(work.make(i));

    ASSERT_TRUE(waitFor([&] { return work.running.load() == 2; }));
    // Each end lets exactly the next waiting one start.
    for (int i = 0; i < 5; ++i) {
        work.gates[static_cast<size_t>(i)].open();
        const size_t expectStarted = static_cast<size_t>(std::min(5, i + 3));
        ASSERT_TRUE(waitFor([&] {
            return work.ended.load() == i + 1 && work.startedCount() == expectStarted;
        })) << "gate "
            << i << ": " << work.ended.load() << " ended, " << work.startedCount() << " started";
    }
    EXPECT_EQ(work.mostAtOnce.load(), 2);
    // The first two run side by side and may start in either order; each later one waited
    // for its turn.
    std::lock_guard lock(work.mutex);
    ASSERT_EQ(work.started.size(), 5u);
    std::sort(work.started.begin(), work.started.begin() + 2);
    EXPECT_EQ(work.started, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(AsyncTaskLaneTest, WaitingWorkIsDroppedWithTheLaneAndRunningWorkEnds)
{
    AsyncTaskSystem system(fakeOwner());
    ASSERT_TRUE(system.init());
    GatedWork work;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::atomic<bool> waitingRan { false };
    {
        AsyncTaskLane lane(1);
        lane.post(work.make(0));
        lane.post([captured, &waitingRan] { waitingRan = true; });
        captured.reset();
        ASSERT_TRUE(waitFor([&] { return work.running.load() == 1; }));
    }
    EXPECT_TRUE(watch.expired());
    work.gates[0].open();
    ASSERT_TRUE(waitFor([&] { return work.ended.load() == 1; }));
    EXPECT_FALSE(waitingRan.load());
}

TEST_F(AsyncTaskLaneTest, WorkTheTaskSystemDropsFreesItsPlaceInTheLane)
{
    AsyncTaskLane lane(1);
    std::atomic<int> ran { 0 };
    {
        AsyncTaskSystem system(fakeOwner());
        ASSERT_TRUE(system.init());
        AsyncTaskSystem::holdWorkers(true);
        lane.post([&] { ++ran; });
        // Many waiting: they are dropped together, not each from the drop of the one before
        // (which would nest as deep as the lane is long).
        for (int i = 0; i < 200000; ++i)
            lane.post([&] { ++ran; });
        // Going with the system drops the held task and those that waited behind it.
    }
    AsyncTaskSystem::holdWorkers(false);
    EXPECT_EQ(ran.load(), 0);

    AsyncTaskSystem system(fakeOwner());
    ASSERT_TRUE(system.init());
    lane.post([&] { ++ran; });
    ASSERT_TRUE(waitFor([&] { return ran.load() == 1; }));
}

} // namespace
} // namespace vesko
