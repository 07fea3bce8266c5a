#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vesko {

// UTF-8 and UTF-16 conversions used between scripts (UTF-16), files and the network (UTF-8).
// Lengths given as -1 mean "up to the first NUL" (a 0 byte or a 0 unit).
//
// UTF-8 is read leniently: the length of a sequence comes from its lead byte alone, bytes
// that start no sequence (ASCII, stray continuation bytes, FE, FF) stand for their low seven
// bits, and a sequence cut short by a NUL or by the end of the input is dropped.

// The number of complete characters in the text.
size_t utf8Length(const char* text, ptrdiff_t byteLength = -1);

// The number of bytes of the sequence that a lead byte starts (1 to 6).
int utf8SequenceLength(uint8_t leadByte);

// The code point of the sequence that starts at position (stops early at a NUL byte).
uint32_t utf8DecodeChar(const char* position);

// Writes the code point as 1 to 6 bytes to out (when out is non-null) and returns the count.
int utf8EncodeChar(uint32_t codePoint, char* out);

// A new NUL-terminated UTF-8 buffer. A surrogate pair becomes one code point, a high
// surrogate without its low half is dropped, and a low surrogate without its high half
// becomes U+FFFD. outLength (optional) receives the length in bytes without the NUL.
std::unique_ptr<char[]> utf16ToUtf8(const char16_t* units, ptrdiff_t count, size_t* outLength);
std::string utf16ToUtf8String(const char16_t* units, ptrdiff_t count = -1);
inline std::string utf16ToUtf8String(const std::u16string& text)
{
    return utf16ToUtf8String(text.data(), static_cast<ptrdiff_t>(text.size()));
}

// A new NUL-terminated UTF-16 buffer. Code points above U+FFFF become surrogate pairs; code
// points above U+10FFFF and surrogate code points are dropped. outLength (optional) receives
// the length in units without the NUL.
std::unique_ptr<char16_t[]> utf8ToUtf16(const char* text, ptrdiff_t byteLength, size_t* outLength);
std::u16string utf8ToUtf16String(const char* text, ptrdiff_t byteLength = -1);
inline std::u16string utf8ToUtf16String(const std::string& text)
{
    return utf8ToUtf16String(text.data(), static_cast<ptrdiff_t>(text.size()));
}

// Strict UTF-8 check (no overlong forms, surrogates or values past U+10FFFF), as the system
// log applies it to each line.
bool isValidUtf8(const char* text, size_t length);

} // namespace vesko
