/*
 * Backs every RuntimeOptions call with one process-wide map, created on first use inside optionMap
 * and reachable only from this file. Its std::less<> comparator lets find take a string_view
 * without building a std::string. The typed getters look a key up and run the stored text through
 * parseBool or parseInt. set, setAll and clear are the writers, and snapshot hands out a copy.
 */
#include "rt2/core/runtime/RuntimeOptions.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "rt2/core/TextUtils.h"

namespace vesko {

namespace {

std::map<std::string, std::string, std::less<>>& optionMap()
{
    static std::map<std::string, std::string, std::less<>> options;
    return options;
}

} // namespace

std::string RuntimeOptions::get(std::string_view key, std::string_view fallback)
{
    auto& options = optionMap();
    auto it = options.find(key);
    return it == options.end() ? std::string(fallback) : it->second;
}

bool RuntimeOptions::getBool(std::string_view key, bool fallback)
{
    auto& options = optionMap();
    auto it = options.find(key);
    return it == options.end() ? fallback : parseBool(it->second);
}

int RuntimeOptions::getInt(std::string_view key, int fallback)
{
    auto& options = optionMap();
    auto it = options.find(key);
    return it == options.end() ? fallback : parseInt(it->second);
}

bool RuntimeOptions::has(std::string_view key)
{
    return optionMap().find(key) != optionMap().end();
}

void RuntimeOptions::set(std::string_view key, std::string_view value)
{
    auto& options = optionMap();
    // Replacing in place keeps the stored key. A new key needs emplace, which would not overwrite
    // an existing entry.
    auto it = options.find(key);
    if (it != options.end())
        it->second = std::string(value);
    else
        options.emplace(std::string(key), std::string(value));
}

void RuntimeOptions::setAll(const std::map<std::string, std::string>& values)
{
    // Each entry goes through set, so keys already stored but absent from `values` stay as they
    // were.
    for (const auto& [key, value] : values)
        set(key, value);
}

void RuntimeOptions::clear()
{
    optionMap().clear();
}

std::map<std::string, std::string, std::less<>> RuntimeOptions::snapshot()
{
    return optionMap();
}

bool RuntimeOptions::parseBool(std::string_view value)
{
    return parseOptionFlag(value);
}

int RuntimeOptions::parseInt(std::string_view value)
{
    // The C library's leading-integer rule (spaces, an optional sign, digits), with the
    // result clamped instead of overflowing.
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    int64_t result = 0;
    // Digits stop at the first non-digit, so "12abc" gives 12, and "abc" or "" gives 0.
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        result = result * 10 + (value[i] - '0');
        // Capping at INT_MAX + 1 keeps int64 from overflowing on long digit runs and still lets
        // "-2147483648" come out as exactly INT_MIN. For example, "99999999999" stops at
        // 2147483648 and returns INT_MAX.
        if (result > static_cast<int64_t>(INT_MAX) + 1)
            result = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < INT_MIN)
        return INT_MIN;
    return static_cast<int>(result);
}

} // namespace vesko
