#pragma once

// The C heap's size as the GL benches and the plain program watch it settle: the main arena's
// break and every arena's bytes from the system. Neither moves while frames find their blocks in
// memory the heap already holds.

#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <unistd.h>

namespace vesko::bench {

struct HeapSize {
    uintptr_t top { 0 };
    size_t arenas { 0 };
    bool operator==(const HeapSize&) const = default;
};

inline HeapSize heapSize()
{
    return { reinterpret_cast<uintptr_t>(::sbrk(0)), mallinfo2().arena };
}

} // namespace vesko::bench
