#pragma once

#include <cstddef>
#include <string>

namespace vesko {

// Base64 with the RFC 4648 alphabet and "=" padding.

// The encoded length of n bytes, without the NUL.
constexpr size_t base64EncodedLength(size_t n)
{
    return (n + 2) / 3 * 4;
}
// The most bytes that n characters of base64 text can decode to.
constexpr size_t base64DecodedCapacity(size_t n)
{
    return (n + 3) / 4 * 3;
}

// Encodes into out and returns the number of characters written (a NUL follows them); -1
// when out cannot hold the text and its NUL.
ptrdiff_t base64Encode(const void* bytes, size_t n, char* out, size_t outSize);
std::string base64Encode(const void* bytes, size_t n);

// Decodes into out and returns the number of bytes written; -1 when out cannot hold them.
// Characters outside the alphabet ("=", white space, line breaks) are skipped.
ptrdiff_t base64Decode(const char* text, size_t n, void* out, size_t outSize);
std::string base64Decode(const char* text, size_t n);

} // namespace vesko
