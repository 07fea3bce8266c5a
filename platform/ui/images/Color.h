#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The colour space a colour's components are given in. Nothing is rasterised here, so the
// space is a tag that callers read back; no conversion happens between spaces.
enum class ColorSpace { SRGB, DisplayP3 };

// An RGBA colour with components in 0 .. 1.
struct Color {
    double r { 0 };
    double g { 0 };
    double b { 0 };
    double a { 0 };
    ColorSpace space { ColorSpace::SRGB };

    static constexpr Color clear() { return { 0, 0, 0, 0 }; }
    static constexpr Color white(double alpha = 1) { return { 1, 1, 1, alpha }; }
    static constexpr Color black(double alpha = 1) { return { 0, 0, 0, alpha }; }
    static constexpr Color red(double alpha = 1) { return { 1, 0, 0, alpha }; }
    static constexpr Color green(double alpha = 1) { return { 0, 1, 0, alpha }; }
    static constexpr Color yellow(double alpha = 1) { return { 1, 1, 0, alpha }; }
    static constexpr Color orange(double alpha = 1) { return { 1, 0.5, 0, alpha }; }

    // Components as bytes (0 .. 255), the way the screens write their house colours.
    static constexpr Color rgb255(uint8_t red, uint8_t green, uint8_t blue, double alpha = 1)
    {
        return { red / 255.0, green / 255.0, blue / 255.0, alpha };
    }
    // 0xRRGGBB; bits above the low 24 are ignored.
    static constexpr Color hex(uint32_t rgb, double alpha = 1)
    {
        return rgb255(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb), alpha);
    }
    static constexpr Color displayP3(double red, double green, double blue, double alpha = 1)
    {
        return { red, green, blue, alpha, ColorSpace::DisplayP3 };
    }

    // "#RGB", "#RRGGBB" or "#RRGGBBAA", with "#", "0x" or no prefix, upper or lower case.
    // Null for anything else.
    static std::optional<Color> parseHex(std::string_view text);

    // "#RRGGBBAA" of the components rounded to bytes, with a "p3:" prefix in Display P3;
    // used where views are written out as text.
    std::string hexString() const;

    // The colour with its alpha replaced.
    constexpr Color withAlpha(double alpha) const { return { r, g, b, alpha, space }; }

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform
