#pragma once

#include <cstddef>

namespace platform {

// The code point of the UTF-8 sequence at bytes[index], as browsers decode it, with `index`
// moved past it. A broken sequence (a stray byte, one cut short, an overlong form, a surrogate,
// a code point past U+10FFFF) is U+FFFD, and the byte that broke it starts what follows, so that
// a quote or a brace after a stray byte stays. `index` must be below `length`.
inline char32_t decodeUtf8(const unsigned char* bytes, size_t length, size_t& index)
{
    const unsigned char lead = bytes[index++];
    if (lead < 0x80)
        return lead;
    int needed = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < needed; ++k) {
        if (index >= length || bytes[index] < low || bytes[index] > high)
            return 0xFFFD;
        c = (c << 6) | (bytes[index++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

} // namespace platform
