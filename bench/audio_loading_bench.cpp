// Frames while a game loads its sounds: a page in a running runtime makes 40 Audio elements at
// once, each for an mp3 of 5.5 s of its own (served by a local server), and the runtime runs
// frames until every one has reported "canplaythrough". Like a game, the page does some work of
// its own in every animation frame (a few milliseconds). The reference is the median frame of the same run;
// the goal is that no frame takes longer than twice it (the files are decoded on the task system's workers,
// not in a frame). The runtime runs as the runner does without a screenshot or a window (and as on a
// device): a presented frame is not read back, and the C heap and the script engine's heap are set
// up as the runner sets them.
//
// Two figures, each with its own goal line:
// - "wall": the frames as a player sees them, from start to end. On a machine whose processors other
//   programs keep busy, the main thread also waits in the scheduler's run queue for a processor, and a
//   frame of about a millisecond that waits a few is already several times the median, whatever the
//   runtime does.
// - "runtime's own": the same ratio over each frame less the time its main thread spent runnable
//   waiting for a processor (the scheduler's statistics), that is the time on the processor and the
//   time blocked (on the GL rasteriser's threads, which wait for processors too, on locks, on files).
//   The wait it leaves out is not only the other programs' doing: in scheduler traces at load 23-38 on
//   8 processors, most of the main thread's waits began with one of the GL rasteriser's own threads
//   taking its processor, woken by the frame's flush while every other processor was busy (the other
//   programs then kept it waiting). So this figure is at most the part the runtime answers for; it is
//   no substitute for the wall figure, which stays the goal.
// The frames are stepped back to back (no display's refresh between them), and the page's work and the
// frame loop are those of the runtime as it runs games.
//
// Beside those, a paced figure: the same page and loading in a new runtime whose frames come at the
// display's refresh (60 Hz), as the runner runs games: the run loop on the real clock, the runtime's own
// display link starting each frame. A player sees the time from one frame to the next, so this figure is
// the longest interval between the ends of two frames against the median interval (a refresh, when
// nothing is late), with the same goal line, and how many refreshes went by without a frame. Back to
// back, each frame of well under a millisecond is presented ahead of the GL rasteriser and waits for
// the frame two back, which at the display's pace is long done.
//
// For reading the figures on a busy machine, the bench also says where the longest frames' time went,
// how the next frames, with nothing loading, vary on the same machine, and what the same loading gives
// when every frame is read back (screenshots, the window): that read waits for the GL rasteriser's
// threads to finish the frame, so it shows how the decoding workers delay them.

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/media/AudioOutput.h"
#include "platform/sys/Memory.h"
#include "platform/sys/Thread.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using Clock = std::chrono::steady_clock;

// The runner's heap settings (it sets them first thing in main), before the runtime starts its
// threads: without them glibc maps each decoded sound's megabyte on its own and unmaps it when
// freed, under the process's memory-map lock, which the page's thread and the GL rasteriser's
// threads then wait for while the low-priority decoding worker that holds it waits for a
// processor, as a page in the runner never does.
const bool g_runnerHeapSettings = [] {
    platform::keepFreedHeapMemory();
    vesko::ScriptEngine::keepFreedMemory();
    return true;
}();

constexpr int kSounds = 40;
constexpr double kSeconds = 5.5;
constexpr int kMaxFrames = 20000;
constexpr int kAfterFrames = 40;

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

// The index of the longest of `times` (0 when there are none), and how many times their median it is.
size_t longestOf(const std::vector<double>& times)
{
    return times.empty() ? 0
                         : static_cast<size_t>(std::max_element(times.begin(), times.end()) - times.begin());
}
double longestToMedian(const std::vector<double>& times)
{
    const double middle = vesko::bench::median(times);
    return middle > 0 && !times.empty() ? times[longestOf(times)] / middle : 0;
}

double steadyMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The processors' own stalls, for reading the figures: one thread held to each processor the bench
// may use sleeps 4 ms at a time, and a wake-up over 20 ms late, less that thread's own wait for the
// processor, is a span in which the processor ran nothing at all. On a virtual machine whose host
// holds its processors back, a frame's thread asleep until its refresh (or running) there stands
// still as long, with nothing of the runtime to show for it: in scheduler traces of the paced
// loading, such intervals had the page's thread asleep in the run loop's wait for the next refresh
// and every thread of the process that slept on that processor woke at the same moment, ~100 ms
// late, none of them waiting for a processor.
class StallProbe {
public:
    struct Stall {
        int processor;
        double fromMs; // on the steady clock
        double toMs;
    };

    StallProbe()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
            return;
        for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
            if (CPU_ISSET(processor, &allowed))
                m_threads.emplace_back([this, processor] { watch(processor); });
        }
    }
    ~StallProbe()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    size_t processors() const { return m_threads.size(); }
    // The stalls that overlap [fromMs, toMs].
    std::vector<Stall> between(double fromMs, double toMs) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Stall> result;
        for (const Stall& stall : m_stalls) {
            if (stall.toMs > fromMs && stall.fromMs < toMs)
                result.push_back(stall);
        }
        return result;
    }
    static double longest(const std::vector<Stall>& stalls)
    {
        double result = 0;
        for (const Stall& stall : stalls)
            result = std::max(result, stall.toMs - stall.fromMs);
        return result;
    }

private:
    static constexpr double kSleepMs = 4;
    static constexpr double kStallMs = 20;

    void watch(int processor)
    {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        if (sched_setaffinity(0, sizeof(only), &only) != 0)
            return;
        while (!m_stop) {
            const double queued = platform::currentThreadRunQueueWaitSeconds() * 1e3;
            const double start = steadyMs();
            const timespec nap { 0, static_cast<long>(kSleepMs * 1e6) };
            ::nanosleep(&nap, nullptr);
            const double end = steadyMs();
            const double late
                = end - start - kSleepMs - (platform::currentThreadRunQueueWaitSeconds() * 1e3 - queued);
            if (late > kStallMs) {
                std::lock_guard lock(m_mutex);
                m_stalls.push_back({ processor, end - late, end });
                if (std::getenv("VESKO_BENCH_TRACE"))
                    std::printf(
                        "processor %d stood still %.1f ms, up to %.3f s\n", processor, late, end / 1e3);
            }
        }
    }

    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Stall> m_stalls;
    std::vector<std::thread> m_threads;
};

// Where the main thread's time in frames went: on the processor, waiting for one, and the rest
// blocked (asleep until another thread let it go on, e.g. the GL rasteriser's threads).
struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> waited;

    void step(vesko::test::HeadlessRuntime& runtime)
    {
        const auto start = Clock::now();
        const double cpuStart = platform::currentThreadCpuSeconds();
        const double waitStart = platform::currentThreadRunQueueWaitSeconds();
        runtime.step(1);
        waited.push_back((platform::currentThreadRunQueueWaitSeconds() - waitStart) * 1e3);
        cpu.push_back((platform::currentThreadCpuSeconds() - cpuStart) * 1e3);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    size_t longest() const { return longestOf(wall); }
    double ratio() const { return longestToMedian(wall); }
    // Each frame less its wait for a processor: the time the runtime answers for.
    std::vector<double> own() const
    {
        std::vector<double> result(wall.size());
        for (size_t i = 0; i < wall.size(); ++i)
            result[i] = std::max(0.0, wall[i] - waited[i]);
        return result;
    }
    size_t longestOwn() const { return longestOf(own()); }
    double ownRatio() const { return longestToMedian(own()); }
    // "a ms: b ms on the processor, c ms waiting for it, d ms blocked" for frame `i`.
    std::string describe(size_t i) const
    {
        char text[160];
        std::snprintf(text, sizeof(text),
            "%.1f ms: %.1f ms on the processor, %.1f ms waiting for it, %.1f ms blocked", wall[i], cpu[i],
            waited[i], std::max(0.0, wall[i] - cpu[i] - waited[i]));
        return text;
    }
};

// One loading of the sounds in a new runtime, and the frames right after it in the same runtime:
// what frames vary by on this machine at this moment without any loading, for reading the goal's figure.
struct Loading {
    Frames frames;
    Frames after;
    double milliseconds { 0 };
    int loaded { 0 };
    // The page's own call that makes the sounds and sets their sources (outside the frames: a
    // game makes them in a frame of its own), on the main thread and on its processor.
    double startMs { 0 };
    double startCpuMs { 0 };

    bool met() const { return loaded == kSounds && frames.ratio() <= 2; }
    bool ownMet() const { return loaded == kSounds && frames.ownRatio() <= 2; }
};

// The bench's page started and settled, each frame read back or not.
void startPage(vesko::test::HeadlessRuntime& runtime, const vesko::test::LocalHttpServer& server,
    bool readEveryFrameBack)
{
    runtime.layer().setCaptureEnabled(readEveryFrameBack);
    runtime.start(server.url("/index.html"));
    runtime.stepUntilReport("@onState");
    runtime.step(2);
}

Loading loadSounds(const vesko::test::LocalHttpServer& server, bool readEveryFrameBack)
{
    Loading result;
    vesko::test::HeadlessRuntime runtime;
    startPage(runtime, server, readEveryFrameBack);
    const auto loadStart = Clock::now();
    const double cpuStart = platform::currentThreadCpuSeconds();
    runtime.evaluate("loadAll(" + std::to_string(kSounds) + ");");
    result.startCpuMs = (platform::currentThreadCpuSeconds() - cpuStart) * 1e3;
    result.startMs = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        result.frames.step(runtime);
        result.loaded = std::stoi(runtime.evaluate("loaded"));
        // VESKO_BENCH_TRACE=1 lists the frames over 3 ms with the sounds loaded by then (with
        // VESKO_FRAME_TRACE=MS, each is followed by the runtime's own account of the frame).
        if (std::getenv("VESKO_BENCH_TRACE") && result.frames.wall.back() > 3)
            std::printf("frame %d%s: %s, %d loaded\n", frame, readEveryFrameBack ? " (read back)" : "",
                result.frames.describe(result.frames.wall.size() - 1).c_str(), result.loaded);
        if (result.loaded == kSounds)
            break;
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    for (int frame = 0; frame < kAfterFrames; ++frame)
        result.after.step(runtime);
    return result;
}

// Frames at the display's refresh: the end of each frame of the runtime (a display link of the
// bench's own, added after the runtime's and so ticking right after its frame), with the main
// thread's processor time and run-queue wait at that moment.
struct PacedFrames {
    std::vector<double> ends; // ms on the steady clock
    std::vector<double> cpu; // ms
    std::vector<double> waited; // ms

    void mark()
    {
        ends.push_back(steadyMs());
        cpu.push_back(platform::currentThreadCpuSeconds() * 1e3);
        waited.push_back(platform::currentThreadRunQueueWaitSeconds() * 1e3);
        // VESKO_BENCH_TRACE=1 also lists the intervals over two refreshes with the steady clock's time
        // at their end (the monotonic clock, which a scheduler trace taken with it can be read beside).
        if (std::getenv("VESKO_BENCH_TRACE") && ends.size() > 1
            && ends.back() - ends[ends.size() - 2] > 2 * platform::RunLoop::kFrameDuration * 1e3)
            std::printf("paced interval ending at %.3f s: %s\n", ends.back() / 1e3,
                describe(ends.size() - 2).c_str());
    }
    std::vector<double> intervals() const
    {
        std::vector<double> result;
        for (size_t i = 1; i < ends.size(); ++i)
            result.push_back(ends[i] - ends[i - 1]);
        return result;
    }
    // Index into intervals().
    size_t longest() const { return longestOf(intervals()); }
    double ratio() const { return longestToMedian(intervals()); }
    // Refreshes that went by without a frame ending: an interval of n refreshes missed n - 1.
    int missed() const
    {
        const double refresh = platform::RunLoop::kFrameDuration * 1e3;
        int count = 0;
        for (double interval : intervals())
            count += std::max(0, static_cast<int>(std::lround(interval / refresh)) - 1);
        return count;
    }
    // "a ms: b ms on the processor, c ms waiting for it, d ms blocked or idle" for interval `i`.
    std::string describe(size_t i) const
    {
        if (i + 1 >= ends.size())
            return "none";
        const double wall = ends[i + 1] - ends[i];
        const double onCpu = cpu[i + 1] - cpu[i];
        const double wait = waited[i + 1] - waited[i];
        char text[160];
        std::snprintf(text, sizeof(text),
            "%.1f ms: %.1f ms on the processor, %.1f ms waiting for it, %.1f ms blocked or idle", wall, onCpu,
            wait, std::max(0.0, wall - onCpu - wait));
        return text;
    }
};

struct PacedLoading {
    PacedFrames frames;
    PacedFrames after;
    double milliseconds { 0 };
    int loaded { 0 };
    double startMs { 0 }; // on the steady clock
    double endMs { 0 };

    bool met() const { return loaded == kSounds && frames.ratio() <= 2; }
};

// The same loading with frames at the display's refresh, as the runner runs a game.
PacedLoading loadSoundsPaced(const vesko::test::LocalHttpServer& server)
{
    PacedLoading result;
    vesko::test::HeadlessRuntime runtime;
    startPage(runtime, server, false);
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.useRealClock();
    // A few refreshes for the page to settle on the real clock.
    loop.runFor(0.2);

    PacedFrames* frames = &result.frames;
    bool loading = true;
    std::shared_ptr<platform::DisplayLink> link = loop.addDisplayLink([&] {
        frames->mark();
        if (loading)
            result.loaded = std::stoi(runtime.evaluate("loaded"));
    });
    const auto loadStart = Clock::now();
    result.startMs = steadyMs();
    runtime.evaluate("loadAll(" + std::to_string(kSounds) + ");");
    loop.runUntil([&] { return result.loaded == kSounds; }, 120);
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    result.endMs = steadyMs();
    loading = false;
    frames = &result.after;
    loop.runUntil([&] { return result.after.ends.size() > kAfterFrames; }, 30);
    link->invalidate();
    // The runtime goes as tests leave it: on the virtual clock.
    loop.useVirtualClock();
    return result;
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

    Loading shown;
    Loading readBack;
    PacedLoading paced;
    // VESKO_BENCH_PACED_ONLY=1 runs the paced loading alone (for scheduler traces of it).
    const bool pacedOnly = std::getenv("VESKO_BENCH_PACED_ONLY") != nullptr;
    StallProbe probe;
    for (auto _ : state) {
        if (!pacedOnly) {
            shown = loadSounds(server, false);
            readBack = loadSounds(server, true);
        }
        paced = loadSoundsPaced(server);
    }
    // What the processors' own stalls left of the paced figure.
    const auto describeStalls = [&probe, &paced] {
        const std::vector<StallProbe::Stall> during = probe.between(paced.startMs, paced.endMs);
        const std::vector<double>& ends = paced.frames.ends;
        const size_t at = paced.frames.longest();
        const double inLongest
            = at + 1 < ends.size() ? StallProbe::longest(probe.between(ends[at], ends[at + 1])) : 0;
        std::printf(
            "  for reference, the processors' own stalls (a thread held to each of the %zu processors, "
            "woken over 20 ms late not counting its wait for a processor): %zu while the paced "
            "loading ran, the longest %.1f ms; the longest paced interval overlapped one of %.1f ms\n",
            probe.processors(), during.size(), StallProbe::longest(during), inLongest);
    };
    if (pacedOnly) {
        platform::AudioOutput::useSystemDevice();
        std::printf("  paced: longest frame interval %s = %.2f x the median %.1f ms; %d refreshes missed; %d "
                    "sounds loaded in %.0f ms\n",
            paced.frames.describe(paced.frames.longest()).c_str(), paced.frames.ratio(),
            vesko::bench::median(paced.frames.intervals()), paced.frames.missed(), paced.loaded,
            paced.milliseconds);
        describeStalls();
        return;
    }
    platform::AudioOutput::useSystemDevice();
    const Frames& frames = shown.frames;
    const double middle = vesko::bench::median(frames.wall);
    state.counters["sounds_loaded"] = shown.loaded;
    state.counters["frames"] = static_cast<double>(frames.wall.size());
    state.counters["loading_ms"] = shown.milliseconds;
    state.counters["median_frame_ms"] = middle;
    state.counters["longest_frame_ms"] = frames.wall[frames.longest()];
    state.counters["ratio"] = frames.ratio();
    state.counters["own_ratio"] = frames.ownRatio();
    state.counters["median_frame_cpu_ms"] = vesko::bench::median(frames.cpu);
    state.counters["after_ratio"] = shown.after.ratio();
    state.counters["start_cpu_ms"] = shown.startCpuMs;
    state.counters["read_back_ratio"] = readBack.frames.ratio();
    state.counters["paced_ratio"] = paced.frames.ratio();
    state.counters["paced_missed_refreshes"] = paced.frames.missed();
    std::printf(
        "  wall: longest frame while %d sounds load: %.1f ms = %.2f x the median %.1f ms (goal <= 2.0) "
        "%s\n",
        kSounds, frames.wall[frames.longest()], frames.ratio(), middle, shown.met() ? "met" : "not met");
    const std::vector<double> own = frames.own();
    std::printf(
        "  runtime's own (each frame less its main thread's wait for a processor, behind other programs "
        "and the GL rasteriser's threads): longest %.1f ms = %.2f x the median %.1f ms (goal <= 2.0) %s; "
        "that frame %s\n",
        own[frames.longestOwn()], frames.ownRatio(), vesko::bench::median(own),
        shown.ownMet() ? "met" : "not met", frames.describe(frames.longestOwn()).c_str());
    std::printf("  %d sounds loaded in %.0f ms over %zu frames; the longest frame %s; the main thread's own "
                "processor time per frame: median %.1f ms\n",
        shown.loaded, shown.milliseconds, frames.wall.size(), frames.describe(frames.longest()).c_str(),
        vesko::bench::median(frames.cpu));
    std::printf(
        "  for reference, the page's call that makes the %d sounds and sets their sources (in no "
        "frame here; a game makes them in one): %.1f ms, %.1f ms of it on the processor; the first frame "
        "after it %s\n",
        kSounds, shown.startMs, shown.startCpuMs, frames.wall.empty() ? "none" : frames.describe(0).c_str());
    std::printf("  for reference, the next %d frames with nothing loading: longest %s = %.2f x their median "
                "%.1f ms\n",
        kAfterFrames, shown.after.describe(shown.after.longest()).c_str(), shown.after.ratio(),
        vesko::bench::median(shown.after.wall));
    std::printf(
        "  for reference, with every frame read back (screenshots, a window): %d sounds loaded in %.0f ms; "
        "longest frame %s = %.2f x the median %.1f ms; with nothing loading %.2f x\n",
        readBack.loaded, readBack.milliseconds, readBack.frames.describe(readBack.frames.longest()).c_str(),
        readBack.frames.ratio(), vesko::bench::median(readBack.frames.wall), readBack.after.ratio());
    const PacedFrames& pacedFrames = paced.frames;
    std::printf(
        "  paced (frames at the display's refresh, as the runner runs games): longest frame interval while "
        "%d sounds load: %s = %.2f x the median %.1f ms (goal <= 2.0) %s; %d of %zu refreshes missed; %d "
        "sounds loaded in %.0f ms\n",
        kSounds, pacedFrames.describe(pacedFrames.longest()).c_str(), pacedFrames.ratio(),
        vesko::bench::median(pacedFrames.intervals()), paced.met() ? "met" : "not met", pacedFrames.missed(),
        pacedFrames.intervals().size() + static_cast<size_t>(pacedFrames.missed()), paced.loaded,
        paced.milliseconds);
    std::printf(
        "  for reference, paced, the next %d frames with nothing loading: longest interval %s = %.2f x "
        "their median %.1f ms; %d refreshes missed\n",
        kAfterFrames, paced.after.describe(paced.after.longest()).c_str(), paced.after.ratio(),
        vesko::bench::median(paced.after.intervals()), paced.after.missed());
    describeStalls();
}
BENCHMARK(BM_FramesWhileFortySoundsLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
