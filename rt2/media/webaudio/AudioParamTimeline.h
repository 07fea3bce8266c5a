#pragma once

#include <cstddef>
#include <vector>

namespace vesko::webaudio {

// The automation of one AudioParam: its value and the events scripts scheduled on it, turned
// into one value per sample of a render block.
// https://webaudio.github.io/web-audio-api/#computation-of-value
// Used by the render thread under its graph's lock; the main thread schedules under the same lock.
class AudioParamTimeline {
public:
    enum class EventType { SetValue, LinearRamp, ExponentialRamp, SetTarget };

    struct Event {
        EventType type;
        double time;
        float value;
        double timeConstant; // SetTarget only
        // Where a ramp without an earlier event starts: the context's time and the param's
        // value when the ramp was scheduled.
        double rampStartTime;
        float rampStartValue;
    };

    AudioParamTimeline(float defaultValue, float minValue, float maxValue);

    float defaultValue() const { return m_defaultValue; }
    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }

    // The value the last render block began with (the `value` attribute).
    float value() const { return m_lastValue; }
    // Sets the value at once when nothing is scheduled; otherwise as setValueAtTime(value, now).
    void setValue(float value, double now);

    // Adds an event; a ramp records where it starts (`now`, the current value) in case no
    // earlier event is left by then. Events at the same time keep the order they came in.
    void schedule(EventType type, double time, float value, double timeConstant, double now);
    // Removes every event at or after `time`.
    void cancelScheduledValues(double time);
    // cancelAndHoldAtTime: the value the automation has at `time` is kept from then on.
    void cancelAndHold(double time);
    bool hasEvents() const { return !m_events.empty(); }

    // Fills `out[0..frames)` with the values at `startTime + i / sampleRate`, clamped to the
    // nominal range; true when every value is the same (out[0] holds it).
    bool render(double startTime, double sampleRate, int frames, float* out);

private:
    // The automation's value at time `t` (not clamped); moves the cursor past the events at or
    // before `t`, so times must not go back between calls.
    float valueAt(double t);
    // The value of the segment that the passed events left, at time `t`.
    float heldValueAt(double t) const;

    float m_defaultValue;
    float m_minValue;
    float m_maxValue;
    float m_lastValue;
    std::vector<Event> m_events;
    // Events before m_next have passed; what they left is the segment below.
    size_t m_next { 0 };
    bool m_targetActive { false };
    float m_holdValue; // the value held (or the target curve's start value)
    double m_segmentTime { -1.0 }; // when the last passed event happened (-1: none)
    float m_target { 0 };
    double m_timeConstant { 0 };
};

} // namespace vesko::webaudio
