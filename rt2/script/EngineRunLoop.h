#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

typedef struct _GMainContext GMainContext;

namespace vesko::EngineRunLoop {

// JavaScriptCore finishes some of its work on a run loop of its own, one per thread: the settling
// of asynchronous WebAssembly compiles and instantiations, Atomics.waitAsync, FinalizationRegistry
// callbacks. On Linux that loop sits on a GLib main context: the thread's default context when
// the thread has one as the engine first makes its loop there, else a private context that only
// the engine could turn, so that those promises would never settle. A thread that runs scripts
// therefore gives itself a context before it makes its first script context, and turns it between
// its own tasks: the engine's work then runs on that thread, between the thread's other tasks,
// as a browser's event loop runs it.

// Before the thread's first script context; does nothing the second time on a thread.
void adoptThread();

// adoptThread() for the thread that runs the page's scripts, which also becomes the engine's main
// thread: the engine's collector timers, once its loop turns, reach for its main run loop (its
// memory-pressure handler makes a timer there) and would crash without one. Once per process;
// the first caller's thread is the one.
void adoptMainThread();

// The context the thread adopted; null on a thread that did not.
GMainContext* threadContext();

// Runs what the engine has due on this thread, without waiting: at most `limit` dispatches.
// Returns how many ran; none on a thread that did not adopt.
size_t runDue(size_t limit = 64);

// Waits until the engine has work due on this thread (and runs it), until wake() is called for
// this thread's context, or until `deadline` (none: no time limit). False, at once, where the
// engine's loop cannot be turned (a thread that did not adopt): the caller waits its own way.
bool waitAndRun(std::optional<std::chrono::steady_clock::time_point> deadline);

// Any thread: ends a waitAndRun() of the thread whose context this is, or the next one.
void wake(GMainContext* context);

} // namespace vesko::EngineRunLoop
