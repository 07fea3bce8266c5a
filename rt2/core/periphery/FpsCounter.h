#pragma once

#include <cstdint>

namespace vesko {

// A time value split into whole seconds and microseconds, as the frame clock hands it out.
// Normalised values keep `usec` in 0 .. 999,999.
struct TimeValue {
    int64_t sec { 0 };
    int64_t usec { 0 };

    double seconds() const { return static_cast<double>(sec) + static_cast<double>(usec) * 1e-6; }
    // The monotonic frame clock (the main run loop's clock, virtual when tests step it).
    static TimeValue now();
    static TimeValue fromSeconds(double seconds);

    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

// Signed arithmetic on time values; the results are normalised, whatever the signs of the
// operands' parts.
TimeValue timeValueAdd(const TimeValue& a, const TimeValue& b);
TimeValue timeValueSubtract(const TimeValue& a, const TimeValue& b);

// Frames per second over one-second windows. The native context keeps one for updates and one
// for presented frames; the update counter's last interval is the frame time. Main thread.
class FpsCounter {
public:
    FpsCounter() { reset(); }
    virtual ~FpsCounter() = default;

    // No tick yet, an empty window, rate 0.
    void reset();

    // Counts a frame at the monotonic clock's current time. Returns whether the whole-number
    // rate changed at the end of a window.
    bool tick() { return tickAt(TimeValue::now()); }
    bool tickAt(const TimeValue& now);

    // The rate of the last completed window, rounded to the nearest whole number.
    int getFps() const;
    float rate() const { return m_fps; }
    // The interval between the last two ticks, in seconds (0 before the second tick).
    double lastFrameInterval() const { return m_lastInterval.seconds(); }

private:
    static int wholeRate(float rate);

    TimeValue m_lastTick;
    TimeValue m_window;
    int m_frames { 0 };
    float m_fps { 0 };
    TimeValue m_lastInterval;
};

} // namespace vesko
