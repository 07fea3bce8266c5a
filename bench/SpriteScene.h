#pragma once

// The bouncing-sprite scene that the 2D canvas and native renderer benches both measure against
// raw WebGL: N sprites of one 32 x 32 image moving on an 800 x 600 screen, from game script in a
// whole headless runtime. A frame ends with a one-pixel read, so that its GL work is finished
// inside the measured time. A page may set S below 32 before its first frame: sprites then show
// the image's top-left S x S pixels, so that the same scene costs next to no fill.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::bench {

// Positions and velocities: setCount(n) places n sprites, move(i) steps sprite i and bounces it.
inline constexpr const char* kSpriteMotion = R"JS(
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
)JS";

// The scene in raw WebGL: every vertex written from script into one dynamic buffer and drawn with
// one drawArrays, blended as premultiplied colour. Needs `canvas`, the sprite `img` and a 4-byte
// `pixel`; ready() uploads the sprite once it has loaded, frame() moves and draws.
inline constexpr const char* kRawWebGLSprites = R"JS(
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
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
}
function frame() {
    var n = xs.length;
    if (vertices.length !== n * 24)
        vertices = new Float32Array(n * 24);
    var v = vertices, u = S / img.width;
    for (var i = 0, o = 0; i < n; i++, o += 24) {
        move(i);
        var x0 = xs[i], y0 = ys[i], x1 = x0 + S, y1 = y0 + S;
        v[o] = x0; v[o + 1] = y0; v[o + 2] = 0; v[o + 3] = 0;
        v[o + 4] = x1; v[o + 5] = y0; v[o + 6] = u; v[o + 7] = 0;
        v[o + 8] = x0; v[o + 9] = y1; v[o + 10] = 0; v[o + 11] = u;
        v[o + 12] = x0; v[o + 13] = y1; v[o + 14] = 0; v[o + 15] = u;
        v[o + 16] = x1; v[o + 17] = y0; v[o + 18] = u; v[o + 19] = 0;
        v[o + 20] = x1; v[o + 21] = y1; v[o + 22] = u; v[o + 23] = u;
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

// The sprite: a shaded disc on transparent ground, as a PNG data URL.
inline std::string spriteDataUrl()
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
    return encode_png_data_url(pixels.data(), 32, 32, false, 32, 32);
}

// Steps the runtime until the script condition holds; false after 20 s.
inline bool stepUntil(test::HeadlessRuntime& runtime, const std::string& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.evaluate(condition) != "true") {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        runtime.step();
    }
    return true;
}

// CPU seconds of the whole process: the rasteriser's threads included.
inline double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU seconds of the calling thread: the page's script and the GL driver's share of it.
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times the page's frame() per iteration. Counters: "draws" the GL draw calls of one frame,
// "all_cpu_ms" the CPU time of every thread per frame (the GL rasteriser's threads included),
// which a loaded machine disturbs far less than the frame time, and "main_cpu_ms" the CPU time of
// the page's thread alone per frame.
inline void measureFrames(benchmark::State& state, test::HeadlessRuntime& runtime)
{
    unsigned draws = 0;
    double cpu = 0;
    double mainCpu = 0;
    for (auto _ : state) {
        const unsigned before = GLState::drawCallCount();
        const double cpuBefore = processCpuSeconds();
        const double mainBefore = threadCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        runtime.evaluate("frame()");
        const auto end = std::chrono::steady_clock::now();
        cpu += processCpuSeconds() - cpuBefore;
        mainCpu += threadCpuSeconds() - mainBefore;
        draws = GLState::drawCallCount() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["draws"] = draws;
    state.counters["sprites"] = double(state.range(0));
    state.counters["all_cpu_ms"] = state.iterations() ? cpu * 1000 / double(state.iterations()) : 0;
    state.counters["main_cpu_ms"] = state.iterations() ? mainCpu * 1000 / double(state.iterations()) : 0;
}

} // namespace vesko::bench
