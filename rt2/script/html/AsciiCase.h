#pragma once

#include <string_view>

namespace vesko::html {

// Compares two texts with ASCII letters folded to lowercase; other bytes must match exactly
// (the HTML parser's "ASCII case-insensitive" comparison).
inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 0x20);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace vesko::html
