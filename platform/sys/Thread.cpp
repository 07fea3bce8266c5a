#include "platform/sys/Thread.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/sys/ProcFile.h"

namespace platform {

namespace {

// The full name, in storage that needs no destructor: a thread-local object with one is
// registered with the dynamic loader on the thread's first use, under the loader's lock, and a
// thread naming itself while another thread loads a library (the GL driver at start-up) would
// wait for that load to end.
constexpr size_t kThreadNameCapacity = 128;
thread_local char threadName[kThreadNameCapacity];

} // namespace

void setThreadName(std::string_view name)
{
    const size_t length = std::min(name.size(), kThreadNameCapacity - 1);
    std::copy_n(name.data(), length, threadName);
    threadName[length] = '\0';
    // The kernel keeps 15 bytes and a NUL.
    const std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName()
{
    if (threadName[0] != '\0')
        return threadName;
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) != 0)
        return {};
    return buffer;
}

int currentThreadNice()
{
    // On Linux a nice value belongs to each thread: the "process" here is the thread's own id.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

bool lowerCurrentThreadPriority(int steps)
{
    const int target = std::min(19, currentThreadNice() + std::max(0, steps));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), target) == 0;
}

int currentThreadId()
{
    return static_cast<int>(gettid());
}

bool setThreadNice(int threadId, int nice)
{
    if (threadId <= 0)
        return false;
    sched_param parameters {};
    parameters.sched_priority = 0;
    const int policy = sched_getscheduler(threadId);
    if (policy == SCHED_IDLE && sched_setscheduler(threadId, SCHED_OTHER, &parameters) != 0)
        return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), std::clamp(nice, -20, 19)) == 0;
}

bool runCurrentThreadOnlyWhenIdle()
{
    sched_param parameters {};
    parameters.sched_priority = 0;
    return sched_setscheduler(0, SCHED_IDLE, &parameters) == 0;
}

bool currentThreadRunsOnlyWhenIdle()
{
    return sched_getscheduler(0) == SCHED_IDLE;
}

void yieldProcessor()
{
    sched_yield();
}

double currentThreadCpuSeconds()
{
    timespec now {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double currentThreadRunQueueWaitSeconds()
{
    // Nanoseconds on a processor, then nanoseconds waiting for one.
    uint64_t onProcessor = 0;
    uint64_t waited = 0;
    if (!readProcNumbers("/proc/thread-self/schedstat", onProcessor, waited))
        return 0;
    return static_cast<double>(waited) * 1e-9;
}

int usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

} // namespace platform
