// GLBatch throughput: one frame is 10,000 pairs of uniform4f and drawArrays, made three ways in
// one run on real GL (Mesa's software rasteriser):
//   path:0  a game script through the GLBatch stream writer (nativeGLBatch on)
//   path:1  the same script through the WebGL bindings, one native call per GL call
//   path:2  a plain C++ loop making the same GL calls, without WebGL or script
// area:1 draws one-pixel triangles, as the WebGL bench does; area:0 draws triangles of no area,
// which the rasteriser drops after the vertex stage, so that the call path weighs more against
// GL's own work. The GLBatch goal is a frame within 1.3x of the plain loop's.

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;

constexpr int kPairsPerFrame = 10000;
constexpr int kSize = 64;

constexpr const char* kSetUp = R"JS(
    var vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
    gl.compileShader(vs);
    var fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }");
    gl.compileShader(fs);
    var program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.bindAttribLocation(program, 0, "p");
    gl.linkProgram(program);
    gl.useProgram(program);
    var colour = gl.getUniformLocation(program, "c");
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    var d = area / 64;
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, d, 0, 0, d]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.finish();
    function frame(pairs) {
        for (var i = 0; i < pairs; i++) {
            gl.uniform4f(colour, (i & 255) / 255, 0.5, 0.25, 1);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        }
        gl.finish();
    }
)JS";

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The WebGame parts the writer needs: the shared namespace, the opcodes, the WebGL adapter and
// the writer itself.
void evaluateParts(ScriptEngine& engine)
{
    const std::string source = std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/";
    const std::string generated = std::string(VESKO_GENERATED_ROOT) + "/rt2/script/builtin/";
    engine.evaluateNoResult(readFile(source + "00-core.js"), "vesko://native/00-core.js", 1);
    engine.evaluateNoResult(
        readFile(generated + "glbatchcommands.js"), "vesko://native/glbatchcommands.js", 1);
    engine.evaluateNoResult(readFile(source + "webgl.js"), "vesko://native/webgl.js", 1);
    engine.evaluateNoResult(readFile(source + "glbatch.js"), "vesko://native/glbatch.js", 1);
}

void BM_Uniform4fDrawArraysFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    const int path = static_cast<int>(state.range(0));
    const int area = static_cast<int>(state.range(1));
    ScreenMetrics::reset();
    ScreenMetrics::setViewGeometry(kSize, kSize, kSize, kSize, 1.0f);
    ScreenMetrics::setCanvasWidth(kSize);
    ScreenMetrics::setCanvasHeight(kSize);
    ScreenMetrics::recompute();
    auto layer = std::make_shared<platform::EAGLLayer>();
    layer->setBounds(kSize, kSize);
    auto screen = std::make_unique<ScreenGLContext>();
    screen->renderbufferStorageFromLayer(layer);
    WebGLHost host;
    host.mainGLContext = [&] { return screen.get(); };
    WebGLHost::install(std::move(host));

    addWebGLBindingHook();
    addGLBatchBindingHook();
    ScriptEngineHost engineHost;
    engineHost.option = [path](std::string_view key) -> std::optional<std::string> {
        if (key == "nativeGLBatch")
            return std::string(path == 0 ? "YES" : "NO");
        return std::nullopt;
    };
    ScriptEngine engine { engineHost };
    engine.init();
    evaluateParts(engine);
    {
        auto gl
            = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, gl.get()));
        // The set-up a page's getContext runs: with GLBatch on, the context joins the stream.
        engine.evaluateNoResult("vesko_native._webgame.contextSetup[1](gl, null, 7);", "bench://setup.js", 1);
        engine.evaluateNoResult("var area = " + std::to_string(area) + ";", "bench://area.js", 1);
        engine.evaluateNoResult(kSetUp, "bench://webgl.js", 1);
        const std::string frame = "frame(" + std::to_string(kPairsPerFrame) + ");";
        if (path != 2) {
            for (auto _ : state)
                engine.evaluateNoResult(frame, "bench://frame.js", 1);
        } else {
            // The same GL calls straight to GL, on the program and buffer the script set up.
            gl->makeCurrent();
            GLint program = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            const GLint colour = glGetUniformLocation(static_cast<GLuint>(program), "c");
            for (auto _ : state) {
                for (int i = 0; i < kPairsPerFrame; ++i) {
                    glUniform4f(colour, float(i & 255) / 255.0f, 0.5f, 0.25f, 1.0f);
                    glDrawArrays(GL_TRIANGLES, 0, 3);
                }
                glFinish();
            }
        }
        state.counters["calls"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * kPairsPerFrame * 2, benchmark::Counter::kIsRate);
        engine.destroy();
    }
    screen.reset();
    WebGLHost::install({});
    ScreenMetrics::reset();
}
BENCHMARK(BM_Uniform4fDrawArraysFrame)
    ->ArgNames({ "path", "area" })
    ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 } })
    // The software rasteriser's cost per draw varies with the machine's load: the three paths
    // are compared by the medians of five runs.
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
