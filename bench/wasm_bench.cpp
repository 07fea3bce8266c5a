// Compiled code's speed in wasm: the loops of bench/wasm/kernels.c (an n-body simulation in
// doubles, and an integer and memory loop: a sieve and a table CRC over 8 MB), built natively
// into this benchmark with gcc -O2 -fno-math-errno and by emcc -O2 into the page of bench/wasm/
// (kernels.js and kernels.wasm, emscripten's default loader; bench/wasm/build.sh rebuilds them).
// In one run the loops run natively here, in the runner (a process of its own serving the page
// folder) and in headless Chromium (bench/wasm_chromium.py), three processes of five runs each;
// each side's best run counts, since on a loaded machine the slow runs measure the load.
//
// Goals: the runner no slower than Chromium, and at most 1.5 times native, for each loop. The
// checksums of every side must agree, or the figures are not comparable.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/wasm/kernels.h"

namespace {

constexpr int kRuns = 5;
constexpr double kGoalToChromium = 1.0;
constexpr double kGoalToNative = 1.5;

struct Side {
    std::map<std::string, double> bestMs; // per loop
    std::map<std::string, std::string> checksum;
    bool ran = false;
};

Side g_native, g_runner, g_chromium;

const std::string kPageFolder = std::string(VESKO_SOURCE_DIR) + "/bench/wasm";

// Reads "result NAME MILLISECONDS CHECKSUM" lines out of `text`, wherever they start in it.
void takeResults(const std::string& text, Side& side)
{
    size_t at = 0;
    while ((at = text.find("result ", at)) != std::string::npos) {
        char name[32] = {}, checksum[64] = {};
        double ms = 0;
        if (std::sscanf(text.c_str() + at, "result %31s %lf %63s", name, &ms, checksum) == 3) {
            auto found = side.bestMs.find(name);
            if (found == side.bestMs.end() || ms < found->second)
                side.bestMs[name] = ms;
            side.checksum[name] = checksum;
            side.ran = true;
        }
        at += 7;
    }
}

std::string commandOutput(const std::string& command)
{
    std::string text;
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        return text;
    char line[4096];
    while (std::fgets(line, sizeof line, output))
        text += line;
    ::pclose(output);
    return text;
}

void BM_Native(benchmark::State& state)
{
    for (auto _ : state) {
        // The same lines the page prints, into memory.
        char* buffer = nullptr;
        size_t size = 0;
        FILE* memory = ::open_memstream(&buffer, &size);
        if (!memory) {
            state.SkipWithError("no memory stream");
            return;
        }
        runKernels(kRuns, memory);
        std::fclose(memory);
        takeResults(std::string(buffer, size), g_native);
        std::free(buffer);
    }
}

void BM_Runner(benchmark::State& state)
{
    const std::filesystem::path runner
        = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesko";
    for (auto _ : state) {
        // The loops run inside the program's main, which holds the page's frames: a few frames
        // after the load are enough for the whole run.
        const std::string output = commandOutput(
            "'" + runner.string() + "' --serve '" + kPageFolder + "' --screen 375x667@2 --frames 20 2>&1");
        takeResults(output, g_runner);
        if (!g_runner.ran)
            state.SkipWithError(("the runner printed no results:\n" + output).c_str());
    }
}

void BM_Chromium(benchmark::State& state)
{
    for (auto _ : state) {
        if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
            state.SkipWithError("chromium is not installed (apt-get install chromium)");
            return;
        }
        const std::string output = commandOutput("python3 '" + std::string(VESKO_SOURCE_DIR)
            + "/bench/wasm_chromium.py' '" + kPageFolder + "' index.html 900 2>&1");
        takeResults(output, g_chromium);
        if (!g_chromium.ran)
            state.SkipWithError(("Chromium printed no results:\n" + output).c_str());
    }
}

void summary()
{
    for (const char* loop : { "nbody", "intmem" }) {
        const auto best = [&](const Side& side) {
            auto found = side.bestMs.find(loop);
            return found == side.bestMs.end() ? -1.0 : found->second;
        };
        const double native = best(g_native), runner = best(g_runner), chromium = best(g_chromium);
        std::printf(
            "%s: native %.1f ms, runner %.1f ms, Chromium %.1f ms (best of 3 processes of %d runs each)\n",
            loop, native, runner, chromium, kRuns);
        const bool same = g_native.checksum[loop] == g_runner.checksum[loop]
            && (chromium < 0 || g_chromium.checksum[loop] == g_native.checksum[loop]);
        if (!same)
            std::printf("  checksums differ: native %s, runner %s, Chromium %s\n",
                g_native.checksum[loop].c_str(), g_runner.checksum[loop].c_str(),
                g_chromium.checksum[loop].c_str());
        if (runner > 0 && chromium > 0)
            std::printf("  runner/Chromium %.2f (goal <= %.1f): %s\n", runner / chromium, kGoalToChromium,
                same && runner / chromium <= kGoalToChromium ? "met" : "NOT MET");
        else
            std::printf("  runner/Chromium: not measured: NOT MET\n");
        if (runner > 0 && native > 0)
            std::printf("  runner/native %.2f (goal <= %.1f): %s\n", runner / native, kGoalToNative,
                same && runner / native <= kGoalToNative ? "met" : "NOT MET");
        else
            std::printf("  runner/native: not measured: NOT MET\n");
    }
}

} // namespace

BENCHMARK(BM_Native)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Runner)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chromium)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
