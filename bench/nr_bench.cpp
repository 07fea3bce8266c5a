// Moving bitmaps through the native renderer against raw WebGL, from game script in a whole
// headless runtime: N bouncing 32 x 32 sprites of one image on an 800 x 600 screen. The nr page
// keeps one bitmap node per sprite and sends only the new positions through the nr command stream
// each frame (its tree walk and batching are native); the WebGL page writes every vertex from
// script into one buffer and draws it with one drawArrays. A frame ends with a one-pixel read, so
// that its GL work is finished inside the measured time. Counters: "draws" is the GL draw calls
// of one frame.

#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <string>
#include <vector>

#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

constexpr const char* kCommon = R"JS(
var W = 800, H = 600, S = 32;
var xs = [], ys = [], dxs = [], dys = [];
function setCount(n) {
    xs = new Float32Array(n); ys = new Float32Array(n); dxs = new Float32Array(n); dys = new Float32Array(n);
    for (var i = 0; i < n; i++) {
        xs[i] = (i * 37) % (W - S); ys[i] = (i * 91) % (H - S);
        dxs[i] = 1 + (i % 7); dys[i] = 1 + (i % 5);
    }
}
function move(i) {
    var x = xs[i] + dxs[i], y = ys[i] + dys[i];
    if (x < 0 || x > W - S) { dxs[i] = -dxs[i]; x = xs[i]; }
    if (y < 0 || y > H - S) { dys[i] = -dys[i]; y = ys[i]; }
    xs[i] = x; ys[i] = y;
}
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

constexpr const char* kWebGL = R"JS(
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
    'attribute vec2 p; attribute vec2 t; varying vec2 uv; uniform vec2 size;' +
    'void main() { uv = t; gl_Position = vec4(p / size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 uv; uniform sampler2D image;' +
    'void main() { gl_FragColor = texture2D(image, uv); }'));
gl.bindAttribLocation(program, 0, 'p');
gl.bindAttribLocation(program, 1, 't');
gl.linkProgram(program);
var texture = gl.createTexture();
var buffer = gl.createBuffer();
var vertices = new Float32Array(0);
function ready() {
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
}
function populate(n) { setCount(n); }
function frame() {
    var n = xs.length;
    if (vertices.length !== n * 24)
        vertices = new Float32Array(n * 24);
    var v = vertices;
    for (var i = 0, o = 0; i < n; i++, o += 24) {
        move(i);
        var x0 = xs[i], y0 = ys[i], x1 = x0 + S, y1 = y0 + S;
        v[o] = x0; v[o + 1] = y0; v[o + 2] = 0; v[o + 3] = 0;
        v[o + 4] = x1; v[o + 5] = y0; v[o + 6] = 1; v[o + 7] = 0;
        v[o + 8] = x0; v[o + 9] = y1; v[o + 10] = 0; v[o + 11] = 1;
        v[o + 12] = x0; v[o + 13] = y1; v[o + 14] = 0; v[o + 15] = 1;
        v[o + 16] = x1; v[o + 17] = y0; v[o + 18] = 1; v[o + 19] = 0;
        v[o + 20] = x1; v[o + 21] = y1; v[o + 22] = 1; v[o + 23] = 1;
    }
    gl.viewport(0, 0, W, H);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    gl.useProgram(program);
    gl.uniform2f(gl.getUniformLocation(program, 'size'), W, H);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, v, gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    gl.drawArrays(gl.TRIANGLES, 0, n * 6);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
}
)JS";

std::string spriteUrl()
{
    std::vector<unsigned char> pixels(32 * 32 * 4);
    for (int i = 0; i < 32 * 32; ++i) {
        const int x = i % 32, y = i / 32;
        const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
        pixels[size_t(i) * 4 + 0] = inside ? 240 : 0;
        pixels[size_t(i) * 4 + 1] = inside ? uint8_t(x * 8) : 0;
        pixels[size_t(i) * 4 + 2] = inside ? uint8_t(y * 8) : 0;
        pixels[size_t(i) * 4 + 3] = inside ? 255 : 0;
    }
    return vesko::encode_png_data_url(pixels.data(), 32, 32, false, 32, 32);
}

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string head
            = "<!DOCTYPE html><html><body><script>var SPRITE = '" + spriteUrl() + "';\n" + kCommon;
        const std::string native = head + kNative + "</script></body></html>";
        const std::string webgl = head + kWebGL + "</script></body></html>";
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

bool stepUntil(HeadlessRuntime& runtime, const std::string& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.evaluate(condition) != "true") {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        runtime.step();
    }
    return true;
}

void runScene(benchmark::State& state, const char* page)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 800, 600, 1 });
    runtime.start(pageServer().url(page), { { "nativeRender", "1" } });
    if (!stepUntil(runtime, "typeof img !== 'undefined' && img.complete === true && img.width === 32")) {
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
    unsigned draws = 0;
    for (auto _ : state) {
        const unsigned before = vesko::GLState::drawCallCount();
        const auto begin = std::chrono::steady_clock::now();
        runtime.evaluate("frame()");
        const auto end = std::chrono::steady_clock::now();
        draws = vesko::GLState::drawCallCount() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["draws"] = draws;
    state.counters["sprites"] = double(state.range(0));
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
