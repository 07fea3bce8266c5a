/*
 * Gathers what a headless run measures and writes it as a JSON report. ConsoleCounter replaces the
 * system log sink for its lifetime. It sorts each line into page or runtime output by its prefix,
 * counts it by level, and keeps a bounded list of page lines with call site, time and frame.
 * FrameTimes samples wall time, the calling thread's CPU time and page faults between frames,
 * measured from the kernel's record of process start. RunReport::toJson merges these into one
 * document, and AudioCapture routes the audio library to a wave file and moves the recording into
 * place at the end.
 */
#include "app/RunReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/foundation/Json.h"
#include "rt2/script/ScriptConsole.h"

// Call-site lookup is turned on before the sink is swapped in, so page lines can carry their url
// and position; the previous sink is kept for forwarding runtime lines and for restoring.
ConsoleCounter::ConsoleCounter(Echo echo)
    : m_echo(echo)
{
    vesko::ScriptConsole::setLocateCalls(true);
    m_previous = platform::setSystemLogSink([this](std::string_view line) { take(line); });
}

// Undoes the constructor in reverse order: the previous sink comes back before call-site lookup is
// turned off.
ConsoleCounter::~ConsoleCounter()
{
    platform::setSystemLogSink(std::move(m_previous));
    vesko::ScriptConsole::setLocateCalls(false);
}

namespace {

constexpr const char* kLevelNames[] = { "debug", "info", "warning", "error" };

// Whole UTF-8 sequences only: a line cut inside one would make the report invalid JSON text.
std::string_view cutToBytes(std::string_view text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // If the byte at the cut is a continuation byte (10xxxxxx), the cut moves back to its lead
    // byte and drops that character whole: cutting "aé" (61 C3 A9) at 2 finds A9 and keeps "a".
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

void ConsoleCounter::take(std::string_view line)
{
    // Script console lines are ":<thread>:JS:<LEVEL>:<text>", the runtime's own
    // ":<thread>:<LEVEL>:<text>"; lines of other forms (the bridge's, the network's) are the
    // runtime's too, at the info level.
    Source source = Source::Runtime;
    Level level = Info;
    std::string_view text = line;
    // Searching from 1 skips the leading colon and finds the one after the thread name: for
    // ":7:JS:WARNING:hi" it is at 2, rest is "JS:WARNING:hi", and the line becomes a page warning
    // with text "hi".
    size_t name = line.find(':', 1);
    if (line.starts_with(":") && name != std::string_view::npos) {
        std::string_view rest = line.substr(name + 1);
        struct Prefix {
            std::string_view text;
            Level level;
            Source source;
        };
        static constexpr Prefix kPrefixes[] = { { "JS:DEBUG:", Debug, Source::Page },
            { "JS:INFO:", Info, Source::Page }, { "JS:WARNING:", Warning, Source::Page },
            { "JS:ERROR:", Error, Source::Page }, { "DEBUG:", Debug, Source::Runtime },
            { "INFO:", Info, Source::Runtime }, { "WARNING:", Warning, Source::Runtime },
            { "ERROR:", Error, Source::Runtime }, { "ALWAYS:", Info, Source::Runtime } };
        // A thread-form line with no known prefix becomes a runtime debug line that no count
        // includes; a line of any other form stays at info and is not counted either.
        level = Debug;
        for (const Prefix& prefix : kPrefixes) {
            if (rest.starts_with(prefix.text)) {
                // ALWAYS lines are counted and filtered as runtime info.
                ++(prefix.source == Source::Page ? m_counts : m_runtimeCounts)[prefix.level];
                source = prefix.source;
                level = prefix.level;
                text = rest.substr(prefix.text.size());
                break;
            }
        }
    }
    if (source == Source::Page) {
        {
            std::lock_guard lock(m_linesMutex);
            // At most kMaxLines lines are stored; later page lines are still counted and echoed
            // but only raise the dropped count.
            if (m_lines.size() < kMaxLines) {
                ConsoleLine entry;
                entry.level = kLevelNames[level];
                entry.text = cutToBytes(text, kMaxLineBytes);
                if (const vesko::ScriptConsole::CallSite* site = vesko::ScriptConsole::currentCallSite()) {
                    entry.url = cutToBytes(site->url, kMaxLineBytes);
                    entry.line = site->line;
                    entry.column = site->column;
                }
                entry.timeMs = millisecondsSinceProcessStart();
                entry.frame = m_frame.load(std::memory_order_relaxed);
                m_lines.push_back(std::move(entry));
            } else {
                ++m_dropped;
            }
        }
        if (!m_echo.pageLines)
            return;
        // Indexed by level, so debug and info share one prefix.
        static constexpr const char* kPagePrefixes[]
            = { "page: ", "page: ", "page warning: ", "page error: " };
        std::string out = kPagePrefixes[level];
        out += text;
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stderr);
        return;
    }
    // Runtime lines below the echo level are dropped; the rest go, whole and unstripped, to the
    // sink installed before this one, or to stderr with a newline when there was none.
    if (level < m_echo.runtimeLevel)
        return;
    if (m_previous) {
        m_previous(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// A copy made under the lock, so the caller can read it while lines keep arriving.
std::vector<ConsoleLine> ConsoleCounter::lines() const
{
    std::lock_guard lock(m_linesMutex);
    return m_lines;
}

size_t ConsoleCounter::droppedLines() const
{
    std::lock_guard lock(m_linesMutex);
    return m_dropped;
}

// The index of the first stored page line at or after `from` whose text contains the needle, or
// -1; a `from` past the end finds nothing.
long ConsoleCounter::findLine(std::string_view needle, size_t from) const
{
    std::lock_guard lock(m_linesMutex);
    for (size_t i = from; i < m_lines.size(); ++i) {
        if (m_lines[i].text.find(needle) != std::string::npos)
            return static_cast<long>(i);
    }
    return -1;
}

namespace {

// When the kernel started the process, on the steady clock: start-up and the report's times are
// measured from there. The moment this library is loaded comes after the program and its
// libraries were mapped and linked, which took 0.1-0.7 s on a busy machine: a clock started then
// counted that time after the page's load. The kernel keeps the start in clock ticks since the
// boot, so it is known to a tick; it is taken as the tick's end, never earlier than it was.
std::chrono::steady_clock::time_point processStart()
{
    const auto now = std::chrono::steady_clock::now();
    timespec boot {};
    std::FILE* file = std::fopen("/proc/self/stat", "re");
    char line[1024] = {};
    const bool read = file && std::fgets(line, sizeof line, file);
    if (file)
        std::fclose(file);
    // The command's name, in parentheses, may hold spaces: the fields after it are counted from
    // its closing parenthesis. The start is the 22nd field, the 20th after the name.
    const char* at = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long startTicks = 0;
    // Step 0 finds the space before field 3 (the state), so step 19 finds the space before field
    // 22, whose number is read.
    for (int field = 0; at && field < 20; ++field) {
        at = std::strchr(at + 1, ' ');
        if (at && field == 19)
            startTicks = std::strtoull(at + 1, nullptr, 10);
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Falls back to now when the start could not be read, the tick rate is unknown or the boot
    // clock fails.
    if (!startTicks || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return now;
    const double bootSeconds = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
    // Example: at 100 ticks a second, startTicks 12345 puts the start's tick end at 123.46 s after
    // boot; a boot clock of 123.80 s gives an age of 0.34 s.
    const double age
        = bootSeconds - static_cast<double>(startTicks + 1) / static_cast<double>(ticksPerSecond);
    // A figure past a minute is not this process's start-up (a clock or a file not as expected).
    if (!(age > 0 && age < 60))
        return now;
    return now
        - std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(age));
}

// Computed once while this library's statics are initialised, so each later call only subtracts.
const auto g_processStart = processStart();

} // namespace

double millisecondsSinceProcessStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_processStart)
        .count();
}

namespace {

// CPU time used by the calling thread, in milliseconds; a failing clock leaves zero.
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Minor and major faults of the whole process together, or 0 when they cannot be read.
uint64_t processPageFaults()
{
    struct rusage usage { };
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

// Takes the samples by value, so sorting leaves the caller's list untouched. The rank is rounded:
// of 10 samples, 0.5 gives index 5 (the sixth smallest) and 0.95 gives 9.05, index 9 (the
// largest); no samples give 0.
double percentileOf(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

} // namespace

void FrameTimes::frame()
{
    auto now = std::chrono::steady_clock::now();
    const double cpuMs = threadCpuMs();
    const uint64_t faults = processPageFaults();
    // The first call only sets the baseline, so n calls leave n - 1 entries in each of the three
    // lists, which stay equally long.
    if (m_started) {
        m_intervals.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        m_cpuMs.push_back(cpuMs - m_lastCpuMs);
        m_faults.push_back(faults - m_lastFaults);
    }
    m_last = now;
    m_lastCpuMs = cpuMs;
    m_lastFaults = faults;
    m_started = true;
}

double FrameTimes::percentile(double fraction) const
{
    return percentileOf(m_intervals, fraction);
}

double FrameTimes::cpuPercentile(double fraction) const
{
    return percentileOf(m_cpuMs, fraction);
}

double FrameTimes::steadyPageFaultsPerFrame() const
{
    if (m_faults.empty())
        return 0;
    // Only the second half is averaged, to leave out start-up: of 9 samples, indices 4 to 8.
    const size_t from = m_faults.size() / 2;
    uint64_t total = 0;
    for (size_t i = from; i < m_faults.size(); ++i)
        total += m_faults[i];
    return static_cast<double>(total) / static_cast<double>(m_faults.size() - from);
}

uint64_t peakResidentBytes()
{
    struct rusage usage { };
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // ru_maxrss is in kilobytes on Linux.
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
    frames.set("runtimePresented", runtimeFramesPresented);
    frames.set("pageFrames", pageFrames);
    frames.set("gameFramePresented", gameFramePresented);
    frames.set("medianMs", frameTimes.percentile(0.5));
    frames.set("p95Ms", frameTimes.percentile(0.95));
    frames.set("mainThreadCpuMedianMs", frameTimes.cpuPercentile(0.5));
    frames.set("steadyPageFaultsPerFrame", frameTimes.steadyPageFaultsPerFrame());
    auto counts = [&](ConsoleCounter::Source source) {
        JsonValue lines = JsonValue::object();
        lines.set("debug", console.count(ConsoleCounter::Debug, source));
        lines.set("info", console.count(ConsoleCounter::Info, source));
        lines.set("warning", console.count(ConsoleCounter::Warning, source));
        lines.set("error", console.count(ConsoleCounter::Error, source));
        return lines;
    };
    // A resource's error key appears only when it has text.
    JsonValue failed = JsonValue::array();
    for (const FailedResource& resource : failedResources) {
        JsonValue entry = JsonValue::object();
        entry.set("url", resource.url);
        entry.set("status", static_cast<int64_t>(resource.status));
        if (!resource.error.empty())
            entry.set("error", resource.error);
        entry.set("initiator", resource.initiator);
        failed.push(std::move(entry));
    }
    JsonValue events = JsonValue::object();
    events.set("played", eventsPlayed);
    events.set("total", eventsTotal);
    events.set("failed", eventFailures);

    JsonValue lines = JsonValue::array();
    for (const ConsoleLine& line : console.lines()) {
        JsonValue entry = JsonValue::object();
        entry.set("level", line.level);
        entry.set("text", line.text);
        if (!line.url.empty()) {
            entry.set("url", line.url);
            entry.set("line", line.line);
            entry.set("column", line.column);
        }
        entry.set("timeMs", line.timeMs);
        // A line with a negative frame leaves out the frame key, as a line with no call site
        // leaves out url, line and column.
        if (line.frame >= 0)
            entry.set("frame", line.frame);
        lines.push(std::move(entry));
    }
    JsonValue evaluated = JsonValue::array();
    for (const Evaluation& evaluation : evaluations) {
        JsonValue entry = JsonValue::object();
        entry.set("line", evaluation.line);
        entry.set("script", evaluation.script);
        if (evaluation.threw) {
            entry.set("threw", true);
        } else {
            // The result is stored as parsed JSON, not as text; text that does not parse becomes
            // null.
            auto value = JsonValue::parse(evaluation.resultJson);
            entry.set("result", value ? std::move(*value) : JsonValue());
        }
        evaluated.push(std::move(entry));
    }
    JsonValue compared = JsonValue::array();
    for (const Comparison& comparison : comparisons) {
        JsonValue entry = JsonValue::object();
        entry.set("line", comparison.line);
        entry.set("golden", comparison.golden);
        entry.set("actual", comparison.actual);
        if (!comparison.diff.empty())
            entry.set("diff", comparison.diff);
        entry.set("differentPixels", comparison.differentPixels);
        entry.set("totalPixels", comparison.totalPixels);
        entry.set("passed", comparison.passed);
        if (!comparison.error.empty())
            entry.set("error", comparison.error);
        compared.push(std::move(entry));
    }
    JsonValue checks = JsonValue::array();
    for (const std::string& failure : checkFailures)
        checks.push(failure);
    // Check failures are reported inside the events object, which is moved into the report later.
    events.set("checkFailures", std::move(checks));
    JsonValue timeline = JsonValue::object();
    // A negative time means the moment never came, and its key is omitted.
    if (loadedMs >= 0)
        timeline.set("loadedMs", loadedMs);
    if (firstFrameMs >= 0)
        timeline.set("firstFrameMs", firstFrameMs);

    JsonValue report = JsonValue::object();
    report.set("schemaVersion", kReportSchemaVersion);
    report.set("outcome", outcome);
    report.set("timeline", std::move(timeline));
    report.set("frames", std::move(frames));
    report.set("scriptErrors", list(scriptErrors));
    report.set("failedResources", std::move(failed));
    if (!loadError.empty())
        report.set("loadError", loadError);
    if (!waitingFor.empty())
        report.set("waitingFor", waitingFor);
    report.set("console", counts(ConsoleCounter::Source::Page));
    report.set("consoleLines", std::move(lines));
    report.set("consoleLinesDropped", console.droppedLines());
    report.set("evaluations", std::move(evaluated));
    report.set("comparisons", std::move(compared));
    report.set("runtimeLog", counts(ConsoleCounter::Source::Runtime));
    report.set("events", std::move(events));
    report.set("peakMemoryBytes", peakResidentBytes());
    report.set("workerThreadsLeft", static_cast<uint64_t>(workerThreadsLeft));
    report.set("exitStatus", exitStatus);
    return report.serialize();
}

// Must run before the audio library reads its configuration. It writes an OpenAL Soft config in a
// fresh temporary folder that selects the wave driver writing mix.wav there, and points
// ALSOFT_CONF at it.
bool AudioCapture::start(const std::string& wavePath, std::string& error)
{
    std::error_code ec;
    // Kept absolute so finish writes the same file even if the working directory changes
    // meanwhile.
    m_wavePath = std::filesystem::absolute(wavePath, ec).string();
    if (ec) {
        error = "cannot resolve " + wavePath;
        return false;
    }
    char pattern[] = "/tmp/vesko-audio-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the new folder's name.
    if (!::mkdtemp(pattern)) {
        error = "cannot make a folder for the audio configuration";
        return false;
    }
    m_folder = pattern;
    const std::string configPath = m_folder + "/alsoft.conf";
    std::ofstream config(configPath);
    // 16-bit stereo at the engine's usual rate, undithered (silence stays 0): a plain PCM file
    // every tool reads.
    config << "[general]\ndrivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=44100\ndither=false\n"
           << "[wave]\nfile=" << m_folder << "/mix.wav\n";
    config.close();
    // Checked after close, so a failed flush counts too; on failure the folder is removed. On
    // success both environment variables are overwritten for this process.
    if (!config) {
        error = "cannot write the audio configuration";
        removeFolder();
        return false;
    }
    ::setenv("ALSOFT_CONF", configPath.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    return true;
}

bool AudioCapture::finish(std::string& error)
{
    // Nothing was started, or it has already finished: success without writing.
    if (m_folder.empty())
        return true;
    const std::string recorded = m_folder + "/mix.wav";
    std::error_code ec;
    bool written = false;
    if (std::filesystem::is_regular_file(recorded, ec)) {
        // A rename moves the recording in one step when both paths are on one file system.
        std::filesystem::rename(recorded, m_wavePath, ec);
        if (ec) {
            // Another file system: copied over, then the recording goes with the folder.
            ec.clear();
            std::filesystem::copy_file(
                recorded, m_wavePath, std::filesystem::copy_options::overwrite_existing, ec);
        }
        written = !ec;
    } else {
        // A header for no samples: 16-bit stereo at 44.1 kHz.
        std::ofstream wave(m_wavePath, std::ios::binary | std::ios::trunc);
        auto u32 = [&](uint32_t v) { wave.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { wave.write(reinterpret_cast<const char*>(&v), 2); };
        // A 44-byte header: RIFF size 36 (the file less 8 bytes), a 16-byte PCM fmt chunk (format
        // 1), 2 channels at 44100 Hz, byte rate 176400 and block 4 for two 16-bit samples per
        // frame, then a data chunk of 0 bytes.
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
        wave.close();
        written = static_cast<bool>(wave);
    }
    // The temporary folder goes in every case, taking the recording with it when it was copied
    // rather than moved.
    removeFolder();
    if (!written)
        error = "cannot write the sound to " + m_wavePath;
    return written;
}

void AudioCapture::removeFolder()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    // Cleared so that a later finish, removal or the destructor finds nothing to do.
    m_folder.clear();
}

AudioCapture::~AudioCapture()
{
    removeFolder();
}
