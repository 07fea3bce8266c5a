#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A desktop window's EGL surface, on the display of the window system (see useGLWindowSystem),
// that shows the screen's renderbuffer without reading it back: a context of its own, in the
// share group of the context that presents, scales the renderbuffer into the window with GL
// (keeping its aspect, black bars beside it), lays an overlay picture over it and swaps. The
// presenting context and its state are untouched: the surface makes its context current for the
// while and the caller's again afterwards. Main thread only.
class GLWindowSurface {
public:
    // The surface of the X window `window` (its id); null with the reason in `error` when the
    // display is not on X11 or EGL gives no surface for the window.
    static std::unique_ptr<GLWindowSurface> create(unsigned long window, std::string& error);
    ~GLWindowSurface();
    GLWindowSurface(const GLWindowSurface&) = delete;
    GLWindowSurface& operator=(const GLWindowSurface&) = delete;

    // What is laid over the screen until it changes: premultiplied RGBA, rows top first, the
    // screen's size in pixels; null for nothing. Copied to a texture now.
    void setOverlay(const uint8_t* rgba, int width, int height);

    // Shows `renderbuffer` (of `width` x `height` pixels, rows bottom first) in the window; a
    // context of its share group is current. False when it could not be shown.
    bool present(GLuint renderbuffer, int width, int height);
    // Shows the renderbuffer presented last again (the overlay changed); false before one.
    bool presentAgain();

    // Frames shown (tests).
    int presentCount() const { return m_presentCount; }

private:
    GLWindowSurface() = default;
    bool makeContext(EGLContext shareWith);
    void drawOverlay(int x, int y, int width, int height);

    EGLDisplay m_display { EGL_NO_DISPLAY };
    EGLSurface m_surface { EGL_NO_SURFACE };
    EGLContext m_context { EGL_NO_CONTEXT };
    // The context whose share group m_context joined.
    EGLContext m_sharedWith { EGL_NO_CONTEXT };
    GLuint m_framebuffer { 0 };
    GLuint m_overlayTexture { 0 };
    GLuint m_program { 0 };
    GLuint m_vertexBuffer { 0 };
    bool m_hasOverlay { false };
    int m_overlayWidth { 0 };
    int m_overlayHeight { 0 };
    // The overlay waiting to go to the texture, kept until the surface's context is current.
    std::unique_ptr<uint8_t[]> m_pendingOverlay;
    bool m_overlayPending { false };
    GLuint m_lastRenderbuffer { 0 };
    int m_lastWidth { 0 };
    int m_lastHeight { 0 };
    int m_presentCount { 0 };
};

} // namespace platform
