// The native renderer against raw WebGL from game script, scene by scene, in one run and in a whole
// headless runtime. Each sprite scene is drawn twice: by the native display list (one node per
// sprite, changes sent through the nr command stream, the tree walk and batching native) and by a
// raw WebGL page that does the same work from script (every vertex it needs written into one buffer
// and drawn with one drawArrays). Both draw N sprites of one 32 x 32 image into the screen's
// 800 x 600 framebuffer, clear it once, blend premultiplied colour (ONE, ONE_MINUS_SRC_ALPHA) from
// the same premultiplied, linearly filtered texture, present nothing and end the frame with a
// one-pixel read, so that its GL work is finished inside the measured time.
//
// The scenes (docs/NATIVE-RENDER.md says what each one means for a game):
//   static  nothing changes: the same 5,000 sprites every frame. The raw page draws the buffer
//           it uploaded once.
//   spin    every sprite turns about its centre and fades: rotation and alpha per sprite.
//   groups  100 groups of 50 sprites; each group turns as a whole, its sprites stay put in it.
//   move    every sprite moves (5,000 and 20,000).
//   text    40 score labels and 40 badges whose content changes every frame (native only: its
//           goals are absolute).
//
// Figures are medians of per-frame samples: "frame" the wall time of the page's frame(), "cpu"
// the main thread's CPU time in it, "all_cpu_ms" the CPU time of every thread in it (the GL
// rasteriser's threads included: on a software rasteriser what the frame's draws cost, which a
// loaded machine disturbs far less than the frame time). Counters of one frame (recorded outside the timed
// loop): "draws" the GL draw calls, "gl_calls" every GL call, "upload_kb" the bytes given to glBufferData and
// glBufferSubData, "state" the program, texture, framebuffer and blend changes, "gets" the glGet* and
// glCheckFramebufferStatus calls, "textures" the textures made. After the run the bench prints each goal with
// its figure and whether it is met.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/SpriteScene.h"
#include "platform/sys/Thread.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

[[maybe_unused]] const bool kFairnessNoted = [] {
    benchmark::AddCustomContext("both pages",
        "800x600 screen framebuffer, one clear, blend ONE/ONE_MINUS_SRC_ALPHA, one premultiplied LINEAR "
        "32x32 texture, no present, frame ends with a 1-pixel read");
    return true;
}();

// The scene's layout and motion, shared by both pages: MODE is set by the bench before ready().
// Sprites turn about their centres; in "groups" mode sprite i sits at (lx[i], ly[i]) inside group
// i / 50, whose centre is (gx, gy) and which turns by its own angle.
constexpr const char* kScene = R"JS(
var W = 800, H = 600, S = 32, MODE = 'move', tick = 0, GROUP = 50;
var img = new Image();
img.src = SPRITE;
var pixel = new Uint8Array(4);
var xs = [], ys = [], dxs = [], dys = [], lx = [], ly = [], gx = [], gy = [];
function setCount(n) {
    xs = new Float32Array(n); ys = new Float32Array(n); dxs = new Float32Array(n); dys = new Float32Array(n);
    lx = new Float32Array(n); ly = new Float32Array(n);
    for (var i = 0; i < n; i++) {
        xs[i] = (i * 37) % (W - S); ys[i] = (i * 91) % (H - S);
        dxs[i] = 1 + (i % 7); dys[i] = 1 + (i % 5);
        var k = i % GROUP;
        lx[i] = (k % 10) * 12 - 60; ly[i] = Math.floor(k / 10) * 12 - 30;
    }
    var groups = Math.ceil(n / GROUP);
    gx = new Float32Array(groups); gy = new Float32Array(groups);
    for (var g = 0; g < groups; g++) { gx[g] = 60 + (g % 10) * 75; gy[g] = 50 + Math.floor(g / 10) * 55; }
}
function move(i) {
    var x = xs[i] + dxs[i], y = ys[i] + dys[i];
    if (x < 0 || x > W - S) { dxs[i] = -dxs[i]; x = xs[i]; }
    if (y < 0 || y > H - S) { dys[i] = -dys[i]; y = ys[i]; }
    xs[i] = x; ys[i] = y;
}
function spinAngle(i) { return (tick * 3 + i) % 360; }
function spinAlpha(i) { return 0.5 + ((tick + i) % 50) / 100; }
function groupAngle(g) { return (tick * 2 + g * 7) % 360; }
)JS";

constexpr const char* kNative = R"JS(
var nr = vesko_native;
var TYPES = nr.NativeDisplayObject.TYPES;
var stage = null, nodes = [], ids = [], groups = [], gids = [], texture = null;
function ready() {
    nr.nrResize(W, H);
    stage = new nr.NativeDisplayObject(TYPES.stage);
    texture = { bitmapData: { source: img }, bitmapX: 0, bitmapY: 0, bitmapWidth: S, bitmapHeight: S,
        offsetX: 0, offsetY: 0, textureWidth: S, textureHeight: S, sourceWidth: img.width,
        sourceHeight: img.height, rotated: 0, scale9Grid: null };
}
function populate(n) {
    setCount(n);
    for (var g = 0; MODE === 'groups' && g < gx.length; g++) {
        var group = new nr.NativeDisplayObject(TYPES.container);
        group.setX(gx[g]);
        group.setY(gy[g]);
        stage.addChild(group);
        groups.push(group);
        gids.push(group.nativeId);
    }
    for (var i = 0; i < n; i++) {
        var node = new nr.NativeDisplayObject(TYPES.bitmap);
        node.setTexture(texture);
        if (MODE === 'groups') {
            node.setX(lx[i]);
            node.setY(ly[i]);
            groups[Math.floor(i / GROUP)].addChild(node);
        } else {
            node.setAnchorOffsetX(S / 2);
            node.setAnchorOffsetY(S / 2);
            node.setX(xs[i] + S / 2);
            node.setY(ys[i] + S / 2);
            stage.addChild(node);
        }
        nodes.push(node);
        ids.push(node.nativeId);
    }
    nr._webgame.nrWriter().flush();
}
function frame() {
    tick++;
    // Engines write their changes straight into the command stream.
    var w = nr._webgame.nrWriter();
    if (MODE === 'move') {
        for (var i = 0; i < ids.length; i++) {
            move(i);
            w.setX(ids[i], xs[i] + S / 2);
            w.setY(ids[i], ys[i] + S / 2);
        }
    } else if (MODE === 'spin') {
        for (var i = 0; i < ids.length; i++) {
            w.setRotation(ids[i], spinAngle(i));
            w.setAlpha(ids[i], spinAlpha(i));
        }
    } else if (MODE === 'groups') {
        for (var g = 0; g < gids.length; g++)
            w.setRotation(gids[g], groupAngle(g));
    }
    w.flush();
    nr.nrRender();
    nr.nrGetPixels(0, 0, 1, 1, pixel);
}
)JS";

// The raw WebGL page: x, y, u, v and alpha per vertex, six vertices a sprite, one drawArrays.
constexpr const char* kRaw = R"JS(
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = W;
canvas.height = H;
var gl = canvas.getContext('webgl');
function shader(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; attribute vec2 t; attribute float a; varying vec2 uv; varying float alpha;' +
    'uniform vec2 size; void main() { uv = t; alpha = a;' +
    'gl_Position = vec4(p / size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 uv; varying float alpha; uniform sampler2D image;' +
    'void main() { gl_FragColor = texture2D(image, uv) * alpha; }'));
gl.bindAttribLocation(program, 0, 'p');
gl.bindAttribLocation(program, 1, 't');
gl.bindAttribLocation(program, 2, 'a');
gl.linkProgram(program);
var sizeLocation = null;
var texture = gl.createTexture();
var buffer = gl.createBuffer();
var vertices = new Float32Array(0), count = 0, uploaded = false;
function ready() {
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    sizeLocation = gl.getUniformLocation(program, 'size');
}
function populate(n) {
    setCount(n);
    count = n;
    vertices = new Float32Array(n * 30);
}
// Writes sprite i's six vertices at vertex offset o: its centre (cx, cy), turned by (cos, sin).
function quad(o, cx, cy, cos, sin, alpha) {
    var v = vertices, h = S / 2, u = S / img.width;
    var ax = -h * cos + h * sin, ay = -h * sin - h * cos;   // (-h, -h)
    var bx = h * cos + h * sin, by = h * sin - h * cos;     // ( h, -h)
    var x0 = cx + ax, y0 = cy + ay, x1 = cx + bx, y1 = cy + by;
    var x2 = cx - bx, y2 = cy - by, x3 = cx - ax, y3 = cy - ay; // (-h, h), (h, h)
    v[o] = x0; v[o + 1] = y0; v[o + 2] = 0; v[o + 3] = 0; v[o + 4] = alpha;
    v[o + 5] = x1; v[o + 6] = y1; v[o + 7] = u; v[o + 8] = 0; v[o + 9] = alpha;
    v[o + 10] = x2; v[o + 11] = y2; v[o + 12] = 0; v[o + 13] = u; v[o + 14] = alpha;
    v[o + 15] = x2; v[o + 16] = y2; v[o + 17] = 0; v[o + 18] = u; v[o + 19] = alpha;
    v[o + 20] = x1; v[o + 21] = y1; v[o + 22] = u; v[o + 23] = 0; v[o + 24] = alpha;
    v[o + 25] = x3; v[o + 26] = y3; v[o + 27] = u; v[o + 28] = u; v[o + 29] = alpha;
}
function frame() {
    tick++;
    var n = count, upload = true;
    if (MODE === 'move') {
        for (var i = 0; i < n; i++) {
            move(i);
            quad(i * 30, xs[i] + S / 2, ys[i] + S / 2, 1, 0, 1);
        }
    } else if (MODE === 'spin') {
        for (var i = 0; i < n; i++) {
            var r = spinAngle(i) * Math.PI / 180;
            quad(i * 30, xs[i] + S / 2, ys[i] + S / 2, Math.cos(r), Math.sin(r), spinAlpha(i));
        }
    } else if (MODE === 'groups') {
        for (var g = 0, i = 0; g < gx.length; g++) {
            var r = groupAngle(g) * Math.PI / 180, c = Math.cos(r), s = Math.sin(r);
            for (var k = 0; k < GROUP && i < n; k++, i++) {
                var px = lx[i] + S / 2, py = ly[i] + S / 2;
                quad(i * 30, gx[g] + px * c - py * s, gy[g] + px * s + py * c, c, s, 1);
            }
        }
    } else if (!uploaded) {
        for (var i = 0; i < n; i++)
            quad(i * 30, xs[i] + S / 2, ys[i] + S / 2, 1, 0, 1);
    } else {
        upload = false;
    }
    gl.viewport(0, 0, W, H);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    gl.useProgram(program);
    gl.uniform2f(sizeLocation, W, H);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    if (upload) {
        gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.DYNAMIC_DRAW);
        uploaded = true;
    }
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 20, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 20, 8);
    gl.vertexAttribPointer(2, 1, gl.FLOAT, false, 20, 16);
    gl.drawArrays(gl.TRIANGLES, 0, n * 6);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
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

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string head = "<!DOCTYPE html><html><body><script>var SPRITE = '"
            + vesko::bench::spriteDataUrl() + "';\n" + kScene;
        const std::string native = head + kNative + "</script></body></html>";
        const std::string raw = head + kRaw + "</script></body></html>";
        const std::string content = std::string("<!DOCTYPE html><html><body><script>") + kChangingContent
            + "</script></body></html>";
        auto serve = [](const std::string& body) {
            return [body](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "text/html");
            };
        };
        server.routes().Get("/nr.html", serve(native));
        server.routes().Get("/webgl.html", serve(raw));
        server.routes().Get("/nrcontent.html", serve(content));
        return server.start();
    }();
    return server;
}

// One page's figures in one scene.
struct Figure {
    double frameMs { 0 };
    double cpuMs { 0 };
    double allCpuMs { 0 };
    double glCalls { 0 };
    double draws { 0 };
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

// Records one frame's GL calls and sets the counters that describe them; the count of GL calls.
double countGLCalls(benchmark::State& state, HeadlessRuntime& runtime)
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
    return double(recorder.calls().size());
}

// Loads `page` with the native renderer on, sets the scene's mode, fills it with state.range(0)
// items, checks one frame and measures frames; the figures are kept under `name`.
void runPage(benchmark::State& state, const char* page, const char* loaded, const std::string& mode,
    const std::string& name)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 800, 600, 1 });
    runtime.start(pageServer().url(page), { { "nativeRender", "1" } });
    if (!vesko::bench::stepUntil(runtime, loaded)) {
        state.SkipWithError("the page did not load");
        return;
    }
    if (!mode.empty())
        runtime.evaluate("MODE = '" + mode + "'");
    runtime.evaluate("ready()");
    runtime.evaluate("populate(" + std::to_string(state.range(0)) + ")");
    runtime.evaluate("frame()");
    if (runtime.evaluate("pixel[3] >= 0") != "true") {
        state.SkipWithError("the page's frame failed");
        return;
    }
    Figure figure;
    figure.glCalls = countGLCalls(state, runtime);
    std::vector<double> frames, cpu, allCpu;
    unsigned draws = 0;
    for (auto _ : state) {
        const unsigned drawsBefore = vesko::GLState::drawCallCount();
        const double cpuBefore = platform::currentThreadCpuSeconds();
        const double allCpuBefore = vesko::bench::processCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        runtime.evaluate("frame()");
        const auto end = std::chrono::steady_clock::now();
        allCpu.push_back(vesko::bench::processCpuSeconds() - allCpuBefore);
        cpu.push_back(platform::currentThreadCpuSeconds() - cpuBefore);
        draws = vesko::GLState::drawCallCount() - drawsBefore;
        const double seconds = std::chrono::duration<double>(end - begin).count();
        frames.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    figure.frameMs = vesko::bench::median(frames) * 1000;
    figure.cpuMs = vesko::bench::median(cpu) * 1000;
    figure.draws = draws;
    state.counters["draws"] = draws;
    state.counters["items"] = double(state.range(0));
    state.counters["median_ms"] = figure.frameMs;
    state.counters["main_cpu_ms"] = figure.cpuMs;
    figure.allCpuMs = vesko::bench::median(allCpu) * 1000;
    state.counters["all_cpu_ms"] = figure.allCpuMs;
    if (state.iterations() > 0)
        figures()[name] = figure;
}

constexpr const char* kImageLoaded
    = "typeof img !== 'undefined' && img.complete === true && img.width === 32";

std::string figureName(const char* path, const char* mode, int64_t count)
{
    return std::string(path) + " " + mode + " " + std::to_string(count);
}

void runSprites(benchmark::State& state, const char* mode)
{
    runPage(state, "/nr.html", kImageLoaded, mode, figureName("native", mode, state.range(0)));
}

void runRawSprites(benchmark::State& state, const char* mode)
{
    runPage(state, "/webgl.html", kImageLoaded, mode, figureName("raw", mode, state.range(0)));
}

void BM_NativeStatic(benchmark::State& state)
{
    runSprites(state, "static");
}
void BM_RawStatic(benchmark::State& state)
{
    runRawSprites(state, "static");
}
void BM_NativeSpin(benchmark::State& state)
{
    runSprites(state, "spin");
}
void BM_RawSpin(benchmark::State& state)
{
    runRawSprites(state, "spin");
}
void BM_NativeGroups(benchmark::State& state)
{
    runSprites(state, "groups");
}
void BM_RawGroups(benchmark::State& state)
{
    runRawSprites(state, "groups");
}
void BM_NativeMove(benchmark::State& state)
{
    runSprites(state, "move");
}
void BM_RawMove(benchmark::State& state)
{
    runRawSprites(state, "move");
}

void BM_NativeChangingContent(benchmark::State& state)
{
    runPage(state, "/nrcontent.html", "typeof frame === 'function'", "",
        figureName("native", "text", state.range(0)));
}

// Prints one goal: `figure` against `goal` (at most), with its unit.
void printGoal(const char* what, double figure, const char* unit, double goal)
{
    std::printf("  %-62s %8.2f %-3s (goal <= %-5g) %s\n", what, figure, unit, goal,
        figure <= goal ? "met" : "NOT MET");
}

// Prints a ratio goal between the native and the raw figures of one scene; false when either is missing.
bool printRatio(const char* what, const std::string& scene, bool cpu, double goal)
{
    auto native = figures().find("native " + scene);
    auto raw = figures().find("raw " + scene);
    if (native == figures().end() || raw == figures().end()) {
        std::printf("  %-62s (not run)\n", what);
        return false;
    }
    const double nativeMs = cpu ? native->second.cpuMs : native->second.frameMs;
    const double rawMs = cpu ? raw->second.cpuMs : raw->second.frameMs;
    std::printf("  %-62s native %7.3f ms, raw %7.3f ms\n", "", nativeMs, rawMs);
    printGoal(what, rawMs > 0 ? nativeMs / rawMs : 0, "x", goal);
    return true;
}

void printSummary()
{
    std::printf("\nNative renderer goals (medians; 800 x 600; native against raw WebGL in this run):\n");
    printRatio("nothing changes, 5,000 sprites: main-thread CPU native/raw", "static 5000", true, 1.2);
    printRatio("rotation + alpha per sprite, 5,000: main-thread CPU native/raw", "spin 5000", true, 0.7);
    printRatio("100 rotating groups of 50: main-thread CPU native/raw", "groups 5000", true, 0.7);
    printRatio("plain move, 5,000 sprites: frame native/raw", "move 5000", false, 1.1);
    printRatio("plain move, 20,000 sprites: frame native/raw", "move 20000", false, 1.1);
    auto text = figures().find("native text 40");
    if (text == figures().end()) {
        std::printf("  %-62s (not run)\n", "40 labels + 40 badges changing");
        return;
    }
    printGoal("40 labels + 40 badges changing every frame: frame", text->second.frameMs, "ms", 5);
    std::printf("  %-62s %8.2f ms (main thread %.2f ms)\n",
        "40 labels + 40 badges: CPU of all threads (rasteriser's too)", text->second.allCpuMs,
        text->second.cpuMs);
    printGoal("40 labels + 40 badges changing every frame: GL calls", text->second.glCalls, "", 200);
}

} // namespace

#define NR_SCENE(fn, ...) BENCHMARK(fn)->__VA_ARGS__->UseManualTime()->Unit(benchmark::kMillisecond)

NR_SCENE(BM_NativeStatic, Arg(5000));
NR_SCENE(BM_RawStatic, Arg(5000));
NR_SCENE(BM_NativeSpin, Arg(5000));
NR_SCENE(BM_RawSpin, Arg(5000));
NR_SCENE(BM_NativeGroups, Arg(5000));
NR_SCENE(BM_RawGroups, Arg(5000));
NR_SCENE(BM_NativeMove, Arg(5000)->Arg(20000));
NR_SCENE(BM_RawMove, Arg(5000)->Arg(20000));
NR_SCENE(BM_NativeChangingContent, Arg(40));

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
