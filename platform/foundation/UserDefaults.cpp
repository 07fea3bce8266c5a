/*
 * Keeps each settings suite as a JSON object in a Store shared through a process-wide registry
 * keyed by file path, so handles of one suite under one home share it. Each handle call resolves
 * its Store through store(), which reads the file the first time that path is seen. Setters change
 * the values under the store's mutex, and markChanged queues at most one flush on the main run
 * loop. flushLocked writes the file atomically and clears dirty only once the write succeeds.
 * Reads fall back to globalValue for keys the suite does not hold, and the registry's destructor
 * writes pending stores at exit.
 */
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/sys/SystemLog.h"

namespace platform {

// One per file path; mutex guards every field. dirty means the values differ from the file;
// flushQueued means a main-loop flush is already pending.
struct UserDefaults::Store {
    std::mutex mutex;
    std::string suite;
    std::string path;
    JsonValue values = JsonValue::object();
    bool dirty = false;
    bool flushQueued = false;

    void load();
    bool flushLocked();
};

namespace {

// Suite names can come from game data, so they are encoded into a plain file name.
std::string fileNameForSuite(const std::string& suite)
{
    return plainFileName(suite) + ".json";
}

void logErrno(const std::string& what, const std::string& path)
{
    systemLog("UserDefaults: " + what + " '" + path + "': " + std::strerror(errno));
}

// Writes a suite's file, creating its folder first.
bool writeSuiteFile(const std::string& path, const std::string& contents)
{
    size_t slash = path.rfind('/');
    // Folder creation is tried only when the path has a '/', and its failure returns false without
    // a log line here.
    if (slash != std::string::npos && !Paths::makeDirectories(path.substr(0, slash)))
        return false;
    if (!writeFileAtomically(path, contents, 0600, FileSync::Yes)) {
        logErrno("cannot write", path);
        return false;
    }
    return true;
}

// Keyed by file path, not suite: after a change of home the same suite maps to a new path and a
// new store.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UserDefaults::Store>> stores;

    // Runs at static destruction; a failed write there is only logged by writeSuiteFile.
    ~Registry()
    {
        // Exit: write whatever is still pending.
        for (auto& [path, store] : stores) {
            std::lock_guard lock(store->mutex);
            store->flushLocked();
        }
    }
};

Registry& registry()
{
    static Registry registry;
    return registry;
}

// Example: three setters in a row before the main loop runs queue one flush, which writes all
// three changes.
void markChanged(const std::shared_ptr<UserDefaults::Store>& store)
{
    // Under store->mutex.
    store->dirty = true;
    if (store->flushQueued)
        return;
    store->flushQueued = true;
    // Weak, so a queued flush keeps no store alive after discardAll; a dropped store makes the
    // closure do nothing.
    std::weak_ptr<UserDefaults::Store> weak = store;
    dispatchToMain([weak] {
        if (auto store = weak.lock()) {
            std::lock_guard lock(store->mutex);
            store->flushLocked();
        }
    });
}

// The system-wide values every suite falls back to: the preferred languages, from the device.
JsonValue globalValue(std::string_view key)
{
    // Only this key has a system value; any other key yields a null JsonValue, which has() reads
    // as absent.
    if (key == UserDefaults::kAppleLanguages) {
        JsonValue languages = JsonValue::array();
        languages.push(deviceInfo().language);
        return languages;
    }
    return {};
}

} // namespace

// values stay an empty object when the file is missing, unreadable or not a JSON object.
void UserDefaults::Store::load()
{
    std::string text;
    bool missing = false;
    if (!readWholeFile(path, text, &missing)) {
        // A missing file is the normal first run and is not logged.
        if (!missing)
            logErrno("cannot read", path);
        return;
    }
    std::string error;
    auto parsed = JsonValue::parse(text, &error);
    // Valid JSON that is not an object, such as an array, is treated as unreadable too.
    if (parsed && parsed->isObject()) {
        values = std::move(*parsed);
        return;
    }
    // Keep the unreadable file aside rather than overwrite it with the next change.
    std::string aside = path + ".corrupt";
    systemLog("UserDefaults: '" + path + "' is not a settings file (" + (parsed ? "not an object" : error)
        + "); moved to '" + aside + "'");
    ::rename(path.c_str(), aside.c_str());
}

bool UserDefaults::Store::flushLocked()
{
    // Cleared before writing, so a later change queues a new flush even when this write fails.
    // dirty stays true on failure, and the next flush retries.
    flushQueued = false;
    if (!dirty)
        return true;
    if (!writeSuiteFile(path, values.serialize()))
        return false;
    dirty = false;
    return true;
}

UserDefaults::UserDefaults(std::string suite)
    : m_suite(std::move(suite))
{
}

UserDefaults& UserDefaults::standard()
{
    // Allocated once and never deleted, so the reference stays valid for the whole process.
    static UserDefaults* defaults = new UserDefaults();
    return *defaults;
}

std::string UserDefaults::suite() const
{
    // Resolved on every call.
    return m_suite.empty() ? Bundle::main().infoValue(Bundle::kIdentifier) : m_suite;
}

std::string UserDefaults::filePath() const
{
    return Paths::home() + "/Library/Preferences/" + fileNameForSuite(suite());
}

std::shared_ptr<UserDefaults::Store> UserDefaults::store() const
{
    std::string path = filePath();
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The file is read under the registry mutex, so concurrent first lookups of one path read it
    // once.
    auto& slot = reg.stores[path];
    if (!slot) {
        slot = std::make_shared<Store>();
        slot->suite = suite();
        slot->path = path;
        slot->load();
    }
    return slot;
}

bool UserDefaults::has(std::string_view key) const
{
    return !object(key).isNull();
}

JsonValue UserDefaults::object(std::string_view key) const
{
    {
        // The store lock is released before globalValue runs; a stored value overrides the system
        // one.
        auto s = store();
        std::lock_guard lock(s->mutex);
        if (const JsonValue* value = s->values.find(key))
            return *value;
    }
    return globalValue(key);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    JsonValue value = object(key);
    // A number becomes its text; a bool, array, object or null gives nullopt.
    if (value.isString() || value.isNumber())
        return value.description();
    return std::nullopt;
}

std::string UserDefaults::getString(std::string_view key, std::string_view fallback) const
{
    auto value = string(key);
    return value ? *value : std::string(fallback);
}

int64_t UserDefaults::getInt(std::string_view key, int64_t fallback) const
{
    JsonValue value = object(key);
    // Text, numbers and bools convert through JsonValue; arrays, objects and null give the
    // fallback.
    if (value.isNumber() || value.isString() || value.isBool())
        return value.longLongValue();
    return fallback;
}

double UserDefaults::getDouble(std::string_view key, double fallback) const
{
    JsonValue value = object(key);
    if (value.isNumber() || value.isString() || value.isBool())
        return value.doubleValue();
    return fallback;
}

bool UserDefaults::getBool(std::string_view key, bool fallback) const
{
    JsonValue value = object(key);
    if (value.isNumber() || value.isString() || value.isBool())
        return value.boolValue();
    return fallback;
}

std::vector<std::string> UserDefaults::keys() const
{
    auto s = store();
    std::lock_guard lock(s->mutex);
    std::vector<std::string> result;
    // Stored keys only: system values such as the languages list are not included.
    for (const auto& [key, value] : s->values.members())
        result.push_back(key);
    return result;
}

void UserDefaults::setObject(std::string_view key, JsonValue value)
{
    auto s = store();
    std::lock_guard lock(s->mutex);
    s->values.set(key, std::move(value));
    markChanged(s);
}

void UserDefaults::setString(std::string_view key, std::string_view value)
{
    setObject(key, JsonValue(value));
}

void UserDefaults::setInt(std::string_view key, int64_t value)
{
    setObject(key, JsonValue(value));
}

void UserDefaults::setDouble(std::string_view key, double value)
{
    setObject(key, JsonValue(value));
}

void UserDefaults::setBool(std::string_view key, bool value)
{
    setObject(key, JsonValue(value));
}

void UserDefaults::remove(std::string_view key)
{
    auto s = store();
    std::lock_guard lock(s->mutex);
    // erase returns false for an absent key, so nothing is queued.
    if (s->values.erase(key))
        markChanged(s);
}

void UserDefaults::removeAll()
{
    auto s = store();
    std::lock_guard lock(s->mutex);
    // Already empty: no flush is queued.
    if (s->values.size() == 0)
        return;
    s->values = JsonValue::object();
    markChanged(s);
}

bool UserDefaults::synchronize()
{
    // Writes at once; a flush queued earlier then finds dirty false and writes nothing.
    auto s = store();
    std::lock_guard lock(s->mutex);
    return s->flushLocked();
}

void UserDefaults::synchronizeAll()
{
    // Copies the pointers under the registry lock and writes with that lock released, so the
    // stores stay alive even if discardAll runs in between.
    std::vector<std::shared_ptr<Store>> stores;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        for (const auto& [path, store] : reg.stores)
            stores.push_back(store);
    }
    for (const auto& store : stores) {
        std::lock_guard lock(store->mutex);
        store->flushLocked();
    }
}

void UserDefaults::discardAll()
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // Pending changes of dropped stores are lost unless another call still holds the store.
    reg.stores.clear();
}

} // namespace platform
