/*
 * Drives the main run loop through the test stepper, which puts it on a virtual clock and advances
 * time frame by frame. Within a frame the work runs in a fixed order: due timers, then posted
 * closures, then display links, then the layout hook. Timers fire in due order with ties broken by
 * creation order, repeat at exact multiples of their period and can be cancelled from any
 * callback. Display links tick on frame numbers divisible by their interval. Posts from other
 * threads reach the main thread in per-thread order, and the real-clock tests at the end rely on
 * each stepper having switched the loop back.
 */
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

using platform::RunLoop;
using vesko::test::SteppedRunLoop;

namespace {

RunLoop& loop()
{
    return RunLoop::main();
}

} // namespace

TEST(RunLoop, OneFrameRunsTimersThenPostsThenLinksThenLayout)
{
    SteppedRunLoop stepped;
    std::vector<std::string> order;
    loop().post([&] { order.push_back("post1"); });
    loop().addTimer(0.001, false, [&] {
        order.push_back("timer");
        loop().post([&] { order.push_back("post-from-timer"); });
    });
    loop().post([&] { order.push_back("post2"); });
    auto link = loop().addDisplayLink([&] {
        order.push_back("link");
        loop().post([&] { order.push_back("post-from-link"); });
    });
    // setLayoutHook returns the hook it replaces, which is put back at the end so later tests keep
    // the original.
    auto previous = loop().setLayoutHook([&] { order.push_back("layout"); });

    // Posts made by the timer run in the same frame after the earlier posts, but the post made by
    // the link waits for the next frame because links run after the post queue.
    stepped.step();
    EXPECT_EQ(
        order, (std::vector<std::string> { "timer", "post1", "post2", "post-from-timer", "link", "layout" }));
    order.clear();
    stepped.step();
    EXPECT_EQ(order, (std::vector<std::string> { "post-from-link", "link", "layout" }));
    loop().setLayoutHook(std::move(previous));
}

TEST(RunLoop, TimersFireInDueOrderWithTiesInCreationOrder)
{
    SteppedRunLoop stepped;
    std::vector<int> fired;
    loop().addTimer(0.3, false, [&] { fired.push_back(3); });
    loop().addTimer(0.1, false, [&] { fired.push_back(1); });
    loop().addTimer(0.2, false, [&] { fired.push_back(20); });
    loop().addTimer(0.2, false, [&] { fired.push_back(21); });
    // At 0.25 the three timers due by then fire, the two 0.2 timers in creation order; the 0.3
    // timer needs the further 0.05.
    stepped.advance(0.25);
    EXPECT_EQ(fired, (std::vector<int> { 1, 20, 21 }));
    stepped.advance(0.05);
    EXPECT_EQ(fired, (std::vector<int> { 1, 20, 21, 3 }));
}

TEST(RunLoop, RepeatingTimerFiresOncePerPeriodAtItsOwnTimes)
{
    SteppedRunLoop stepped;
    std::vector<double> times;
    loop().addTimer(0.25, true, [&] { times.push_back(loop().now()); });
    stepped.advance(1.1);
    // Inside the callback, now() reports each timer's own due time rather than the end of the
    // advance, and the fifth period at 1.25 is past 1.1.
    EXPECT_EQ(times, (std::vector<double> { 0.25, 0.5, 0.75, 1.0 }));
    EXPECT_DOUBLE_EQ(stepped.now(), 1.1);
}

TEST(RunLoop, OneSecondTimerFiresOnTheSixtiethFrame)
{
    // Sixty steps of 1/60 must reach a one-second deadline despite rounding.
    SteppedRunLoop stepped;
    int fired = 0;
    loop().addTimer(1.0, false, [&] { ++fired; });
    stepped.step(59);
    EXPECT_EQ(fired, 0);
    stepped.step();
    EXPECT_EQ(fired, 1);
    // A one-shot timer does not fire again, however many frames follow.
    stepped.step(120);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, TimersCanCancelThemselvesAndEachOther)
{
    SteppedRunLoop stepped;
    int selfCount = 0;
    int victimCount = 0;
    platform::TimerId self = 0;
    self = loop().addTimer(0.1, true, [&] {
        if (++selfCount == 2)
            loop().cancelTimer(self);
    });
    platform::TimerId victim = loop().addTimer(0.5, true, [&] { ++victimCount; });
    // The victim fires once at 0.5 because, at equal times, it runs before the canceller added
    // after it, which then stops it before 1.0. The self-cancelling timer stops after its second
    // firing at 0.2.
    loop().addTimer(0.5, false, [&] { loop().cancelTimer(victim); }); // same time, added later
    stepped.advance(2);
    EXPECT_EQ(selfCount, 2);
    EXPECT_EQ(victimCount, 1);
    loop().cancelTimer(12345678); // unknown ids are ignored
}

TEST(RunLoop, DisplayLinksTickOnMultiplesOfTheirInterval)
{
    SteppedRunLoop stepped;
    int every = 0, second = 0, third = 0, clamped = 0, paused = 0;
    auto a = loop().addDisplayLink([&] { ++every; }, 1);
    auto b = loop().addDisplayLink([&] { ++second; }, 2);
    auto c = loop().addDisplayLink([&] { ++third; }, 3);
    // Over frames 1 to 6, interval 2 ticks on 2, 4 and 6 and interval 3 on 3 and 6. An interval of
    // 0 behaves as 1, and a paused link never ticks.
    auto d = loop().addDisplayLink([&] { ++clamped; }, 0);
    auto e = loop().addDisplayLink([&] { ++paused; });
    e->setPaused(true);
    stepped.step(6);
    EXPECT_EQ(every, 6);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 2);
    EXPECT_EQ(clamped, 6);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(stepped.frame(), 6u);
    // timestamp holds the virtual time of the last frame, six frame durations.
    EXPECT_DOUBLE_EQ(c->timestamp(), 6 * RunLoop::kFrameDuration);

    b->setFrameInterval(4); // ticks on frame 8 only, of 7..9
    e->setPaused(false);
    stepped.step(3);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(paused, 3);
}

TEST(RunLoop, DisplayLinkStopsWhenInvalidatedOrReleased)
{
    SteppedRunLoop stepped;
    int first = 0, second = 0, third = 0;
    std::shared_ptr<platform::DisplayLink> secondLink;
    auto firstLink = loop().addDisplayLink([&] {
        ++first;
        secondLink->invalidate(); // takes effect within the same frame
    });
    secondLink = loop().addDisplayLink([&] { ++second; });
    auto thirdLink = loop().addDisplayLink([&] { ++third; });
    stepped.step();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_FALSE(secondLink->isValid());

    // Releasing the last outside reference also stops the link, without calling invalidate.
    thirdLink.reset();
    stepped.step();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(third, 1);
}

TEST(RunLoop, LinkReleasingItselfFromItsCallbackIsSafe)
{
    SteppedRunLoop stepped;
    int ticks = 0;
    std::shared_ptr<platform::DisplayLink> link;
    link = loop().addDisplayLink([&] {
        ++ticks;
        link.reset();
    });
    // The link drops its own handle during its first tick and never ticks again.
    stepped.step(3);
    EXPECT_EQ(ticks, 1);
}

TEST(RunLoop, PostsFromManyThreadsArriveInPerThreadOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::vector<std::vector<int>> received(kThreads);
    std::atomic<int> offMain { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            offMain += platform::isMainThread() ? 0 : 1;
            for (int i = 0; i < kPosts; ++i)
                platform::dispatchToMain([&, t, i] { received[t].push_back(i); });
        });
    }
    size_t total = 0;
    // runUntil runs the loop until the predicate holds or the timeout of 30 passes, and returns
    // whether it held.
    bool done = loop().runUntil(
        [&] {
            total = 0;
            for (const auto& r : received)
                total += r.size();
            return total == kThreads * kPosts;
        },
        30);
    // The threads are joined before any ASSERT can return from the test, because destroying a
    // joinable std::thread calls std::terminate.
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(done) << total;
    EXPECT_TRUE(platform::isMainThread());
    EXPECT_EQ(offMain, kThreads);
    for (const auto& r : received) {
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(r[i], i);
    }
}

TEST(RunLoop, VirtualClockStillRunsPostsFromOtherThreads)
{
    SteppedRunLoop stepped;
    bool arrived = false;
    std::thread worker([] { platform::dispatchToMain([] {}); });
    std::thread poster([&] { platform::dispatchToMain([&] { arrived = true; }); });
    // Waiting for a cross-thread post does not advance the virtual clock, which stays at 0.
    EXPECT_TRUE(stepped.waitFor([&] { return arrived; }));
    worker.join();
    poster.join();
    EXPECT_EQ(stepped.now(), 0.0);
}

TEST(RunLoop, NestedRunKeepsFifoOrder)
{
    SteppedRunLoop stepped;
    std::vector<int> order;
    loop().post([&] {
        order.push_back(1);
        loop().runPending(); // a nested turn, as a modal wait would run
        order.push_back(4);
    });
    loop().post([&] { order.push_back(2); });
    loop().post([&] { order.push_back(3); });
    // The nested runPending runs posts 2 and 3 before the outer closure resumes, so 4 comes last.
    stepped.drain();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4 }));
}

TEST(RunLoop, SwitchingClocksKeepsTimersRemainingTime)
{
    SteppedRunLoop stepped;
    int fired = 0;
    loop().addTimer(0.5, false, [&] { ++fired; });
    stepped.advance(0.25);
    // The 0.25 s still due moves across each switch, so on the new virtual clock starting at 10
    // the timer is due at 10.25: it has not fired at 10.1 and fires at 10.25.
    loop().useRealClock(); // 0.25 s left on the real clock
    EXPECT_FALSE(loop().isVirtual());
    loop().useVirtualClock(10);
    EXPECT_DOUBLE_EQ(stepped.now(), 10);
    stepped.advance(0.1);
    EXPECT_EQ(fired, 0);
    stepped.advance(0.15);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, RealClockFiresTimersAndDisplayLinks)
{
    ASSERT_FALSE(loop().isVirtual());
    int fired = 0;
    int ticks = 0;
    loop().addTimer(0.01, false, [&] { ++fired; });
    auto link = loop().addDisplayLink([&] { ++ticks; }, 2);
    uint64_t firstFrame = 0;
    EXPECT_TRUE(loop().runUntil(
        [&] {
            if (ticks == 1 && !firstFrame)
                firstFrame = loop().frameNumber();
            return fired == 1 && ticks >= 3;
        },
        10));
    // The interval-2 link's first tick falls on an even frame number, so the multiples rule holds
    // on the real clock too.
    EXPECT_EQ(firstFrame % 2, 0u);
    link->invalidate();
    double before = loop().now();
    loop().runFor(0.02);
    EXPECT_GE(loop().now(), before + 0.02);
}

TEST(RunLoop, SteppingIsRefusedOnTheRealClockAndOffTheMainThread)
{
    ASSERT_FALSE(loop().isVirtual());
    // discardAll empties the queue so that only the closure posted below can be counted.
    loop().discardAll();
    int ran = 0;
    loop().post([&] { ++ran; });
    vesko::test::LogCapture capture;
    std::thread other([] { RunLoop::main().runPending(); });
    other.join();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(capture.contains("runPending called off the main thread"));
    loop().stepFrame(); // refused: nothing runs
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(capture.contains("stepFrame needs the virtual clock"));
    // On the main thread runPending returns how many closures it ran, here the one that both
    // refused calls left queued.
    EXPECT_EQ(loop().runPending(), 1u);
    EXPECT_EQ(ran, 1);
}
