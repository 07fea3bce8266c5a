#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/SystemLog.h"

// What a headless run tells a pipeline: frames and their times, errors, console lines, memory.
// The runner fills it while the page runs and writes it with --report.

// Counts the log lines by level while forwarding every log line where it went before: the page's
// console lines apart from the runtime's own (a download that failed, a call it does not support).
class ConsoleCounter {
public:
    enum Level { Debug, Info, Warning, Error, LevelCount };
    enum class Source { Page, Runtime };

    ConsoleCounter();
    ~ConsoleCounter();
    ConsoleCounter(const ConsoleCounter&) = delete;
    ConsoleCounter& operator=(const ConsoleCounter&) = delete;

    int count(Level level, Source source = Source::Page) const
    {
        return (source == Source::Page ? m_counts : m_runtimeCounts)[level].load();
    }

private:
    void take(std::string_view line);

    platform::SystemLogSink m_previous;
    std::array<std::atomic<int>, LevelCount> m_counts {};
    std::array<std::atomic<int>, LevelCount> m_runtimeCounts {};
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
    size_t eventsPlayed { 0 };
    size_t eventsTotal { 0 };
    int eventFailures { 0 };
    int exitStatus { 0 };

    // The report as JSON, with the console counts and the process's peak memory.
    std::string toJson(const ConsoleCounter& console) const;
};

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
