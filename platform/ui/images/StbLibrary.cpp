#include "platform/ui/images/StbLibrary.h"

#include <cstdio>

#include "platform/sys/LazyLibrary.h"

namespace platform {

namespace {

// Debian's build of the single-file libraries, by its soname.
constexpr const char* kStbLibrary = "libstb.so.0";

const StbFunctions* load()
{
    void* handle = openLazyLibrary(kStbLibrary);
    if (!handle)
        return nullptr;
    auto* functions = new StbFunctions; // kept for the life of the process, as the library is
    // The macro expands once per listed function. The lookup is placed before `&& complete`, so
    // every function is still looked up after one fails. The table is used only if all of them are
    // found.
    bool complete = true;
#define VESKO_STB_FUNCTION(name)                                                                             \
    complete = lookUpLazyFunction(handle, kStbLibrary, #name, functions->name) && complete;
#include "platform/ui/images/StbFunctions.def"
#undef VESKO_STB_FUNCTION
    if (!complete) {
        delete functions;
        return nullptr;
    }
    return functions;
}

} // namespace

const StbFunctions* stbLibrary()
{
    // A function-local static is initialised once, even when several threads call this at the same
    // moment, so the library is opened at most once.
    static const StbFunctions* const functions = load();
    return functions;
}

const StbFunctions& stb()
{
    if (const StbFunctions* functions = stbLibrary())
        return *functions;
    static const StbFunctions missing = [] {
        StbFunctions none;
        none.stbi_info_from_memory = [](const stbi_uc*, int, int*, int*, int*) { return 0; };
        none.stbi_info_from_file = [](FILE*, int*, int*, int*) { return 0; };
        none.stbi_load_from_memory
            = [](const stbi_uc*, int, int*, int*, int*, int) -> stbi_uc* { return nullptr; };
        none.stbi_load_from_file = [](FILE*, int*, int*, int*, int) -> stbi_uc* { return nullptr; };
        // Nothing was decoded, so nothing is freed.
        none.stbi_image_free = [](void*) {};
        none.stbi_failure_reason = []() -> const char* { return "libstb.so.0 cannot be opened"; };
        none.stbir_resize_uint8
            = [](const unsigned char*, int, int, int, unsigned char*, int, int, int, int) { return 0; };
        none.stbi_flip_vertically_on_write = [](int) {};
        none.stbi_write_jpg_to_func
            = [](stbi_write_func*, void*, int, int, int, const void*, int) { return 0; };
        return none;
    }();
    return missing;
}

} // namespace platform
