#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A moment: seconds since 1970-01-01 00:00:00 UTC, as the platform's date objects hold it.
struct Date {
    double secondsSince1970 { 0 };

    // The device clock (the wall clock, which tests pin to the virtual clock).
    static Date now();

    friend auto operator<=>(const Date&, const Date&) = default;
};

// Year, month (1-12), day (1-31) and seconds into the day of a wall clock, with no time zone.
struct CivilTime {
    int64_t year { 1970 };
    int month { 1 };
    int day { 1 };
    double secondOfDay { 0 };
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, int month, int day);
CivilTime civilFromDays(int64_t days);
int daysInMonth(int64_t year, int month);
// The day of the week, 0 = Sunday.
int weekdayFromDays(int64_t days);

// Dates further than this from 1970 (about 300,000 years) are refused by the conversions:
// beyond it the wall-clock arithmetic would lose whole seconds.
constexpr double kMaxSecondsFrom1970 = 1e13;

// A time zone: a fixed distance from UTC, or the system's own zone (the TZ setting or
// /etc/localtime, with its daylight-saving rules).
class TimeZone {
public:
    static TimeZone utc() { return fixed(0); }
    // "GMT+8" is `fixed(8 * 3600)`. Offsets beyond a day are clamped.
    static TimeZone fixed(int secondsFromGmt);
    static TimeZone system();
    // The device's zone, which the screens' formatters and calendars use: the system zone
    // until a test sets another. Main thread.
    static TimeZone current();
    static void setCurrent(std::optional<TimeZone> zone);

    int secondsFromGmt(Date date) const;
    // The wall-clock time in this zone.
    CivilTime civil(Date date) const;
    // The moment a wall-clock time names in this zone. A time that a daylight-saving change
    // skips or repeats is read as the system's clock reads it.
    Date date(const CivilTime& civil) const;

    bool isSystem() const { return m_system; }

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    TimeZone(bool system, int offset)
        : m_system(system)
        , m_offset(offset)
    {
    }

    bool m_system;
    int m_offset;
};

// The parts of a calendar difference; the ones not asked for are 0.
struct DateComponents {
    int64_t year { 0 };
    int64_t month { 0 };
    int64_t day { 0 };
    int64_t hour { 0 };
    int64_t minute { 0 };
    int64_t second { 0 };

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The Gregorian calendar in a time zone.
class Calendar {
public:
    // Unit masks, with the platform's values (all six together are 252).
    static constexpr unsigned Year = 1u << 2;
    static constexpr unsigned Month = 1u << 3;
    static constexpr unsigned Day = 1u << 4;
    static constexpr unsigned Hour = 1u << 5;
    static constexpr unsigned Minute = 1u << 6;
    static constexpr unsigned Second = 1u << 7;

    // The device's calendar: Gregorian in `TimeZone::current()`.
    static Calendar current() { return Calendar(TimeZone::current()); }
    explicit Calendar(TimeZone zone)
        : m_zone(zone)
    {
    }

    const TimeZone& timeZone() const { return m_zone; }

    // The difference from `from` to `to` in the units of the mask, largest first: whole years,
    // then whole months (a month later on the 31st is the month's last day), then days, hours,
    // minutes and seconds of what is left; a unit not asked for passes its share to the next
    // smaller one. All parts are negative (or 0) when `to` is earlier; seconds are truncated.
    // Dates that are not finite or too far out give all zeros.
    DateComponents components(unsigned units, Date from, Date to) const;

private:
    TimeZone m_zone;
};

} // namespace platform
