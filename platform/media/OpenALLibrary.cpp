#include "platform/media/OpenALLibrary.h"

// The effects extension's entry points are declared (and defined below) with the others.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <dlfcn.h>
#include <mutex>

namespace platform {

namespace {

struct OpenALFunctions {
#define VESKO_OPENAL_FUNCTION(result, name, parameters, arguments, fallback) decltype(&::name) name = nullptr;
#include "platform/media/OpenALFunctions.def"
#undef VESKO_OPENAL_FUNCTION
};

struct Loader {
    std::once_flag once;
    std::string name { "libopenal.so.1" };
    OpenALFunctions functions;
    bool available { false };
};

Loader& loader()
{
    static Loader* instance = new Loader; // never destroyed: the mixer may outlive main
    return *instance;
}

// The functions, opening the library on the first call; null when it or a function is missing.
// A library that opened stays open for the life of the process.
const OpenALFunctions* functions()
{
    Loader& l = loader();
    std::call_once(l.once, [&l] {
        void* handle = ::dlopen(l.name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        bool complete = true;
#define VESKO_OPENAL_FUNCTION(result, name, parameters, arguments, fallback)                                 \
    l.functions.name = reinterpret_cast<decltype(l.functions.name)>(::dlsym(handle, #name));                 \
    complete = complete && l.functions.name;
#include "platform/media/OpenALFunctions.def"
#undef VESKO_OPENAL_FUNCTION
        if (!complete) {
            l.functions = {};
            ::dlclose(handle);
            return;
        }
        l.available = true;
    });
    return l.available ? &l.functions : nullptr;
}

// What an entry point gives without the library: `value` as its result type, or nothing.
template <typename Result> Result fallbackValue()
{
    return Result();
}

template <typename Result, typename Value> Result fallbackValue(Value value)
{
    return static_cast<Result>(value);
}

} // namespace

bool openALAvailable()
{
    return functions() != nullptr;
}

void setOpenALLibraryNameForTesting(std::string name)
{
    loader().name = name.empty() ? "libopenal.so.1" : std::move(name);
}

} // namespace platform

// The entry points, with the headers' declarations.
extern "C" {
#define VESKO_OPENAL_FUNCTION(result, name, parameters, arguments, fallback)                                 \
    result name parameters                                                                                   \
    {                                                                                                        \
        const platform::OpenALFunctions* table = platform::functions();                                      \
        if (!table)                                                                                          \
            return platform::fallbackValue<result>(fallback);                                                \
        return table->name arguments;                                                                        \
    }
#include "platform/media/OpenALFunctions.def"
#undef VESKO_OPENAL_FUNCTION
}
