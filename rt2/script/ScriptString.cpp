#include "rt2/script/ScriptString.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Utf8Decode.h"
#include "rt2/core/Utf.h"

namespace vesko {

namespace {

struct TextKind {
    bool ascii = true; // no byte at or above 0x80
    bool nul = false; // a NUL byte inside
};

// One pass over the text, eight bytes at a time: a large body is scanned in a fraction of the
// time its conversion takes.
TextKind scanText(std::string_view text)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t highs = 0;
    uint64_t zeros = 0;
    const char* bytes = text.data();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        highs |= word;
        // A zero byte, or a byte at or above 0x80 (which `highs` tells apart), sets its high bit.
        zeros |= (word - kOnes) & ~word;
    }
    TextKind kind;
    kind.ascii = (highs & kHighs) == 0;
    kind.nul = kind.ascii && (zeros & kHighs) != 0;
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        kind.ascii = kind.ascii && byte < 0x80;
        kind.nul = kind.nul || byte == 0;
    }
    return kind;
}

// UTF-8 into `out` (room for one unit per byte) as a browser decodes it, each broken sequence
// one U+FFFD (platform::decodeUtf8). Returns the units written.
size_t decodeReplacing(std::string_view utf8, JSChar* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    JSChar* p = out;
    size_t i = 0;
    while (i < n) {
        char32_t cp = platform::decodeUtf8(bytes, n, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *p++ = static_cast<JSChar>(0xD800 + (cp >> 10));
            *p++ = static_cast<JSChar>(0xDC00 + (cp & 0x3FF));
        } else {
            *p++ = static_cast<JSChar>(cp);
        }
    }
    return static_cast<size_t>(p - out);
}

JSStringRef createWide(std::string_view utf8, TextKind kind)
{
    if (kind.ascii) {
        // One unit per byte: a loop the compiler widens many bytes at a time.
        std::vector<JSChar> units(utf8.begin(), utf8.end());
        return JSStringCreateWithCharacters(units.data(), units.size());
    }
    std::unique_ptr<JSChar[]> units = std::make_unique_for_overwrite<JSChar[]>(utf8.size());
    return JSStringCreateWithCharacters(units.get(), decodeReplacing(utf8, units.get()));
}

JSStringRef createScanned(std::string_view utf8, TextKind kind)
{
    if (kind.ascii && !kind.nul) {
        // ASCII without NUL bytes: the engine keeps such a text as one byte per character,
        // which halves the memory of a large script and lets its parser take the faster 8-bit
        // path. Its 8-bit constructor wants a terminated text.
        const std::string terminated(utf8);
        return JSStringCreateWithUTF8CString(terminated.c_str());
    }
    // ASCII with NUL bytes (which a terminated text would cut short), or other UTF-8.
    return createWide(utf8, kind);
}

} // namespace

JSStringRef createScriptString(std::string_view utf8)
{
    if (!fitsScriptString(utf8.size()))
        return nullptr;
    return createScanned(utf8, scanText(utf8));
}

JSStringRef createScriptStringQuickly(std::string_view utf8)
{
    if (!fitsScriptString(utf8.size()))
        return nullptr;
    // Below this the 8-bit text takes well under a millisecond to make.
    constexpr size_t kQuickFrom = 64 * 1024;
    const TextKind kind = scanText(utf8);
    return utf8.size() >= kQuickFrom ? createWide(utf8, kind) : createScanned(utf8, kind);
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
