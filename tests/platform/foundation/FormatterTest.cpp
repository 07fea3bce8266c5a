/*
 * Table-driven checks of DateFormatter writing and reading, Calendar differences and
 * NumberFormatter decimal patterns. Every date case uses a fixed-offset zone, so results depend
 * neither on the host's zone nor on daylight-saving rules. Reading takes "now" from a set
 * wall-clock epoch, because two-digit years are placed relative to it.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/SteppedRunLoop.h"

using namespace platform;

namespace {

// Offsets are in seconds east of UTC: +8 hours and -5 hours.
const TimeZone kBeijing = TimeZone::fixed(8 * 3600);
const TimeZone kNewYork = TimeZone::fixed(-5 * 3600);
// 2024-05-01 07:30:45 UTC.
constexpr double kMayDay = 1714548645;

// kMayDay, 07:30:45 UTC, is 15:30:45 in Beijing and 02:30:45 in New York. Two and a half hours
// earlier is 00:00:45 in New York, which "hh a" writes as "12:00 AM". Text in quotes is copied as
// it is, and two single quotes give one quote. The week of Sunday 29 December has week-year 2025
// while the 28th has 2024, so weeks begin on Sunday. NaN gives an empty string.
TEST(DateFormatter, WritesPatternsInTheFormattersZone)
{
    struct Case {
        TimeZone zone;
        const char* pattern;
        double seconds;
        const char* expected;
    };
    std::vector<Case> cases {
        { kBeijing, "yyyy-MM-dd HH:mm:ss", 0, "1970-01-01 08:00:00" },
        { kNewYork, "yyyy-MM-dd HH:mm:ss", 0, "1969-12-31 19:00:00" },
        { kBeijing, "yy-MM-dd HH:mm:ss", kMayDay, "24-05-01 15:30:45" },
        { kNewYork, "yy-MM-dd HH:mm:ss", kMayDay, "24-05-01 02:30:45" },
        // The fraction is cut, not rounded.
        { kBeijing, "HH:mm:ss.SSS", kMayDay + 0.7, "15:30:45.700" },
        { kBeijing, "HH:mm:ss", kMayDay + 0.999, "15:30:45" },
        { kBeijing, "h:mm a", kMayDay, "3:30 PM" },
        { kNewYork, "hh:mm a", kMayDay - 2.5 * 3600, "12:00 AM" },
        { kBeijing, "d MMM yyyy 'at' HH'h''s'", kMayDay, "1 May 2024 at 15h's" },
        { kNewYork, "MMMM d, y", kMayDay, "May 1, 2024" },
        // The week of Sunday 29 December 2024 holds 1 January 2025: its week-year is 2025.
        { kBeijing, "YYYY-MM-dd", 1735430400, "2025-12-29" },
        { kBeijing, "yyyy-MM-dd", 1735430400, "2024-12-29" },
        { kBeijing, "YYYY-MM-dd", 1735344000, "2024-12-28" },
        { kBeijing, "yyyy", std::nan(""), "" },
    };
    for (const auto& c : cases) {
        DateFormatter formatter(c.pattern);
        formatter.setTimeZone(c.zone);
        EXPECT_EQ(formatter.stringFromDate({ c.seconds }), c.expected) << c.pattern << " at " << c.seconds;
    }
}

// setWallClockEpoch pins "now" to 2024. Two-digit "43" reads as 2043 and "44" as 1944. Dates
// without a time read as local midnight, which is 8 hours earlier in UTC. Case is ignored in "pm"
// and "may". Any impossible field, missing field or extra character gives nullopt.
TEST(DateFormatter, ReadsStrictlyInTheFormattersZone)
{
    vesko::test::SteppedRunLoop loop;
    setWallClockEpoch(kMayDay);
    struct Case {
        TimeZone zone;
        const char* pattern;
        const char* text;
        std::optional<double> expected;
    };
    std::vector<Case> cases {
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-05-01 15:30:45", kMayDay },
        { kNewYork, "yyyy-MM-dd HH:mm:ss", "2024-05-01 02:30:45", kMayDay },
        // Four-digit years are read as written, two-digit ones into the window around now.
        { kBeijing, "yy-MM-dd HH:mm:ss", "2024-05-01 15:30:45", kMayDay },
        { kBeijing, "yy-MM-dd HH:mm:ss", "24-05-01 15:30:45", kMayDay },
        { kBeijing, "yy-MM-dd", "43-05-01", 2314051200 - 8 * 3600 },
        { kBeijing, "yy-MM-dd", "44-05-01", -810086400 - 8 * 3600 },
        { kBeijing, "yyyyMMddHHmmss", "20240501153045", kMayDay },
        { kBeijing, "h:mm a", "3:30 pm", 15.5 * 3600 - 8 * 3600 },
        { kBeijing, "d MMM yyyy", "1 may 2024", kMayDay - (15 * 3600 + 30 * 60 + 45) },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-02-30 00:00:00", std::nullopt },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-13-01 00:00:00", std::nullopt },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-05-01 24:00:00", std::nullopt },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-05-01 15:30", std::nullopt },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "2024-05-01 15:30:45 ", std::nullopt },
        { kBeijing, "yyyy-MM-dd HH:mm:ss", "", std::nullopt },
        { kBeijing, "yyyyMMdd", "202405", std::nullopt },
    };
    for (const auto& c : cases) {
        DateFormatter formatter(c.pattern);
        formatter.setTimeZone(c.zone);
        auto date = formatter.dateFromString(c.text);
        // Once this assert passes, *c.expected is read only when it holds a value.
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.pattern << " reading " << c.text;
        if (date) {
            EXPECT_EQ(date->secondsSince1970, *c.expected) << c.pattern << " reading " << c.text;
        }
    }
}

// 0.7 of a second is cut when written, so reading the text back gives the whole second before it,
// and one second later the year changes.
TEST(DateFormatter, WholeSecondsSurviveARoundTripOverTheYearsEnd)
{
    DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    formatter.setTimeZone(kBeijing);
    // 2024-12-31 23:59:59.7 in Beijing.
    Date lastMoment { 1735660799.7 };
    std::string text = formatter.stringFromDate(lastMoment);
    EXPECT_EQ(text, "2024-12-31 23:59:59");
    EXPECT_EQ(formatter.dateFromString(text)->secondsSince1970, 1735660799);
    EXPECT_EQ(formatter.stringFromDate({ 1735660800 }), "2025-01-01 00:00:00");
}

TEST(Calendar, DifferencesFollowTheWallClockOfTheZone)
{
    constexpr unsigned all = Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour
        | Calendar::Minute | Calendar::Second;
    // The six unit flags combine to 252; the assert fails if their values change.
    static_assert(all == 252);
    constexpr unsigned dayToSecond = Calendar::Day | Calendar::Hour | Calendar::Minute | Calendar::Second;
    struct Case {
        const char* what;
        TimeZone zone;
        unsigned units;
        double from, to;
        DateComponents expected;
    };
    // 2024-01-30 20:00 UTC is 31 January in Beijing and 30 January in New York.
    double janThirtieth = 1706644800, leapDay = 1709236800;
    // janThirtieth is 31 Jan 04:00 in Beijing and leapDay is 1 Mar 04:00. A month from the 31st
    // stops at 29 Feb, and one day then remains. In New York the same moments are 30 Jan and 29
    // Feb at 15:00, exactly one month. Seconds are cut (10.9 gives 10). 1704085200 is New York's
    // midnight on 1 January 2024. From epoch 0 to May Day is 54 years and 121 days. NaN gives all
    // zeros.
    std::vector<Case> cases {
        { "a month from the 31st ends on the last of February", kBeijing, all, janThirtieth, leapDay,
            { 0, 1, 1, 0, 0, 0 } },
        { "the same moments a day earlier in New York", kNewYork, all, janThirtieth, leapDay,
            { 0, 1, 0, 0, 0, 0 } },
        { "without months the days count them", kBeijing, dayToSecond, janThirtieth, leapDay,
            { 0, 0, 30, 0, 0, 0 } },
        { "days, hours, minutes and seconds", kBeijing, dayToSecond, kMayDay,
            kMayDay + 3 * 86400 + 4 * 3600 + 15 * 60 + 10.9, { 0, 0, 3, 4, 15, 10 } },
        { "backwards every part is negative", kBeijing, dayToSecond,
            kMayDay + 3 * 86400 + 4 * 3600 + 15 * 60 + 10.9, kMayDay, { 0, 0, -3, -4, -15, -10 } },
        { "over a year's end", kNewYork, all, 1704085200 - 3600, 1704085200 + 3600, { 0, 0, 0, 2, 0, 0 } },
        { "whole years", kBeijing, Calendar::Year | Calendar::Day, 0, kMayDay, { 54, 0, 121, 0, 0, 0 } },
        { "only seconds", kBeijing, Calendar::Second, 0, 90061.5, { 0, 0, 0, 0, 0, 90061 } },
        { "not a date", kBeijing, all, std::nan(""), 5, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Calendar(c.zone).components(c.units, { c.from }, { c.to }), c.expected) << c.what;
}

TEST(NumberFormatter, WritesDecimalPatterns)
{
    struct Case {
        const char* pattern;
        double value;
        const char* expected;
    };
    // "##.##" keeps at most two decimals, drops trailing zeros and the zero before the point
    // (".12"). Ties in the written decimal go to the even digit: 0.125 gives .12, 0.135 gives .14,
    // and -1.005 gives -1. A value that rounds to zero writes "0". "0.00" pads with zeros, and
    // "#,##0" groups by threes, so 999.96 rounds up to "1,000".
    std::vector<Case> cases {
        { "##.##", 6, "6" },
        { "##.##", 6.5, "6.5" },
        { "##.##", 6.499, "6.5" },
        { "##.##", 0.125, ".12" },
        { "##.##", 0.135, ".14" },
        { "##.##", 2.675, "2.68" },
        { "##.##", 9.995, "10" },
        { "##.##", 30, "30" },
        { "##.##", 0, "0" },
        { "##.##", 0.001, "0" },
        { "##.##", -1.005, "-1" },
        { "##.##", 1234567.891, "1234567.89" },
        { "##.##", 1e20, "100000000000000000000" },
        { "##.##", std::nan(""), "NaN" },
        { "0.00", 6, "6.00" },
        { "0.00", 0.5, "0.50" },
        { "#,##0", 1234567, "1,234,567" },
        { "#,##0.#", 999.96, "1,000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberFormatter(c.pattern).stringFromNumber(c.value), c.expected)
            << c.pattern << " of " << c.value;
}

} // namespace
