#pragma once

// VESKO_VERIFY(condition): an always-on check of an internal invariant. When the condition is
// false the program is broken beyond repair (a count below zero, a pool without its threads):
// the failure goes to the system log with the condition, file and line, and the process aborts.
// Failures that outside input can cause are reported through the system's own channels instead.
#define VESKO_VERIFY(condition)                                                                              \
    do {                                                                                                     \
        if (!(condition)) [[unlikely]]                                                                       \
            ::platform::verifyFailed(#condition, __FILE__, __LINE__);                                        \
    } while (0)

namespace platform {

[[noreturn]] void verifyFailed(const char* condition, const char* file, int line);

} // namespace platform
