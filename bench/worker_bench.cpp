// Messages between a page and its dedicated worker: the page posts 10,000 texts of 1 KB, the
// worker posts each back, and the time from the first post to the last answer is measured here
// and, for the same page on the same machine, in headless Chromium. The summary prints the ratio
// of our time to Chromium's (goal: 1x or less).
//
// Transfers: an ArrayBuffer of 1 MB, 64 MB and 1 GB goes to the worker and comes back in the
// transfer lists, here and in Chromium, 201 times each, the sizes in turn; each size's time is
// the median of its trips (a single trip on a loaded machine is mostly the wait for the worker's
// or the page's thread to be scheduled). A transfer moves the memory, so the time of a round
// trip does not depend on the size (goal: the slowest size's median within 2x of the fastest's).
//
// Load pages: the pages of tests/app/worker-load-pages (WebGL in workers, workers ended again and
// again, a message storm, 200 workers at once, transfers to ended workers, large transfers) run
// by the release runner for 2 s after their load, as RunnerWorkerLoadTest runs them sanitized.
// Goals: the run ends within its seconds plus 1 s from the page's load, and the page's 250 ms
// clock ticks at least as often as in Chromium's run of the page (kept in chromium.json there)
// less one. A buffer of 2049 MB moved to the worker is refused with Chromium's RangeError.

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <httplib.h>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/foundation/Json.h"
#include "tests/app/ProcessSupport.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr int kRounds = 5;
// Round trips of each transfer size, after one untimed round: single trips of a few milliseconds
// are at the mercy of the scheduler on a loaded machine, so each size's figure is the median of many.
constexpr int kTransferRounds = 201;

// The page: `run()` posts the burst; `state.ms` is its time once every answer came back. In a
// browser (no host bridge) it runs the rounds itself and posts each time to /result.
constexpr const char* kPage = R"JS(<!DOCTYPE html><html><body><script>
var N = 10000;
var text = new Array(1025).join('x');
var state = { ready: false, received: 0, ms: -1, start: 0 };
var worker = new Worker('echo.js');
var rounds = 0;
worker.onmessage = function (e) {
    if (e.data === 'ready') {
        state.ready = true;
        if (typeof ExternalInterface === 'undefined')
            run();
        return;
    }
    if (++state.received === N) {
        state.ms = Date.now() - state.start;
        if (typeof ExternalInterface === 'undefined') {
            fetch('/result', { method: 'POST', body: String(state.ms) }).then(function () {
                if (++rounds < ROUNDS)
                    run();
            });
        }
    }
};
function run() {
    state.received = 0;
    state.ms = -1;
    state.start = Date.now();
    for (var i = 0; i < N; i++)
        worker.postMessage(text);
}
</script></body></html>)JS";

constexpr const char* kEcho = "onmessage = function (e) { postMessage(e.data); }; postMessage('ready');";

// The transfer page: a buffer of each size is made once (`make(mb)`) and bounced to the worker and
// back by `send(mb)`, the same memory each time (a game passes its buffers back and forth so);
// `moved.ms` is the last round trip's time. The sizes take turns, so that a change of the
// machine's load while the rounds run falls on all of them alike. In a browser it runs a round
// untimed and then ROUNDS rounds itself, and posts one "MB ms" line per trip to /transfer-result.
constexpr const char* kTransferPage = R"JS(<!DOCTYPE html><html><body><script>
var SIZES = [1, 64, 1024];
var moved = { ready: false, ms: -1, ok: false, start: 0, mb: 0, buffers: {} };
var worker = new Worker('bounce.js');
worker.onmessage = function (e) {
    if (e.data === 'ready') {
        moved.ready = true;
        if (typeof ExternalInterface === 'undefined')
            runAll();
        return;
    }
    moved.ms = performance.now() - moved.start;
    var sent = moved.buffers[moved.mb];
    moved.ok = e.data.byteLength === moved.mb * 1024 * 1024 && new Uint8Array(e.data)[1] === 9
        && sent.byteLength === 0;
    moved.buffers[moved.mb] = e.data;
    if (moved.done)
        moved.done();
};
function make(mb) {
    var buffer = new ArrayBuffer(mb * 1024 * 1024);
    new Uint8Array(buffer)[1] = 9;
    moved.buffers[mb] = buffer;
}
function send(mb) {
    moved.mb = mb;
    moved.ms = -1;
    var buffer = moved.buffers[mb];
    moved.start = performance.now();
    worker.postMessage(buffer, [buffer]);
}
function runAll() {
    SIZES.forEach(make);
    var round = 0, index = 0, lines = [];
    moved.done = function () {
        if (round > 0)
            lines.push(SIZES[index] + ' ' + moved.ms);
        if (++index === SIZES.length) {
            index = 0;
            ++round;
        }
        if (round <= ROUNDS)
            send(SIZES[index]);
        else
            fetch('/transfer-result', { method: 'POST', body: lines.join('\n') });
    };
    send(SIZES[0]);
}
</script></body></html>)JS";

constexpr const char* kBounce
    = "onmessage = function (e) { postMessage(e.data, [e.data]); }; postMessage('ready');";
constexpr int kTransferSizes[] = { 1, 64, 1024 };

struct Results {
    std::mutex mutex;
    std::vector<double> chromium;
    std::vector<double> ours;
    // Round trips of a transferred buffer, by its size in megabytes.
    std::map<int, std::vector<double>> chromiumMoves;
    std::map<int, std::vector<double>> ourMoves;
};

Results& results()
{
    static Results r;
    return r;
}

// The page with its round count in place of the word ROUNDS. Built from the parts around the
// word rather than replaced in place: GCC's release build cannot tell that the found position is
// inside the text, and warns that the copy might overlap itself.
std::string withRounds(std::string_view page, int rounds)
{
    constexpr std::string_view kWord = "ROUNDS";
    const size_t at = page.find(kWord);
    if (at == std::string_view::npos)
        return std::string(page);
    std::string result;
    result.reserve(page.size() + 16);
    result.append(page.substr(0, at)).append(std::to_string(rounds)).append(page.substr(at + kWord.size()));
    return result;
}

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string page = withRounds(kPage, kRounds);
        server.routes().Get("/bench.html", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
        server.routes().Get("/echo.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kEcho, "text/javascript");
        });
        const std::string transferPage = withRounds(kTransferPage, kTransferRounds);
        server.routes().Get(
            "/transfer.html", [transferPage](const httplib::Request&, httplib::Response& response) {
                response.set_content(transferPage, "text/html");
            });
        server.routes().Get("/bounce.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBounce, "text/javascript");
        });
        server.routes().Post(
            "/transfer-result", [](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard<std::mutex> lock(results().mutex);
                size_t at = 0;
                while (at < request.body.size()) {
                    size_t end = request.body.find('\n', at);
                    if (end == std::string::npos)
                        end = request.body.size();
                    int mb = 0;
                    double ms = 0;
                    if (std::sscanf(request.body.substr(at, end - at).c_str(), "%d %lf", &mb, &ms) == 2)
                        results().chromiumMoves[mb].push_back(ms);
                    at = end + 1;
                }
                response.set_content("ok", "text/plain");
            });
        server.routes().Post("/result", [](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(results().mutex);
            results().chromium.push_back(std::atof(request.body.c_str()));
            response.set_content("ok", "text/plain");
        });
        return server.start();
    }();
    return server;
}

void BM_WorkerMessagesEachWay(benchmark::State& state)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start(pageServer().url("/bench.html"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The page's script has not run before its HTML arrives: `state` is asked for only once it exists.
    while (runtime.evaluate("typeof state === 'object' && state.ready") != "true") {
        if (std::chrono::steady_clock::now() > deadline) {
            state.SkipWithError("the worker did not start");
            return;
        }
        runtime.step();
    }
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        runtime.evaluate("run()");
        while (runtime.evaluate("state.ms >= 0") != "true") {
            if (std::chrono::steady_clock::now() > begin + std::chrono::seconds(60)) {
                state.SkipWithError("the answers did not all come back");
                return;
            }
            runtime.step();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        results().ours.push_back(seconds * 1000);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_WorkerTransferRoundTrip(benchmark::State& state)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start(pageServer().url("/transfer.html"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.evaluate("typeof moved === 'object' && moved.ready") != "true") {
        if (std::chrono::steady_clock::now() > deadline) {
            state.SkipWithError("the worker did not start");
            return;
        }
        runtime.step();
    }
    // The trip is timed in real time, with the worker's answer taken as soon as it arrives (as
    // the runner takes it, between frames): the page's clock is the stepped loop's, which moves
    // by frames.
    auto trip = [&](int mb, double& ms) {
        auto begin = std::chrono::steady_clock::now();
        runtime.evaluate("send(" + std::to_string(mb) + ")");
        if (!runtime.waitWithoutFrames([&] { return runtime.evaluate("moved.ms >= 0") == "true"; }, 60)) {
            state.SkipWithError("the buffer did not come back");
            return false;
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (runtime.evaluate("moved.ok") != "true") {
            state.SkipWithError("the buffer came back wrong, or the page kept its own");
            return false;
        }
        return true;
    };
    // One round first, untimed: the page's and the worker's first messages compile the clone's
    // script and prove the move of memory once per process.
    for (int mb : kTransferSizes) {
        double ms = 0;
        runtime.evaluate("make(" + std::to_string(mb) + ")");
        if (!trip(mb, ms))
            return;
    }
    for (auto _ : state) {
        double roundMs = 0;
        for (int mb : kTransferSizes) {
            double ms = 0;
            if (!trip(mb, ms))
                return;
            roundMs += ms;
            std::lock_guard<std::mutex> lock(results().mutex);
            results().ourMoves[mb].push_back(ms);
        }
        state.SetIterationTime(roundMs / 1000);
    }
    runtime.evaluate("moved.buffers = {}");
}

// ---- Load pages through the release runner ----

const std::string kLoadPages = std::string(VESKO_SOURCE_DIR) + "/tests/app/worker-load-pages";
constexpr const char* kLoadPageNames[] = { "idle", "webgl-loop", "webgl-terminated", "message-storm",
    "many-workers", "transfers-to-ended", "large-transfers" };
constexpr double kLoadSeconds = 2;

struct LoadRun {
    double afterLoadMs { -1 }; // from the page's load to the runner's exit
    int ticks { -1 };
    uint64_t workerThreadsLeft { 0 };
};
std::map<std::string, LoadRun>& loadRuns()
{
    static std::map<std::string, LoadRun> runs;
    return runs;
}
std::string g_hugeTransfer; // what the page saw of a transfer past 2 GB

LoadRun runLoadPage(vesko::test::LocalHttpServer& server, const std::string& name)
{
    LoadRun run;
    const std::string report = std::filesystem::temp_directory_path()
        / ("vesko-worker-bench-" + std::to_string(getpid()) + ".json");
    std::remove(report.c_str());
    const std::string command
        = "VESKO_HOME=\"$(mktemp -d)\" VESKO_SDK_SETTINGS=/nonexistent timeout 120 '" VESKO_RUNNER_PATH
          "' --url "
        + server.url("/" + name + ".html") + " --seconds " + std::to_string(kLoadSeconds)
        + " --quiet --report " + report + " >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    vesko::test::runCommand(command);
    double wallMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto parsed = platform::JsonValue::parse(vesko::test::readFile(report));
    std::remove(report.c_str());
    if (!parsed)
        return run;
    const platform::JsonValue& r = *parsed;
    double loadedMs = r["timeline"]["loadedMs"].asDouble(-1);
    if (loadedMs >= 0)
        run.afterLoadMs = wallMs - loadedMs;
    run.ticks = 0;
    for (const platform::JsonValue& line : r["consoleLines"].items()) {
        if (line["text"].asString().rfind("tick ", 0) == 0)
            ++run.ticks;
    }
    run.workerThreadsLeft = static_cast<uint64_t>(r["workerThreadsLeft"].asDouble(0));
    return run;
}

void BM_WorkerLoadPagesEndOnTime(benchmark::State& state)
{
    vesko::test::LocalHttpServer server;
    if (!server.routes().set_mount_point("/", kLoadPages) || !server.start()) {
        state.SkipWithError("the pages could not be served");
        return;
    }
    for (auto _ : state) {
        for (const char* name : kLoadPageNames) {
            LoadRun run = runLoadPage(server, name);
            state.SetIterationTime(run.afterLoadMs / 1000);
            loadRuns()[name] = run;
        }
    }
}

void BM_WorkerTransferPast2GB(benchmark::State& state)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start(pageServer().url("/transfer.html"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.evaluate("typeof moved === 'object' && moved.ready") != "true") {
        if (std::chrono::steady_clock::now() > deadline) {
            state.SkipWithError("the worker did not start");
            return;
        }
        runtime.step();
    }
    for (auto _ : state) {
        g_hugeTransfer
            = runtime.evaluate("(function () { var huge = new ArrayBuffer(2049 * 1024 * 1024); try { "
                               "worker.postMessage(huge, [huge]); return 'sent'; } catch (e) { return e.name "
                               "+ ': ' + e.message + ' (kept ' + (huge.byteLength > 0) + ')'; } })()");
    }
}

void summariseLoadPages()
{
    if (loadRuns().empty()) {
        std::printf("load pages: not run\n");
    } else {
        auto chromium = platform::JsonValue::parse(vesko::test::readFile(kLoadPages + "/chromium.json"));
        const LoadRun& idle = loadRuns()["idle"];
        std::printf("load pages: a page that does nothing ends %.0f ms after its load (the reference)\n",
            idle.afterLoadMs);
        for (const auto& [name, run] : loadRuns()) {
            if (name == "idle")
                continue;
            int chromiumTicks = chromium ? static_cast<int>((*chromium)[name]["ticks"].asDouble(-1)) : -1;
            const double limitMs = (kLoadSeconds + 1) * 1000;
            std::printf(
                "load page %s: ended %.0f ms after its load (goal %.0f ms or less): %s; ticks %d, Chromium "
                "%d (goal %d or more): %s; worker threads left %llu\n",
                name.c_str(), run.afterLoadMs, limitMs,
                run.afterLoadMs >= 0 && run.afterLoadMs <= limitMs ? "met" : "NOT MET", run.ticks,
                chromiumTicks, chromiumTicks - 1,
                chromiumTicks > 0 && run.ticks >= chromiumTicks - 1 ? "met" : "NOT MET",
                static_cast<unsigned long long>(run.workerThreadsLeft));
        }
    }
    if (!g_hugeTransfer.empty()) {
        const char* chromiumAnswer
            = "RangeError: The ArrayBuffer/ArrayBufferView size exceeds the supported range. (kept true)";
        std::printf("a transfer of 2049 MB: %s (Chromium: %s): %s\n", g_hugeTransfer.c_str(), chromiumAnswer,
            g_hugeTransfer == chromiumAnswer ? "met" : "NOT MET");
    }
}

// Runs a page in headless Chromium until `done` holds, or a minute passed.
void runChromium(const std::string& path, const std::function<bool()>& done)
{
    std::string url = pageServer().url(path);
    std::string profile
        = std::filesystem::temp_directory_path() / ("vesko-bench-chromium-" + std::to_string(getpid()));
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::string profileFlag = "--user-data-dir=" + profile;
        execlp("chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", profileFlag.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        if (done())
            break;
        if (std::chrono::steady_clock::now() > deadline || waitpid(child, nullptr, WNOHANG) == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
}

void summariseTransfers()
{
    runChromium("/transfer.html", [] {
        std::lock_guard<std::mutex> lock(results().mutex);
        return results().chromiumMoves.size() == std::size(kTransferSizes)
            && results().chromiumMoves.rbegin()->second.size() >= size_t(kTransferRounds);
    });
    std::lock_guard<std::mutex> lock(results().mutex);
    // Each engine's slowest size over its fastest, from the medians of their trips.
    auto spreadOf = [](const std::map<int, std::vector<double>>& moves) {
        double fastest = 0;
        double slowest = 0;
        for (int mb : kTransferSizes) {
            auto found = moves.find(mb);
            if (found == moves.end() || found->second.empty())
                return -1.0;
            double ms = vesko::bench::median(found->second);
            fastest = fastest == 0 ? ms : std::min(fastest, ms);
            slowest = std::max(slowest, ms);
        }
        return fastest > 0 ? slowest / fastest : -1.0;
    };
    for (int mb : kTransferSizes) {
        auto ours = results().ourMoves.find(mb);
        auto chromium = results().chromiumMoves.find(mb);
        auto describe = [](const std::vector<double>& trips, double& medianMs, double& p90Ms) {
            std::vector<double> sorted = trips;
            std::sort(sorted.begin(), sorted.end());
            medianMs = vesko::bench::median(sorted);
            p90Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 9 / 10)];
        };
        double ourMs = -1, ourP90 = -1, chromiumMs = -1, chromiumP90 = -1;
        size_t ourTrips = ours == results().ourMoves.end() ? 0 : ours->second.size();
        size_t chromiumTrips = chromium == results().chromiumMoves.end() ? 0 : chromium->second.size();
        if (ourTrips)
            describe(ours->second, ourMs, ourP90);
        if (chromiumTrips)
            describe(chromium->second, chromiumMs, chromiumP90);
        std::printf(
            "transfer of %d MB to a worker and back, median of %zu trips (90th percentile): ours %.2f ms "
            "(%.2f), Chromium's %zu: %.2f ms (%.2f)\n",
            mb, ourTrips, ourMs, ourP90, chromiumTrips, chromiumMs, chromiumP90);
    }
    double spread = spreadOf(results().ourMoves);
    double chromiumSpread = spreadOf(results().chromiumMoves);
    if (spread < 0) {
        std::printf("transfers: not every size has times of ours\n");
        return;
    }
    std::printf(
        "transfer time independent of size (slowest / fastest %.2fx, Chromium's %.2fx; goal 2x or less): "
        "%s\n",
        spread, chromiumSpread, spread <= 2.0 ? "met" : "NOT MET");
}

void summarise()
{
    runChromium("/bench.html", [] {
        std::lock_guard<std::mutex> lock(results().mutex);
        return results().chromium.size() >= size_t(kRounds);
    });
    summariseTransfers();
    summariseLoadPages();
    std::lock_guard<std::mutex> lock(results().mutex);
    if (results().chromium.empty() || results().ours.empty()) {
        std::printf("worker messages: no comparison (Chromium %zu rounds, ours %zu)\n",
            results().chromium.size(), results().ours.size());
        return;
    }
    double chromium = vesko::bench::median(results().chromium);
    double ours = vesko::bench::median(results().ours);
    double ratio = chromium > 0 ? ours / chromium : 0;
    std::printf("worker messages, 10,000 of 1 KB each way: ours %.1f ms, Chromium %.1f ms, ratio %.2fx (goal "
                "1x): %s\n",
        ours, chromium, ratio, ratio <= 1.0 ? "met" : "NOT MET");
}

} // namespace

BENCHMARK(BM_WorkerMessagesEachWay)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerTransferRoundTrip)
    ->Iterations(kTransferRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WorkerTransferPast2GB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerLoadPagesEndOnTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summarise);
}
