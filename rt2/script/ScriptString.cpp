#include "rt2/script/ScriptString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt2/core/Utf.h"

namespace vesko {

namespace {

// ASCII without NUL bytes: the engine can keep such a text as one byte per character, which
// halves the memory of a large script and lets its parser take the faster 8-bit path.
bool isPlainAscii(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == 0)
            return false;
    }
    return true;
}

} // namespace

JSStringRef createScriptString(std::string_view utf8)
{
    if (isPlainAscii(utf8)) {
        // The engine's 8-bit constructor wants a terminated text.
        const std::string terminated(utf8);
        return JSStringCreateWithUTF8CString(terminated.c_str());
    }
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // ASCII with NUL bytes, which a terminated text would cut short.
        std::vector<JSChar> units(utf8.begin(), utf8.end());
        return JSStringCreateWithCharacters(units.data(), units.size());
    }
    size_t length = 0;
    std::unique_ptr<char16_t[]> units
        = utf8ToUtf16(utf8.data(), static_cast<ptrdiff_t>(utf8.size()), &length);
    static_assert(sizeof(JSChar) == sizeof(char16_t));
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.get()), units ? length : 0);
}

std::string scriptStringToUtf8(JSStringRef string)
{
    if (!string)
        return std::string();
    const size_t length = JSStringGetLength(string);
    if (length == 0)
        return std::string();
    return utf16ToUtf8String(
        reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)), static_cast<ptrdiff_t>(length));
}

} // namespace vesko
