#include "rt2/core/CloneLimit.h"

#include <algorithm>
#include <atomic>

#include "platform/sys/Memory.h"

namespace vesko {

namespace {

std::atomic<uint64_t> configured { 0 };

} // namespace

uint64_t defaultCloneByteLimit()
{
    static const uint64_t limit = [] {
        constexpr uint64_t MiB = uint64_t(1) << 20;
        // What a browser's serializer can allocate at most, less nothing: a clone of exactly
        // 2 GB is refused there too.
        constexpr uint64_t kBrowserMost = (uint64_t(1) << 31) - 1;
        const uint64_t physical = platform::physicalMemoryBytes();
        if (!physical)
            return 256 * MiB;
        return std::clamp(physical / 8, 256 * MiB, kBrowserMost);
    }();
    return limit;
}

uint64_t cloneByteLimit()
{
    const uint64_t bytes = configured.load(std::memory_order_relaxed);
    return bytes ? bytes : defaultCloneByteLimit();
}

void setCloneByteLimit(uint64_t bytes)
{
    configured.store(bytes, std::memory_order_relaxed);
}

} // namespace vesko
