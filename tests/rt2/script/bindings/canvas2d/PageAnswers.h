#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesko::test {

// Whether a page's answer (words and numbers separated by spaces or commas) is a browser's:
// words must match exactly, numbers within `tolerance` (the rounding of premultiplied storage).
inline bool answersMatch(const std::string& actual, const std::string& expected, double tolerance)
{
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::string part;
        for (char c : text) {
            if (c == ' ' || c == ',') {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        parts.push_back(part);
        return parts;
    };
    const auto a = split(actual), e = split(expected);
    if (a.size() != e.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char* endA = nullptr;
        char* endE = nullptr;
        const double x = std::strtod(a[i].c_str(), &endA);
        const double y = std::strtod(e[i].c_str(), &endE);
        const bool numbers = !a[i].empty() && !e[i].empty() && *endA == 0 && *endE == 0;
        if (numbers ? std::abs(x - y) > tolerance : a[i] != e[i])
            return false;
    }
    return true;
}

} // namespace vesko::test
