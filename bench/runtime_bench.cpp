// Start-up of the runtime as a host drives it: from creating the host API object to the
// moment the start page's request reaches the (loopback) server. The first measurement of the
// process includes bringing EGL and the script engine up, as a real launch does.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/views/ViewController.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

// The start page on a loopback server of its own; its requests are counted.
vesko::test::LocalHttpServer& startPageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        return server.start();
    }();
    return server;
}

std::string benchHome()
{
    std::string path = std::filesystem::temp_directory_path() / ("vesko-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
}

void startOnce(benchmark::State& state, vesko::test::LocalHttpServer& server)
{
    int before = server.hits("/index.html");
    auto begin = std::chrono::steady_clock::now();
    auto host = VeskoNativeIOS::create();
    host->config().showFPS = false;
    bool answered = false;
    host->setExternalInterface("@onState", [&](const std::string&) { answered = true; });
    host->setExternalInterface("@onError", [&](const std::string&) { answered = true; });
    auto controller = std::make_shared<platform::ViewController>();
    controller->setView(host->createEAGLView());
    host->initWithViewController(controller);
    host->startGame(server.url("/index.html"));
    bool requested
        = platform::RunLoop::main().runUntil([&] { return server.hits("/index.html") > before; }, 10.0);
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
    for (auto _ : state)
        startOnce(state, startPageServer());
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
