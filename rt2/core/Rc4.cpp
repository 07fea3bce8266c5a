/*
 * Builds RC4's 256-byte state from the key, then XORs each byte with the next keystream byte;
 * uint8_t arithmetic wraps every index modulo 256.
 */
#include "rt2/core/Rc4.h"

#include <utility>

namespace vesko {

void rc4Apply(uint8_t* bytes, size_t n, std::string_view key)
{
    // An empty key would make i % key.size() divide by zero.
    if (key.empty() || !bytes)
        return;
    uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + state[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(state[i], state[j]);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t k = 0; k < n; ++k) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + state[a]);
        std::swap(state[a], state[b]);
        bytes[k] ^= state[static_cast<uint8_t>(state[a] + state[b])];
    }
}

} // namespace vesko
