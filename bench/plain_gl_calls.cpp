// The plain program the per-call benches compare the runtime's WebGL calls with: a C-style loop
// of glUniform4f + glDrawArrays pairs on the same kind of context the runtime makes (Mesa's
// surfaceless platform, an OpenGL ES context of version 3.0), with nothing of the runtime in it:
// no fences of its own, no script engine, no wrapper around GL. Only the C heap is kept as the
// runner keeps it, by the runner's own calls (platform/sys/Memory.h): glibc's allocator keeps
// what it frees and grows 16 MB ahead, and after each frame what the heap grew by is made
// resident. Without fences GL's rasteriser keeps more scenes in its pool whenever it falls
// behind, so the heap still grows now and then on a loaded machine; the settling frames
// therefore go on until it has stopped growing for a while, and what a later growth costs is
// counted (its population's page faults included), as the benches count the runner's paths.
//
//   vesko_plain_gl_calls PAIRS FRAMES [AREA [block]]
//   vesko_plain_gl_calls PAIRS on-request [AREA [block]]
//
// Draws frames of PAIRS pairs (each frame ends with glFinish) into a 64 x 64 renderbuffer,
// triangles of AREA / 64 of the side (0: no area). With a number of FRAMES it settles first,
// draws FRAMES frames and prints "plain-frame-ms MEDIAN" (the calling thread's processor time
// per frame, glFinish's wait excluded as the thread sleeps in it) and "plain-faults-per-frame N"
// (the calling thread's) on stdout. With "on-request" it settles, prints "ready", and then
// draws one frame for each line read from stdin, answering "frame-ms MS faults N" for it, until
// stdin ends: a bench alternates these frames with its own, so that both meet the same load.
// With "block" the colour comes from a uniform block instead, as a WebGL 2 game sets it: each
// frame writes every pair's colour into one uniform buffer (one glBufferSubData), and each pair
// is a glBindBufferRange of its colour + glDrawArrays.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/HeapSize.h"
#include "platform/sys/Memory.h"

namespace {

using vesko::bench::HeapSize;
using vesko::bench::heapSize;

constexpr int kSize = 64;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The calling thread's page faults (the rasteriser's threads fault for their own work).
long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

int fail(const char* what)
{
    std::fprintf(stderr, "plain GL calls: %s\n", what);
    return 1;
}

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// Frames the heap must stay the same size over before the measured ones, and the most settling
// frames to draw for it.
constexpr int kSteadyFrames = 30;
constexpr int kMostSettlingFrames = 600;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return fail("usage: vesko_plain_gl_calls PAIRS FRAMES|on-request [AREA [block]]");
    const int pairs = std::atoi(argv[1]);
    const bool onRequest = std::strcmp(argv[2], "on-request") == 0;
    const int frames = onRequest ? 1 : std::atoi(argv[2]);
    const int area = argc > 3 ? std::atoi(argv[3]) : 1;
    const bool block = argc > 4 && std::strcmp(argv[4], "block") == 0;
    if (argc > 4 && !block)
        return fail("the fourth argument is \"block\" or nothing");
    if (pairs <= 0 || pairs > 10000000 || frames <= 0 || frames > 100000 || area < 0 || area > 64)
        return fail("pairs, frames or area out of range");

    // The runner's heap settings, before GL starts its threads.
    platform::keepFreedHeapMemory();
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 0);

    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return fail("eglInitialize failed");
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("no context");

    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("incomplete framebuffer");
    glViewport(0, 0, kSize, kSize);

    // The program and buffer the script scene sets up (bench/UniformDrawScene.h, or for uniform
    // blocks webgl2_bench.cpp).
    const char* vertexSource = block
        ? "#version 300 es\nlayout(location = 0) in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }"
        : "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fragmentSource = block
        ? "#version 300 es\nprecision mediump float;\n"
          "layout(std140) uniform Colour { vec4 c; };\n"
          "out vec4 o; void main() { o = c; }"
        : "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }";
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs)
        return fail("a shader did not compile");
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return fail("the program did not link");
    glUseProgram(program);
    const GLint colour = block ? -1 : glGetUniformLocation(program, "c");
    // One colour per pair, each at an offset the driver takes for a range.
    GLint alignment = 16;
    GLuint uniformBuffer = 0;
    std::vector<float> colours;
    if (block) {
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        alignment = std::max(alignment, 16);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Colour"), 0);
        colours.assign(static_cast<size_t>(pairs) * static_cast<size_t>(alignment) / sizeof(float), 0.0f);
        glGenBuffers(1, &uniformBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(colours.size() * sizeof(float)), nullptr,
            GL_DYNAMIC_DRAW);
    }
    const size_t stride = static_cast<size_t>(alignment) / sizeof(float);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float d = static_cast<float>(area) / 64.0f;
    const float triangle[] = { 0, 0, d, 0, 0, d };
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glFinish();

    auto frame = [&] {
        if (block) {
            for (int i = 0; i < pairs; ++i) {
                float* c = &colours[static_cast<size_t>(i) * stride];
                c[0] = static_cast<float>(i & 255) / 255.0f;
                c[1] = 0.5f;
                c[2] = 0.25f;
                c[3] = 1.0f;
            }
            glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(colours.size() * sizeof(float)),
                colours.data());
            for (int i = 0; i < pairs; ++i) {
                glBindBufferRange(
                    GL_UNIFORM_BUFFER, 0, uniformBuffer, static_cast<GLintptr>(i) * alignment, 16);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
        } else {
            for (int i = 0; i < pairs; ++i) {
                glUniform4f(colour, static_cast<float>(i & 255) / 255.0f, 0.5f, 0.25f, 1.0f);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
        }
        glFinish();
        // As the runner does after each frame.
        platform::populateHeapGrowth();
    };
    // The settling frames: at least as many as are measured, and then until the heap has kept
    // its size for kSteadyFrames frames (GL's pools have reached what this load asks of them).
    {
        HeapSize last = heapSize();
        int steady = 0;
        for (int i = 0; i < kMostSettlingFrames && (i < frames || steady < kSteadyFrames); ++i) {
            frame();
            const HeapSize now = heapSize();
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
    }
    // One frame on the calling thread's clock, with its page faults.
    auto measuredFrame = [&](double& cpu, long& faults) {
        const long faultsBefore = threadPageFaults();
        const double begin = threadCpuSeconds();
        frame();
        cpu = threadCpuSeconds() - begin;
        faults = threadPageFaults() - faultsBefore;
    };
    double cpu = 0;
    long faults = 0;
    if (onRequest) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            if (c != '\n')
                continue;
            measuredFrame(cpu, faults);
            std::printf("frame-ms %.4f faults %ld\n", cpu * 1000, faults);
            std::fflush(stdout);
        }
    } else {
        std::vector<double> cpus;
        long allFaults = 0;
        for (int i = 0; i < frames; ++i) {
            measuredFrame(cpu, faults);
            cpus.push_back(cpu);
            allFaults += faults;
        }
        std::nth_element(cpus.begin(), cpus.begin() + static_cast<long>(cpus.size() / 2), cpus.end());
        std::printf("plain-frame-ms %.4f\nplain-faults-per-frame %.3f\n", cpus[cpus.size() / 2] * 1000,
            static_cast<double>(allFaults) / frames);
    }

    glDeleteBuffers(1, &buffer);
    if (uniformBuffer)
        glDeleteBuffers(1, &uniformBuffer);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
