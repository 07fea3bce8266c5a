#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// Atomics.waitAsync, the engine's own. The engine has it (its waiter lists are the ones
// Atomics.notify and wasm's atomic notify wake, from any thread; its promises settle on the
// waiting thread's engine loop, which the runtime turns: EngineRunLoop) but puts it only on the
// Atomics object of contexts made by its own embedders, not on those made through its public
// API: it asks the kind of the context's VM when the global's Atomics object is first made.
// Here that kind reads as the embedders' while this context's Atomics object is made, and is
// put back at once.
//
// Call on the context's thread, after making the context and before any script runs in it.
// Only on the engine release whose VM layout was read for it; elsewhere Atomics stays without
// waitAsync (the reason logged once). True when the context's Atomics has waitAsync.
bool giveAtomicsWaitAsync(JSGlobalContextRef context);

} // namespace vesko
