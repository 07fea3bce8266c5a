// WebGL call throughput from script: one frame is 100,000 pairs of uniform4f and drawArrays made
// by a game script through the WebGL bindings onto real GL (Mesa's software rasteriser, drawing
// a one-pixel triangle so that the call path, not the fill, is measured). Reports the WebGL calls
// per second (counter "calls"), the first figure of the WebGL comparison with a browser, which
// runs the same loop in a page. The native:1 run makes the same calls natively, without the
// script: the difference between the two is the binding layer's share.

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;

constexpr int kPairsPerFrame = 100000;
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
    var d = 1 / 64;
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, d, 0, 0, d]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    function frame(pairs) {
        for (var i = 0; i < pairs; i++) {
            gl.uniform4f(colour, (i & 255) / 255, 0.5, 0.25, 1);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        }
        gl.finish();
    }
)JS";

std::string readAdapter()
{
    std::ifstream file(std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/webgl.js");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void BM_Uniform4fDrawArraysFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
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
    ScriptEngine engine { ScriptEngineHost {} };
    engine.init();
    engine.evaluateNoResult(readAdapter(), "vesko://native/webgl.js", 1);
    {
        auto gl
            = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, gl.get()));
        engine.evaluateNoResult(kSetUp, "bench://webgl.js", 1);
        const std::string frame = "frame(" + std::to_string(kPairsPerFrame) + ");";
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
                for (int i = 0; i < kPairsPerFrame; ++i) {
                    gl->uniform4f(colour, (i & 255) / 255.0f, 0.5f, 0.25f, 1);
                    gl->drawArrays(GL_TRIANGLES, 0, 3);
                }
                gl->finish();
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
    ->ArgName("native")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
