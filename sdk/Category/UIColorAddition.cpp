/*
 * Builds colours from byte components, packed 0xRRGGBB integers and hex texts. Every path ends
 * with components divided by 255 and an alpha.
 */
#include "sdk/Category/UIColorAddition.h"

#include <cctype>
#include <random>
#include <string>

namespace {

platform::Color fromHexBits(uint64_t hex, double alpha)
{
    // Only the low 24 bits count: 0x11FF8000 gives red 255, green 128 and blue 0, and the 0x11 is
    // dropped.
    return { ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha };
}

// Only digits and uppercase A-F are read, which is why colorWithHexString uppercases first. Any
// other character makes the whole pair 0.
int hexPair(std::string_view pair)
{
    int value = 0;
    for (char c : pair) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

platform::Color UIColorAddition::colorWithRed(uint8_t red, uint8_t green, uint8_t blue)
{
    return { red / 255.0, green / 255.0, blue / 255.0, 1 };
}

platform::Color UIColorAddition::colorWithHex(uint32_t hex)
{
    return colorWithRed((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

platform::Color UIColorAddition::colorWithHexAlpha(int64_t hex, double alpha)
{
    return fromHexBits(static_cast<uint64_t>(hex), alpha);
}

platform::Color UIColorAddition::colorWithHHex(int64_t hex)
{
    return colorWithHexAlpha(hex, 1);
}

platform::Color UIColorAddition::colorFromHexValue(uint64_t hex)
{
    return fromHexBits(hex, 1);
}

platform::Color UIColorAddition::randomColor()
{
    // The engine is seeded once per process from std::random_device, and all calls share it.
    static std::mt19937 engine { std::random_device {}() };
    std::uniform_int_distribution<int> component(0, 255);
    return colorWithRed(component(engine), component(engine), component(engine));
}

platform::Color UIColorAddition::colorWithHexString(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string_view digits = upper;
    // Length is checked before the prefixes are stripped, so "#ABC" is refused here.
    if (digits.size() < 6)
        return platform::Color::clear();
    if (digits.starts_with("0X"))
        digits.remove_prefix(2);
    // The two prefixes are stripped in turn, so "0X#ABCDEF" also reads as ABCDEF.
    if (digits.starts_with("#"))
        digits.remove_prefix(1);
    // "#12345" passes the first length check but has five digits left here, so it gives the clear
    // colour.
    if (digits.size() != 6)
        return platform::Color::clear();
    return colorWithRed(
        hexPair(digits.substr(0, 2)), hexPair(digits.substr(2, 2)), hexPair(digits.substr(4, 2)));
}
