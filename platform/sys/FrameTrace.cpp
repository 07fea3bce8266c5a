#include "platform/sys/FrameTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/sys/Thread.h"

namespace platform::frametrace {

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Part {
    const char* name;
    double ms = 0;
    double longest = 0;
    int count = 0;
    double cpuMs = 0;
};

double cpuMs()
{
    return platform::currentThreadCpuSeconds() * 1e3;
}

struct Trace {
    double thresholdMs = -1;
    double frameStartedMs = -1;
    // The main thread's processor time and run-queue wait at the frame's start.
    double frameCpuMs = 0;
    double frameWaitMs = 0;
    unsigned long long frame = 0;
    std::vector<Part> parts;

    Trace()
    {
        if (const char* value = std::getenv("VESKO_FRAME_TRACE"); value && *value)
            thresholdMs = std::strtod(value, nullptr);
    }
};

Trace& trace()
{
    static Trace state;
    return state;
}

} // namespace

bool enabled()
{
    return trace().thresholdMs >= 0;
}

void frameStart()
{
    Trace& state = trace();
    if (state.thresholdMs < 0)
        return;
    const double now = nowMs();
    const double cpu = cpuMs();
    const double waited = platform::currentThreadRunQueueWaitSeconds() * 1e3;
    if (state.frameStartedMs >= 0 && now - state.frameStartedMs > state.thresholdMs) {
        std::string line;
        char text[200];
        // The wall time, then how much of it the thread was on a processor and how much it
        // waited for one: the rest it was blocked.
        std::snprintf(text, sizeof text, "frame-trace %llu %.1f cpu=%.1f run-queue=%.1f", state.frame,
            now - state.frameStartedMs, cpu - state.frameCpuMs, waited - state.frameWaitMs);
        line = text;
        for (const Part& part : state.parts) {
            std::snprintf(text, sizeof text, " %s=%.1f/%d(max %.1f, cpu %.1f)", part.name, part.ms,
                part.count, part.longest, part.cpuMs);
            line += text;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    state.parts.clear();
    state.frameStartedMs = now;
    state.frameCpuMs = cpu;
    state.frameWaitMs = waited;
    ++state.frame;
}

namespace {

void addPart(const char* part, double ms, double cpu)
{
    Trace& state = trace();
    // Parts measured on other threads (a proof run on a thread of its own) are not the frame's.
    if (state.thresholdMs < 0 || !isMainThread())
        return;
    for (Part& kept : state.parts) {
        if (kept.name == part || std::strcmp(kept.name, part) == 0) {
            kept.ms += ms;
            kept.longest = ms > kept.longest ? ms : kept.longest;
            kept.cpuMs += cpu;
            ++kept.count;
            return;
        }
    }
    state.parts.push_back({ part, ms, ms, 1, cpu });
}

} // namespace

void add(const char* part, double ms)
{
    addPart(part, ms, 0);
}

Span::Span(const char* part)
    : m_part(part)
{
    if (enabled()) {
        m_start = nowMs();
        m_cpuStart = cpuMs();
    }
}

Span::~Span()
{
    if (m_start >= 0)
        addPart(m_part, nowMs() - m_start, cpuMs() - m_cpuStart);
}

} // namespace platform::frametrace
