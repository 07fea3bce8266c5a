#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/SystemLog.h"

// What a headless run tells a pipeline: frames and their times, errors, console lines, memory.
// The runner fills it while the page runs and writes it with --report.

// One line the page wrote to its console, as the report lists it.
struct ConsoleLine {
    // "debug", "info", "warning" or "error".
    std::string level;
    std::string text;
    // Where the console call was made; empty and 0 when the runtime could not tell.
    std::string url;
    int line { 0 };
    int column { 0 };
    // Milliseconds since the process started.
    double timeMs { 0 };
    // The page's frame since it loaded; -1 before the load.
    int64_t frame { -1 };
};

// Takes every log line of the run: the page's console lines are counted, kept for the report and
// echoed on stderr (unless quiet), the runtime's own lines are counted and shown only at or above
// the chosen level (a download that failed, a call it does not support, the bridge's lines).
// Safe on any thread: workers log too.
class ConsoleCounter {
public:
    enum Level { Debug, Info, Warning, Error, LevelCount };
    enum class Source { Page, Runtime };
    // The runtime's lines shown on stderr: those at or above `runtimeLevel`; LevelCount: none.
    struct Echo {
        bool pageLines { true };
        int runtimeLevel { LevelCount };
    };
    // The most lines a report keeps: a page that logs every frame would fill memory otherwise.
    static constexpr size_t kMaxLines = 10000;
    static constexpr size_t kMaxLineBytes = 16 * 1024;

    explicit ConsoleCounter(Echo echo);
    ~ConsoleCounter();
    ConsoleCounter(const ConsoleCounter&) = delete;
    ConsoleCounter& operator=(const ConsoleCounter&) = delete;

    int count(Level level, Source source = Source::Page) const
    {
        return (source == Source::Page ? m_counts : m_runtimeCounts)[level].load();
    }
    // The page's frame since it loaded, for the lines written from now on (-1: not loaded).
    void setFrame(int64_t frame) { m_frame.store(frame, std::memory_order_relaxed); }
    std::vector<ConsoleLine> lines() const;
    // Lines written after the report's list was full.
    size_t droppedLines() const;
    // The index of the first kept line from `from` on whose text contains `needle`; -1 if none.
    long findLine(std::string_view needle, size_t from) const;

private:
    void take(std::string_view line);

    Echo m_echo;
    platform::SystemLogSink m_previous;
    std::array<std::atomic<int>, LevelCount> m_counts {};
    std::array<std::atomic<int>, LevelCount> m_runtimeCounts {};
    std::atomic<int64_t> m_frame { -1 };
    mutable std::mutex m_linesMutex;
    std::vector<ConsoleLine> m_lines;
    size_t m_dropped { 0 };
};

// The wall time between presented frames of the running page, with the main thread's processor
// time and the process's page faults over each of those intervals.
class FrameTimes {
public:
    // A new frame number was seen (called on the main thread).
    void frame();
    size_t count() const { return m_intervals.size(); }
    // In milliseconds; 0 without intervals.
    double percentile(double fraction) const;
    // The main thread's processor time per frame in milliseconds, at the given fraction.
    double cpuPercentile(double fraction) const;
    // Page faults per frame over the later half of the frames, once the page has settled; 0
    // without intervals.
    double steadyPageFaultsPerFrame() const;

private:
    std::vector<double> m_intervals;
    std::vector<double> m_cpuMs;
    std::vector<uint64_t> m_faults;
    std::chrono::steady_clock::time_point m_last;
    double m_lastCpuMs { 0 };
    uint64_t m_lastFaults { 0 };
    bool m_started { false };
};

struct FailedResource {
    std::string url;
    long status { 0 };
    std::string error;
    std::string initiator;
};

// One evaluation the event file asked for, with its result.
struct Evaluation {
    int line { 0 };
    std::string script;
    // The result as JSON text (a value that JSON cannot hold: its string conversion, quoted).
    std::string resultJson;
    bool threw { false };
};

// One screenshot compared with its golden image.
struct Comparison {
    int line { 0 };
    std::string golden;
    std::string actual;
    std::string diff;
    uint64_t differentPixels { 0 };
    uint64_t totalPixels { 0 };
    bool passed { false };
    std::string error;
};

// The format of the report: raised with every change a reader could trip over.
constexpr int kReportSchemaVersion = 2;

struct RunReport {
    // Frames presented since the page first drew, and before it (the splash, blank frames).
    uint64_t framesPresented { 0 };
    uint64_t runtimeFramesPresented { 0 };
    // Frames the page ran since it loaded.
    uint64_t pageFrames { 0 };
    bool gameFramePresented { false };
    FrameTimes frameTimes;
    std::vector<std::string> scriptErrors;
    // What did not load: {"url", "status" (0 without an answer), "error" (the network's reason,
    // without an answer), "initiator" (what asked)}.
    std::vector<FailedResource> failedResources;
    std::string loadError;
    // What a page that drew nothing still waited for at the end, where the runtime knows it.
    std::string waitingFor;
    size_t eventsPlayed { 0 };
    size_t eventsTotal { 0 };
    int eventFailures { 0 };
    // Why the event file failed the run: a wait that timed out, a comparison that failed.
    std::vector<std::string> checkFailures;
    std::vector<Evaluation> evaluations;
    std::vector<Comparison> comparisons;
    // Milliseconds since the process started when the page loaded and first drew; -1: never.
    double loadedMs { -1 };
    double firstFrameMs { -1 };
    // What ended the run: "completed", "load-failed", "load-timeout", "window-closed".
    std::string outcome { "completed" };
    int exitStatus { 0 };
    // Worker threads not ended and joined once the runtime was torn down (0 unless a worker's
    // script could not be stopped).
    size_t workerThreadsLeft { 0 };

    // The report as JSON, with the console's lines and counts and the process's peak memory.
    std::string toJson(const ConsoleCounter& console) const;
};

// Milliseconds since the program was loaded.
double millisecondsSinceProcessStart();

// Peak resident memory of the process in bytes.
uint64_t peakResidentBytes();

// Sends the audio engine's mix to a WAV file through the audio library's wave writer: a
// configuration file naming it, made before the first device opens and removed afterwards. The
// library writes into a private folder of the capture's own (its configuration cannot hold every
// path: a '#' starts a comment there); the file is moved to its place at the end.
class AudioCapture {
public:
    // False with the reason when the configuration cannot be written.
    bool start(const std::string& wavePath, std::string& error);
    // Moves the recording to its place, or writes a file of no samples when nothing was ever
    // mixed (no sound opened the output), so that a pipeline always finds a file. False with the
    // reason when the file could not be written.
    bool finish(std::string& error);
    ~AudioCapture();

private:
    void removeFolder();

    std::string m_folder;
    std::string m_wavePath;
};
