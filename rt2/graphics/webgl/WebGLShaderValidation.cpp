// The shading-language validation of scripts' shaders: OpenGL ES Shading Language 1.00 as
// WebGL restricts it (https://registry.khronos.org/webgl/specs/1.0/#4.3). What WebGL adds to
// the language's lexical rules (the characters allowed outside comments, identifier lengths,
// reserved names, extensions the script did not enable) is checked here; the language itself,
// with the limits of its Appendix A and the bounds that keep the compilers safe, by
// checkShaderSource (WebGLShaderValidator.h).

#include <string>

#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/graphics/webgl/WebGLShaderValidator.h"

namespace vesko {

namespace {

// https://registry.khronos.org/webgl/specs/1.0/#6.19 (since WebGL 1.0.3: 256 characters);
// WebGL 2.0 allows 1024.
constexpr size_t kMaxIdentifierLength = 256;
constexpr size_t kMaxIdentifierLength2 = 1024;

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The characters of the language's character set (section 3.1) besides letters, digits and
// the underscore.
bool isLanguageChar(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '.':
    case '+':
    case '-':
    case '/':
    case '*':
    case '%':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '^':
    case '|':
    case '&':
    case '~':
    case '=':
    case '!':
    case ':':
    case ';':
    case ',':
    case '?':
    case '#':
        return true;
    default:
        return isIdentifierChar(c);
    }
}

// Names of GL extensions as the shading language sees them (directives and macros).
bool isExtensionName(std::string_view identifier)
{
    static constexpr std::string_view kVendors[] = { "GL_OES_", "GL_EXT_", "GL_ARB_", "GL_NV_", "GL_ANGLE_",
        "GL_KHR_", "GL_MESA_", "GL_AMD_", "GL_APPLE_", "GL_INTEL_", "GL_ARM_", "GL_IMG_", "GL_QCOM_" };
    for (std::string_view vendor : kVendors) {
        if (identifier.substr(0, vendor.size()) == vendor)
            return true;
    }
    return false;
}

// Whether the line that `at` lies on is an #extension directive that requires its extension.
// Only "require" of an extension the shader cannot have is an error; "enable" and "warn" of one
// draw a warning and go on, as the shading language has it (engines enable extensions they
// only use behind their macros in every shader they build).
bool isRequiringDirective(const std::string& source, size_t at)
{
    size_t start = source.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = source.find('\n', at);
    if (end == std::string::npos)
        end = source.size();
    const std::string_view line(source.data() + start, end - start);
    const size_t hash = line.find_first_not_of(" \t\r");
    if (hash == std::string_view::npos || line[hash] != '#')
        return false;
    const size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string_view::npos || line.substr(word, 9) != "extension")
        return false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return true;
    const size_t behaviour = line.find_first_not_of(" \t", colon + 1);
    return behaviour == std::string_view::npos || line.substr(behaviour, 7) == "require";
}

// `source` with its lines continued by a backslash at their end joined, as browsers read both
// GLSL ES 1.00 and 3.00: the line breaks taken out follow the joined line, so that the lines
// after it keep their numbers. A backslash at the very end of the source stays (and is refused
// outside a comment, as in browsers).
std::string joinContinuedLines(const std::string& source)
{
    if (source.find('\\') == std::string::npos)
        return source;
    std::string out;
    out.reserve(source.size());
    size_t joined = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\' && i + 1 < source.size() && (source[i + 1] == '\n' || source[i + 1] == '\r')) {
            i += source[i + 1] == '\r' && i + 2 < source.size() && source[i + 2] == '\n' ? 2 : 1;
            ++joined;
            continue;
        }
        out += c;
        if (joined && (c == '\n' || (c == '\r' && (i + 1 == source.size() || source[i + 1] != '\n')))) {
            out.append(joined, '\n');
            joined = 0;
        }
    }
    return out;
}

} // namespace

std::string WebGLRenderingContext::shaderSourceForGL(const std::string& original, std::string& error) const
{
    const std::string source = joinContinuedLines(original);
    // AD-HOC: the driver offers more shading-language extensions than the script enabled; a
    // disabled one is renamed where the source names it, so that its macro is not defined
    // for GL (whose compiler then warns of a directive enabling it), and a directive that
    // requires it is refused.
    std::string out;
    out.reserve(source.size());
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        // Comments may hold any characters. They become white space for the compilers (with
        // their line breaks kept, so that lines keep their numbers); a line comment goes on over
        // the lines its backslash joined.
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            const size_t end = source.find('\n', i + 2);
            i = end == std::string::npos ? source.size() : end;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            if (end == std::string::npos) {
                error = "a comment is not closed before the end of the shader";
                return {};
            }
            out += ' ';
            for (size_t at = i + 2; at < end; ++at) {
                if (source[at] == '\n')
                    out += '\n';
            }
            i = end + 2;
            continue;
        }
        if (!isIdentifierStart(c)) {
            if (!isLanguageChar(c)) {
                // Characters outside the language's set are an error only where the
                // preprocessor keeps them (browsers take them in a skipped #if block): a run
                // of them becomes a name the shading-language check looks for once the
                // preprocessor has run (checkShaderSource).
                out += " " + std::string(kOutsideCharacterSet) + " ";
                while (i < source.size() && !isLanguageChar(source[i]) && !isIdentifierStart(source[i]))
                    ++i;
                continue;
            }
            // A number's letters (1.0e5, 0x1F) are no identifier.
            if (c >= '0' && c <= '9') {
                size_t end = i;
                while (end < source.size() && (isIdentifierChar(source[end]) || source[end] == '.'))
                    ++end;
                out.append(source, i, end - i);
                i = end;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < source.size() && isIdentifierChar(source[end]))
            ++end;
        const std::string_view identifier(source.data() + i, end - i);
        if (identifier.size() > (isWebGL2() ? kMaxIdentifierLength2 : kMaxIdentifierLength)) {
            error = isWebGL2() ? "identifier longer than 1024 characters"
                               : "identifier longer than 256 characters";
            return {};
        }
        if (identifier.find("__") != std::string_view::npos && identifier.substr(0, 3) != "GL_"
            && identifier != "__LINE__" && identifier != "__FILE__" && identifier != "__VERSION__") {
            out.append(kPageDoubleUnderscorePrefix);
            for (const char letter : identifier) {
                out += letter;
                if (letter == '_')
                    out += 'u';
            }
            i = end;
            continue;
        }
        if (identifier.substr(0, 6) == "webgl_" || identifier.substr(0, 7) == "_webgl_") {
            // Browsers take the page's own webgl_ names for macros only: checkShaderSource
            // refuses those the preprocessor leaves in the code.
            out.append(kPageReservedPrefix).append(identifier);
            i = end;
            continue;
        }
        bool hidden = isExtensionName(identifier);
        if (identifier == "GL_OES_standard_derivatives")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kStandardDerivatives);
        else if (identifier == "GL_EXT_frag_depth")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kFragDepth);
        else if (identifier == "GL_EXT_shader_texture_lod")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kShaderTextureLod);
        else if (identifier == "GL_EXT_draw_buffers")
            hidden = isWebGL2() || !extensionEnabled(WebGLExtensionRegistry::kDrawBuffers);
        else if (identifier == "GL_NV_shader_noperspective_interpolation")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kShaderNoperspectiveInterpolation);
        else if (identifier == "GL_OES_sample_variables")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kSampleVariables);
        else if (identifier == "GL_OES_shader_multisample_interpolation")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kShaderMultisampleInterpolation);
        else if (identifier == "GL_EXT_blend_func_extended")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kBlendFuncExtended);
        else if (identifier == "GL_ANGLE_multi_draw")
            hidden = !extensionEnabled(WebGLExtensionRegistry::kMultiDraw);
        else if (identifier == "GL_ANGLE_clip_cull_distance")
            hidden = !isWebGL2() || !extensionEnabled(WebGLExtensionRegistry::kClipCullDistance);
        if (hidden) {
            if (isRequiringDirective(source, i)) {
                error = "extension " + std::string(identifier) + " is not enabled";
                return {};
            }
            out += "disabled_";
        }
        // WEBGL_clip_cull_distance's shading-language extension is GL's under another name.
        if (!hidden && identifier == "GL_ANGLE_clip_cull_distance")
            out.append("GL_EXT_clip_cull_distance");
        else
            out.append(identifier);
        i = end;
    }
    return out;
}

WebGLShader::Validation WebGLRenderingContext::validateShaderSource(
    GLenum type, const std::string& source) const
{
    ShaderLimits limits;
    GLState::getIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &limits.vertexUniformVectors);
    GLState::getIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &limits.fragmentUniformVectors);
    // gl_FragData and GLSL ES 3.00's outputs reach as far as the context draws: every colour
    // point in WebGL 2, those of WEBGL_draw_buffers once it is enabled in WebGL 1.
    if (isWebGL2() || extensionEnabled(WebGLExtensionRegistry::kDrawBuffers))
        GLState::getIntegerv(GL_MAX_DRAW_BUFFERS, &limits.drawBuffers);
    limits.drawBuffersExtension = !isWebGL2() && extensionEnabled(WebGLExtensionRegistry::kDrawBuffers);
    limits.clipCullDistance = isWebGL2() && extensionEnabled(WebGLExtensionRegistry::kClipCullDistance);
    if (isWebGL2()) {
        GLState::getIntegerv(GL_MIN_PROGRAM_TEXEL_OFFSET, &limits.minTexelOffset);
        GLState::getIntegerv(GL_MAX_PROGRAM_TEXEL_OFFSET, &limits.maxTexelOffset);
    }
    // WebGL 2.0 takes GLSL ES 3.00 as well, chosen by the source's version line.
    const ShaderRules rules = isWebGL2() ? ShaderRules::WebGL2 : ShaderRules::WebGL1;
    ShaderCheck check = checkShaderSource(type, source, rules, limits);
    WebGLShader::Validation validation;
    validation.validated = true;
    validation.passed = check.passed;
    validation.log = std::move(check.log);
    validation.outputs = std::move(check.outputs);
    validation.deferredGlobals = std::move(check.deferredGlobals);
    validation.expandedSource = std::move(check.expandedSource);
    validation.varyings = std::move(check.varyings);
    validation.blockMembers = std::move(check.blockMembers);
    return validation;
}

} // namespace vesko
