#include "app/RunReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/foundation/Json.h"

ConsoleCounter::ConsoleCounter()
{
    m_previous = platform::setSystemLogSink([this](std::string_view line) { take(line); });
}

ConsoleCounter::~ConsoleCounter()
{
    platform::setSystemLogSink(std::move(m_previous));
}

void ConsoleCounter::take(std::string_view line)
{
    // Script console lines are ":<thread>:JS:<LEVEL>:<text>".
    size_t name = line.find(':', 1);
    if (name != std::string_view::npos) {
        std::string_view rest = line.substr(name + 1);
        struct Prefix {
            std::string_view text;
            Level level;
        };
        static constexpr Prefix kPrefixes[] = { { "JS:DEBUG:", Debug }, { "JS:INFO:", Info },
            { "JS:WARNING:", Warning }, { "JS:ERROR:", Error } };
        for (const Prefix& prefix : kPrefixes) {
            if (rest.starts_with(prefix.text)) {
                ++m_counts[prefix.level];
                break;
            }
        }
    }
    if (m_previous) {
        m_previous(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void FrameTimes::frame()
{
    auto now = std::chrono::steady_clock::now();
    if (m_started)
        m_intervals.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
    m_last = now;
    m_started = true;
}

double FrameTimes::percentile(double fraction) const
{
    if (m_intervals.empty())
        return 0;
    std::vector<double> sorted = m_intervals;
    std::sort(sorted.begin(), sorted.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

uint64_t peakResidentBytes()
{
    struct rusage usage { };
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

std::string RunReport::toJson(const ConsoleCounter& console) const
{
    using platform::JsonValue;
    auto list = [](const std::vector<std::string>& items) {
        JsonValue array = JsonValue::array();
        for (const std::string& item : items)
            array.push(item);
        return array;
    };
    JsonValue frames = JsonValue::object();
    frames.set("presented", framesPresented);
    frames.set("gameFramePresented", gameFramePresented);
    frames.set("medianMs", frameTimes.percentile(0.5));
    frames.set("p95Ms", frameTimes.percentile(0.95));
    JsonValue consoleLines = JsonValue::object();
    consoleLines.set("debug", console.count(ConsoleCounter::Debug));
    consoleLines.set("info", console.count(ConsoleCounter::Info));
    consoleLines.set("warning", console.count(ConsoleCounter::Warning));
    consoleLines.set("error", console.count(ConsoleCounter::Error));
    JsonValue events = JsonValue::object();
    events.set("played", eventsPlayed);
    events.set("total", eventsTotal);
    events.set("failed", eventFailures);

    JsonValue report = JsonValue::object();
    report.set("frames", std::move(frames));
    report.set("scriptErrors", list(scriptErrors));
    report.set("failedResources", list(failedResources));
    if (!loadError.empty())
        report.set("loadError", loadError);
    report.set("console", std::move(consoleLines));
    report.set("events", std::move(events));
    report.set("peakMemoryBytes", peakResidentBytes());
    report.set("exitStatus", exitStatus);
    return report.serialize();
}

bool AudioCapture::start(const std::string& wavePath, std::string& error)
{
    std::error_code ec;
    m_wavePath = std::filesystem::absolute(wavePath, ec).string();
    if (ec) {
        error = "cannot resolve " + wavePath;
        return false;
    }
    std::filesystem::remove(m_wavePath, ec);
    char pattern[] = "/tmp/vesko-audio-XXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd < 0) {
        error = "cannot write the audio configuration";
        return false;
    }
    ::close(fd);
    m_configPath = pattern;
    std::ofstream config(m_configPath);
    // 16-bit stereo at the engine's usual rate, undithered (silence stays 0): a plain PCM file
    // every tool reads.
    config << "[general]\ndrivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=44100\ndither=false\n"
           << "[wave]\nfile=" << m_wavePath << "\n";
    if (!config) {
        error = "cannot write the audio configuration";
        return false;
    }
    ::setenv("ALSOFT_CONF", m_configPath.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    return true;
}

void AudioCapture::finish()
{
    if (!m_configPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_configPath, ec);
        m_configPath.clear();
    }
    if (m_wavePath.empty() || std::filesystem::exists(m_wavePath))
        return;
    // A header for no samples: 16-bit stereo at 44.1 kHz.
    std::ofstream wave(m_wavePath, std::ios::binary);
    auto u32 = [&](uint32_t v) { wave.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wave.write(reinterpret_cast<const char*>(&v), 2); };
    wave.write("RIFF", 4);
    u32(36);
    wave.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    wave.write("data", 4);
    u32(0);
}

AudioCapture::~AudioCapture()
{
    finish();
}
