#include "platform/sys/Memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

namespace {

constexpr size_t kHeapTopPad = 16 * 1024 * 1024;

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When a trim was asked for (0: not asked since the last trim), and when the last trim ran.
std::atomic<int64_t> g_trimAskedAt { 0 };
int64_t g_lastTrimAt = 0; // the caller of trimHeapWhenAsked's thread only

} // namespace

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
    mallopt(M_TOP_PAD, kHeapTopPad);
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

void askHeapTrim()
{
    // The first ask since the last trim sets the time; later ones do not put it off.
    int64_t notAsked = 0;
    g_trimAskedAt.compare_exchange_strong(notAsked, std::max<int64_t>(1, steadyMilliseconds()));
}

bool trimHeapWhenAsked()
{
    const int64_t askedAt = g_trimAskedAt.load(std::memory_order_relaxed);
    if (askedAt == 0)
        return false;
    const int64_t now = steadyMilliseconds();
    if (now - askedAt < 500 || (g_lastTrimAt != 0 && now - g_lastTrimAt < 1000))
        return false;
    g_trimAskedAt.store(0, std::memory_order_relaxed);
    g_lastTrimAt = now;
    // Gives back the whole free pages of every arena, and the main heap's top past the pad it
    // grows by; populateHeapGrowth follows a heap that shrank.
    ::malloc_trim(kHeapTopPad);
    return true;
}

} // namespace platform
