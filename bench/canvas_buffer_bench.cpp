// The cost of a frame of a WebGL main canvas on a 375 x 667 @2 screen (750 x 1334 pixels), from
// game script in a whole headless runtime: the same scene (a clear and a few hundred triangles
// over the whole canvas, drawn each animation frame) on a canvas of the screen's size, which is
// drawn straight onto the screen, and on a half-size one (375 x 667), which is drawn into its own
// buffer and shown with one scaled draw. Each iteration is one whole frame of the runtime (script,
// present, swap). Counters: "draws" the GL draw calls of the last presented frame.
//
// Goals, printed with "met" / "NOT MET" after the runs:
// - the full-screen canvas presents with no draw of its own beyond the scene's;
// - the half-size canvas presents with exactly one more;
// - a half-size frame costs at most 1.5 times a full-screen one (the reference, same run).

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <string>

#include "bench/BenchMain.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

constexpr int kSceneDraws = 40;

// WIDTH and HEIGHT are replaced by the page's canvas size.
constexpr const char* kPage = R"JS(<!DOCTYPE html><html><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = WIDTH; c.height = HEIGHT;
var gl = c.getContext('webgl');
function shader(type, source) {
    var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; varying vec2 v; void main() { v = p; gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 v; uniform float t;' +
    ' void main() { gl_FragColor = vec4(fract(v.x + t), fract(v.y * 2.0 + t), 0.5, 1.0); }'));
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
var triangles = [];
for (var i = 0; i < 300; i++) {
    var x = (i % 20) / 10 - 1, y = Math.floor(i / 20) / 7.5 - 1;
    triangles.push(x, y, x + 0.1, y, x, y + 0.14);
}
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(triangles), gl.STATIC_DRAW);
var time = gl.getUniformLocation(program, 't');
var frames = 0;
(function frame() {
    gl.clearColor(0.1, 0.2, 0.3, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(program);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    for (var d = 0; d < DRAWS; d++) {
        gl.uniform1f(time, (frames + d) / 100);
        gl.drawArrays(gl.TRIANGLES, 0, 900);
    }
    frames++;
    requestAnimationFrame(frame);
})();
</script></body></html>)JS";

std::string pageFor(int width, int height)
{
    std::string page = kPage;
    auto replace = [&](const std::string& key, const std::string& value) {
        page.replace(page.find(key), key.size(), value);
    };
    replace("WIDTH", std::to_string(width));
    replace("HEIGHT", std::to_string(height));
    replace("DRAWS", std::to_string(kSceneDraws));
    return page;
}

vesko::test::LocalHttpServer& pageServer()
{
    static vesko::test::LocalHttpServer server;
    [[maybe_unused]] static const bool started = [] {
        const std::string full = pageFor(750, 1334);
        const std::string half = pageFor(375, 667);
        server.routes().Get("/full.html", [full](const httplib::Request&, httplib::Response& response) {
            response.set_content(full, "text/html");
        });
        server.routes().Get("/half.html", [half](const httplib::Request&, httplib::Response& response) {
            response.set_content(half, "text/html");
        });
        return server.start();
    }();
    return server;
}

struct Figure {
    double secondsPerFrame { 0 };
    unsigned draws { 0 };
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

void runFrames(benchmark::State& state, const char* page, const char* name)
{
    HeadlessRuntime runtime(HeadlessRuntime::ScreenSize { 375, 667, 2 });
    runtime.start(pageServer().url(page));
    // Warm up: the page loaded, its programs made, a few frames presented.
    for (int i = 0; i < 200 && runtime.evaluate("typeof frames === 'number' && frames > 5") != "true"; ++i)
        runtime.step();
    if (runtime.evaluate("frames > 5") != "true") {
        state.SkipWithError("the page did not draw");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        runtime.step();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - begin).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const unsigned draws = vesko::GLState::lastFrameDrawCallCount();
    state.counters["draws"] = draws;
    if (state.iterations() > 0)
        figures()[name] = { total / double(state.iterations()), draws };
}

void BM_FullScreenMainCanvasFrame(benchmark::State& state)
{
    runFrames(state, "/full.html", "full");
}

void BM_HalfSizeMainCanvasFrame(benchmark::State& state)
{
    runFrames(state, "/half.html", "half");
}

void printSummary()
{
    auto full = figures().find("full");
    auto half = figures().find("half");
    if (full == figures().end() || half == figures().end() || full->second.secondsPerFrame <= 0) {
        std::printf("\nNo summary: a run did not finish.\n");
        return;
    }
    const double ratio = half->second.secondsPerFrame / full->second.secondsPerFrame;
    std::printf("\nMain canvas frame cost (375 x 667 @2 screen):\n");
    std::printf("  full-screen 750 x 1334: %8.3f ms/frame, %u draws\n", full->second.secondsPerFrame * 1000,
        full->second.draws);
    std::printf("  half-size   375 x 667:  %8.3f ms/frame, %u draws\n", half->second.secondsPerFrame * 1000,
        half->second.draws);
    std::printf("  %-58s %9u      (goal == %d) %s\n", "full-screen draws per frame (no present draw)",
        full->second.draws, kSceneDraws, full->second.draws == kSceneDraws ? "met" : "NOT MET");
    std::printf("  %-58s %9u      (goal == %d) %s\n", "half-size draws per frame (one scaled present)",
        half->second.draws, kSceneDraws + 1, half->second.draws == kSceneDraws + 1 ? "met" : "NOT MET");
    std::printf("  %-58s %9.2f x    (goal <= 1.50) %s\n", "half-size frame / full-screen frame", ratio,
        ratio <= 1.5 ? "met" : "NOT MET");
}

} // namespace

BENCHMARK(BM_FullScreenMainCanvasFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HalfSizeMainCanvasFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
