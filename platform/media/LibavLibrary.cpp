#include "platform/media/LibavLibrary.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/sys/Thread.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

namespace platform {

namespace {

constexpr size_t kLibraryCount = 5;
constexpr int kPreloadNiceSteps = 5;

// The libraries the headers were built against, by their sonames; dependencies first.
std::vector<std::string> systemLibraryNames()
{
    return {
        "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
    };
}

struct Loader {
    std::mutex mutex;
    std::vector<std::string> names; // empty: the system's
    bool tried = false;
    const LibavFunctions* current = nullptr;
    std::atomic<const LibavFunctions*> ready { nullptr }; // set once `current` is final
    std::atomic<const LibavFunctions*> first { nullptr };
    std::vector<const LibavFunctions*> loaded; // every table made, kept for the process's life
};

Loader& loader()
{
    static Loader* instance = new Loader; // never destroyed: media threads may outlive main
    return *instance;
}

// Opens the libraries and looks up every function; null when any is missing. A table that loads
// is kept (and its libraries stay open) for the life of the process.
const LibavFunctions* load(const std::vector<std::string>& names)
{
    if (names.size() != kLibraryCount)
        return nullptr;
    void* handles[kLibraryCount] {};
    for (size_t i = 0; i < kLibraryCount; ++i) {
        handles[i] = ::dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            for (size_t j = 0; j < i; ++j)
                ::dlclose(handles[j]);
            return nullptr;
        }
    }
    auto* functions = new LibavFunctions;
    bool complete = true;
    size_t library = 0;
#define VESKO_LIBAV_LIBRARY(index) library = (index);
#define VESKO_LIBAV_FUNCTION(name)                                                                           \
    functions->name = reinterpret_cast<decltype(functions->name)>(::dlsym(handles[library], #name));         \
    complete = complete && functions->name;
#include "platform/media/LibavFunctions.def"
#undef VESKO_LIBAV_FUNCTION
#undef VESKO_LIBAV_LIBRARY
    if (!complete) {
        delete functions;
        for (void* handle : handles)
            ::dlclose(handle);
        return nullptr;
    }
    return functions;
}

} // namespace

const LibavFunctions* libav()
{
    Loader& state = loader();
    if (const LibavFunctions* functions = state.ready.load(std::memory_order_acquire))
        return functions;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tried) {
        state.tried = true;
        state.current = load(state.names.empty() ? systemLibraryNames() : state.names);
        if (state.current) {
            state.loaded.push_back(state.current);
            const LibavFunctions* none = nullptr;
            state.first.compare_exchange_strong(none, state.current);
            state.ready.store(state.current, std::memory_order_release);
        }
    }
    return state.current;
}

void preloadLibavInBackground()
{
    static std::atomic<bool> started { false };
    if (started.exchange(true))
        return;
    try {
        // Detached: the loader outlives main, and an exit during the open only waits for it.
        std::thread([] {
            platform::setThreadName("libav preload");
            // Mapping and relocating the hundred or so libraries takes a processor for tens of
            // milliseconds while the page's frames go on: the frame and the GL rasteriser's
            // threads come first. It stays above the decoding workers, which wait for it.
            platform::lowerCurrentThreadPriority(kPreloadNiceSteps);
            libav();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the libraries open on first use instead.
    }
}

const LibavFunctions* libavOpened()
{
    return loader().first.load(std::memory_order_acquire);
}

void setLibavLibraryNamesForTesting(std::vector<std::string> names)
{
    Loader& state = loader();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.names = std::move(names);
    state.tried = false;
    state.current = nullptr;
    state.ready.store(nullptr, std::memory_order_release);
}

} // namespace platform
