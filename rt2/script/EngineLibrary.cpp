#include "rt2/script/EngineLibrary.h"

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

namespace vesko {

void* engineLibrarySymbol(const char* name)
{
    Dl_info info {};
    if (!::dladdr(reinterpret_cast<void*>(&JSGlobalContextCreateInGroup), &info) || !info.dli_fname)
        return nullptr;
    void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    // The library stays loaded (the runner links it): the address outlives this reference.
    void* symbol = ::dlsym(library, name);
    ::dlclose(library);
    return symbol;
}

} // namespace vesko
