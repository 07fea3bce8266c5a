#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rt2/media/webaudio/AudioGraph.h"

namespace vesko::webaudio {

// One buffer of a script processor's input, waiting for the page's "audioprocess" handler.
struct ScriptProcessEvent {
    int node { 0 };
    uint64_t serial { 0 };
    double playbackTime { 0 };
    int bufferSize { 0 };
    // The input's channels (at most the graph's two), bufferSize samples each.
    std::vector<std::vector<float>> input;
};

// The node behind createScriptProcessor: its input is gathered into buffers of `bufferSize`
// frames, each handed to the page's thread as it fills, and what the page writes back is heard
// when that buffer comes round again: double-buffered, one buffer after the event, as Chromium
// plays it. A page that answers too late is heard as silence for that buffer.
// https://webaudio.github.io/web-audio-api/#ScriptProcessorNode
class ScriptProcessorNode final : public AudioNode {
public:
    static bool validBufferSize(int size);

    ScriptProcessorNode(AudioGraph& graph, int id, int bufferSize, int inputChannels, int outputChannels);
    int bufferSize() const { return m_bufferSize; }
    int outputChannels() const { return m_outputChannels; }
    // The page's output for event `serial`: `channels` holds up to outputChannels() arrays of
    // bufferSize() samples. False when the answer came too late (its buffer is already playing,
    // or a newer event took its place).
    bool deliver(uint64_t serial, const std::vector<const float*>& channels);

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    int m_bufferSize;
    int m_inputChannels; // carried in the graph: at most two
    int m_outputChannels; // likewise
    std::array<std::vector<float>, 2> m_in; // per half: channel-major
    std::array<std::vector<float>, 2> m_out;
    std::array<uint64_t, 2> m_outSerial {};
    std::array<bool, 2> m_outReady {};
    int m_half { 0 };
    int m_position { 0 };
    uint64_t m_serial { 0 };
};

// What an AudioWorkletNode is made with.
struct WorkletNodeSetup {
    struct ParamSpec {
        float defaultValue { 0 };
        float minValue { 0 };
        float maxValue { 0 };
        bool kRate { false };
    };
    int inputs { 1 };
    int outputs { 1 };
    // Channels of each output; 0 follows the input (a node of one input and one output whose
    // outputChannelCount was not given).
    std::vector<int> outputChannels;
    std::vector<ParamSpec> params;
};

// The node behind AudioWorkletNode: each block its processor's process() runs in the context's
// audio worklet scope on the thread that renders the graph. Only its first input and first
// output are carried in the graph. It plays while the processor asks to go on; once process()
// returns false or fails it is silent for good, and goes when the page lets go of it.
class WorkletNode final : public AudioNode {
public:
    static constexpr int kMaxPorts = 16; // inputs or outputs
    static constexpr int kMaxChannels = 32; // per output
    static constexpr int kMaxParams = 64;

    WorkletNode(AudioGraph& graph, int id, WorkletNodeSetup setup);
    const WorkletNodeSetup& setup() const { return m_setup; }
    bool isPlaying() const override { return m_active; }
    // The processor finished (returned false, threw, or could not be made).
    void finishProcessing() { m_active = false; }
    bool paramConstant(int index) const;
    const float* paramValues(int index) const;

protected:
    void process(const RenderState& state, const AudioBus& input) override;

private:
    WorkletNodeSetup m_setup;
    bool m_active { true };
};

} // namespace vesko::webaudio
