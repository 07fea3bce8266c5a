// Sprites on the 2D canvas against raw WebGL, from game script in a whole headless runtime: N
// bouncing 32 x 32 sprites of one image on an 800 x 600 main canvas, drawn each frame with one
// drawImage per sprite (2D) or written into one dynamic vertex buffer and drawn with one
// drawArrays (WebGL). Counters: "draws" is the GL draw calls of one frame. After the runs it
// prints the goal: 5,000 sprites on the 2D canvas cost at most 1.2x the CPU (every thread, the
// GL rasteriser's included) of raw WebGL drawing the same sprites, with the page thread's share.
// The process keeps the runner's heap settings (the engine's scavenger off, glibc's allocator
// keeping freed pages), so that neither scene pays for a collector the runner does not run.

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/SpriteScene.h"
#include "platform/sys/Memory.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

// The page's own part beside the shared motion: its canvas and the sprite (set by the bench).
constexpr const char* kCommon = R"JS(
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = W;
canvas.height = H;
var img = new Image();
img.onload = function () { console.log('sprite loaded'); };
img.src = SPRITE;
)JS";

constexpr const char* kCanvas2D = R"JS(
var ctx = canvas.getContext('2d');
function frame() {
    ctx.clearRect(0, 0, W, H);
    for (var i = 0; i < xs.length; i++) {
        move(i);
        ctx.drawImage(img, xs[i], ys[i]);
    }
    ctx.getImageData(0, 0, 1, 1);
}
)JS";

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string head = "<!DOCTYPE html><html><body><script>var SPRITE = '"
            + vesko::bench::spriteDataUrl() + "';\n" + vesko::bench::kSpriteMotion + kCommon;
        const std::string canvas2d = head + kCanvas2D + "</script></body></html>";
        const std::string webgl = head + "var pixel = new Uint8Array(4);\n" + vesko::bench::kRawWebGLSprites
            + "</script></body></html>";
        server.routes().Get(
            "/canvas2d.html", [canvas2d](const httplib::Request&, httplib::Response& response) {
                response.set_content(canvas2d, "text/html");
            });
        server.routes().Get("/webgl.html", [webgl](const httplib::Request&, httplib::Response& response) {
            response.set_content(webgl, "text/html");
        });
        return server.start();
    }();
    return server;
}

// Each run's CPU per frame, by scene and sprite count: every thread's, the page thread's.
struct Figures {
    std::vector<double> all;
    std::vector<double> main;
};

std::map<std::string, Figures>& figures()
{
    static std::map<std::string, Figures> all;
    return all;
}

void runScene(benchmark::State& state, const char* page, bool webgl)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 800, 600, 1 });
    runtime.start(pageServer().url(page));
    if (!vesko::bench::stepUntil(
            runtime, "typeof img !== 'undefined' && img.complete === true && img.width === 32")) {
        state.SkipWithError("the sprite did not load");
        return;
    }
    if (webgl)
        runtime.evaluate("ready()");
    runtime.evaluate("setCount(" + std::to_string(state.range(0)) + ")");
    runtime.evaluate("frame()");
    vesko::bench::measureFrames(state, runtime);
    Figures& figure = figures()[std::string(webgl ? "webgl " : "2d ") + std::to_string(state.range(0))];
    figure.all.push_back(state.counters["all_cpu_ms"]);
    figure.main.push_back(state.counters["main_cpu_ms"]);
}

void BM_Canvas2DDrawImageSprites(benchmark::State& state)
{
    runScene(state, "/canvas2d.html", false);
}

void BM_RawWebGLSprites(benchmark::State& state)
{
    runScene(state, "/webgl.html", true);
}

} // namespace

BENCHMARK(BM_Canvas2DDrawImageSprites)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWebGLSprites)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

namespace {

void printSummary()
{
    std::printf("\nCPU per frame, 2D canvas against raw WebGL (median of the runs):\n");
    for (int sprites : { 1000, 5000, 20000 }) {
        const auto canvas = figures().find("2d " + std::to_string(sprites));
        const auto webgl = figures().find("webgl " + std::to_string(sprites));
        if (canvas == figures().end() || webgl == figures().end())
            continue;
        std::printf("  %5d sprites: all threads %.2f / %.2f ms (%.2fx), page thread %.2f / %.2f ms (%.2fx)\n",
            sprites, vesko::bench::median(canvas->second.all), vesko::bench::median(webgl->second.all),
            vesko::bench::median(canvas->second.all) / vesko::bench::median(webgl->second.all),
            vesko::bench::median(canvas->second.main), vesko::bench::median(webgl->second.main),
            vesko::bench::median(canvas->second.main) / vesko::bench::median(webgl->second.main));
    }
    std::printf("\nGoals:\n");
    const auto canvas = figures().find("2d 5000");
    const auto webgl = figures().find("webgl 5000");
    const char* what = "5,000 sprites: CPU per frame, 2D canvas / raw WebGL";
    if (canvas == figures().end() || webgl == figures().end()) {
        std::printf("  %-58s %9s   (goal <= 1.20) not run\n", what, "-");
        return;
    }
    const double ratio = vesko::bench::median(canvas->second.all) / vesko::bench::median(webgl->second.all);
    std::printf("  %-58s %9.2fx  (goal <= 1.20) %s\n", what, ratio,
        std::isfinite(ratio) && ratio <= 1.2 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    // The runner's heap settings, before the engine and GL start their threads.
    platform::keepFreedHeapMemory();
    vesko::ScriptEngine::keepFreedMemory();
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
