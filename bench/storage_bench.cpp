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
//   a plain table.
//
// Items per second count single operations (a pair is two), in wall-clock time. Each goal is
// printed with "met" or "not met".

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>

#include "rt2/core/runtime/NativeContext.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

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

    // Runs code that sets window.__done when its answers have all come.
    void runUntilDone(const std::string& code)
    {
        m_runtime.evaluate("window.__done = false;");
        m_runtime.evaluate(code);
        while (m_runtime.evaluate("String(window.__done)") != "true")
            m_runtime.step(1);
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

// The longest single setItem on the main thread in the half second after a 4.5 MB value was
// stored, frames running in between, while the store's writer puts the value on disk.
void BM_LocalStorageWriteAfterBigValue(benchmark::State& state)
{
    Game game(std::map<std::string, std::string> {});
    auto& runtime = game.runtime();
    runtime.evaluate("localStorage.clear(); var bigValue = new Array(4608 * 1024 + 1).join('b'); 'ok'");
    double longest = 0;
    int calls = 0;
    for (auto _ : state) {
        runtime.evaluate("localStorage.setItem('big', bigValue); 'ok'");
        longest = 0;
        calls = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            longest = std::max(
                longest, timed(runtime, "localStorage.setItem('after', 'v' + Math.random()); 'ok'"));
            ++calls;
            runtime.step(1);
        }
        state.SetIterationTime(longest);
    }
    state.counters["calls"] = calls;
    std::printf(
        "localStorage.setItem after a 4.5 MB value: longest call %.2f ms of %d; goal under 16 ms: %s\n",
        longest * 1e3, calls, longest * 1e3 < 16 ? "met" : "not met");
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
    for (auto _ : state)
        game.runUntilDone(kIndexedDBPutGet);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_IndexedDBPutGetFromScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

} // namespace
