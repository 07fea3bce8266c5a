/*
 * Implements how each node fills m_output, one block of kRenderQuantum frames, from the block's
 * RenderState and its mixed input. Scheduled sources share ScheduledSourceNode::process: it maps
 * start and stop times to frames of the block, calls the subclass's render for that span, and
 * reports the end to the graph once through finish. The gain and panner nodes return a cleared
 * output when the input is silent. They read params per frame, or once per block where a param is
 * constant or the code takes its first value. PannerNode combines azimuthElevation, distanceGain
 * and coneGain in process.
 */
#include "rt2/media/webaudio/AudioNodes.h"

#include <algorithm>
#include <cmath>

namespace vesko::webaudio {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kLargest = std::numeric_limits<float>::max();

// The block frame at which `time` falls (0 for a time before the block, 128 for one after it).
int frameOf(const RenderState& state, double time)
{
    // The 1e-9 absorbs rounding, so a time landing exactly on a frame is not pushed to the next
    // one. At 48 kHz, a time 64/48000 s into the block gives 64, not 65. An infinite stop time
    // gives kRenderQuantum, and a NaN fails the test below and gives 0.
    double frames = std::ceil((time - state.time) * state.sampleRate - 1e-9);
    if (!(frames > 0))
        return 0;
    return frames >= kRenderQuantum ? kRenderQuantum : static_cast<int>(frames);
}

} // namespace

// ---- Destination ----

DestinationNode::DestinationNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::Destination, 1)
{
}

void DestinationNode::process(const RenderState&, const AudioBus& input)
{
    // The destination keeps its mixed input as the graph's output bus.
    m_output = input;
}

// ---- Scheduled sources ----

ScheduledSourceNode::ScheduledSourceNode(AudioGraph& graph, int id, NodeKind kind)
    : AudioNode(graph, id, kind, 0)
{
}

bool ScheduledSourceNode::start(double when)
{
    // m_started is never reset, so a source can start once only.
    if (m_started)
        return false;
    m_started = true;
    m_startTime = std::max(0.0, when);
    return true;
}

bool ScheduledSourceNode::stop(double when)
{
    if (!m_started)
        return false;
    // A later stop overwrites the earlier one, so the last call wins.
    m_stopTime = std::max(0.0, when);
    return true;
}

void ScheduledSourceNode::finish()
{
    // Guards sourceEnded so the graph hears of each source's end once.
    if (m_finished)
        return;
    m_finished = true;
    m_graph.sourceEnded(id());
}

void ScheduledSourceNode::process(const RenderState& state, const AudioBus&)
{
    // Cleared and silent each block; a render that writes frames sets silent to false.
    m_output.clear(outputChannels());
    if (!m_started || m_finished)
        return;
    int from = frameOf(state, m_startTime);
    int to = frameOf(state, m_stopTime);
    // True when the stop falls within this block: with the block at time 0, 48 kHz and 128 frames,
    // any stop up to about 0.002667 s.
    bool stopsHere = m_stopTime <= state.time + kRenderQuantum / state.sampleRate;
    // A stop before the start: the source never sounds and ends when its start comes.
    if (m_stopTime <= m_startTime && from < kRenderQuantum) {
        finish();
        return;
    }
    // Only frames [from, to) are rendered; the frames before the start and from the stop on keep
    // the cleared zeros.
    if (from < to && !render(state, from, to)) {
        finish();
        return;
    }
    // Ends in the block that holds the stop, but only once the start has been reached.
    if (stopsHere && from < kRenderQuantum)
        finish();
}

// ---- ConstantSourceNode ----

ConstantSourceNode::ConstantSourceNode(AudioGraph& graph, int id)
    : ScheduledSourceNode(graph, id, NodeKind::ConstantSource)
{
    // The Offset param defaults to 1.
    addParam(1, -kLargest, kLargest);
}

bool ConstantSourceNode::render(const RenderState&, int from, int to)
{
    m_output.silent = false;
    float* out = m_output.channel(0);
    for (int i = from; i < to; ++i)
        out[i] = paramValue(Offset, i);
    return true;
}

// ---- AudioBufferSourceNode ----

BufferSourceNode::BufferSourceNode(AudioGraph& graph, int id)
    : ScheduledSourceNode(graph, id, NodeKind::BufferSource)
{
    // Defaults 1 and 0, listed in the same order as the Param enum.
    addParam(1, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
}

bool BufferSourceNode::startAt(double when, double offset, double duration)
{
    if (!start(when))
        return false;
    // Negative or non-finite offsets become 0, and a negative or non-finite duration becomes -1,
    // which means no duration limit.
    m_offset = std::isfinite(offset) && offset > 0 ? offset : 0;
    m_duration = std::isfinite(duration) && duration >= 0 ? duration : -1;
    return true;
}

void BufferSourceNode::setProperty(int key, double value)
{
    if (key == Loop)
        m_loop = value != 0;
    else if (key == LoopStart)
        m_loopStart = std::isfinite(value) ? value : 0;
    else if (key == LoopEnd)
        m_loopEnd = std::isfinite(value) ? value : 0;
}

double BufferSourceNode::property(int key) const
{
    if (key == Loop)
        return m_loop ? 1 : 0;
    if (key == LoopStart)
        return m_loopStart;
    if (key == LoopEnd)
        return m_loopEnd;
    return 0;
}

int BufferSourceNode::outputChannels() const
{
    // Capped at kMaxChannels; without a buffer the source renders one silent channel.
    return m_buffer && !m_buffer->channels.empty()
        ? std::min<int>(kMaxChannels, static_cast<int>(m_buffer->channels.size()))
        : 1;
}

bool BufferSourceNode::render(const RenderState& state, int from, int to)
{
    // Without a buffer the source plays silence until it is stopped.
    if (!m_buffer || m_buffer->length == 0 || m_buffer->channels.empty())
        return m_buffer == nullptr;
    const AudioBufferData& buffer = *m_buffer;
    const double length = static_cast<double>(buffer.length);
    // The start position is taken on the first rendered block only. An offset of 0.5 s in a 44100
    // Hz buffer starts at frame 22050, capped at length.
    if (!m_positioned) {
        m_positioned = true;
        m_position = std::min(m_offset * buffer.sampleRate, length);
    }
    // playbackRate and detune are k-rate: the block's first values.
    const double rate = paramValue(PlaybackRate, 0) * std::pow(2.0, paramValue(Detune, 0) / 1200.0)
        * buffer.sampleRate / state.sampleRate;
    double loopStart = 0;
    double loopEnd = length;
    // Without a valid loop region, including the default loop end of 0, a looping source loops the
    // whole buffer.
    if (m_loop && m_loopStart >= 0 && m_loopEnd > 0 && m_loopStart < m_loopEnd) {
        loopStart = std::min(m_loopStart * buffer.sampleRate, length);
        loopEnd = std::min(m_loopEnd * buffer.sampleRate, length);
    }
    const double loopLength = loopEnd - loopStart;
    const double durationFrames = m_duration >= 0 ? m_duration * buffer.sampleRate : -1;
    const int channels = outputChannels();
    const size_t last = buffer.length - 1;
    m_output.silent = false;
    for (int i = from; i < to; ++i) {
        // m_played counts buffer frames by |rate|, so a duration limits the playing time even
        // while looping.
        if (durationFrames >= 0 && m_played >= durationFrames - 1e-9)
            return false;
        if (m_loop && loopLength > 0) {
            if (m_position >= loopEnd)
                m_position = loopStart + std::fmod(m_position - loopStart, loopLength);
            else if (m_position < loopStart && rate < 0)
                m_position = loopEnd - std::fmod(loopStart - m_position, loopLength);
        } else if (m_position >= length || m_position < 0) {
            // Without a loop, leaving the buffer at either end ends the source.
            return false;
        }
        size_t index = static_cast<size_t>(m_position);
        double fraction = m_position - static_cast<double>(index);
        size_t next = index + 1;
        if (m_loop && loopLength > 0 && static_cast<double>(next) >= loopEnd)
            next = static_cast<size_t>(loopStart);
        next = std::min(next, last);
        index = std::min(index, last);
        for (int c = 0; c < channels; ++c) {
            const std::vector<float>& samples = buffer.channels[static_cast<size_t>(c)];
            float s0 = samples[index];
            float s1 = samples[next];
            // Linear interpolation; a zero fraction returns the stored sample exactly.
            m_output.channel(c)[i] = fraction == 0 ? s0 : static_cast<float>(s0 + (s1 - s0) * fraction);
        }
        m_position += rate;
        m_played += std::abs(rate);
    }
    return true;
}

// ---- OscillatorNode ----

OscillatorNode::OscillatorNode(AudioGraph& graph, int id)
    : ScheduledSourceNode(graph, id, NodeKind::Oscillator)
{
    // Frequency defaults to 440 and Detune to 0.
    addParam(440, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
}

void OscillatorNode::setProperty(int key, double value)
{
    // Values outside the Shape range are ignored; a fractional value is truncated, so 2.7 selects
    // Sawtooth.
    if (key == Type && value >= 0 && value <= static_cast<double>(Triangle))
        m_shape = static_cast<int>(value);
}

bool OscillatorNode::render(const RenderState& state, int from, int to)
{
    m_output.silent = false;
    float* out = m_output.channel(0);
    const double nyquist = state.sampleRate / 2;
    for (int i = from; i < to; ++i) {
        double frequency = paramValue(Frequency, i) * std::pow(2.0, paramValue(Detune, i) / 1200.0);
        // Capped at ±Nyquist; a negative frequency runs the phase backward.
        frequency = std::clamp(frequency, -nyquist, nyquist);
        double p = m_phase;
        float value = 0;
        switch (m_shape) {
        case Sine:
            value = static_cast<float>(std::sin(2 * kPi * p));
            break;
        case Square:
            value = p < 0.5 ? 1.0f : -1.0f;
            break;
        case Sawtooth:
            // Sawtooth: 0 at p 0, rising to just under 1 before p 0.5, then jumping to -1, so each
            // cycle starts mid-ramp.
            value = static_cast<float>(2 * (p < 0.5 ? p + 0.5 : p - 0.5) - 1);
            break;
        default:
            // Triangle: 0 at p 0, 1 at 0.25, -1 at 0.75, and back to 0 at 1.
            value = static_cast<float>(p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4);
            break;
        }
        out[i] = value;
        m_phase += frequency / state.sampleRate;
        // Keeps the phase in [0, 1), also for backward steps: -0.1 becomes 0.9.
        m_phase -= std::floor(m_phase);
    }
    return true;
}

// ---- GainNode ----

GainNode::GainNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::Gain, 1)
{
    // The Gain param defaults to 1.
    addParam(1, -kLargest, kLargest);
}

void GainNode::process(const RenderState&, const AudioBus& input)
{
    // The output has as many channels as the input.
    m_output.clear(input.channels);
    if (input.silent)
        return;
    m_output.silent = false;
    const AudioNode::Param& gain = *param(Gain);
    for (int c = 0; c < input.channels; ++c) {
        const float* in = input.channel(c);
        float* out = m_output.channel(c);
        // A constant gain is read once from values[0]; otherwise each frame reads its own value.
        if (gain.constant) {
            const float value = gain.values[0];
            for (int i = 0; i < kRenderQuantum; ++i)
                out[i] = in[i] * value;
        } else {
            for (int i = 0; i < kRenderQuantum; ++i)
                out[i] = in[i] * gain.values[static_cast<size_t>(i)];
        }
    }
}

// ---- StereoPannerNode ----

StereoPannerNode::StereoPannerNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::StereoPanner, 1)
{
    addParam(0, -1, 1);
    setChannelCountMode(ChannelCountMode::ClampedMax);
}

void StereoPannerNode::process(const RenderState&, const AudioBus& input)
{
    // The output is always stereo.
    m_output.clear(2);
    if (input.silent)
        return;
    m_output.silent = false;
    float* left = m_output.channel(0);
    float* right = m_output.channel(1);
    if (param(Pan)->constant) {
        // One pan for the block: the gains are computed once.
        const double pan = paramValue(Pan, 0);
        // Mono: pan 0 gives x 0.5 and both gains cos(π/4) ≈ 0.707. Stereo: pan -0.5 gives x 0.5,
        // so left keeps its own channel plus 0.707 of the right, and right is scaled by 0.707.
        const double x = input.channels == 1 ? (pan + 1) / 2 : pan <= 0 ? pan + 1 : pan;
        const float gainLeft = static_cast<float>(std::cos(x * kPi / 2));
        const float gainRight = static_cast<float>(std::sin(x * kPi / 2));
        const float* inLeft = input.channel(0);
        // For a mono input this also points at channel 0; only the stereo branches read it.
        const float* inRight = input.channel(input.channels - 1);
        for (int i = 0; i < kRenderQuantum; ++i) {
            if (input.channels == 1) {
                left[i] = inLeft[i] * gainLeft;
                right[i] = inLeft[i] * gainRight;
            } else if (pan <= 0) {
                left[i] = inLeft[i] + inRight[i] * gainLeft;
                right[i] = inRight[i] * gainRight;
            } else {
                left[i] = inLeft[i] * gainLeft;
                right[i] = inRight[i] + inLeft[i] * gainRight;
            }
        }
        return;
    }
    // An automated pan uses the same formulas, with the gains computed per frame.
    for (int i = 0; i < kRenderQuantum; ++i) {
        double pan = paramValue(Pan, i);
        if (input.channels == 1) {
            double x = (pan + 1) / 2;
            float in = input.channel(0)[i];
            left[i] = static_cast<float>(in * std::cos(x * kPi / 2));
            right[i] = static_cast<float>(in * std::sin(x * kPi / 2));
            continue;
        }
        float inLeft = input.channel(0)[i];
        float inRight = input.channel(1)[i];
        double x = pan <= 0 ? pan + 1 : pan;
        double gainLeft = std::cos(x * kPi / 2);
        double gainRight = std::sin(x * kPi / 2);
        if (pan <= 0) {
            left[i] = static_cast<float>(inLeft + inRight * gainLeft);
            right[i] = static_cast<float>(inRight * gainRight);
        } else {
            left[i] = static_cast<float>(inLeft * gainLeft);
            right[i] = static_cast<float>(inRight + inLeft * gainRight);
        }
    }
}

// ---- PannerNode ----

namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 sub(Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
double norm(Vec3 a)
{
    return std::sqrt(dot(a, a));
}
Vec3 normalized(Vec3 a)
{
    double n = norm(a);
    // A zero vector normalises to zero instead of dividing by zero.
    return n > 0 ? Vec3 { a.x / n, a.y / n, a.z / n } : Vec3 { 0, 0, 0 };
}
double acosDegrees(double cosine)
{
    // The clamp keeps rounding slightly past ±1 from making acos return NaN.
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / kPi;
}

} // namespace

PannerNode::PannerNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::Panner, 1)
{
    // Listed in the Param enum's order: a position of (0, 0, 0) and an orientation of (1, 0, 0).
    addParam(0, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
    addParam(1, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
    addParam(0, -kLargest, kLargest);
    setChannelCountMode(ChannelCountMode::ClampedMax);
}

void PannerNode::setProperty(int key, double value)
{
    // Non-finite values are ignored for every key.
    if (!std::isfinite(value))
        return;
    switch (key) {
    case PanningModel:
        // Stored and returned only; process does not read it.
        m_panningModel = static_cast<int>(value);
        break;
    case DistanceModel:
        // Values outside the Distance range are ignored.
        if (value >= 0 && value <= static_cast<double>(Exponential))
            m_distanceModel = static_cast<int>(value);
        break;
    case RefDistance:
        m_refDistance = value;
        break;
    case MaxDistance:
        m_maxDistance = value;
        break;
    case RolloffFactor:
        m_rolloffFactor = value;
        break;
    case ConeInnerAngle:
        m_coneInnerAngle = value;
        break;
    case ConeOuterAngle:
        m_coneOuterAngle = value;
        break;
    case ConeOuterGain:
        m_coneOuterGain = value;
        break;
    default:
        break;
    }
}

double PannerNode::property(int key) const
{
    switch (key) {
    case PanningModel:
        return m_panningModel;
    case DistanceModel:
        return m_distanceModel;
    case RefDistance:
        return m_refDistance;
    case MaxDistance:
        return m_maxDistance;
    case RolloffFactor:
        return m_rolloffFactor;
    case ConeInnerAngle:
        return m_coneInnerAngle;
    case ConeOuterAngle:
        return m_coneOuterAngle;
    case ConeOuterGain:
        return m_coneOuterGain;
    default:
        return 0;
    }
}

// https://webaudio.github.io/web-audio-api/#azimuth-elevation
void PannerNode::azimuthElevation(
    const float source[3], const float listener[9], double& azimuth, double& elevation)
{
    Vec3 sourcePosition { source[0], source[1], source[2] };
    Vec3 listenerPosition { listener[0], listener[1], listener[2] };
    Vec3 forward { listener[3], listener[4], listener[5] };
    Vec3 up { listener[6], listener[7], listener[8] };
    Vec3 sourceListener = sub(sourcePosition, listenerPosition);
    azimuth = 0;
    elevation = 0;
    // A source at the listener's position gets azimuth and elevation 0.
    if (norm(sourceListener) == 0)
        return;
    sourceListener = normalized(sourceListener);
    Vec3 right = normalized(cross(forward, up));
    Vec3 listenerForward = normalized(forward);
    // The up vector is rebuilt from right and forward, so it is at right angles to both.
    Vec3 listenerUp = cross(right, listenerForward);
    double upProjection = dot(sourceListener, listenerUp);
    // The source direction is projected onto the listener's horizontal plane.
    Vec3 projected = normalized(sub(sourceListener,
        { upProjection * listenerUp.x, upProjection * listenerUp.y, upProjection * listenerUp.z }));
    azimuth = acosDegrees(dot(projected, right));
    // Directions behind the listener are mirrored, so the angle from the right vector covers
    // 0..360.
    if (dot(projected, listenerForward) < 0)
        azimuth = 360 - azimuth;
    // Relative to the listener's forward vector, in -180..180.
    if (azimuth >= 0 && azimuth <= 270)
        azimuth = 90 - azimuth;
    else
        azimuth = 450 - azimuth;
    // A source straight above gives 90 and one in the horizontal plane gives 0.
    elevation = 90 - acosDegrees(dot(sourceListener, listenerUp));
    if (elevation > 90)
        elevation = 180 - elevation;
    else if (elevation < -90)
        elevation = -180 - elevation;
}

double PannerNode::distanceGain(double distance) const
{
    const double ref = m_refDistance;
    switch (m_distanceModel) {
    case Linear: {
        if (m_maxDistance <= ref)
            return 1;
        double rolloff = std::clamp(m_rolloffFactor, 0.0, 1.0);
        double d = std::clamp(distance, ref, m_maxDistance);
        // With ref 1, max 10000 and rolloff 1, distance 5000.5 gives 1 - 4999.5 / 9999 = 0.5.
        return 1 - rolloff * (d - ref) / (m_maxDistance - ref);
    }
    case Exponential:
        if (ref <= 0)
            return 0;
        // With ref 1 and rolloff 1, distance 4 gives 0.25; distances below ref give 1.
        return std::pow(std::max(distance, ref) / ref, -m_rolloffFactor);
    default: {
        double denominator = ref + m_rolloffFactor * (std::max(distance, ref) - ref);
        // With ref 1 and rolloff 1, distance 4 gives 1 / (1 + 3) = 0.25; a non-positive
        // denominator gives 0.
        return denominator > 0 ? ref / denominator : 0;
    }
    }
}

double PannerNode::coneGain(const float source[3], const float orientation[3], const float listener[9]) const
{
    Vec3 direction { orientation[0], orientation[1], orientation[2] };
    // No orientation, or both cone angles at 360 or more, means no cone attenuation.
    if (norm(direction) == 0 || (m_coneInnerAngle >= 360 && m_coneOuterAngle >= 360))
        return 1;
    Vec3 toListener
        = normalized(sub({ listener[0], listener[1], listener[2] }, { source[0], source[1], source[2] }));
    // The angle between the source's facing and the direction to the listener.
    double angle = acosDegrees(dot(toListener, normalized(direction)));
    double halfInner = 0.5 * m_coneInnerAngle;
    double halfOuter = 0.5 * m_coneOuterAngle;
    if (angle <= halfInner)
        return 1;
    if (angle >= halfOuter)
        return m_coneOuterGain;
    double x = (angle - halfInner) / (halfOuter - halfInner);
    // Linear between the half-angles: with inner 60, outer 120 and outer gain 0, an angle of 45
    // gives x 0.5 and gain 0.5.
    return 1 + (m_coneOuterGain - 1) * x;
}

void PannerNode::process(const RenderState& state, const AudioBus& input)
{
    m_output.clear(2);
    if (input.silent)
        return;
    m_output.silent = false;
    // The position and orientation are taken once per block.
    const float source[3] = { paramValue(PositionX, 0), paramValue(PositionY, 0), paramValue(PositionZ, 0) };
    const float orientation[3]
        = { paramValue(OrientationX, 0), paramValue(OrientationY, 0), paramValue(OrientationZ, 0) };
    // Nine floats: the listener's position, forward and up vectors, as azimuthElevation reads
    // them.
    const float* listener = state.listener.data();
    double azimuth = 0;
    double elevation = 0;
    azimuthElevation(source, listener, azimuth, elevation);
    double distance
        = norm(sub({ source[0], source[1], source[2] }, { listener[0], listener[1], listener[2] }));
    const double gain = distanceGain(distance) * coneGain(source, orientation, listener);
    // AD-HOC: the HRTF model pans with equal power too (no measured responses ship with the
    // runtime).
    azimuth = std::clamp(azimuth, -180.0, 180.0);
    if (azimuth < -90)
        azimuth = -180 - azimuth;
    else if (azimuth > 90)
        azimuth = 180 - azimuth;
    float* left = m_output.channel(0);
    float* right = m_output.channel(1);
    if (input.channels == 1) {
        // Mono: azimuth -90 gives x 0 (left only), 0 gives 0.707 on each side, and 90 gives right
        // only.
        double x = (azimuth + 90) / 180;
        float gainLeft = static_cast<float>(gain * std::cos(x * kPi / 2));
        float gainRight = static_cast<float>(gain * std::sin(x * kPi / 2));
        const float* in = input.channel(0);
        for (int i = 0; i < kRenderQuantum; ++i) {
            left[i] = in[i] * gainLeft;
            right[i] = in[i] * gainRight;
        }
        return;
    }
    // Stereo: azimuth -90 moves everything to the left, and 0 gives gainLeft 0 and gainRight 1, so
    // each side keeps only its own channel.
    double x = azimuth <= 0 ? (azimuth + 90) / 90 : azimuth / 90;
    float gainLeft = static_cast<float>(std::cos(x * kPi / 2));
    float gainRight = static_cast<float>(std::sin(x * kPi / 2));
    // The distance and cone gain is applied to both sides after panning.
    float g = static_cast<float>(gain);
    const float* inLeft = input.channel(0);
    const float* inRight = input.channel(1);
    for (int i = 0; i < kRenderQuantum; ++i) {
        if (azimuth <= 0) {
            left[i] = (inLeft[i] + inRight[i] * gainLeft) * g;
            right[i] = inRight[i] * gainRight * g;
        } else {
            left[i] = inLeft[i] * gainLeft * g;
            right[i] = (inRight[i] + inLeft[i] * gainRight) * g;
        }
    }
}

} // namespace vesko::webaudio
