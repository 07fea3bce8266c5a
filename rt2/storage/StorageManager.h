#pragma once

#include <string>

namespace vesko {

class IStorage;

// The current game's localStorage and sessionStorage: the bodies of the vesko_native storage
// functions. localStorage goes to the game's store (a SQLite table when the option
// "localStorageDb" names a database file, else a user-defaults suite of the game's own);
// sessionStorage to an in-memory map per game identification that lives as long as the process,
// so a reload of the same game finds what it left. Main thread only.
class StorageManager {
public:
    // Opens the storage of the game at `gameUrl` ("" in the package modes). The game is
    // identified by the option "wx.identification" in the package modes, else by the URL's
    // authority (so pages on one host share their storage). A store opened before is replaced.
    static void init(const std::string& gameUrl);
    // Forgets the running game's session map (its values stay) and drops the current store.
    static void destroy();
    static bool isOpen();
    // The current store; null outside a game.
    static IStorage* storage();

    // Without a current store or session map these do nothing and read as missing.
    static std::string getItemKeyList();
    // False, storing nothing, when the pair would take the store past its quota (what a store
    // already holds beyond the quota stays; only growth is refused).
    static bool setItem(const std::string& key, const std::string& value);
    static std::string getItem(const std::string& key, bool* missing);
    static void removeItem(const std::string& key);
    static void clear();
    // Puts the store's pending changes on disk (pause).
    static void flush();

    static void sessionSetItem(const std::string& key, const std::string& value);
    static std::string sessionGetItem(const std::string& key, bool* missing);
    static void sessionRemoveItem(const std::string& key);
    static void sessionClear();
};

} // namespace vesko
