// WebGL call throughput from script: one frame is 100,000 pairs of uniform4f and drawArrays made
// by a game script through the WebGL bindings onto real GL (Mesa's software rasteriser, drawing
// a one-pixel triangle so that the call path, not the fill, is measured). Reports the WebGL calls
// per second (counter "calls"), the first figure of the WebGL comparison with a browser, which
// runs the same loop in a page. The native:1 run makes the same calls natively, without the
// script: the difference between the two is the binding layer's share.

#include <benchmark/benchmark.h>
#include <string>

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

} // namespace
