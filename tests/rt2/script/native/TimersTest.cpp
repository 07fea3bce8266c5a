/*
 * Tests script timers and queued tasks through vesko_native, advancing time by calling
 * timers.update directly with one frame's seconds. Each test logs into a script array, compares
 * the joined text, and checks counts on the fixture's timers object. The cases cover id numbering,
 * removal at different moments, catch-up on late frames, very long delays, throwing callbacks and
 * the time budget for queued tasks.
 */
#include "rt2/script/native/Timers.h"

#include "tests/rt2/script/bindings/native/VeskoNativeTestFixture.h"

namespace vesko::test {
namespace {

// Timers through the script functions, ticked the way frames tick them.
class TimersTest : public VeskoNativeTest {
protected:
    void SetUp() override
    {
        VeskoNativeTest::SetUp();
        start();
        eval("var log = [];");
    }

    // The default is 0.016 s per tick, a 16 ms frame.
    void tick(int frames = 1, float seconds = 0.016f)
    {
        for (int i = 0; i < frames; ++i)
            timers.update(seconds);
    }

    std::string log() { return evalText("log.join(',')"); }
};

TEST_F(TimersTest, IdsStartAtOneAndNonFunctionsMakeNoTimer)
{
    // Only functions make timers. A string or undefined returns 0 and uses up no id.
    checkScript(R"(
        assertEqual(vesko_native.addTimer(function () {}, 10, false), 1);
        assertEqual(vesko_native.addTimer(function () {}, 10, false), 2);
        assertEqual(vesko_native.addTimer('log.push(1)', 10, false), 0, "a string");
        assertEqual(vesko_native.addTimer(undefined, 10, false), 0, "nothing");
        assertEqual(vesko_native.addTimer(function () {}, 10, false), 3, "refused calls use no id");
    )");
    EXPECT_EQ(timers.activeCount(), 3u);
}

TEST_F(TimersTest, TimerRemovedBeforeAnyTickNeverFires)
{
    eval("var id = vesko_native.addTimer(function () { log.push('fired'); }, 0, false);"
         "vesko_native.removeTimer(id);");
    tick(3);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimersTest, OneShotOfHundredMillisecondsFiresAtTheSeventhTick)
{
    // The script var tick is hoisted, so the callback can read it. At 16 ms per tick, six ticks
    // make 96 ms and seven make 112 ms, so the timer fires at tick 7.
    eval("vesko_native.addTimer(function () { log.push('t' + tick); }, 100, false); var tick = 0;");
    for (int i = 1; i <= 10; ++i) {
        eval("tick = " + std::to_string(i));
        tick();
    }
    EXPECT_EQ(log(), "t7");
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimersTest, IntervalZeroFiresEveryTick)
{
    eval("vesko_native.addTimer(function () { log.push('x'); }, 0, true)");
    tick(4);
    EXPECT_EQ(log(), "x,x,x,x");
}

TEST_F(TimersTest, LateTickFiresOnceAndRestartsThePeriod)
{
    eval("vesko_native.addTimer(function () { log.push('x'); }, 10, true)");
    // Frame times exact in binary: 31.25 ms, 7.8125 ms and 3.90625 ms count as 31, 7 and 3.
    tick(1, 0.03125f);
    EXPECT_EQ(log(), "x");
    tick(1, 0.0078125f);
    EXPECT_EQ(log(), "x");
    tick(1, 0.00390625f);
    EXPECT_EQ(log(), "x,x");
}

TEST_F(TimersTest, TimerRemovedInItsOwnCallbackStops)
{
    // id is assigned by the time the first tick runs the callback.
    eval("var id = vesko_native.addTimer(function () { log.push('x'); vesko_native.removeTimer(id); }, 0, "
         "true)");
    tick(5);
    EXPECT_EQ(log(), "x");
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimersTest, CallbackRemovesAnotherTimerOfTheSameTick)
{
    // a was added first, so it runs first and removes second before second has fired; b never
    // logs.
    eval("var second;"
         "vesko_native.addTimer(function () { log.push('a'); vesko_native.removeTimer(second); }, 0, true);"
         "second = vesko_native.addTimer(function () { log.push('b'); }, 0, true);");
    tick(3);
    EXPECT_EQ(log(), "a,a,a");
}

TEST_F(TimersTest, TimerAddedInACallbackFiresAtTheNextTick)
{
    // A timer added during a tick waits for the next tick, even with a delay of 0. Being a
    // one-shot, inner fires only once.
    eval("vesko_native.addTimer(function () {"
         "    log.push('outer');"
         "    vesko_native.addTimer(function () { log.push('inner'); }, 0, false);"
         "}, 0, false)");
    tick();
    EXPECT_EQ(log(), "outer");
    tick();
    EXPECT_EQ(log(), "outer,inner");
    tick();
    EXPECT_EQ(log(), "outer,inner");
}

// Messaging tasks run before the tick's timers, in order, within a budget of time: a storm of
// them (each queueing two more) is taken in slices while the timers keep firing every tick.
TEST_F(TimersTest, QueuedTasksRunInOrderWithinABudgetAndTimersStillFire)
{
    // Each storm task spins for 3 ms and queues two more, so the queue doubles faster than any
    // budget can empty it.
    eval(R"(
        var ran = 0, fired = 0;
        vesko_native.addTimer(function () { fired++; }, 0, true);
        function spin() {
            var until = Date.now() + 3;
            while (Date.now() < until) { }
        }
        function storm() {
            ran++;
            spin();
            vesko_native.queueTask(storm);
            vesko_native.queueTask(storm);
        }
        vesko_native.queueTask(function () { log.push('a'); });
        vesko_native.queueTask(function () { log.push('b'); vesko_native.queueTask(function () { log.push('c'); }); });
        vesko_native.queueTask(storm);
    )");
    tick();
    // 'c' was queued by a task of this tick: it waits for the next.
    EXPECT_EQ(log(), "a,b");
    EXPECT_EQ(evalText("fired"), "1");
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(log(), "a,b,c");
    EXPECT_EQ(evalText("fired"), "6") << "the timer fired in every tick";
    // Each tick ran a few 3 ms tasks within its 8 ms budget, not the whole doubling queue.
    int ran = std::stoi(evalText("ran"));
    // The bounds allow at least one storm task per tick and at most four per tick across the six
    // ticks.
    EXPECT_GE(ran, 6);
    EXPECT_LE(ran, 6 * 4);
    EXPECT_GT(timers.queuedTaskCount(), 0u);
    // clear also empties the task queue.
    timers.clear();
    EXPECT_EQ(timers.queuedTaskCount(), 0u);
}

TEST_F(TimersTest, RemovingUnknownIdsDoesNothing)
{
    eval("vesko_native.addTimer(function () { log.push('x'); }, 0, true)");
    // Zero, negative, unknown, fractional and text ids are all ignored.
    eval("vesko_native.removeTimer(0); vesko_native.removeTimer(-1); vesko_native.removeTimer(99);"
         "vesko_native.removeTimer(1.5); vesko_native.removeTimer('abc');");
    tick();
    EXPECT_EQ(log(), "x");
    // The C++ remove reports whether the id existed.
    EXPECT_FALSE(timers.remove(42));
    EXPECT_TRUE(timers.remove(1));
    tick();
    EXPECT_EQ(log(), "x");
}

TEST_F(TimersTest, LongIntervalsDoNotWrapAround)
{
    // Three billion milliseconds does not fit 32 bits; it must not turn into a due timer.
    eval("vesko_native.addTimer(function () { log.push('x'); }, 3000000000, false)");
    // Three 1000 s ticks make 3,000,000 ms, far below the delay, so the timer stays pending.
    tick(3, 1000.0f);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(timers.activeCount(), 1u);
}

TEST_F(TimersTest, ThrowingCallbackIsReportedAndKeepsTheTable)
{
    // The first callback's throw does not stop the second, and both stay in the table for the next
    // tick.
    eval("vesko_native.addTimer(function () { log.push('t'); throw new Error('boom'); }, 0, true);"
         "vesko_native.addTimer(function () { log.push('next'); }, 0, true);");
    tick(2);
    EXPECT_EQ(log(), "t,next,t,next");
}

TEST_F(TimersTest, ClearReleasesEveryFunction)
{
    eval("for (var i = 0; i < 5; ++i) vesko_native.addTimer(function () { log.push('x'); }, 0, true);");
    tick();
    eval("vesko_native.addTimer(function () {}, 0, true)");
    EXPECT_EQ(timers.activeCount(), 6u);
    // All six timers go at once, so the next tick logs nothing more.
    timers.clear();
    tick();
    EXPECT_EQ(log(), "x,x,x,x,x");
    EXPECT_EQ(timers.activeCount(), 0u);
}

} // namespace
} // namespace vesko::test
