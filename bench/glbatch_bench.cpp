// GLBatch throughput: one frame is 10,000 pairs of uniform4f and drawArrays, made three ways in
// one run on real GL (Mesa's software rasteriser):
//   path:0  a game script through the GLBatch stream writer (nativeGLBatch on)
//   path:1  the same script through the WebGL bindings, one native call per GL call
//   path:2  a plain C++ loop making the same GL calls, without WebGL or script
// area:1 draws one-pixel triangles, as the WebGL bench does; area:0 draws triangles of no area,
// which the rasteriser drops after the vertex stage, so that the call path weighs more against
// GL's own work.
//
// The main-thread frame measures what the issuing thread itself spends per frame of 10,000 pairs
// (20,000 calls), on the thread's own processor clock, so that the rasteriser's threads and the
// wait for them do not count and a busy machine moves the figures less: the direct WebGL path,
// the GLBatch path and the plain loop (the floor), each after frames that let the heap settle.
// The process runs with the heap settings the runner uses (platform::keepFreedHeapMemory) and,
// as the runner does after each frame, makes what the heap grew by resident
// (platform::populateHeapGrowth), for the script frames and the floor's alike: without the
// settings a plain loop pays faults every frame and makes a slow floor; without the population
// both pay a few faults a frame for thousands of frames, where GL's rasteriser reaches heap
// pages no one wrote before (VESKO_BENCH_NO_HEAP_POPULATION=1 shows them). The script engine's
// allocator keeps its freed pages too, as in the runner (ScriptEngine::keepFreedMemory);
// VESKO_BENCH_ENGINE_SCAVENGER=1 leaves it handing them back, to compare the faults of both.
// A script frame is a call of the page's frame function, as an animation frame's callback is.
// Goals, printed with "met" / "NOT MET" after the runs: direct <= 1.5x the floor, GLBatch <=
// 1.2x the floor, no more script frames with page faults than floor frames beside them (the same
// process and GL: a fault GL takes for itself under load counts against neither), and page
// faults in fewer than one frame in 20 on any path, the floor's included (the runner's steady
// state). Faults are judged by the frames they fall in, not by their number: a heap that grows
// once in the measured frames has its 16 MB made resident in one go, some 4,000 faults, which
// spread over a hundred frames read as 40 a frame though no later frame faults; the numbers per
// frame are printed beside, and the settling frames go on until the heap has stopped growing,
// so that a growth that belongs to the settling is not measured.
// Beside the floor, each script path is also compared with a plain program with nothing of ours
// in it (bench/plain_gl_calls.cpp: the same GL calls, no fences, the C heap kept as the runner
// keeps it), run in its own process and asked for one frame after each pair of frames here, so
// that it meets the same load; the direct path's goal against it is 1.5x as well.

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <malloc.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/BenchMain.h"
#include "bench/HeapSize.h"
#include "bench/PlainProgram.h"
#include "bench/UniformDrawScene.h"
#include "platform/gl/GLPlatform.h"
#include "platform/sys/Memory.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace {

using namespace vesko;
using bench::HeapSize;
using bench::heapSize;

constexpr int kPairsPerFrame = 10000;
constexpr int kSize = 64;

// The WebGame parts the writer needs: the shared namespace, the opcodes, the WebGL adapter and
// the writer itself.
void evaluateParts(ScriptEngine& engine)
{
    const std::string source = std::string(VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/";
    const std::string generated = std::string(VESKO_GENERATED_ROOT) + "/rt2/script/builtin/";
    engine.evaluateNoResult(bench::readSourceFile(source + "00-core.js"), "vesko://native/00-core.js", 1);
    engine.evaluateNoResult(
        bench::readSourceFile(generated + "glbatchcommands.js"), "vesko://native/glbatchcommands.js", 1);
    engine.evaluateNoResult(bench::readSourceFile(source + "webgl.js"), "vesko://native/webgl.js", 1);
    engine.evaluateNoResult(bench::readSourceFile(source + "glbatch.js"), "vesko://native/glbatch.js", 1);
}

enum Path { Batch = 0, Direct = 1, Floor = 2 };

// A script engine with the WebGame parts, a WebGL context as `gl` (on the GLBatch stream for
// Path::Batch) and the uniform-draw scene set up.
class UniformDrawBench {
public:
    UniformDrawBench(Path path, int area)
        : m_engine(host(path))
    {
        addWebGLBindingHook();
        addGLBatchBindingHook();
        m_engine.init();
        evaluateParts(m_engine);
        m_gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = m_engine.context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, m_gl.get()));
        // The page's context of the native one, as the runtime's getContext hands it out.
        m_engine.evaluateNoResult(
            "gl = vesko_native._webgame.webglPageContext(gl);", "bench://context.js", 1);
        // The set-up a page's getContext runs: with GLBatch on, the context joins the stream.
        m_engine.evaluateNoResult(
            "vesko_native._webgame.contextSetup[1](gl, null, 7);", "bench://setup.js", 1);
        m_engine.evaluateNoResult("var area = " + std::to_string(area) + ";", "bench://area.js", 1);
        m_engine.evaluateNoResult(bench::kUniformDrawSetUp, "bench://webgl.js", 1);
        // A frame is a call of the page's function, as an animation frame's callback is called,
        // rather than a new script to parse each frame (whose source the engine's heap keeps).
        JSValueRef frameFunction
            = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), ScriptString("frame"), nullptr);
        m_frameFunction = JSValueToObject(ctx, frameFunction, nullptr);
        JSValueProtect(ctx, m_frameFunction);
        m_gl->makeCurrent();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        m_colour = glGetUniformLocation(static_cast<GLuint>(program), "c");
        m_path = path;
    }
    // The engine lets go of its script objects before the context goes.
    ~UniformDrawBench()
    {
        JSValueUnprotect(m_engine.context(), m_frameFunction);
        m_engine.destroy();
    }
    UniformDrawBench(const UniformDrawBench&) = delete;
    UniformDrawBench& operator=(const UniformDrawBench&) = delete;

    void frame()
    {
        if (m_path != Floor) {
            JSContextRef ctx = m_engine.context();
            const JSValueRef pairs = JSValueMakeNumber(ctx, kPairsPerFrame);
            JSValueRef exception = nullptr;
            JSObjectCallAsFunction(ctx, m_frameFunction, nullptr, 1, &pairs, &exception);
            if (exception)
                m_engine.reportException(exception);
        } else
            floorFrame();
    }

    // The same GL calls straight to GL, on the program and buffer the script set up, with the
    // fences the runtime sets for draws that follow a uniform change (GLState::noteUniformChange):
    // without them this loop alone would grow the driver's memory, which the script paths share.
    void floorFrame()
    {
        for (int i = 0; i < kPairsPerFrame; ++i) {
            glUniform4f(m_colour, float(i & 255) / 255.0f, 0.5f, 0.25f, 1.0f);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            if ((i + 1) % GLState::kDrawsPerFence == 0) {
                m_fences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
                while (m_fences.size() > GLState::kFencesInFlight) {
                    glClientWaitSync(m_fences.front(), 0, GL_TIMEOUT_IGNORED);
                    glDeleteSync(m_fences.front());
                    m_fences.pop_front();
                }
            }
        }
        glFinish();
        for (GLsync fence : m_fences)
            glDeleteSync(fence);
        m_fences.clear();
    }

private:
    static ScriptEngineHost host(Path path)
    {
        ScriptEngineHost engineHost;
        engineHost.option = [path](std::string_view key) -> std::optional<std::string> {
            if (key == "nativeGLBatch")
                return std::string(path == Batch ? "YES" : "NO");
            return std::nullopt;
        };
        return engineHost;
    }

    ScriptEngine m_engine;
    ObjectRef<WebGLRenderingContext> m_gl;
    JSObjectRef m_frameFunction { nullptr };
    GLint m_colour { -1 };
    std::deque<GLsync> m_fences;
    Path m_path { Direct };
};

void BM_Uniform4fDrawArraysFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    bench::BenchScreen screen { kSize };
    {
        UniformDrawBench scene(static_cast<Path>(state.range(0)), static_cast<int>(state.range(1)));
        for (auto _ : state)
            scene.frame();
        state.counters["calls"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * kPairsPerFrame * 2, benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_Uniform4fDrawArraysFrame)
    ->ArgNames({ "path", "area" })
    ->ArgsProduct({ { Batch, Direct, Floor }, { 1, 0 } })
    // The software rasteriser's cost per draw varies with the machine's load: the three paths
    // are compared by the medians of five runs.
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the runner does after each frame, unless VESKO_BENCH_NO_HEAP_POPULATION is set.
void populateHeapGrowth()
{
    static const bool off = std::getenv("VESKO_BENCH_NO_HEAP_POPULATION") != nullptr;
    if (!off)
        platform::populateHeapGrowth();
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Minor and major faults of the whole process: the rasteriser's threads fault for the frame too.
uint64_t processPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

// One kind of frame's figures in a run: the median of the main thread's processor time per
// frame, in seconds, the page faults per frame, and the share of frames with any.
struct FrameFigures {
    double cpu { 0 };
    double faultsPerFrame { 0 };
    double faultedShare { 0 };
};

// The frames of one kind in a run.
struct FrameSamples {
    std::vector<double> cpu;
    uint64_t faults { 0 };
    size_t faulted { 0 };

    void add(double frameCpu, uint64_t frameFaults)
    {
        cpu.push_back(frameCpu);
        faults += frameFaults;
        faulted += frameFaults > 0 ? 1 : 0;
    }
    FrameFigures figures() const
    {
        if (cpu.empty())
            return {};
        const double frames = static_cast<double>(cpu.size());
        return { bench::median(cpu), static_cast<double>(faults) / frames,
            static_cast<double>(faulted) / frames };
    }
};

// Per script path: its frames, the floor's frames between them and the plain program's frames
// after each pair (a cpu of 0 when the plain program did not run).
struct MainThreadFigures {
    FrameFigures script;
    FrameFigures floor;
    FrameFigures plain;
    // The medians of the script frames' ratios to the floor frame and the plain program's frame
    // beside each.
    double pairedToFloor { 0 };
    double pairedToPlain { 0 };
    // The C heap's bytes in use after the settling frames and after the measured ones, and
    // the frames between.
    double heapBefore { 0 };
    double heapAfter { 0 };
    size_t frames { 0 };
};

// The bytes of the C heap in use (the driver's memory lives there).
double heapInUse()
{
    return static_cast<double>(mallinfo2().uordblks);
}

std::array<MainThreadFigures, 2>& mainThreadFigures()
{
    static std::array<MainThreadFigures, 2> figures;
    return figures;
}

// Frames of both kinds before the measured ones: the driver's heap reaches its size only over
// many frames. Under callgrind (run with --collect-atstart=no) fewer do, as the script's code is
// compiled by then, and only the measured script frames are counted: their instructions per
// frame are the path's cost beside the floor's counted by BM_Uniform4fDrawArraysFrame/path:2.
constexpr int kSettlingFrames = 60;
constexpr int kSettlingFramesUnderCallgrind = 8;
// After those, settling goes on until the heap has kept its size for kSteadyFrames pairs of
// frames, kMostSettlingFrames pairs at most.
constexpr int kSteadyFrames = 20;
constexpr int kMostSettlingFrames = 400;

// What one frame cost the main thread, and the process's page faults during it.
struct FrameCost {
    double cpu;
    uint64_t faults;
};
template <typename Frame> FrameCost measureFrame(Frame&& frame)
{
    const uint64_t faultsBefore = processPageFaults();
    const double begin = threadCpuSeconds();
    frame();
    // As the runner does after each frame.
    populateHeapGrowth();
    const double cpu = threadCpuSeconds() - begin;
    return { cpu, processPageFaults() - faultsBefore };
}

// Each iteration is one frame of the script path and one of the floor, back to back on the same
// context, so that both meet the same load on a busy machine; the iteration's time is the pair's.
void BM_MainThreadFrame(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    const auto path = static_cast<Path>(state.range(0));
    bench::BenchScreen screen { kSize };
    {
        // Not under callgrind, whose instruction counts are of this process only.
        bench::PlainProgram plain;
        if (!RUNNING_ON_VALGRIND)
            plain.start(VESKO_PLAIN_GL_CALLS, kPairsPerFrame, 1, false);
        UniformDrawBench scene(path, 1);
        const bool underCallgrind = RUNNING_ON_VALGRIND;
        const int settling = underCallgrind ? kSettlingFramesUnderCallgrind : kSettlingFrames;
        HeapSize lastSize = heapSize();
        int steady = 0;
        for (int i = 0;
             i < settling || (!underCallgrind && steady < kSteadyFrames && i < kMostSettlingFrames); ++i) {
            scene.frame();
            scene.floorFrame();
            populateHeapGrowth();
            const HeapSize size = heapSize();
            steady = size == lastSize ? steady + 1 : 0;
            lastSize = size;
        }
        FrameSamples scriptFrames;
        FrameSamples floorFrames;
        FrameSamples plainFrames;
        const double heapBefore = heapInUse();
        for (auto _ : state) {
            const FrameCost script = measureFrame([&] {
                CALLGRIND_TOGGLE_COLLECT;
                scene.frame();
                CALLGRIND_TOGGLE_COLLECT;
            });
            const FrameCost floor = measureFrame([&] { scene.floorFrame(); });
            scriptFrames.add(script.cpu, script.faults);
            floorFrames.add(floor.cpu, floor.faults);
            bench::PlainProgram::Frame plainFrame;
            if (plain.frame(plainFrame))
                plainFrames.add(plainFrame.cpu, static_cast<uint64_t>(std::max(0L, plainFrame.faults)));
            state.SetIterationTime(script.cpu + floor.cpu);
        }
        if (scriptFrames.cpu.empty())
            return;
        MainThreadFigures& figures = mainThreadFigures()[path];
        // A plain program that stopped answering part of the way is not compared.
        const bool plainRan = plain.running() && plainFrames.cpu.size() == scriptFrames.cpu.size();
        figures = { scriptFrames.figures(), floorFrames.figures(),
            plainRan ? plainFrames.figures() : FrameFigures {},
            bench::medianRatio(scriptFrames.cpu, floorFrames.cpu),
            plainRan ? bench::medianRatio(scriptFrames.cpu, plainFrames.cpu) : 0, heapBefore, heapInUse(),
            scriptFrames.cpu.size() };
        state.counters["cpu_ms"] = figures.script.cpu * 1000;
        state.counters["floor_cpu_ms"] = figures.floor.cpu * 1000;
        state.counters["plain_cpu_ms"] = figures.plain.cpu * 1000;
        state.counters["faults_per_frame"] = figures.script.faultsPerFrame;
        state.counters["floor_faults_per_frame"] = figures.floor.faultsPerFrame;
    }
}
BENCHMARK(BM_MainThreadFrame)
    ->ArgNames({ "path" })
    ->Arg(Direct)
    ->Arg(Batch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

void printSummary()
{
    struct Goal {
        const char* name;
        Path path;
        double ratio;
    };
    bool printed = false;
    // Frames with page faults are compared with the floor's frames beside them: the same
    // process, the same heap settings and the same GL, so that a fault GL itself takes under load
    // (a new scene for its rasteriser, say) counts against neither. A fault in fewer than one
    // frame in kFaultFreeFrames is a one-off (the engine's heap taking a page once, the heap
    // growing once), not a cost of every frame.
    constexpr double kFaultFreeFrames = 20;
    double mostFaultedBeyondFloor = 0;
    // And none in the steady state at all, the floor's frames included: where the floor faults
    // too, the heap settings, not the script paths, leave GL's memory to fault in.
    double mostFaulted = 0;
    auto line = [](const char* name, const FrameFigures& figures) {
        std::printf("  %-22s %8.3f ms, page faults per frame %7.2f, in %3.0f%% of frames\n", name,
            figures.cpu * 1000, figures.faultsPerFrame, figures.faultedShare * 100);
    };
    for (const Goal& goal :
        { Goal { "direct WebGL calls", Direct, 1.5 }, Goal { "GLBatch stream", Batch, 1.2 } }) {
        const MainThreadFigures& measured = mainThreadFigures()[goal.path];
        if (measured.script.cpu <= 0 || measured.floor.cpu <= 0)
            continue;
        if (!printed)
            std::printf(
                "\nMain thread's processor time per frame of %d calls (uniform4f + drawArrays), medians"
                " of alternating frames:\n",
                kPairsPerFrame * 2);
        printed = true;
        const double ratio = measured.script.cpu / measured.floor.cpu;
        line(goal.name, measured.script);
        line("  floor beside it", measured.floor);
        std::printf("  %-58s %9.2f x    (goal <= %.1f) %s, frame by frame %.2f x\n",
            (std::string(goal.name) + " / floor").c_str(), ratio, goal.ratio,
            ratio <= goal.ratio ? "met" : "NOT MET", measured.pairedToFloor);
        if (measured.plain.cpu > 0) {
            const double plainRatio = measured.script.cpu / measured.plain.cpu;
            line("  plain program", measured.plain);
            if (goal.path == Direct)
                std::printf("  %-58s %9.2f x    (goal <= 1.5) %s, frame by frame %.2f x\n",
                    "direct WebGL calls / plain program", plainRatio, plainRatio <= 1.5 ? "met" : "NOT MET",
                    measured.pairedToPlain);
            else
                std::printf("  %-58s %9.2f x, frame by frame %.2f x\n",
                    (std::string(goal.name) + " / plain program").c_str(), plainRatio,
                    measured.pairedToPlain);
        } else {
            std::printf("  %-58s %9s      the plain program did not run\n",
                (std::string(goal.name) + " / plain program").c_str(), "-");
        }
        std::printf("  %-22s %8.1f MB after the settling frames, %8.1f MB after %zu frames of each kind\n",
            "  C heap in use", measured.heapBefore / 1e6, measured.heapAfter / 1e6, measured.frames);
        mostFaultedBeyondFloor
            = std::max(mostFaultedBeyondFloor, measured.script.faultedShare - measured.floor.faultedShare);
        mostFaulted = std::max({ mostFaulted, measured.script.faultedShare, measured.floor.faultedShare });
    }
    if (printed)
        std::printf("  %-58s %9.2f      (goal < %.2f) %s\n",
            "share of script frames with page faults beyond the floor's", mostFaultedBeyondFloor,
            1 / kFaultFreeFrames, mostFaultedBeyondFloor < 1 / kFaultFreeFrames ? "met" : "NOT MET");
    if (printed)
        std::printf("  %-58s %9.2f      (goal < %.2f) %s\n",
            "share of frames with page faults, script's or floor's", mostFaulted, 1 / kFaultFreeFrames,
            mostFaulted < 1 / kFaultFreeFrames ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    // The runner's heap settings, before the engine and GL start their threads.
    platform::keepFreedHeapMemory();
    if (!std::getenv("VESKO_BENCH_ENGINE_SCAVENGER"))
        vesko::ScriptEngine::keepFreedMemory();
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
