#include "platform/sys/Memory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sys/ProcFile.h"

namespace platform {

uint64_t residentMemoryBytes()
{
    // /proc/self/statm: total program size, then resident pages.
    uint64_t size = 0;
    uint64_t resident = 0;
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!readProcNumbers("/proc/self/statm", size, resident) || pageSize <= 0)
        return 0;
    return resident * static_cast<uint64_t>(pageSize);
}

uint64_t physicalMemoryBytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void keepFreedHeapMemory()
{
    // Blocks up to the largest map threshold glibc takes come from the heap. Setting it also
    // stops glibc from moving the threshold by itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // No trimming at all: GL's software rasteriser alone allocates and frees some hundreds of
    // megabytes in a busy frame, so any finite threshold still hands pages back every few frames.
    mallopt(M_TRIM_THRESHOLD, -1);
    // Each time the heap must grow, it grows by 16 MB more than asked: the next frame's
    // populateHeapGrowth makes that resident, so that the blocks of later frames come from
    // pages already there rather than from a growth in the middle of a frame. GL's rasteriser
    // keeps a pool of scenes of about 1.5 MB each and adds to it whenever it falls behind.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

namespace {

// Where the main arena's heap starts, from the process's map; 0 when it has none.
uintptr_t heapStart()
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    uintptr_t start = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        if (!std::strstr(line, "[heap]"))
            continue;
        unsigned long begin = 0;
        if (std::sscanf(line, "%lx-", &begin) == 1)
            start = begin;
        break;
    }
    std::fclose(maps);
    return start;
}

struct HeapPopulation {
    // The end of what was made resident; the heap's break moves on from there.
    uintptr_t populatedEnd { 0 };
    bool unsupported { false };
};

} // namespace

void populateHeapGrowth()
{
    static HeapPopulation heap;
    if (heap.unsupported)
        return;
    // sbrk(0) reads the break the C library keeps; it makes no system call.
    const auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
    if (end == heap.populatedEnd)
        return;
    if (end == UINTPTR_MAX) {
        heap.unsupported = true;
        return;
    }
    if (heap.populatedEnd == 0) {
        // From the heap's start the first time, as pages inside it may never have been written.
        // Without a heap in the map the break has not moved yet: the heap starts where it is.
        const uintptr_t start = heapStart();
        heap.populatedEnd = start != 0 && start < end ? start : end;
    }
    // A heap trimmed since: what is left of it was made resident already.
    if (end < heap.populatedEnd) {
        heap.populatedEnd = end;
        return;
    }
    const uintptr_t pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = heap.populatedEnd & ~(pageSize - 1);
    // Populating only faults in the pages that have none and writes nothing, so the blocks in
    // use in the range keep their contents.
    if (end > from && ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0) {
        // A kernel before 5.14 (EINVAL), or a heap the C library no longer keeps as one range at
        // the break: stop trying.
        if (errno != EINTR && errno != EAGAIN)
            heap.unsupported = true;
        return;
    }
    heap.populatedEnd = end;
}

} // namespace platform
