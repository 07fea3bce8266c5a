/*
 * Turns a decimal pattern into four counts: minimum integer digits, minimum and maximum fraction
 * digits, and group size. The two fraction setters change those bounds later and keep minimum no
 * greater than maximum. stringFromNumber writes the magnitude as fixed decimal text and rounds
 * that text half to even. It then trims and pads the digits to the counts, inserts commas, and
 * adds "-" only when the result is not zero. Rounding is done on the digit text, so no
 * floating-point arithmetic follows the conversion.
 */
#include "platform/foundation/NumberFormatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Fraction digits beyond this are not written: a double holds no more than 17 significant ones
// and its smallest values need about 340 places.
constexpr int kMaxFractionDigits = 340;

// Rounds a plain decimal text (digits, an optional point, more digits) to `places` fraction
// digits, half to even. Returns the integer and fraction digits.
std::pair<std::string, std::string> roundHalfEven(std::string_view text, int places)
{
    size_t point = text.find('.');
    std::string integer(text.substr(0, point));
    std::string fraction
        = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
    // With no more digits than places, the text is returned as it is; padding to the minimum is
    // the caller's work.
    if (static_cast<int>(fraction.size()) <= places)
        return { integer, fraction };
    std::string kept = fraction.substr(0, static_cast<size_t>(places));
    std::string_view dropped = std::string_view(fraction).substr(static_cast<size_t>(places));
    // The dropped digits are above half when the first is over 5, or is 5 with any nonzero digit
    // after it: "2.6751" at 2 places rounds up.
    bool above = dropped[0] > '5'
        || (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string_view::npos);
    bool half = dropped[0] == '5' && !above;
    // At 0 places the parity comes from the last integer digit, and an empty integer counts as
    // even. So "2.675" at 2 places has kept "67", and the odd 7 rounds up to "2.68", while "2.665"
    // stays "2.66".
    char last = kept.empty() ? (integer.empty() ? '0' : integer.back()) : kept.back();
    bool up = above || (half && (last - '0') % 2 == 1);
    if (up) {
        // Carry through the kept fraction digits, then the integer digits.
        std::string digits = integer + kept;
        // The carry walks back over trailing 9s. For "9.99" at 1 place, the digits "99" become
        // "00" and then "100", which splits into integer "10" and fraction "0".
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0)
            ++digits[static_cast<size_t>(i)];
        else
            digits.insert(digits.begin(), '1');
        // The split uses the kept size, so a new leading '1' from the carry lands in the integer
        // part.
        integer = digits.substr(0, digits.size() - kept.size());
        kept = digits.substr(digits.size() - kept.size());
    }
    return { integer, kept };
}

} // namespace

NumberFormatter::NumberFormatter(const std::string& positiveFormat)
{
    setPositiveFormat(positiveFormat);
}

void NumberFormatter::setPositiveFormat(const std::string& format)
{
    m_minInteger = 0;
    m_minFraction = 0;
    m_maxFraction = 0;
    m_groupingSize = 0;
    size_t point = format.find('.');
    std::string_view integer = std::string_view(format).substr(0, point);
    std::string_view fraction
        = point == std::string::npos ? std::string_view() : std::string_view(format).substr(point + 1);
    // -1 means no comma yet. Each comma resets the count to 0, and each later '0' or '#' adds one,
    // so "#,##0" gives 3.
    int sinceComma = -1;
    for (char c : integer) {
        if (c == '0')
            ++m_minInteger;
        if (c == ',')
            sinceComma = 0;
        else if ((c == '0' || c == '#') && sinceComma >= 0)
            ++sinceComma;
    }
    // A pattern that ends in a comma gives no grouping.
    if (sinceComma > 0)
        m_groupingSize = sinceComma;
    for (char c : fraction) {
        if (c == '0') {
            ++m_minFraction;
            ++m_maxFraction;
        } else if (c == '#') {
            ++m_maxFraction;
        }
    }
    m_maxFraction = std::min(m_maxFraction, kMaxFractionDigits);
    m_minFraction = std::min(m_minFraction, m_maxFraction);
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    // Raising the minimum raises the maximum with it.
    m_minFraction = std::clamp(digits, 0, kMaxFractionDigits);
    m_maxFraction = std::max(m_maxFraction, m_minFraction);
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    // Lowering the maximum lowers the minimum with it.
    m_maxFraction = std::clamp(digits, 0, kMaxFractionDigits);
    m_minFraction = std::min(m_minFraction, m_maxFraction);
}

std::string NumberFormatter::stringFromNumber(double value) const
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-∞" : "∞";
    // The shortest decimal text that reads back as the same double, without an exponent.
    char buffer[400];
    // The sign is handled apart from the digits. Fixed format without a precision gives the
    // shortest text that reads back as the same double.
    auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::fixed);
    // A failed conversion gives an empty string.
    if (error != std::errc())
        return {};
    auto [integer, fraction]
        = roundHalfEven(std::string_view(buffer, static_cast<size_t>(end - buffer)), m_maxFraction);

    // Leading zeros are dropped, so "##.##" writes 0.125 as ".12": the dropped 5 is exactly half
    // and the kept 2 is even.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    while (static_cast<int>(fraction.size()) > m_minFraction && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (static_cast<int>(fraction.size()) < m_minFraction)
        fraction.append(static_cast<size_t>(m_minFraction) - fraction.size(), '0');
    // This is checked before padding so that -0.0 and negatives rounded to nothing, such as -0.001
    // with "#", print "0" with no "-".
    bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    if (static_cast<int>(integer.size()) < m_minInteger)
        integer.insert(0, static_cast<size_t>(m_minInteger) - integer.size(), '0');
    if (integer.empty() && fraction.empty())
        integer = "0";
    if (m_groupingSize > 0) {
        // Commas are inserted from the right toward the left, so earlier offsets stay valid:
        // "1234567" gets a comma at 4, then at 1, giving "1,234,567".
        for (int i = static_cast<int>(integer.size()) - m_groupingSize; i > 0; i -= m_groupingSize)
            integer.insert(static_cast<size_t>(i), 1, ',');
    }
    std::string out = value < 0 && !zero ? "-" : "";
    out += integer;
    if (!fraction.empty())
        out += "." + fraction;
    return out;
}

} // namespace platform
