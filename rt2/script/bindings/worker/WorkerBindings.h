#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>

namespace vesko {

// The page's side of its workers, on vesko_native: workerStart(source, url, name, userAgent,
// onPacket) -> id, workerPost(id, kind, bytes), workerTerminate(id). Packets from a worker reach
// onPacket(kind, ArrayBuffer) through the task system's main-thread queue. Terminating never waits
// for the worker's thread; every worker of a context is told to stop when the engine lets go of
// the context, and endStoppedWorkers() waits for them.
void registerWorkerBindings(JSContextRef context, JSObjectRef target);
// Adds registerWorkerBindings to the engine's start (workers slot) and the teardown to its end.
void addWorkerBindingHook();

// Waits (within a bound) for the threads of the workers told to stop, and joins them; one still
// running then is logged and left to run. The runtime's end calls it last, after the rest of the
// runtime ended meanwhile. Main thread.
void endStoppedWorkers();

// The workers whose threads have not ended yet (those of live pages and those told to stop), for
// tests that check that none outlives its page.
size_t liveWorkerCount();

} // namespace vesko
