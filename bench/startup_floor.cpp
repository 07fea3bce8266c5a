// The floor of the runner's start-up: the least a process must do before a game's first console
// line can show. It makes the EGL context the runtime makes (Mesa's surfaceless platform, an
// OpenGL ES 2 context without a config, robust when offered), the first renderbuffer (the
// default screen of 375 x 667 points at scale 2, RGBA8, attached to a framebuffer and cleared)
// and evaluates one line in a fresh JavaScriptCore context, whose log function prints the line.
//
//   vesko_startup_floor               the whole floor; prints "first console line"
//   vesko_startup_floor --libraries   returns at once from main: process start and libraries
//   vesko_startup_floor --steps       also prints each step's milliseconds since main, on stderr,
//                                     and then "floor-maps COUNT": the shared objects it mapped
//
// loading_bench spawns it beside the runner and compares the two.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <JavaScriptCore/JavaScript.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point g_start;
bool g_steps = false;

void step(const char* name)
{
    if (g_steps)
        std::fprintf(stderr, "floor-step %s %.3f\n", name,
            std::chrono::duration<double, std::milli>(Clock::now() - g_start).count());
}

bool hasWord(const char* list, const char* word)
{
    if (!list)
        return false;
    const size_t length = std::strlen(word);
    for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word)) {
        if ((p == list || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
            return true;
    }
    return false;
}

int fail(const char* what)
{
    std::fprintf(stderr, "startup floor: %s (EGL 0x%04X)\n", what, static_cast<unsigned>(eglGetError()));
    return 1;
}

// Distinct shared-object files in /proc/self/maps, counted as the runner counts its own at its
// first frame (platform::mappedSharedObjectCount).
int mappedSharedObjectCount()
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return -1;
    std::set<std::string> files;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        const char* path = std::strchr(line, '/');
        if (!path)
            continue;
        std::string file(path);
        while (!file.empty() && (file.back() == '\n' || file.back() == ' '))
            file.pop_back();
        if (file.find(".so", file.rfind('/')) != std::string::npos)
            files.insert(std::move(file));
    }
    std::fclose(maps);
    return static_cast<int>(files.size());
}

JSValueRef logLine(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc > 0) {
        JSStringRef text = JSValueToStringCopy(context, argv[0], nullptr);
        if (text) {
            char line[256];
            JSStringGetUTF8CString(text, line, sizeof line);
            JSStringRelease(text);
            std::printf("%s\n", line);
            std::fflush(stdout);
        }
    }
    return JSValueMakeUndefined(context);
}

} // namespace

int main(int argc, char** argv)
{
    g_start = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], "--libraries") == 0)
        return 0;
    g_steps = argc > 1 && std::strcmp(argv[1], "--steps") == 0;
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 0);

    // The display, as the runtime brings it up.
    if (!hasWord(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        return fail("no surfaceless platform");
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return fail("eglInitialize failed");
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const bool robust
        = major > 1 || (major == 1 && minor >= 5) || hasWord(extensions, "EGL_EXT_create_context_robustness");
    step("display");

    // The context.
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext context = EGL_NO_CONTEXT;
    if (robust) {
        const EGLint attributes[]
            = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_NONE };
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    if (context == EGL_NO_CONTEXT) {
        const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE };
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("no context");
    step("context");

    // The first renderbuffer: the screen's pixels, in a framebuffer, cleared once.
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 750, 1334);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("incomplete framebuffer");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    step("renderbuffer");

    // One line in a fresh script context.
    JSGlobalContextRef script = JSGlobalContextCreate(nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("log");
    JSObjectSetProperty(script, JSContextGetGlobalObject(script), name,
        JSObjectMakeFunctionWithCallback(script, name, logLine), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
    step("script context");
    JSStringRef line = JSStringCreateWithUTF8CString("log('first console line')");
    JSEvaluateScript(script, line, nullptr, nullptr, 1, nullptr);
    JSStringRelease(line);
    step("first console line");
    if (g_steps)
        std::fprintf(stderr, "floor-maps %d\n", mappedSharedObjectCount());

    JSGlobalContextRelease(script);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
