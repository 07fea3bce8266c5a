#pragma once

#include <cstddef>

namespace platform {

// Fills `size` bytes with the kernel's cryptographically secure random bytes (getrandom(2),
// which blocks only until the kernel's pool was first seeded at boot). False, with the bytes
// left unspecified, only when the kernel refuses: callers must not fall back on a weaker source.
bool fillSystemRandom(void* bytes, size_t size);

} // namespace platform
