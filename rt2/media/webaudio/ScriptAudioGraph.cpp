#include "rt2/media/webaudio/ScriptAudioGraph.h"

#include <mutex>

#include "platform/media/AudioOutput.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "rt2/media/webaudio/AudioDecoder.h"
#include "rt2/media/webaudio/AudioGraph.h"
#include "rt2/media/webaudio/AudioGraphOutput.h"
#include "rt2/media/webaudio/AudioNodes.h"
#include "rt2/media/webaudio/AudioWorkletScope.h"

namespace vesko::webaudio {

struct ScriptAudioGraph::DecodeResults {
    std::vector<Decoded> done;
};

double ScriptAudioGraph::deviceSampleRate()
{
    if (platform::AudioOutput::mode() == platform::AudioOutput::Mode::Loopback)
        return platform::AudioOutput::loopbackSampleRate();
    return 44100;
}

ScriptAudioGraph::ScriptAudioGraph(double sampleRate, int channels, bool offline)
    : m_graph(std::make_shared<AudioGraph>(sampleRate > 0 ? sampleRate : deviceSampleRate(), channels))
    , m_offline(offline)
    , m_results(std::make_shared<DecodeResults>())
{
    if (offline)
        return;
    // The engine (and with it the device) is made now; its device opens on a thread of its own,
    // which the output's thread waits for.
    MediaSystem* media = MediaSystem::current();
    auto* engine = media ? dynamic_cast<OpenALAudioEngine*>(media->engine()) : nullptr;
    m_output = std::make_unique<AudioGraphOutput>(m_graph, engine);
}

ScriptAudioGraph::~ScriptAudioGraph()
{
    m_output.reset();
    if (m_worklet)
        m_worklet->shutDown();
}

AudioWorkletScope& ScriptAudioGraph::worklet()
{
    if (!m_worklet) {
        m_worklet = std::make_shared<AudioWorkletScope>(m_graph->sampleRate());
        if (m_closed)
            m_worklet->shutDown();
        auto lock = m_graph->lock();
        m_graph->setWorkletScope(m_worklet);
    }
    return *m_worklet;
}

void ScriptAudioGraph::beginOffline(size_t length)
{
    m_offlineLength = length;
    m_offlineResult.assign(static_cast<size_t>(m_graph->outputChannels()), std::vector<float>(length));
}

size_t ScriptAudioGraph::renderOfflineTo(size_t frame)
{
    const int channels = m_graph->outputChannels();
    std::vector<float> block(static_cast<size_t>(kRenderQuantum * channels));
    frame = std::min(frame, m_offlineLength);
    auto at = static_cast<size_t>(m_graph->renderedFrames());
    while (at < frame) {
        m_graph->render(block.data());
        size_t count = std::min<size_t>(kRenderQuantum, m_offlineLength - at);
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                m_offlineResult[static_cast<size_t>(c)][at + i]
                    = block[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
        at += kRenderQuantum;
        auto lock = m_graph->lock();
        if (m_graph->takeScriptProcessPending())
            break;
    }
    return std::min(at, m_offlineLength);
}

int ScriptAudioGraph::addBuffer(std::shared_ptr<const AudioBufferData> data)
{
    int id = m_nextBuffer++;
    m_buffers.emplace(id, std::move(data));
    return id;
}

std::shared_ptr<const AudioBufferData> ScriptAudioGraph::buffer(int id) const
{
    auto found = m_buffers.find(id);
    return found == m_buffers.end() ? nullptr : found->second;
}

int ScriptAudioGraph::decode(std::vector<uint8_t> bytes)
{
    int job = m_nextJob++;
    ++m_decodesRunning;
    auto result = std::make_shared<Decoded>();
    result->job = job;
    result->bufferId = 0;
    double rate = m_graph->sampleRate();
    auto input = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    std::weak_ptr<DecodeResults> results = m_results;
    auto finish = [results, result] {
        if (auto alive = results.lock())
            alive->done.push_back(*result);
    };
    if (!AsyncTaskSystem::hasWorkers()) {
        // No workers (a bare engine in a test): decoded here.
        result->data = decodeAudioBytes(*input, rate, result->error);
        finish();
        return job;
    }
    AsyncTaskSystem::runAsync(
        [input, rate, result] { result->data = decodeAudioBytes(*input, rate, result->error); },
        std::move(finish));
    return job;
}

std::vector<ScriptAudioGraph::Decoded> ScriptAudioGraph::takeDecoded()
{
    std::vector<Decoded> done;
    done.swap(m_results->done);
    for (Decoded& decoded : done) {
        --m_decodesRunning;
        if (decoded.data)
            decoded.bufferId = addBuffer(decoded.data);
        else if (decoded.error.empty())
            decoded.error = "Unable to decode audio data";
    }
    return done;
}

void ScriptAudioGraph::setRunning(bool running)
{
    if (m_output && !m_closed)
        m_output->setRunning(running);
}

void ScriptAudioGraph::close()
{
    m_closed = true;
    m_output.reset();
    if (m_worklet)
        m_worklet->shutDown();
}

std::vector<std::vector<float>> ScriptAudioGraph::renderOffline(size_t frames)
{
    const int channels = m_graph->outputChannels();
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(frames));
    std::vector<float> block(static_cast<size_t>(kRenderQuantum * channels));
    for (size_t at = 0; at < frames; at += kRenderQuantum) {
        m_graph->render(block.data());
        size_t count = std::min<size_t>(kRenderQuantum, frames - at);
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                out[static_cast<size_t>(c)][at + i]
                    = block[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
    }
    return out;
}

bool ScriptAudioGraph::refillOutput()
{
    return m_output && m_output->refillNow();
}

} // namespace vesko::webaudio
