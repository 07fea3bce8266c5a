#include "platform/gl/GLPlatform.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/gl/GLApi.h"
#include "platform/sys/StartupSteps.h"
#include "platform/sys/SystemLog.h"
#include "platform/sys/Thread.h"

namespace platform {

namespace {

struct DisplayState {
    EGLDisplay display { EGL_NO_DISPLAY };
    GLWindowSystem windowSystem { GLWindowSystem::None };
    bool robustAccess { false };
};

bool hasWord(const char* list, const char* word)
{
    if (!list)
        return false;
    size_t length = std::strlen(word);
    for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word)) {
        bool startsWord = p == list || p[-1] == ' ';
        bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

void logFailure(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "EGL: %s (0x%04X)", what, static_cast<unsigned>(eglGetError()));
    systemLog(line);
}

std::atomic<GLWindowSystem> g_requestedWindowSystem { GLWindowSystem::None };

// The display on `platform` (EGL's own connection to its default server), initialised and able
// to make contexts without a config current without a surface; EGL_NO_DISPLAY otherwise.
EGLDisplay initialiseDisplay(EGLenum platform, const char* platformExtension, EGLint& major, EGLint& minor)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasWord(clientExtensions, platformExtension)) {
        logFailure(platform == EGL_PLATFORM_SURFACELESS_MESA ? "the surfaceless platform is not available"
                                                             : "the X11 platform is not available");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        logFailure("eglGetPlatformDisplayEXT is missing");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        logFailure("eglInitialize failed");
        return EGL_NO_DISPLAY;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasWord(extensions, "EGL_KHR_surfaceless_context")
        || !hasWord(extensions, "EGL_KHR_no_config_context")) {
        logFailure("surfaceless contexts without a config are not supported");
        eglTerminate(display);
        return EGL_NO_DISPLAY;
    }
    return display;
}

DisplayState bringUp()
{
    DisplayState state;
    EGLint major = 0;
    EGLint minor = 0;
    EGLDisplay display = EGL_NO_DISPLAY;
    if (g_requestedWindowSystem == GLWindowSystem::X11) {
        display = initialiseDisplay(EGL_PLATFORM_X11_KHR, "EGL_KHR_platform_x11", major, minor);
        if (display != EGL_NO_DISPLAY)
            state.windowSystem = GLWindowSystem::X11;
        else
            systemLog("EGL: the window's display server cannot be used, frames go through a read-back");
    }
    if (display == EGL_NO_DISPLAY)
        display
            = initialiseDisplay(EGL_PLATFORM_SURFACELESS_MESA, "EGL_MESA_platform_surfaceless", major, minor);
    if (display == EGL_NO_DISPLAY)
        return state;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    state.display = display;
    startupStep("GL display up");
    state.robustAccess = (major > 1 || (major == 1 && minor >= 5))
        || hasWord(extensions, "EGL_EXT_create_context_robustness");

    glApi.discardFramebufferEXT
        = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
    glApi.clipControlEXT = reinterpret_cast<void (*)(GLenum, GLenum)>(eglGetProcAddress("glClipControlEXT"));
    glApi.polygonOffsetClampEXT
        = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat)>(eglGetProcAddress("glPolygonOffsetClampEXT"));
    glApi.queryCounterEXT
        = reinterpret_cast<void (*)(GLuint, GLenum)>(eglGetProcAddress("glQueryCounterEXT"));
    glApi.getQueryObjectui64vEXT = reinterpret_cast<void (*)(GLuint, GLenum, GLuint64*)>(
        eglGetProcAddress("glGetQueryObjectui64vEXT"));
    glApi.enableiOES = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glEnableiOES"));
    glApi.disableiOES = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glDisableiOES"));
    glApi.blendEquationiOES
        = reinterpret_cast<void (*)(GLuint, GLenum)>(eglGetProcAddress("glBlendEquationiOES"));
    glApi.blendEquationSeparateiOES = reinterpret_cast<void (*)(GLuint, GLenum, GLenum)>(
        eglGetProcAddress("glBlendEquationSeparateiOES"));
    glApi.blendFunciOES
        = reinterpret_cast<void (*)(GLuint, GLenum, GLenum)>(eglGetProcAddress("glBlendFunciOES"));
    glApi.blendFuncSeparateiOES = reinterpret_cast<void (*)(GLuint, GLenum, GLenum, GLenum, GLenum)>(
        eglGetProcAddress("glBlendFuncSeparateiOES"));
    glApi.colorMaskiOES = reinterpret_cast<void (*)(GLuint, GLboolean, GLboolean, GLboolean, GLboolean)>(
        eglGetProcAddress("glColorMaskiOES"));
    return state;
}

EGLContext makeContext(const DisplayState& state, EGLContext shareWith)
{
    eglBindAPI(EGL_OPENGL_ES_API);
    if (state.robustAccess) {
        const EGLint robust[]
            = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_NONE };
        EGLContext context = eglCreateContext(state.display, EGL_NO_CONFIG_KHR, shareWith, robust);
        if (context != EGL_NO_CONTEXT)
            return context;
    }
    const EGLint plain[] = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE };
    return eglCreateContext(state.display, EGL_NO_CONFIG_KHR, shareWith, plain);
}

// The screen's renderbuffers in `context`, made current on this thread for the while and released
// again: the colour one, then the depth-stencil one unless `skipDepthStencil` holds by then (the
// main thread waits for this worker); none when the context cannot be made current or GL refuses
// the storage.
EarlyRenderbuffers makeScreenRenderbuffers(
    EGLDisplay display, EGLContext context, int width, int height, const std::atomic<bool>& skipDepthStencil)
{
    EarlyRenderbuffers made;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE)
        return made;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    if (glGetError() == GL_NO_ERROR && name) {
        made.color = name;
        made.width = width;
        made.height = height;
    } else {
        glDeleteRenderbuffers(1, &name);
    }
    if (made.color && !skipDepthStencil.load(std::memory_order_acquire)) {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        if (glGetError() == GL_NO_ERROR && depth)
            made.depthStencil = depth;
        else
            glDeleteRenderbuffers(1, &depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return made;
}

// The bring-up on a worker: its thread, and what it made. The thread writes `state`, `context`
// and `renderbuffers` before it ends; they are read after the join.
struct EarlyBringUp {
    std::mutex mutex;
    std::thread thread;
    bool started { false };
    DisplayState state;
    EGLContext context { EGL_NO_CONTEXT };
    EGLContext renderbuffersContext { EGL_NO_CONTEXT };
    EarlyRenderbuffers renderbuffers;
    // Set when a thread waits for the display: the worker then leaves out what it does only
    // because it would otherwise be idle (the depth-stencil storage).
    std::atomic<bool> awaited { false };
    std::atomic<bool> finished { false };

    // Joins the worker (once); true when there was one.
    bool join()
    {
        std::lock_guard lock(mutex);
        if (thread.joinable())
            thread.join();
        return started;
    }

    // At exit: a worker nobody waited for is still inside Mesa, which must not be torn down
    // under it.
    ~EarlyBringUp()
    {
        if (thread.joinable())
            thread.join();
    }
};

EarlyBringUp& earlyBringUp()
{
    static EarlyBringUp early;
    return early;
}

std::atomic<bool> g_displayStarted { false };

const DisplayState& displayState()
{
    static const DisplayState state = [] {
        g_displayStarted = true;
        EarlyBringUp& early = earlyBringUp();
        early.awaited.store(true, std::memory_order_release);
        if (early.join())
            return early.state;
        return bringUp();
    }();
    return state;
}

// Without this Mesa hands out ES 3.2, which accepts shaders, formats and framebuffers that no
// WebGL accepts; 3.0 is what WebGL 2 stands on. Set when the program loads, while it has one
// thread: the environment is no place to write once threads run (the network's read it on each
// transfer, Mesa's bring-up worker reads it).
[[maybe_unused]] const bool g_glesVersionSet = setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 0) == 0;

} // namespace

void useGLWindowSystem(GLWindowSystem system)
{
    EarlyBringUp& early = earlyBringUp();
    std::lock_guard lock(early.mutex);
    if (!g_displayStarted && !early.started)
        g_requestedWindowSystem = system;
}

GLWindowSystem glWindowSystem()
{
    return displayState().windowSystem;
}

bool glDisplayRequested()
{
    return g_displayStarted;
}

void startGLBringUp(int screenWidth, int screenHeight)
{
    EarlyBringUp& early = earlyBringUp();
    std::lock_guard lock(early.mutex);
    if (early.started || g_displayStarted)
        return;
    early.started = true;
    early.thread = std::thread([&early, screenWidth, screenHeight] {
        setThreadName("VeskoGLBringUp");
        early.state = bringUp();
        if (early.state.display != EGL_NO_DISPLAY)
            early.context = makeContext(early.state, EGL_NO_CONTEXT);
        if (early.context != EGL_NO_CONTEXT && screenWidth > 0 && screenHeight > 0) {
            early.renderbuffers = makeScreenRenderbuffers(
                early.state.display, early.context, screenWidth, screenHeight, early.awaited);
            early.renderbuffersContext = early.context;
        }
        startupStep("GL worker done");
        early.finished.store(true, std::memory_order_release);
    });
}

bool glBringUpFinished()
{
    return earlyBringUp().finished.load(std::memory_order_acquire);
}

EGLContext takeEarlyGLContext()
{
    displayState();
    EarlyBringUp& early = earlyBringUp();
    std::lock_guard lock(early.mutex);
    return std::exchange(early.context, EGL_NO_CONTEXT);
}

EarlyRenderbuffers takeEarlyRenderbuffers(EGLContext context)
{
    displayState();
    EarlyBringUp& early = earlyBringUp();
    std::lock_guard lock(early.mutex);
    if (context == EGL_NO_CONTEXT || context != early.renderbuffersContext)
        return {};
    early.renderbuffersContext = EGL_NO_CONTEXT;
    return std::exchange(early.renderbuffers, {});
}

EGLContext createGLContext(EGLContext shareWith)
{
    const DisplayState& state = displayState();
    if (state.display == EGL_NO_DISPLAY)
        return EGL_NO_CONTEXT;
    return makeContext(state, shareWith);
}

EGLDisplay glDisplay()
{
    return displayState().display;
}

bool glRobustAccess()
{
    return displayState().robustAccess;
}

bool glAvailable()
{
    return displayState().display != EGL_NO_DISPLAY;
}

} // namespace platform
