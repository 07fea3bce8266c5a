#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesko::wasmslices {

// A large module compiled from bytes without a long frame. The engine's own asynchronous compile
// reads every byte of the module on the calling thread before its compiler threads take over: a
// game's 30 MB module holds the page's thread for over a second. The engine's library also holds
// the streaming compiler its browser embedder feeds from the network, exported but declared in
// no public header: fed here a slice of the bytes at each turn of the thread's engine loop
// (EngineRunLoop), it parses within a few milliseconds per frame while its threads compile the
// functions already read.
//
// Used only on the engine release whose object layout was read for it, and once a round trip on
// a thread of its own has compiled, instantiated and run a module fed in small slices (and
// failed a broken one); anything else leaves compiles to the engine's own path.

// Modules smaller than this go the engine's own way: their whole parse fits a frame.
constexpr size_t kDefaultMinimumBytes = 4u << 20;

// Whether sliced compiles work in this process (the first call waits for the round trip, run on a
// thread of its own); the reason when they do not.
bool available(std::string* reason = nullptr);

// How many compiles of `context` are still being fed.
size_t pendingFor(JSContextRef context);

// Tests: the size from which modules are compiled in slices (the default above).
void setMinimumBytes(size_t bytes);
// Tests: while held, the compiles being fed get no bytes (they stay pending however long the
// frames before a check take).
void holdFeeding(bool held);

// Registers the page's native functions and the teardown that ends the compiles of a context
// that goes: vesko_native.wasmCompileInSlices(uint8Array) (copies the bytes) or
// (arrayBuffer, true) (a buffer nobody else changes, taken as it is): the promise of a module, or
// undefined for the engine's own way; wasmCompileInSlices() starts the round trip that proves
// them (on a thread of its own) without waiting for it, for bytes still on their way.
void addBindingHook();

} // namespace vesko::wasmslices
