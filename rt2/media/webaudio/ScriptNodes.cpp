/*
 * Implements the two script-driven nodes. ScriptProcessorNode keeps two halves. process() fills
 * the current half's input one block at a time while playing that half's stored output; when the
 * half is full, it sends the input to the graph as an event and switches halves. deliver() stores
 * the page's answer in whichever half carries that event's serial. WorkletNode clamps its setup
 * and makes one param per spec in order; each block it asks the graph's worklet scope to run its
 * processor, and it goes silent once the scope reports Finished.
 */
#include "rt2/media/webaudio/ScriptNodes.h"

#include <algorithm>
#include <cstring>

#include "rt2/media/webaudio/AudioWorkletScope.h"

namespace vesko::webaudio {

// ---- ScriptProcessorNode ----

bool ScriptProcessorNode::validBufferSize(int size)
{
    // A power of two from 256 to 16384; size & (size - 1) clears the lowest set bit, giving zero
    // only for powers of two, so 1024 passes and 1000 fails.
    return size >= 256 && size <= 16384 && (size & (size - 1)) == 0;
}

// An invalid size becomes 1024; input channels may be 0, but output channels are at least 1.
ScriptProcessorNode::ScriptProcessorNode(
    AudioGraph& graph, int id, int bufferSize, int inputChannels, int outputChannels)
    : AudioNode(graph, id, NodeKind::ScriptProcessor, 1)
    , m_bufferSize(validBufferSize(bufferSize) ? bufferSize : 1024)
    , m_inputChannels(std::clamp(inputChannels, 0, kMaxChannels))
    , m_outputChannels(std::clamp(outputChannels, 1, kMaxChannels))
{
    setChannelCount(std::max(m_inputChannels, 1));
    setChannelCountMode(ChannelCountMode::Explicit);
    for (int half = 0; half < 2; ++half) {
        m_in[static_cast<size_t>(half)].assign(
            static_cast<size_t>(m_bufferSize * std::max(m_inputChannels, 1)), 0.0f);
        m_out[static_cast<size_t>(half)].assign(static_cast<size_t>(m_bufferSize * m_outputChannels), 0.0f);
    }
}

bool ScriptProcessorNode::deliver(uint64_t serial, const std::vector<const float*>& channels)
{
    for (int half = 0; half < 2; ++half) {
        auto h = static_cast<size_t>(half);
        // A serial held by neither half belongs to an event a newer one replaced, and falls
        // through to false.
        if (m_outSerial[h] != serial)
            continue;
        // The half playing now already began in silence: too late for it.
        if (half == m_half && m_position > 0)
            return false;
        std::vector<float>& out = m_out[h];
        // Zeroed first, so channels the page left out or passed as null play silence.
        std::fill(out.begin(), out.end(), 0.0f);
        for (size_t c = 0; c < channels.size() && c < static_cast<size_t>(m_outputChannels); ++c) {
            if (channels[c])
                std::memcpy(out.data() + c * static_cast<size_t>(m_bufferSize), channels[c],
                    static_cast<size_t>(m_bufferSize) * sizeof(float));
        }
        m_outReady[h] = true;
        return true;
    }
    return false;
}

void ScriptProcessorNode::process(const RenderState& state, const AudioBus& input)
{
    auto half = static_cast<size_t>(m_half);
    auto at = static_cast<size_t>(m_position);
    auto size = static_cast<size_t>(m_bufferSize);
    // When the input has fewer channels, the last one is reused for the rest.
    for (int c = 0; c < m_inputChannels; ++c) {
        float* to = m_in[half].data() + static_cast<size_t>(c) * size + at;
        if (input.silent)
            std::fill(to, to + kRenderQuantum, 0.0f);
        else
            std::memcpy(to, input.channel(std::min(c, input.channels - 1)), kRenderQuantum * sizeof(float));
    }
    m_output.clear(m_outputChannels);
    // The half plays silence unless the page answered for it in time.
    if (m_outReady[half]) {
        m_output.silent = false;
        for (int c = 0; c < m_outputChannels; ++c)
            std::memcpy(m_output.channel(c), m_out[half].data() + static_cast<size_t>(c) * size + at,
                kRenderQuantum * sizeof(float));
    }
    m_position += kRenderQuantum;
    // With bufferSize 256 and a quantum of 128, an event fires every second block.
    if (m_position < m_bufferSize)
        return;
    // This half is full: the page gets its input, and its answer is heard when the half comes
    // round again.
    ScriptProcessEvent event;
    event.node = id();
    event.serial = ++m_serial;
    event.bufferSize = m_bufferSize;
    // Chromium's playback time: the block this fires in, one buffer on.
    event.playbackTime = static_cast<double>(state.frame + m_bufferSize) / state.sampleRate;
    for (int c = 0; c < m_inputChannels; ++c) {
        const float* from = m_in[half].data() + static_cast<size_t>(c) * size;
        event.input.emplace_back(from, from + size);
    }
    m_outSerial[half] = event.serial;
    // Cleared so that the answer from the previous round of this half is not played again.
    m_outReady[half] = false;
    m_graph.scriptProcessEvent(std::move(event));
    m_half ^= 1;
    m_position = 0;
}

// ---- WorkletNode ----

WorkletNode::WorkletNode(AudioGraph& graph, int id, WorkletNodeSetup setup)
    : AudioNode(graph, id, NodeKind::Worklet, std::clamp(setup.inputs, 0, kMaxPorts) > 0 ? 1 : 0)
    , m_setup(std::move(setup))
{
    // Missing output entries get 0 (follow the input); params past kMaxParams are dropped, so
    // param indices match spec indices.
    m_setup.inputs = std::clamp(m_setup.inputs, 0, kMaxPorts);
    m_setup.outputs = std::clamp(m_setup.outputs, 0, kMaxPorts);
    m_setup.outputChannels.resize(static_cast<size_t>(m_setup.outputs), 0);
    for (int& channels : m_setup.outputChannels)
        channels = std::clamp(channels, 0, kMaxChannels);
    if (m_setup.params.size() > static_cast<size_t>(kMaxParams))
        m_setup.params.resize(static_cast<size_t>(kMaxParams));
    for (const auto& spec : m_setup.params)
        addParam(spec.defaultValue, spec.minValue, spec.maxValue);
}

bool WorkletNode::paramConstant(int index) const
{
    const auto& spec = m_setup.params[static_cast<size_t>(index)];
    // A k-rate param counts as constant whatever its values; `index` must be below the param
    // count.
    return spec.kRate || const_cast<WorkletNode*>(this)->param(index)->constant;
}

const float* WorkletNode::paramValues(int index) const
{
    return const_cast<WorkletNode*>(this)->param(index)->values.data();
}

void WorkletNode::process(const RenderState& state, const AudioBus& input)
{
    // Once inactive, the node never calls into the scope again; a graph with no scope finishes it
    // as well.
    AudioWorkletScope* scope = m_active ? m_graph.workletScope() : nullptr;
    auto result = scope ? scope->process(*this, state, input, !inputs.empty(), m_output)
                        : AudioWorkletScope::ProcessResult::Finished;
    if (result == AudioWorkletScope::ProcessResult::Played)
        return;
    // Waiting leaves the node active but silent for this block; Finished silences it for good.
    if (result == AudioWorkletScope::ProcessResult::Finished)
        m_active = false;
    m_output.clear(1);
}

} // namespace vesko::webaudio
