/*
 * Holds the GLSL sources of the renderer's programs and a per-context cache that compiles and
 * links them on first use. getProgram pairs a fragment source from the table with the shared
 * vertex shader, and plainTexture builds its own program from a vertex shader without colours.
 * getOrCreate reuses a record whose sources match exactly. Otherwise it compiles, links and logs
 * any failure, keeps the record either way, and lists the program's active attributes and
 * uniforms, with value storage reserved per uniform. Each record deletes its GL objects through
 * its own context.
 */
#include "rt2/graphics/nr/ShaderPrograms.h"

#include "rt2/core/Log.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko::nr {

namespace {

// Positions are in target pixels, y down: projectionVector is (width / 2, -height / 2).
const char* const kVertexShader = R"(attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec4 aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
varying vec4 vColor;
void main(void) {
    gl_Position = vec4((aVertexPosition / projectionVector) + vec2(-1.0, 1.0), 0.0, 1.0);
    vTextureCoord = aTextureCoord;
    vColor = aColor;
}
)";

// The texel times the vertex colour, which carries tint and alpha.
const char* const kTexture = R"(precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
void main(void) {
    gl_FragColor = texture2D(uSampler, vTextureCoord) * vColor;
}
)";

// The texture program without vertex colours (ShaderProgramCache::plainTexture).
const char* const kPlainVertexShader = R"(attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
void main(void) {
    gl_Position = vec4((aVertexPosition / projectionVector) + vec2(-1.0, 1.0), 0.0, 1.0);
    vTextureCoord = aTextureCoord;
}
)";

// Outputs the texel unchanged. It declares no vColor, so it pairs only with kPlainVertexShader.
const char* const kPlainTexture = R"(precision lowp float;
varying vec2 vTextureCoord;
uniform sampler2D uSampler;
void main(void) {
    gl_FragColor = texture2D(uSampler, vTextureCoord);
}
)";

// Colours are premultiplied: the matrix works on straight colour, then the result is
// premultiplied again.
const char* const kColorTransform = R"(precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform mat4 matrix;
uniform vec4 colorAdd;
void main(void) {
    vec4 t = texture2D(uSampler, vTextureCoord);
    if (t.a > 0.0) {
        t.rgb /= t.a;
    }
    vec4 c = clamp(t * matrix + colorAdd, 0.0, 1.0);
    gl_FragColor = vColor * vec4(c.rgb * c.a, c.a);
}
)";

// A Gaussian along `blur` (pixels; one of x and y is zero), one tap per pixel of the reach (at
// most 32 each side; a longer reach spaces them out and linear filtering fills between), less
// its value a tap past the reach, where it is three sigmas out: a blurred edge fades to nothing
// at the end of the node's padding (equal weights would stop in a step there, a faint rectangle
// around the node) and the padding's outermost pixel still gets its share.
const char* const kBlur = R"(precision mediump float;
varying vec2 vTextureCoord;
uniform sampler2D uSampler;
uniform vec2 blur;
uniform vec2 uTextureSize;
void main(void) {
    float reach = max(abs(blur.x), abs(blur.y));
    if (reach <= 0.0) {
        gl_FragColor = texture2D(uSampler, vTextureCoord);
        return;
    }
    float taps = min(ceil(reach), 32.0);
    vec2 step = blur / uTextureSize / taps;
    float tail = exp(-4.5);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    // From -taps to taps: the loop ends where the taps do, so a short reach costs a few taps.
    for (int i = 0; i <= 64; i++) {
        float t = float(i) - taps;
        if (t > taps)
            break;
        float u = 3.0 * t / (taps + 1.0);
        float weight = exp(-0.5 * u * u) - tail;
        sum += weight * texture2D(uSampler, vTextureCoord + t * step);
        total += weight;
    }
    gl_FragColor = sum / total;
}
)";

// Samples the alpha around each pixel on 12 directions, 7 steps each. The steps use weights 6 down
// to 0, so the outermost step adds nothing. The start angle of the circle is turned per fragment
// by a pseudo-random value of gl_FragCoord. dist and angle shift the whole pattern. inner switches
// between an outer glow (the covered share of the samples) and an inner glow (the uncovered share,
// times the pixel's alpha). The pixel's own colour is un-premultiplied with alpha floored at
// 0.0001, so a transparent pixel divides by no zero. The result is premultiplied again.
const char* const kGlow = R"(precision highp float;
varying vec2 vTextureCoord;
uniform sampler2D uSampler;
uniform float dist;
uniform float angle;
uniform vec4 color;
uniform float alpha;
uniform float blurX;
uniform float blurY;
uniform float strength;
uniform float inner;
uniform float knockout;
uniform float hideObject;
uniform vec2 uTextureSize;
float random(vec3 scale, float seed) {
    return fract(sin(dot(gl_FragCoord.xyz + seed, scale)) * 43758.5453 + seed);
}
void main(void) {
    vec2 px = vec2(1.0 / uTextureSize.x, 1.0 / uTextureSize.y);
    const float linearSamplingTimes = 7.0;
    const float circleSamplingTimes = 12.0;
    vec4 ownColor = texture2D(uSampler, vTextureCoord);
    vec4 curColor;
    float totalAlpha = 0.0;
    float maxTotalAlpha = 0.0;
    float offsetX = dist * cos(angle) * px.x;
    float offsetY = dist * sin(angle) * px.y;
    const float PI = 3.14159265358979323846264;
    float cosAngle;
    float sinAngle;
    float offset = PI * 2.0 / circleSamplingTimes * random(vec3(12.9898, 78.233, 151.7182), 0.0);
    float stepX = blurX * px.x / linearSamplingTimes;
    float stepY = blurY * px.y / linearSamplingTimes;
    for (float a = 0.0; a <= PI * 2.0; a += PI * 2.0 / circleSamplingTimes) {
        cosAngle = cos(a + offset);
        sinAngle = sin(a + offset);
        for (float i = 1.0; i <= linearSamplingTimes; i++) {
            curColor = texture2D(uSampler, vec2(vTextureCoord.x + cosAngle * stepX * i - offsetX,
                vTextureCoord.y + sinAngle * stepY * i + offsetY));
            totalAlpha += (linearSamplingTimes - i) * curColor.a;
            maxTotalAlpha += (linearSamplingTimes - i);
        }
    }
    ownColor.a = max(ownColor.a, 0.0001);
    ownColor.rgb = ownColor.rgb / ownColor.a;
    float outerGlowAlpha = (totalAlpha / maxTotalAlpha) * strength * alpha * (1.0 - inner)
        * max(min(hideObject, knockout), 1.0 - ownColor.a);
    float innerGlowAlpha = ((maxTotalAlpha - totalAlpha) / maxTotalAlpha) * strength * alpha * inner * ownColor.a;
    ownColor.a = max(ownColor.a * knockout * (1.0 - hideObject), 0.0001);
    vec3 mix1 = mix(ownColor.rgb, color.rgb, innerGlowAlpha / (innerGlowAlpha + ownColor.a));
    vec3 mix2 = mix(mix1, color.rgb, outerGlowAlpha / (innerGlowAlpha + ownColor.a + outerGlowAlpha));
    float resultAlpha = min(ownColor.a + outerGlowAlpha + innerGlowAlpha, 1.0);
    gl_FragColor = vec4(mix2 * resultAlpha, resultAlpha);
}
)";

// Alpha comes from the red channel of a separate mask texture. Mask values below 0.0039 discard
// the fragment. The texture's colour is premultiplied by the mask alpha, then tinted by the vertex
// colour.
const char* const kEtcAlpha = R"(precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
void main(void) {
    float alpha = texture2D(uSamplerAlphaMask, vTextureCoord).r;
    if (alpha < 0.0039) {
        discard;
    }
    vec4 t = texture2D(uSampler, vTextureCoord);
    gl_FragColor = vec4(t.rgb * alpha, alpha) * vColor;
}
)";

// As colorTransform, but the output alpha is the mask's: the texel's own alpha is used only to
// un-premultiply before the matrix, and c.a does not reach the output.
const char* const kColorTransformEtcAlpha = R"(precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
uniform mat4 matrix;
uniform vec4 colorAdd;
void main(void) {
    float alpha = texture2D(uSamplerAlphaMask, vTextureCoord).r;
    if (alpha < 0.0039) {
        discard;
    }
    vec4 t = texture2D(uSampler, vTextureCoord);
    if (t.a > 0.0) {
        t.rgb /= t.a;
    }
    vec4 c = clamp(t * matrix + colorAdd, 0.0, 1.0);
    gl_FragColor = vec4(c.rgb * alpha, alpha) * vColor;
}
)";

// Plain vertex colour; the texture coordinates pass through unused.
const char* const kPrimitive = R"(precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
void main(void) {
    gl_FragColor = vColor;
}
)";

// shaderSource indexes this table by the ShaderIndex value, so the entries follow its order. Each
// name becomes the name of the program record, which the link-error log shows.
const ShaderSource kShaders[kShaderCount] = {
    { "texture", kTexture },
    { "colorTransform", kColorTransform },
    { "blur", kBlur },
    { "glow", kGlow },
    { "etc_alpha", kEtcAlpha },
    { "colorTransform_etc_alpha", kColorTransformEtcAlpha },
    { "primitive", kPrimitive },
};

// GL's component count of a uniform type; 0 for the types the renderer does not set.
int componentCount(GLenum type)
{
    // Samplers count as one int. Types not listed, such as GL_FLOAT_MAT2, give 0, so their uniform
    // gets no reserved storage.
    switch (type) {
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    default:
        return 0;
    }
}

} // namespace

const char* rendererVertexShader()
{
    // The vertex shader every program in the table is linked with.
    return kVertexShader;
}

const ShaderSource& shaderSource(ShaderIndex index)
{
    return kShaders[static_cast<int>(index)];
}

int32_t shaderSourceHash(std::string_view source)
{
    // h = h * 131 + c, wrapping modulo 2^32. Each char is sign-extended first, so bytes of 0x80
    // and above add negative values. For example, "ab" gives 97 * 131 + 98 = 12805.
    uint32_t h = 0;
    for (char c : source)
        h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return static_cast<int32_t>(h);
}

ProgramRecord::~ProgramRecord()
{
    // A record never given a context deletes nothing.
    if (!context)
        return;
    if (vertexShader)
        context->deleteShader(vertexShader.get());
    if (fragmentShader)
        context->deleteShader(fragmentShader.get());
    if (program)
        context->deleteProgram(program.get());
}

ShaderProgramCache::ShaderProgramCache(WebGLRenderingContext* context)
    : m_context(context)
{
    // The counter is function-local and shared by every cache, so the first cache gets generation
    // 1 and each later one a new number.
    static uint64_t s_generations = 0;
    m_generation = ++s_generations;
}

ShaderProgramCache::~ShaderProgramCache() = default;

ProgramRecord* ShaderProgramCache::getProgram(ShaderIndex index)
{
    // A reference to the slot, so the assignment below fills the cache entry. Two indices whose
    // sources are the same end up with one shared record.
    ProgramRecord*& slot = m_byIndex[static_cast<size_t>(index)];
    if (!slot) {
        const ShaderSource& source = shaderSource(index);
        slot = getOrCreate(source.name, kVertexShader, source.fragment);
    }
    return slot;
}

ProgramRecord* ShaderProgramCache::plainTexture()
{
    // Cached apart from the table slots, since it has its own vertex shader.
    if (!m_plainTexture)
        m_plainTexture = getOrCreate("texture_plain", kPlainVertexShader, kPlainTexture);
    return m_plainTexture;
}

ProgramRecord* ShaderProgramCache::getOrCreate(
    std::string_view name, std::string_view vertexSource, std::string_view fragmentSource)
{
    // The hashes only reject mismatches quickly. The full text comparison decides, so a hash
    // collision cannot return the wrong program.
    const int32_t vertexHash = shaderSourceHash(vertexSource);
    const int32_t fragmentHash = shaderSourceHash(fragmentSource);
    for (const auto& record : m_programs) {
        if (record->vertexHash == vertexHash && record->fragmentHash == fragmentHash
            && record->vertexSource == vertexSource && record->fragmentSource == fragmentSource)
            return record.get();
    }

    auto record = std::make_unique<ProgramRecord>();
    // A cache needs a context: it is dereferenced here.
    WebGLRenderingContext& gl = *m_context;
    record->context = m_context;
    record->name.assign(name);
    record->vertexSource.assign(vertexSource);
    record->fragmentSource.assign(fragmentSource);
    record->vertexHash = vertexHash;
    record->fragmentHash = fragmentHash;

    // A failed compile is logged and the shader is returned anyway. The program is still linked
    // and the record cached, so later lookups find it and do not retry.
    auto compile = [&gl](GLenum type, const std::string& source) {
        ObjectRef<WebGLShader> shader = gl.createShader(type);
        gl.shaderSource(shader.get(), source);
        gl.compileShader(shader.get());
        if (!gl.getShaderParameter(shader.get(), GL_COMPILE_STATUS)) {
            // One text for both kinds, as the renderer has always logged it.
            logPrint(LOG_ERROR, "%s%s", "ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: ",
                gl.getShaderInfoLog(shader.get()).c_str());
        }
        return shader;
    };
    // The vertex shader is compiled before the fragment shader, so their error logs appear in that
    // order.
    record->vertexShader = compile(GL_VERTEX_SHADER, record->vertexSource);
    record->fragmentShader = compile(GL_FRAGMENT_SHADER, record->fragmentSource);
    record->program = gl.createProgram();
    gl.attachShader(record->program.get(), record->vertexShader.get());
    gl.attachShader(record->program.get(), record->fragmentShader.get());
    gl.linkProgram(record->program.get());
    // A link failure is logged under the program's name; the record is kept all the same.
    if (!gl.getProgramParameter(record->program.get(), GL_LINK_STATUS)) {
        logPrint(LOG_ERROR, "ERROR::SHADER(%s)::PROGRAM::LINKING_FAILED::%s", record->name.c_str(),
            gl.getProgramInfoLog(record->program.get()).c_str());
    }

    // Each active attribute is stored with its location; an index whose query fails is skipped.
    const GLint attributeCount = gl.getProgramParameter(record->program.get(), GL_ACTIVE_ATTRIBUTES);
    for (GLint i = 0; i < attributeCount; ++i) {
        GLState::ActiveInfo info;
        if (!gl.getActiveAttrib(record->program.get(), static_cast<GLuint>(i), info))
            continue;
        record->attributes.push_back({ info.name, gl.getAttribLocation(record->program.get(), info.name) });
    }
    const GLint uniformCount = gl.getProgramParameter(record->program.get(), GL_ACTIVE_UNIFORMS);
    for (GLint i = 0; i < uniformCount; ++i) {
        GLState::ActiveInfo info;
        if (!gl.getActiveUniform(record->program.get(), static_cast<GLuint>(i), info))
            continue;
        ProgramRecord::Uniform uniform;
        // The stored location is what uniformLocation builds from the queried location's number
        // and this program.
        uniform.location = gl.uniformLocation(
            gl.getUniformLocation(record->program.get(), info.name).toNumber(), record->program.get());
        uniform.name = info.name;
        // Arrays are reported as "name[0]" and stored under the bare name: "weights[0]" becomes
        // "weights". A name that is exactly "[0]" is kept as is.
        if (uniform.name.size() > 3 && uniform.name.ends_with("[0]"))
            uniform.name.resize(uniform.name.size() - 3);
        uniform.type = info.type;
        // Size is at least 1, and capacity is size times components: a mat4 gets 16 and a vec2[4]
        // gets 8.
        uniform.size = info.size > 0 ? info.size : 1;
        uniform.capacity = static_cast<size_t>(uniform.size) * static_cast<size_t>(componentCount(info.type));
        // Both vectors are reserved, so a float or an int setter fills up to capacity without
        // reallocating.
        uniform.floats.reserve(uniform.capacity);
        uniform.ints.reserve(uniform.capacity);
        record->uniforms.push_back(std::move(uniform));
    }
    // The record lives on the heap behind a unique_ptr, so the pointer returned stays valid as
    // m_programs grows, for as long as the cache exists.
    m_programs.push_back(std::move(record));
    return m_programs.back().get();
}

} // namespace vesko::nr
