#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/images/Color.h"

// Colours from byte components and hexadecimal numbers or texts.
class UIColorAddition {
public:
    // Components 0-255, opaque.
    static platform::Color colorWithRed(uint8_t red, uint8_t green, uint8_t blue);
    // 0xRRGGBB, opaque.
    static platform::Color colorWithHex(uint32_t hex);
    // 0xRRGGBB with an alpha of 0-1.
    static platform::Color colorWithHexAlpha(int64_t hex, double alpha);
    static platform::Color colorWithHHex(int64_t hex);
    static platform::Color colorFromHexValue(uint64_t hex);
    static platform::Color randomColor();
    // "#RRGGBB" or "0XRRGGBB" (any case, white space around it); the clear colour for any
    // other text. An unreadable pair of digits counts as 0.
    static platform::Color colorWithHexString(std::string_view text);
};
