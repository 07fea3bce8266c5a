#include "platform/sys/SystemRandom.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace platform {

bool fillSystemRandom(void* bytes, size_t size)
{
    auto* out = static_cast<uint8_t*>(bytes);
    // The kernel hands out at most 32 MiB a call and may return fewer bytes when a signal
    // arrives: ask again for the rest.
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace platform
