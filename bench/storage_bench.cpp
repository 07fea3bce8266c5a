// localStorage and indexedDB as a game uses them, from script in a running runtime, beside the
// same work done on a plain SQLite table from C++ in the same run and the same folder:
//
// - 10,000 localStorage setItem/getItem pairs with the SQLite store ("localStorageDb" set),
//   against INSERT OR REPLACE / SELECT on a plain table (the goal: at most 2x the time);
// - the same pairs on the default store (whose writes leave the frame for its writer thread);
// - setItem on the default store with 4.5 MB already stored, per call on the main thread,
//   against the same calls on a plain script object (goal: under 50 us per call);
// - key(i) over 1,000 keys, against Chromium's time for the same loop (goal: at most 2x);
// - the longest setItem in the half second after a 4.5 MB value was stored (goal: under 16 ms);
// - indexedDB put and get of 10,000 small records in one transaction, against the same rows on
//   a plain table;
// - 2,000 indexedDB puts into a store with a unique index in one transaction, with the longest
//   main-thread stall;
// - 30 MB of binary values (30 x 1 MB) put and read back in one indexedDB transaction, against
//   Chromium's time for the same script (goal: at most 1.5x) and beside a plain SQLite write and
//   read of the same bytes, with the longest main-thread stall while it runs (goal: under 50 ms;
//   its processor time beside it, as a loaded machine stretches any frame) and what the one copy
//   of the same bytes that put() must make would cost on this machine into fresh memory.
//
// Items per second count single operations (a pair is two), in wall-clock time. Each goal is
// printed with "met" or "not met".

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "platform/sys/Memory.h"
#include "platform/sys/Thread.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

// The runner's heap settings (it sets them first thing in main), before the runtime starts its
// threads: without them glibc maps every block of a megabyte or more on its own and unmaps it
// when freed, and each of those maps and unmaps holds the process's memory-map lock, which the
// page's thread then waits for (for tens of milliseconds when the holder is preempted on a
// loaded machine), as a page in the runner never does.
const bool g_runnerHeapSettings = [] {
    platform::keepFreedHeapMemory();
    vesko::ScriptEngine::keepFreedMemory();
    return true;
}();

constexpr int kPairs = 10000;

class Game {
public:
    explicit Game(const std::map<std::string, std::string>& options)
    {
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        m_server.start();
        m_runtime.start(m_server.url("/index.html"), options);
        m_runtime.stepUntilReport("@onState");
    }

    vesko::test::HeadlessRuntime& runtime() { return m_runtime; }

    // Runs code that sets window.__done when its answers have all come; the frames it took.
    int runUntilDone(const std::string& code)
    {
        m_runtime.evaluate("window.__done = false;");
        m_runtime.evaluate(code);
        int frames = 0;
        while (m_runtime.evaluate("String(window.__done)") != "true") {
            m_runtime.step(1);
            ++frames;
        }
        return frames;
    }

private:
    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
};

const std::string kLocalStoragePairs = "for (var i = 0; i < " + std::to_string(kPairs)
    + "; i++) { localStorage.setItem('key' + i, 'value' + i); localStorage.getItem('key' + i); }";

void BM_LocalStorageSqliteFromScript(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> { { "localStorageDb", "bench/local.db" } });
    for (auto _ : state)
        game.runtime().evaluate(kLocalStoragePairs);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_LocalStorageSqliteFromScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The store's own table and statements, driven directly, in the runtime's work directory.
void BM_PlainSqliteTablePairs(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    const std::string path = vesko::NativeContext::workDirectory() + "plain.db";
    std::filesystem::create_directories(vesko::NativeContext::workDirectory());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(
        db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);", nullptr, nullptr, nullptr);
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO data VALUES(?, ?)", -1, &set, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key = ?", -1, &get, nullptr);
    std::string value;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            std::string key = "key" + std::to_string(i);
            std::string text = "value" + std::to_string(i);
            sqlite3_bind_text(set, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(set, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(set);
            sqlite3_reset(set);
            sqlite3_bind_text(get, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(get) == SQLITE_ROW)
                value.assign(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)));
            sqlite3_reset(get);
        }
        benchmark::DoNotOptimize(value);
    }
    sqlite3_finalize(set);
    sqlite3_finalize(get);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_PlainSqliteTablePairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LocalStorageUserDefaultsFromScript(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    for (auto _ : state)
        game.runtime().evaluate(kLocalStoragePairs);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_LocalStorageUserDefaultsFromScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The seconds `code` takes in the page.
double timed(vesko::test::HeadlessRuntime& runtime, const std::string& code)
{
    auto begin = std::chrono::steady_clock::now();
    runtime.evaluate(code);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_LocalStorageSetItemWithMuchStored(benchmark::State& state)
{
    constexpr int kCalls = 2000;
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    // 4.5 MB in 45 values of 100 KB.
    runtime.evaluate("localStorage.clear(); var chunk = new Array(100 * 1024 + 1).join('s');"
                     "for (var i = 0; i < 45; i++) localStorage.setItem('stored' + i, chunk); 'ok'");
    const std::string calls = "for (var i = 0; i < " + std::to_string(kCalls)
        + "; i++) localStorage.setItem('small' + (i % 20), 'v' + i);";
    const std::string reference = "var plain = {}; for (var i = 0; i < " + std::to_string(kCalls)
        + "; i++) plain['small' + (i % 20)] = 'v' + i;";
    double seconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        seconds = timed(runtime, calls);
        referenceSeconds = timed(runtime, reference);
        state.SetIterationTime(seconds);
    }
    double perCall = seconds / kCalls * 1e6;
    state.counters["us_per_setItem"] = perCall;
    state.counters["ratio_to_plain_object"] = referenceSeconds > 0 ? seconds / referenceSeconds : 0;
    std::printf(
        "localStorage.setItem with 4.5 MB stored: %.1f us per call (%.1fx a plain object); goal under 50 us: "
        "%s\n",
        perCall, referenceSeconds > 0 ? seconds / referenceSeconds : 0.0, perCall < 50 ? "met" : "not met");
    runtime.evaluate("localStorage.clear()");
}
BENCHMARK(BM_LocalStorageSetItemWithMuchStored)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1);

// key(i) over every key of a 1,000-key store, reading length each turn as a game's loop does,
// against Chromium's time for the same loop in headless Chromium on the machine this runs on
// (the median of 15 runs of the loop after the keys were set).
constexpr double kChromiumKeyLoopMs = 7.6;

void BM_LocalStorageKeyLoop(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    runtime.evaluate(
        "localStorage.clear(); for (var i = 0; i < 1000; i++) localStorage.setItem('key' + i, 'value' + i);"
        "'ok'");
    const std::string loop
        = "var n = 0; for (var i = 0; i < localStorage.length; i++) n += localStorage.key(i).length; n";
    double seconds = 0;
    for (auto _ : state) {
        seconds = timed(runtime, loop);
        state.SetIterationTime(seconds);
    }
    double ms = seconds * 1e3;
    std::printf(
        "localStorage key(i) loop over 1,000 keys: %.2f ms (Chromium %.1f ms, %.2fx); goal within 2x: %s\n",
        ms, kChromiumKeyLoopMs, ms / kChromiumKeyLoopMs, ms <= 2 * kChromiumKeyLoopMs ? "met" : "not met");
    runtime.evaluate("localStorage.clear()");
}
BENCHMARK(BM_LocalStorageKeyLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Where a stretch of the main thread's wall-clock time went: on a processor, runnable but waiting
// for one (a loaded machine), and blocked (waiting for a lock, a page, another thread).
struct ThreadTime {
    double cpuMs { 0 };
    double queuedMs { 0 };

    static ThreadTime now()
    {
        return { platform::currentThreadCpuSeconds() * 1e3,
            platform::currentThreadRunQueueWaitSeconds() * 1e3 };
    }
};

struct Stall {
    double wallMs { 0 };
    double cpuMs { 0 };
    double queuedMs { 0 };

    double blockedMs() const { return std::max(0.0, wallMs - cpuMs - queuedMs); }
};

// Runs `step` and returns its wall-clock time with the split of it.
template <typename Step> Stall measureStall(Step&& step)
{
    const ThreadTime before = ThreadTime::now();
    const auto begin = std::chrono::steady_clock::now();
    step();
    const ThreadTime after = ThreadTime::now();
    return { std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count(),
        after.cpuMs - before.cpuMs, after.queuedMs - before.queuedMs };
}

// The longest single setItem on the main thread in the half second after a 4.5 MB value was
// stored, frames running in between, while the store's writer puts the value on disk.
void BM_LocalStorageWriteAfterBigValue(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    runtime.evaluate("localStorage.clear(); var bigValue = new Array(4608 * 1024 + 1).join('b'); 'ok'");
    Stall longest;
    Stall longestOwn;
    int calls = 0;
    for (auto _ : state) {
        runtime.evaluate("localStorage.setItem('big', bigValue); 'ok'");
        longest = {};
        longestOwn = {};
        calls = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            const Stall call = measureStall(
                [&] { runtime.evaluate("localStorage.setItem('after', 'v' + Math.random()); 'ok'"); });
            if (call.wallMs > longest.wallMs)
                longest = call;
            if (call.wallMs - call.queuedMs > longestOwn.wallMs - longestOwn.queuedMs)
                longestOwn = call;
            ++calls;
            runtime.step(1);
        }
        state.SetIterationTime(longest.wallMs / 1e3);
    }
    state.counters["calls"] = calls;
    std::printf("localStorage.setItem after a 4.5 MB value: longest call %.2f ms of %d (%.2f ms of it on a "
                "processor, %.2f ms waiting for one, %.2f ms blocked); goal under 16 ms: %s\n",
        longest.wallMs, calls, longest.cpuMs, longest.queuedMs, longest.blockedMs(),
        longest.wallMs < 16 ? "met" : "not met");
    std::printf(
        "localStorage.setItem after a 4.5 MB value: longest call less its wait for a processor %.2f ms "
        "(%.2f ms on a processor, %.2f ms blocked); goal under 16 ms: %s\n",
        longestOwn.wallMs - longestOwn.queuedMs, longestOwn.cpuMs, longestOwn.blockedMs(),
        longestOwn.wallMs - longestOwn.queuedMs < 16 ? "met" : "not met");
    runtime.evaluate("localStorage.clear()");
}
BENCHMARK(BM_LocalStorageWriteAfterBigValue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

const std::string kIndexedDBPutGet = R"JS(
    (function (count) {
        var request = indexedDB.open('bench', 1);
        request.onupgradeneeded = function () {
            request.result.createObjectStore('records', { keyPath: 'id' });
        };
        request.onsuccess = function () {
            var db = request.result;
            var tx = db.transaction('records', 'readwrite');
            var store = tx.objectStore('records');
            for (var i = 0; i < count; i++)
                store.put({ id: 'r' + i, name: 'record ' + i, score: i * 0.5 });
            for (var j = 0; j < count; j++)
                store.get('r' + j);
            tx.oncomplete = function () {
                db.close();
                window.__done = true;
            };
        };
    })()JS"
    + std::to_string(kPairs) + ");";

void BM_IndexedDBPutGetFromScript(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    int frames = 0;
    for (auto _ : state)
        frames = game.runUntilDone(kIndexedDBPutGet);
    state.counters["frames"] = frames;
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_IndexedDBPutGetFromScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Puts of small records into a store with a unique index, in one transaction: each is checked
// against the index keys of the records before it, which the page's thread must not read and
// decode again for every write. The wall-clock time and the longest main-thread call or frame.
constexpr int kUniquePuts = 2000;

const char* const kUniqueSetup = R"JS(
    (function () {
        var del = indexedDB.deleteDatabase('unique');
        del.onsuccess = function () {
            var request = indexedDB.open('unique', 1);
            request.onupgradeneeded = function () {
                request.result.createObjectStore('players', { keyPath: 'id' })
                    .createIndex('byName', 'name', { unique: true });
            };
            request.onsuccess = function () {
                window.uniqueDb = request.result;
                window.__done = true;
            };
        };
    })();
)JS";

const std::string kIndexedDBUniquePuts = R"JS(
    (function (count) {
        var tx = window.uniqueDb.transaction('players', 'readwrite');
        var store = tx.objectStore('players');
        for (var i = 0; i < count; i++)
            store.put({ id: i, name: 'player ' + i, score: i * 0.5, items: [1, 2, 3] });
        tx.oncomplete = function () {
            window.uniqueDb.close();
            window.__done = true;
        };
        return 'ok';
    })()JS"
    + std::to_string(kUniquePuts) + ");";

void BM_PlainSqliteTableRecords(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    const std::string path = vesko::NativeContext::workDirectory() + "plain-records.db";
    std::filesystem::create_directories(vesko::NativeContext::workDirectory());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(
        db, "CREATE TABLE IF NOT EXISTS records(id PRIMARY KEY, name, score);", nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records VALUES(?, ?, ?)", -1, &put, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM records WHERE id = ?", -1, &get, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            std::string id = "r" + std::to_string(i);
            std::string name = "record " + std::to_string(i);
            sqlite3_bind_text(put, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(put, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(put, 3, i * 0.5);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        for (int i = 0; i < kPairs; ++i) {
            std::string id = "r" + std::to_string(i);
            sqlite3_bind_text(get, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(get) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_double(get, 2));
            sqlite3_reset(get);
        }
    }
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_PlainSqliteTableRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 30 values of 1 MB each, put and read back in one transaction: the wall-clock time from the
// first put to "complete", and the longest main-thread call (the script call
// that makes the requests, then each frame) until then. Chromium's median of 7 runs of the
// same script in headless Chromium on the machine this was written on, under load from other
// builds: 4192 ms.
constexpr double kChromiumBinary30MBMs = 4192.5;
constexpr int kBinaryValues = 30;
constexpr int kBinaryValueBytes = 1 << 20;

const char* const kBinarySetup = R"JS(
    (function () {
        var del = indexedDB.deleteDatabase('binary');
        del.onsuccess = function () {
            var open = indexedDB.open('binary', 1);
            open.onupgradeneeded = function () { open.result.createObjectStore('blobs'); };
            open.onsuccess = function () {
                window.binaryDb = open.result;
                window.binaryValues = [];
                for (var i = 0; i < 30; i++) {
                    var bytes = new Uint8Array(1 << 20);
                    for (var j = 0; j < bytes.length; j += 4096)
                        bytes[j] = (i + j) & 255;
                    window.binaryValues.push(bytes);
                }
                window.__done = true;
            };
        };
    })();
)JS";

const char* const kBinaryRun = R"JS(
    (function () {
        var tx = window.binaryDb.transaction('blobs', 'readwrite');
        var store = tx.objectStore('blobs');
        for (var k = 0; k < 30; k++)
            store.put(window.binaryValues[k], k);
        var total = 0;
        for (var g = 0; g < 30; g++)
            store.get(g).onsuccess = function (e) { total += e.target.result.byteLength; };
        tx.oncomplete = function () {
            window.binaryBytes = total;
            window.__done = true;
        };
        return 'ok';
    })()
)JS";

// The same bytes as BLOBs in a plain table, written and read back in one SQLite transaction.
// Set by BM_PlainSqliteBinary30MB, which runs first, for the ratio of the indexedDB bench.
double g_plainBinaryMs = 0;

void BM_PlainSqliteBinary30MB(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    const std::string path = vesko::NativeContext::workDirectory() + "plain-binary.db";
    std::filesystem::create_directories(vesko::NativeContext::workDirectory());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(
        db, "CREATE TABLE IF NOT EXISTS blobs(k INTEGER PRIMARY KEY, v BLOB);", nullptr, nullptr, nullptr);
    std::string bytes(kBinaryValueBytes, '\0');
    for (size_t j = 0; j < bytes.size(); j += 4096)
        bytes[j] = static_cast<char>(j & 255);
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO blobs VALUES(?, ?)", -1, &put, nullptr);
    sqlite3_prepare_v2(db, "SELECT v FROM blobs WHERE k = ?", -1, &get, nullptr);
    double ms = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kBinaryValues; ++i) {
            sqlite3_bind_int(put, 1, i);
            sqlite3_bind_blob(put, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        for (int i = 0; i < kBinaryValues; ++i) {
            sqlite3_bind_int(get, 1, i);
            while (sqlite3_step(get) == SQLITE_ROW) {
                std::string copy(static_cast<const char*>(sqlite3_column_blob(get, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(get, 0)));
                benchmark::DoNotOptimize(copy.data());
            }
            sqlite3_reset(get);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(ms / 1e3);
    }
    g_plainBinaryMs = ms;
    std::printf("plain SQLite 30 MB binary write + read in one transaction: %.1f ms\n", ms);
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteBinary30MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// put() must copy what it is given then (the page may change it afterwards): the milliseconds
// 30 copies of 1 MB into fresh memory take here, which is what that copy costs without memory
// made ready for it (ChunkPool). Where a page fault is costly (a virtual machine that gives freed
// memory back to its host), nearly all of it is the first write to each page.
double freshCopyMs()
{
    std::vector<uint8_t> source(kBinaryValueBytes, 1);
    std::vector<void*> copies;
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kBinaryValues; ++i) {
        void* at = ::mmap(nullptr, source.size(), PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at == MAP_FAILED)
            break;
        std::memcpy(at, source.data(), source.size());
        copies.push_back(at);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    for (void* at : copies)
        ::munmap(at, source.size());
    return ms;
}

void BM_IndexedDBUniqueIndexPuts(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    double ms = 0;
    Stall requestCall;
    Stall longestFrame;
    int frames = 0;
    for (auto _ : state) {
        game.runUntilDone(kUniqueSetup);
        runtime.evaluate("window.__done = false;");
        const auto begin = std::chrono::steady_clock::now();
        requestCall = measureStall([&] { runtime.evaluate(kIndexedDBUniquePuts); });
        while (runtime.evaluate("String(window.__done)") != "true") {
            const Stall frame = measureStall([&] { runtime.step(1); });
            ++frames;
            if (frame.wallMs > longestFrame.wallMs)
                longestFrame = frame;
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["frames"] = frames;
    std::printf(
        "indexedDB %d puts into a store with a unique index in one transaction: %.1f ms in %d frames; "
        "the call making the requests %.1f ms (%.1f ms on a processor), the longest frame after it "
        "%.1f ms (%.1f ms on a processor)\n",
        kUniquePuts, ms, frames, requestCall.wallMs, requestCall.cpuMs, longestFrame.wallMs,
        longestFrame.cpuMs);
}
BENCHMARK(BM_IndexedDBUniqueIndexPuts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_IndexedDBBinary30MB(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    double pageMs = 0;
    Stall longest;
    Stall longestOwn;
    Stall requestCall;
    double longestFrameMs = 0;
    double copyMs = 0;
    double idleFrameMs = 0;
    int frames = 0;
    for (auto _ : state) {
        game.runUntilDone(kBinarySetup);
        copyMs = freshCopyMs();
        runtime.evaluate("window.__done = false;");
        auto start = std::chrono::steady_clock::now();
        requestCall = measureStall([&] { runtime.evaluate(kBinaryRun); });
        longest = requestCall;
        longestOwn = requestCall;
        while (runtime.evaluate("String(window.__done)") != "true") {
            const Stall frame = measureStall([&] { runtime.step(1); });
            ++frames;
            longestFrameMs = std::max(longestFrameMs, frame.wallMs);
            if (frame.wallMs > longest.wallMs)
                longest = frame;
            if (frame.wallMs - frame.queuedMs > longestOwn.wallMs - longestOwn.queuedMs)
                longestOwn = frame;
        }
        // Wall-clock time: the runtime's own clock follows its frames.
        pageMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(pageMs / 1e3);
        state.counters["request_call_ms"] = requestCall.wallMs;
        // The same page idle, for what the machine's load alone does to a frame.
        for (int frame = 0; frame < 300; ++frame) {
            auto begin = std::chrono::steady_clock::now();
            runtime.step(1);
            idleFrameMs = std::max(idleFrameMs,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    }
    const bool whole
        = runtime.evaluate("String(window.binaryBytes)") == std::to_string(kBinaryValues * kBinaryValueBytes);
    std::printf(
        "indexedDB 30 MB binary put + read in one transaction: %.1f ms (Chromium %.1f ms, %.2fx); goal "
        "within 1.5x: %s%s\n",
        pageMs, kChromiumBinary30MBMs, pageMs / kChromiumBinary30MBMs,
        pageMs <= 1.5 * kChromiumBinary30MBMs ? "met" : "not met", whole ? "" : " (values came back wrong)");
    if (g_plainBinaryMs > 0)
        std::printf("indexedDB 30 MB binary against the plain SQLite write of the same bytes: %.2fx\n",
            pageMs / g_plainBinaryMs);
    std::printf(
        "indexedDB 30 MB binary: longest main-thread stall %.1f ms (%.1f ms of it on a processor, %.1f ms "
        "waiting for one, %.1f ms blocked); goal under 50 ms: %s (the call making the requests %.1f ms, the "
        "longest of the %d frames after it %.1f ms; one copy of the 30 MB into fresh memory alone %.1f ms "
        "here; the longest of 300 frames of the page idle afterwards %.1f ms)\n",
        longest.wallMs, longest.cpuMs, longest.queuedMs, longest.blockedMs(),
        longest.wallMs < 50 ? "met" : "not met", requestCall.wallMs, frames, longestFrameMs, copyMs,
        idleFrameMs);
    // A loaded machine leaves a runnable thread waiting for a processor for tens of
    // milliseconds whatever it runs; the stall without that wait is the runtime's own.
    std::printf("indexedDB 30 MB binary: longest main-thread stall less its wait for a processor %.1f ms "
                "(%.1f ms on a processor, %.1f ms blocked); goal under 50 ms: %s\n",
        longestOwn.wallMs - longestOwn.queuedMs, longestOwn.cpuMs, longestOwn.blockedMs(),
        longestOwn.wallMs - longestOwn.queuedMs < 50 ? "met" : "not met");
    state.counters["stall_ms"] = longest.wallMs;
    state.counters["stall_cpu_ms"] = longest.cpuMs;
    state.counters["stall_queued_ms"] = longest.queuedMs;
    state.counters["stall_blocked_ms"] = longest.blockedMs();
    runtime.evaluate("window.binaryDb.close(); window.binaryValues = null; 'ok'");
}
BENCHMARK(BM_IndexedDBBinary30MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
