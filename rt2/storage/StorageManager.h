#pragma once

#include <string>

namespace vesko {

// The current game's localStorage and sessionStorage.
//
// Minimal version: both stores live in memory for the running game; the SQLite and
// user-defaults stores come with the full system, which replaces this file.
class StorageManager {
public:
    // Opens the storage of the game at `gameUrl` ("" in the package modes).
    static void init(const std::string& gameUrl);
    // Forgets the running game's session map and drops the current store.
    static void destroy();
    static bool isOpen();

    static std::string getItemKeyList();
    static void setItem(const std::string& key, const std::string& value);
    static std::string getItem(const std::string& key, bool* missing);
    static void removeItem(const std::string& key);
    static void clear();

    static void sessionSetItem(const std::string& key, const std::string& value);
    static std::string sessionGetItem(const std::string& key, bool* missing);
    static void sessionRemoveItem(const std::string& key);
    static void sessionClear();
};

// Closes every open SQLite handle.
//
// Minimal version: no handles are opened yet.
class SqliteHelper {
public:
    static void closeAll() { }
};

} // namespace vesko
