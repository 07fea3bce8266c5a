// GLBatch throughput: one frame is 10,000 pairs of uniform4f and drawArrays, made three ways in
// one run on real GL (Mesa's software rasteriser):
//   path:0  a game script through the GLBatch stream writer (nativeGLBatch on)
//   path:1  the same script through the WebGL bindings, one native call per GL call
//   path:2  a plain C++ loop making the same GL calls, without WebGL or script
// area:1 draws one-pixel triangles, as the WebGL bench does; area:0 draws triangles of no area,
// which the rasteriser drops after the vertex stage, so that the call path weighs more against
// GL's own work. The GLBatch goal is a frame within 1.3x of the plain loop's.

#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <string_view>

#include "bench/UniformDrawScene.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;

constexpr int kPairsPerFrame = 10000;
constexpr int kSize = 64;

// The WebGame parts the writer needs: the shared namespace, the opcodes, the WebGL adapter and
// the writer itself.
void evaluateParts(ScriptEngine& engine)
{
    const std::string source = std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/";
    const std::string generated = std::string(VESKO_GENERATED_ROOT) + "/rt2/script/builtin/";
    engine.evaluateNoResult(bench::readSourceFile(source + "00-core.js"), "vesko://native/00-core.js", 1);
    engine.evaluateNoResult(
        bench::readSourceFile(generated + "glbatchcommands.js"), "vesko://native/glbatchcommands.js", 1);
    engine.evaluateNoResult(bench::readSourceFile(source + "webgl.js"), "vesko://native/webgl.js", 1);
    engine.evaluateNoResult(bench::readSourceFile(source + "glbatch.js"), "vesko://native/glbatch.js", 1);
}

void BM_Uniform4fDrawArraysFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    const int path = static_cast<int>(state.range(0));
    const int area = static_cast<int>(state.range(1));
    bench::BenchScreen screen { kSize };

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
        engine.evaluateNoResult(bench::kUniformDrawSetUp, "bench://webgl.js", 1);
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
