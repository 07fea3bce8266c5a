// Frames while a game loads its sounds: a page in a running runtime makes 40 Audio elements at
// once, each for an mp3 of 5.5 s of its own (served by a local server), and the runtime runs
// frames until every one has reported "canplaythrough". Like a game, the page does some work of
// its own in every animation frame (a few milliseconds). The reference is the median frame of the same run;
// the goal is that no frame takes longer than twice it (the files are decoded on the task system's workers,
// not in a frame).

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "platform/media/AudioOutput.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSounds = 40;
constexpr double kSeconds = 5.5;
constexpr int kMaxFrames = 20000;

constexpr const char* kPage = R"(<html><body><script>
var loaded = 0;
// The game's own work of a frame.
var sum = 0;
function gameFrame() {
    for (var i = 0; i < 40000; i++)
        sum += Math.sin(i);
    requestAnimationFrame(gameFrame);
}
requestAnimationFrame(gameFrame);
function loadAll(count) {
    for (var i = 0; i < count; i++) {
        var a = new Audio();
        a.addEventListener('canplaythrough', function () { loaded++; });
        a.src = '/sound' + i + '.mp3';
    }
}
</script></body></html>)";

std::string encodedSound()
{
    const std::string path = (std::filesystem::temp_directory_path()
        / ("vesko-audio-loading-" + std::to_string(::getpid()) + ".mp3"))
                                 .string();
    std::string bytes;
    if (vesko::test::encodeAudio(path, vesko::test::AudioKind::Mp3, 44100, 2, kSeconds))
        platform::readWholeFile(path, bytes);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_FramesWhileFortySoundsLoad(benchmark::State& state)
{
    platform::AudioOutput::useLoopback(44100, 2);
    const std::string sound = encodedSound();
    vesko::test::LocalHttpServer server;
    server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPage, "text/html");
    });
    server.routes().Get(R"(/sound\d+\.mp3)", [&sound](const httplib::Request&, httplib::Response& response) {
        response.set_content(sound, "audio/mpeg");
    });
    server.start();

    double longest = 0;
    double middle = 0;
    // The main thread's own processor time in a frame: what the runtime spends there, apart
    // from the waits for the processor on a busy machine that the wall-clock times include.
    double longestCpu = 0;
    double middleCpu = 0;
    size_t frames = 0;
    int loaded = 0;
    for (auto _ : state) {
        vesko::test::HeadlessRuntime runtime;
        runtime.start(server.url("/index.html"));
        runtime.stepUntilReport("@onState");
        runtime.step(2);
        runtime.evaluate("loadAll(" + std::to_string(kSounds) + ");");
        std::vector<double> times;
        std::vector<double> cpuTimes;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            auto start = Clock::now();
            const double cpuStart = threadCpuMs();
            runtime.step(1);
            const double cpu = threadCpuMs() - cpuStart;
            cpuTimes.push_back(cpu);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            loaded = std::stoi(runtime.evaluate("loaded"));
            // VESKO_BENCH_TRACE=1 lists the frames over 3 ms with the sounds loaded by then and
            // the main thread's own processor time in them (the rest it waited or was not run).
            if (std::getenv("VESKO_BENCH_TRACE") && times.back() > 3)
                std::printf("frame %d: %.1f ms (%.1f ms on the processor), %d loaded\n", frame, times.back(),
                    cpu, loaded);
            if (loaded == kSounds)
                break;
        }
        longest = *std::max_element(times.begin(), times.end());
        middle = median(times);
        longestCpu = *std::max_element(cpuTimes.begin(), cpuTimes.end());
        middleCpu = median(cpuTimes);
        frames = times.size();
    }
    platform::AudioOutput::useSystemDevice();
    state.counters["sounds_loaded"] = loaded;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["median_frame_ms"] = middle;
    state.counters["longest_frame_ms"] = longest;
    state.counters["ratio"] = middle > 0 ? longest / middle : 0;
    state.counters["longest_frame_cpu_ms"] = longestCpu;
    state.counters["median_frame_cpu_ms"] = middleCpu;
    std::printf(
        "  longest frame while %d sounds load: %.1f ms = %.2f x the median %.1f ms (goal <= 2.0) %s\n",
        kSounds, longest, middle > 0 ? longest / middle : 0, middle,
        loaded == kSounds && longest <= 2 * middle ? "met" : "not met");
    std::printf("  the main thread's own processor time in those frames: longest %.1f ms = %.2f x the median "
                "%.1f ms\n",
        longestCpu, middleCpu > 0 ? longestCpu / middleCpu : 0, middleCpu);
}
BENCHMARK(BM_FramesWhileFortySoundsLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
