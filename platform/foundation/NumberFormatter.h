#pragma once

#include <string>

namespace platform {

// Writes numbers with a decimal pattern, as the platform's number formatter does in the
// "en_US_POSIX" locale. In the pattern, "0" is a digit always written and "#" one written
// only when it is needed; "," marks grouping (the digits after the last comma are the group
// size) and "." the decimal point: "##.##" writes 6 as "6", 6.499 as "6.5" and 0.125 as ".12"
// (no integer digit is forced), "0.00" writes 6 as "6.00", "#,##0" writes 1234567 as
// "1,234,567". Values are rounded to the fraction digits half to even, on the shortest decimal
// form of the double (2.675 rounds like the decimal 2.675). Negative values get a "-".
class NumberFormatter {
public:
    explicit NumberFormatter(const std::string& positiveFormat = "#");

    void setPositiveFormat(const std::string& format);

    int minimumIntegerDigits() const { return m_minInteger; }
    int minimumFractionDigits() const { return m_minFraction; }
    int maximumFractionDigits() const { return m_maxFraction; }
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    bool usesGroupingSeparator() const { return m_groupingSize > 0; }

    // "NaN" and "∞" for values that are not finite.
    std::string stringFromNumber(double value) const;

private:
    int m_minInteger { 0 };
    int m_minFraction { 0 };
    int m_maxFraction { 0 };
    int m_groupingSize { 0 };
};

} // namespace platform
