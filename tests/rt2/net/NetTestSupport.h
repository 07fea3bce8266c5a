/*
 * Test doubles and helpers for the network tests: an environment whose options, run mode, clock,
 * sync deadline, package entries and bundle files the test sets directly, a listener that writes
 * every callback into a shared log, a request builder, and two loops that drive the main-thread
 * queue. A test creates a ListenerLog, gives the network a RecordingListener that holds it, and
 * pumps the main queue until the log has counted a final event. The log is shared so the test can
 * still read it after the network has deleted the listener. A mutex guards the log because
 * callbacks and test reads may run on different threads.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/net/IRequestCallback.h"
#include "rt2/net/NetworkEnvironment.h"
#include "rt2/net/RequestInfo.h"
#include "tests/support/PumpUntil.h"

namespace vesko::test {

// A network environment over a temporary work directory, with options, a settable clock, packages
// and bundle files named by the test, and the FPS board's lines kept.
class TestNetworkEnvironment : public NetworkEnvironment {
public:
    TestNetworkEnvironment()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable
        // string passed through data(); when it fails it returns null and m_root stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "vesko-net-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~TestNetworkEnvironment() override
    {
        // The error_code overload of remove_all keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        // When the directory was never created, nothing is removed, so remove_all is never called
        // on an empty path.
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }

    std::string option(std::string_view key) const override
    {
        auto it = options.find(std::string(key));
        // An unknown key reads as an empty string, the same as an option that is set to empty.
        return it == options.end() ? std::string() : it->second;
    }
    // The trailing slash lets callers append a relative cache path directly, as the tests'
    // cacheFile does.
    std::string workDirectory() const override { return m_root + "/work/"; }
    RunMode runMode() const override { return mode; }
    bool packageHasEntry(std::string_view entry) const override
    {
        return packageEntries.count(std::string(entry)) > 0;
    }
    bool bundleHasFile(std::string_view path) const override
    {
        return bundleFiles.count(std::string(path)) > 0;
    }
    // After this call, packageHasEntry answers false for every entry until the test fills the map
    // again.
    void closePackages() override { packageEntries.clear(); }
    // The type is ignored and only the text is kept. The lock keeps lines written from other
    // threads from racing with reads through fpsLines.
    void logToFpsBoard(int type, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        m_fpsLines.emplace_back(text);
    }
    // Zero means unset and falls back to the base clock; any non-zero fixedNow freezes now() at
    // that value.
    int64_t now() const override { return fixedNow ? fixedNow : NetworkEnvironment::now(); }
    // An empty optional means the host sets no end for synchronous waits.
    std::optional<std::chrono::steady_clock::time_point> syncWaitEnd() const override { return syncEnd; }

    std::vector<std::string> fpsLines() const
    {
        std::lock_guard lock(m_mutex);
        // The lines are returned as a copy, so the caller can inspect them after the lock is
        // released.
        return m_fpsLines;
    }
    const std::string& root() const { return m_root; }

    std::map<std::string, std::string> options;
    // Only the presence of a key is checked, so the int values have no effect on the lookups.
    std::map<std::string, int> packageEntries;
    std::map<std::string, int> bundleFiles;
    RunMode mode = RunMode::Web;
    int64_t fixedNow = 0;
    std::optional<std::chrono::steady_clock::time_point> syncEnd;

private:
    std::string m_root;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_fpsLines;
};

// What a listener saw, kept beyond the listener's deletion.
struct ListenerLog {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::string headersJson;
    long status = 0;
    std::string path;
    std::string data;
    std::string charset;
    bool terminated = false;
    std::string resultJson;
    int64_t lastLoaded = 0;
    int64_t lastTotal = 0;
    bool deleted = false;
    // This counts final events (load, load+body, data, error, timeout, abort). finished() turns
    // true at the first one, and tests compare it with 1 to catch a doubled final event.
    int finals = 0;

    // The events with progress runs collapsed into one "progress".
    std::vector<std::string> collapsed()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& event : events) {
            // Only consecutive repeats are merged. For example, {"header 200", "progress",
            // "progress", "load"} becomes {"header 200", "progress", "load"}, while progress
            // events separated by another event stay separate.
            if (event == "progress" && !out.empty() && out.back() == "progress")
                continue;
            out.push_back(event);
        }
        return out;
    }
    bool finished()
    {
        std::lock_guard lock(mutex);
        return finals > 0;
    }
};

class RecordingListener : public IRequestCallback {
public:
    explicit RecordingListener(std::shared_ptr<ListenerLog> log)
        : m_log(std::move(log))
    {
    }
    ~RecordingListener() override
    {
        std::lock_guard lock(m_log->mutex);
        // Tests read this flag to check that the network released the listener once it was done
        // with it.
        m_log->deleted = true;
    }
    void onLoad(RequestInfo*, const char* path) override
    {
        // add takes the log's mutex itself, so it runs before this lock is taken. std::mutex is
        // not recursive, and calling add while the lock is held would deadlock.
        add("load", true);
        std::lock_guard lock(m_log->mutex);
        m_log->path = path;
    }
    void onLoadBody(RequestInfo*, const char* path, Data& body, const char* charset) override
    {
        add("load+body", true);
        std::lock_guard lock(m_log->mutex);
        m_log->path = path;
        // When there is no block, the data is assigned from an empty string instead of from a null
        // pointer.
        m_log->data.assign(body.getChars() ? body.getChars() : "", body.getSize());
        // The block ends with a NUL after the bytes, for text read in place.
        if (body.getChars())
            m_log->terminated = body.getChars()[body.getSize()] == 0;
        m_log->charset = charset;
    }
    void onData(RequestInfo*, const uint8_t* bytes, size_t size, int32_t) override
    {
        add("data", true);
        std::lock_guard lock(m_log->mutex);
        m_log->data.assign(reinterpret_cast<const char*>(bytes), size);
    }
    void onError(const char* json) override
    {
        add("error", true);
        std::lock_guard lock(m_log->mutex);
        m_log->resultJson = json;
    }
    void onTimeout(const char* json) override
    {
        add("timeout", true);
        std::lock_guard lock(m_log->mutex);
        m_log->resultJson = json;
    }
    void onHeader(const char* json, long status) override
    {
        // Header and progress events are not final, so they do not end a wait on finished().
        add("header " + std::to_string(status), false);
        std::lock_guard lock(m_log->mutex);
        m_log->headersJson = json;
        m_log->status = status;
    }
    void onProgress(int64_t loaded, int64_t total) override
    {
        add("progress", false);
        std::lock_guard lock(m_log->mutex);
        m_log->lastLoaded = loaded;
        m_log->lastTotal = total;
    }
    void onAbort() override { add("abort", true); }

private:
    void add(std::string event, bool final)
    {
        std::lock_guard lock(m_log->mutex);
        m_log->events.push_back(std::move(event));
        m_log->threads.push_back(std::this_thread::get_id());
        // The bool adds 1 for a final event and 0 otherwise.
        m_log->finals += final;
    }
    std::shared_ptr<ListenerLog> m_log;
};

// Tests that expect the body in memory (load+body) pass a non-zero memoryLimit; the default of 0
// is used by requests that expect only a file or in-memory data.
inline std::unique_ptr<RequestInfo> makeRequest(
    std::string url, int32_t kind = RequestGet, size_t memoryLimit = 0)
{
    auto request = std::make_unique<RequestInfo>();
    request->url = std::move(url);
    request->kind = kind;
    request->memoryLimit = memoryLimit;
    return request;
}

// Runs the main-thread queue until the predicate holds.
inline bool pumpMainQueueUntil(const std::function<bool()>& done)
{
    // The result is pumpUntil's. Callers wrap it in ASSERT_TRUE or EXPECT_TRUE, so a wait that
    // gives up fails the test.
    return test::pumpUntil(done, [] { AsyncTaskSystem::runMainQueue(); });
}

// Runs the main-thread queue for a while, for checks that nothing more arrives.
inline void pumpFor(std::chrono::milliseconds duration)
{
    // The queue is run whatever happens, for the whole duration, so any late event is delivered
    // and recorded where the test can see it. The 1 ms sleep keeps the loop from spinning.
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        AsyncTaskSystem::runMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vesko::test
