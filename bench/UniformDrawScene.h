#pragma once

// What the WebGL and GLBatch call benches share: a size x size screen context that WebGL
// contexts draw into, and the script scene of uniform4f + drawArrays pairs that both time.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"

namespace vesko::bench {

// The screen's GL context for one benchmark run, installed as WebGL's main context; the metrics
// and the host are reset when it goes.
class BenchScreen {
public:
    explicit BenchScreen(int size)
    {
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(size, size, size, size, 1.0f);
        ScreenMetrics::setCanvasWidth(size);
        ScreenMetrics::setCanvasHeight(size);
        ScreenMetrics::recompute();
        auto layer = std::make_shared<platform::EAGLLayer>();
        layer->setBounds(size, size);
        m_screen = std::make_unique<ScreenGLContext>();
        m_screen->renderbufferStorageFromLayer(layer);
        WebGLHost host;
        host.mainGLContext = [screen = m_screen.get()] { return screen; };
        WebGLHost::install(std::move(host));
    }
    ~BenchScreen()
    {
        m_screen.reset();
        WebGLHost::install({});
        ScreenMetrics::reset();
    }
    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

private:
    std::unique_ptr<ScreenGLContext> m_screen;
};

inline std::string readSourceFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Needs `gl` (a WebGL context) and `area` (each triangle covers area / 64 of the canvas side, 0
// for none) defined first; defines frame(pairs), which sets a colour and draws a triangle
// `pairs` times and then waits for GL.
constexpr const char* kUniformDrawSetUp = R"JS(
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

} // namespace vesko::bench
