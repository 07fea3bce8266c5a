/*
 * Converts between moments and wall-clock calendar fields with day-count arithmetic on the
 * proleptic Gregorian calendar, and measures calendar differences. TimeZone turns a Date into a
 * CivilTime by adding its offset, fixed or read through localtime_r, and goes back by subtracting
 * the offset or through mktime. Calendar::components works on the wall-clock seconds of both ends:
 * it takes off whole years and months with addMonths, then splits the rest into fixed-length
 * units.
 */
#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/foundation/WallClock.h"

namespace platform {

namespace {

std::optional<TimeZone> g_currentZone;

bool isUsable(Date date)
{
    return std::isfinite(date.secondsSince1970) && std::abs(date.secondsSince1970) <= kMaxSecondsFrom1970;
}

// Division rounding toward negative infinity: floorDiv(-1, 12) is -1 where plain / gives 0, so
// negative day counts and month indexes stay in the right period.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Wall-clock seconds since 1970 of a civil time (no zone): comparable and subtractable.
double localSeconds(const CivilTime& civil)
{
    return static_cast<double>(daysFromCivil(civil.year, civil.month, civil.day)) * 86400 + civil.secondOfDay;
}

CivilTime civilFromLocalSeconds(double seconds)
{
    // floor rather than truncation, so times before 1970 land on the earlier day: -1 gives
    // 1969-12-31 with secondOfDay 86399.
    double days = std::floor(seconds / 86400);
    CivilTime civil = civilFromDays(static_cast<int64_t>(days));
    civil.secondOfDay = seconds - days * 86400;
    return civil;
}

// The civil time `months` months later, on the same day or the month's last one.
CivilTime addMonths(const CivilTime& civil, int64_t months)
{
    // Months are counted from year 0, so one index carries the year: 2024-01-31 plus one month is
    // index 24289, which gives February 2024 and day 29 after clamping.
    int64_t index = civil.year * 12 + (civil.month - 1) + months;
    CivilTime out = civil;
    out.year = floorDiv(index, 12);
    out.month = static_cast<int>(index - out.year * 12) + 1;
    out.day = std::min(civil.day, daysInMonth(out.year, out.month));
    return out;
}

} // namespace

Date Date::now()
{
    return { wallClockNow() };
}

// The civil-from-days and days-from-civil algorithms of the proleptic Gregorian calendar, in
// eras of 400 years.
int64_t daysFromCivil(int64_t year, int month, int day)
{
    // Moving January and February into the previous year puts the leap day at the end of a
    // March-based year. Worked example: 1970-01-01 gives year 1969, era 4 and dayOfEra 135080, and
    // 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    int64_t era = floorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilTime civilFromDays(int64_t days)
{
    days += 719468;
    int64_t era = floorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilTime civil;
    civil.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    // monthFromMarch values 10 and 11 are January and February, which belong to the next civil
    // year; hence the year added below.
    civil.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
    return civil;
}

int daysInMonth(int64_t year, int month)
{
    static constexpr int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// In C++, % of a negative count is negative, so 7 is added before the Thursday shift of 4: day -1
// gives 10 % 7 = 3, which is Wednesday.
int weekdayFromDays(int64_t days)
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

TimeZone TimeZone::fixed(int secondsFromGmt)
{
    return TimeZone(false, std::clamp(secondsFromGmt, -86400, 86400));
}

TimeZone TimeZone::system()
{
    return TimeZone(true, 0);
}

TimeZone TimeZone::current()
{
    return g_currentZone.value_or(system());
}

void TimeZone::setCurrent(std::optional<TimeZone> zone)
{
    g_currentZone = zone;
}

int TimeZone::secondsFromGmt(Date date) const
{
    if (!m_system)
        return m_offset;
    // Unusable dates read as UTC. tm_gmtoff is the offset that localtime_r found for that moment,
    // daylight saving included.
    if (!isUsable(date))
        return 0;
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm fields {};
    if (!localtime_r(&seconds, &fields))
        return 0;
    return static_cast<int>(fields.tm_gmtoff);
}

CivilTime TimeZone::civil(Date date) const
{
    if (!isUsable(date))
        return {};
    return civilFromLocalSeconds(date.secondsSince1970 + secondsFromGmt(date));
}

Date TimeZone::date(const CivilTime& civil) const
{
    double local = localSeconds(civil);
    // For a fixed zone, GMT+8 at 08:00 on 1970-01-01 gives 28800 - 28800 = 0.
    if (!m_system)
        return { local - m_offset };
    // Let the system resolve the zone's rules for this wall-clock time.
    double whole = std::floor(civil.secondOfDay);
    std::tm fields {};
    fields.tm_year = static_cast<int>(std::clamp<int64_t>(civil.year - 1900, -2'000'000'000, 2'000'000'000));
    fields.tm_mon = civil.month - 1;
    fields.tm_mday = civil.day;
    // Hour and minute stay 0 and tm_sec holds the whole second of the day, which mktime
    // normalizes: 3661 reads as 01:01:01. tm_isdst -1 lets mktime decide on daylight saving.
    fields.tm_sec = static_cast<int>(whole);
    fields.tm_isdst = -1;
    std::time_t seconds = mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) {
        // Out of the system's range (or the one second before 1970 that shares the failure
        // value): the zone's offset at the wall-clock time read as UTC is close enough.
        return { local - secondsFromGmt({ local }) };
    }
    return { static_cast<double>(seconds) + (civil.secondOfDay - whole) };
}

DateComponents Calendar::components(unsigned units, Date from, Date to) const
{
    DateComponents out;
    if (!isUsable(from) || !isUsable(to))
        return out;
    if (to < from) {
        DateComponents reversed = components(units, to, from);
        return { -reversed.year, -reversed.month, -reversed.day, -reversed.hour, -reversed.minute,
            -reversed.second };
    }
    CivilTime start = m_zone.civil(from);
    CivilTime end = m_zone.civil(to);
    double endSeconds = localSeconds(end);
    if (units & Year) {
        int64_t years = end.year - start.year;
        // Backs off one year when the anniversary overshoots. From 2020-06-15 to 2021-03-01 the
        // first guess is 1, but 2021-06-15 is later, so years becomes 0.
        if (localSeconds(addMonths(start, years * 12)) > endSeconds)
            --years;
        out.year = years;
        start = addMonths(start, years * 12);
    }
    if (units & Month) {
        int64_t months = (end.year - start.year) * 12 + (end.month - start.month);
        if (localSeconds(addMonths(start, months)) > endSeconds)
            --months;
        out.month = months;
        start = addMonths(start, months);
    }
    // What is left is in wall-clock seconds, so a day that crosses a daylight-saving change still
    // counts as 86400.
    double left = endSeconds - localSeconds(start);
    // A unit missing from the mask leaves `left` for the next unit: with Hour alone, 1 day and 2
    // hours is 26 hours.
    auto take = [&left](unsigned unit, unsigned mask, double length, int64_t& part) {
        if (!(mask & unit))
            return;
        part = static_cast<int64_t>(std::floor(left / length));
        left -= static_cast<double>(part) * length;
    };
    take(Day, units, 86400, out.day);
    take(Hour, units, 3600, out.hour);
    take(Minute, units, 60, out.minute);
    if (units & Second)
        out.second = static_cast<int64_t>(std::trunc(left));
    return out;
}

} // namespace platform
