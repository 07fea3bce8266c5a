#pragma once

#include <cstdint>

namespace platform {

// Resident set size of this process in bytes (from /proc), 0 when unknown.
uint64_t residentMemoryBytes();
// Installed physical memory in bytes (from sysconf), 0 when unknown.
uint64_t physicalMemoryBytes();

} // namespace platform
