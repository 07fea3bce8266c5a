/*
 * Turns a pattern string into a list of tokens once, in setDateFormat, and both writing and
 * reading walk that list. Writing converts the date to wall-clock fields in the formatter's zone
 * and appends each token's text. Reading scans the input left to right against the tokens and
 * collects field values, starting from 1970-01-01 00:00:00. It then resolves two-digit years and
 * 12-hour clocks, checks ranges, and converts back through the zone. The zone is taken from
 * TimeZone::current at construction unless set.
 */
#include "platform/foundation/DateFormatter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace platform {

namespace {

// English names, indexed by month minus 1. Reading tries each full name before its first three
// letters.
constexpr const char* kMonthNames[] = { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };

bool isPatternLetter(char c)
{
    switch (c) {
    case 'y':
    case 'Y':
    case 'M':
    case 'd':
    case 'H':
    case 'h':
    case 'a':
    case 'm':
    case 's':
    case 'S':
        return true;
    default:
        return false;
    }
}

// Whether a token reads as a run of digits. Literal text (letter 0), AM/PM and named months do
// not, so a number right before them may take any count of digits.
bool isNumericField(char letter, int count)
{
    return letter != 0 && letter != 'a' && !(letter == 'M' && count >= 3);
}

// At least `digits` digits, with the sign ahead of the zeros: -5 with 4 gives "-0005". Longer
// values are not cut.
std::string padded(int64_t value, int digits)
{
    char text[32];
    if (value < 0)
        std::snprintf(text, sizeof text, "-%0*lld", digits, static_cast<long long>(-value));
    else
        std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(value));
    return text;
}

// The year a date's week belongs to: weeks run Sunday to Saturday, and the week that holds
// 1 January is the first week of that year.
int64_t weekYear(const CivilTime& civil)
{
    // The week's Saturday decides: 2024-12-29 is a Sunday whose Saturday is 2025-01-04, so its
    // week year is 2025.
    int64_t days = daysFromCivil(civil.year, civil.month, civil.day);
    int64_t saturday = days + (6 - weekdayFromDays(days));
    return civilFromDays(saturday).year;
}

std::string yearText(int64_t year, int count)
{
    // Only yy cuts: 2024 gives "24", and so does -2024. y gives "2024" and yyyyy gives "02024".
    if (count == 2)
        return padded(std::llabs(year) % 100, 2);
    return padded(year, count);
}

} // namespace

DateFormatter::DateFormatter(std::string format)
    : m_zone(TimeZone::current())
{
    setDateFormat(std::move(format));
}

void DateFormatter::setDateFormat(std::string format)
{
    m_format = std::move(format);
    m_tokens.clear();
    auto literal = [this](std::string_view text) {
        if (text.empty())
            return;
        // Neighboring literal runs merge into one token, so "yyyy-'T'" yields a year token and a
        // single "-T" literal.
        if (!m_tokens.empty() && m_tokens.back().letter == 0)
            m_tokens.back().text += text;
        else
            m_tokens.push_back({ 0, 0, std::string(text) });
    };
    const std::string& f = m_format;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        if (c == '\'') {
            if (i + 1 < f.size() && f[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote, with '' for a quote inside; an unclosed
            // quote runs to the end.
            std::string text;
            ++i;
            while (i < f.size()) {
                if (f[i] == '\'') {
                    if (i + 1 < f.size() && f[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += f[i++];
            }
            literal(text);
            continue;
        }
        size_t run = i;
        while (run < f.size() && f[run] == c)
            ++run;
        if (isPatternLetter(c))
            m_tokens.push_back({ c, static_cast<int>(std::min<size_t>(run - i, 16)), {} });
        else
            literal(std::string_view(f).substr(i, run - i));
        i = run;
    }
}

std::string DateFormatter::stringFromDate(Date date) const
{
    if (!std::isfinite(date.secondsSince1970) || std::abs(date.secondsSince1970) > kMaxSecondsFrom1970)
        return {};
    CivilTime civil = m_zone.civil(date);
    // Fields come from the floored second of the day: 45296.75 gives 12:34:56 with a fraction of
    // 0.75, which SSS writes as "750".
    double whole = std::floor(civil.secondOfDay);
    auto secondOfDay = static_cast<int64_t>(whole);
    int64_t hour = secondOfDay / 3600;
    int64_t minute = secondOfDay / 60 % 60;
    int64_t second = secondOfDay % 60;
    double fraction = civil.secondOfDay - whole;

    std::string out;
    for (const Token& token : m_tokens) {
        int n = token.count;
        switch (token.letter) {
        case 0:
            out += token.text;
            break;
        case 'y':
            out += yearText(civil.year, n);
            break;
        case 'Y':
            out += yearText(weekYear(civil), n);
            break;
        case 'M':
            if (n >= 4)
                out += kMonthNames[civil.month - 1];
            else if (n == 3)
                out += std::string_view(kMonthNames[civil.month - 1]).substr(0, 3);
            else
                out += padded(civil.month, n);
            break;
        case 'd':
            out += padded(civil.day, n);
            break;
        case 'H':
            out += padded(hour, n);
            break;
        case 'h':
            // Hour 0 is written as 12, and hour 13 as 1.
            out += padded(hour % 12 == 0 ? 12 : hour % 12, n);
            break;
        case 'a':
            out += hour < 12 ? "AM" : "PM";
            break;
        case 'm':
            out += padded(minute, n);
            break;
        case 's':
            out += padded(second, n);
            break;
        case 'S':
            // Digits of the fraction, cut (not rounded) as the platform does.
            out += padded(static_cast<int64_t>(std::floor(fraction * std::pow(10.0, n))), n);
            break;
        }
    }
    return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    int64_t year = 1970;
    bool twoDigitYear = false;
    int64_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool twelveHour = false;
    bool afternoon = false;
    double fraction = 0;

    size_t at = 0;
    for (size_t t = 0; t < m_tokens.size(); ++t) {
        const Token& token = m_tokens[t];
        if (token.letter == 0) {
            // substr stops at the end of the text, so a text that is too short fails the
            // comparison rather than being read past its end.
            if (text.substr(at, token.text.size()) != token.text)
                return std::nullopt;
            at += token.text.size();
            continue;
        }
        if (token.letter == 'a' || (token.letter == 'M' && token.count >= 3)) {
            auto matches = [&](std::string_view word) {
                return text.size() - at >= word.size()
                    && strncasecmp(text.data() + at, word.data(), word.size()) == 0;
            };
            if (token.letter == 'a') {
                // Matching ignores case, so "pm" reads as PM.
                if (matches("AM") || matches("PM")) {
                    afternoon = matches("PM");
                    at += 2;
                    continue;
                }
                return std::nullopt;
            }
            bool found = false;
            for (int m = 0; m < 12 && !found; ++m) {
                std::string_view full = kMonthNames[m];
                // Full names go first, so "March" is not read as "Mar" with "ch" left over.
                for (std::string_view name : { full, full.substr(0, 3) }) {
                    if (matches(name)) {
                        month = m + 1;
                        at += name.size();
                        found = true;
                        break;
                    }
                }
            }
            if (!found)
                return std::nullopt;
            continue;
        }
        // A number: exactly as many digits as letters when another number follows directly
        // (as in "yyyyMMdd"), else every digit there is, up to 12.
        bool adjacent
            = t + 1 < m_tokens.size() && isNumericField(m_tokens[t + 1].letter, m_tokens[t + 1].count);
        // At most 12 digits, which keeps value within int64_t.
        size_t limit = adjacent ? static_cast<size_t>(token.count) : 12;
        size_t digits = 0;
        int64_t value = 0;
        while (at + digits < text.size() && digits < limit
            && std::isdigit(static_cast<unsigned char>(text[at + digits]))) {
            value = value * 10 + (text[at + digits] - '0');
            ++digits;
        }
        // A fixed-width field that finds too few digits fails: "202" against "yyyyMMdd" stops
        // after three year digits.
        if (digits == 0 || (adjacent && digits != limit))
            return std::nullopt;
        at += digits;
        switch (token.letter) {
        case 'y':
        case 'Y':
            year = value;
            // Only a yy pattern that met exactly two digits pivots; "2024" read with yy stays
            // 2024.
            twoDigitYear = token.count == 2 && digits == 2;
            break;
        case 'M':
            month = value;
            break;
        case 'd':
            day = value;
            break;
        case 'H':
            hour = value;
            twelveHour = false;
            break;
        case 'h':
            hour = value;
            twelveHour = true;
            break;
        case 'm':
            minute = value;
            break;
        case 's':
            second = value;
            break;
        case 'S':
            // The fraction scales by the number of digits read: "5" gives 0.5 and "05" gives 0.05.
            fraction = static_cast<double>(value) / std::pow(10.0, static_cast<double>(digits));
            break;
        }
    }
    if (at != text.size())
        return std::nullopt;

    if (twoDigitYear) {
        // With a current year of 2025, start is 1945: yy 50 gives 1950, while yy 30 gives 1930,
        // which is below start, so it becomes 2030.
        int64_t start = m_zone.civil(Date::now()).year - 80;
        int64_t candidate = start - start % 100 + year;
        if (candidate < start)
            candidate += 100;
        year = candidate;
    }
    if (twelveHour) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Applies only when the last hour field was h: 12 AM becomes 0, 12 PM stays 12 and 1 PM
        // becomes 13. Without h, an AM/PM field changes nothing.
        hour = hour % 12 + (afternoon ? 12 : 0);
    }
    // Digits are never negative, so hour, minute and second need only upper bounds. 29 February
    // passes only in a leap year.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<int>(month)) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    CivilTime civil { year, static_cast<int>(month), static_cast<int>(day),
        static_cast<double>(hour * 3600 + minute * 60 + second) + fraction };
    Date date = m_zone.date(civil);
    // The zone's conversion can land outside the range that stringFromDate accepts, so the same
    // limit is applied to the result.
    if (!std::isfinite(date.secondsSince1970) || std::abs(date.secondsSince1970) > kMaxSecondsFrom1970)
        return std::nullopt;
    return date;
}

} // namespace platform
