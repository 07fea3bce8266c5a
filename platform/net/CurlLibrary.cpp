#include "platform/net/CurlLibrary.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <vector>

#include "platform/sys/StartupSteps.h"

namespace platform {

namespace {

// The soname of the library the header describes (its ABI has kept the number 4 since 7.16).
constexpr const char* SystemLibraryName = "libcurl.so.4";

struct Loader {
    std::mutex mutex;
    std::string name; // empty: the system's
    bool tried = false;
    const CurlFunctions* current = nullptr;
    std::atomic<const CurlFunctions*> ready { nullptr }; // set once `current` is final
    bool initialised = false; // curl_global_init ran (once per process)
    std::vector<const CurlFunctions*> loaded; // every table made, kept for the process's life
};

Loader& loader()
{
    static Loader* instance = new Loader; // never destroyed: network threads may outlive main
    return *instance;
}

// Opens the library and looks up every function; null when any is missing. A table that loads is
// kept (and its library stays open) for the life of the process.
const CurlFunctions* load(const std::string& name)
{
    // Lazily bound: the functions its two dozen libraries import from each other are looked up on
    // their first call rather than all at once here, while the loader lock holds every other
    // thread's library loads and thread starts. (libcurl binds its own imports at once anyway,
    // so a libcurl that lacks one still fails to open.)
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto* functions = new CurlFunctions;
    bool complete = true;
#define VESKO_CURL_FUNCTION(name)                                                                            \
    functions->name = reinterpret_cast<decltype(functions->name)>(::dlsym(handle, #name));                   \
    complete = complete && functions->name;
#include "platform/net/CurlFunctions.def"
#undef VESKO_CURL_FUNCTION
    if (!complete) {
        delete functions;
        ::dlclose(handle);
        return nullptr;
    }
    return functions;
}

} // namespace

const CurlFunctions* curlLibrary()
{
    Loader& state = loader();
    if (const CurlFunctions* functions = state.ready.load(std::memory_order_acquire))
        return functions;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tried) {
        state.tried = true;
        state.current = load(state.name.empty() ? SystemLibraryName : state.name);
        if (state.current) {
            // Once, before any handle is made, under the loader's lock: the global set-up is not
            // safe to run from two threads at once.
            if (!state.initialised && state.current->curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
                state.initialised = true;
            state.loaded.push_back(state.current);
            startupStep("network library loaded");
            state.ready.store(state.current, std::memory_order_release);
        }
    }
    return state.current;
}

void setCurlLibraryNameForTesting(std::string name)
{
    Loader& state = loader();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.name = std::move(name);
    state.tried = false;
    state.current = nullptr;
    state.ready.store(nullptr, std::memory_order_release);
}

} // namespace platform
