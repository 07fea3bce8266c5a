#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesko {

// The RC4 stream cipher over n bytes in place, keyed by the key's bytes (repeated over the
// 256-byte state). Enciphering and deciphering are the same operation. An empty key leaves
// the bytes as they are.
void rc4Apply(uint8_t* bytes, size_t n, std::string_view key);

} // namespace vesko
