#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/SteppedRunLoop.h"

using namespace platform;

namespace {

TEST(Timers, RepeatingTimersFireOnTheClockAndFireRunsOneTickAtOnce)
{
    vesko::test::SteppedRunLoop loop;
    std::vector<double> ticks;
    auto timer
        = Timer::scheduled(1.0, Repeats::Yes, [&ticks](Timer&) { ticks.push_back(RunLoop::main().now()); });
    // What a countdown does right after scheduling: one tick now, the schedule unchanged.
    timer->fire();
    loop.advance(2.5);
    EXPECT_EQ(ticks, (std::vector<double> { 0, 1, 2 }));
    EXPECT_TRUE(timer->isValid());

    timer->invalidate();
    loop.advance(3);
    EXPECT_EQ(ticks.size(), 3u);
    timer->fire(); // an invalid timer does nothing
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(Timers, OneShotTimersEndAfterTheirFiringAndMayInvalidateThemselves)
{
    vesko::test::SteppedRunLoop loop;
    int fired = 0;
    auto once = Timer::scheduled(0.5, Repeats::No, [&fired](Timer&) { ++fired; });
    once->fire();
    EXPECT_FALSE(once->isValid()); // firing a one-shot timer by hand ends it
    loop.advance(1);
    EXPECT_EQ(fired, 1);

    // The run loop keeps a scheduled timer alive without the caller's reference; a timer may
    // stop itself from its block.
    int count = 0;
    Timer::scheduled(1, Repeats::Yes, [&count](Timer& self) {
        if (++count == 3)
            self.invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(count, 3);
}

TEST(DispatchTimers, SourcesStartWhenResumedAndStopWhenCancelledOrDropped)
{
    vesko::test::SteppedRunLoop loop;
    std::vector<double> fires;
    auto source = DispatchTimerSource::create();
    source->setTimer(0, 1.0);
    source->setEventHandler([&fires] { fires.push_back(RunLoop::main().now()); });
    loop.advance(2);
    EXPECT_TRUE(fires.empty()); // created suspended

    source->resume();
    loop.advance(2.5);
    // "Now" is the run loop's shortest timer away; the later firings keep the start's phase.
    ASSERT_EQ(fires.size(), 3u);
    EXPECT_NEAR(fires[0], 2, 1e-3);
    EXPECT_EQ(fires[1], 3);
    EXPECT_EQ(fires[2], 4);

    source->suspend();
    loop.advance(3);
    EXPECT_EQ(fires.size(), 3u);
    source->resume(); // starts over from its start delay
    loop.advance(0.5);
    EXPECT_EQ(fires.size(), 4u);

    source->cancel();
    source->resume();
    loop.advance(3);
    EXPECT_EQ(fires.size(), 4u);
    EXPECT_TRUE(source->isCancelled());

    // A running source that nobody keeps stops.
    int orphanFires = 0;
    {
        auto orphan = DispatchTimerSource::create();
        orphan->setTimer(0.5, 0.5);
        orphan->setEventHandler([&orphanFires] { ++orphanFires; });
        orphan->resume();
    }
    loop.advance(2);
    EXPECT_EQ(orphanFires, 0);
}

TEST(WallClock, FollowsTheVirtualClockFromTheEpochATestSets)
{
    vesko::test::SteppedRunLoop loop;
    loop.advance(5);
    setWallClockEpoch(1700000000);
    EXPECT_DOUBLE_EQ(wallClockNow(), 1700000000);
    loop.advance(61.5);
    EXPECT_DOUBLE_EQ(wallClockNow(), 1700000061.5);

    useSystemWallClock();
    EXPECT_GT(wallClockNow(), 1700000000); // this machine's clock is past 2023
}

TEST(RandomSource, TestsInjectTheSequence)
{
    uint32_t next = 7;
    auto previous = setRandomSource([&next] { return next++; });
    EXPECT_EQ(random32(), 7u);
    EXPECT_EQ(random32(), 8u);
    setRandomSource(previous);
    // The default source varies: sixteen draws are not all equal.
    uint32_t first = random32();
    bool varied = false;
    for (int i = 0; i < 16; ++i)
        varied = varied || random32() != first;
    EXPECT_TRUE(varied);
}

} // namespace
