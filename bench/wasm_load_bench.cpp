// A game-sized compiled export loading: a 30 MB wasm module and a 100 MB data package, both
// served from a local server, as an emscripten build loads them (the module through
// WebAssembly.instantiateStreaming of a fetch, the package through an XMLHttpRequest whose progress
// events move the loading bar). The page draws its progress bar every frame while both load and
// the module compiles, then its first game frame, which calls into the module.
//
// It prints, from its first script: the time to the first game frame, and the longest frame while
// loading. The page runs in the runner (a process of its own serving the folder) and in headless
// Chromium (bench/wasm_chromium.py) in one run, on the same files.
//
// Goals: the runner's time to the first frame at most 1.2 times Chromium's, and no frame of the
// runner's over 100 ms while the module compiles.
//
// The module is written here, not compiled: 3,000 functions of about 10 KB of integer arithmetic
// in a loop each (the size of a large game's code section), so no compiler is needed to run the
// bench; the package is bytes of a fixed generator that do not compress.

#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"

extern char** environ;

namespace {

constexpr int kFunctions = 3000;
constexpr int kStepsPerFunction = 1050; // 10 bytes each: 30 MB in all
constexpr size_t kPackageBytes = 100u << 20;
constexpr double kGoalToChromium = 1.2;
constexpr double kGoalLongestFrameMs = 100;

struct Figures {
    std::map<std::string, double> values; // "first-frame", "longest-frame", ...
};
Figures g_runner, g_chromium;
bool g_written = false;

void appendLeb(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

void appendSection(std::vector<uint8_t>& module, uint8_t id, const std::vector<uint8_t>& body)
{
    module.push_back(id);
    appendLeb(module, static_cast<uint32_t>(body.size()));
    module.insert(module.end(), body.begin(), body.end());
}

// Every function takes and returns an i32. Function 0, exported as "frame", calls the last one;
// the others each run a loop of kStepsPerFunction steps of x = (x + a) * b, three times over.
std::vector<uint8_t> gameModule()
{
    std::vector<uint8_t> module = { 0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00 };
    appendSection(module, 1, { 0x01, 0x60, 0x01, 0x7f, 0x01, 0x7f });
    std::vector<uint8_t> functions;
    appendLeb(functions, kFunctions);
    for (int i = 0; i < kFunctions; ++i)
        functions.push_back(0x00);
    appendSection(module, 3, functions);
    appendSection(module, 7, { 0x01, 0x05, 'f', 'r', 'a', 'm', 'e', 0x00, 0x00 });

    std::vector<uint8_t> code;
    appendLeb(code, kFunctions);
    std::vector<uint8_t> body;
    for (int f = 0; f < kFunctions; ++f) {
        body.clear();
        body.insert(body.end(), { 0x01, 0x01, 0x7f }); // one i32 local: the loop's counter
        if (f == 0) {
            body.insert(body.end(), { 0x20, 0x00, 0x10 }); // local.get 0; call
            appendLeb(body, kFunctions - 1);
        } else {
            body.insert(body.end(), { 0x02, 0x40, 0x03, 0x40 }); // block, loop
            for (int s = 0; s < kStepsPerFunction; ++s) {
                const uint8_t a = static_cast<uint8_t>((f * 7 + s * 13) % 63 + 1);
                const uint8_t b = static_cast<uint8_t>((f * 11 + s * 5) % 61 + 2);
                // local.get 0; i32.const a; i32.add; i32.const b; i32.mul; local.set 0
                body.insert(body.end(), { 0x20, 0x00, 0x41, a, 0x6a, 0x41, b, 0x6c, 0x21, 0x00 });
            }
            // local.get 1; i32.const 1; i32.add; local.tee 1; i32.const 3; i32.lt_u; br_if 0
            body.insert(
                body.end(), { 0x20, 0x01, 0x41, 0x01, 0x6a, 0x22, 0x01, 0x41, 0x03, 0x49, 0x0d, 0x00 });
            body.insert(body.end(), { 0x0b, 0x0b, 0x20, 0x00 }); // end loop, end block, local.get 0
        }
        body.push_back(0x0b);
        appendLeb(code, static_cast<uint32_t>(body.size()));
        code.insert(code.end(), body.begin(), body.end());
    }
    appendSection(module, 10, code);
    return module;
}

const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>loading a large export</title>
<style>body { margin: 0; background: #000; } canvas { display: block; }</style></head><body>
<canvas id="canvas"></canvas>
<script>
var t0 = performance.now();
var canvas = document.getElementById('canvas');
canvas.width = window.innerWidth * 2;
canvas.height = window.innerHeight * 2;
canvas.style.width = window.innerWidth + 'px';
canvas.style.height = window.innerHeight + 'px';
var g = canvas.getContext('2d');
var received = 0, total = 1, instance = null, data = null, failed = false;
var last = 0, longest = 0, frames = 0, compiled = 0, loaded = 0, slow = [];
function frame(now) {
    if (last) {
        longest = Math.max(longest, now - last);
        // Where the frames over 100 ms fell: their end from the start, and their length.
        if (now - last > 100)
            slow.push(Math.round(performance.now() - t0) + '+' + Math.round(now - last));
    }
    last = now;
    ++frames;
    if (failed)
        return;
    if (!instance || !data) {
        g.fillStyle = '#111';
        g.fillRect(0, 0, canvas.width, canvas.height);
        g.fillStyle = '#444';
        g.fillRect(100, canvas.height / 2 - 20, canvas.width - 200, 40);
        g.fillStyle = '#4c4';
        g.fillRect(100, canvas.height / 2 - 20, (canvas.width - 200) * (received / total) * (instance ? 1 : 0.9), 40);
        requestAnimationFrame(frame);
        return;
    }
    var value = instance.exports.frame(data[12345]);
    g.fillStyle = 'hsl(' + (value & 255) + ',60%,50%)';
    g.fillRect(0, 0, canvas.width, canvas.height);
    var first = performance.now() - t0;
    console.log('first-frame ' + first.toFixed(1));
    console.log('longest-frame ' + longest.toFixed(1));
    console.log('loading-frames ' + frames);
    console.log('compiled ' + compiled.toFixed(1));
    console.log('package ' + loaded.toFixed(1));
    console.log('slow-frames ' + (slow.join(' ') || 'none'));
    console.log('done');
}
requestAnimationFrame(frame);
WebAssembly.instantiateStreaming(fetch('game.wasm'), {}).then(function (result) {
    instance = result.instance;
    compiled = performance.now() - t0;
}, function (error) {
    failed = true;
    console.log('failed ' + error);
    console.log('done');
});
var request = new XMLHttpRequest();
request.open('GET', 'game.data');
request.responseType = 'arraybuffer';
request.onprogress = function (event) {
    received = event.loaded;
    if (event.total)
        total = event.total;
};
request.onload = function () {
    data = new Uint8Array(request.response);
    received = total = data.length;
    loaded = performance.now() - t0;
};
request.onerror = function () {
    failed = true;
    console.log('failed the package');
    console.log('done');
};
request.send();
</script></body></html>
)";

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path()
            / ("vesko-wasm-load-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        const std::vector<uint8_t> module = gameModule();
        std::ofstream(made / "game.wasm", std::ios::binary)
            .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
        std::vector<uint32_t> package(kPackageBytes / 4);
        uint64_t state = 0x9e3779b97f4a7c15ull;
        for (auto& word : package) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = static_cast<uint32_t>(state);
        }
        std::ofstream(made / "game.data", std::ios::binary)
            .write(
                reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(kPackageBytes));
        std::ofstream(made / "index.html") << kPage;
        std::printf(
            "game.wasm: %.1f MB, game.data: %.1f MB\n", module.size() / 1048576.0, kPackageBytes / 1048576.0);
        g_written = true;
        return made;
    }();
    return path;
}

// Reads "NAME VALUE" lines (the page's, wherever they start in a line) until "done".
void takeLine(const std::string& line, Figures& figures)
{
    for (const char* name :
        { "first-frame ", "longest-frame ", "loading-frames ", "compiled ", "package " }) {
        const size_t at = line.find(name);
        if (at != std::string::npos)
            figures.values[std::string(name, std::strlen(name) - 1)]
                = std::strtod(line.c_str() + at + std::strlen(name), nullptr);
    }
    if (line.find("slow-frames ") != std::string::npos)
        std::printf("%s frames over 100 ms (ending ms after the start + ms long): %s",
            &figures == &g_runner ? "runner" : "Chromium", line.c_str() + line.find("slow-frames ") + 12);
    if (line.find("failed") != std::string::npos)
        std::printf("%s", line.c_str());
}

// Runs `argv` with its output read line by line until a line ends in "done"; then ends it.
bool runUntilDone(const std::vector<std::string>& args, Figures& figures)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    FILE* output = ::fdopen(pipeFds[0], "r");
    bool done = false;
    char line[8192];
    while (!done && output && std::fgets(line, sizeof line, output)) {
        const std::string text(line);
        takeLine(text, figures);
        done = text.size() >= 5 && text.compare(text.find_last_not_of("\r\n") - 3, 4, "done") == 0;
    }
    ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (output)
        std::fclose(output);
    return done;
}

void BM_RunnerLoad(benchmark::State& state)
{
    const std::filesystem::path runner
        = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesko";
    for (auto _ : state) {
        if (!runUntilDone({ runner.string(), "--serve", folder().string(), "--screen", "375x667@2",
                              "--seconds", "600" },
                g_runner)) {
            state.SkipWithError("the runner's page did not finish");
            return;
        }
    }
}

void BM_ChromiumLoad(benchmark::State& state)
{
    for (auto _ : state) {
        if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
            state.SkipWithError("chromium is not installed (apt-get install chromium)");
            return;
        }
        if (!runUntilDone({ "python3", std::string(VESKO_SOURCE_DIR) + "/bench/wasm_chromium.py",
                              folder().string(), "index.html", "600" },
                g_chromium)) {
            state.SkipWithError("Chromium's page did not finish");
            return;
        }
    }
}

void summary()
{
    if (g_written) {
        std::error_code error;
        std::filesystem::remove_all(folder(), error);
    }
    const auto value = [](Figures& figures, const char* name) {
        auto found = figures.values.find(name);
        return found == figures.values.end() ? -1.0 : found->second;
    };
    for (auto* side : { &g_runner, &g_chromium })
        std::printf("%s: first frame %.0f ms (module ready %.0f ms, package %.0f ms), %.0f loading frames, "
                    "longest %.0f ms\n",
            side == &g_runner ? "runner" : "Chromium", value(*side, "first-frame"), value(*side, "compiled"),
            value(*side, "package"), value(*side, "loading-frames"), value(*side, "longest-frame"));
    const double ours = value(g_runner, "first-frame"), theirs = value(g_chromium, "first-frame");
    if (ours > 0 && theirs > 0)
        std::printf("time to first frame runner/Chromium %.2f (goal <= %.1f): %s\n", ours / theirs,
            kGoalToChromium, ours / theirs <= kGoalToChromium ? "met" : "NOT MET");
    else
        std::printf("time to first frame runner/Chromium: not measured: NOT MET\n");
    const double longest = value(g_runner, "longest-frame");
    std::printf("runner's longest frame while loading %.0f ms (goal <= %.0f ms): %s\n", longest,
        kGoalLongestFrameMs, longest >= 0 && longest <= kGoalLongestFrameMs ? "met" : "NOT MET");
}

} // namespace

BENCHMARK(BM_RunnerLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromiumLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
