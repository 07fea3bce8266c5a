#include "platform/sys/Memory.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

uint64_t residentMemoryBytes()
{
    // /proc/self/statm: total program size, then resident pages.
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    int fields = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (fields != 2 || pageSize <= 0)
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
