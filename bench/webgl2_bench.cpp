// Instanced drawing through WebGL 2 from script against the same GL calls made from C++: a frame
// uploads 10,000 instances' offsets (bufferSubData) and draws them with one
// drawArraysInstanced of a one-pixel triangle, so that the call path and the upload, not the
// fill, are measured. The native frame makes the same two calls on a bare GL context of its own
// with the same program, buffers and vertex array. Goal, printed with "met" / "NOT MET" after
// the runs: the script frame's median main-thread CPU time is at most 1.1 times the native
// frame's.
//
// Uniform blocks per call: a frame writes 10,000 colours into one uniform buffer (one
// bufferSubData) and makes 10,000 pairs of bindBufferRange (the pair's colour) + drawArrays of a
// one-pixel triangle, then finish, as a WebGL 2 game sets each draw's uniforms from a buffer.
// The script frame (the direct path, one native call per GL call) is set beside the same GL calls
// made from C++ in this process, and beside the plain program (bench/plain_gl_calls.cpp with
// "block": the same calls with nothing of ours in it, in its own process, asked for one frame
// after each script frame so that both meet the same load), on the main thread's processor
// clock; the goal is at most 1.5 times the plain program's frame. The process keeps its freed
// memory as the runner does (and as the plain program does).

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PlainProgram.h"
#include "bench/UniformDrawScene.h"
#include "platform/gl/GLPlatform.h"
#include "platform/sys/Memory.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;

constexpr int kInstances = 10000;
constexpr int kSize = 64;

constexpr const char* kVertexShader
    = "#version 300 es\n"
      "layout(location = 0) in vec2 corner;\n"
      "layout(location = 1) in vec2 offset;\n"
      "void main() { gl_Position = vec4(corner * 0.01 + offset, 0.0, 1.0); }\n";
constexpr const char* kFragmentShader = "#version 300 es\n"
                                        "precision mediump float; out vec4 o;\n"
                                        "void main() { o = vec4(1.0, 0.5, 0.25, 1.0); }\n";

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A bare context of this process drawing into a kSize x kSize renderbuffer with a program of two
// shaders: where the frames made from C++ run. Everything is let go when it goes.
struct BareTarget {
    EGLDisplay display { EGL_NO_DISPLAY };
    EGLContext context { EGL_NO_CONTEXT };
    GLuint framebuffer { 0 };
    GLuint colour { 0 };
    GLuint program { 0 };

    bool open(benchmark::State& state, const char* vertexShader, const char* fragmentShader)
    {
        if (!platform::glAvailable()) {
            state.SkipWithError("no OpenGL ES through EGL");
            return false;
        }
        display = platform::glDisplay();
        context = platform::createGLContext(EGL_NO_CONTEXT);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            state.SkipWithError("no GL context");
            return false;
        }
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, kSize, kSize);
        auto shader = [](GLenum type, const char* source) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &source, nullptr);
            glCompileShader(s);
            return s;
        };
        program = glCreateProgram();
        glAttachShader(program, shader(GL_VERTEX_SHADER, vertexShader));
        glAttachShader(program, shader(GL_FRAGMENT_SHADER, fragmentShader));
        glLinkProgram(program);
        return true;
    }

    ~BareTarget()
    {
        if (context == EGL_NO_CONTEXT)
            return;
        glDeleteProgram(program);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &framebuffer);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
};

// The medians of the last runs, in seconds: script frames, native frames.
double g_scriptFrame = 0;
double g_nativeFrame = 0;

void BM_InstancedFrameFromScript(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES through EGL");
        return;
    }
    bench::BenchScreen screen { kSize };
    addWebGLBindingHook();
    ScriptEngine engine { ScriptEngineHost {} };
    engine.init();
    engine.evaluateNoResult(
        "Object.defineProperty(vesko_native, '_webgame', { value: { contextSetup: {} } });",
        "bench://webgame.js", 1);
    for (const char* part : { "webgl.js", "webgl2.js" })
        engine.evaluateNoResult(
            bench::readSourceFile(std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/" + part),
            std::string("vesko://native/") + part, 1);
    std::vector<double> samples;
    {
        auto gl
            = ObjectRef<WebGL2RenderingContext>::adopt(new WebGL2RenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, gl.get()));
        engine.evaluateNoResult("gl = vesko_native._webgame.webglPageContext(gl);", "bench://context.js", 1);
        const std::string setUp = std::string("var vs = ") + "\"" + "#version 300 es\\n"
            + "layout(location = 0) in vec2 corner;\\nlayout(location = 1) in vec2 offset;\\n"
            + "void main() { gl_Position = vec4(corner * 0.01 + offset, 0.0, 1.0); }\\n\";\n" + R"JS(
            var fs = "#version 300 es\nprecision mediump float; out vec4 o;\n"
                + "void main() { o = vec4(1.0, 0.5, 0.25, 1.0); }\n";
            function shader(type, source) {
                var s = gl.createShader(type);
                gl.shaderSource(s, source);
                gl.compileShader(s);
                return s;
            }
            var program = gl.createProgram();
            gl.attachShader(program, shader(gl.VERTEX_SHADER, vs));
            gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fs));
            gl.linkProgram(program);
            var vao = gl.createVertexArray();
            gl.bindVertexArray(vao);
            var corners = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, corners);
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1]), gl.STATIC_DRAW);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
            var offsets = new Float32Array(2 * 10000);
            var instances = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, instances);
            gl.bufferData(gl.ARRAY_BUFFER, offsets.byteLength, gl.DYNAMIC_DRAW);
            gl.enableVertexAttribArray(1);
            gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
            gl.vertexAttribDivisor(1, 1);
            gl.useProgram(program);
            var tick = 0;
            function frame() {
                ++tick;
                for (var i = 0; i < 10000; ++i) {
                    offsets[2 * i] = ((i * 7 + tick) % 200) / 100 - 1;
                    offsets[2 * i + 1] = ((i * 13) % 200) / 100 - 1;
                }
                gl.bufferSubData(gl.ARRAY_BUFFER, 0, offsets);
                gl.drawArraysInstanced(gl.TRIANGLES, 0, 3, 10000);
                gl.finish();
            }
        )JS";
        engine.evaluateNoResult(setUp, "bench://setup.js", 1);
        for (auto _ : state) {
            const double start = threadSeconds();
            engine.evaluateNoResult("frame();", "bench://frame.js", 1);
            samples.push_back(threadSeconds() - start);
        }
    }
    engine.destroy();
    g_scriptFrame = bench::median(samples);
    state.counters["cpu_ms"] = g_scriptFrame * 1e3;
}

// The same frame from C++ on a bare context: the offsets written by the same loop, the same two
// GL calls.
void BM_InstancedFrameNative(benchmark::State& state)
{
    BareTarget target;
    if (!target.open(state, kVertexShader, kFragmentShader))
        return;
    const GLuint program = target.program;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    const float corners[] = { 0, 0, 1, 0, 0, 1 };
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    std::vector<float> offsets(2 * kInstances);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(offsets.size() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribDivisor(1, 1);
    glUseProgram(program);
    std::vector<double> samples;
    int tick = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        ++tick;
        for (int i = 0; i < kInstances; ++i) {
            offsets[size_t(2 * i)] = float((i * 7 + tick) % 200) / 100 - 1;
            offsets[size_t(2 * i + 1)] = float((i * 13) % 200) / 100 - 1;
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(offsets.size() * sizeof(float)), offsets.data());
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3, kInstances);
        // What the context's finish() calls.
        glFlush();
        samples.push_back(threadSeconds() - start);
    }
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    g_nativeFrame = bench::median(samples);
    state.counters["cpu_ms"] = g_nativeFrame * 1e3;
}

BENCHMARK(BM_InstancedFrameNative)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InstancedFrameFromScript)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- Uniform blocks, one range per draw ----

constexpr int kBlockPairs = 10000;

constexpr const char* kBlockVertexShader
    = "#version 300 es\n"
      "layout(location = 0) in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
constexpr const char* kBlockFragmentShader = "#version 300 es\nprecision mediump float;\n"
                                             "layout(std140) uniform Colour { vec4 c; };\n"
                                             "out vec4 o; void main() { o = c; }";

// The medians of the last runs, in seconds: script frames, native frames, the plain program's.
double g_blockScriptFrame = 0;
double g_blockNativeFrame = 0;
// 0 when the plain program did not run; its page faults per frame and the share of its frames
// with any.
double g_blockPlainFrame = 0;
double g_blockPairedToPlain = 0;
double g_blockPlainFaults = 0;
double g_blockPlainFaulted = 0;

// A JS string literal of a shader's source.
std::string quoted(const char* source)
{
    std::string out = "\"";
    for (const char* c = source; *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else if (*c == '"' || *c == '\\')
            out += std::string("\\") + *c;
        else
            out += *c;
    }
    return out + "\"";
}

void BM_UniformBlockFrameFromScript(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES through EGL");
        return;
    }
    bench::PlainProgram plain;
    plain.start(VESKO_PLAIN_GL_CALLS, kBlockPairs, 1, true);
    std::vector<double> plainSamples;
    long plainFaults = 0;
    size_t plainFaulted = 0;
    bench::BenchScreen screen { kSize };
    addWebGLBindingHook();
    ScriptEngine engine { ScriptEngineHost {} };
    engine.init();
    engine.evaluateNoResult(
        "Object.defineProperty(vesko_native, '_webgame', { value: { contextSetup: {} } });",
        "bench://webgame.js", 1);
    for (const char* part : { "webgl.js", "webgl2.js" })
        engine.evaluateNoResult(
            bench::readSourceFile(std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/" + part),
            std::string("vesko://native/") + part, 1);
    std::vector<double> samples;
    {
        auto gl
            = ObjectRef<WebGL2RenderingContext>::adopt(new WebGL2RenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, gl.get()));
        engine.evaluateNoResult("gl = vesko_native._webgame.webglPageContext(gl);", "bench://context.js", 1);
        const std::string setUp = "var vs = " + quoted(kBlockVertexShader) + ", fs = "
            + quoted(kBlockFragmentShader) + ", PAIRS = " + std::to_string(kBlockPairs) + ";\n" + R"JS(
            function shader(type, source) {
                var s = gl.createShader(type);
                gl.shaderSource(s, source);
                gl.compileShader(s);
                return s;
            }
            var program = gl.createProgram();
            gl.attachShader(program, shader(gl.VERTEX_SHADER, vs));
            gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fs));
            gl.linkProgram(program);
            gl.useProgram(program);
            gl.uniformBlockBinding(program, gl.getUniformBlockIndex(program, "Colour"), 0);
            var buffer = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
            var d = 1 / 64;
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, d, 0, 0, d]), gl.STATIC_DRAW);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
            var alignment = Math.max(gl.getParameter(gl.UNIFORM_BUFFER_OFFSET_ALIGNMENT), 16);
            var stride = alignment / 4;
            var colours = new Float32Array(PAIRS * stride);
            var uniforms = gl.createBuffer();
            gl.bindBuffer(gl.UNIFORM_BUFFER, uniforms);
            gl.bufferData(gl.UNIFORM_BUFFER, colours.byteLength, gl.DYNAMIC_DRAW);
            function frame() {
                for (var i = 0; i < PAIRS; ++i) {
                    var at = i * stride;
                    colours[at] = (i & 255) / 255;
                    colours[at + 1] = 0.5;
                    colours[at + 2] = 0.25;
                    colours[at + 3] = 1;
                }
                gl.bufferSubData(gl.UNIFORM_BUFFER, 0, colours);
                for (var i = 0; i < PAIRS; ++i) {
                    gl.bindBufferRange(gl.UNIFORM_BUFFER, 0, uniforms, i * alignment, 16);
                    gl.drawArrays(gl.TRIANGLES, 0, 3);
                }
            }
        )JS";
        engine.evaluateNoResult(setUp, "bench://block-setup.js", 1);
        // A frame is a call of the page's function, as an animation frame's callback is.
        JSObjectRef frame = JSValueToObject(ctx,
            JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), ScriptString("frame"), nullptr), nullptr);
        JSValueProtect(ctx, frame);
        auto runFrame = [&] {
            JSValueRef exception = nullptr;
            JSObjectCallAsFunction(ctx, frame, nullptr, 0, nullptr, &exception);
            if (exception)
                engine.reportException(exception);
            // As the plain program ends its frames: the wait itself sleeps, off this clock.
            gl->makeCurrent();
            glFinish();
        };
        for (int i = 0; i < 20; ++i)
            runFrame();
        if (gl->getError() != GL_NO_ERROR)
            state.SkipWithError("the script's frame made a GL error");
        for (auto _ : state) {
            const double start = threadSeconds();
            runFrame();
            platform::populateHeapGrowth();
            samples.push_back(threadSeconds() - start);
            bench::PlainProgram::Frame plainFrame;
            if (plain.frame(plainFrame)) {
                plainSamples.push_back(plainFrame.cpu);
                plainFaults += plainFrame.faults;
                plainFaulted += plainFrame.faults > 0 ? 1 : 0;
            }
        }
        JSValueUnprotect(ctx, frame);
    }
    engine.destroy();
    g_blockScriptFrame = bench::median(samples);
    state.counters["cpu_ms"] = g_blockScriptFrame * 1e3;
    // A plain program that stopped answering part of the way is not compared.
    const bool plainRan = plain.running() && !samples.empty() && plainSamples.size() == samples.size();
    g_blockPlainFrame = plainRan ? bench::median(plainSamples) : 0;
    g_blockPairedToPlain = plainRan ? bench::medianRatio(samples, plainSamples) : 0;
    g_blockPlainFaults = plainRan ? double(plainFaults) / double(samples.size()) : 0;
    g_blockPlainFaulted = plainRan ? double(plainFaulted) / double(samples.size()) : 0;
    state.counters["plain_cpu_ms"] = g_blockPlainFrame * 1e3;
}

// The same frame from C++ on a bare context of this process.
void BM_UniformBlockFrameNative(benchmark::State& state)
{
    BareTarget target;
    if (!target.open(state, kBlockVertexShader, kBlockFragmentShader))
        return;
    const GLuint program = target.program;
    glUseProgram(program);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Colour"), 0);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    const float d = 1.0f / 64;
    const float triangle[] = { 0, 0, d, 0, 0, d };
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GLint alignment = 16;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    alignment = std::max(alignment, 16);
    const size_t stride = size_t(alignment) / sizeof(float);
    std::vector<float> colours(size_t(kBlockPairs) * stride);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(colours.size() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    auto frame = [&] {
        for (int i = 0; i < kBlockPairs; ++i) {
            float* c = &colours[size_t(i) * stride];
            c[0] = float(i & 255) / 255.0f;
            c[1] = 0.5f;
            c[2] = 0.25f;
            c[3] = 1.0f;
        }
        glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(colours.size() * sizeof(float)), colours.data());
        for (int i = 0; i < kBlockPairs; ++i) {
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffers[1], GLintptr(i) * alignment, 16);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glFinish();
    };
    for (int i = 0; i < 20; ++i)
        frame();
    std::vector<double> samples;
    for (auto _ : state) {
        const double start = threadSeconds();
        frame();
        platform::populateHeapGrowth();
        samples.push_back(threadSeconds() - start);
    }
    glDeleteBuffers(2, buffers);
    g_blockNativeFrame = bench::median(samples);
    state.counters["cpu_ms"] = g_blockNativeFrame * 1e3;
}

BENCHMARK(BM_UniformBlockFrameNative)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UniformBlockFrameFromScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void summary()
{
    if (g_scriptFrame > 0 && g_nativeFrame > 0) {
        const double ratio = g_scriptFrame / g_nativeFrame;
        std::printf("\nInstanced drawing, 10,000 instances a frame (main-thread CPU, medians):\n");
        std::printf("  script %.3f ms, native %.3f ms: ratio %.2fx, goal <= 1.10x: %s\n", g_scriptFrame * 1e3,
            g_nativeFrame * 1e3, ratio, ratio <= 1.10 ? "met" : "NOT MET");
    }
    if (g_blockScriptFrame > 0) {
        std::printf("\nUniform blocks, %d pairs of bindBufferRange + drawArrays a frame (main-thread CPU, "
                    "medians; the direct path):\n",
            kBlockPairs);
        std::printf("  script %.3f ms", g_blockScriptFrame * 1e3);
        if (g_blockNativeFrame > 0)
            std::printf(", native in this process %.3f ms: ratio %.2fx", g_blockNativeFrame * 1e3,
                g_blockScriptFrame / g_blockNativeFrame);
        std::printf("\n");
        const double plain = g_blockPlainFrame;
        if (plain > 0) {
            const double ratio = g_blockScriptFrame / plain;
            std::printf(
                "  plain program %.3f ms (page faults per frame %.2f, in %.0f%% of frames): ratio %.2fx, "
                "goal <= 1.5x: %s, frame by frame %.2fx\n",
                plain * 1e3, g_blockPlainFaults, g_blockPlainFaulted * 100, ratio,
                ratio <= 1.5 ? "met" : "NOT MET", g_blockPairedToPlain);
        } else {
            std::printf("  the plain program did not run\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The runner's heap settings, before the engine and GL start their threads.
    platform::keepFreedHeapMemory();
    vesko::ScriptEngine::keepFreedMemory();
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
