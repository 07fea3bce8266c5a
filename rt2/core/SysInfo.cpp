/*
 * Reports facts about the running system and the build, and wraps thread naming and fopen. The
 * version code and the machine name are each computed once, in function-local statics, and reused
 * after that.
 */
#include "rt2/core/SysInfo.h"

#include <cstdlib>
#include <string>
#include <sys/utsname.h>

#include "platform/sys/DeviceInfo.h"
#include "platform/sys/Thread.h"

namespace vesko {

int sys_getSystemVersionCode()
{
    // Written once; two threads racing here compute the same value.
    static const int code = [] {
        const std::string& version = platform::deviceInfo().systemVersion;
        int parts[3] = { 0, 0, 0 };
        const char* p = version.c_str();
        for (int i = 0; i < 3 && *p; ++i) {
            char* end = nullptr;
            long value = std::strtol(p, &end, 10);
            // A part that is not a number, or is zero or negative, counts 0. Example: "12.3.4"
            // gives (12 << 24) + (3 << 16) + 4 = 201523204.
            parts[i] = (end != p && value > 0) ? static_cast<int>(value & 0xFFFF) : 0;
            p = end ? end : p;
            // Any text after the digits of a part is skipped up to the next dot, so "14.2b.1"
            // still reads as 14, 2 and 1.
            while (*p && *p != '.')
                ++p;
            if (*p == '.')
                ++p;
        }
        // The major number has 8 bits above the minor's 8 and the patch's 16.
        return ((parts[0] & 0x7F) << 24) + ((parts[1] & 0xFF) << 16) + parts[2];
    }();
    return code;
}

const char* sys_getCpuArchitecture()
{
    static const std::string machine = [] {
        utsname name {};
        if (uname(&name) != 0 || !name.machine[0])
            return std::string("unknown");
        return std::string(name.machine);
    }();
    // The pointer comes from a function-local static string, so it stays valid for the life of the
    // process.
    return machine.c_str();
}

void sys_setThreadName(const char* name)
{
    if (name)
        platform::setThreadName(name);
}

bool sys_isDevelopmentBuild()
{
    return platform::isDevelopmentBuild();
}

FILE* sys_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

} // namespace vesko
