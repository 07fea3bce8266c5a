#include "platform/sys/Memory.h"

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

} // namespace platform
