#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/WindowPixels.h"

namespace platform {

class X11WindowImage;

// A desktop window's EGL surface, on the display of the window system (see useGLWindowSystem),
// that shows the screen's renderbuffer: a context of its own, in the share group of the context
// that presents, scales the renderbuffer into the window with GL
// (keeping its aspect, black bars beside it), lays an overlay picture over it and swaps. The
// presenting context and its state are untouched: the surface makes its context current for the
// while and the caller's again afterwards. Where the X server shares memory with this process,
// the window's picture is made in that memory and put into the window from there instead of
// swapped: a software GL's swap reads it back just the same and then sends it through the
// server's socket, which costs more than a small game's frame. A screen shown at its size or at
// half of it (the usual window of a screen of two pixels a point) is read back once and shrunk
// on the CPU as it is copied, with the overlay shrunk once and laid over it there; any other
// scale is drawn by GL into a texture of the window's size and read from it. Main thread only.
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

    // Puts what the window showed last into it again if the server lost it (the window was
    // mapped after it, or uncovered); false when nothing was put.
    bool showExposed();

    // Frames shown (tests).
    int presentCount() const { return m_presentCount; }

private:
    GLWindowSurface() = default;
    bool makeContext(EGLContext shareWith);
    // `topRowFirst`: the target's first row is the window's top (the picture read back for the
    // shared image), not its bottom.
    void drawOverlay(int x, int y, int width, int height, bool topRowFirst);
    // Draws the window's picture into m_shownFramebuffer, top row first, and puts it into the
    // window through the shared image; false when it could not.
    bool putThroughSharedImage(GLuint renderbuffer, int width, int height);
    // Reads the renderbuffer straight into the shared image's `pixels` (of the window's size),
    // shrunk on the way by `factor` (the screen shown at its size or half of it, which fits the
    // window), and puts it into the window; false when it could not.
    bool putShrunk(GLuint renderbuffer, int width, int height, int factor, uint8_t* pixels, int windowWidth,
        int windowHeight);
    // Lays the views over the frame last shrunk, in the image's `pixels`, and puts it into the
    // window.
    bool putKeptFrame(uint8_t* pixels);
    void uploadOverlayTexture();
    // Reads pixels of the window's picture drawn by GL (m_shownFramebuffer) as B, G, R, A.
    void readShown(int x, int y, int width, int height, uint8_t* target);
    // Makes m_windowOverlay, the views' picture at the size the kept frame is shown at; a
    // context of the surface is current. False when it could not.
    bool makeWindowOverlay(int x, int top, int shownWidth, int shownHeight);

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
    // The overlay as given, kept for the texture (made or remade with a context) and for the
    // shrunk copy laid over the shared image.
    std::vector<uint8_t> m_overlay;
    int m_overlayWidth { 0 };
    int m_overlayHeight { 0 };
    bool m_overlayTextureStale { false };
    int m_overlayTextureWidth { 0 };
    int m_overlayTextureHeight { 0 };
    // The overlay at the size the kept frame is shown at, shrunk on the CPU by
    // m_windowOverlayFactor or scaled by GL (0); empty when not made yet.
    WindowOverlay m_windowOverlay;
    int m_windowOverlayFactor { 0 };
    GLuint m_lastRenderbuffer { 0 };
    int m_lastWidth { 0 };
    int m_lastHeight { 0 };
    int m_presentCount { 0 };
    // The shared image and the texture of the window's size the picture is drawn into for it
    // (B, G, R, A where GL has that format, so that reading it back is a copy).
    std::unique_ptr<X11WindowImage> m_image;
    GLuint m_shownTexture { 0 };
    GLuint m_shownFramebuffer { 0 };
    int m_shownWidth { 0 };
    int m_shownHeight { 0 };
    bool m_readsBgra { false };
    // Rows of the renderbuffer read at a time when it is shrunk on the CPU, few enough to stay
    // in the cache until they are shrunk.
    std::vector<uint8_t> m_strip;
    // The frame last shown, for showing it again under other views: in the image itself while
    // no views are over it, else in m_frame (of the window's size, bars and all).
    struct KeptFrame {
        bool valid { false };
        bool inImage { false };
        // 1 or 2 for a frame shrunk on the CPU by that; 0 for one scaled by GL.
        int factor { 1 };
        // The renderbuffer's size and the window's.
        int width { 0 };
        int height { 0 };
        int windowWidth { 0 };
        int windowHeight { 0 };
    };
    KeptFrame m_kept;
    std::vector<uint8_t> m_frame;
    // The renderbuffer whose read format was asked and whether GL reads it as B, G, R, A.
    GLuint m_readFormatOf { 0 };
    bool m_renderbufferReadsBgra { false };
};

} // namespace platform
