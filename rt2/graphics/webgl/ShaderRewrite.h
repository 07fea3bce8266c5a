#pragma once

#include <string>
#include <vector>

namespace vesko {

// Rewrites a shader that passed WebGL's checks into the form GL's compiler takes, as browsers'
// shader translators do for their drivers:
// - `#extension` directives that follow declarations move above the first declaration (GL
//   refuses them "in the middle of a shader"), inside the conditionals they stood in, with a
//   `#line` directive after them so that GL's messages name the lines of the script's source;
// - variables declared without an initialiser, local or global, of a scalar, vector or
//   matrix type start at zero (GL leaves them undefined; browsers zero them).
// - in a vertex shader, the outputs (`out`, `varying`) of such a type start at zero where main
//   begins (a path that does not write one gives zero, as in browsers);
// - the initializers of `deferredGlobals` (globals whose initializers are no constant
//   expressions, which WebGL 1 takes and GL's compiler does not) move to the start of main's
//   body, in their order.
// Lines keep their numbers. A source that needs none of these comes back unchanged.
std::string rewriteShaderForGL(const std::string& source, bool vertexShader = false,
    const std::vector<std::string>& deferredGlobals = {});

// Whether a GLSL ES 1.00 source that passed WebGL's checks uses EXT_shader_texture_lod (its
// functions, directive or macro), which GL's compiler offers in GLSL ES 3.00 only.
bool usesShaderTextureLod(const std::string& source);

// The GLSL ES 1.00 `source` (as rewriteShaderForGL gives it, its later keywords hidden) in GLSL
// ES 3.00, the language of the same meaning that GL's compiler takes the explicit-level lookups
// in: `attribute` and `varying` become `in` and `out`, the texture functions (those of
// EXT_shader_texture_lod too) GLSL ES 3.00's, gl_FragColor and gl_FragData outputs of their own
// (`drawBuffers` of the latter; gl_FragColor goes to all of them where GL_EXT_draw_buffers is
// enabled, as it does in GLSL ES 1.00), gl_FragDepthEXT gl_FragDepth. The `#extension` directives go
// (what they enable is GLSL ES 3.00's own) and the macros they defined stay defined; __VERSION__
// stays 100. Lines keep their numbers.
std::string translateToEssl300(const std::string& source, bool vertexShader, int drawBuffers = 1);
// Whether `source` is translateToEssl300's.
bool isEssl300(const std::string& source);

// The uniform that gives a vertex shader WEBGL_multi_draw's gl_DrawID: the context sets it to
// each draw's index in a multi-draw, and it is 0 for every other draw.
inline constexpr const char* kDrawIdUniform = "webgl_DrawID";
// `source` (past WebGL's lexical checks, WEBGL_multi_draw enabled) for GL's compiler, which does
// not know the extension: each `#extension GL_ANGLE_multi_draw` directive (of a known behaviour)
// becomes empty lines, the extension's macro is defined from the top (named
// webgl_ANGLE_multi_draw in the source) and, in a vertex shader with a directive that enables
// it, the uniform is declared there, whose name gl_DrawID then becomes. Without such a directive
// gl_DrawID stays undeclared, as it must. Macros of the page named as ours are renamed; lines
// keep their numbers.
std::string withDrawIdUniform(const std::string& source, bool vertexShader);

} // namespace vesko
