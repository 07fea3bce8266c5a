/*
 * Turns frame-clock readings into whole microseconds so that intervals add exactly, and counts
 * frames into windows of at least a second. The first tick only records its time; each later one
 * adds its interval to the window. When the window reaches a second, the rate becomes frames
 * divided by the window's length and the window restarts.
 */
#include "rt2/core/periphery/FpsCounter.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace vesko {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

int64_t toMicros(const TimeValue& t)
{
    return t.sec * kMicrosPerSecond + t.usec;
}

// Floor division keeps the microseconds part in 0 .. 999,999 for negative totals too.
TimeValue fromMicros(int64_t micros)
{
    // For example, -1,500,000 splits into -1 and -500,000, which becomes -2 s and 500,000 µs.
    int64_t sec = micros / kMicrosPerSecond;
    int64_t usec = micros % kMicrosPerSecond;
    if (usec < 0) {
        usec += kMicrosPerSecond;
        --sec;
    }
    return { sec, usec };
}

} // namespace

TimeValue TimeValue::now()
{
    return fromSeconds(platform::RunLoop::main().now());
}

TimeValue TimeValue::fromSeconds(double seconds)
{
    // Rounding to the nearest microsecond makes intervals of a stepped clock add up exactly.
    return fromMicros(std::llround(seconds * 1e6));
}

TimeValue timeValueAdd(const TimeValue& a, const TimeValue& b)
{
    return fromMicros(toMicros(a) + toMicros(b));
}

TimeValue timeValueSubtract(const TimeValue& a, const TimeValue& b)
{
    return fromMicros(toMicros(a) - toMicros(b));
}

void FpsCounter::reset()
{
    // A second of -1 marks that no tick has been seen yet.
    m_lastTick = { -1, 0 };
    m_window = {};
    m_frames = 0;
    m_fps = 0;
    m_lastInterval = {};
}

int FpsCounter::wholeRate(float rate)
{
    // Rounds half up for non-negative rates: 59.5 gives 60 and 59.4 gives 59.
    return static_cast<int>(rate + 0.5f);
}

int FpsCounter::getFps() const
{
    return wholeRate(m_fps);
}

bool FpsCounter::tickAt(const TimeValue& now)
{
    if (m_lastTick.sec == -1) {
        m_lastTick = now;
        return false;
    }
    ++m_frames;
    m_lastInterval = timeValueSubtract(now, m_lastTick);
    m_window = timeValueAdd(m_window, m_lastInterval);
    m_lastTick = now;
    if (m_window.sec < 1)
        return false;

    int previous = getFps();
    // For example, 61 frames over 1.02 s give a rate of about 59.8, which reads as 60.
    m_fps = static_cast<float>(m_frames) / static_cast<float>(m_window.seconds());
    m_frames = 0;
    m_window = {};
    return getFps() != previous;
}

} // namespace vesko
