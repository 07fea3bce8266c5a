#include "platform/sys/Memory.h"

#include <malloc.h>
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
}

} // namespace platform
