/*
 * Encodes bytes as base64 text and decodes such text back to bytes. A 256-entry table, built at
 * compile time, maps each character to its 6-bit value or to a skip mark, so decoding passes over
 * anything outside the alphabet, padding included. The public functions check pointers and room,
 * then hand off to encodeInto or decodeInto, which write into memory sized by base64EncodedLength
 * or base64DecodedCapacity. Buffer versions return -1 on bad arguments or too little room; string
 * versions return an empty string for null or empty input.
 */
#include "rt2/core/Base64.h"

#include <array>
#include <cstdint>

namespace vesko {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Alphabet values run 0..63, so 0xFF can never be mistaken for a real character value.
constexpr uint8_t kSkip = 0xFF;

// Every slot starts as kSkip, then each alphabet character gets its index, e.g. 'A' -> 0 and '/'
// -> 63.
constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> table {};
    for (auto& entry : table)
        entry = kSkip;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

// Decodes into out, which has room for base64DecodedCapacity(n) bytes.
size_t decodeInto(const uint8_t* text, size_t n, uint8_t* out)
{
    uint8_t* p = out;
    // Each character adds six bits; four make 24 bits, i.e. three bytes. "TWFu" gives 19, 22, 5,
    // 46, so group 0x4D616E, so "Man".
    uint32_t group = 0;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        // The input is read as unsigned bytes, so every index stays inside the 256-entry table.
        uint8_t v = kDecode[text[i]];
        if (v == kSkip)
            continue;
        group = (group << 6) | v;
        if (++count == 4) {
            *p++ = static_cast<uint8_t>(group >> 16);
            *p++ = static_cast<uint8_t>(group >> 8);
            *p++ = static_cast<uint8_t>(group);
            group = 0;
            count = 0;
        }
    }
    // A final group of k characters carries k - 1 bytes.
    if (count == 3) {
        *p++ = static_cast<uint8_t>(group >> 10);
        *p++ = static_cast<uint8_t>(group >> 2);
    } else if (count == 2) {
        *p++ = static_cast<uint8_t>(group >> 4);
    }
    // A lone leftover character (count 1) writes nothing, since six bits do not make a byte.
    return static_cast<size_t>(p - out);
}

void encodeInto(const uint8_t* bytes, size_t n, char* out)
{
    char* p = out;
    size_t i = 0;
    // Testing i + 3 <= n rather than i < n - 3 cannot wrap around when n is below 3.
    for (; i + 3 <= n; i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        *p++ = kAlphabet[group >> 18];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = kAlphabet[(group >> 6) & 63];
        *p++ = kAlphabet[group & 63];
    }
    // After the loop, 0, 1 or 2 bytes remain. One byte fills two characters plus "==", two bytes
    // fill three plus "=". The output is always base64EncodedLength(n) characters, and no NUL is
    // written here.
    if (n - i == 1) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        *p++ = kAlphabet[group >> 18];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = '=';
        *p++ = '=';
    } else if (n - i == 2) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        *p++ = kAlphabet[group >> 18];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = kAlphabet[(group >> 6) & 63];
        *p++ = '=';
    }
}

size_t decodedLength(const uint8_t* text, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += kDecode[text[i]] != kSkip;
    // Full groups give three bytes and a partial group of k characters gives k - 1, or none for k
    // = 1. Seven characters give 3 + 2 = 5 bytes, matching what decodeInto writes.
    return count / 4 * 3 + (count % 4 ? count % 4 - 1 : 0);
}

} // namespace

ptrdiff_t base64Encode(const void* bytes, size_t n, char* out, size_t outSize)
{
    size_t length = base64EncodedLength(n);
    // The NUL needs one more character, so outSize must exceed the length. Four bytes encode to 8
    // characters and need outSize of at least 9.
    if (!out || outSize <= length || (n && !bytes))
        return -1;
    encodeInto(static_cast<const uint8_t*>(bytes), n, out);
    out[length] = 0;
    return static_cast<ptrdiff_t>(length);
}

std::string base64Encode(const void* bytes, size_t n)
{
    std::string out;
    if (!bytes || !n)
        return out;
    out.resize(base64EncodedLength(n));
    encodeInto(static_cast<const uint8_t*>(bytes), n, out.data());
    return out;
}

ptrdiff_t base64Decode(const char* text, size_t n, void* out, size_t outSize)
{
    if (n && !text)
        return -1;
    auto* input = reinterpret_cast<const uint8_t*>(text);
    // Most callers size the output by base64DecodedCapacity; only a tighter one needs the
    // exact count first.
    if (outSize < base64DecodedCapacity(n) && decodedLength(input, n) > outSize)
        return -1;
    // Empty text writes nothing, so out is never touched.
    if (!n)
        return 0;
    return static_cast<ptrdiff_t>(decodeInto(input, n, static_cast<uint8_t*>(out)));
}

std::string base64Decode(const char* text, size_t n)
{
    std::string out;
    if (!text || !n)
        return out;
    // The capacity is only an upper bound. "TWE=" reserves 3 bytes, but its three alphabet
    // characters decode to 2, so the second resize trims the string.
    out.resize(base64DecodedCapacity(n));
    out.resize(decodeInto(reinterpret_cast<const uint8_t*>(text), n, reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

} // namespace vesko
