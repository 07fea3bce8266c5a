#include "platform/gl/GLPlatform.h"

#include <EGL/eglext.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gl/GLApi.h"
#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

struct DisplayState {
    EGLDisplay display { EGL_NO_DISPLAY };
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

DisplayState bringUp()
{
    DisplayState state;
    // ES 2 rules only hold when Mesa is asked for ES 2; without this it hands out ES 3.2,
    // which accepts framebuffers and shaders that a phone would reject.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);

    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        logFailure("the surfaceless platform is not available");
        return state;
    }
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        logFailure("eglGetPlatformDisplayEXT is missing");
        return state;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        logFailure("eglInitialize failed");
        return state;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasWord(extensions, "EGL_KHR_surfaceless_context")
        || !hasWord(extensions, "EGL_KHR_no_config_context")) {
        logFailure("surfaceless contexts without a config are not supported");
        eglTerminate(display);
        return state;
    }
    state.display = display;
    state.robustAccess = (major > 1 || (major == 1 && minor >= 5))
        || hasWord(extensions, "EGL_EXT_create_context_robustness");

    glApi.discardFramebufferEXT
        = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
    return state;
}

const DisplayState& displayState()
{
    static const DisplayState state = bringUp();
    return state;
}

} // namespace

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
