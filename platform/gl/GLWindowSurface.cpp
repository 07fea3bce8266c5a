#include "platform/gl/GLWindowSurface.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gl/GLPlatform.h"
#include "platform/gl/X11WindowImage.h"
#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

// The caller's current context and surfaces, made current again when this ends.
class CurrentContext {
public:
    CurrentContext()
        : m_display(eglGetCurrentDisplay())
        , m_context(eglGetCurrentContext())
        , m_draw(eglGetCurrentSurface(EGL_DRAW))
        , m_read(eglGetCurrentSurface(EGL_READ))
    {
    }
    ~CurrentContext()
    {
        if (m_context == EGL_NO_CONTEXT)
            eglMakeCurrent(glDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        else
            eglMakeCurrent(m_display, m_draw, m_read, m_context);
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

    EGLContext context() const { return m_context; }

private:
    EGLDisplay m_display;
    EGLContext m_context;
    EGLSurface m_draw;
    EGLSurface m_read;
};

constexpr const char* kVertexShader = R"(
attribute vec4 corner;
varying vec2 texCoord;
void main() {
    texCoord = corner.zw;
    gl_Position = vec4(corner.xy, 0.0, 1.0);
})";

constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D picture;
varying vec2 texCoord;
void main() {
    gl_FragColor = texture2D(picture, texCoord);
})";

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The size a screen of `width` x `height` pixels is shown at in a window: as large as the window
// allows with its aspect kept.
void shownSize(int width, int height, int windowWidth, int windowHeight, int& shownWidth, int& shownHeight)
{
    const double scale
        = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
    shownWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    shownHeight = std::max(1, static_cast<int>(height * scale + 0.5));
}

} // namespace

std::unique_ptr<GLWindowSurface> GLWindowSurface::create(unsigned long window, std::string& error)
{
    if (glWindowSystem() != GLWindowSystem::X11) {
        error = "the GL display is not on the window's display server";
        return nullptr;
    }
    EGLDisplay display = glDisplay();
    const EGLint wanted[] = { EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE };
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 64, &count) || count <= 0) {
        error = "EGL has no configuration for a window";
        return nullptr;
    }
    // A configuration of the window's own visual is the one EGL accepts; the window's visual is
    // not known here, so each is tried in EGL's order (opaque ones first: the window shows no
    // desktop through the game).
    std::stable_sort(configs, configs + count, [display](EGLConfig a, EGLConfig b) {
        EGLint alphaA = 0, alphaB = 0;
        eglGetConfigAttrib(display, a, EGL_ALPHA_SIZE, &alphaA);
        eglGetConfigAttrib(display, b, EGL_ALPHA_SIZE, &alphaB);
        return alphaA < alphaB;
    });
    EGLSurface surface = EGL_NO_SURFACE;
    for (EGLint i = 0; i < count && surface == EGL_NO_SURFACE; ++i)
        surface
            = eglCreateWindowSurface(display, configs[i], static_cast<EGLNativeWindowType>(window), nullptr);
    if (surface == EGL_NO_SURFACE) {
        error = "EGL gives no surface for the window";
        return nullptr;
    }
    std::unique_ptr<GLWindowSurface> made(new GLWindowSurface);
    made->m_display = display;
    made->m_surface = surface;
    std::string imageError;
    made->m_image = X11WindowImage::create(window, imageError);
    if (!made->m_image)
        systemLog("window: frames are swapped through the window's surface (" + imageError + ")");
    return made;
}

GLWindowSurface::~GLWindowSurface()
{
    if (m_context != EGL_NO_CONTEXT) {
        {
            CurrentContext saved;
            if (eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
                glDeleteFramebuffers(1, &m_framebuffer);
                glDeleteFramebuffers(1, &m_shownFramebuffer);
                glDeleteTextures(1, &m_shownTexture);
                glDeleteTextures(1, &m_overlayTexture);
                glDeleteBuffers(1, &m_vertexBuffer);
                glDeleteProgram(m_program);
            }
        }
        eglDestroyContext(m_display, m_context);
    }
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
}

bool GLWindowSurface::makeContext(EGLContext shareWith)
{
    if (m_context != EGL_NO_CONTEXT && m_sharedWith == shareWith)
        return true;
    if (m_context != EGL_NO_CONTEXT) {
        // Another share group presents now (a new runtime): the old one's objects go with the
        // old context.
        eglDestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
        m_framebuffer = m_overlayTexture = m_program = m_vertexBuffer = 0;
        m_shownFramebuffer = m_shownTexture = 0;
        m_shownWidth = m_shownHeight = 0;
        // Its overlay texture too: made again from the overlay kept.
        m_overlayTextureStale = m_hasOverlay;
        m_overlayTextureWidth = m_overlayTextureHeight = 0;
        m_readFormatOf = 0;
    }
    m_context = createGLContext(shareWith);
    if (m_context == EGL_NO_CONTEXT)
        return false;
    m_sharedWith = shareWith;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        eglDestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
        return false;
    }
    // The runtime keeps its own pace: a swap never waits for the display's refresh.
    eglSwapInterval(m_display, 0);
    glGenFramebuffers(1, &m_framebuffer);
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    m_program = glCreateProgram();
    if (vertex && fragment) {
        glAttachShader(m_program, vertex);
        glAttachShader(m_program, fragment);
        glBindAttribLocation(m_program, 0, "corner");
        glLinkProgram(m_program);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        systemLog("window: the overlay's shader did not link; views are not shown in the window");
        glDeleteProgram(m_program);
        m_program = 0;
    }
    glGenBuffers(1, &m_vertexBuffer);
    glGenTextures(1, &m_overlayTexture);
    glBindTexture(GL_TEXTURE_2D, m_overlayTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (m_image) {
        // A texture of B, G, R, A bytes reads back into the shared image as a copy; without the
        // format, its bytes are swapped on the way.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const std::string list = extensions ? extensions : "";
        m_readsBgra = list.find("GL_EXT_texture_format_BGRA8888") != std::string::npos
            && list.find("GL_EXT_read_format_bgra") != std::string::npos;
        glGenFramebuffers(1, &m_shownFramebuffer);
        glGenTextures(1, &m_shownTexture);
    }
    return true;
}

void GLWindowSurface::setOverlay(const uint8_t* rgba, int width, int height)
{
    m_hasOverlay = rgba && width > 0 && height > 0;
    m_windowOverlayFactor = 0;
    m_windowOverlay.clear();
    if (!m_hasOverlay) {
        m_overlay = {};
        m_overlayTextureStale = false;
        return;
    }
    // Kept: the texture is made when GL draws it and the shrunk copy when the CPU lays it.
    m_overlay.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    m_overlayWidth = width;
    m_overlayHeight = height;
    m_overlayTextureStale = true;
}

void GLWindowSurface::uploadOverlayTexture()
{
    if (!m_overlayTextureStale)
        return;
    glBindTexture(GL_TEXTURE_2D, m_overlayTexture);
    if (m_overlayWidth == m_overlayTextureWidth && m_overlayHeight == m_overlayTextureHeight)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_overlayWidth, m_overlayHeight, GL_RGBA, GL_UNSIGNED_BYTE,
            m_overlay.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_overlayWidth, m_overlayHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
            m_overlay.data());
    m_overlayTextureWidth = m_overlayWidth;
    m_overlayTextureHeight = m_overlayHeight;
    m_overlayTextureStale = false;
}

void GLWindowSurface::drawOverlay(int x, int y, int width, int height, bool topRowFirst)
{
    if (!m_hasOverlay || !m_program)
        return;
    uploadOverlayTexture();
    // Rows top first: the texture's first row is the window's top, at the target's bottom or,
    // for a picture read back top row first, at its first row.
    static const GLfloat corners[] = { -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0 };
    static const GLfloat topFirstCorners[] = { -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1 };
    glViewport(x, y, width, height);
    glUseProgram(m_program);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, topRowFirst ? topFirstCorners : corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_overlayTexture);
    glEnable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
}

bool GLWindowSurface::present(GLuint renderbuffer, int width, int height)
{
    CurrentContext saved;
    if (renderbuffer == 0 || width <= 0 || height <= 0 || saved.context() == EGL_NO_CONTEXT)
        return false;
    if (saved.context() != m_sharedWith && saved.context() != m_context) {
        if (!makeContext(saved.context()))
            return false;
    } else if (m_context == EGL_NO_CONTEXT) {
        return false;
    }
    // What the presenting context drew is seen by this one once a fence of the presenting
    // context is passed (the switch below flushes it).
    GLsync drawn = saved.context() != m_context ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        if (drawn)
            glDeleteSync(drawn);
        return false;
    }
    if (drawn) {
        glWaitSync(drawn, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(drawn);
    }
    m_lastRenderbuffer = renderbuffer;
    m_lastWidth = width;
    m_lastHeight = height;

    if (m_image) {
        int windowWidth = 0, windowHeight = 0;
        m_image->windowSize(windowWidth, windowHeight);
        if (windowWidth <= 0 || windowHeight <= 0)
            return false;
        if (putThroughSharedImage(renderbuffer, width, height)) {
            ++m_presentCount;
            return true;
        }
        // The shared image failed (the server let go of it): the window's surface from now on.
        systemLog("window: the shared image failed; frames are swapped through the window's surface");
        m_image.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    EGLint windowWidth = 0, windowHeight = 0;
    eglQuerySurface(m_display, m_surface, EGL_WIDTH, &windowWidth);
    eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &windowHeight);
    if (windowWidth <= 0 || windowHeight <= 0)
        return false;
    // The screen keeps its aspect: as large as the window allows, centred.
    int shownWidth = 0, shownHeight = 0;
    shownSize(width, height, windowWidth, windowHeight, shownWidth, shownHeight);
    const int x = (windowWidth - shownWidth) / 2, y = (windowHeight - shownHeight) / 2;

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (shownWidth != windowWidth || shownHeight != windowHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const GLenum filter = shownWidth == width && shownHeight == height ? GL_NEAREST : GL_LINEAR;
    glBlitFramebuffer(
        0, 0, width, height, x, y, x + shownWidth, y + shownHeight, GL_COLOR_BUFFER_BIT, filter);
    drawOverlay(x, y, shownWidth, shownHeight, false);
    const bool swapped = eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
    if (swapped)
        ++m_presentCount;
    return swapped;
}

bool GLWindowSurface::putThroughSharedImage(GLuint renderbuffer, int width, int height)
{
    int windowWidth = 0, windowHeight = 0;
    m_image->windowSize(windowWidth, windowHeight);
    if (windowWidth <= 0 || windowHeight <= 0 || !m_shownFramebuffer || !m_shownTexture)
        return false;
    uint8_t* pixels = m_image->pixels(windowWidth, windowHeight);
    // A new image (the window's size changed) holds no frame; one is kept below if shrunk.
    m_kept.valid = false;
    if (!pixels)
        return false;
    // The screen keeps its aspect: as large as the window allows, centred.
    int shownWidth = 0, shownHeight = 0;
    shownSize(width, height, windowWidth, windowHeight, shownWidth, shownHeight);
    const int x = (windowWidth - shownWidth) / 2, top = (windowHeight - shownHeight) / 2;
    // Shown at its size or at half of it (a screen of two pixels a point, in a window of its
    // size in points), the frame is read once and shrunk on the CPU as it goes into the image:
    // cheaper than GL's scaled blit in a software GL, and the same picture, every pixel the
    // average of the four it covers. The views' picture goes the same way when it is of the
    // frame's size.
    for (int factor : { 1, 2 }) {
        if (shownWidth * factor == width && shownHeight * factor == height
            && (!m_hasOverlay || (m_overlayWidth == width && m_overlayHeight == height)))
            return putShrunk(renderbuffer, width, height, factor, pixels, windowWidth, windowHeight);
    }
    if (windowWidth != m_shownWidth || windowHeight != m_shownHeight) {
        glBindTexture(GL_TEXTURE_2D, m_shownTexture);
        const GLenum format = m_readsBgra ? GL_BGRA_EXT : GL_RGBA;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), windowWidth, windowHeight, 0, format,
            GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, m_shownFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_shownTexture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (!m_readsBgra)
                return false;
            // Not a colour-renderable format here after all: plain RGBA, its bytes swapped.
            m_readsBgra = false;
            glTexImage2D(
                GL_TEXTURE_2D, 0, GL_RGBA, windowWidth, windowHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return false;
        }
        m_shownWidth = windowWidth;
        m_shownHeight = windowHeight;
    }

    // Drawn upside down, the window's top row in the texture's first: read back, its rows are in
    // the order the window's image wants.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_shownFramebuffer);
    glViewport(0, 0, windowWidth, windowHeight);
    if (shownWidth != windowWidth || shownHeight != windowHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const GLenum filter = shownWidth == width && shownHeight == height ? GL_NEAREST : GL_LINEAR;
    glBlitFramebuffer(
        0, 0, width, height, x, top + shownHeight, x + shownWidth, top, GL_COLOR_BUFFER_BIT, filter);
    // The frame is read without the views, kept as a shrunk one is (see putShrunk), and the
    // views are laid over it on the CPU from a picture GL scaled once.
    const size_t imageBytes = static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight) * 4;
    uint8_t* frame = pixels;
    if (m_hasOverlay) {
        m_frame.resize(imageBytes);
        frame = m_frame.data();
    }
    readShown(0, 0, windowWidth, windowHeight, frame);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_kept = { true, false, 0, width, height, windowWidth, windowHeight };
    if (frame != pixels)
        return putKeptFrame(pixels);
    m_kept.inImage = m_image->put();
    return m_kept.inImage;
}

void GLWindowSurface::readShown(int x, int y, int width, int height, uint8_t* target)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shownFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, m_readsBgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, target);
    if (!m_readsBgra) {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
            std::swap(target[i * 4], target[i * 4 + 2]);
    }
}

bool GLWindowSurface::makeWindowOverlay(int x, int top, int shownWidth, int shownHeight)
{
    std::vector<uint8_t> scaled(static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight) * 4);
    if (m_kept.factor != 0) {
        // The views' picture is shrunk as the frame is, once for each drawing of it.
        shrinkPixels(m_overlay.data(), static_cast<ptrdiff_t>(m_overlayWidth) * 4, scaled.data(),
            static_cast<ptrdiff_t>(shownWidth) * 4, shownWidth, shownHeight, m_kept.factor, true);
    } else {
        // Scaled by GL as the frame was: drawn over nothing into the picture of the window's
        // size (rows top first) and read back.
        if (!m_program || !m_shownFramebuffer || m_shownWidth != m_kept.windowWidth
            || m_shownHeight != m_kept.windowHeight)
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, m_shownFramebuffer);
        glViewport(0, 0, m_shownWidth, m_shownHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawOverlay(x, top, shownWidth, shownHeight, true);
        readShown(x, top, shownWidth, shownHeight, scaled.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    m_windowOverlay.assign(std::move(scaled), shownWidth, shownHeight);
    m_windowOverlayFactor = m_kept.factor;
    return true;
}

bool GLWindowSurface::putShrunk(GLuint renderbuffer, int width, int height, int factor, uint8_t* pixels,
    int windowWidth, int windowHeight)
{
    const int shownWidth = width / factor, shownHeight = height / factor;
    const int x = (windowWidth - shownWidth) / 2, top = (windowHeight - shownHeight) / 2;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(windowWidth) * 4;
    const size_t imageBytes = static_cast<size_t>(stride) * static_cast<size_t>(windowHeight);
    // Without views over it the frame goes straight into the image, which keeps it for a
    // showing again; with them it is kept apart and the image gets a copy they are laid over.
    uint8_t* frame = pixels;
    if (m_hasOverlay) {
        m_frame.resize(imageBytes);
        frame = m_frame.data();
    }

    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (m_readFormatOf != renderbuffer) {
        // Read in the renderbuffer's own order where GL offers it: then the read is a copy.
        GLint format = 0, type = 0;
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        m_renderbufferReadsBgra = format == GL_BGRA_EXT && type == GL_UNSIGNED_BYTE;
        m_readFormatOf = renderbuffer;
    }
    const GLenum format = m_renderbufferReadsBgra ? GL_BGRA_EXT : GL_RGBA;

    // Black beside the screen where the window's aspect is not the screen's.
    if (shownWidth != windowWidth || shownHeight != windowHeight) {
        std::memset(frame, 0, static_cast<size_t>(top) * static_cast<size_t>(stride));
        std::memset(frame + (top + shownHeight) * stride, 0,
            static_cast<size_t>(windowHeight - top - shownHeight) * static_cast<size_t>(stride));
        for (int y = top; y < top + shownHeight; ++y) {
            std::memset(frame + y * stride, 0, static_cast<size_t>(x) * 4);
            std::memset(frame + y * stride + (x + shownWidth) * 4, 0,
                static_cast<size_t>(windowWidth - x - shownWidth) * 4);
        }
    }
    // GL reads rows bottom first: a strip of them at a time, each shrunk into the image's rows
    // from the bottom of the shown screen up while it is still in the cache.
    constexpr int kStripRows = 16;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    m_strip.resize(rowBytes * static_cast<size_t>(kStripRows * factor));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    uint8_t* bottomRow = frame + static_cast<ptrdiff_t>(top + shownHeight - 1) * stride + x * 4;
    for (int done = 0; done < shownHeight; done += kStripRows) {
        const int rows = std::min(kStripRows, shownHeight - done);
        glReadPixels(0, done * factor, width, rows * factor, format, GL_UNSIGNED_BYTE, m_strip.data());
        shrinkPixels(m_strip.data(), static_cast<ptrdiff_t>(rowBytes), bottomRow - done * stride, -stride,
            shownWidth, rows, factor, !m_renderbufferReadsBgra);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    m_kept = { true, false, factor, width, height, windowWidth, windowHeight };
    if (frame != pixels)
        return putKeptFrame(pixels);
    m_kept.inImage = m_image->put();
    return m_kept.inImage;
}

bool GLWindowSurface::putKeptFrame(uint8_t* pixels)
{
    const int windowWidth = m_kept.windowWidth;
    int shownWidth = 0, shownHeight = 0;
    if (m_kept.factor) {
        shownWidth = m_kept.width / m_kept.factor;
        shownHeight = m_kept.height / m_kept.factor;
    } else {
        shownSize(m_kept.width, m_kept.height, windowWidth, m_kept.windowHeight, shownWidth, shownHeight);
    }
    const int x = (windowWidth - shownWidth) / 2, top = (m_kept.windowHeight - shownHeight) / 2;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(windowWidth) * 4;
    const size_t imageBytes = static_cast<size_t>(stride) * static_cast<size_t>(m_kept.windowHeight);
    if (m_hasOverlay) {
        if (m_kept.inImage) {
            // The views came over a frame shown without them: it is kept apart from now on.
            const uint8_t* shown = m_image->shownPixels();
            if (!shown)
                return false;
            m_frame.assign(shown, shown + imageBytes);
            m_kept.inImage = false;
        }
        std::memcpy(pixels, m_frame.data(), imageBytes);
        if ((m_windowOverlay.empty() || m_windowOverlayFactor != m_kept.factor
                || m_windowOverlay.width() != shownWidth || m_windowOverlay.height() != shownHeight)
            && !makeWindowOverlay(x, top, shownWidth, shownHeight))
            return false;
        m_windowOverlay.blendOnto(pixels + top * stride + x * 4, stride);
    } else if (m_kept.inImage) {
        // The picture put last is the frame.
        return m_image->putAgain();
    } else {
        std::memcpy(pixels, m_frame.data(), imageBytes);
        m_kept.inImage = true;
    }
    return m_image->put();
}

bool GLWindowSurface::showExposed()
{
    // The server keeps no copy of a window's picture: what was put before the window was mapped
    // or while it was covered is put again from the image, which still holds it.
    return m_image && m_image->takeExposure() && m_image->putAgain();
}

bool GLWindowSurface::presentAgain()
{
    if (m_context == EGL_NO_CONTEXT || m_lastRenderbuffer == 0)
        return false;
    // The renderbuffer is cleared once the game starts its next frame, drawing or not: the
    // frame is shown again from its copy, for the window's size it was made for (views to shrink
    // on the CPU of the frame's size).
    if (m_image && m_kept.valid
        && (!m_hasOverlay || m_kept.factor == 0
            || (m_overlayWidth == m_kept.width && m_overlayHeight == m_kept.height))) {
        CurrentContext saved;
        if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context))
            return false;
        int windowWidth = 0, windowHeight = 0;
        m_image->windowSize(windowWidth, windowHeight);
        uint8_t* pixels = windowWidth == m_kept.windowWidth && windowHeight == m_kept.windowHeight
            ? m_image->pixels(windowWidth, windowHeight)
            : nullptr;
        if (pixels) {
            if (!putKeptFrame(pixels))
                return false;
            ++m_presentCount;
            return true;
        }
    }
    // The renderbuffer lives in the presenting context's share group, which this context joined.
    CurrentContext saved;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context) || !glIsRenderbuffer(m_lastRenderbuffer))
        return false;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    // present() makes its own context current again; it needs a context of the group current.
    return present(m_lastRenderbuffer, m_lastWidth, m_lastHeight);
}

} // namespace platform
