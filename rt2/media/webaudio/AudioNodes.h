#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "rt2/media/webaudio/AudioGraph.h"

namespace vesko::webaudio {

// Decoded or script-made sample data: planar float channels at the buffer's own rate. Shared,
// never changed once a source plays it.
struct AudioBufferData {
    double sampleRate { 44100 };
    size_t length { 0 };
    std::vector<std::vector<float>> channels;
};

// The output device's end of the graph: its input mixed to the context's channels.
class DestinationNode final : public AudioNode {
public:
    DestinationNode(AudioGraph& graph, int id);
    const AudioBus& output() const { return m_output; }

protected:
    void process(const RenderState& state, const AudioBus& input) override;
};

// A source that starts and stops at context times and reports its end once.
// https://webaudio.github.io/web-audio-api/#AudioScheduledSourceNode
class ScheduledSourceNode : public AudioNode {
public:
    ScheduledSourceNode(AudioGraph& graph, int id, NodeKind kind);
    // False when the source was started before (scripts throw InvalidStateError).
    bool start(double when);
    // False before start.
    bool stop(double when);
    bool isPlaying() const override { return m_started && !m_finished; }

protected:
    void process(const RenderState& state, const AudioBus& input) final;
    // Renders frames [from, to) of the block into m_output; `framesIntoPlay` counts the frames
    // played before `from`. Returns false when the source ran out (it ends after `to`).
    virtual bool render(const RenderState& state, int from, int to) = 0;
    virtual int outputChannels() const { return 1; }
    void finish();

    double m_startTime { 0 };
    double m_stopTime { std::numeric_limits<double>::infinity() };
    bool m_started { false };
    bool m_finished { false };
};

class BufferSourceNode final : public ScheduledSourceNode {
public:
    enum Param { PlaybackRate = 0, Detune = 1 };
    enum Property { Loop = 1, LoopStart = 2, LoopEnd = 3 };

    BufferSourceNode(AudioGraph& graph, int id);
    void setBuffer(std::shared_ptr<const AudioBufferData> buffer) { m_buffer = std::move(buffer); }
    bool hasBuffer() const { return m_buffer != nullptr; }
    // start(when, offset, duration): offset and duration in seconds of the buffer (duration < 0:
    // to the end, or for ever when looping).
    bool startAt(double when, double offset, double duration);
    void setProperty(int key, double value) override;
    double property(int key) const override;

protected:
    bool render(const RenderState& state, int from, int to) override;
    int outputChannels() const override;

private:
    std::shared_ptr<const AudioBufferData> m_buffer;
    bool m_loop { false };
    double m_loopStart { 0 };
    double m_loopEnd { 0 };
    double m_offset { 0 };
    double m_duration { -1 };
    bool m_positioned { false };
    double m_position { 0 }; // in buffer frames
    double m_played { 0 }; // buffer frames played, for the duration
};

class OscillatorNode final : public ScheduledSourceNode {
public:
    enum Param { Frequency = 0, Detune = 1 };
    enum Property { Type = 1 };
    enum Shape { Sine = 0, Square = 1, Sawtooth = 2, Triangle = 3 };

    OscillatorNode(AudioGraph& graph, int id);
    void setProperty(int key, double value) override;
    double property(int key) const override { return key == Type ? m_shape : 0; }

protected:
    bool render(const RenderState& state, int from, int to) override;

private:
    int m_shape { Sine };
    double m_phase { 0 }; // in cycles
};

// A source whose output is its `offset` param: a signal to drive other params with, or a
// level an analyser reads. https://webaudio.github.io/web-audio-api/#ConstantSourceNode
class ConstantSourceNode final : public ScheduledSourceNode {
public:
    enum Param { Offset = 0 };
    ConstantSourceNode(AudioGraph& graph, int id);

protected:
    bool render(const RenderState& state, int from, int to) override;
};

class GainNode final : public AudioNode {
public:
    enum Param { Gain = 0 };
    GainNode(AudioGraph& graph, int id);

protected:
    void process(const RenderState& state, const AudioBus& input) override;
};

// Equal-power panning of a mono or stereo input.
// https://webaudio.github.io/web-audio-api/#stereopanner-algorithm
class StereoPannerNode final : public AudioNode {
public:
    enum Param { Pan = 0 };
    StereoPannerNode(AudioGraph& graph, int id);

protected:
    void process(const RenderState& state, const AudioBus& input) override;
};

// A source in space heard by the context's listener: equal-power panning by azimuth, the three
// distance models and the sound cone. https://webaudio.github.io/web-audio-api/#Spatialization
class PannerNode final : public AudioNode {
public:
    enum Param { PositionX = 0, PositionY, PositionZ, OrientationX, OrientationY, OrientationZ };
    enum Property {
        PanningModel = 1,
        DistanceModel,
        RefDistance,
        MaxDistance,
        RolloffFactor,
        ConeInnerAngle,
        ConeOuterAngle,
        ConeOuterGain,
    };
    enum Distance { Linear = 0, Inverse = 1, Exponential = 2 };

    PannerNode(AudioGraph& graph, int id);
    void setProperty(int key, double value) override;
    double property(int key) const override;

    // The parts of the algorithm, for the block's source and listener (exposed for tests).
    static void azimuthElevation(
        const float source[3], const float listener[9], double& azimuth, double& elevation);
    double distanceGain(double distance) const;
    double coneGain(const float source[3], const float orientation[3], const float listener[9]) const;

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    int m_panningModel { 0 };
    int m_distanceModel { Inverse };
    double m_refDistance { 1 };
    double m_maxDistance { 10000 };
    double m_rolloffFactor { 1 };
    double m_coneInnerAngle { 360 };
    double m_coneOuterAngle { 360 };
    double m_coneOuterGain { 0 };
};

// The second-order filters of the audio EQ cookbook, as the Web Audio API defines them.
// https://webaudio.github.io/web-audio-api/#filters-characteristics
class BiquadFilterNode final : public AudioNode {
public:
    enum Param { Frequency = 0, Detune, Q, Gain };
    enum Property { Type = 1 };
    enum FilterType { Lowpass = 0, Highpass, Bandpass, Lowshelf, Highshelf, Peaking, Notch, Allpass };
    struct Coefficients {
        double b0, b1, b2, a1, a2; // normalised by a0
    };

    BiquadFilterNode(AudioGraph& graph, int id);
    void setProperty(int key, double value) override;
    double property(int key) const override { return key == Type ? m_type : 0; }

    static Coefficients coefficients(
        int type, double sampleRate, double frequency, double detune, double q, double gain);
    // getFrequencyResponse for the params' current values: magnitude and phase at each
    // frequency in Hz (NaN outside 0..Nyquist).
    void frequencyResponse(const float* frequencies, float* magnitude, float* phase, size_t count) const;

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    int m_type { Lowpass };
    double m_state[kMaxChannels][4] {}; // x1, x2, y1, y2 per channel
};

// A feed-forward compressor with a soft knee, attack and release smoothing and the automatic
// make-up gain. https://webaudio.github.io/web-audio-api/#DynamicsCompressorOptions-processing
class DynamicsCompressorNode final : public AudioNode {
public:
    enum Param { Threshold = 0, Knee, Ratio, Attack, Release };
    enum Property { Reduction = 1 };

    DynamicsCompressorNode(AudioGraph& graph, int id);
    double property(int key) const override { return key == Reduction ? m_reduction : 0; }
    // The static curve: the output level in dB for an input level in dB.
    static double curve(double inputDb, double threshold, double knee, double ratio);

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    double m_envelopeDb { 0 }; // the gain reduction being applied, in dB (<= 0)
    double m_reduction { 0 };
};

// Passes its input through and keeps the recent samples for the frequency and time-domain reads.
// https://webaudio.github.io/web-audio-api/#fft-windowing-and-smoothing-over-time
class AnalyserNode final : public AudioNode {
public:
    enum Property { FftSize = 1, MinDecibels, MaxDecibels, SmoothingTimeConstant };
    static constexpr int kMaxFftSize = 32768;

    AnalyserNode(AudioGraph& graph, int id);
    void setProperty(int key, double value) override;
    double property(int key) const override;

    // The reads scripts make; `count` is the script array's length (only the first
    // frequencyBinCount / fftSize entries are written).
    void floatFrequencyData(float* out, size_t count);
    void byteFrequencyData(uint8_t* out, size_t count);
    void floatTimeDomainData(float* out, size_t count) const;
    void byteTimeDomainData(uint8_t* out, size_t count) const;

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    void computeSpectrum();

    int m_fftSize { 2048 };
    double m_minDecibels { -100 };
    double m_maxDecibels { -30 };
    double m_smoothing { 0.8 };
    std::vector<float> m_ring = std::vector<float>(kMaxFftSize, 0.0f);
    size_t m_write { 0 };
    std::vector<float> m_smoothed;
    int64_t m_spectrumFrame { -1 };
    int64_t m_frames { 0 };
};

} // namespace vesko::webaudio
