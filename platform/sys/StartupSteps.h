#pragma once

#include <string_view>

namespace platform {

// Marks a step of the process's start-up. When the environment sets VESKO_STARTUP_STEPS, each
// step prints "startup-step NAME MS" on stderr: MS the milliseconds since the first step (the
// entry point marks it first). Otherwise it does nothing. Safe to call from any thread.
void startupStep(std::string_view name);

// With VESKO_STARTUP_STEPS set, prints "startup-maps NAME COUNT" on stderr: COUNT the shared
// objects the process has mapped now (distinct files in /proc/self/maps), which says what the
// start-up loaded beyond what it needs. Otherwise it does nothing.
void startupSharedObjects(std::string_view name);

// The number of distinct shared-object files mapped into this process; -1 when /proc cannot be
// read.
int mappedSharedObjectCount();

} // namespace platform
