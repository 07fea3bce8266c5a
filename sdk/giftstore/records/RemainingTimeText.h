#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace giftrows {

// Timestamps above this are milliseconds since 1970 (seconds would put them past the year
// 5000); below it they are seconds. The server sends end times in either unit.
constexpr int64_t kMillisecondTimestampFloor = 100'000'000'000;

// The device clock as whole seconds since 1970 times 1000.
int64_t nowTimestampMillis();

// The leading integer of a decimal text, exactly (no detour through a double, which would
// round 19-digit values); 0 for a text that starts with no number, clamped at the 64-bit ends.
int64_t timestampFromText(std::string_view text);

// Seconds since 1970 of a timestamp in either unit.
int64_t timestampSeconds(int64_t timestamp);

// The time left from `nowText` to `endText` (decimal texts, seconds or milliseconds) as
// "<days>天<hours>小时<minutes>分", from the calendar difference in days (all of them: 40 days
// read 40天, not one month and 9 days), hours, minutes and seconds; an end that has passed
// reads 0天0小时0分. Logs both moments and the difference.
std::string remainingTimeText(std::string_view endText, std::string_view nowText);

} // namespace giftrows
