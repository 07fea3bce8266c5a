#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdint>
#include <string>

namespace vesko {

// One SharedArrayBuffer's memory (a shared WebAssembly.Memory's too) seen by several script
// contexts: the page and its workers each have an engine of their own, and the engine's public
// API has no way to hand memory from one to another. The engine's library exports the entry
// points its own embedders use for that; they are found at run time and proved by a round trip
// between two engines before the first use. Where that fails, sharing is off and says why.
//
// Every function runs on the thread of the context it is given, inside a native call.
namespace sharedmemory {

// Whether memory can be shared here; `reason` gets why not. Decided once per process.
bool available(std::string* reason = nullptr);

// Keeps the memory behind `buffer` (a SharedArrayBuffer) for another context under an id, which
// holds the memory alive until it is attached or dropped. 0 when `buffer` is no shared buffer or
// sharing is off.
uint64_t keep(JSContextRef context, JSObjectRef buffer);

// A new SharedArrayBuffer (made with the engine's constructor given) over the memory kept under
// `id`, which is let go of; null when there is no such id.
JSObjectRef attachBuffer(JSContextRef context, uint64_t id, JSObjectRef sharedBufferConstructor);

// A new shared WebAssembly.Memory (made with the engine's constructor given) over the wasm memory
// kept under `id` (kept from that memory's buffer), which is let go of; null when there is no
// such id or it holds no wasm memory.
JSObjectRef attachMemory(JSContextRef context, uint64_t id, JSObjectRef memoryConstructor);

// Lets go of a kept memory nobody attached (a message that was never read).
void drop(uint64_t id);

// The length of the memory kept under `id` and whether it is a wasm memory's; false for an
// unknown id.
bool describe(uint64_t id, size_t& byteLength, bool& wasmMemory);

} // namespace sharedmemory

// Installs keepShared(buffer) -> id, attachSharedBuffer(id) -> SharedArrayBuffer or null,
// attachSharedMemory(id) -> WebAssembly.Memory or null, dropShared(id), sharedInfo(id) ->
// [length, isWasm] or null and sharingError() -> text on `native`, for the structured clone of
// a page or a worker. The objects are made only by the natives themselves, with the engine's
// constructors as they were at installation, so that no script's object has its memory changed.
void installSharedMemoryNatives(JSContextRef context, JSObjectRef native);

} // namespace vesko
