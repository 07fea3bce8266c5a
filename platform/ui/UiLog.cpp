/*
 * Formats a printf-style message, prefixes it with "UI: " and passes it to the system log. A
 * format error drops the message.
 */
#include "platform/ui/UiLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/sys/SystemLog.h"

namespace platform {

void uiLog(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up `args`, so a message too long for the stack buffer is formatted
    // a second time from this copy.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    std::string line = "UI: ";
    if (static_cast<size_t>(length) < sizeof small) {
        line.append(small, static_cast<size_t>(length));
    } else {
        // A 300-byte message gets a 301-byte string so the terminator fits; it is then trimmed to
        // 300.
        std::string large(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, copy);
        large.resize(static_cast<size_t>(length));
        line += large;
    }
    va_end(copy);
    systemLog(line);
}

} // namespace platform
