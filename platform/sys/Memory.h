#pragma once

#include <cstdint>

namespace platform {

// Resident set size of this process in bytes (from /proc), 0 when unknown.
uint64_t residentMemoryBytes();
// Installed physical memory in bytes (from sysconf), 0 when unknown.
uint64_t physicalMemoryBytes();

// Makes the C heap keep what a frame frees for the next frame, rather than hand it back to the
// system and fault it in again: the heap is never trimmed, and blocks up to 32 MB come from the
// heap rather than from maps of their own. A game's frame allocates
// and frees about the same each time, so its steady state then takes no page faults. Called
// once, before the threads that allocate start; the process's peak, not its steady state, sets
// its size.
void keepFreedHeapMemory();

} // namespace platform
