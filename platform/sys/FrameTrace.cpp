#include "platform/sys/FrameTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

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
};

struct Trace {
    double thresholdMs = -1;
    double frameStartedMs = -1;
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
    if (state.frameStartedMs >= 0 && now - state.frameStartedMs > state.thresholdMs) {
        std::string line;
        char text[160];
        std::snprintf(text, sizeof text, "frame-trace %llu %.1f", state.frame, now - state.frameStartedMs);
        line = text;
        for (const Part& part : state.parts) {
            std::snprintf(
                text, sizeof text, " %s=%.1f/%d(max %.1f)", part.name, part.ms, part.count, part.longest);
            line += text;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    state.parts.clear();
    state.frameStartedMs = now;
    ++state.frame;
}

void add(const char* part, double ms)
{
    Trace& state = trace();
    // Parts measured on other threads (a proof run on a thread of its own) are not the frame's.
    if (state.thresholdMs < 0 || !isMainThread())
        return;
    for (Part& kept : state.parts) {
        if (kept.name == part || std::strcmp(kept.name, part) == 0) {
            kept.ms += ms;
            kept.longest = ms > kept.longest ? ms : kept.longest;
            ++kept.count;
            return;
        }
    }
    state.parts.push_back({ part, ms, ms, 1 });
}

Span::Span(const char* part)
    : m_part(part)
{
    if (enabled())
        m_start = nowMs();
}

Span::~Span()
{
    if (m_start >= 0)
        add(m_part, nowMs() - m_start);
}

} // namespace platform::frametrace
