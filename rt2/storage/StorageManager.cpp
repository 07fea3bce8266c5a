/*
 * Ties the game's storage to one process-wide State. init derives the game's identification from
 * its URL or the runtime options, sets the indexedDB origin and the file roots, selects that
 * game's session map and opens its localStorage store. The localStorage calls forward to the
 * store, and setItem checks the quota first. The session calls work on the selected map, which
 * outlives each game, so a later init with the same identification finds its entries again. After
 * destroy, every call does nothing or reports the key missing.
 */
#include "rt2/storage/StorageManager.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "rt2/core/FileUtils.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/Url.h"
#include "rt2/net/CachePath.h"
#include "rt2/storage/IStorage.h"
#include "rt2/storage/IndexedDB.h"
#include "rt2/storage/LocalStorage.h"
#include "rt2/storage/SqliteStorage.h"
#include "rt2/storage/StorageEnvironment.h"

namespace vesko {

namespace {

using SessionMap = std::unordered_map<std::string, std::string>;

struct State {
    // Every game's session map, by identification, for the life of the process.
    std::unordered_map<std::string, SessionMap> sessionMaps;
    // Points into sessionMaps; unordered_map keeps element addresses across rehashing, so adding
    // other games' maps never moves it.
    SessionMap* sessionMap { nullptr };
    std::unique_ptr<IStorage> storage;
};

State& state()
{
    static State instance;
    return instance;
}

std::string identificationOf(const std::string& gameUrl)
{
    const StorageEnvironment& environment = StorageEnvironment::current();
    // A package game is identified by the wxIdentification option (empty when unset), a web game
    // by its URL's authority, such as host:port.
    if (environment.runMode() != RunMode::Web)
        return environment.option(option::wxIdentification.key).value_or("");
    Url url(gameUrl);
    const char* authority = url.authority();
    return authority ? authority : "";
}

std::unique_ptr<IStorage> openStore(const std::string& identification)
{
    const StorageEnvironment& environment = StorageEnvironment::current();
    std::optional<std::string> database = environment.option(option::localStorageDb.key);
    if (!database)
        return std::make_unique<LocalStorage>(identification);
    // A value starting with "/" is used as is; any other is relative to the work directory, e.g.
    // "ls.db" with "/data/w/" gives "/data/w/ls.db".
    std::string path = !database->empty() && database->front() == '/'
        ? *database
        : environment.workDirectory() + *database;
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Missing parent folders are created first; an error here is not reported.
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    return std::make_unique<SqliteStorage>(path);
}

// The origin whose indexedDB databases the game sees: scheme, host and port of a page; the
// identification of a package game.
std::string originOf(const std::string& gameUrl, const std::string& identification)
{
    if (StorageEnvironment::current().runMode() != RunMode::Web)
        return "package:" + identification;
    Url url(gameUrl);
    const char* scheme = url.scheme();
    return std::string(scheme ? scheme : "") + "://" + identification;
}

// The game's own folders on disk: a page's is its origin's part of the HTTP cache (the cache
// keeps a resource at <scheme>/<authority>/<path> under the work directory); a package game's
// is its whole work directory.
std::vector<std::string> gameRootsOf(const std::string& gameUrl)
{
    const StorageEnvironment& environment = StorageEnvironment::current();
    std::string work = environment.workDirectory();
    if (work.empty())
        return {};
    if (environment.runMode() != RunMode::Web)
        return { work };
    Url url(gameUrl);
    // A URL without a scheme or authority gets the fixed root "<work>#none/".
    if (!url.isValid() || !url.scheme() || !url.authority())
        return { work + "#none/" };
    std::string cachePath = urlToCachePath(Url(std::string(url.scheme()) + "://" + url.authority() + "/"));
    // Keeps the cache path up to and including its last slash, dropping the file name
    // urlToCachePath gives the root URL; with no slash, only the work directory remains.
    size_t slash = cachePath.rfind('/');
    return { work + cachePath.substr(0, slash == std::string::npos ? 0 : slash + 1) };
}

} // namespace

void StorageManager::init(const std::string& gameUrl)
{
    State& s = state();
    std::string identification = identificationOf(gameUrl);
    IndexedDB::setOrigin(originOf(gameUrl, identification));
    FileUtils::getInstance().setGameRoots(gameRootsOf(gameUrl));
    // operator[] creates the game's map on its first init, so a map exists for any identification,
    // even an empty one.
    s.sessionMap = &s.sessionMaps[identification];
    // The old store closes before the new one opens: both may be the same file.
    s.storage.reset();
    s.storage = openStore(identification);
}

void StorageManager::destroy()
{
    FileUtils::getInstance().setGameRoots({});
    state().sessionMap = nullptr;
    state().storage.reset();
}

bool StorageManager::isOpen()
{
    return state().storage != nullptr;
}

IStorage* StorageManager::storage()
{
    return state().storage.get();
}

std::string StorageManager::getItemKeyList()
{
    IStorage* store = storage();
    return store ? store->getItemKeyList() : std::string();
}

bool StorageManager::setItem(const std::string& key, const std::string& value)
{
    IStorage* store = storage();
    // With no store, the write is dropped but reported as done.
    if (!store)
        return true;
    size_t used = store->usedBytes();
    size_t old = store->itemBytes(key);
    // Example: used 100, the old entry 30 bytes, the new key plus value 50 gives next 120; min
    // keeps the subtraction from wrapping when old exceeds used.
    size_t next = used - std::min(old, used) + key.size() + value.size();
    // The quota refuses only a write that grows usage, so writes that shrink or keep the size
    // still go through on a store already over quota.
    if (next > IStorage::kQuotaBytes && next > used)
        return false;
    store->setItem(key, value);
    return true;
}

void StorageManager::flush()
{
    if (IStorage* store = storage())
        store->flush();
}

std::string StorageManager::getItem(const std::string& key, bool* missing)
{
    if (IStorage* store = storage())
        return store->getItem(key, missing);
    if (missing)
        *missing = true;
    return {};
}

void StorageManager::removeItem(const std::string& key)
{
    if (IStorage* store = storage())
        store->removeItem(key);
}

void StorageManager::clear()
{
    if (IStorage* store = storage())
        store->clear();
}

void StorageManager::sessionSetItem(const std::string& key, const std::string& value)
{
    if (SessionMap* map = state().sessionMap)
        (*map)[key] = value;
}

std::string StorageManager::sessionGetItem(const std::string& key, bool* missing)
{
    SessionMap* map = state().sessionMap;
    // A default iterator is never compared or read without a map, since found tests map first.
    auto it = map ? map->find(key) : SessionMap::iterator();
    bool found = map && it != map->end();
    if (missing)
        *missing = !found;
    return found ? it->second : std::string();
}

void StorageManager::sessionRemoveItem(const std::string& key)
{
    if (SessionMap* map = state().sessionMap)
        map->erase(key);
}

void StorageManager::sessionClear()
{
    if (SessionMap* map = state().sessionMap)
        map->clear();
}

} // namespace vesko
