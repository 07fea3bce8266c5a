// Moving bitmaps through the native renderer against raw WebGL, from game script in a whole
// headless runtime: N bouncing 32 x 32 sprites of one image on an 800 x 600 screen. The nr page
// keeps one bitmap node per sprite and sends only the new positions through the nr command stream
// each frame (its tree walk and batching are native); the WebGL page writes every vertex from
// script into one buffer and draws it with one drawArrays. A frame ends with a one-pixel read, so
// that its GL work is finished inside the measured time. Counters: "draws" is the GL draw calls
// of one frame.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <string>

#include "bench/SpriteScene.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

// The pages' own part beside the shared motion: the sprite (set by the bench) and the read-back pixel.
constexpr const char* kCommon = R"JS(
var img = new Image();
img.src = SPRITE;
var pixel = new Uint8Array(4);
)JS";

constexpr const char* kNative = R"JS(
var nr = vesko_native;
var TYPES = nr.NativeDisplayObject.TYPES;
var stage = null, nodes = [], texture = null;
function ready() {
    nr.nrResize(W, H);
    stage = new nr.NativeDisplayObject(TYPES.stage);
    texture = { bitmapData: { source: img }, bitmapX: 0, bitmapY: 0, bitmapWidth: S, bitmapHeight: S,
        offsetX: 0, offsetY: 0, textureWidth: S, textureHeight: S, sourceWidth: S, sourceHeight: S,
        rotated: 0, scale9Grid: null };
}
function populate(n) {
    setCount(n);
    for (var i = 0; i < n; i++) {
        var node = new nr.NativeDisplayObject(TYPES.bitmap);
        node.setTexture(texture);
        stage.addChild(node);
        nodes.push(node);
        ids.push(node.nativeId);
    }
}
var ids = [];
function frame() {
    // Engines write their changes straight into the command stream.
    var w = nr._webgame.nrWriter();
    for (var i = 0; i < nodes.length; i++) {
        move(i);
        w.setX(ids[i], xs[i]);
        w.setY(ids[i], ys[i]);
    }
    w.flush();
    nr.nrRender();
    nr.nrGetPixels(0, 0, 1, 1, pixel);
}
)JS";

// The raw WebGL page makes its canvas; populate() only places the sprites.
constexpr const char* kWebGL = R"JS(
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = W;
canvas.height = H;
function populate(n) { setCount(n); }
)JS";

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string head = "<!DOCTYPE html><html><body><script>var SPRITE = '"
            + vesko::bench::spriteDataUrl() + "';\n" + vesko::bench::kSpriteMotion + kCommon;
        const std::string native = head + kNative + "</script></body></html>";
        const std::string webgl = head + kWebGL + vesko::bench::kRawWebGLSprites + "</script></body></html>";
        server.routes().Get("/nr.html", [native](const httplib::Request&, httplib::Response& response) {
            response.set_content(native, "text/html");
        });
        server.routes().Get("/webgl.html", [webgl](const httplib::Request&, httplib::Response& response) {
            response.set_content(webgl, "text/html");
        });
        return server.start();
    }();
    return server;
}

void runScene(benchmark::State& state, const char* page)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 800, 600, 1 });
    runtime.start(pageServer().url(page), { { "nativeRender", "1" } });
    if (!vesko::bench::stepUntil(
            runtime, "typeof img !== 'undefined' && img.complete === true && img.width === 32")) {
        state.SkipWithError("the sprite did not load");
        return;
    }
    runtime.evaluate("ready()");
    runtime.evaluate("populate(" + std::to_string(state.range(0)) + ")");
    runtime.evaluate("frame()");
    if (runtime.evaluate("pixel[3] >= 0") != "true") {
        state.SkipWithError("the page's frame failed");
        return;
    }
    vesko::bench::measureFrames(state, runtime);
}

void BM_NativeRendererBitmaps(benchmark::State& state)
{
    runScene(state, "/nr.html");
}

void BM_RawWebGLBitmaps(benchmark::State& state)
{
    runScene(state, "/webgl.html");
}

} // namespace

BENCHMARK(BM_NativeRendererBitmaps)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWebGLBitmaps)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
