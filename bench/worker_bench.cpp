// Messages between a page and its dedicated worker: the page posts 10,000 texts of 1 KB, the
// worker posts each back, and the time from the first post to the last answer is measured here
// and, for the same page on the same machine, in headless Chromium. The summary prints the ratio
// of our time to Chromium's (goal: 1x or less).

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr int kRounds = 5;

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

struct Results {
    std::mutex mutex;
    std::vector<double> chromium;
    std::vector<double> ours;
};

Results& results()
{
    static Results r;
    return r;
}

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        std::string page = kPage;
        page.replace(page.find("ROUNDS"), 6, std::to_string(kRounds));
        server.routes().Get("/bench.html", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
        server.routes().Get("/echo.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kEcho, "text/javascript");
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

// Runs the page in headless Chromium until it posted every round, or a minute passed.
void runChromium()
{
    std::string url = pageServer().url("/bench.html");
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
        {
            std::lock_guard<std::mutex> lock(results().mutex);
            if (results().chromium.size() >= size_t(kRounds))
                break;
        }
        if (std::chrono::steady_clock::now() > deadline || waitpid(child, nullptr, WNOHANG) == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
}

void summarise()
{
    runChromium();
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

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summarise);
}
