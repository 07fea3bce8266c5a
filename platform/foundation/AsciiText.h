#pragma once

#include <string_view>

namespace platform {

// ASCII case folding, the way protocols and font names compare (HTTP header names and tokens,
// font family names): letters A-Z and a-z match each other, every other byte only itself, so
// UTF-8 text is compared byte for byte and no locale is consulted.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

static_assert(equalsIgnoringCase("Content-Length", "content-length"));
static_assert(!equalsIgnoringCase("a", "ab") && !equalsIgnoringCase("\xc3\xa9", "\xc3\x89"));

} // namespace platform
