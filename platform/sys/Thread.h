#pragma once

#include <string>
#include <string_view>

namespace platform {

// Names the calling thread. The system keeps at most 15 bytes of a name; the full name (up to
// 127 bytes of it) stays readable through currentThreadName().
void setThreadName(std::string_view name);
std::string currentThreadName();

// Lowers the calling thread alone to `steps` nice steps below where it runs now (at most to 19,
// the lowest), so that it gets the processor only after the threads that run at the usual
// priority. It cannot be undone without privileges. False when the system refused.
bool lowerCurrentThreadPriority(int steps);
// The calling thread's own nice value (0 is the usual priority, 19 the lowest).
int currentThreadNice();
// The calling thread's id in the system, which names it to setThreadNice from another thread.
int currentThreadId();
// Sets the nice value of thread `threadId` of this process, from any thread, and moves it out of
// the idle class. A higher priority than the thread has (a lower value) is given only where the
// system allows it: with the privilege to raise priorities, or a nice limit (RLIMIT_NICE) that
// reaches `nice`. False when refused; the thread then runs on as it did.
bool setThreadNice(int threadId, int nice);
// Moves the calling thread alone into the scheduler's idle class: it runs on processors that no
// thread of another class wants, and such a thread waking up takes its processor at once (a
// lower nice value alone may leave it waiting a scheduler slice). Starves behind anything that
// keeps every processor busy. It cannot be undone without privileges. False when refused.
bool runCurrentThreadOnlyWhenIdle();
// Whether the calling thread is in the idle class.
bool currentThreadRunsOnlyWhenIdle();
// Lets a thread that waits for the calling thread's processor run first; returns at once when none
// waits. Long work in the idle class calls it between blocks: where the kernel does not preempt, a
// thread of the usual class may otherwise wait for the processor until the next scheduler tick.
void yieldProcessor();

// The processor time the calling thread has used, in seconds.
double currentThreadCpuSeconds();
// The time the calling thread has spent runnable but waiting in a run queue for a processor, in
// seconds, from the scheduler's statistics; 0 where the kernel keeps none.
double currentThreadRunQueueWaitSeconds();

// The processors the calling thread may run on (its affinity, which a container or `taskset`
// may narrow below the machine's count); at least 1.
int usableProcessorCount();

} // namespace platform
