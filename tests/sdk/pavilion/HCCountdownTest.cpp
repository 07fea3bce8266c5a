/*
 * Checks HCCountdown and its free date helpers with the device zone fixed at UTC+8. It covers
 * stamps turned into local "yyyy-MM-dd HH:mm:ss" texts and back, signed differences between two
 * such texts, and seconds left to a deadline by the wall clock. It also covers zero-padded
 * countdown texts and the countdown timers. Timers fire only when the test advances the fixture's
 * stepped loop, so every count of calls below is exact.
 */
#include "sdk/pavilion/HCCountdown.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/SteppedRunLoop.h"

namespace {

using platform::TimeZone;

// The device's zone pinned eight hours ahead of UTC, and the clock on the virtual run loop.
class HCCountdownTest : public ::testing::Test {
protected:
    void SetUp() override { TimeZone::setCurrent(TimeZone::fixed(8 * 3600)); }
    // nullopt gives the device back its own zone, so later tests see no fixed offset.
    void TearDown() override { TimeZone::setCurrent(std::nullopt); }

    vesko::test::SteppedRunLoop loop;
};

TEST_F(HCCountdownTest, ConvertsBetweenTimestampsAndLocalTexts)
{
    HCCountdown countdown;
    // Stamp 0 is UTC midnight, which the +8 zone writes as 08:00.
    EXPECT_EQ(countdown.dateWithTimeStamp(0), "1970-01-01 08:00:00");
    // 2024-05-01 15:30:45.7 local is 07:30:45.7 UTC: the fraction is dropped, the afternoon kept.
    double afternoon = 1714548645.7;
    int64_t stamp = countdown.timeStampWithDate(platform::Date { afternoon });
    EXPECT_EQ(stamp, 1714548645);
    EXPECT_EQ(countdown.dateWithTimeStamp(stamp), "2024-05-01 15:30:45");
    // The year stays across New Year's Eve and New Year's Day.
    for (int64_t stampAtTurn : { int64_t { 1735660799 }, int64_t { 1735660800 } })
        EXPECT_EQ(countdown.timeStampWithDate(countdown.dateWithLong(stampAtTurn)), stampAtTurn);
    EXPECT_EQ(countdown.dateWithTimeStamp(1735660799), "2024-12-31 23:59:59");
    EXPECT_EQ(countdown.dateWithTimeStamp(1735660800), "2025-01-01 00:00:00");
}

TEST_F(HCCountdownTest, DifferencesReadFourDigitYearsAsWritten)
{
    // The result is the second text minus the first: 15:32:50 − 15:30:45 = 125, and the reversed
    // century gives −36524 days × 86400 s. An empty text yields 0 instead of failing.
    EXPECT_EQ(getDateDifferenceWithNowDateStr("2024-05-01 15:30:45", "2024-05-01 15:32:50"), 125);
    EXPECT_EQ(getDateDifferenceWithNowDateStr("2124-05-01 00:00:00", "2024-05-01 00:00:00"), -3155673600);
    EXPECT_EQ(getDateDifferenceWithNowDateStr("", "2024-05-01 00:00:00"), 0);

    // The wall clock's half second is dropped, so a deadline 125 s ahead returns exactly 125.
    platform::setWallClockEpoch(1714548645.5);
    EXPECT_EQ(secondsUntilDeadline(1714548645 + 125), 125);
    EXPECT_EQ(secondsUntilDeadline(0), -1714548645);
    // An end time no calendar can write counts as already over.
    EXPECT_EQ(secondsUntilDeadline(INT64_MAX), 0);
}

TEST_F(HCCountdownTest, CountdownTextsKeepTwoDigitsAtLeast)
{
    const char* pattern = "倒计时:%@天%@小时%@分%@秒";
    // 90060 = 86400 + 3600 + 60, one each of days, hours and minutes. Each part gets two digits at
    // least, and a day count over 99 keeps all its digits (100天).
    EXPECT_EQ(countdownText(90060, pattern), "倒计时:01天01小时01分00秒");
    EXPECT_EQ(countdownText(124, "%@天%@时%@分%@秒"), "00天00时02分04秒");
    EXPECT_EQ(countdownText(100 * 86400 + 59, "%@天%@时%@分%@秒"), "100天00时00分59秒");
}

TEST_F(HCCountdownTest, CountsDownWhatIsLeftAndEndsWithAFinalCall)
{
    using Call = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t>;
    std::vector<Call> calls;
    HCCountdown countdown;
    countdown.countDownWithStratTimeStamp(
        1000, 1000 + 86400 + 3600 + 62, [&](int64_t d, int64_t h, int64_t m, int64_t s, int64_t counting) {
            calls.emplace_back(d, h, m, s, counting);
        });
    // drain runs what the start queued, but the first call comes only once the loop moves. It
    // reports the 90062 s span as 1 d 1 h 1 m 2 s with counting 1.
    loop.drain();
    loop.advance(0.01);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Call(1, 1, 1, 2, 1));
    loop.advance(1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], Call(1, 1, 1, 1, 1));

    // A second start while it runs changes nothing.
    countdown.countDownWithStratTimeStamp(
        0, 5, [&](int64_t, int64_t, int64_t, int64_t, int64_t) { ADD_FAILURE(); });
    loop.advance(1);
    EXPECT_EQ(calls.back(), Call(1, 1, 1, 0, 1));
    countdown.destoryTimer();
    EXPECT_FALSE(countdown.isRunning());
    loop.advance(3);
    EXPECT_EQ(calls.size(), 3u);

    calls.clear();
    countdown.countDownWithStratTimeStamp(
        10, 12, [&](int64_t d, int64_t h, int64_t m, int64_t s, int64_t counting) {
            calls.emplace_back(d, h, m, s, counting);
        });
    loop.advance(5);
    // From 10 to 12 there are calls at 2 and 1 with counting 1, then a last call at 0 with
    // counting 0, after which the timer is gone.
    EXPECT_EQ(calls, (std::vector<Call> { { 0, 0, 0, 2, 1 }, { 0, 0, 0, 1, 1 }, { 0, 0, 0, 0, 0 } }));
    EXPECT_FALSE(countdown.isRunning());

    // Nothing to count: no timer and no call; stopping without a timer does nothing.
    calls.clear();
    countdown.countDownWithStratTimeStamp(
        7, 7, [&](int64_t, int64_t, int64_t, int64_t, int64_t) { ADD_FAILURE(); });
    EXPECT_FALSE(countdown.isRunning());
    countdown.destoryTimer();
    loop.advance(2);
}

TEST_F(HCCountdownTest, PerSecondBlocksStopWithTheTimerOrTheInstance)
{
    int ticks = 0;
    {
        HCCountdown countdown;
        countdown.countDownWithPER_SECBlock([&] { ++ticks; });
        countdown.countDownWithPER_SECBlock([&] { ticks += 100; });
        loop.advance(2.5);
        // Three ticks in 2.5 s and none worth 100: the second block was not taken while the first
        // timer ran.
        EXPECT_EQ(ticks, 3);
    }
    // Leaving the scope destroyed the countdown and its timer, so more time adds no tick.
    loop.advance(3);
    EXPECT_EQ(ticks, 3);
}

} // namespace
