#pragma once

#include <string>
#include <string_view>

namespace platform {

// Names the calling thread. The system keeps at most 15 bytes of a name; the full name stays
// readable through currentThreadName().
void setThreadName(std::string_view name);
std::string currentThreadName();

// Lowers the calling thread alone to `steps` nice steps below where it runs now (at most to 19,
// the lowest), so that it gets the processor only after the threads that run at the usual
// priority. It cannot be undone without privileges. False when the system refused.
bool lowerCurrentThreadPriority(int steps);
// The calling thread's own nice value (0 is the usual priority, 19 the lowest).
int currentThreadNice();

// The processors the calling thread may run on (its affinity, which a container or `taskset`
// may narrow below the machine's count); at least 1.
int usableProcessorCount();

} // namespace platform
