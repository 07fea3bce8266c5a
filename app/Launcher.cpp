// The vesko executable of a release build: it opens the runner (libvesko_runner.so, beside it in
// the build tree, or in lib/vesko beside its bin folder once installed)
// privately and runs it. The runner's libraries (the script engine, the text stack, TLS...) then
// stay out of the process's global symbol scope, which every library opened later searches
// first for each of its symbols: the GL driver, with the compiler it brings in, and libcurl load
// in less time. This file uses nothing but the C library, so that the scope holds little else.

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr const char kRunnerLibrary[] = "libvesko_runner.so";
// Where the library is looked for, relative to the executable's folder.
constexpr const char* kRunnerFolders[] = { "", "../lib/vesko/" };

} // namespace

int main(int argc, char** argv)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vesko: cannot find its own program file\n");
        return 127;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    void* runner = nullptr;
    for (const char* relative : kRunnerFolders) {
        const size_t relativeLength = std::strlen(relative);
        if (folder + relativeLength + sizeof kRunnerLibrary > sizeof path) {
            std::fprintf(stderr, "vesko: its program path is too long\n");
            return 127;
        }
        std::memcpy(path + folder, relative, relativeLength);
        std::memcpy(path + folder + relativeLength, kRunnerLibrary, sizeof kRunnerLibrary);
        if (::access(path, F_OK) != 0)
            continue;
        // Lazily bound: the runner's own calls into its libraries are resolved on first use, not
        // thousands at once before main (a missing one is a broken install either way).
        runner = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
        if (!runner) {
            std::fprintf(stderr, "vesko: %s\n", ::dlerror());
            return 127;
        }
        break;
    }
    if (!runner) {
        path[folder] = '\0';
        std::fprintf(
            stderr, "vesko: %s is neither in %s nor in %s../lib/vesko\n", kRunnerLibrary, path, path);
        return 127;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(runner, "veskoRunnerMain"));
    if (!entry) {
        std::fprintf(stderr, "vesko: %s has no entry point\n", kRunnerLibrary);
        return 127;
    }
    return entry(argc, argv);
}
