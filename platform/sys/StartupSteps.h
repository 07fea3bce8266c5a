#pragma once

#include <string_view>

namespace platform {

// Marks a step of the process's start-up. When the environment sets VESKO_STARTUP_STEPS, each
// step prints "startup-step NAME MS" on stderr: MS the milliseconds since the first step (the
// entry point marks it first). Otherwise it does nothing. Safe to call from any thread.
void startupStep(std::string_view name);

} // namespace platform
