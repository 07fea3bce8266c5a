/*
 * Runs an audio graph on a thread of its own and feeds it to one OpenAL source through a small
 * ring of queued buffers, or, without a device, renders it against the steady clock and discards
 * the samples. The constructor registers with the engine and starts the thread. run() first waits
 * on the engine's worker-upload future, then creates the source and buffers under the upload's
 * mutex. Every loop pass goes through waitFor, which services the graph's scripts, counts a pass
 * and sleeps on m_wake; refillNow and detach end that sleep by setting m_woken or m_stop under
 * m_mutex.
 */
#include "rt2/media/webaudio/AudioGraphOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/sys/Thread.h"
#include "rt2/core/Log.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "rt2/media/webaudio/AudioGraph.h"

namespace vesko::webaudio {

AudioGraphOutput::AudioGraphOutput(std::shared_ptr<AudioGraph> graph, OpenALAudioEngine* engine)
    : m_graph(std::move(graph))
    , m_engine(engine)
{
    // The engine's current pause state is taken before registering, so a graph made while the
    // engine is paused starts with its clock still.
    if (m_engine) {
        m_devicePaused = m_engine->isPaused();
        m_engine->addGraphOutput(this);
    }
    try {
        // The lambda captures this, so the object must outlive the thread; the destructor's detach
        // joins it before any member goes.
        m_thread = std::thread([this] {
            platform::setThreadName("web audio");
            run();
            // The worklet scope's script context was made on this thread, and goes with it.
            m_graph->shutDownScripts();
        });
    } catch (const std::system_error&) {
        // m_thread then stays unjoinable: refillNow returns false, detach skips the join, and the
        // graph never renders.
        logPrint(LOG_ERROR, "Audio: no thread for the audio graph");
    }
}

AudioGraphOutput::~AudioGraphOutput()
{
    detach();
}

void AudioGraphOutput::detach()
{
    {
        // m_stop is set under m_mutex so the thread cannot check its wait predicate, miss the
        // notify and then sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // A refillNow caller still waiting sees m_stop in its predicate and returns false.
    m_refilled.notify_all();
    // A second call, such as the destructor's after an explicit detach, finds the thread joined
    // and m_engine null, and does nothing more.
    if (m_engine) {
        m_engine->removeGraphOutput(this);
        m_engine = nullptr;
    }
}

void AudioGraphOutput::setRunning(bool running)
{
    // run() reads this atomic on its next pass, at most one wait of 4 or 5 ms later.
    m_running = running;
    m_wake.notify_all();
}

void AudioGraphOutput::setDevicePaused(bool paused)
{
    m_devicePaused = paused;
    m_wake.notify_all();
}

bool AudioGraphOutput::refillNow()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without a running thread nothing would ever bump m_passes, and the wait below would never
    // end.
    if (m_stop || !m_thread.joinable())
        return false;
    // Two passes: one that began before the wake may have missed what was just mixed.
    uint64_t target = m_passes + 2;
    // m_woken makes waitFor's predicate true, which ends the thread's current sleep early.
    m_woken = true;
    m_wake.notify_all();
    // With m_passes at 10 the target is 12. Reaching 11 ends a loop body that may have started
    // before this call. Reaching 12 ends a body that started after it.
    m_refilled.wait(lock, [&] { return m_stop || m_passes >= target; });
    return !m_stop;
}

bool AudioGraphOutput::waitFor(std::chrono::milliseconds time)
{
    // The worklet's modules and messages are taken even while the clock stands still.
    m_graph->serviceScripts();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each call marks one finished loop body for refillNow's count.
    ++m_passes;
    m_refilled.notify_all();
    m_wake.wait_for(lock, time, [this] { return m_stop || m_woken; });
    // Cleared so that one refillNow wake shortens only one sleep.
    m_woken = false;
    return !m_stop;
}

void AudioGraphOutput::run()
{
    using Clock = std::chrono::steady_clock;
    // block holds one render quantum, interleaved as frame * channels + channel; pcm holds one
    // OpenAL buffer of stereo 16-bit frames.
    const int channels = m_graph->outputChannels();
    std::vector<float> block(static_cast<size_t>(kRenderQuantum) * static_cast<size_t>(channels));
    std::vector<int16_t> pcm(static_cast<size_t>(kBufferFrames) * 2);

    // The device: the engine opens it on a thread of its own; this one waits here for it.
    std::shared_ptr<OpenALAudioEngine::WorkerUpload> upload;
    if (m_engine) {
        auto ready = m_engine->workerUpload();
        // The future is polled with a zero timeout so the waiting happens in waitFor, which keeps
        // scripts serviced and lets detach stop the thread before a device exists.
        while (ready.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (!waitFor(std::chrono::milliseconds(5)))
                return;
        }
        upload = ready.get();
    }

    ALuint source = 0;
    std::array<ALuint, kQueuedBuffers> buffers {};
    if (upload) {
        std::lock_guard<std::mutex> lock(upload->mutex);
        if (upload->context && upload->setThreadContext(upload->context)) {
            // Clears any earlier error so the check below covers only these two generate calls.
            alGetError();
            alGenSources(1, &source);
            alGenBuffers(kQueuedBuffers, buffers.data());
            if (alGetError() != AL_NO_ERROR || source == 0) {
                logPrint(LOG_ERROR, "Audio: the audio graph has no OpenAL source");
                // A zero source sends run() down the deviceless path below.
                source = 0;
            } else {
                // Heard as it is: no distance or position of OpenAL's own.
                alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
                alSourcef(source, AL_ROLLOFF_FACTOR, 0);
            }
        }
    }
    m_hasDevice = source != 0;

    // Renders one OpenAL buffer's worth of the graph (silence while the clock stands still).
    auto renderBuffer = [&](bool advance) {
        // Several graph blocks fill one OpenAL buffer: four 128-frame blocks for a 512-frame
        // buffer.
        for (int b = 0; b < kBufferFrames / kRenderQuantum; ++b) {
            if (advance)
                m_graph->render(block.data());
            else
                std::fill(block.begin(), block.end(), 0.0f);
            for (int i = 0; i < kRenderQuantum; ++i) {
                for (int c = 0; c < 2; ++c) {
                    // Mapping to stereo by index: c is capped at channels - 1, so a mono graph
                    // feeds both sides and channels past the second are dropped.
                    float sample = block[static_cast<size_t>(i * channels + std::min(c, channels - 1))];
                    // 1.0 becomes 32767 and -1.0 becomes -32767. 0.5 gives 16383.5, which lrint
                    // rounds to the even 16384.
                    float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
                    pcm[static_cast<size_t>((b * kRenderQuantum + i) * 2 + c)]
                        = static_cast<int16_t>(std::lrint(scaled));
                }
            }
        }
    };

    if (!source) {
        // No device: the graph's clock follows the steady clock.
        auto next = Clock::now();
        const auto blockTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kRenderQuantum / m_graph->sampleRate()));
        while (waitFor(std::chrono::milliseconds(5))) {
            if (!m_running || m_devicePaused) {
                // Resetting next keeps a resume from rendering a burst for all the time spent
                // paused.
                next = Clock::now();
                continue;
            }
            // Renders every block whose start has passed; a 5 ms wait at 2.667 ms per block
            // catches up one or two blocks per pass.
            for (auto now = Clock::now(); next <= now; next += blockTime)
                m_graph->render(block.data());
        }
        return;
    }

    const ALsizei bytes = static_cast<ALsizei>(pcm.size() * sizeof(int16_t));
    // alBufferData takes an integer rate, so the graph's rate is rounded to whole Hz.
    const ALsizei rate = static_cast<ALsizei>(std::lround(m_graph->sampleRate()));
    bool playing = false;
    bool queued = false;
    while (waitFor(std::chrono::milliseconds(4))) {
        std::lock_guard<std::mutex> lock(upload->mutex);
        // A null context ends the loop; the cleanup below then skips its OpenAL calls for the same
        // reason.
        if (!upload->context)
            break;
        upload->setThreadContext(upload->context);
        const bool advance = m_running && !m_devicePaused;
        if (!advance) {
            // The clock stands still: what is queued is dropped, so that a resume is heard at once.
            if (playing) {
                alSourceStop(source);
                // Detaching every buffer empties the queue, so the next running pass refills all
                // kQueuedBuffers from fresh renders.
                alSourcei(source, AL_BUFFER, 0);
                playing = false;
                queued = false;
            }
            continue;
        }
        if (!queued) {
            // First fill: each buffer gets one freshly rendered buffer, so 3 × 512 frames (about
            // 35 ms at 44.1 kHz) are queued ahead.
            for (ALuint buffer : buffers) {
                renderBuffer(true);
                alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), bytes, rate);
            }
            alSourceQueueBuffers(source, kQueuedBuffers, buffers.data());
            queued = true;
        } else {
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            // Only buffers the device has finished are recycled, one at a time, so the queue stays
            // kQueuedBuffers long after each pass.
            for (ALint i = 0; i < processed; ++i) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(source, 1, &buffer);
                renderBuffer(true);
                alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), bytes, rate);
                alSourceQueueBuffers(source, 1, &buffer);
            }
        }
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            // First start, or the queue ran dry (a busy machine): play on.
            alSourcePlay(source);
        }
        // Marks that the source has to be stopped and emptied if the clock later stands still.
        playing = true;
    }
    std::lock_guard<std::mutex> lock(upload->mutex);
    if (upload->context && upload->setThreadContext(upload->context)) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        alDeleteBuffers(kQueuedBuffers, buffers.data());
        // Leaves this thread with no current context.
        upload->setThreadContext(nullptr);
    }
}

} // namespace vesko::webaudio
