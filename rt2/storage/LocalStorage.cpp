/*
 * Keeps a game's localStorage pairs in an in-memory map guarded by one mutex, and mirrors them to
 * a JSON file through a writer thread started in the constructor. Every call that changes the map
 * updates it and the byte total, then raises a generation counter and wakes the writer. The writer
 * waits out a short coalescing window, copies the map under the lock, serializes and writes it
 * with the lock released, and records which generation reached disk. flush() and the destructor
 * use the same counters to wait for the last write, or to stop only after it. Loading runs before
 * the writer starts, so it needs no lock.
 */
#include "rt2/storage/LocalStorage.h"

#include <chrono>
#include <dirent.h>
#include <unistd.h>
#include <utility>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/sys/Thread.h"
#include "rt2/core/Log.h"
#include "rt2/storage/SqliteHelper.h"

namespace vesko {

namespace {

constexpr const char* kSuitePrefix = "vesko.localStorage.";
constexpr const char* kUnnamedSuite = "vesko.localStorage";

// The size charged to a pair is its key bytes plus its value bytes, e.g. key "ab" with value "xyz"
// counts 5; m_bytes is the running sum of this over all items.
size_t pairBytes(const std::string& key, const std::string& value)
{
    return key.size() + value.size();
}

} // namespace

std::string LocalStorage::suiteName(const std::string& identification)
{
    // An empty identification gives the fixed unnamed suite; otherwise the identification is
    // appended to the prefix, e.g. "game1" gives "vesko.localStorage.game1".
    return identification.empty() ? std::string(kUnnamedSuite) : kSuitePrefix + identification;
}

LocalStorage::LocalStorage(const std::string& identification)
    : m_defaults(suiteName(identification))
    , m_path(m_defaults.filePath())
{
    // Stale temporaries go first, then the file is read, and only then does the writer start, so
    // load() fills m_items before any other thread can touch it.
    removeOrphanTemporaries();
    load();
    m_writer = std::thread([this] {
        platform::setThreadName("com.vesko.localStorage");
        writerLoop();
    });
}

LocalStorage::~LocalStorage()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so the writer's wait predicate sees it; a pending generation is still
        // written, because the coalescing wait is skipped once stopping.
        m_stopping = true;
    }
    m_wake.notify_all();
    // The join waits for that last write to finish.
    if (m_writer.joinable())
        m_writer.join();
}

// The atomic write names its temporary "<file>.XXXXXX"; one that is still there was left by a
// process that died before the rename.
void LocalStorage::removeOrphanTemporaries()
{
    size_t slash = m_path.rfind('/');
    if (slash == std::string::npos)
        return;
    std::string folder = m_path.substr(0, slash);
    std::string prefix = m_path.substr(slash + 1) + ".";
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0
            && name.find_first_not_of(
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", prefix.size())
                == std::string::npos)
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(directory);
}

void LocalStorage::load()
{
    std::string text;
    bool missing = false;
    // A missing file is an empty store and is not logged; any other read failure is logged and
    // also starts empty.
    if (!platform::readWholeFile(m_path, text, &missing)) {
        if (!missing)
            logPrint(LOG_ERROR, "localStorage: cannot read %s", m_path.c_str());
        return;
    }
    std::optional<platform::JsonValue> parsed = platform::JsonValue::parse(text);
    if (!parsed || !parsed->isObject()) {
        // Kept aside rather than replaced by the next write.
        std::string aside = m_path + ".corrupt";
        logPrint(
            LOG_ERROR, "localStorage: %s is not a store file; moved to %s", m_path.c_str(), aside.c_str());
        ::rename(m_path.c_str(), aside.c_str());
        return;
    }
    // Only texts are values of this store; anything else in the file reads as missing.
    for (const auto& [key, value] : parsed->members()) {
        if (!value.isString())
            continue;
        // Loaded pairs are counted the same way setItem counts them, so usedBytes covers them from
        // the start.
        m_bytes += pairBytes(key, value.asString());
        m_items.emplace(key, std::make_shared<const std::string>(value.asString()));
    }
}

void LocalStorage::changed()
{
    // Every caller holds m_mutex here; the writer treats m_generation differing from
    // m_writtenGeneration as work to do.
    ++m_generation;
    m_wake.notify_all();
}

void LocalStorage::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_flushNow || m_generation != m_writtenGeneration; });
        // With nothing new to write, a flush request is answered at once by notifying m_written,
        // and the thread returns only on this path, so stopping never skips a pending write.
        if (m_generation == m_writtenGeneration) {
            m_flushNow = false;
            m_written.notify_all();
            if (m_stopping)
                return;
            continue;
        }
        // Changes close together go in one write.
        if (!m_stopping && !m_flushNow)
            m_wake.wait_for(lock, std::chrono::milliseconds(kCoalesceMilliseconds),
                [&] { return m_stopping || m_flushNow; });
        m_flushNow = false;
        writeSnapshot(lock);
        m_written.notify_all();
    }
}

bool LocalStorage::writeSnapshot(std::unique_lock<std::mutex>& lock)
{
    // The generation is read under the same lock as the copy, so it names exactly what the
    // snapshot holds; changes made during the write leave m_generation ahead and cause another
    // pass.
    uint64_t generation = m_generation;
    // Copies only keys and shared pointers; the value texts themselves are shared.
    Items items = m_items;
    // Serializing and disk I/O run without the lock, so the main thread's calls are not held
    // meanwhile.
    lock.unlock();
    platform::JsonValue::Object members;
    for (const auto& [key, value] : items)
        members.emplace(key, platform::JsonValue(*value));
    std::string text = platform::JsonValue(std::move(members)).serialize();
    size_t slash = m_path.rfind('/');
    bool ok = (slash == std::string::npos || platform::Paths::makeDirectories(m_path.substr(0, slash)))
        && platform::writeFileAtomically(m_path, text, 0600, platform::FileSync::Yes);
    lock.lock();
    if (ok)
        m_writtenGeneration = std::max(m_writtenGeneration, generation);
    else {
        logPrint(LOG_ERROR, "localStorage: cannot write %s", m_path.c_str());
        // Nothing is retried in a loop: the next change or flush tries again.
        m_writtenGeneration = m_generation;
    }
    return ok;
}

bool LocalStorage::flush()
{
    std::unique_lock lock(m_mutex);
    if (m_generation == m_writtenGeneration)
        return true;
    uint64_t wanted = m_generation;
    m_flushNow = true;
    m_wake.notify_all();
    // Waits for a write covering the generation seen on entry, or returns once the writer thread
    // is no longer joinable.
    m_written.wait(lock, [&] { return m_writtenGeneration >= wanted || !m_writer.joinable(); });
    return true;
}

std::string LocalStorage::getItemKeyList()
{
    std::lock_guard lock(m_mutex);
    // Sizes are given in KiB, with currentSize rounded up, e.g. 1025 bytes gives 2; keys follow
    // the map's sorted order.
    std::string out = "{\"limitSize\":" + std::to_string(kQuotaBytes / 1024)
        + ",\"currentSize\":" + std::to_string((m_bytes + 1023) / 1024) + ",\"keys\":[";
    bool first = true;
    for (const auto& item : m_items) {
        if (!first)
            out.push_back(',');
        first = false;
        appendJsonString(&out, item.first);
    }
    out += "]}";
    return out;
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    // For a new key, try_emplace inserts an empty pointer; an existing key keeps its value so it
    // can be compared.
    auto [it, inserted] = m_items.try_emplace(key);
    if (!inserted) {
        // Setting the value a key already has changes nothing and causes no write.
        if (*it->second == value)
            return;
        m_bytes -= pairBytes(key, *it->second);
    }
    // A new shared text is made rather than the old one changed, since a writer snapshot may still
    // hold the old one.
    it->second = std::make_shared<const std::string>(value);
    m_bytes += pairBytes(key, value);
    changed();
}

std::string LocalStorage::getItem(const std::string& key, bool* missing)
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(key);
    // missing lets a caller tell an absent key from one whose value is the empty text.
    if (missing)
        *missing = it == m_items.end();
    return it == m_items.end() ? std::string() : *it->second;
}

void LocalStorage::removeItem(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(key);
    if (it == m_items.end())
        return;
    m_bytes -= pairBytes(key, *it->second);
    m_items.erase(it);
    changed();
}

void LocalStorage::clear()
{
    std::lock_guard lock(m_mutex);
    // Clearing an empty store causes no write.
    if (m_items.empty())
        return;
    m_items.clear();
    m_bytes = 0;
    changed();
}

size_t LocalStorage::usedBytes()
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

size_t LocalStorage::itemBytes(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(key);
    // An absent key counts as 0 bytes.
    return it == m_items.end() ? 0 : pairBytes(key, *it->second);
}

} // namespace vesko
