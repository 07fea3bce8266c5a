#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vesko {

// A transferred ArrayBuffer changes owner without a copy: the page and its workers each have an
// engine of their own, and the engine's public API cannot hand a script-made buffer's memory from
// one to another. The engine's library exports the entry point its own embedders use to take a
// buffer's memory out of it (detaching it); the memory is put into a new, empty buffer of the
// receiving engine. Both are proved by a round trip between two engines before the first use.
// Where that fails, and where the engine keeps a buffer's memory in place (a buffer a native
// call holds), the memory is copied once instead, and the sender's buffer is detached by script.
//
// Every function runs on the thread of the context it is given, inside a native call, except
// drop(), which any thread may call.
namespace movedbuffers {

// The memories one realm moved out, by address. A receiving engine is told of the memory it now
// owns so that its collector counts it as allocated, which makes the next allocation collect
// once a cycle's share is passed: a 64 MB buffer was enough. Told again each time a buffer
// that a page passes back and forth with its worker comes home, the page (and the worker) ran
// a collection on every trip, so a trip's time grew with the buffer's size. Memory that comes
// back to the realm it left is no new memory there, and is not told again. Only the last
// `kRemembered` are remembered: one that went out before is told once more, as new memory is.
class MovedOutMemory {
public:
    static constexpr size_t kRemembered = 256;
    void noteSent(const void* memory);
    // Whether `memory` is one this realm moved out (it is then forgotten).
    bool takeBack(const void* memory);

private:
    std::deque<const void*> m_sent;
};

// Whether memory moves without a copy here; `reason` gets why not. Decided once per process.
bool available(std::string* reason = nullptr);

// Whether the memory of `buffer` can move (keep() then takes it).
bool movable(JSContextRef context, JSObjectRef buffer);

// Takes the memory of `buffer` (an ArrayBuffer that is not shared, not resizable) under an id,
// which holds it until it is attached or dropped. `detached` tells whether `buffer` lost its
// memory (the sender then detaches it itself when not). 0 when `buffer` is no such buffer, is
// detached, or its memory could not be had (a copy past the memory there is). `sentFrom`, when
// given, remembers the memory as moved out of the sender's realm.
uint64_t keep(JSContextRef context, JSObjectRef buffer, bool& detached, MovedOutMemory* sentFrom = nullptr);

// Puts the memory kept under `id` into `target`, an ArrayBuffer of `context` that is detached
// (it holds no memory at all), and lets go of the id. False when there is no such id or
// `target` is not such a buffer. The engine of `context` is told of the memory unless
// `receivedBy` moved it out before.
bool attach(JSContextRef context, uint64_t id, JSObjectRef target, MovedOutMemory* receivedBy = nullptr);

// The length of the memory kept under `id`; false for an unknown id.
bool describe(uint64_t id, size_t& byteLength);

// Lets go of a kept memory nobody attached (a message that was never read). Any thread. The
// memory is freed through a few engines kept for it, made at the first such free.
void drop(uint64_t id);

// Ends the engines that free dropped memory, so that nothing of them outlives the runtime (the
// next drop makes them again). The runtime's end calls it. Any thread.
void endDisposalEngines();

// How many memories are kept now (tests).
size_t keptCount();

// How many bytes receiving engines were told of so far (tests).
uint64_t reportedBytes();

} // namespace movedbuffers

// The ids of moved memories a message carries: those still kept when the message is destroyed
// (it was never read, or not all of it) are dropped with it.
class MovedBufferIds {
public:
    MovedBufferIds() = default;
    explicit MovedBufferIds(std::vector<uint64_t> ids)
        : m_ids(std::move(ids))
    {
    }
    MovedBufferIds(MovedBufferIds&& other) noexcept
        : m_ids(std::move(other.m_ids))
    {
        other.m_ids.clear();
    }
    MovedBufferIds& operator=(MovedBufferIds&& other) noexcept
    {
        if (this != &other) {
            dropAll();
            m_ids = std::move(other.m_ids);
            other.m_ids.clear();
        }
        return *this;
    }
    MovedBufferIds(const MovedBufferIds&) = delete;
    MovedBufferIds& operator=(const MovedBufferIds&) = delete;
    ~MovedBufferIds() { dropAll(); }

private:
    void dropAll()
    {
        for (uint64_t id : m_ids)
            movedbuffers::drop(id);
        m_ids.clear();
    }
    std::vector<uint64_t> m_ids;
};

// Installs movableBuffer(buffer) -> bool, moveBuffer(buffer) -> [id, detached] or null, takeMoved(id, target)
// -> bool, movedLength(id) -> number or -1, dropMoved(id), isProxy(value) -> bool and cloneByteLimit() ->
// number on `native`, for the structured clone of a page or a worker.
void installMovedBufferNatives(JSContextRef context, JSObjectRef native);

// The ids of an array of numbers (a message's moved memories), each checked; empty otherwise.
std::vector<uint64_t> movedIdsOf(JSContextRef context, JSValueRef value);

} // namespace vesko
