/*
 * Builds version 4 UUID text from 16 bytes drawn from a shared mt19937_64 under a mutex. The
 * engine is seeded once from two random_device draws, one shifted into the high 32 bits.
 * vendorIdentifier caches the first UUID for the rest of the process.
 */
#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace platform {

std::string makeUuidString()
{
    static std::mutex mutex;
    static std::mt19937_64 engine { std::random_device {}() ^ (uint64_t(std::random_device {}()) << 32) };
    uint8_t bytes[16];
    {
        std::lock_guard lock(mutex);
        for (int i = 0; i < 16; i += 8) {
            uint64_t word = engine();
            for (int j = 0; j < 8; ++j)
                bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8-4-4-4-12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string vendorIdentifier()
{
    static const std::string id = makeUuidString();
    return id;
}

} // namespace platform
