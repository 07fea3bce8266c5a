#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {
class WebGLRenderingContext;
}

namespace vesko::nr {

// The renderer's built-in programs, by their index in the shader table.
enum class ShaderIndex : int {
    Texture = 0,
    ColorTransform = 1,
    Blur = 2,
    Glow = 3,
    EtcAlpha = 4,
    ColorTransformEtcAlpha = 5,
    Primitive = 6,
};
constexpr int kShaderCount = 7;

struct ShaderSource {
    const char* name;
    const char* fragment;
};
// Every built-in program shares one vertex shader.
const char* rendererVertexShader();
const ShaderSource& shaderSource(ShaderIndex index);

// A compiled and linked program with what introspection found in it.
struct ProgramRecord {
    struct Uniform {
        // Without an array's "[0]".
        std::string name;
        GLenum type { 0 };
        GLint size { 0 };
        GLint location { -1 };
        // size x the type's component count: the most values a filter can set.
        size_t capacity { 0 };
        // Converted values, float or int by type (never more than capacity).
        std::vector<float> floats;
        std::vector<GLint> ints;
    };
    struct Attribute {
        std::string name;
        GLint location { -1 };
    };

    ~ProgramRecord();

    std::string name;
    std::vector<Uniform> uniforms;
    std::vector<Attribute> attributes;
    std::string vertexSource;
    std::string fragmentSource;
    int32_t vertexHash { 0 };
    int32_t fragmentHash { 0 };
    ObjectRef<WebGLShader> vertexShader;
    ObjectRef<WebGLShader> fragmentShader;
    ObjectRef<WebGLProgram> program;
    WebGLRenderingContext* context { nullptr };
};

// h = h x 131 + each byte as a signed char, wrapping in 32 bits.
int32_t shaderSourceHash(std::string_view source);

// Compiles, links and keeps programs: one record per distinct pair of sources. Failures to
// compile or link are logged and the record is kept anyway (its draws produce nothing useful).
class ShaderProgramCache {
public:
    explicit ShaderProgramCache(WebGLRenderingContext* context);
    // Deletes every program and its shaders.
    ~ShaderProgramCache();
    ShaderProgramCache(const ShaderProgramCache&) = delete;
    ShaderProgramCache& operator=(const ShaderProgramCache&) = delete;

    ProgramRecord* getProgram(ShaderIndex index);
    // The texture program for draws whose vertex colours are all opaque white: the pixels of
    // ShaderIndex::Texture (a texel times 1.0 is the texel) without the colour attribute and
    // its varying, which the rasteriser would otherwise set up for every vertex and triangle.
    ProgramRecord* plainTexture();
    ProgramRecord* getOrCreate(
        std::string_view name, std::string_view vertexSource, std::string_view fragmentSource);
    size_t size() const { return m_programs.size(); }
    // Distinct for every cache the process makes.
    uint64_t generation() const { return m_generation; }

private:
    WebGLRenderingContext* m_context;
    std::vector<std::unique_ptr<ProgramRecord>> m_programs;
    std::array<ProgramRecord*, kShaderCount> m_byIndex {};
    ProgramRecord* m_plainTexture { nullptr };
    uint64_t m_generation;
};

} // namespace vesko::nr
