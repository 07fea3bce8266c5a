/*
 * Computes MD5 digests. An Md5 object holds four 32-bit state words, a running byte count and a
 * 64-byte buffer. update feeds bytes and runs transform on each full 64-byte block; finish pads,
 * appends the bit length and writes the state little-endian as the 16-byte digest. md5 and md5Hex
 * wrap one object for a whole buffer, and finish should come once, after the last update.
 */
#include "rt2/core/Md5.h"

#include <cstring>

namespace vesko {

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
// clang-format off
constexpr uint32_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// clang-format on

uint32_t rotateLeft(uint32_t x, uint32_t n)
{
    // n is between 4 and 23 here, as kShift gives, so neither shift reaches 32 bits.
    return (x << n) | (x >> (32 - n));
}

uint32_t loadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void storeLittleEndian(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

Md5::Md5()
    : m_state { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 }
{
}

void Md5::transform(const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = loadLittleEndian(block + i * 4);
    // The four words are worked on as copies and added back into the state at the end, so each
    // block builds on every earlier one.
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // g picks the message word for this step; for example i = 17 gives (85 + 1) & 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The words rotate: old d becomes a, old c becomes d, old b becomes c, and b takes the
        // mixed sum.
        uint32_t next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5::update(const void* bytes, size_t n)
{
    auto* p = static_cast<const uint8_t*>(bytes);
    // m_length counts every byte fed, so its low six bits are how full the buffer is; after 70
    // bytes, used is 6.
    size_t used = static_cast<size_t>(m_length & 63);
    m_length += n;
    if (used) {
        // Takes only enough to fill the buffer; when it is still short of 64 bytes, the bytes wait
        // for the next call.
        size_t take = 64 - used < n ? 64 - used : n;
        std::memcpy(m_buffer + used, p, take);
        p += take;
        n -= take;
        if (used + take < 64)
            return;
        transform(m_buffer);
    }
    // Whole blocks are hashed straight from the input, without copying.
    for (; n >= 64; p += 64, n -= 64)
        transform(p);
    if (n)
        std::memcpy(m_buffer, p, n);
}

void Md5::finish(uint8_t digest[kDigestSize])
{
    // The bit count is taken before padding, because the padding updates below also add to
    // m_length.
    uint64_t bits = m_length * 8;
    // Pad with a 1 bit and zeros to 56 bytes in the last block, then the length in bits.
    uint8_t padding[72] = { 0x80 };
    size_t used = static_cast<size_t>(m_length & 63);
    // With 10 bytes waiting, 46 bytes reach 56; with 60 waiting, 60 bytes finish that block and
    // leave 56 in the next.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    update(padding, padLength);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    // These 8 bytes bring m_length to a multiple of 64, so the last block has been transformed.
    update(length, 8);
    for (int i = 0; i < 4; ++i)
        storeLittleEndian(digest + i * 4, m_state[i]);
}

void md5(const void* bytes, size_t n, uint8_t digest[16])
{
    Md5 hash;
    if (n)
        hash.update(bytes, n);
    hash.finish(digest);
}

void md5Hex(const void* bytes, size_t n, char out[33])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    uint8_t digest[16];
    md5(bytes, n, digest);
    // High nibble first, so each byte becomes two lowercase hex digits.
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kDigits[digest[i] >> 4];
        out[i * 2 + 1] = kDigits[digest[i] & 15];
    }
    out[32] = 0;
}

std::string md5Hex(const void* bytes, size_t n)
{
    char out[33];
    md5Hex(bytes, n, out);
    return std::string(out, 32);
}

} // namespace vesko
