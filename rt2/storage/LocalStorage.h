#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/UserDefaults.h"
#include "rt2/storage/IStorage.h"

namespace vesko {

// The localStorage store of a game: its pairs live in memory, and a writer thread of the store
// puts them on disk as the JSON object file of a user-defaults suite of the game's own
// (Library/Preferences/<suite>.json). Changes made close together are written once, a short
// moment after the first of them, always whole (a temporary file, flushed, then renamed over
// the old one), so a change costs the frame no disk work and a kill loses at most the last
// moment's changes, never the file. flush() writes at once (pause, exit); the destructor writes
// what is pending. The suite is never the application's standard one, so clearing a game's
// store leaves the app's own settings alone. Temporaries that a killed process left beside the
// file are removed when the store opens.
class LocalStorage final : public IStorage {
public:
    // The suite of the game `identification`: a prefix of the runtime's own, and a fixed name
    // for an empty identification.
    static std::string suiteName(const std::string& identification);

    explicit LocalStorage(const std::string& identification);
    ~LocalStorage() override;
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, bool* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    size_t usedBytes() override;
    size_t itemBytes(const std::string& key) override;
    bool flush() override;

    const platform::UserDefaults& defaults() const { return m_defaults; }
    // How long the writer waits after a change for more changes to write with it.
    static constexpr int kCoalesceMilliseconds = 100;

private:
    void load();
    void removeOrphanTemporaries();
    void changed();
    void writerLoop();
    bool writeSnapshot(std::unique_lock<std::mutex>& lock);

    platform::UserDefaults m_defaults;
    std::string m_path;
    // Values are shared with the writer's snapshot, so that taking one under the lock copies no
    // text (a multi-megabyte value would otherwise hold the main thread's next call).
    using Items = std::map<std::string, std::shared_ptr<const std::string>>;
    Items m_items;
    size_t m_bytes { 0 };

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    uint64_t m_generation { 0 }; // of the items
    uint64_t m_writtenGeneration { 0 }; // on disk
    bool m_flushNow { false };
    bool m_stopping { false };
    std::thread m_writer;
};

} // namespace vesko
