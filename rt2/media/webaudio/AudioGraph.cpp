/*
 * Builds and renders a graph of audio nodes. AudioGraph owns the nodes by integer id. Each
 * connection is stored twice: in the target's `inputs` or a param's `inputs`, and as an entry in
 * the source's `outputs`. Any connection that would close a loop is refused. Each `render` first
 * services the worklet scope. Then, under the mutex, it pulls the destination, which recursively
 * pulls its inputs once per pass, mixes them, fills param values from automation plus audio-rate
 * modulation, and calls `process`. After the block the clock advances, and released nodes that
 * nothing feeds and that are not playing are removed.
 */
#include "rt2/media/webaudio/AudioGraph.h"

#include <algorithm>

#include "rt2/media/webaudio/AudioNodes.h"
#include "rt2/media/webaudio/AudioWorkletScope.h"
#include "rt2/media/webaudio/ScriptNodes.h"

namespace vesko::webaudio {

AudioNode::AudioNode(AudioGraph& graph, int id, NodeKind kind, int inputCount)
    : m_graph(graph)
    , m_id(id)
    , m_kind(kind)
    , m_inputCount(inputCount)
{
}

// The returned reference points into `m_params`. A later `addParam` that grows the vector can
// leave it dangling, so hold it only until the next call.
AudioNode::Param& AudioNode::addParam(float defaultValue, float minValue, float maxValue)
{
    m_params.emplace_back(defaultValue, minValue, maxValue);
    return m_params.back();
}

const AudioBus& AudioNode::pull(const RenderState& state)
{
    // A node feeding several others renders once per block; later pulls in the same pass get the
    // cached bus.
    if (m_pass == state.pass)
        return m_output;
    if (m_rendering) {
        // Reached again while rendering: a cycle, which is silent.
        static const AudioBus silence;
        return silence;
    }
    m_rendering = true;
    // The input: every connection mixed to the widest of them (or the node's count).
    int channels = 1;
    for (AudioNode* from : inputs) {
        const AudioBus& bus = from->pull(state);
        channels = std::max(channels, bus.channels);
    }
    if (m_channelCountMode == ChannelCountMode::Explicit)
        channels = m_channelCount;
    else if (m_channelCountMode == ChannelCountMode::ClampedMax)
        channels = std::min(channels, m_channelCount);
    m_input.clear(channels);
    // These second pulls return the buses cached by the loop above, so nothing renders twice.
    for (AudioNode* from : inputs)
        m_input.mixIn(from->pull(state));
    for (Param& param : m_params) {
        // `render` reports whether the whole block holds one value, in which case `paramValue`
        // reads only `values[0]`.
        param.constant
            = param.timeline.render(state.time, state.sampleRate, kRenderQuantum, param.values.data());
        if (param.inputs.empty())
            continue;
        // Audio-rate modulation: the inputs' samples (mono) are added to the automation.
        if (param.constant)
            std::fill(param.values.begin() + 1, param.values.end(), param.values[0]);
        // Stays cleared even when every modulating input turns out silent; `values` then hold the
        // spread automation.
        param.constant = false;
        for (AudioNode* from : param.inputs) {
            const AudioBus& bus = from->pull(state);
            if (bus.silent)
                continue;
            for (int i = 0; i < kRenderQuantum; ++i) {
                // Only the first two channels count. For example, stereo samples 0.2 and 0.6 add
                // 0.4.
                float sample
                    = bus.channels == 1 ? bus.channel(0)[i] : 0.5f * (bus.channel(0)[i] + bus.channel(1)[i]);
                param.values[static_cast<size_t>(i)] += sample;
            }
        }
    }
    process(state, m_input);
    // The stamp is written only after `process`, so the cached output is returned only once it is
    // complete.
    m_pass = state.pass;
    m_rendering = false;
    return m_output;
}

// A sample rate of zero or less falls back to 44100. The output channel count is clamped to
// 1..kMaxChannels.
AudioGraph::AudioGraph(double sampleRate, int outputChannels)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 44100)
    , m_outputChannels(std::clamp(outputChannels, 1, kMaxChannels))
{
    // `m_nextId` starts at kDestinationId, so this first node gets id 1 and the `at` lookup below
    // finds it.
    createNode(NodeKind::Destination);
    m_destination = m_nodes.at(kDestinationId).get();
    m_destination->setChannelCount(m_outputChannels);
    // Explicit mode makes the destination mix to exactly the output channel count, whatever its
    // inputs carry.
    m_destination->setChannelCountMode(AudioNode::ChannelCountMode::Explicit);
    // By the listener's param order: position at the origin, forward (0, 0, -1), up (0, 1, 0).
    static constexpr float kListenerDefaults[kListenerParams] = { 0, 0, 0, 0, 0, -1, 0, 1, 0 };
    for (float value : kListenerDefaults) {
        m_listener.emplace_back(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    }
}

AudioGraph::~AudioGraph() = default;

// Ids only grow and are never reused. A failed call consumes no id.
int AudioGraph::createNode(NodeKind kind)
{
    int id = m_nextId;
    std::unique_ptr<AudioNode> node;
    switch (kind) {
    case NodeKind::Destination:
        node = std::make_unique<DestinationNode>(*this, id);
        break;
    case NodeKind::BufferSource:
        node = std::make_unique<BufferSourceNode>(*this, id);
        break;
    case NodeKind::Gain:
        node = std::make_unique<GainNode>(*this, id);
        break;
    case NodeKind::StereoPanner:
        node = std::make_unique<StereoPannerNode>(*this, id);
        break;
    case NodeKind::Panner:
        node = std::make_unique<PannerNode>(*this, id);
        break;
    case NodeKind::BiquadFilter:
        node = std::make_unique<BiquadFilterNode>(*this, id);
        break;
    case NodeKind::DynamicsCompressor:
        node = std::make_unique<DynamicsCompressorNode>(*this, id);
        break;
    case NodeKind::Analyser:
        node = std::make_unique<AnalyserNode>(*this, id);
        break;
    case NodeKind::Oscillator:
        node = std::make_unique<OscillatorNode>(*this, id);
        break;
    case NodeKind::ConstantSource:
        node = std::make_unique<ConstantSourceNode>(*this, id);
        break;
    case NodeKind::ScriptProcessor:
    case NodeKind::Worklet:
        // Made with their arguments, below.
        break;
    }
    if (!node)
        return 0;
    ++m_nextId;
    m_nodes.emplace(id, std::move(node));
    return id;
}

int AudioGraph::createScriptProcessor(int bufferSize, int inputChannels, int outputChannels)
{
    // The buffer size must pass `validBufferSize`, neither channel count may be negative, and at
    // least one must be non-zero.
    if (!ScriptProcessorNode::validBufferSize(bufferSize) || inputChannels < 0 || outputChannels < 0
        || inputChannels + outputChannels == 0)
        return 0;
    int id = m_nextId++;
    m_nodes.emplace(
        id, std::make_unique<ScriptProcessorNode>(*this, id, bufferSize, inputChannels, outputChannels));
    return id;
}

int AudioGraph::createWorkletNode(WorkletNodeSetup setup)
{
    if (setup.inputs < 0 || setup.outputs < 0 || setup.inputs + setup.outputs == 0)
        return 0;
    int id = m_nextId++;
    m_nodes.emplace(id, std::make_unique<WorkletNode>(*this, id, std::move(setup)));
    return id;
}

std::vector<ScriptProcessEvent> AudioGraph::takeScriptProcessEvents()
{
    std::vector<ScriptProcessEvent> events;
    // The swap hands the whole queue over and leaves the graph's queue empty in one step.
    events.swap(m_scriptEvents);
    return events;
}

void AudioGraph::scriptProcessEvent(ScriptProcessEvent event)
{
    // A page that stopped answering (a busy or paused thread) does not pile its buffers up:
    // the oldest go, as they could not be heard anyway.
    constexpr size_t kMaxWaiting = 64;
    // With 64 already waiting, a new event drops the oldest, so the queue stays at 64.
    if (m_scriptEvents.size() >= kMaxWaiting)
        m_scriptEvents.erase(m_scriptEvents.begin());
    m_scriptEvents.push_back(std::move(event));
    // Set even when an event was dropped; only `takeScriptProcessPending` clears it.
    m_scriptPending = true;
}

bool AudioGraph::takeScriptProcessPending()
{
    bool pending = m_scriptPending;
    m_scriptPending = false;
    return pending;
}

void AudioGraph::setWorkletScope(std::shared_ptr<AudioWorkletScope> scope)
{
    m_worklet = std::move(scope);
    // The atomic flag lets `serviceScripts` skip the lock on graphs without a scope.
    m_hasWorklet = m_worklet != nullptr;
}

void AudioGraph::serviceScripts()
{
    if (!m_hasWorklet)
        return;
    // The scope is copied under the lock and run outside it, so the graph lock is free while
    // scripts run, and the copy keeps the scope alive if it is replaced meanwhile.
    std::shared_ptr<AudioWorkletScope> scope;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        scope = m_worklet;
    }
    if (scope)
        scope->service();
}

void AudioGraph::shutDownScripts()
{
    std::shared_ptr<AudioWorkletScope> scope;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        scope = m_worklet;
    }
    if (scope)
        scope->shutDown();
}

AudioNode* AudioGraph::node(int id) const
{
    auto found = m_nodes.find(id);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

AudioNode::Param* AudioGraph::listenerParam(int index)
{
    return index >= 0 && index < kListenerParams ? &m_listener[static_cast<size_t>(index)] : nullptr;
}

bool AudioGraph::reaches(AudioNode* from, AudioNode* target) const
{
    // Whether `target` is downstream of `from` (through inputs and params alike).
    std::vector<AudioNode*> stack { from };
    // A linear list of visited nodes, so each check scans every node seen so far.
    std::vector<AudioNode*> seen;
    while (!stack.empty()) {
        AudioNode* node = stack.back();
        stack.pop_back();
        if (node == target)
            return true;
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            continue;
        seen.push_back(node);
        for (const auto& [to, param] : node->outputs)
            stack.push_back(to);
    }
    return false;
}

bool AudioGraph::connect(int from, int to)
{
    AudioNode* source = node(from);
    AudioNode* target = node(to);
    // The destination can feed nothing, and a node taking no input cannot be a target.
    if (!source || !target || target->inputCount() == 0 || source == m_destination)
        return false;
    // Example: with A→B existing, `connect(B, A)` finds B downstream of A and is refused.
    if (reaches(target, source))
        return false;
    // Connecting twice is one connection.
    if (std::find(target->inputs.begin(), target->inputs.end(), source) != target->inputs.end())
        return true;
    target->inputs.push_back(source);
    // -1 marks the node's input; `disconnect` uses the sign to pick which list to edit.
    source->outputs.emplace_back(target, -1);
    return true;
}

bool AudioGraph::connectParam(int from, int to, int paramIndex)
{
    AudioNode* source = node(from);
    AudioNode* target = node(to);
    // Unlike `connect`, this does not check `inputCount`, so params of source nodes can be
    // modulated too.
    if (!source || !target || source == m_destination || !target->param(paramIndex))
        return false;
    if (reaches(target, source))
        return false;
    auto& list = target->param(paramIndex)->inputs;
    if (std::find(list.begin(), list.end(), source) != list.end())
        return true;
    list.push_back(source);
    source->outputs.emplace_back(target, paramIndex);
    return true;
}

bool AudioGraph::disconnect(int from, int to, int paramIndex)
{
    AudioNode* source = node(from);
    if (!source)
        return false;
    bool removed = false;
    auto& outs = source->outputs;
    for (auto it = outs.begin(); it != outs.end();) {
        AudioNode* target = it->first;
        int param = it->second;
        // `to` 0 matches any target, `paramIndex` -2 any connection, -1 only the input and 0 or
        // more that param. Example: `disconnect(5)` removes everything leaving node 5.
        bool matches = (to == 0 || target->id() == to) && (paramIndex == -2 || param == paramIndex);
        if (!matches) {
            ++it;
            continue;
        }
        auto& list = param < 0 ? target->inputs : target->param(param)->inputs;
        list.erase(std::remove(list.begin(), list.end(), source), list.end());
        it = outs.erase(it);
        removed = true;
    }
    if (removed)
        m_collect = true;
    return removed;
}

void AudioGraph::releaseNode(int id)
{
    if (AudioNode* released = node(id); released && released != m_destination) {
        // Only marks the node; removal waits for `collectReleased` at the end of a render.
        released->releasedByScript = true;
        m_collect = true;
    }
}

std::vector<int> AudioGraph::takeEndedSources()
{
    std::vector<int> ended;
    ended.swap(m_ended);
    return ended;
}

void AudioGraph::removeNode(AudioNode* node)
{
    // Its own outputs go; it has no inputs left (that is why it goes).
    disconnect(node->id());
    for (size_t p = 0; p < node->paramCount(); ++p) {
        for (AudioNode* from : node->param(static_cast<int>(p))->inputs) {
            auto& outs = from->outputs;
            outs.erase(std::remove_if(
                           outs.begin(), outs.end(), [node](const auto& out) { return out.first == node; }),
                outs.end());
        }
    }
    for (AudioNode* from : node->inputs) {
        auto& outs = from->outputs;
        outs.erase(
            std::remove_if(outs.begin(), outs.end(), [node](const auto& out) { return out.first == node; }),
            outs.end());
    }
    // Destroys the node; every pointer to it is invalid from here.
    m_nodes.erase(node->id());
}

void AudioGraph::collectReleased()
{
    // A node the script let go of goes once nothing feeds it and it makes no sound of its
    // own; its going may free the nodes after it, so this repeats until nothing changes.
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            AudioNode* candidate = it->second.get();
            if (!candidate->releasedByScript || candidate->isPlaying() || !candidate->inputs.empty())
                continue;
            bool fed = false;
            for (size_t p = 0; p < candidate->paramCount(); ++p)
                fed = fed || !candidate->param(static_cast<int>(p))->inputs.empty();
            if (fed)
                continue;
            removeNode(candidate);
            changed = true;
            // Erasing invalidated the iterator, so the scan restarts. Each restart follows a
            // removal, so the loop ends.
            break;
        }
    }
}

void AudioGraph::render(float* out)
{
    // New processors and messages reach the scope before the block that may need them.
    serviceScripts();
    // Held for the whole block, so main-thread changes land only between blocks.
    std::lock_guard<std::mutex> guard(m_mutex);
    RenderState state {};
    // A new pass number invalidates every node's cached output.
    state.pass = ++m_pass;
    state.frame = m_frames.load(std::memory_order_relaxed);
    state.sampleRate = m_sampleRate;
    // Example: frame 44100 at 44100 Hz is 1.0 s.
    state.time = static_cast<double>(state.frame) / m_sampleRate;
    float values[kRenderQuantum];
    for (int i = 0; i < kListenerParams; ++i) {
        // Rendered for one frame only, giving one listener value per block.
        m_listener[static_cast<size_t>(i)].timeline.render(state.time, m_sampleRate, 1, values);
        state.listener[static_cast<size_t>(i)] = values[0];
    }
    const AudioBus& mixed = m_destination->pull(state);
    // Sources nothing pulls still play on (their time passes and they end); analysers
    // keep listening.
    for (auto& [id, node] : m_nodes) {
        // Nodes already pulled through the destination return their cached output here.
        if (node->isPlaying() || node->kind() == NodeKind::Analyser
            || node->kind() == NodeKind::ScriptProcessor)
            node->pull(state);
    }
    for (int i = 0; i < kRenderQuantum; ++i) {
        for (int c = 0; c < m_outputChannels; ++c) {
            // Missing channels repeat the last one. A mono mix to stereo output writes channel 0
            // into both.
            int from = std::min(c, mixed.channels - 1);
            out[i * m_outputChannels + c] = mixed.silent ? 0.0f : mixed.channel(from)[i];
        }
    }
    // The release store pairs with the acquire load in `renderedFrames`, so readers on other
    // threads see the block as finished.
    m_frames.store(state.frame + kRenderQuantum, std::memory_order_release);
    // A released source that ends stops playing and may now be removable.
    if (!m_ended.empty())
        m_collect = true;
    if (m_collect) {
        m_collect = false;
        collectReleased();
    }
}

} // namespace vesko::webaudio
