#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Calendar.h"

namespace platform {
class DispatchTimerSource;
} // namespace platform

// The pavilion's time utility: conversions between dates, whole-second timestamps (seconds
// since 1970, UTC) and local date-time texts ("yyyy-MM-dd HH:mm:ss"), and a one-second timer
// that calls back on the main thread. The countdowns of the screens use the conversions only.
// Main thread.
class HCCountdown {
public:
    // Days, hours, minutes, seconds, and 1 on a counting call or 0 on the final one.
    using CountdownBlock = std::function<void(int64_t, int64_t, int64_t, int64_t, int64_t)>;

    HCCountdown() = default;
    // Stops a running timer: nothing calls back into an instance that is gone.
    ~HCCountdown();
    HCCountdown(const HCCountdown&) = delete;
    HCCountdown& operator=(const HCCountdown&) = delete;

    // The date's whole seconds, as its date-time text reads back (the fraction is dropped).
    int64_t timeStampWithDate(platform::Date date) const;
    // Empty for a timestamp too far from 1970 to write.
    std::string dateWithTimeStamp(int64_t timeStamp) const;
    platform::Date dateWithLong(int64_t timeStamp) const;
    std::string getNowTimeString() const;

    // Calls `block` on the main thread now and then every second until `destoryTimer`. Does
    // nothing while a timer runs.
    void countDownWithPER_SECBlock(std::function<void()> block);
    // Counts down the seconds from `start` to `finish`: every second `block` gets what is left
    // (then one second less), and once nothing is left the timer stops with a final call of
    // zeros. Nothing happens when the two are equal, or while a timer runs.
    void countDownWithStratTimeStamp(int64_t start, int64_t finish, CountdownBlock block);
    // Logs the calendar difference between two date-time texts.
    void pleaseInsertStarTimeo(std::string_view first, std::string_view second) const;
    void destoryTimer();

    bool isRunning() const { return m_timer != nullptr; }

private:
    std::shared_ptr<platform::DispatchTimerSource> m_timer;
};

// Seconds from the first date-time text to the second, each read with the pattern
// "yy-MM-dd HH:mm:ss" in the device's zone (four-digit years are read as written), truncated
// toward zero; 0 when either text does not read.
int64_t getDateDifferenceWithNowDateStr(std::string_view now, std::string_view deadline);

// The whole seconds from the device's clock to `deadline` (seconds since 1970), worked out
// through the date-time texts as the screens' countdowns do.
int64_t secondsUntilDeadline(int64_t deadline);

// A countdown text: `pattern` holds four "%@" places for the days, hours, minutes and seconds
// of `seconds`, each written with at least two digits.
std::string countdownText(int64_t seconds, std::string_view pattern);
