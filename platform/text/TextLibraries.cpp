/*
 * Opens the three text libraries on demand and fills one TextFunctions table with their symbols.
 * It yields null when any library or function cannot be found, and the first call's result is kept
 * for the whole process.
 */
#include "platform/text/TextLibraries.h"

#include "platform/sys/LazyLibrary.h"

namespace platform {

namespace {

// Debian's builds of the libraries, by their sonames.
constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kHarfBuzz = "libharfbuzz.so.0";
constexpr const char* kFontconfig = "libfontconfig.so.1";

const TextFunctions* load()
{
    void* freeType = openLazyLibrary(kFreeType);
    void* harfBuzz = openLazyLibrary(kHarfBuzz);
    void* fontconfig = openLazyLibrary(kFontconfig);
    // All three libraries must open, or no table is built.
    if (!freeType || !harfBuzz || !fontconfig)
        return nullptr;
    // Each pair lets the function list name its library by one bare word and still hand over both
    // the handle and the soname.
    const struct {
        void* handle;
        const char* soname;
    } FreeType { freeType, kFreeType }, HarfBuzz { harfBuzz, kHarfBuzz },
        Fontconfig { fontconfig, kFontconfig };
    auto* functions = new TextFunctions; // kept for the life of the process, as the libraries are
    bool complete = true;
// The lookup is written before `&& complete`, so it runs for every function even after an earlier
// one has failed.
#define VESKO_TEXT_FUNCTION(library, name)                                                                   \
    complete = lookUpLazyFunction(library.handle, library.soname, #name, functions->name) && complete;
#include "platform/text/TextFunctions.def"
#undef VESKO_TEXT_FUNCTION
    if (!complete) {
        delete functions;
        return nullptr;
    }
    return functions;
}

} // namespace

const TextFunctions* textLibraries()
{
    // A function-local static is initialised once, safely across threads; a null result is kept
    // too, so a failed load is never retried.
    static const TextFunctions* const functions = load();
    return functions;
}

} // namespace platform
