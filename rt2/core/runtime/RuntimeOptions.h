#pragma once

#include <map>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"
#include "rt2/core/RuntimeOptionTable.h"

namespace vesko {

// The runtime's one configuration store: text keys to text values, alive for the whole
// process. The host API fills it before the start, the player adds the application's
// properties, and every system reads it through the typed getters. Only a full stop
// (destroy) empties it; a reload keeps it. Main thread only.
class RuntimeOptions {
public:
    // The stored text, or `fallback` when the key is absent.
    static std::string get(std::string_view key, std::string_view fallback = "");
    // True for "YES" and "TRUE" in any case and for exactly "1"; false for any other stored
    // text; `fallback` when the key is absent.
    static bool getBool(std::string_view key, bool fallback = false);
    // The value's leading decimal integer ("12abc" is 12, "abc" is 0), clamped to the int
    // range; `fallback` when the key is absent.
    static int getInt(std::string_view key, int fallback = 0);
    static bool has(std::string_view key);
    // An option of the table (RuntimeOptionTable.h): its stored text, read by the rules above,
    // or the table's text for an option nothing set. The runtime reads its options this way.
    static std::string get(const RuntimeOptionSpec& option) { return get(option.key, option.unset); }
    static bool flag(const RuntimeOptionSpec& option) { return parseBool(get(option)); }
    static int integer(const RuntimeOptionSpec& option) { return parseInt(get(option)); }
    static bool has(const RuntimeOptionSpec& option) { return has(option.key); }
    // How the game is got: the option "runtime.mode" as its enum (a web game unless 1 or 2).
    static RunMode runMode() { return runModeFromNumber(integer(option::runtimeMode)); }

    // Stores or replaces the value.
    static void set(std::string_view key, std::string_view value);
    static void setAll(const std::map<std::string, std::string>& options);
    static void clear();

    // A copy of the whole map (tests, reload checks).
    static std::map<std::string, std::string, std::less<>> snapshot();

    // The parsing rules of the getters, usable on any text.
    static bool parseBool(std::string_view value);
    static int parseInt(std::string_view value);
};

} // namespace vesko
