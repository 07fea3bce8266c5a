/*
 * Implements the page-thread side of a native audio context: it owns the graph, a device output
 * for real-time graphs, a table of buffers by id, decode jobs and a worklet scope made on first
 * use. Offline graphs render in one of three ways: all at once (renderOffline), step by step on
 * the caller's thread (beginOffline, then renderOfflineTo), or on a render thread
 * (startOfflineRender). The last two go through renderOfflineBlocks into zeroed per-channel arrays
 * that takeOfflineResult hands over. The render thread and the page share OfflineRender under its
 * mutex: the page lowers the target or sets stop, and the thread checks both before each block.
 * Decodes finish into a shared DecodeResults that takeDecoded drains, turning each success into a
 * buffer id.
 */
#include "rt2/media/webaudio/ScriptAudioGraph.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// Held by shared_ptr so that a decode's completion can hold a weak_ptr and drop its result when
// the graph is already gone.
struct ScriptAudioGraph::DecodeResults {
    std::vector<Decoded> done;
};

// The state a render thread and the page's thread share, under `mutex`: the thread checks the
// target before each block, so that a lowered target or a stop lands between two blocks.
struct ScriptAudioGraph::OfflineRender {
    std::mutex mutex;
    std::thread thread;
    size_t target { 0 };
    size_t at { 0 }; // the frame the next block starts at
    bool running { false };
    bool stop { false };
};

// Loopback mode reports its own rate; otherwise a fixed 44100.
double ScriptAudioGraph::deviceSampleRate()
{
    if (platform::AudioOutput::mode() == platform::AudioOutput::Mode::Loopback)
        return platform::AudioOutput::loopbackSampleRate();
    return 44100;
}

// A rate of 0 or below takes the device rate: ScriptAudioGraph(0, 2, false) outside loopback makes
// a 44100 Hz graph.
ScriptAudioGraph::ScriptAudioGraph(double sampleRate, int channels, bool offline)
    : m_graph(std::make_shared<AudioGraph>(sampleRate > 0 ? sampleRate : deviceSampleRate(), channels))
    , m_offline(offline)
    , m_results(std::make_shared<DecodeResults>())
{
    // Offline graphs get no output, so setRunning and refillOutput do nothing for them.
    if (offline)
        return;
    // The engine (and with it the device) is made now; its device opens on a thread of its own,
    // which the output's thread waits for.
    MediaSystem* media = MediaSystem::current();
    // The engine is null when there is no media system or its engine is not an OpenALAudioEngine;
    // the output is made with whatever was found.
    auto* engine = media ? dynamic_cast<OpenALAudioEngine*>(media->engine()) : nullptr;
    m_output = std::make_unique<AudioGraphOutput>(m_graph, engine);
}

ScriptAudioGraph::~ScriptAudioGraph()
{
    // The render thread uses m_graph and m_offlineResult through this object, so it is stopped and
    // joined before anything else goes.
    stopOfflineRender();
    m_output.reset();
    if (m_worklet)
        m_worklet->shutDown();
}

AudioWorkletScope& ScriptAudioGraph::worklet()
{
    // If the context is already closed, the new scope is shut down at once so that work queued to
    // it is dropped.
    if (!m_worklet) {
        m_worklet = std::make_shared<AudioWorkletScope>(m_graph->sampleRate());
        if (m_closed)
            m_worklet->shutDown();
        // The scope is installed under the graph's lock, so the rendering thread picks it up only
        // between blocks.
        auto lock = m_graph->lock();
        m_graph->setWorkletScope(m_worklet);
    }
    return *m_worklet;
}

void ScriptAudioGraph::beginOffline(size_t length)
{
    // A running render thread writes into m_offlineResult, so the arrays are not replaced
    // meanwhile.
    if (offlineRenderRunning())
        return;
    m_offlineResult.clear();
    m_offlineLength = 0;
    for (int c = 0; c < m_graph->outputChannels(); ++c) {
        // calloc leaves large blocks as untouched zero pages until the render writes them.
        Samples samples(static_cast<float*>(std::calloc(std::max<size_t>(length, 1), sizeof(float))));
        if (!samples) {
            // On allocation failure no channels are kept and m_offlineLength stays 0, so later
            // renders copy nothing.
            m_offlineResult.clear();
            return;
        }
        m_offlineResult.push_back(std::move(samples));
    }
    m_offlineLength = length;
}

void ScriptAudioGraph::FreeSamples::operator()(float* samples) const
{
    std::free(samples);
}

std::vector<ScriptAudioGraph::Samples> ScriptAudioGraph::takeOfflineResult()
{
    // Nothing is handed over while a thread renders; afterwards the arrays move out, so a second
    // call returns none.
    if (offlineRenderRunning())
        return {};
    std::vector<Samples> result;
    result.swap(m_offlineResult);
    return result;
}

// Renders blocks from `from` until `frame`, asking `goOn(at)` before each block; stops after a
// block in which a script processor filled a buffer. Returns the frame the next block starts at.
size_t ScriptAudioGraph::renderOfflineBlocks(
    size_t from, size_t frame, const std::function<bool(size_t)>& goOn)
{
    const int channels = m_graph->outputChannels();
    std::vector<float> block(static_cast<size_t>(kRenderQuantum * channels));
    // With m_offlineLength 1000 and a quantum of 128, the eighth block starts at 896, copies only
    // 104 frames and leaves `at` at 1024.
    frame = std::min(frame, m_offlineLength);
    size_t at = from;
    while (at < frame && goOn(at)) {
        m_graph->render(block.data());
        size_t count = std::min<size_t>(kRenderQuantum, m_offlineLength - at);
        // The graph's block is interleaved frame by frame; the result is kept one array per
        // channel.
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                m_offlineResult[static_cast<size_t>(c)][at + i]
                    = block[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
        at += kRenderQuantum;
        // The pending flag is read and cleared under the graph's lock; stopping here lets the page
        // answer before the next block is rendered.
        auto lock = m_graph->lock();
        if (m_graph->takeScriptProcessPending())
            break;
    }
    return at;
}

size_t ScriptAudioGraph::renderOfflineTo(size_t frame)
{
    // Starts from the graph's own frame count, so successive calls continue where the last
    // stopped.
    auto at = static_cast<size_t>(m_graph->renderedFrames());
    if (offlineRenderRunning())
        return std::min(at, m_offlineLength);
    at = renderOfflineBlocks(at, frame, [](size_t) { return true; });
    return std::min(at, m_offlineLength);
}

bool ScriptAudioGraph::startOfflineRender(size_t frame)
{
    if (!m_offline || m_closed || offlineRenderRunning())
        return false;
    // A finished thread's std::thread must be joined before it can be assigned again.
    if (m_render && m_render->thread.joinable())
        m_render->thread.join();
    if (!m_render)
        m_render = std::make_unique<OfflineRender>();
    OfflineRender& render = *m_render;
    {
        std::lock_guard<std::mutex> guard(render.mutex);
        render.at = static_cast<size_t>(m_graph->renderedFrames());
        render.target = std::min(frame, m_offlineLength);
        render.running = true;
        render.stop = false;
    }
    // The thread aims at the full length, but goOn stops it at `target`, which limitOfflineRender
    // may lower while it runs; goOn also publishes `at` under the lock.
    render.thread = std::thread([this, &render] {
        const size_t end = renderOfflineBlocks(render.at, m_offlineLength, [&render](size_t at) {
            std::lock_guard<std::mutex> guard(render.mutex);
            render.at = at;
            return !render.stop && at < render.target;
        });
        std::lock_guard<std::mutex> guard(render.mutex);
        // `end` can pass the length by part of a block; `running` is cleared last, so a page that
        // sees it false also sees the final frame.
        render.at = end;
        render.running = false;
    });
    return true;
}

bool ScriptAudioGraph::limitOfflineRender(size_t frame)
{
    if (!m_render)
        return true;
    std::lock_guard<std::mutex> guard(m_render->mutex);
    if (!m_render->running)
        return true;
    // The thread holds the lock while it decides on a block, so a block at `at` is under way or
    // done once `at` moved past it.
    if (frame < m_render->at)
        return false;
    // The target only ever moves down: with target 4096 and `at` 1024, a call for 2048 sets 2048,
    // and a call for 8192 keeps 4096.
    m_render->target = std::min(m_render->target, frame);
    return true;
}

bool ScriptAudioGraph::offlineRenderRunning() const
{
    if (!m_render)
        return false;
    std::lock_guard<std::mutex> guard(m_render->mutex);
    return m_render->running;
}

void ScriptAudioGraph::stopOfflineRender()
{
    if (!m_render)
        return;
    {
        std::lock_guard<std::mutex> guard(m_render->mutex);
        // Set under the lock so the thread's next goOn returns false; the join then waits for the
        // block in progress.
        m_render->stop = true;
    }
    if (m_render->thread.joinable())
        m_render->thread.join();
}

int ScriptAudioGraph::addBuffer(std::shared_ptr<const AudioBufferData> data)
{
    // Ids start at 1 and are never reused, leaving 0 free to mean a failed decode.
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
    // Counts decodes until takeDecoded takes them.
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
    // Without workers the decode runs synchronously here; its result still waits for the next
    // takeDecoded.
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
        // Each result taken ends one running decode; successes become buffers, and failures
        // without a message get a generic one.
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
    stopOfflineRender();
    // Once closed, startOfflineRender refuses, and worklet() shuts down a scope it makes.
    m_closed = true;
    m_output.reset();
    if (m_worklet)
        m_worklet->shutDown();
}

std::vector<std::vector<float>> ScriptAudioGraph::renderOffline(size_t frames)
{
    const int channels = m_graph->outputChannels();
    // The render starts from the graph's current frame; `frames` 0 renders no block and returns
    // empty channels.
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
    // False when there is no output (offline or closed graphs).
    return m_output && m_output->refillNow();
}

} // namespace vesko::webaudio
