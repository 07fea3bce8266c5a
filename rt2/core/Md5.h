#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesko {

// MD5 (RFC 1321). Used for request signatures and cache names, never for security.
class Md5 {
public:
    static constexpr size_t kDigestSize = 16;

    Md5();
    void update(const void* bytes, size_t n);
    // Writes the 16-byte digest; the object must not be updated afterwards.
    void finish(uint8_t digest[kDigestSize]);

private:
    void transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_length { 0 };
    uint8_t m_buffer[64];
};

// The digest of n bytes.
void md5(const void* bytes, size_t n, uint8_t digest[16]);

// The digest as 32 lower-case hexadecimal digits followed by a NUL.
void md5Hex(const void* bytes, size_t n, char out[33]);
std::string md5Hex(const void* bytes, size_t n);

} // namespace vesko
