// Request throughput of the network manager against a local server, beside libcurl fetching the
// same URLs in one process (a multi handle with the same per-host connection limit) and beside the
// curl program doing the same.
//
//   build-release/vesko_net_bench --benchmark_counters_tabular=true
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/IRequestCallback.h"
#include "rt2/net/Network.h"
#include "rt2/net/NetworkEnvironment.h"
#include "rt2/net/RequestInfo.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

// Each timed iteration makes 1000 requests over only ten URLs, so each URL is requested 100 times.
constexpr int kCachedHits = 1000;
constexpr int kDownloads = 200;
// Every response body is 2048 bytes of 'x'.
constexpr size_t kBodySize = 2048;

// Gives the network a work directory in a fresh temporary folder, made by mkdtemp and removed with
// its contents on destruction. option returns an empty string for every key.
class BenchEnvironment : public vesko::NetworkEnvironment {
public:
    BenchEnvironment()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesko-net-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place. On failure m_root stays empty.
        if (mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~BenchEnvironment() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string option(std::string_view) const override { return {}; }
    std::string workDirectory() const override { return m_root + "/"; }

private:
    std::string m_root;
};

// Adds one to the caller's counter on every callback except onHeader. runUntil waits until that
// counter reaches the number of requests.
class CountingListener : public vesko::IRequestCallback {
public:
    explicit CountingListener(int& done)
        : m_done(done)
    {
    }
    void onLoad(vesko::RequestInfo*, const char*) override { ++m_done; }
    void onData(vesko::RequestInfo*, const uint8_t*, size_t, int32_t) override { ++m_done; }
    void onError(const char*) override { ++m_done; }
    void onTimeout(const char*) override { ++m_done; }
    void onHeader(const char*, long) override { }
    void onAbort() override { ++m_done; }

private:
    // Refers to the caller's int, which must outlive every request made with this listener.
    int& m_done;
};

struct Server {
    Server()
    {
        // A high keep-alive count lets thousands of requests share connections, instead of the
        // server closing them after a few.
        server.routes().set_keep_alive_max_count(100000);
        // /cached/N answers with max-age=3600, so the response may be reused. /fresh/N answers
        // with no-store, so every request goes to the server.
        server.routes().Get(R"(/cached/(\d+))", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "max-age=3600");
            response.set_content(body, "application/octet-stream");
        });
        server.routes().Get(R"(/fresh/(\d+))", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(body, "application/octet-stream");
        });
        server.start();
    }
    // Declared before server, so it is built before the server starts serving it in the
    // constructor.
    std::string body = std::string(kBodySize, 'x');
    vesko::test::LocalHttpServer server;
};

Server& server()
{
    // Created on first use and never deleted, so one server stays up for every benchmark in the
    // run.
    static Server* instance = new Server;
    return *instance;
}

void runUntil(int& done, int target)
{
    // Returns only once done reaches target, with no time limit.
    while (done < target) {
        vesko::AsyncTaskSystem::runMainQueue();
        std::this_thread::yield();
    }
}

void BM_CachedHits(benchmark::State& state)
{
    // The pool is created before the network starts and destroyed only after network.stop().
    vesko::AsyncTaskSystem::createPool();
    BenchEnvironment environment;
    vesko::Network network(environment);
    network.start();
    network.cacheManager().setGameUrl(server().server.url("/index.html"));
    int done = 0;
    // Requests the ten cached URLs once before timing, so the timed requests find them already
    // fetched.
    for (int i = 0; i < 10; ++i) {
        auto request = std::make_unique<vesko::RequestInfo>();
        request->url = server().server.url("/cached/" + std::to_string(i));
        network.request(std::move(request), std::make_unique<CountingListener>(done));
    }
    runUntil(done, 10);
    for (auto _ : state) {
        done = 0;
        for (int i = 0; i < kCachedHits; ++i) {
            auto request = std::make_unique<vesko::RequestInfo>();
            request->url = server().server.url("/cached/" + std::to_string(i % 10));
            network.request(std::move(request), std::make_unique<CountingListener>(done));
        }
        runUntil(done, kCachedHits);
    }
    state.SetItemsProcessed(state.iterations() * kCachedHits);
    network.stop();
    vesko::AsyncTaskSystem::destroyPool();
}
BENCHMARK(BM_CachedHits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetworkDownloads(benchmark::State& state)
{
    const int32_t kind = static_cast<int32_t>(state.range(0));
    vesko::AsyncTaskSystem::createPool();
    BenchEnvironment environment;
    vesko::Network network(environment);
    network.start();
    network.cacheManager().setGameUrl(server().server.url("/index.html"));
    int round = 0;
    for (auto _ : state) {
        int done = 0;
        ++round;
        for (int i = 0; i < kDownloads; ++i) {
            auto request = std::make_unique<vesko::RequestInfo>();
            // Numbers never repeat: with 200 downloads, round 1 uses 200 to 399 and round 2 uses
            // 400 to 599.
            request->url = server().server.url("/fresh/" + std::to_string(round * kDownloads + i));
            request->kind = kind;
            network.request(std::move(request), std::make_unique<CountingListener>(done));
        }
        runUntil(done, kDownloads);
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
    network.stop();
    vesko::AsyncTaskSystem::destroyPool();
}
BENCHMARK(BM_NetworkDownloads)
    ->Arg(vesko::RequestGet)
    ->Arg(vesko::RequestGetToMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

size_t discard(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void BM_CurlDownloads(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    // Six connections per host.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::vector<CURL*> handles;
        // Sized before any handle takes a pointer into it, and never resized afterwards, so those
        // pointers stay valid.
        std::vector<size_t> sizes(kDownloads, 0);
        for (int i = 0; i < kDownloads; ++i) {
            CURL* easy = curl_easy_init();
            std::string url = server().server.url("/fresh/" + std::to_string(round * kDownloads + i));
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sizes[i]);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        int running = 1;
        // Performs until no transfer is running. poll waits at most 100 ms for socket activity
        // between calls.
        while (running) {
            curl_multi_perform(multi, &running);
            if (running)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        for (CURL* easy : handles) {
            // Each handle is removed from the multi handle before it is cleaned up.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
    curl_multi_cleanup(multi);
}
BENCHMARK(BM_CurlDownloads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The curl program itself, fetching the same number of URLs in one process (parallel, six at a
// time), its start-up included.
void BM_CurlProgram(benchmark::State& state)
{
    std::string config = (std::filesystem::temp_directory_path() / "vesko-net-bench-curl.cfg").string();
    int round = 0;
    for (auto _ : state) {
        // Writing the config file is kept out of the measured time.
        state.PauseTiming();
        ++round;
        {
            FILE* file = std::fopen(config.c_str(), "w");
            for (int i = 0; i < kDownloads; ++i) {
                std::fprintf(file, "url = \"%s\"\noutput = \"/dev/null\"\n",
                    server()
                        .server.url("/fresh/" + std::to_string(1000000 + round * kDownloads + i))
                        .c_str());
            }
            std::fclose(file);
        }
        std::string command = "curl -s --parallel --parallel-max 6 -K " + config;
        state.ResumeTiming();
        // A nonzero exit status from the shell or from curl marks the benchmark as failed.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    std::remove(config.c_str());
    state.SetItemsProcessed(state.iterations() * kDownloads);
}
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
