#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>

namespace vesko {

// The page's side of its workers, on vesko_native: workerStart(source, url, name, userAgent,
// onPacket) -> id, workerPost(id, kind, bytes), workerTerminate(id). Packets from a worker reach
// onPacket(kind, ArrayBuffer) through the task system's main-thread queue. Terminating never waits
// for the worker's thread; every worker of a context is ended and waited for (within a bound) when
// the engine lets go of the context.
void registerWorkerBindings(JSContextRef context, JSObjectRef target);
// Adds registerWorkerBindings to the engine's start (workers slot) and the teardown to its end.
void addWorkerBindingHook();

// The workers whose threads have not ended yet (those of live pages and those told to stop), for
// tests that check that none outlives its page.
size_t liveWorkerCount();

} // namespace vesko
