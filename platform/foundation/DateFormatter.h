#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Calendar.h"

namespace platform {

// Writes and reads dates with a pattern, as the platform's date formatter does in the
// "en_US_POSIX" locale. Pattern letters:
//   yyyy, y   the year (yyyy: at least four digits); yy its last two digits
//   YYYY, YY  the year of the week (weeks start on Sunday; the week of 1 January is week 1,
//             so the last days of December can belong to the next year)
//   MM, M     month; MMM "Jan"; MMMM "January"
//   dd, d     day of the month
//   HH, H     hour 0-23; hh, h hour 1-12; a "AM" or "PM"
//   mm, m     minute; ss, s second; S... fraction of a second (as many digits as letters)
// Text in single quotes ('' for a quote) and every character that is not a letter is written
// and read as it is; other letters are literal as well.
//
// Reading is strict: the whole text must match the pattern, and fields out of range (month 13,
// 31 February, hour 24) give no date. Fields the pattern lacks are those of 1970-01-01
// 00:00:00. A two-digit year reads into the hundred years that start 80 years before now;
// more digits are read as written.
class DateFormatter {
public:
    explicit DateFormatter(std::string format = {});

    const std::string& dateFormat() const { return m_format; }
    void setDateFormat(std::string format);
    // The zone of the device when the formatter was made, until set.
    const TimeZone& timeZone() const { return m_zone; }
    void setTimeZone(TimeZone zone) { m_zone = zone; }

    // Empty for a date that is not finite or too far from 1970 to write.
    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    struct Token {
        char letter { 0 };
        int count { 0 };
        // For literal text (letter 0).
        std::string text;
    };

    std::string m_format;
    std::vector<Token> m_tokens;
    TimeZone m_zone;
};

} // namespace platform
