#include "platform/sys/SystemLog.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// Never destroyed: threads and exit-time flushes may still log while statics are torn down.
std::mutex& sinkMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

SystemLogSink& currentSink()
{
    static auto* sink = new SystemLogSink;
    return *sink;
}

} // namespace

void systemLog(std::string_view line)
{
    std::lock_guard lock(sinkMutex());
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

SystemLogSink setSystemLogSink(SystemLogSink sink)
{
    std::lock_guard lock(sinkMutex());
    std::swap(currentSink(), sink);
    return sink;
}

} // namespace platform
