#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rt2/media/webaudio/AudioBus.h"
#include "rt2/media/webaudio/AudioParamTimeline.h"

namespace vesko::webaudio {

class AudioGraph;

enum class NodeKind : int {
    Destination = 0,
    BufferSource = 1,
    Gain = 2,
    StereoPanner = 3,
    Panner = 4,
    BiquadFilter = 5,
    DynamicsCompressor = 6,
    Analyser = 7,
    Oscillator = 8,
    ConstantSource = 9,
    ScriptProcessor = 10,
    Worklet = 11,
};

class AudioWorkletScope;
struct ScriptProcessEvent;
struct WorkletNodeSetup;

// What one render block knows besides the samples.
struct RenderState {
    uint64_t pass;
    int64_t frame; // the block's first frame
    double time; // its time in seconds
    double sampleRate;
    // The listener's position, forward and up vectors for the block.
    std::array<float, 9> listener;
};

// A node of the graph. Nodes have at most one input (summing every connection to it) and one
// output, which is all the node kinds here need. Every member is used under the graph's lock.
class AudioNode {
public:
    enum class ChannelCountMode { Max, ClampedMax, Explicit };

    struct Param {
        Param(float defaultValue, float minValue, float maxValue)
            : timeline(defaultValue, minValue, maxValue)
        {
        }
        AudioParamTimeline timeline;
        std::vector<AudioNode*> inputs; // nodes whose output modulates the param
        std::array<float, kRenderQuantum> values {};
        bool constant { true };
    };

    AudioNode(AudioGraph& graph, int id, NodeKind kind, int inputCount);
    virtual ~AudioNode() = default;
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    int id() const { return m_id; }
    NodeKind kind() const { return m_kind; }
    int inputCount() const { return m_inputCount; }
    Param* param(int index)
    {
        return index >= 0 && static_cast<size_t>(index) < m_params.size()
            ? &m_params[static_cast<size_t>(index)]
            : nullptr;
    }
    size_t paramCount() const { return m_params.size(); }

    void setChannelCount(int count)
    {
        m_channelCount = count < 1 ? 1 : count > kMaxChannels ? kMaxChannels : count;
    }
    void setChannelCountMode(ChannelCountMode mode) { m_channelCountMode = mode; }

    // Node-specific settings (filter type, loop points, fft size, ...) by key; the keys are
    // each kind's own. Unknown keys are ignored, and read as 0.
    virtual void setProperty(int key, double value)
    {
        (void)key;
        (void)value;
    }
    virtual double property(int key) const
    {
        (void)key;
        return 0;
    }

    // Sources: started and not yet finished; they are rendered every block even when nothing
    // pulls them, so that their time passes and they end.
    virtual bool isPlaying() const { return false; }

    // The output for this block, rendered once per block however many nodes pull it.
    const AudioBus& pull(const RenderState& state);

    // ---- The graph's bookkeeping ----
    std::vector<AudioNode*> inputs; // connected to the input
    std::vector<std::pair<AudioNode*, int>> outputs; // (node, param index or -1 for its input)
    bool releasedByScript { false };

protected:
    // Renders `m_output` from the mixed input; the params hold this block's values.
    virtual void process(const RenderState& state, const AudioBus& input) = 0;
    Param& addParam(float defaultValue, float minValue, float maxValue);
    // The value of param `index` at frame `i` of this block.
    float paramValue(int index, int i) const
    {
        const Param& p = m_params[static_cast<size_t>(index)];
        return p.constant ? p.values[0] : p.values[static_cast<size_t>(i)];
    }

    AudioGraph& m_graph;
    AudioBus m_output;
    int m_channelCount { 2 };
    ChannelCountMode m_channelCountMode { ChannelCountMode::Max };

private:
    int m_id;
    NodeKind m_kind;
    int m_inputCount;
    std::vector<Param> m_params;
    AudioBus m_input;
    uint64_t m_pass { 0 };
    bool m_rendering { false };
};

// The graph of one audio context: its nodes, the listener, the block clock and the events the
// render leaves for the main thread. The render thread renders block by block under the lock;
// the main thread changes the graph under the same lock (`lock()`), so a change lands between
// two blocks.
class AudioGraph {
public:
    static constexpr int kDestinationId = 1;
    // The listener's params: position x, y, z, forward x, y, z, up x, y, z.
    static constexpr int kListenerParams = 9;

    AudioGraph(double sampleRate, int outputChannels);
    ~AudioGraph();
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    double sampleRate() const { return m_sampleRate; }
    int outputChannels() const { return m_outputChannels; }
    // Frames rendered so far; any thread.
    int64_t renderedFrames() const { return m_frames.load(std::memory_order_acquire); }
    double currentTime() const { return static_cast<double>(renderedFrames()) / m_sampleRate; }

    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(m_mutex); }

    // ---- Under the lock ----
    // A new node of `kind`; 0 when the kind is unknown.
    int createNode(NodeKind kind);
    AudioNode* node(int id) const;
    AudioNode::Param* listenerParam(int index);
    // False when either node is missing, `to` takes no input, or the connection would be a
    // cycle (the graph has no delay node that could break one).
    bool connect(int from, int to);
    bool connectParam(int from, int to, int paramIndex);
    // Removes the connections from `from` (to every node when `to` is 0; to the node's input
    // or, with paramIndex >= 0, to that param). False when no such connection existed.
    bool disconnect(int from, int to = 0, int paramIndex = -2);
    // The script lets go of the node: it goes once it can make no more sound.
    void releaseNode(int id);
    size_t nodeCount() const { return m_nodes.size(); }
    // Ended sources since the last call, in the order they ended.
    std::vector<int> takeEndedSources();
    void sourceEnded(int id) { m_ended.push_back(id); }

    // Nodes that call script (createNode makes neither): 0 when the arguments are refused.
    int createScriptProcessor(int bufferSize, int inputChannels, int outputChannels);
    int createWorkletNode(WorkletNodeSetup setup);
    // Script processors' filled buffers since the last call, in the order they filled.
    std::vector<ScriptProcessEvent> takeScriptProcessEvents();
    void scriptProcessEvent(ScriptProcessEvent event);
    // Whether a script processor filled a buffer since the flag was last cleared (an offline
    // render stops there, so that the page answers before the buffer is played).
    bool takeScriptProcessPending();

    // The context's audio worklet scope, once a module was added. Under the lock, or on the
    // thread that renders.
    AudioWorkletScope* workletScope() const { return m_worklet.get(); }
    void setWorkletScope(std::shared_ptr<AudioWorkletScope> scope);

    // ---- The thread that renders (no lock held) ----
    // Runs what the worklet scope has queued (modules, new processors, messages); cheap without
    // a scope. The thread that renders calls it between blocks, and while the clock stands
    // still.
    void serviceScripts();
    // The rendering thread ends: the scope's script context goes with it.
    void shutDownScripts();

    // Renders one block into `out` (kRenderQuantum × outputChannels floats, interleaved).
    // Takes the lock itself.
    void render(float* out);

private:
    bool reaches(AudioNode* from, AudioNode* target) const;
    void removeNode(AudioNode* node);
    void collectReleased();

    mutable std::mutex m_mutex;
    double m_sampleRate;
    int m_outputChannels;
    std::atomic<int64_t> m_frames { 0 };
    uint64_t m_pass { 0 };
    int m_nextId { kDestinationId };
    std::unordered_map<int, std::unique_ptr<AudioNode>> m_nodes;
    AudioNode* m_destination { nullptr };
    std::vector<AudioNode::Param> m_listener;
    std::vector<int> m_ended;
    std::vector<ScriptProcessEvent> m_scriptEvents;
    bool m_scriptPending { false };
    std::shared_ptr<AudioWorkletScope> m_worklet;
    std::atomic<bool> m_hasWorklet { false }; // spares graphs without one the lock per block
    bool m_collect { false };
};

} // namespace vesko::webaudio
