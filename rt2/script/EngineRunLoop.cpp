#include "rt2/script/EngineRunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glib.h>
#include <mutex>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/script/EngineLibrary.h"

namespace vesko::EngineRunLoop {

namespace {

// The thread's own context, pushed as its default for as long as the thread lives.
struct ThreadContext {
    GMainContext* context = nullptr;

    ~ThreadContext()
    {
        if (!context)
            return;
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
};

thread_local ThreadContext t_context;

// Whether the engine's main run loop exists: without it the engine's own loop is never turned,
// since its collector timers would crash there.
std::atomic<bool> s_mainReady { false };

} // namespace

void adoptThread()
{
    if (t_context.context)
        return;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    t_context.context = context;
}

void adoptMainThread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        adoptThread();
        // The engine's library exports the set-up of its main thread (and of its main run loop,
        // over the thread's default context adopted above) but declares it in no public header.
        using Initialize = void (*)();
        auto initialize
            = reinterpret_cast<Initialize>(engineLibrarySymbol("_ZN3WTF20initializeMainThreadEv"));
        if (initialize)
            initialize();
        else
            logPrint(
                LOG_ERROR, "The script engine's main thread could not be set up: its own loop stays idle");
        s_mainReady = initialize != nullptr;
    });
}

GMainContext* threadContext()
{
    return t_context.context;
}

size_t runDue(size_t limit)
{
    GMainContext* context = t_context.context;
    if (!context || !s_mainReady)
        return 0;
    size_t ran = 0;
    while (ran < limit && g_main_context_iteration(context, FALSE))
        ++ran;
    return ran;
}

bool waitAndRun(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    GMainContext* context = t_context.context;
    if (!context || !s_mainReady || !g_main_context_acquire(context))
        return false;

    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count = 0;
    while (
        (count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size())))
        > static_cast<gint>(fds.size()))
        fds.resize(static_cast<size_t>(count));
    if (deadline) {
        const double left
            = std::chrono::duration<double, std::milli>(*deadline - std::chrono::steady_clock::now()).count();
        const gint ours = left <= 0 ? 0 : static_cast<gint>(std::min(std::ceil(left), 86400000.0));
        if (timeout < 0 || ours < timeout)
            timeout = ours;
    }
    if (ready)
        timeout = 0;
    g_main_context_get_poll_func(context)(fds.data(), static_cast<guint>(count), timeout);
    if (g_main_context_check(context, priority, fds.data(), count))
        g_main_context_dispatch(context);
    g_main_context_release(context);
    return true;
}

void wake(GMainContext* context)
{
    if (context)
        g_main_context_wakeup(context);
}

} // namespace vesko::EngineRunLoop
