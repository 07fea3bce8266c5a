/*
 * Converts colours to and from hex text. `parseHex` strips an optional "#" or "0x" prefix, reads
 * three, six or eight hex digits and turns them into 0 .. 1 components. `hexString` rounds each
 * component to a byte and always writes all four, alpha included, adding a "p3:" prefix for
 * Display P3 colours.
 */
#include "platform/ui/images/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/AsciiText.h"

namespace platform {

namespace {

// Non-finite components give 0; others are clamped to 0 .. 1, then rounded to the nearest byte.
// For example, 0.5 × 255 = 127.5 rounds to 128 (0x80).
unsigned toByte(double component)
{
    if (!std::isfinite(component))
        return 0;
    return static_cast<unsigned>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

} // namespace

std::optional<Color> Color::parseHex(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    // Only the bare digit count decides the form, so "#ff88" (four digits) is refused.
    if (text.size() != 3 && text.size() != 6 && text.size() != 8)
        return std::nullopt;
    int digits[8] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        digits[i] = asciiHexDigit(text[i]);
        // A negative digit value means the character is not a hex digit.
        if (digits[i] < 0)
            return std::nullopt;
    }
    if (text.size() == 3) {
        // Each digit doubles: "#f80" is "#ff8800".
        return Color { digits[0] * 17 / 255.0, digits[1] * 17 / 255.0, digits[2] * 17 / 255.0, 1 };
    }
    // Each pair of digits is one byte: "80" gives (8 × 16 + 0) / 255 ≈ 0.502. The alpha is opaque
    // unless two more digits follow.
    auto byteAt = [&digits](size_t i) { return (digits[i] * 16 + digits[i + 1]) / 255.0; };
    double alpha = text.size() == 8 ? byteAt(6) : 1.0;
    return Color { byteAt(0), byteAt(2), byteAt(4), alpha };
}

std::string Color::hexString() const
{
    // "#" plus eight hex digits plus the terminator needs 10 bytes, which fits in 16.
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", toByte(r), toByte(g), toByte(b), toByte(a));
    return space == ColorSpace::DisplayP3 ? std::string("p3:") + text : std::string(text);
}

} // namespace platform
