/*
 * Implements the pavilion's time utility. Timestamps and local date-time texts are converted
 * through DateFormatter with the full-year pattern. A single DispatchTimerSource in m_timer drives
 * either a plain per-second callback or a countdown. Both starts do nothing while m_timer is set,
 * and destoryTimer empties it, so one timer runs per instance at a time. Every callback reaches
 * the main thread through dispatchToMain. The free functions read texts with the two-digit-year
 * pattern to work out seconds between them, and write countdown texts.
 */
#include "sdk/pavilion/HCCountdown.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/SystemLog.h"

namespace {

constexpr const char* kDateTimePattern = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kShortYearPattern = "yy-MM-dd HH:mm:ss";

// Drops the fraction toward zero, so 2.9 gives 2 and -1.5 gives -1.
int64_t wholeSeconds(double seconds)
{
    return static_cast<int64_t>(std::trunc(seconds));
}

} // namespace

HCCountdown::~HCCountdown()
{
    platform::systemLog("HCCountdown dealloc");
    destoryTimer();
}

int64_t HCCountdown::timeStampWithDate(platform::Date date) const
{
    platform::DateFormatter formatter(kDateTimePattern);
    // Writing the date as text and reading it back keeps only whole seconds; a text that fails to
    // read gives 0.
    auto readBack = formatter.dateFromString(formatter.stringFromDate(date));
    return readBack ? wholeSeconds(readBack->secondsSince1970) : 0;
}

std::string HCCountdown::dateWithTimeStamp(int64_t timeStamp) const
{
    return platform::DateFormatter(kDateTimePattern).stringFromDate(dateWithLong(timeStamp));
}

platform::Date HCCountdown::dateWithLong(int64_t timeStamp) const
{
    return platform::Date { static_cast<double>(timeStamp) };
}

std::string HCCountdown::getNowTimeString() const
{
    return platform::DateFormatter(kDateTimePattern).stringFromDate(platform::Date::now());
}

void HCCountdown::countDownWithPER_SECBlock(std::function<void()> block)
{
    if (m_timer)
        return;
    m_timer = platform::DispatchTimerSource::create();
    m_timer->setTimer(0, 1, 0);
    m_timer->setEventHandler([block = std::move(block)] {
        if (block)
            platform::dispatchToMain(block);
    });
    m_timer->resume();
}

void HCCountdown::countDownWithStratTimeStamp(int64_t start, int64_t finish, CountdownBlock block)
{
    if (m_timer)
        return;
    std::string endText = dateWithTimeStamp(finish);
    std::string startText = dateWithTimeStamp(start);
    pleaseInsertStarTimeo(endText, startText);
    platform::systemLog("timeStrWithSpam = " + endText + "-----" + startText);

    // What is left counts down; the four values shown are worked out from it at every event,
    // so the display moves with the count.
    // Shared by the handler's copies: the source runs a copy of its handler at each event.
    auto left = std::make_shared<int64_t>(finish - start);
    // A finish before the start leaves a negative count: the timer still starts, and its first
    // event goes straight to the final call of zeros.
    if (*left == 0)
        return;
    m_timer = platform::DispatchTimerSource::create();
    m_timer->setTimer(0, 1, 0);
    m_timer->setEventHandler([this, left, block = std::move(block)] {
        if (*left > 0) {
            // For 3725 seconds left this gives 0 days, 1 hour, 62 % 60 = 2 minutes and 5 seconds,
            // with the flag 1 on every counting call.
            int64_t days = *left / 86400;
            int64_t hours = (*left % 86400) / 3600;
            int64_t minutes = (*left / 60) % 60;
            int64_t seconds = *left % 60;
            if (block)
                platform::dispatchToMain(
                    [block, days, hours, minutes, seconds] { block(days, hours, minutes, seconds, 1); });
            --*left;
            return;
        }
        // Copied out because the captured block is released along with the handler when the timer
        // is cancelled.
        auto finalBlock = block;
        // Cancelling releases this handler, so nothing of it is used after the next line.
        destoryTimer();
        if (finalBlock)
            platform::dispatchToMain([finalBlock] { finalBlock(0, 0, 0, 0, 0); });
    });
    m_timer->resume();
}

void HCCountdown::pleaseInsertStarTimeo(std::string_view first, std::string_view second) const
{
    platform::DateFormatter formatter(kDateTimePattern);
    auto from = formatter.dateFromString(first);
    auto to = formatter.dateFromString(second);
    platform::DateComponents parts;
    if (from && to)
        parts = platform::Calendar::current().components(252, *from, *to);
    char line[160];
    std::snprintf(line, sizeof line,
        "两个时间相差%" PRId64 "年%" PRId64 "月%" PRId64 "日%" PRId64 "小时%" PRId64 "分钟%" PRId64 "秒",
        parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
    platform::systemLog(line);
}

void HCCountdown::destoryTimer()
{
    if (!m_timer)
        return;
    // Moved out before cancelling, so m_timer is already empty when the handler goes; isRunning
    // then reads false and a new timer may start.
    auto timer = std::move(m_timer);
    timer->cancel();
}

int64_t getDateDifferenceWithNowDateStr(std::string_view now, std::string_view deadline)
{
    platform::DateFormatter formatter(kShortYearPattern);
    auto from = formatter.dateFromString(now);
    auto to = formatter.dateFromString(deadline);
    if (!from || !to)
        return 0;
    // For now at 10:00:00 and a deadline at 10:01:30 the same day this gives 90; a deadline before
    // now gives a negative count.
    return wholeSeconds(to->secondsSince1970 - from->secondsSince1970);
}

int64_t secondsUntilDeadline(int64_t deadline)
{
    HCCountdown countdown;
    // Now is cut to whole seconds first, then both ends pass through texts; a timestamp too far to
    // write gives an empty text and so the result 0.
    int64_t now = countdown.timeStampWithDate(platform::Date::now());
    return getDateDifferenceWithNowDateStr(
        countdown.dateWithTimeStamp(now), countdown.dateWithTimeStamp(deadline));
}

std::string countdownText(int64_t seconds, std::string_view pattern)
{
    // For 90061 seconds the parts are 1 day, 3661 / 3600 = 1 hour, 1501 % 60 = 1 minute and 1
    // second, so "%@d %@:%@:%@" gives "01d 01:01:01".
    const int64_t parts[] = { seconds / 86400, (seconds % 86400) / 3600, (seconds / 60) % 60, seconds % 60 };
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only the first four places are filled; a later "%@", or a lone "%" at the end, is copied
        // as it stands.
        if (pattern.compare(i, 2, "%@") == 0 && next < 4) {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%02" PRId64, parts[next++]);
            out += digits;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
