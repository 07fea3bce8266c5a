#include "platform/sys/Thread.h"

#include <pthread.h>

namespace platform {

namespace {

thread_local std::string threadName;

} // namespace

void setThreadName(std::string_view name)
{
    threadName = std::string(name);
    // The kernel keeps 15 bytes and a NUL.
    std::string shortName = threadName.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName()
{
    if (!threadName.empty())
        return threadName;
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) != 0)
        return {};
    return buffer;
}

} // namespace platform
