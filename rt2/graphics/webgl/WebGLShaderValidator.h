#pragma once

#include <GLES2/gl2.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// Which WebGL's shading-language rules a shader is checked against. WebGL 1 takes GLSL ES 1.00
// only; WebGL 2 takes 1.00, or 3.00 for a source that starts with `#version 300 es`.
enum class ShaderRules { WebGL1, WebGL2 };

// The context's limits that a shader's declarations must fit.
struct ShaderLimits {
    // MAX_VERTEX_UNIFORM_VECTORS and MAX_FRAGMENT_UNIFORM_VECTORS: the rows of four components
    // that the uniforms of a shader of that type may fill, packed as GLSL ES 1.00's Appendix A
    // packs them.
    int vertexUniformVectors { 128 };
    int fragmentUniformVectors { 16 };
    // MAX_DRAW_BUFFERS: the size of gl_FragData, and the fragment outputs of GLSL ES 3.00.
    int drawBuffers { 1 };
    // WEBGL_draw_buffers is enabled (WebGL 1): GLSL ES 1.00 has its GL_EXT_draw_buffers macro.
    bool drawBuffersExtension { false };
    // WEBGL_clip_cull_distance is enabled (WebGL 2): GLSL ES 3.00 has GL_EXT_clip_cull_distance's
    // macro (the context gives the extension's directive that name).
    bool clipCullDistance { false };
    // MIN_PROGRAM_TEXEL_OFFSET and MAX_PROGRAM_TEXEL_OFFSET: the constant offsets of GLSL ES
    // 3.00's texture lookups.
    int minTexelOffset { -8 };
    int maxTexelOffset { 7 };
};

// The bounds that keep every later stage safe (glslang's front end, GL's compiler and linker):
// past them a shader is refused with a compile error, as browsers refuse it.
struct ShaderBounds {
    // Tokens of the source once its macros are expanded: what glslang and GL's compiler get
    // through within the time and memory a shader may take (a `1.0+1.0+...` of 30,000 terms
    // is 60,000 tokens; the largest engine shaders, a few tens of thousands).
    static constexpr size_t kMaxTokens = 200'000;
    // Macro calls nested in the arguments of macro calls.
    static constexpr int kMaxMacroNesting = 64;
    // Operations nested in one expression (browsers: "Expression too complex").
    static constexpr int kMaxExpressionDepth = 256;
    // Functions in the longest chain of calls, main included.
    static constexpr int kMaxCallDepth = 256;
    // Nodes of main once every call is replaced by the called function's body, as GL's linker
    // inlines them.
    static constexpr size_t kMaxInlinedNodes = 1'000'000;
    // Bytes of one variable of the shader's own (local or global, not a uniform), each
    // element padded to four components (browsers refuse a float[100000], take a float[10000]).
    static constexpr size_t kMaxVariableBytes = size_t(1) << 20;
};

// The name that stands in a shader's source for characters outside the shading language's
// set, put there by WebGL's lexical pass: where it survives the preprocessor, the shader is
// refused.
inline constexpr const char* kOutsideCharacterSet = "vesko_outside_character_set";

// The prefix WebGL's lexical pass puts before a page's own names that begin with webgl_ or
// _webgl_: browsers take such names for macros but for nothing the preprocessor leaves in the
// shader (where it survives, the shader is refused), and under the prefix a page's macro never
// meets a webgl_ name the runtime's rewrites write. (No underscore ends it: _webgl_ names would
// hold two in a row, which GLSL ES 1.00 reserves.)
inline constexpr std::string_view kPageReservedPrefix = "webgl_page";

// The prefix WebGL's lexical pass puts before a page's names with two underscores in a row (each
// underscore written "_u" after it, which keeps no two in a row): reserved in the language,
// they are taken for macros, as in browsers, but refused where the preprocessor leaves one.
inline constexpr std::string_view kPageDoubleUnderscorePrefix = "webgl_dunder";

// The colour outputs of a fragment shader that passed: which draw buffers it writes and in
// which type (GL_FLOAT, GL_INT or GL_UNSIGNED_INT).
struct FragmentOutput {
    int location { 0 };
    // Draw buffers from `location` on (an array output takes one per element).
    int count { 1 };
    GLenum baseType { GL_FLOAT };
    // Whether the shader gave its location (layout(location = n)).
    bool explicitLocation { false };
    // 1 for the second colour of dual-source blending (layout(index = 1),
    // gl_SecondaryFragColorEXT, gl_SecondaryFragDataEXT).
    int index { 0 };
};

// A variable as GLSL ES 1.00 Appendix A.7 packs it into rows of four components: the rows it
// takes (an array's elements and a matrix's columns each take their own) and the components
// of each row it fills (a mat2 fills whole rows).
struct PackedVariable {
    int rows { 1 };
    int columns { 4 };
};

// Whether the variables fit `available` rows of four components, placed as Appendix A.7
// places them (the algorithm WebGL holds uniforms and varyings to).
bool packsIntoRows(std::vector<PackedVariable> variables, int available);

// A varying of a shader in GLSL ES 1.00: its name, how it packs, and whether the shader's code
// reads or writes it.
struct ShaderVarying {
    std::string name;
    PackedVariable packing;
    bool used { false };
};

// The varyings a link of these two shaders must fit into `vectors` (MAX_VARYING_VECTORS):
// those both declare and the fragment shader uses, as browsers count them. Whether they pack.
bool varyingsPack(
    const std::vector<ShaderVarying>& vertex, const std::vector<ShaderVarying>& fragment, int vectors);

// A member of a uniform block of a GLSL ES 3.00 shader, named `Block.member` (nested
// structure fields as `Block.member.field`), and its precision (glslang's numbering: 0 none,
// 1 low, 2 medium, 3 high).
struct BlockMemberPrecision {
    std::string name;
    int precision { 0 };
};

// The first member of a uniform block that two shaders declare with different precisions, or
// an empty name (WebGL 2 fails such a link; GL's linker need not).
std::string blockPrecisionMismatch(
    const std::vector<BlockMemberPrecision>& vertex, const std::vector<BlockMemberPrecision>& fragment);

struct ShaderCheck {
    bool passed { false };
    // The compile log of a refused shader: glslang's, or one line of why it was refused.
    std::string log;
    // Fragment shaders only: gl_FragColor writes draw buffer 0 (all of them where the shader
    // enables GL_EXT_draw_buffers), gl_FragData all of them.
    std::vector<FragmentOutput> outputs;
    // The globals whose initializers are no constant expressions, which WebGL 1 takes and GL's
    // compiler for the language does not: they are assigned at the start of main instead.
    std::vector<std::string> deferredGlobals;
    // When not empty, the source with its macros expanded ahead, which GL compiles instead of
    // the page's: the later preprocessors do not finish on some sources browsers take.
    std::string expandedSource;
    // GLSL ES 1.00: the varyings the shader declares.
    std::vector<ShaderVarying> varyings;
    // GLSL ES 3.00: the members of its uniform blocks.
    std::vector<BlockMemberPrecision> blockMembers;
};

// Names GLSL ES 1.00 leaves to a shader's own use that later languages (desktop GLSL, GLSL ES
// 3.00) made keywords or built-in functions, which glslang's and GL's compilers for ES 1.00
// refuse in places and a shader translated into GLSL ES 3.00 may not declare: in an
// ES 1.00 source they are renamed, whole words only, into reserved webgl_ names (which no
// page's shader can use itself), as browsers' translators rename a shader's names. `length`
// stays where it calls the built-in function. A GLSL ES 3.00 source comes back unchanged.
std::string hideLaterKeywords(const std::string& source);
// `source` with every whole word `word` replaced by `replacement` (a built-in constant whose
// value WebGL sets lower than GL's, such as gl_MaxDrawBuffers).
std::string replaceWord(const std::string& source, std::string_view word, std::string_view replacement);

// The name of a program's variable as GL knows it, for the page's name of it (each part of
// `s.filter[2].active` renamed as hideLaterKeywords renames), and back.
std::string glVariableName(const std::string& pageName);
std::string pageVariableName(const std::string& glName);

// Checks a script's shader source (after WebGL's lexical rules) against the shading language
// of `rules` with `limits`, through glslang's front end run on a stack of its own
// (ShaderStack.h), with ShaderBounds applied before and after it.
ShaderCheck checkShaderSource(
    GLenum type, const std::string& source, ShaderRules rules, const ShaderLimits& limits);

} // namespace vesko
