#pragma once

#include <GLES2/gl2.h>
#include <memory>
#include <utility>

namespace vesko {

class CanvasRenderTarget;
class GLContext;

// The one offscreen GL context that every 2D canvas draws through: a child of the main
// context whose framebuffer takes each canvas's colour texture in turn. Until a canvas is
// bound, a 4 x 4 placeholder texture keeps the framebuffer complete.
//
// Counted like the core objects (held through ObjectRef, starting at one reference that the
// creator owns) but never seen by scripts, so it has no wrapper. Always made with new.
class Shared2dContext {
public:
    explicit Shared2dContext(std::unique_ptr<GLContext> context);
    Shared2dContext(const Shared2dContext&) = delete;
    Shared2dContext& operator=(const Shared2dContext&) = delete;

    void retain() { ++m_refCount; }
    // Deletes the context with the last reference.
    void release();
    int refCount() const { return m_refCount; }

    GLContext* glContext() const { return m_context.get(); }
    GLuint placeholderTexture() const { return m_placeholderTexture; }

    // The canvas render target whose framebuffer attachments are bound, or null.
    CanvasRenderTarget* boundTarget() const { return m_boundTarget; }
    void setBoundTarget(CanvasRenderTarget* target) { m_boundTarget = target; }

    // True once, for the first canvas that asks: the one that warms the context's drawing up.
    bool takeWarmUp() { return !std::exchange(m_warmedUp, true); }

private:
    ~Shared2dContext();

    int m_refCount { 1 };
    std::unique_ptr<GLContext> m_context;
    CanvasRenderTarget* m_boundTarget { nullptr };
    GLuint m_placeholderTexture { 0 };
    bool m_warmedUp { false };
};

} // namespace vesko
