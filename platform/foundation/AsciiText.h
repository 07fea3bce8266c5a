#pragma once

#include <string>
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

// The value of one hexadecimal digit (either case), or -1 for any other byte.
constexpr int asciiHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Text that may come from a game (a storage suite, an origin) as one plain file name: letters,
// digits, '-', '_' and '.' (not first) stay, every other byte is written as %XX.
inline std::string plainFileName(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name;
}

static_assert(equalsIgnoringCase("Content-Length", "content-length"));
static_assert(asciiHexDigit('7') == 7 && asciiHexDigit('b') == 11 && asciiHexDigit('F') == 15
    && asciiHexDigit('g') == -1);
static_assert(!equalsIgnoringCase("a", "ab") && !equalsIgnoringCase("\xc3\xa9", "\xc3\x89"));

} // namespace platform
