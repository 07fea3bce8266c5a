// The vector renderer on Mesa's software rasteriser, 800 x 600 canvas:
// - paths: 10,000 small filled and stroked polygons per frame in eight colours (fills and strokes
//   alternate, so nearly every path is its own call);
// - rects: 10,000 same-paint rectangles per frame (they merge into one call: at most 2 GL draw
//   calls and one vertex upload);
// - reference: the rects frame's triangles drawn with raw GL in the same run (one upload, one
//   draw, a flat-colour program), which is what the merged call cannot beat.
// - one path of a million segments between random points of the canvas, stroked and then
//   filled, as a page's Path2D of a million lineTo calls draws (both go through coverage masks
//   rasterised on the CPU: the stroke, a pixel wide, as hairlines laid over each other, as
//   browsers draw such strokes; then the stroke alone 2 pixels wide, as its outline, run after
//   it with argument 1). Each is compared with headless Chromium's time for the same operation
//   on the same page (bench/vg_million_chromium.py runs that page and this bench side by side,
//   each operation timed with a getImageData that makes Chromium raster it): "met" when ours
//   is within kChromiumFactor of it. Chromium's times are kept here, measured on this machine
//   with its load, since the bench cannot start a browser; the machine's load average is
//   printed with ours, since a loaded machine gives the mask's threads little of the processor.
// - a new canvas: a 96 x 96 canvas made, painted with 144 squares of as many colours, read back
//   and deleted, as a page makes a picture of a texel grid: on the shared 2D context, whose
//   programs every canvas draws with, against the same with a back end that compiles and links
//   programs of its own (as each canvas did before); goal: 0.6 of that or less (the draws and
//   the read-back, which both pay, are most of what remains).
// Each frame ends with glFinish. Counters: "triangles" per second, "drawCalls" per frame; the
// time is ms per frame.

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLApi.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/VectorRenderer.h"

namespace {

using namespace vesko;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kShapes = 10000;

// A screen context, the shared 2D context and one 800 x 600 canvas with its renderer.
struct Canvas {
    std::shared_ptr<platform::EAGLLayer> layer;
    std::unique_ptr<ScreenGLContext> screen;
    Shared2dContext* shared { nullptr };
    std::unique_ptr<CanvasRenderTarget> target;
    std::unique_ptr<VectorRenderer> renderer;

    bool open()
    {
        if (!platform::glAvailable())
            return false;
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(64, 64, 64, 64, 1.0f);
        layer = std::make_shared<platform::EAGLLayer>();
        layer->setBounds(64, 64);
        screen = std::make_unique<ScreenGLContext>();
        screen->renderbufferStorageFromLayer(layer);
        shared = new Shared2dContext(std::make_unique<GLContext>(screen.get(), GLContext::Type::Shared2d));
        target = std::make_unique<CanvasRenderTarget>(nullptr, shared, 1);
        target->resize(kWidth, kHeight);
        bind();
        renderer = std::make_unique<VectorRenderer>(VgScreenTarget::No, shared->glContext(),
            shared->glContext()->getFramebuffer(), shared->glContext()->getStencilRenderbuffer());
        return renderer->isValid();
    }

    void bind()
    {
        shared->glContext()->makeCurrent();
        shared->setBoundTarget(target.get());
        target->bind();
    }

    void end()
    {
        bind();
        GLState::enable(GL_BLEND);
        GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        renderer->endFrame(0);
        GLState::finish();
    }

    ~Canvas()
    {
        if (!shared)
            return;
        shared->glContext()->makeCurrent();
        renderer.reset();
        shared->setBoundTarget(nullptr);
        target.reset();
        shared->release();
        screen.reset();
        ScreenMetrics::reset();
    }
};

void report(benchmark::State& state, long long trianglesPerFrame, unsigned drawCallsPerFrame)
{
    state.counters["triangles"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(trianglesPerFrame),
            benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = drawCallsPerFrame;
}

void BM_FilledAndStrokedPaths(benchmark::State& state)
{
    Canvas canvas;
    if (!canvas.open()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    VectorRenderer& r = *canvas.renderer;
    unsigned drawCalls = 0;
    for (auto _ : state) {
        canvas.bind();
        r.beginFrame(kWidth, kHeight);
        r.setLineWidth(1.5f);
        for (int i = 0; i < kShapes; ++i) {
            float cx = static_cast<float>((i * 37) % kWidth), cy = static_cast<float>((i * 91) % kHeight);
            r.beginPath();
            for (int k = 0; k < 5; ++k) {
                float a = static_cast<float>(k) * 1.2566371f;
                float x = cx + 6 * std::cos(a), y = cy + 6 * std::sin(a);
                k ? r.lineTo(x, y) : r.moveTo(x, y);
            }
            r.closePath();
            r.setFillColor(0x102030FFu + static_cast<uint32_t>(i % 8) * 0x20000000u);
            r.fill();
            r.setStrokeColor(0x000000FFu);
            r.stroke();
        }
        unsigned before = GLState::drawCallCount();
        canvas.end();
        drawCalls = GLState::drawCallCount() - before;
    }
    report(state, canvas.renderer->backend()->lastFrameStats().triangles, drawCalls);
}
BENCHMARK(BM_FilledAndStrokedPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SamePaintRects(benchmark::State& state)
{
    Canvas canvas;
    if (!canvas.open()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    VectorRenderer& r = *canvas.renderer;
    unsigned drawCalls = 0;
    for (auto _ : state) {
        canvas.bind();
        r.beginFrame(kWidth, kHeight);
        r.setFillColor(0x3366CCFF);
        for (int i = 0; i < kShapes; ++i)
            r.fillRect(static_cast<float>((i % 100) * 8), static_cast<float>((i / 100) * 6), 5, 4);
        unsigned before = GLState::drawCallCount();
        canvas.end();
        drawCalls = GLState::drawCallCount() - before;
    }
    report(state, canvas.renderer->backend()->lastFrameStats().triangles, drawCalls);
}
BENCHMARK(BM_SamePaintRects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same triangles as the rects frame (two per rectangle plus its fringe strip), drawn with
// raw GL from one buffer uploaded each frame.
void BM_RawGLReference(benchmark::State& state)
{
    Canvas canvas;
    if (!canvas.open()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    // Measure how many triangles the renderer draws for the rects frame.
    canvas.bind();
    canvas.renderer->beginFrame(kWidth, kHeight);
    for (int i = 0; i < kShapes; ++i)
        canvas.renderer->fillRect(static_cast<float>((i % 100) * 8), static_cast<float>((i / 100) * 6), 5, 4);
    canvas.end();
    const long long triangles = canvas.renderer->backend()->lastFrameStats().triangles;

    auto& gl = platform::glApi;
    canvas.bind();
    const char* vs
        = "attribute vec2 p; uniform vec2 s; void main() { gl_Position = vec4(p / s * 2.0 - 1.0, 0, 1); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(0.2, 0.4, 0.8, 1.0); }";
    GLuint program = gl.createProgram();
    for (auto [type, source] : { std::pair { GL_VERTEX_SHADER, vs }, std::pair { GL_FRAGMENT_SHADER, fs } }) {
        GLuint shader = gl.createShader(type);
        gl.shaderSource(shader, 1, &source, nullptr);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
        gl.deleteShader(shader);
    }
    gl.bindAttribLocation(program, 0, "p");
    gl.linkProgram(program);
    std::vector<float> vertices;
    vertices.reserve(static_cast<size_t>(triangles) * 6);
    for (long long t = 0; t < triangles; ++t) {
        float x = static_cast<float>((t * 8) % kWidth),
              y = static_cast<float>(((t * 8) / kWidth * 6) % kHeight);
        vertices.insert(vertices.end(), { x, y, x + 5, y, x, y + 4 });
    }
    GLuint buffer = GLState::genBuffer();
    for (auto _ : state) {
        canvas.bind();
        GLState::useProgram(program);
        GLfloat size[2] = { kWidth, kHeight };
        gl.uniform2fv(gl.getUniformLocation(program, "s"), 1, size);
        GLState::bindBuffer(GL_ARRAY_BUFFER, buffer);
        GLState::bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
            vertices.data(), GL_STREAM_DRAW);
        GLState::enableVertexAttribArray(0);
        GLState::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        GLState::drawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
        GLState::disableVertexAttribArray(0);
        GLState::finish();
    }
    GLState::deleteBuffer(buffer);
    GLState::useProgram(0);
    gl.deleteProgram(program);
    report(state, triangles, 1);
}
BENCHMARK(BM_RawGLReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's path: a million segments between random points, from a fixed seed.
constexpr int kSegments = 1000000;
// Headless Chromium 2026-12 (bench/vg_million_chromium.py, load 17-20 of 8 cores): the stroke
// 5.2 s on a canvas rastered on the CPU, 5.8 s on its GPU canvas; the fill did not finish in
// 300 s either way (100,000 segments: 20.6 s and 55 s), so its time stands here as 300 s.
constexpr double kChromiumStrokeSeconds = 5.2;
constexpr double kChromiumFillSeconds = 300;
// Within this factor of Chromium's time for the same operation counts as met.
constexpr double kChromiumFactor = 3;
double g_millionSegmentSeconds = -1;
// Its parts in the last run: the path built, the stroke, the fill, the frame's end.
std::array<double, 4> g_millionSegmentParts {};

// The same path stroked 2 pixels wide (an outline, not hairlines), alone. Headless Chromium
// (load 30-35) did not finish it within 400 s on its GPU canvas: its time stands as 400 s.
constexpr double kChromiumWideStrokeSeconds = 400;
double g_wideStrokeSeconds = -1;

void BM_MillionSegmentPath(benchmark::State& state)
{
    const float lineWidth = state.range(0) ? 2.0f : 1.0f;
    const bool wide = state.range(0) != 0;
    Canvas canvas;
    if (!canvas.open()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    VectorRenderer& r = *canvas.renderer;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        canvas.bind();
        r.beginFrame(kWidth, kHeight);
        r.setLineWidth(lineWidth);
        r.beginPath();
        uint32_t seed = 1;
        auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f * static_cast<float>(range);
        };
        r.moveTo(kWidth / 2.0f, kHeight / 2.0f);
        for (int i = 0; i < kSegments; ++i)
            r.lineTo(next(kWidth), next(kHeight));
        auto lap = [last = start]() mutable {
            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            return elapsed;
        };
        const double built = lap();
        r.setStrokeColor(0x0000FF08u);
        r.stroke();
        const double stroked = lap();
        if (wide) {
            canvas.end();
            seconds.push_back(stroked + lap());
            continue;
        }
        g_millionSegmentParts[0] = built;
        g_millionSegmentParts[1] = stroked;
        r.setFillColor(0xFF000080u);
        r.fill();
        g_millionSegmentParts[2] = lap();
        canvas.end();
        g_millionSegmentParts[3] = lap();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!seconds.empty())
        (wide ? g_wideStrokeSeconds : g_millionSegmentSeconds) = bench::median(seconds);
}
// Seconds per run: one run shows where it stands (it takes long). Argument 1: the wide stroke.
BENCHMARK(BM_MillionSegmentPath)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Median seconds per new canvas: [0] on the context's programs, [1] compiling its own.
std::array<double, 2> g_newCanvasSeconds { -1, -1 };

void BM_NewCanvasPaintedAndReadBack(benchmark::State& state)
{
    Canvas canvas;
    if (!canvas.open()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    const bool ownPrograms = state.range(0) == 1;
    constexpr int kSide = 96, kCell = 8;
    GLContext* context = canvas.shared->glContext();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        context->makeCurrent();
        auto target = std::make_unique<CanvasRenderTarget>(nullptr, canvas.shared, 2);
        target->resize(kSide, kSide);
        canvas.shared->setBoundTarget(target.get());
        target->bind();
        // Without a context of its own the back end compiles its programs in the current one.
        auto renderer = std::make_unique<VectorRenderer>(VgScreenTarget::No, ownPrograms ? nullptr : context,
            context->getFramebuffer(), context->getStencilRenderbuffer());
        if (!renderer->isValid()) {
            state.SkipWithError("the renderer did not start");
            return;
        }
        renderer->beginFrame(kSide, kSide);
        for (int y = 0; y < kSide; y += kCell)
            for (int x = 0; x < kSide; x += kCell) {
                renderer->setFillColor(0x000000FFu | uint32_t(x * 2) << 24 | uint32_t(y * 2) << 16);
                renderer->fillRect(float(x), float(y), kCell, kCell);
            }
        target->bind();
        renderer->endFrame(0);
        platform::glApi.readPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        renderer.reset();
        canvas.shared->setBoundTarget(nullptr);
        target.reset();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_newCanvasSeconds[ownPrograms ? 1 : 0] = bench::median(seconds);
}
// Argument 1: the back end compiles programs of its own.
BENCHMARK(BM_NewCanvasPaintedAndReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary()
{
    double load[1] = { -1 };
    getloadavg(load, 1);
    if (g_newCanvasSeconds[0] > 0 && g_newCanvasSeconds[1] > 0) {
        const double ratio = g_newCanvasSeconds[0] / g_newCanvasSeconds[1];
        std::printf("\nA new 96 x 96 canvas painted and read back: %.2f ms on the context's programs, %.2f ms"
                    " compiling its own (%.2fx, goal <= 0.6x, load %.1f)    %s\n",
            g_newCanvasSeconds[0] * 1000, g_newCanvasSeconds[1] * 1000, ratio, load[0],
            ratio <= 0.6 ? "met" : "NOT MET");
    }
    if (g_wideStrokeSeconds >= 0)
        std::printf(
            "\nThe path stroked 2 pixels wide: %.2f s against headless Chromium's %.1f s or more (%.2fx, "
            "goal within %.0fx,"
            " load %.1f)    %s\n",
            g_wideStrokeSeconds, kChromiumWideStrokeSeconds, g_wideStrokeSeconds / kChromiumWideStrokeSeconds,
            kChromiumFactor, load[0],
            g_wideStrokeSeconds <= kChromiumWideStrokeSeconds * kChromiumFactor ? "met" : "NOT MET");
    if (g_millionSegmentSeconds < 0)
        return;
    std::printf("\nOne path of %d segments stroked and filled: %.2f s (load %.1f)\n", kSegments,
        g_millionSegmentSeconds, load[0]);
    for (const auto& [name, ours, theirs] :
        { std::tuple { "stroke", g_millionSegmentParts[1], kChromiumStrokeSeconds },
            std::tuple { "fill", g_millionSegmentParts[2], kChromiumFillSeconds } })
        std::printf("  %-6s %.2f s against headless Chromium's %.1f s%s (%.2fx, goal within %.0fx)    %s\n",
            name, ours, theirs, theirs >= 300 ? " or more" : "", ours / theirs, kChromiumFactor,
            ours <= theirs * kChromiumFactor ? "met" : "NOT MET");
    std::printf("  path built %.2f s, stroke %.2f s, fill %.2f s, frame's end %.2f s\n",
        g_millionSegmentParts[0], g_millionSegmentParts[1], g_millionSegmentParts[2],
        g_millionSegmentParts[3]);
}

} // namespace

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
