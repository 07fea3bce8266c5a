#include "rt2/graphics/webgl/ShaderStack.h"

#include <EGL/egl.h>
#include <pthread.h>

namespace vesko {

namespace {

void* runWork(void* argument)
{
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
}

} // namespace

bool runOnShaderStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, kShaderStackBytes) == 0
        && pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

bool runGLOnShaderStack(const std::function<void()>& work)
{
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    // A context is current on one thread at a time: it is let go here first.
    if (context == EGL_NO_CONTEXT
        || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) != EGL_TRUE)
        return false;
    bool ran = false;
    const bool started = runOnShaderStack([&] {
        if (eglMakeCurrent(display, draw, read, context) != EGL_TRUE)
            return;
        ran = true;
        work();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    });
    eglMakeCurrent(display, draw, read, context);
    return started && ran;
}

} // namespace vesko
