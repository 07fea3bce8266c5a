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

// Counts the page's console lines by level while forwarding every log line where it went before.
class ConsoleCounter {
public:
    enum Level { Debug, Info, Warning, Error, LevelCount };

    ConsoleCounter();
    ~ConsoleCounter();
    ConsoleCounter(const ConsoleCounter&) = delete;
    ConsoleCounter& operator=(const ConsoleCounter&) = delete;

    int count(Level level) const { return m_counts[level].load(); }

private:
    void take(std::string_view line);

    platform::SystemLogSink m_previous;
    std::array<std::atomic<int>, LevelCount> m_counts {};
};

// The wall time between presented frames of the running page.
class FrameTimes {
public:
    // A new frame number was seen.
    void frame();
    size_t count() const { return m_intervals.size(); }
    // In milliseconds; 0 without intervals.
    double percentile(double fraction) const;

private:
    std::vector<double> m_intervals;
    std::chrono::steady_clock::time_point m_last;
    bool m_started { false };
};

struct RunReport {
    uint64_t framesPresented { 0 };
    bool gameFramePresented { false };
    FrameTimes frameTimes;
    std::vector<std::string> scriptErrors;
    std::vector<std::string> failedResources;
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
// configuration file naming it, made before the first device opens and removed afterwards.
class AudioCapture {
public:
    // False with the reason when the configuration cannot be written.
    bool start(const std::string& wavePath, std::string& error);
    // Removes the configuration; writes a silent file when nothing was ever mixed (no sound
    // opened the output), so that a pipeline always finds a file.
    void finish();
    ~AudioCapture();

private:
    std::string m_configPath;
    std::string m_wavePath;
};
