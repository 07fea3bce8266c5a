// Sprites on the 2D canvas against raw WebGL, from game script in a whole headless runtime: N
// bouncing 32 x 32 sprites of one image on an 800 x 600 main canvas, drawn each frame with one
// drawImage per sprite (2D) or written into one dynamic vertex buffer and drawn with one
// drawArrays (WebGL). Counters: "draws" is the GL draw calls of one frame.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <string>

#include "bench/SpriteScene.h"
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
