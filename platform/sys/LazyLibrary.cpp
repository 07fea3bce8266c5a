/*
 * Wraps dlopen and dlsym so that each failure is logged with the library's name; both return null
 * on failure.
 */
#include "platform/sys/LazyLibrary.h"

#include <dlfcn.h>
#include <string>

#include "platform/sys/SystemLog.h"

namespace platform {

void* openLazyLibrary(const char* soname)
{
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // Read straight after the failed dlopen, because dlerror reports only the most recent
        // error.
        const char* why = ::dlerror();
        systemLog(std::string("cannot open the library ") + soname + ": " + (why ? why : "unknown error"));
    }
    return handle;
}

void* lazyLibrarySymbol(void* handle, const char* soname, const char* name)
{
    // A null handle gives null, with the same log line, without calling dlsym.
    void* address = handle ? ::dlsym(handle, name) : nullptr;
    if (!address)
        systemLog(std::string("the library ") + soname + " has no function " + name);
    return address;
}

} // namespace platform
