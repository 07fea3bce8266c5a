// Fuzzes the validation of scripts' shader sources on real GL: any bytes as the source of a
// vertex or fragment shader, with the shading-language extensions enabled or not. The source
// goes through WebGL's lexical rules, the bounds on macro expansion, nesting, calls and
// uniforms, glslang's front end and, when all pass, the rewrite for GL and GL's compiler and
// linker; nothing may crash, and getShaderSource must give the bytes back unchanged. Control
// bit 4 also checks the source under WebGL 2's rules (GLSL ES 1.00 or 3.00); bit 8 links a
// vertex shader with a fragment shader that GL compiles in GLSL ES 3.00.
//
// The context lives for the whole run (making GL contexts would be most of each input's time);
// each input gets shaders of its own.
#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/graphics/webgl/WebGLShaderValidator.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace vesko;

struct Device {
    std::shared_ptr<platform::EAGLLayer> layer;
    std::unique_ptr<ScreenGLContext> screen;
    ObjectRef<WebGLRenderingContext> plain;
    ObjectRef<WebGLRenderingContext> extended;

    Device()
    {
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(16, 16, 16, 16, 1.0f);
        ScreenMetrics::setCanvasWidth(16);
        ScreenMetrics::setCanvasHeight(16);
        ScreenMetrics::recompute();
        layer = std::make_shared<platform::EAGLLayer>();
        layer->setBounds(16, 16);
        screen = std::make_unique<ScreenGLContext>();
        screen->renderbufferStorageFromLayer(layer);
        WebGLHost host;
        host.mainGLContext = [this]() -> GLContext* { return screen.get(); };
        WebGLHost::install(std::move(host));
        plain = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 16, 16));
        // A second context of the same screen, with every extension on.
        extended = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 16, 16));
        extended->enableSupportedExtensions();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!platform::glAvailable())
        return 0;
    static Device device;
    // Large enough for the shaders whose depth alone breaks a compiler.
    if (size < 1 || size > 1024 * 1024)
        return 0;
    const uint8_t control = data[0];
    WebGLRenderingContext& gl = (control & 1) ? *device.extended : *device.plain;
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    auto shader = gl.createShader((control & 2) ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    VESKO_FUZZ_CHECK(shader);
    gl.shaderSource(shader.get(), source);
    gl.compileShader(shader.get());
    VESKO_FUZZ_CHECK(gl.getShaderSource(shader.get()) == source);
    const GLint compiled = gl.getShaderParameter(shader.get(), GL_COMPILE_STATUS);
    const std::string log = gl.getShaderInfoLog(shader.get());
    VESKO_FUZZ_CHECK(compiled == GL_TRUE || !log.empty());
    if (compiled == GL_TRUE) {
        // With a plain shader of the other stage, through GL's linker. Control bit 8 gives a
        // vertex shader a fragment shader of explicit-level lookups, which GL takes in GLSL ES
        // 3.00 only: the vertex shader is translated into it as well.
        auto other = gl.createShader((control & 2) ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        gl.shaderSource(other.get(),
            (control & 2)       ? "void main() { gl_Position = vec4(0.0); }"
                : (control & 8) ? "#extension GL_EXT_shader_texture_lod : enable\n"
                                  "precision mediump float; uniform sampler2D s;\n"
                                  "void main() { gl_FragColor = texture2DLodEXT(s, vec2(0.0), 1.0); }"
                                : "precision mediump float; void main() { gl_FragColor = vec4(0.0); }");
        gl.compileShader(other.get());
        auto program = gl.createProgram();
        gl.attachShader(program.get(), shader.get());
        gl.attachShader(program.get(), other.get());
        gl.linkProgram(program.get());
        gl.deleteProgram(program.get());
        gl.deleteShader(other.get());
    }
    if (control & 4) {
        const ShaderCheck check = checkShaderSource((control & 2) ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
            source, ShaderRules::WebGL2, ShaderLimits {});
        VESKO_FUZZ_CHECK(check.passed || !check.log.empty());
    }
    gl.deleteShader(shader.get());
    while (gl.getError() != GL_NO_ERROR) { }
    return 0;
}
