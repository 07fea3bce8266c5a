#include "rt2/graphics/webgl/ShaderStack.h"

#include <EGL/egl.h>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vesko {

namespace {

// Every shader is compiled, checked and linked more than once (glslang's check, GL's compile,
// GL's link): a thread started for each would map, fault in and unmap its stack each time,
// which costs more than a small shader's whole compile. One thread of that stack does all of
// that work, one call at a time; the deep part of its stack is given back after a call that
// used it.
class ShaderThread {
public:
    static ShaderThread& shared()
    {
        // Never destroyed: the thread waits on its members until the process ends.
        static ShaderThread* thread = new ShaderThread;
        return *thread;
    }

    bool run(const std::function<void()>& work)
    {
        // Work that is on the shader stack already runs where it is.
        if (m_started && pthread_equal(pthread_self(), m_thread)) {
            work();
            return true;
        }
        std::lock_guard<std::mutex> caller(m_callerLock);
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_started)
            return false;
        m_work = &work;
        m_done = false;
        m_wake.notify_one();
        m_finished.wait(lock, [this] { return m_done; });
        return true;
    }

private:
    // Stack the thread keeps committed between calls; what lies deeper is given back.
    static constexpr size_t kKeptStackBytes = size_t(8) << 20;

    ShaderThread()
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return;
        m_started = pthread_attr_setstacksize(&attributes, kShaderStackBytes) == 0
            && pthread_create(&m_thread, &attributes, &ShaderThread::main, this) == 0;
        pthread_attr_destroy(&attributes);
        if (m_started)
            pthread_detach(m_thread);
    }

    static void* main(void* argument)
    {
        static_cast<ShaderThread*>(argument)->loop();
        return nullptr;
    }

    void loop()
    {
        // The stack's lowest address: it grows down towards it from its top.
        uintptr_t stackLow = 0;
        size_t stackSize = 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* address = nullptr;
            if (pthread_attr_getstack(&attributes, &address, &stackSize) == 0)
                stackLow = reinterpret_cast<uintptr_t>(address);
            pthread_attr_destroy(&attributes);
        }
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        std::unique_lock<std::mutex> lock(m_lock);
        while (true) {
            m_wake.wait(lock, [this] { return m_work != nullptr; });
            const std::function<void()>* work = m_work;
            m_work = nullptr;
            lock.unlock();
            (*work)();
            if (stackLow && stackSize > kKeptStackBytes + page) {
                // A deep shader's frames stay committed otherwise.
                const uintptr_t keptFrom = (stackLow + stackSize - kKeptStackBytes) & ~(page - 1);
                const uintptr_t from = (stackLow + page - 1) & ~(page - 1);
                if (keptFrom > from)
                    madvise(reinterpret_cast<void*>(from), keptFrom - from, MADV_DONTNEED);
            }
            lock.lock();
            m_done = true;
            m_finished.notify_all();
        }
    }

    pthread_t m_thread {};
    bool m_started { false };
    std::mutex m_callerLock;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void()>* m_work { nullptr };
    bool m_done { false };
};

} // namespace

bool runOnShaderStack(const std::function<void()>& work)
{
    return ShaderThread::shared().run(work);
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
