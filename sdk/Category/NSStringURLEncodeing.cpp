/*
 * Percent encoding and decoding work byte by byte over UTF-8 text. The two encoders share one loop
 * and differ only in which bytes they keep.
 */
#include "sdk/Category/NSStringURLEncodeing.h"

#include "platform/foundation/AsciiText.h"
#include "rt2/core/Utf.h"

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Kept bytes are copied; every other byte becomes "%" and two uppercase hex digits. So a space
// gives "%20", and the two UTF-8 bytes of "é" give "%C3%A9".
template <typename Keep> std::string percentEncode(std::string_view text, Keep keep)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace

std::string NSStringURLEncodeing::urlEncodeString(std::string_view text)
{
    // What stays is what a URL query allows minus the reserved characters: the unreserved
    // ones and the ASCII apostrophe.
    return percentEncode(text, [](unsigned char c) { return isUnreserved(c) || c == '\''; });
}

std::optional<std::string> NSStringURLEncodeing::decodeFromPercentEscapeString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A "%" needs two more characters after it, so "ab%4" is refused here.
            if (i + 2 >= text.size())
                return std::nullopt;
            int hi = platform::asciiHexDigit(text[i + 1]), lo = platform::asciiHexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // Each escape yields exactly one byte, so multibyte characters arrive as several
            // escapes in a row.
            out += static_cast<char>(hi << 4 | lo);
            i += 2;
        } else {
            out += c;
        }
    }
    // A lone "%C3" decodes to half a character, so the whole result is refused.
    if (!vesko::isValidUtf8(out.data(), out.size()))
        return std::nullopt;
    return out;
}

std::string NSStringURLEncodeing::percentEncodeQueryComponent(std::string_view text)
{
    return percentEncode(text, isUnreserved);
}
