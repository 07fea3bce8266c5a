/*
 * Maps the family names games use onto the runtime's families, and hashes font keys for the font
 * manager's cache. FontKeyHash mixes the family's hash with each numeric field, so keys that the
 * defaulted == finds equal also hash alike.
 */
#include "rt2/graphics/text/FontKey.h"

#include <cstring>
#include <functional>

namespace vesko {

namespace {

// Only text is folded to lowercase, so a table name must already be lowercase ASCII to match.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

size_t floatBits(float value)
{
    // +0 and -0 compare equal, so they hash alike.
    if (value == 0)
        value = 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

std::string mapFontFamily(std::string_view family)
{
    struct Row {
        std::string_view name;
        bool anyCase;
        const char* family;
    };
    static constexpr Row kRows[] = {
        { "\xE5\xAE\x8B\xE4\xBD\x93", false, "Songti SC" }, // 宋体
        { "simsun", true, "Songti SC" },
        { "\\5b8b\\4f53", true, "Songti SC" },
        { "\xE9\xBB\x91\xE4\xBD\x93", false, "PingFang SC" }, // 黑体
        { "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", false, "PingFang SC" }, // 微软雅黑
        { "ms mingliu", true, "Songti TC" },
        { "\xE5\xBE\xAE\xE8\xBB\x9F\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", false,
            "Songti TC" }, // 微軟新細明體
        { "\xE5\xBE\xAE\xE8\xBB\x9F\xE6\xAD\xA3\xE9\xBB\x91\xE9\xAB\x94", false,
            "PingFang TC" }, // 微軟正黑體
        { "microsoft jhenghei", true, "PingFang TC" },
    };
    for (const Row& row : kRows) {
        // Rows flagged anyCase compare ignoring ASCII case; the others must match byte for byte.
        // The first matching row wins.
        if (row.anyCase ? equalsIgnoringAsciiCase(family, row.name) : family == row.name)
            return row.family;
    }
    return std::string(family);
}

// For example, size 30, stroke 2, bold and not italic give 30,000,000 + 2,000 + 2 = 30,002,002.
float FontKey::legacyHash() const
{
    return size * 1000000.0f + strokeWidth * 1000.0f + static_cast<float>(bold) * 2.0f
        + static_cast<float>(italic);
}

size_t FontKeyHash::operator()(const FontKey& key) const
{
    size_t h = std::hash<std::string_view>()(key.family);
    auto mix = [&h](size_t value) { h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(floatBits(key.size));
    mix(floatBits(key.strokeWidth));
    // Bold and italic pack into two distinct bits, so all four combinations mix in different
    // values.
    mix((static_cast<size_t>(key.bold) << 1) | static_cast<size_t>(key.italic));
    return h;
}

} // namespace vesko
