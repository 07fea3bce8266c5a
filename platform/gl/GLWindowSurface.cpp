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
        // Its overlay texture too: the views are shown again when they next change.
        m_hasOverlay = m_overlayPending && m_pendingOverlay;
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
    if (!m_hasOverlay) {
        m_pendingOverlay.reset();
        m_overlayPending = false;
        return;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (m_context != EGL_NO_CONTEXT) {
        CurrentContext saved;
        if (eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
            glBindTexture(GL_TEXTURE_2D, m_overlayTexture);
            if (width == m_overlayWidth && height == m_overlayHeight && !m_overlayPending)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            m_overlayWidth = width;
            m_overlayHeight = height;
            m_overlayPending = false;
            // Kept for a context that a new share group would need.
            m_pendingOverlay.reset();
            return;
        }
    }
    // No context yet: the texture is made with it.
    m_pendingOverlay.reset(new uint8_t[bytes]);
    std::memcpy(m_pendingOverlay.get(), rgba, bytes);
    m_overlayWidth = width;
    m_overlayHeight = height;
    m_overlayPending = true;
}

void GLWindowSurface::drawOverlay(int x, int y, int width, int height, bool topRowFirst)
{
    if (!m_hasOverlay || !m_program)
        return;
    if (m_overlayPending && m_pendingOverlay) {
        glBindTexture(GL_TEXTURE_2D, m_overlayTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_overlayWidth, m_overlayHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
            m_pendingOverlay.get());
        m_overlayPending = false;
    }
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
    const double scale
        = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
    const int shownWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    const int shownHeight = std::max(1, static_cast<int>(height * scale + 0.5));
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
    if (!pixels)
        return false;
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
    // The screen keeps its aspect: as large as the window allows, centred.
    const double scale
        = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
    const int shownWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    const int shownHeight = std::max(1, static_cast<int>(height * scale + 0.5));
    const int x = (windowWidth - shownWidth) / 2, top = (windowHeight - shownHeight) / 2;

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
    drawOverlay(x, top, shownWidth, shownHeight, true);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shownFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(
        0, 0, windowWidth, windowHeight, m_readsBgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!m_readsBgra) {
        const size_t count = static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight);
        for (size_t i = 0; i < count; ++i)
            std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
    return m_image->put();
}

bool GLWindowSurface::presentAgain()
{
    if (m_context == EGL_NO_CONTEXT || m_lastRenderbuffer == 0)
        return false;
    // The renderbuffer lives in the presenting context's share group, which this context joined.
    CurrentContext saved;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context) || !glIsRenderbuffer(m_lastRenderbuffer))
        return false;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    // present() makes its own context current again; it needs a context of the group current.
    return present(m_lastRenderbuffer, m_lastWidth, m_lastHeight);
}

} // namespace platform
