// Moving bitmaps through the native renderer against raw WebGL, from game script in a whole
// headless runtime: N bouncing sprites of one 32 x 32 image on an 800 x 600 screen. The nr page
// keeps one bitmap node per sprite and sends only the new positions through the nr command stream
// each frame (its tree walk and batching are native); the WebGL page writes every vertex from
// script into one buffer and draws it with one drawArrays. Both draw into the screen's
// framebuffer of the same size, clear it once, blend premultiplied colour (ONE,
// ONE_MINUS_SRC_ALPHA) from the same premultiplied, linearly filtered texture, present nothing
// and end the frame with a one-pixel read, so that its GL work is finished inside the measured
// time.
//
// The second argument is the sprite's side: at 32 the frame is mostly the rasteriser filling
// 5 million pixels, which both pages pay alike; at 2 the fill is next to nothing and what is left
// is each path's own work. Counters (of one frame, recorded outside the timed loop): "draws" the
// GL draw calls, "gl_calls" every GL call, "upload_kb" the bytes given to glBufferData and
// glBufferSubData, "state" the program, texture, framebuffer and blend changes, "gets" the
// glGet* and glGetError calls. The CPU column is the main thread's CPU time per frame.
//
// BM_NativeRendererChangingContent is the other half of the renderer's work: N score labels
// (text nodes) and N badges (graphics nodes) whose content changes every frame, so that every
// frame rasterises each of them again through the renderer's 2D context into its texture.
// "textures" counts the GL textures made in one frame.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <string>
#include <string_view>

#include "bench/SpriteScene.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

// What both pages share, printed in the run's context so that a reader of the figures sees it.
[[maybe_unused]] const bool kFairnessNoted = [] {
    benchmark::AddCustomContext("both pages",
        "800x600 screen framebuffer, one clear, blend ONE/ONE_MINUS_SRC_ALPHA, one premultiplied LINEAR "
        "32x32 texture, no present, frame ends with a 1-pixel read");
    return true;
}();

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
        offsetX: 0, offsetY: 0, textureWidth: S, textureHeight: S, sourceWidth: img.width,
        sourceHeight: img.height, rotated: 0, scale9Grid: null };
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

// Labels and badges whose text and shape change every frame; no image.
constexpr const char* kChangingContent = R"JS(
var nr = vesko_native;
var TYPES = nr.NativeDisplayObject.TYPES;
var W = 800, H = 600, stage = null, labels = [], badges = [], tick = 0;
var pixel = new Uint8Array(4);
function ready() {
    nr.nrResize(W, H);
    stage = new nr.NativeDisplayObject(TYPES.stage);
}
function populate(n) {
    for (var i = 0; i < n; i++) {
        var x = (i % 8) * 100, y = Math.floor(i / 8) * 40;
        var badge = new nr.NativeDisplayObject(TYPES.graphics);
        badge.setX(x);
        badge.setY(y);
        stage.addChild(badge);
        badges.push(badge);
        var label = new nr.NativeDisplayObject(TYPES.text);
        label.setTextProperty("fontSize", 20);
        label.setTextProperty("textColor", 0xFFFFFF);
        label.setTextProperty("text", "score 0");
        label.setX(x + 30);
        label.setY(y + 6);
        stage.addChild(label);
        labels.push(label);
    }
}
function frame() {
    tick++;
    for (var i = 0; i < labels.length; i++) {
        labels[i].setTextProperty("text", "score " + (tick * 7 + i));
        var badge = badges[i];
        badge.setGraphicsClear();
        badge.setBeginFill(0x40A0FF + i, 1);
        badge.setDrawCircle(14, 14, 8 + (tick + i) % 6);
        badge.setEndFill();
    }
    nr._webgame.nrWriter().flush();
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
        const std::string content = std::string("<!DOCTYPE html><html><body><script>") + kChangingContent
            + "</script></body></html>";
        server.routes().Get(
            "/nrcontent.html", [content](const httplib::Request&, httplib::Response& response) {
                response.set_content(content, "text/html");
            });
        server.routes().Get("/webgl.html", [webgl](const httplib::Request&, httplib::Response& response) {
            response.set_content(webgl, "text/html");
        });
        return server.start();
    }();
    return server;
}

// Records one frame's GL calls and sets the counters that describe them.
void countGLCalls(benchmark::State& state, HeadlessRuntime& runtime)
{
    vesko::test::GLCallRecorder recorder;
    runtime.evaluate("frame()");
    double uploadBytes = 0, stateChanges = 0, gets = 0;
    for (const vesko::test::GLCall& call : recorder.calls()) {
        const std::string_view name = call.name;
        if (name == "glBufferData" && call.args.size() > 1)
            uploadBytes += call.args[1];
        else if (name == "glBufferSubData" && call.args.size() > 2)
            uploadBytes += call.args[2];
        else if (name == "glUseProgram" || name == "glBindTexture" || name == "glBindFramebuffer"
            || name == "glBlendFunc" || name == "glBlendFuncSeparate")
            ++stateChanges;
        else if (name.starts_with("glGet") || name == "glCheckFramebufferStatus")
            ++gets;
    }
    state.counters["gl_calls"] = double(recorder.calls().size());
    state.counters["upload_kb"] = uploadBytes / 1024;
    state.counters["state"] = stateChanges;
    state.counters["gets"] = gets;
    state.counters["textures"] = double(recorder.count("glGenTextures"));
}

// Loads `page` with the native renderer on, waits until `loaded` holds, runs `setup`, fills the
// scene with state.range(0) items, checks one frame and measures frames. False when the page
// failed (the state says why).
bool runPage(benchmark::State& state, const char* page, const char* loaded, const std::string& setup)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 800, 600, 1 });
    runtime.start(pageServer().url(page), { { "nativeRender", "1" } });
    if (!vesko::bench::stepUntil(runtime, loaded)) {
        state.SkipWithError("the page did not load");
        return false;
    }
    if (!setup.empty())
        runtime.evaluate(setup);
    runtime.evaluate("ready()");
    runtime.evaluate("populate(" + std::to_string(state.range(0)) + ")");
    runtime.evaluate("frame()");
    if (runtime.evaluate("pixel[3] >= 0") != "true") {
        state.SkipWithError("the page's frame failed");
        return false;
    }
    countGLCalls(state, runtime);
    vesko::bench::measureFrames(state, runtime);
    return true;
}

// The sprite scene: state.range(1) is the sprites' side in pixels.
void runScene(benchmark::State& state, const char* page)
{
    if (runPage(state, page, "typeof img !== 'undefined' && img.complete === true && img.width === 32",
            "S = " + std::to_string(state.range(1))))
        state.counters["side"] = double(state.range(1));
}

void BM_NativeRendererBitmaps(benchmark::State& state)
{
    runScene(state, "/nr.html");
}

void BM_RawWebGLBitmaps(benchmark::State& state)
{
    runScene(state, "/webgl.html");
}

void BM_NativeRendererChangingContent(benchmark::State& state)
{
    runPage(state, "/nrcontent.html", "typeof frame === 'function'", "");
}

} // namespace

// Labels and badges changing every frame.
BENCHMARK(BM_NativeRendererChangingContent)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sprites, side in pixels.
BENCHMARK(BM_NativeRendererBitmaps)
    ->Args({ 5000, 32 })
    ->Args({ 5000, 2 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWebGLBitmaps)
    ->Args({ 5000, 32 })
    ->Args({ 5000, 2 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
