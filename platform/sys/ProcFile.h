#pragma once

#include <cstdint>

namespace platform {

// The first two numbers of a kernel statistics file such as /proc/self/statm; false when the
// file cannot be read or does not start with two numbers.
bool readProcNumbers(const char* path, uint64_t& first, uint64_t& second);

} // namespace platform
