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

#include <GLES2/gl2.h>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/UniformDrawScene.h"
#include "platform/gl/EAGLContext.h"
#include "platform/gl/EAGLLayer.h"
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

// Frame pacing at the present: a screen of 750 x 1334 pixels (375 x 667 @2) presented through
// EAGLContext as the runtime presents it, each frame either only cleared (a page that draws
// nothing yet) or cleared and covered by 2,000 blended quads of 48 x 48 pixels (heavy for the
// software rasteriser, light to issue). Per frame the main thread's wall time inside the present
// (what pacing and GL's flush block it for) and the whole frame's are recorded; the medians,
// 95th percentiles and longest are printed after the runs, with the frames still in flight.
struct PacingFigures {
    std::vector<double> present;
    std::vector<double> frame;
    double inFlight { 0 };
};
std::array<PacingFigures, 2>& pacingFigures()
{
    static std::array<PacingFigures, 2> figures;
    return figures;
}
constexpr int kPacingQuads = 2000;

void BM_PresentPacing(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    const bool drawn = state.range(0) != 0;
    platform::EAGLContext context(platform::EAGLRenderingAPI::OpenGLES2);
    if (!context.isValid() || !platform::EAGLContext::setCurrent(&context)) {
        state.SkipWithError("no GL context");
        return;
    }
    auto layer = std::make_shared<platform::EAGLLayer>();
    layer->setBounds(375, 667);
    layer->setContentsScale(2);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (!context.renderbufferStorage(GL_RENDERBUFFER, layer)) {
        state.SkipWithError("no renderbuffer storage");
        return;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glViewport(0, 0, 750, 1334);
    auto compile = [](GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    glAttachShader(program,
        compile(GL_VERTEX_SHADER,
            "attribute vec4 p; varying vec2 uv;"
            " void main() { uv = p.zw; gl_Position = vec4(p.xy, 0.0, 1.0); }"));
    glAttachShader(program,
        compile(GL_FRAGMENT_SHADER,
            "precision mediump float; varying vec2 uv;"
            " void main() { gl_FragColor = vec4(uv, 0.5, 0.5); }"));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    // Every quad in one buffer: two triangles each, moved every frame by a new upload.
    std::vector<float> vertices(static_cast<size_t>(kPacingQuads) * 6 * 4);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    int frameNumber = 0;
    auto place = [&] {
        const float w = 48.0f / 375, h = 48.0f / 667;
        for (int i = 0; i < kPacingQuads; ++i) {
            const float x = -1 + 2 * float((i * 37 + frameNumber * 3) % 360) / 375;
            const float y = -1 + 2 * float((i * 91 + frameNumber) % 640) / 667;
            const float quad[6][4] = { { x, y, 0, 0 }, { x + w, y, 1, 0 }, { x, y + h, 0, 1 },
                { x + w, y, 1, 0 }, { x + w, y + h, 1, 1 }, { x, y + h, 0, 1 } };
            std::copy(&quad[0][0], &quad[0][0] + 24, vertices.begin() + i * 24);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
            vertices.data(), GL_STREAM_DRAW);
    };
    using Clock = std::chrono::steady_clock;
    PacingFigures& figures = pacingFigures()[drawn ? 1 : 0];
    figures = {};
    size_t inFlight = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        ++frameNumber;
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (drawn) {
            place();
            glDrawArrays(GL_TRIANGLES, 0, kPacingQuads * 6);
        }
        const auto presentBegin = Clock::now();
        context.presentRenderbuffer(GL_RENDERBUFFER);
        const auto end = Clock::now();
        inFlight += context.framesInFlight();
        figures.present.push_back(std::chrono::duration<double>(end - presentBegin).count());
        figures.frame.push_back(std::chrono::duration<double>(end - begin).count());
        state.SetIterationTime(figures.frame.back());
    }
    glFinish();
    figures.inFlight = figures.frame.empty() ? 0 : double(inFlight) / double(figures.frame.size());
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    platform::EAGLContext::setCurrent(nullptr);
}
BENCHMARK(BM_PresentPacing)
    ->ArgNames({ "drawn" })
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<size_t>(fraction * double(samples.size())))];
}

void printPacing()
{
    bool printed = false;
    for (int drawn = 0; drawn < 2; ++drawn) {
        const PacingFigures& figures = pacingFigures()[drawn];
        if (figures.frame.empty())
            continue;
        if (!printed)
            std::printf("\nPresent pacing, 750 x 1334 screen (ms: median / 95th percentile / longest):\n");
        printed = true;
        const char* name = drawn ? "2,000 quads a frame" : "cleared frames";
        std::printf("  %-22s frame %7.2f / %7.2f / %7.2f, in the present %7.2f / %7.2f / %7.2f,"
                    " %.2f frames in flight, %zu frames\n",
            name, bench::median(figures.frame) * 1000, percentile(figures.frame, 0.95) * 1000,
            percentile(figures.frame, 1) * 1000, bench::median(figures.present) * 1000,
            percentile(figures.present, 0.95) * 1000, percentile(figures.present, 1) * 1000, figures.inFlight,
            figures.frame.size());
    }
}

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
    printPacing();
}

} // namespace

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
