// WebGL call throughput from script: one frame is 100,000 pairs of uniform4f and drawArrays made
// by a game script through the WebGL bindings onto real GL (Mesa's software rasteriser, drawing
// a one-pixel triangle so that the call path, not the fill, is measured). Reports the WebGL calls
// per second (counter "calls"), the first figure of the WebGL comparison with a browser, which
// runs the same loop in a page. The native:1 run makes the same calls natively, without the
// script: the difference between the two is the binding layer's share.
//
// The framebuffer frame makes 10,000 pairs natively into a framebuffer of a texture and a
// depth-stencil buffer, with a program that samples a texture (so every draw looks for a
// feedback loop and checks the framebuffer's completeness), against the same frame drawn on the
// screen, the two alternating in one run. Goal, printed with "met" / "NOT MET" after the runs:
// the framebuffer frame's median costs at most 1.25 times the screen frame's (its checks are
// cached, not asked of GL per draw).

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/UniformDrawScene.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;

constexpr int kPairsPerFrame = 100000;
constexpr int kSize = 64;

void BM_Uniform4fDrawArraysFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    bench::BenchScreen screen { kSize };

    addWebGLBindingHook();
    ScriptEngine engine { ScriptEngineHost {} };
    engine.init();
    engine.evaluateNoResult(
        bench::readSourceFile(std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/webgl.js"),
        "vesko://native/webgl.js", 1);
    {
        auto gl
            = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, gl.get()));
        engine.evaluateNoResult("var area = 1;", "bench://area.js", 1);
        engine.evaluateNoResult(bench::kUniformDrawSetUp, "bench://webgl.js", 1);
        const int pairsPerFrame = static_cast<int>(state.range(1));
        const std::string frame = "frame(" + std::to_string(pairsPerFrame) + ");";
        if (state.range(0) == 0) {
            for (auto _ : state)
                engine.evaluateNoResult(frame, "bench://frame.js", 1);
        } else {
            // The same frame made natively: what GL itself costs, without the script calls.
            const GLint colour
                = static_cast<GLint>(
                      gl->getUniformLocation(
                            static_cast<WebGLProgram*>(gl->getParameter(GL_CURRENT_PROGRAM).payload.object),
                            "c")
                          .toNumber())
                - 1;
            for (auto _ : state) {
                for (int i = 0; i < pairsPerFrame; ++i) {
                    gl->uniform4f(colour, (i & 255) / 255.0f, 0.5f, 0.25f, 1);
                    gl->drawArrays(GL_TRIANGLES, 0, 3);
                }
                gl->finish();
            }
        }
        state.counters["calls"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * pairsPerFrame * 2, benchmark::Counter::kIsRate);
        engine.destroy();
    }
}
// 100,000 pairs for the browser comparison; 10,000 pairs, a busy game frame, for the binding
// layer's cost against the native loop.
BENCHMARK(BM_Uniform4fDrawArraysFrame)
    ->ArgNames({ "native", "pairs" })
    ->ArgsProduct({ { 0, 1 }, { kPairsPerFrame, 10000 } })
    // The software rasteriser's cost per draw varies with the machine's load: the median of
    // three runs is what the script and native figures are compared by.
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int kFramebufferPairs = 10000;

// The medians of the screen frames and the framebuffer frames of the last run, in seconds.
struct FramebufferFigures {
    double screen { 0 };
    double framebuffer { 0 };
};
FramebufferFigures& framebufferFigures()
{
    static FramebufferFigures figures;
    return figures;
}

// Each iteration draws one frame on the screen and one into the framebuffer, back to back, so
// that both meet the same load on a busy machine; the iteration's time is the pair's.
void BM_FramebufferFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    bench::BenchScreen screen { kSize };
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto shader = [&](GLenum type, const char* source) {
        auto made = gl->createShader(type);
        gl->shaderSource(made.get(), source);
        gl->compileShader(made.get());
        return made;
    };
    auto program = gl->createProgram();
    auto vertex
        = shader(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
    auto fragment = shader(GL_FRAGMENT_SHADER,
        "precision mediump float; uniform vec4 c; uniform sampler2D t;"
        " void main() { gl_FragColor = c + texture2D(t, vec2(0.5)) * 0.0; }");
    gl->attachShader(program.get(), vertex.get());
    gl->attachShader(program.get(), fragment.get());
    gl->bindAttribLocation(program.get(), 0, "p");
    gl->linkProgram(program.get());
    gl->useProgram(program.get());
    const GLint colour
        = gl->uniformLocation(gl->getUniformLocation(program.get(), "c").toNumber(), program.get());
    auto buffer = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, buffer.get());
    const float triangle[] = { 0, 0, 1.0f / 64, 0, 0, 1.0f / 64 };
    gl->bufferDataBytes(GL_ARRAY_BUFFER, triangle, sizeof triangle, GL_STATIC_DRAW);
    gl->enableVertexAttribArray(0);
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
    // The framebuffer's texture is bound nowhere; the sampled one stays on unit 0.
    auto target = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, target.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto sampled = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, sampled.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto depthStencil = gl->createRenderbuffer();
    gl->bindRenderbuffer(GL_RENDERBUFFER, depthStencil.get());
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_STENCIL_WEBGL, kSize, kSize);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.get(), 0);
    gl->framebufferRenderbuffer(
        GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT_WEBGL, GL_RENDERBUFFER, depthStencil.get());
    if (gl->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        state.SkipWithError("the framebuffer is not complete");
        return;
    }
    auto frame = [&](WebGLFramebuffer* into) {
        gl->bindFramebuffer(GL_FRAMEBUFFER, into);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramebufferPairs; ++i) {
            gl->uniform4f(colour, (i & 255) / 255.0f, 0.5f, 0.25f, 1);
            gl->drawArrays(GL_TRIANGLES, 0, 3);
        }
        gl->finish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    frame(nullptr);
    frame(framebuffer.get());
    std::vector<double> onScreen;
    std::vector<double> intoFramebuffer;
    for (auto _ : state) {
        onScreen.push_back(frame(nullptr));
        intoFramebuffer.push_back(frame(framebuffer.get()));
        state.SetIterationTime(onScreen.back() + intoFramebuffer.back());
    }
    if (gl->getError() != GL_NO_ERROR) {
        state.SkipWithError("a draw was refused");
        return;
    }
    framebufferFigures() = { bench::median(onScreen), bench::median(intoFramebuffer) };
    state.counters["screen_ms"] = framebufferFigures().screen * 1000;
    state.counters["framebuffer_ms"] = framebufferFigures().framebuffer * 1000;
}
BENCHMARK(BM_FramebufferFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary()
{
    const FramebufferFigures& figures = framebufferFigures();
    if (figures.screen > 0) {
        const double ratio = figures.framebuffer / figures.screen;
        std::printf("\nDraws into a framebuffer (texture + depth-stencil, sampling program), %d pairs:\n",
            kFramebufferPairs);
        std::printf("  screen %.3f ms, framebuffer %.3f ms (medians of alternating frames)\n",
            figures.screen * 1000, figures.framebuffer * 1000);
        std::printf("  %-58s %9.2f x    (goal <= 1.25) %s\n", "framebuffer frame / screen frame", ratio,
            ratio <= 1.25 ? "met" : "NOT MET");
    }
}

} // namespace

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
