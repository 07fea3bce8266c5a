/*
 * Tests FpsCounter, which counts ticks over windows of about one second and gives a whole-number
 * rate when a window closes. It also tests the TimeValue arithmetic that the counter's times use
 * and the Performance millisecond clock. Ticks come either from a SteppedRunLoop, where each step
 * moves the clock one frame, or from explicit times passed to tickAt. The tests expect tick to
 * return true only when a closing window changes the whole-number rate.
 */
#include "rt2/core/periphery/FpsCounter.h"

#include <gtest/gtest.h>

#include "rt2/core/periphery/Performance.h"
#include "tests/support/SteppedRunLoop.h"

using vesko::FpsCounter;
using vesko::TimeValue;

namespace {

// The first tick at the loop's current time only records the start. Ticks 1 to 59 fall inside the
// window. The 60th tick comes after 60 steps of 1/60 s, so the window spans 1.0 s and holds 60
// frames.
TEST(FpsCounter, SteppedFramesGiveSixtyAfterTheFirstWindow)
{
    vesko::test::SteppedRunLoop loop;
    FpsCounter counter;
    // The first tick only starts the clock.
    EXPECT_FALSE(counter.tick());
    EXPECT_EQ(counter.lastFrameInterval(), 0);
    for (int frame = 1; frame < 60; ++frame) {
        loop.step();
        EXPECT_FALSE(counter.tick()) << "frame " << frame;
        EXPECT_EQ(counter.getFps(), 0);
    }
    loop.step();
    EXPECT_TRUE(counter.tick()); // the window reached one second: 0 -> 60
    EXPECT_EQ(counter.getFps(), 60);
    // lastFrameInterval is the time between the last two ticks, here one step.
    EXPECT_NEAR(counter.lastFrameInterval(), 1.0 / 60, 1e-6);

    // The same rate in the next window is no change.
    for (int frame = 0; frame < 60; ++frame) {
        loop.step();
        EXPECT_FALSE(counter.tick());
    }
    EXPECT_EQ(counter.getFps(), 60);

    // reset clears both the rate and the start time, so the next tick again only starts the clock.
    counter.reset();
    EXPECT_EQ(counter.getFps(), 0);
    EXPECT_FALSE(counter.tick());
    EXPECT_EQ(counter.lastFrameInterval(), 0);
}

// Each case ticks at frame * period from zero until rate leaves 0, with a cap of 1000 ticks. For
// 59.5 fps, the 60th tick lands just past one second at about 1.0084 s, which gives 60 / 1.0084,
// about 59.5; that rounds to 60, while 59.4 rounds to 59.
TEST(FpsCounter, RateIsRoundedToTheNearestWholeNumber)
{
    struct Case {
        double fps;
        int expected;
    };
    for (Case c : { Case { 59.5, 60 }, Case { 59.4, 59 }, Case { 30, 30 }, Case { 12.6, 13 } }) {
        FpsCounter counter;
        double period = 1.0 / c.fps;
        int frame = 0;
        counter.tickAt(TimeValue::fromSeconds(0));
        // Ticks until the window closes; then the rate is frames / window.
        while (counter.rate() == 0 && frame < 1000)
            counter.tickAt(TimeValue::fromSeconds(++frame * period));
        EXPECT_NEAR(counter.rate(), c.fps, 1e-3) << c.fps;
        EXPECT_EQ(counter.getFps(), c.expected) << c.fps;
    }
}

TEST(FpsCounter, SlowFramesCloseTheWindowWithTheirOwnRate)
{
    FpsCounter counter;
    // TimeValue braces take whole seconds and then microseconds, so { 102, 500000 } is 102.5 s,
    // 2.5 s after this tick; one frame over 2.5 s is 0.4.
    counter.tickAt({ 100, 0 });
    // One frame in 2.5 s closes the window at 0.4, still 0 as a whole number: no change.
    EXPECT_FALSE(counter.tickAt({ 102, 500000 }));
    EXPECT_FLOAT_EQ(counter.rate(), 0.4f);
    EXPECT_EQ(counter.getFps(), 0);
    EXPECT_DOUBLE_EQ(counter.lastFrameInterval(), 2.5);
    EXPECT_TRUE(counter.tickAt({ 103, 500000 })); // one in 1 s
    EXPECT_EQ(counter.getFps(), 1);
}

// Microseconds stay in 0..999999 and carry into seconds. A negative time keeps a non-negative
// microsecond part with the seconds one lower. For example, 0.1 - 0.3 = -0.2 is stored as { -1,
// 800000 }.
TEST(TimeValue, ArithmeticCarriesMicrosecondsAndHandlesSigns)
{
    struct Case {
        TimeValue a, b, sum, difference;
    };
    const Case cases[] = {
        { { 1, 600000 }, { 0, 500000 }, { 2, 100000 }, { 1, 100000 } },
        { { 0, 100000 }, { 0, 300000 }, { 0, 400000 }, { -1, 800000 } },
        { { -2, 500000 }, { 1, 700000 }, { 0, 200000 }, { -4, 800000 } },
        { { 5, 0 }, { 5, 0 }, { 10, 0 }, { 0, 0 } },
        { { 0, 999999 }, { 0, 1 }, { 1, 0 }, { 0, 999998 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vesko::timeValueAdd(c.a, c.b), c.sum);
        EXPECT_EQ(vesko::timeValueSubtract(c.a, c.b), c.difference);
    }
    EXPECT_EQ(TimeValue::fromSeconds(-0.25), (TimeValue { -1, 750000 }));
    // A fraction under one microsecond leaves no trace in the stored value.
    EXPECT_EQ(TimeValue::fromSeconds(3.0000004), (TimeValue { 3, 0 }));
}

// Each step is 1/60 s, so 30 steps give 500 ms. advance moves the clock by whole seconds. now
// stays 0 until start, and it counts from start, not from the clock's own origin, so the 10 s
// advanced before it never shows.
TEST(Performance, CountsMillisecondsOfTheMonotonicClockFromItsStart)
{
    vesko::test::SteppedRunLoop loop;
    loop.advance(10);
    vesko::Performance performance;
    EXPECT_EQ(performance.now(), 0);
    loop.step(6);
    EXPECT_EQ(performance.now(), 0); // not started
    performance.start();
    loop.step(30);
    EXPECT_NEAR(performance.now(), 500, 1e-6);
    loop.advance(1.5);
    EXPECT_NEAR(performance.now(), 2000, 1e-6);
}

} // namespace
