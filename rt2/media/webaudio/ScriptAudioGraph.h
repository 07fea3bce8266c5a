#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rt2/core/object/CoreObject.h"

namespace vesko::webaudio {

class AudioGraph;
class AudioGraphOutput;
class AudioWorkletScope;
struct AudioBufferData;

// The native side of the script class NativeAudioGraph, which the built-in script's AudioContext
// and OfflineAudioContext stand on: one graph, the buffers scripts handed to it (by id), its
// output to the device (real-time contexts only) and its decodes. Main thread.
class ScriptAudioGraph : public CoreObject {
public:
    struct Decoded {
        int job;
        int bufferId; // 0 on failure
        std::string error;
        std::shared_ptr<const AudioBufferData> data;
    };

    // `sampleRate` 0: the device's rate. An offline graph renders only when asked.
    ScriptAudioGraph(double sampleRate, int channels, bool offline);
    ~ScriptAudioGraph() override;

    // The rate real-time graphs take by default.
    static double deviceSampleRate();

    AudioGraph& graph() { return *m_graph; }
    bool isOffline() const { return m_offline; }
    bool isClosed() const { return m_closed; }

    int addBuffer(std::shared_ptr<const AudioBufferData> data);
    std::shared_ptr<const AudioBufferData> buffer(int id) const;
    void releaseBuffer(int id) { m_buffers.erase(id); }

    // Starts decoding on a worker; the result is taken with takeDecoded once it is done.
    int decode(std::vector<uint8_t> bytes);
    std::vector<Decoded> takeDecoded();
    size_t pendingDecodes() const { return static_cast<size_t>(m_decodesRunning); }

    void setRunning(bool running);
    // The output stops for good and lets go of the device.
    void close();
    // Offline graphs: renders `frames` frames (a whole number of blocks, cut to `frames`).
    std::vector<std::vector<float>> renderOffline(size_t frames);
    // Offline graphs, step by step: the render keeps `length` frames; renderOfflineTo renders
    // blocks until `frame` (or the end), stopping early after a block in which a script processor
    // filled a buffer, so that the page answers before it is heard. Returns the frames rendered.
    void beginOffline(size_t length);
    size_t renderOfflineTo(size_t frame);
    // The rendered channels, `offlineLength()` samples each, handed over whole once the render
    // is done (the graph keeps none afterwards). Their memory is taken zeroed and untouched, so a
    // long render costs memory only as far as it has rendered.
    struct FreeSamples {
        void operator()(float* samples) const;
    };
    using Samples = std::unique_ptr<float[], FreeSamples>;
    std::vector<Samples> takeOfflineResult();
    size_t offlineLength() const { return m_offlineLength; }

    // Offline graphs off the page's thread, as a browser renders them: a thread of the render's
    // own renders blocks towards `frame` (or the end) while the page runs on; it stops early
    // after a block in which a script processor filled a buffer. False when a render is under
    // way or the graph cannot render. The page changes the graph meanwhile under its lock, so a
    // change lands between two blocks, as in a real-time graph.
    bool startOfflineRender(size_t frame);
    // Lowers the frame a render under way stops at (a suspension the page asked for meanwhile);
    // false when it has rendered past `frame` already.
    bool limitOfflineRender(size_t frame);
    // Whether a render thread is under way; once it stopped, the frames rendered.
    bool offlineRenderRunning() const;
    // Ends a render under way at the next block and waits for its thread.
    void stopOfflineRender();

    // The context's worklet scope, made on first use.
    AudioWorkletScope& worklet();
    bool hasWorklet() const { return m_worklet != nullptr; }
    // For tests: refills the device queue once (see AudioGraphOutput::refillNow).
    bool refillOutput();

private:
    struct DecodeResults;
    struct OfflineRender;
    size_t renderOfflineBlocks(size_t from, size_t frame, const std::function<bool(size_t)>& goOn);

    std::shared_ptr<AudioGraph> m_graph;
    std::unique_ptr<AudioGraphOutput> m_output;
    bool m_offline;
    bool m_closed { false };
    std::unordered_map<int, std::shared_ptr<const AudioBufferData>> m_buffers;
    int m_nextBuffer { 1 };
    int m_nextJob { 1 };
    int m_decodesRunning { 0 };
    std::shared_ptr<DecodeResults> m_results;
    std::shared_ptr<AudioWorkletScope> m_worklet;
    std::vector<Samples> m_offlineResult;
    size_t m_offlineLength { 0 };
    std::unique_ptr<OfflineRender> m_render;
};

} // namespace vesko::webaudio
