/*
 * Parses the first two unsigned numbers of a kernel text file with stdio.
 */
#include "platform/sys/ProcFile.h"

#include <cstdio>

namespace platform {

bool readProcNumbers(const char* path, uint64_t& first, uint64_t& second)
{
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    unsigned long long a = 0;
    unsigned long long b = 0;
    const int fields = std::fscanf(file, "%llu %llu", &a, &b);
    std::fclose(file);
    if (fields != 2)
        return false;
    // The outputs change only when both numbers parsed.
    first = a;
    second = b;
    return true;
}

} // namespace platform
