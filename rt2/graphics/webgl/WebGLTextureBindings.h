#pragma once

#include <GLES2/gl2.h>
#include <cstddef>

namespace vesko {

class GLState;
class WebGLTexture;

// The WebGL texture objects bound on the texture units of each GL state mirror. A bound
// texture stays alive while it is bound, even when the script dropped every reference to it:
// deleting its GL texture then would unbind it under the game's feet. The names live in the
// mirror itself; this keeps the counted references next to them, per mirror, per unit, for
// the targets 2D, cube map, 3D and 2D array. Main thread only.
class WebGLTextureBindings {
public:
    // Replaces the reference for `target` (cube faces count as the cube map) on the current
    // mirror's active unit and records the texture's name (0 for null) in the mirror. Other
    // targets are ignored.
    static void bindTextureObject(GLenum target, WebGLTexture* texture);
    // Drops every reference to `texture` in every unit of the current mirror; the recorded
    // names stay.
    static void releaseTextureObject(WebGLTexture* texture);
    // The texture recorded for a unit index and target of the current mirror, or null.
    static WebGLTexture* textureObject(int unit, GLenum target);
    // Drops every reference kept for a mirror that is about to go away.
    static void forgetState(const GLState* state);
    // The number of mirrors with references (for tests).
    static size_t stateCount();
};

} // namespace vesko
