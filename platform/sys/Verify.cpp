/*
 * Reports a failed VESKO_VERIFY check as one system-log line naming condition, file and line, then
 * aborts.
 */
#include "platform/sys/Verify.h"

#include <cstdlib>
#include <string>

#include "platform/sys/SystemLog.h"

namespace platform {

void verifyFailed(const char* condition, const char* file, int line)
{
    systemLog(std::string("VESKO_VERIFY(") + condition + ") failed at " + file + ":" + std::to_string(line));
    std::abort();
}

} // namespace platform
