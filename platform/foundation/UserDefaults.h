#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform {

// Persistent key-value settings: one JSON object per suite in
// Library/Preferences/<suite>.json, replaced atomically (temporary file, flush, rename) with
// mode 0600. Handles of the same suite under the same home share one store, looked up on
// each call (so a handle follows a change of home). Changes are kept in memory and written
// by a flush queued on the main run loop, by synchronize(), or at exit. Any thread.
//
// The suite name becomes a file name: characters other than letters, digits, '-', '_' and
// '.' (and a leading '.') are written as %XX, so any name stays inside the folder.
class UserDefaults {
public:
    // The preferred languages, most preferred first. Unless a suite stores its own list, every
    // suite answers a list holding the device's language.
    static constexpr const char* kAppleLanguages = "AppleLanguages";

    explicit UserDefaults(std::string suite);
    // The suite named after the bundle identifier.
    static UserDefaults& standard();

    std::string suite() const;
    std::string filePath() const;

    // Whether the suite stores the key, or the system supplies it.
    bool has(std::string_view key) const;
    // Values keep their JSON types; the typed getters convert the way the system does
    // (a text "12" reads as int 12, a number reads as its number text).
    std::optional<std::string> string(std::string_view key) const;
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    int64_t getInt(std::string_view key, int64_t fallback = 0) const;
    double getDouble(std::string_view key, double fallback = 0) const;
    bool getBool(std::string_view key, bool fallback = false) const;
    JsonValue object(std::string_view key) const;
    std::vector<std::string> keys() const; // the stored keys

    void setString(std::string_view key, std::string_view value);
    void setInt(std::string_view key, int64_t value);
    void setDouble(std::string_view key, double value);
    void setBool(std::string_view key, bool value);
    void setObject(std::string_view key, JsonValue value);
    void remove(std::string_view key);
    void removeAll();

    // Writes pending changes now; false (and a log line) when the file could not be written.
    bool synchronize();

    // Writes every store with pending changes.
    static void synchronizeAll();
    // Test isolation: forgets every loaded store without writing it (the next handle reads
    // the file again, under the current home).
    static void discardAll();

    struct Store;

private:
    UserDefaults() = default;
    std::shared_ptr<Store> store() const;

    std::string m_suite; // empty for the standard suite
};

} // namespace platform
