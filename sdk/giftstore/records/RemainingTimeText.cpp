/*
 * Turns server timestamps, given as decimal text in seconds or milliseconds, into a countdown
 * text. The text is parsed exactly with from_chars and brought to seconds by the millisecond
 * floor. The gap to the end is then split by the current calendar into days, hours, minutes and
 * seconds.
 */
#include "sdk/giftstore/records/RemainingTimeText.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/WallClock.h"
#include "platform/sys/SystemLog.h"

namespace giftrows {

int64_t nowTimestampMillis()
{
    double seconds = std::floor(platform::wallClockNow());
    // Flooring first makes the result a multiple of 1000, dropping the clock's fraction of a
    // second.
    return static_cast<int64_t>(seconds) * 1000;
}

int64_t timestampFromText(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    // from_chars accepts a leading '-' but not '+', so one '+' is skipped here; "+17" reads 17.
    if (start < text.size() && text[start] == '+')
        ++start;
    int64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // Parsing stops at the first non-digit, so "1700000000abc" reads 1700000000.
    auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range)
        return (first < last && *first == '-') ? std::numeric_limits<int64_t>::min()
                                               : std::numeric_limits<int64_t>::max();
    if (error != std::errc())
        return 0;
    return value;
}

int64_t timestampSeconds(int64_t timestamp)
{
    // 1700000000000 becomes 1700000000, 1700000000 stays as it is, and a value equal to the floor
    // counts as seconds.
    return timestamp > kMillisecondTimestampFloor ? timestamp / 1000 : timestamp;
}

std::string remainingTimeText(std::string_view endText, std::string_view nowText)
{
    int64_t now = timestampSeconds(timestampFromText(nowText));
    int64_t end = timestampSeconds(timestampFromText(endText));
    // The text counts down to the end; once the end has passed it stays at zero rather than
    // counting up again.
    if (end < now)
        end = now;

    platform::Date endDate { static_cast<double>(end) };
    platform::Date nowDate { static_cast<double>(now) };
    platform::DateFormatter formatter("YYYY-MM-dd HH:mm:ss");
    platform::systemLog(formatter.stringFromDate(endDate));
    platform::systemLog(formatter.stringFromDate(nowDate));

    using platform::Calendar;
    // Whole days, however many: months and years are counted in them.
    platform::DateComponents left = Calendar::current().components(
        Calendar::Day | Calendar::Hour | Calendar::Minute | Calendar::Second, nowDate, endDate);
    char line[160];
    std::snprintf(line, sizeof line, "差值%" PRId64 "天,%" PRId64 "小时%" PRId64 "分%" PRId64 "秒", left.day,
        left.hour, left.minute, left.second);
    platform::systemLog(line);
    std::snprintf(
        line, sizeof line, "%" PRId64 "天%" PRId64 "小时%" PRId64 "分", left.day, left.hour, left.minute);
    // Seconds appear only in the log: 90061 seconds left reads 1天1小时1分.
    return line;
}

} // namespace giftrows
