#include "rt2/media/webaudio/AudioParamTimeline.h"

#include <algorithm>
#include <cmath>

namespace vesko::webaudio {

AudioParamTimeline::AudioParamTimeline(float defaultValue, float minValue, float maxValue)
    : m_defaultValue(defaultValue)
    , m_minValue(minValue)
    , m_maxValue(maxValue)
    , m_lastValue(defaultValue)
    , m_holdValue(defaultValue)
{
}

void AudioParamTimeline::setValue(float value, double now)
{
    if (m_events.size() <= m_next && !m_targetActive) {
        m_holdValue = value;
        m_lastValue = std::clamp(value, m_minValue, m_maxValue);
        return;
    }
    schedule(EventType::SetValue, now, value, 0, now);
}

void AudioParamTimeline::schedule(EventType type, double time, float value, double timeConstant, double now)
{
    Event event { type, time, value, timeConstant, now, 0 };
    event.rampStartValue = m_next >= m_events.size() && !m_targetActive ? m_holdValue : m_lastValue;
    auto at = std::upper_bound(
        m_events.begin(), m_events.end(), time, [](double t, const Event& e) { return t < e.time; });
    size_t index = static_cast<size_t>(at - m_events.begin());
    m_events.insert(at, event);
    // An event in the past takes effect at the next block: the passed events from it on are
    // replayed (they end in the same state as before, now with the new event among them).
    if (index < m_next)
        m_next = index;
}

void AudioParamTimeline::cancelScheduledValues(double time)
{
    auto at = std::lower_bound(
        m_events.begin(), m_events.end(), time, [](const Event& e, double t) { return e.time < t; });
    size_t index = static_cast<size_t>(at - m_events.begin());
    m_events.erase(at, m_events.end());
    m_next = std::min(m_next, index);
    if (index == 0 && m_next == 0 && m_segmentTime >= time) {
        // Every event that shaped the value went: the param keeps the value it had.
        m_targetActive = false;
        m_holdValue = m_lastValue;
        m_segmentTime = -1;
    }
}

void AudioParamTimeline::cancelAndHold(double time)
{
    // The value at `time` as the automation would give it, computed on a copy so that the
    // render cursor stays where it is.
    AudioParamTimeline probe = *this;
    float held = probe.valueAt(std::max(time, m_segmentTime));
    // A ramp under way at `time` becomes a ramp that ends there, at the value it reached.
    auto after = std::lower_bound(
        m_events.begin(), m_events.end(), time, [](const Event& e, double t) { return e.time < t; });
    EventType type = EventType::SetValue;
    if (after != m_events.end()
        && (after->type == EventType::LinearRamp || after->type == EventType::ExponentialRamp))
        type = after->type;
    cancelScheduledValues(time);
    schedule(type, time, held, 0, time);
}

float AudioParamTimeline::heldValueAt(double t) const
{
    if (!m_targetActive)
        return m_holdValue;
    if (m_timeConstant <= 0)
        return m_target;
    return m_target
        + (m_holdValue - m_target) * static_cast<float>(std::exp(-(t - m_segmentTime) / m_timeConstant));
}

float AudioParamTimeline::valueAt(double t)
{
    while (m_next < m_events.size() && m_events[m_next].time <= t) {
        const Event& event = m_events[m_next];
        if (event.type == EventType::SetTarget) {
            m_holdValue = heldValueAt(event.time);
            m_target = event.value;
            m_timeConstant = event.timeConstant;
            m_targetActive = true;
        } else {
            m_holdValue = event.value;
            m_targetActive = false;
        }
        m_segmentTime = event.time;
        ++m_next;
    }
    // Passed events are dropped now and then; the last one stays for the next ramp's start.
    if (m_next > 64) {
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(m_next - 1));
        m_next = 1;
    }
    if (m_next < m_events.size()) {
        const Event& next = m_events[m_next];
        if (next.type == EventType::LinearRamp || next.type == EventType::ExponentialRamp) {
            double t0 = m_segmentTime;
            float v0 = m_targetActive ? m_holdValue : m_holdValue;
            if (m_next == 0) {
                t0 = next.rampStartTime;
                v0 = next.rampStartValue;
            }
            double span = next.time - t0;
            if (span <= 0 || t < t0)
                return v0;
            double x = (t - t0) / span;
            if (next.type == EventType::LinearRamp)
                return static_cast<float>(v0 + (next.value - v0) * x);
            // An exponential ramp between values of different signs, or from or to zero,
            // holds its start value until its end.
            if (v0 == 0 || next.value == 0 || (v0 < 0) != (next.value < 0))
                return v0;
            return static_cast<float>(v0 * std::pow(static_cast<double>(next.value) / v0, x));
        }
    }
    return heldValueAt(t);
}

bool AudioParamTimeline::render(double startTime, double sampleRate, int frames, float* out)
{
    if (frames <= 0)
        return true;
    bool constant = true;
    // Nothing scheduled from here on and no target curve: one value for the whole block.
    if (m_next >= m_events.size() && !m_targetActive) {
        float value = std::clamp(m_holdValue, m_minValue, m_maxValue);
        std::fill(out, out + frames, value);
        m_lastValue = value;
        return true;
    }
    for (int i = 0; i < frames; ++i) {
        float value = valueAt(startTime + i / sampleRate);
        if (std::isnan(value))
            value = m_defaultValue;
        out[i] = std::clamp(value, m_minValue, m_maxValue);
        if (out[i] != out[0])
            constant = false;
    }
    m_lastValue = out[0];
    return constant;
}

} // namespace vesko::webaudio
