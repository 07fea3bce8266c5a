/*
 * Converts between UTF-8 and UTF-16, counts and checks UTF-8, and encodes or decodes single code
 * points. The lenient readers share a 256-entry table of sequence lengths built at compile time
 * from lead bytes, plus a mask of the bits each lead byte carries. The strict isValidUtf8 uses
 * neither. The public converters first find the input length, counting up to a NUL when the given
 * length is negative. They then size the output for the worst case and run convert16To8 or
 * convert8To16, which both write a terminating 0 after what they produce.
 */
#include "rt2/core/Utf.h"

#include <array>

namespace vesko {

namespace {

// Sequence length by lead byte: 00-BF 1, C0-DF 2, E0-EF 3, F0-F7 4, F8-FB 5, FC-FD 6, FE-FF 1.
constexpr std::array<uint8_t, 256> makeSequenceLengths()
{
    std::array<uint8_t, 256> table {};
    for (int b = 0; b < 256; ++b) {
        if (b < 0xC0 || b >= 0xFE)
            table[b] = 1;
        else if (b < 0xE0)
            table[b] = 2;
        else if (b < 0xF0)
            table[b] = 3;
        else if (b < 0xF8)
            table[b] = 4;
        else if (b < 0xFC)
            table[b] = 5;
        else
            table[b] = 6;
    }
    return table;
}

// Indexed by any byte value, so a lookup with any uint8_t stays inside the table.
constexpr std::array<uint8_t, 256> kSequenceLength = makeSequenceLengths();

// The bits a lead byte contributes, by sequence length.
constexpr uint8_t kLeadMask[7] = { 0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01 };

constexpr char16_t kReplacement = 0xFFFD;

// Only C0 to FD start a multi-byte sequence. Bytes 80 to BF and FE, FF take the one-byte path,
// where only their low seven bits are kept: a lone 0xA9 becomes 0x29.
bool isLead(uint8_t b)
{
    return b >= 0xC0 && b <= 0xFD;
}

// A negative count means the text ends at its first 0 unit, which is not counted.
size_t unitCount(const char16_t* units, ptrdiff_t count)
{
    if (count >= 0)
        return static_cast<size_t>(count);
    size_t n = 0;
    while (units[n])
        ++n;
    return n;
}

size_t byteCount(const char* text, ptrdiff_t byteLength)
{
    if (byteLength >= 0)
        return static_cast<size_t>(byteLength);
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Writes the UTF-8 form of n units to out, which has room for 3 bytes per unit, and returns
// the number of bytes written. A surrogate pair (4 bytes) spans two units, so 3 per unit
// always suffices.
size_t convert16To8(const char16_t* units, size_t n, char* out)
{
    char* p = out;
    size_t i = 0;
    while (i < n) {
        char16_t u = units[i++];
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
            continue;
        }
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate counts only together with the low one that follows it.
            if (i == n || units[i] < 0xDC00 || units[i] > 0xDFFF)
                continue;
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
            // is then written as four bytes.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i++] - 0xDC00);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A lone low surrogate is written as U+FFFD, which utf8EncodeChar turns into EF BF BD.
            cp = kReplacement;
        }
        p += utf8EncodeChar(cp, p);
    }
    *p = 0;
    return static_cast<size_t>(p - out);
}

// Writes the UTF-16 form of n bytes to out, which has room for one unit per byte (a
// sequence that makes a surrogate pair is at least four bytes long), and returns the number
// of units written.
size_t convert8To16(const uint8_t* bytes, size_t n, char16_t* out)
{
    char16_t* p = out;
    size_t i = 0;
    while (i < n) {
        uint8_t b = bytes[i];
        if (!isLead(b)) {
            *p++ = static_cast<char16_t>(b & 0x7F);
            ++i;
            continue;
        }
        // Example: E2 82 AC has length 3 and lead bits 0x02; folding in 0x02 and then 0x2C gives
        // 0x82 and then 0x20AC.
        size_t length = kSequenceLength[b];
        uint32_t cp = b & kLeadMask[length];
        size_t j = i + 1;
        size_t end = i + length;
        // A sequence cut short by the end of the input or by a NUL is dropped.
        for (; j < end && j < n && bytes[j]; ++j)
            cp = (cp << 6) | (bytes[j] & 0x3F);
        if (j < end) {
            // i moves to the byte that stopped the loop. A NUL inside a sequence is therefore read
            // again on the next pass and written as a 0 unit rather than skipped.
            i = j;
            continue;
        }
        i = end;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            continue;
        // Example: 0x1F600 less 0x10000 is 0xF600, which splits into D800 + 0x3D = D83D and DC00 +
        // 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *p++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *p++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *p++ = static_cast<char16_t>(cp);
        }
    }
    *p = 0;
    return static_cast<size_t>(p - out);
}

} // namespace

int utf8SequenceLength(uint8_t leadByte)
{
    return kSequenceLength[leadByte];
}

size_t utf8Length(const char* text, ptrdiff_t byteLength)
{
    if (!text)
        return 0;
    auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t count = 0;
    // With a length, each sequence is stepped over by its lead byte alone, and a last one that
    // runs past n is not counted. For "a" followed by a single E2 (n = 2), i goes to 1 and then to
    // 4, so the count is 1.
    if (byteLength >= 0) {
        size_t n = static_cast<size_t>(byteLength);
        for (size_t i = 0; i < n;) {
            i += kSequenceLength[bytes[i]];
            count += i <= n;
        }
        return count;
    }
    // Without a length, a sequence interrupted by a NUL ends the count there, and that partial
    // sequence is not counted.
    for (size_t i = 0; bytes[i];) {
        size_t length = kSequenceLength[bytes[i]];
        size_t j = 1;
        while (j < length && bytes[i + j])
            ++j;
        if (j < length)
            break;
        i += length;
        ++count;
    }
    return count;
}

uint32_t utf8DecodeChar(const char* position)
{
    auto* bytes = reinterpret_cast<const uint8_t*>(position);
    uint8_t b = bytes[0];
    if (!isLead(b))
        return b & 0x7F;
    int length = kSequenceLength[b];
    uint32_t cp = b & kLeadMask[length];
    // Continuation bytes are taken without checking their top bits. A NUL ends the loop and the
    // bits gathered so far are returned.
    for (int i = 1; i < length && bytes[i]; ++i)
        cp = (cp << 6) | (bytes[i] & 0x3F);
    return cp;
}

int utf8EncodeChar(uint32_t cp, char* out)
{
    int length;
    if (cp < 0x80)
        length = 1;
    else if (cp < 0x800)
        length = 2;
    else if (cp < 0x10000)
        length = 3;
    else if (cp < 0x200000)
        length = 4;
    else if (cp < 0x4000000)
        length = 5;
    else
        length = 6;
    // With a null out only the length is computed, so a caller can size a buffer before encoding.
    if (!out)
        return length;
    if (length == 1) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    static constexpr uint8_t kLeadBits[7] = { 0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };
    // Fills the continuation bytes from the end, six bits each, and whatever remains of cp goes
    // into the lead byte. Example: U+00E9 gives A9, then C3.
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<char>(kLeadBits[length] | cp);
    return length;
}

std::unique_ptr<char[]> utf16ToUtf8(const char16_t* units, ptrdiff_t count, size_t* outLength)
{
    size_t n = units ? unitCount(units, count) : 0;
    auto out = std::make_unique_for_overwrite<char[]>(n * 3 + 1);
    // An empty or null input still yields a one-byte buffer that holds only the terminator.
    size_t length = n ? convert16To8(units, n, out.get()) : (out[0] = 0, 0);
    if (outLength)
        *outLength = length;
    return out;
}

std::string utf16ToUtf8String(const char16_t* units, ptrdiff_t count)
{
    size_t n = units ? unitCount(units, count) : 0;
    std::string out;
    if (!n)
        return out;
    // Sized for three bytes per unit, then shrunk to what the converter actually wrote.
    out.resize(n * 3);
    out.resize(convert16To8(units, n, out.data()));
    return out;
}

std::unique_ptr<char16_t[]> utf8ToUtf16(const char* text, ptrdiff_t byteLength, size_t* outLength)
{
    size_t n = text ? byteCount(text, byteLength) : 0;
    // One unit per input byte plus the terminator is enough, because a sequence yields at most as
    // many units as the bytes it consumes.
    auto out = std::make_unique_for_overwrite<char16_t[]>(n + 1);
    size_t length = n ? convert8To16(reinterpret_cast<const uint8_t*>(text), n, out.get()) : (out[0] = 0, 0);
    if (outLength)
        *outLength = length;
    return out;
}

std::u16string utf8ToUtf16String(const char* text, ptrdiff_t byteLength)
{
    size_t n = text ? byteCount(text, byteLength) : 0;
    std::u16string out;
    if (!n)
        return out;
    out.resize(n);
    out.resize(convert8To16(reinterpret_cast<const uint8_t*>(text), n, out.data()));
    return out;
}

bool isValidUtf8(const char* text, size_t length)
{
    auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        // C0 and C1 are refused outright because any two-byte form they start is overlong. Lead
        // bytes F5 and above would exceed U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The whole sequence must lie within length: a cut-off sequence makes the text invalid
        // here, where the lenient readers would drop it.
        if (length - i < n)
            return false;
        // Example: E0 80 80 passes this continuation check with cp 0, and the overlong test below
        // then refuses it.
        for (size_t k = 1; k < n; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

} // namespace vesko
