#pragma once

#include <cstdint>

namespace vesko {

// The most bytes one structured clone (a message's copy, structuredClone) may take. A page
// that posts more than the machine can copy gets a DataCloneError before anything large is
// allocated, as browsers refuse a clone they cannot allocate: nothing is lost, nothing runs out
// of memory. Read on any thread (a worker's serializer asks for it at each message).
uint64_t cloneByteLimit();
// Sets the bound (the option messageCloneLimitMB); 0 gives back the machine's own.
void setCloneByteLimit(uint64_t bytes);
// An eighth of the machine's memory, from 256 MB up to what browsers clone at most (2 GB): a
// message's copy exists two or three times at once while it crosses (the sender's bytes, the
// packet, the receiver's value).
uint64_t defaultCloneByteLimit();

} // namespace vesko
