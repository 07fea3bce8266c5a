#pragma once

#include <GLES2/gl2.h>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/Shared2dContext.h"

namespace vesko {

class GLContext;
class NativeContext;

// The offscreen colour texture one 2D canvas draws into. Every 2D canvas renders through the
// one framebuffer of the shared 2D GL context, with that context's stencil renderbuffer: a
// target attaches its texture when bound, so switching canvases costs one re-attachment. The
// stencil may hold another canvas's marks: the vector renderer clears it in a frame that uses
// it, so frames that do not (and binds only to read or copy pixels) leave it alone, which a
// software rasteriser would otherwise clear in full each time. The size is clamped to the device's texture
// limit; the attachments are rebuilt (and the contents cleared to transparent black) at the first bind after
// a size change.
//
// The vector renderer puts canvas row 0 at the bottom of the GL image, so glReadPixels yields
// canvas rows top first and the present of a 2D main canvas asks the drawing buffer to flip.
// Main thread only, with the shared 2D GL context current.
class CanvasRenderTarget {
public:
    CanvasRenderTarget(NativeContext* context, Shared2dContext* shared, int id);
    ~CanvasRenderTarget();
    CanvasRenderTarget(const CanvasRenderTarget&) = delete;
    CanvasRenderTarget& operator=(const CanvasRenderTarget&) = delete;

    // Negative sides change nothing; sides above the limit are clamped with a warning; a side
    // of 0 becomes 1.
    void resize(int width, int height);
    // Rebuilds the attachments when the size changed; true when it did.
    bool rebuild();
    // Makes the target the framebuffer's colour attachment, with the shared stencil buffer as it
    // is and the viewport at the target's size.
    void bind();

    // Draws into `texture` from now on; the target's own texture, if any, is deleted. The next
    // bind reallocates it at the target's size and clears it.
    void adoptColorTexture(GLuint texture);
    // Gives the colour texture up to the caller (0 when there is none) and detaches it; the next
    // bind makes a fresh one.
    GLuint releaseColorTexture();

    int id() const { return m_id; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isDirty() const { return m_dirty; }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint colorTexture() const { return m_colorTexture; }
    GLuint stencilRenderbuffer() const { return m_stencilRenderbuffer; }
    GLContext* glContext() const { return m_glContext; }

private:
    NativeContext* m_nativeContext;
    ObjectRef<Shared2dContext> m_shared;
    GLContext* m_glContext;
    int m_id;
    int m_width { 300 };
    int m_height { 150 };
    bool m_dirty { true };
    GLuint m_framebuffer { 0 };
    GLuint m_colorTexture { 0 };
    GLuint m_stencilRenderbuffer { 0 };
};

} // namespace vesko
