// Start-up of the runtime as a host drives it: from creating the host API object to the
// moment the start page's request reaches the (loopback) server. The first measurement of the
// process includes bringing EGL and the script engine up, as a real launch does.

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "rt2/iOS/VeskoNativeIOS.h"

namespace {

class StartPageServer {
public:
    StartPageServer()
    {
        m_server.Get("/index.html", [this](const httplib::Request&, httplib::Response& response) {
            m_hits.fetch_add(1);
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~StartPageServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/index.html"; }
    int hits() const { return m_hits.load(); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
    std::atomic<int> m_hits { 0 };
};

std::string benchHome()
{
    std::string path = std::filesystem::temp_directory_path() / ("vesko-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
}

void startOnce(benchmark::State& state, StartPageServer& server)
{
    int before = server.hits();
    auto begin = std::chrono::steady_clock::now();
    auto host = VeskoNativeIOS::create();
    host->config().showFPS = false;
    bool answered = false;
    host->setExternalInterface("@onState", [&](const std::string&) { answered = true; });
    host->setExternalInterface("@onError", [&](const std::string&) { answered = true; });
    auto controller = std::make_shared<platform::ViewController>();
    controller->setView(host->createEAGLView());
    host->initWithViewController(controller);
    host->startGame(server.url());
    bool requested = platform::RunLoop::main().runUntil([&] { return server.hits() > before; }, 10.0);
    auto end = std::chrono::steady_clock::now();
    if (!requested)
        state.SkipWithError("the start page was not requested");
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    // Tear down only once the page has been taken in, not in the middle of its transfer.
    platform::RunLoop::main().runUntil([&] { return answered; }, 10.0);
    host->destroy();
}

void BM_StartUpToStartPageRequest(benchmark::State& state)
{
    static const std::string home = benchHome();
    platform::Paths::setHome(home);
    static StartPageServer server;
    for (auto _ : state)
        startOnce(state, server);
}

} // namespace

// The first iteration of the process is the cold start.
BENCHMARK(BM_StartUpToStartPageRequest)
    ->Name("StartUp/cold")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpToStartPageRequest)
    ->Name("StartUp/warm")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
