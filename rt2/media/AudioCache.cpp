#include "rt2/media/AudioCache.h"

#include <AL/alc.h>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

#include "platform/media/AudioFile.h"
#include "platform/sys/Thread.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/OpenALAudioEngine.h"

namespace vesko {

AudioCache::AudioCache(OpenALAudioEngine* engine, std::string fullPath)
    : m_engine(engine)
    , m_path(std::move(fullPath))
{
}

namespace {

// Runs `work` with the engine's context current on this thread alone (the thread's previous
// one back afterwards); false when the engine is gone.
template <typename Work> bool withThreadContext(OpenALAudioEngine::WorkerUpload& upload, Work&& work)
{
    std::lock_guard<std::mutex> lock(upload.mutex);
    if (!upload.context)
        return false;
    ALCcontext* previous = upload.getThreadContext();
    if (!upload.setThreadContext(upload.context))
        return false;
    work();
    upload.setThreadContext(previous);
    return true;
}

// The samples a decoding worker puts a static sound into, kept for its next sound (at most
// kStaticLimit bytes). A megabyte taken from the C heap and given back for every sound is heap
// work done under the heap's lock (and, where the C library maps such blocks on their own, as it
// does by default, under the process's memory-map lock) by a worker that runs below the page's
// priority and can be kept from the processor for long on a busy machine while it holds them:
// the page's thread, freeing or faulting in memory meanwhile, waits for it.
std::vector<uint8_t>& workerSamples()
{
    thread_local std::vector<uint8_t> samples;
    return samples;
}

} // namespace

struct AudioCache::Decoded {
    ~Decoded()
    {
        // A buffer no cache took over (the cache went first) goes with the result.
        if (buffer != 0 && upload)
            withThreadContext(*upload, [this] { alDeleteBuffers(1, &buffer); });
    }

    std::string path;
    // Set when the worker may upload the samples itself; `buffer` holds them once it has.
    std::shared_ptr<OpenALAudioEngine::WorkerUpload> upload;
    ALuint buffer { 0 };
    std::atomic<bool> done { false };
    bool ok { false };
    int channels { 0 };
    int sampleRate { 0 };
    float duration { 0 };
    int64_t totalBytes { 0 };
    uint32_t framesPerBuffer { 0 };
    size_t streamBufferCapacity { 0 };
    std::vector<uint8_t> samples; // a static sound, whole, when the worker could not upload it
    std::array<std::vector<uint8_t>, 3> blocks; // a streamed sound's first blocks
};

AudioCache::~AudioCache()
{
    if (m_hasBuffer)
        alDeleteBuffers(1, &m_buffer);
}

bool AudioCache::retry()
{
    if (m_state != StateFailed || m_callbackQueued)
        return false;
    m_state = StateQueued;
    m_loadDone = false;
    return true;
}

void AudioCache::decode()
{
    if (m_decoding)
        return;
    m_loadDone = false;
    m_state = StateDecoding;
    auto decoded = std::make_shared<Decoded>();
    decoded->path = m_path;
    m_decoding = decoded;
    if (AsyncTaskSystem::hasWorkers()) {
        // The worker holds the result alone: the cache may be gone when it finishes. It uploads
        // a static sound itself where the device allows it, once the device is up.
        m_engine->decodeLane().post([decoded, uploadReady = m_engine->workerUpload()] {
            std::vector<uint8_t>& samples = workerSamples();
            read(*decoded, samples, true);
            if (decoded->ok && !samples.empty()) {
                decoded->upload = uploadReady.get();
                if (decoded->upload)
                    uploadAtPagePriority(*decoded, samples);
                // Samples not uploaded here go to the takeover, which uploads them itself.
                if (decoded->buffer == 0)
                    decoded->samples = std::move(samples);
            }
            samples.clear();
            decoded->done = true;
        });
        m_engine->watchDecode(this);
        return;
    }
    read(*decoded, decoded->samples, false);
    decoded->done = true;
    if (!finishDecode())
        m_engine->watchDecode(this);
}

bool AudioCache::finishDecode()
{
    if (!m_decoding || !m_decoding->done)
        return !m_decoding;
    // A sound loads once the device is up, so that nothing starts (and nothing uploads) on a
    // device the main thread would have to wait for.
    if (!m_engine->deviceReady())
        return false;
    std::shared_ptr<Decoded> decoded = std::move(m_decoding);
    finish(decoded->ok && takeOver(*decoded));
    return true;
}

void AudioCache::finish(bool ok)
{
    m_state = ok ? StateLoaded : StateFailed;
    if (!ok) {
        if (m_hasBuffer) {
            alDeleteBuffers(1, &m_buffer);
            m_hasBuffer = false;
        }
        for (auto& block : m_streamBuffers)
            block = {};
    }
    m_loadDone = true;
    queueLoadFinished();
}

void AudioCache::read(Decoded& decoded, std::vector<uint8_t>& samples, bool onWorker)
{
    samples.clear();
    platform::AudioFile::OpenError error = platform::AudioFile::OpenError::None;
    std::unique_ptr<platform::AudioFile> file = platform::AudioFile::open(decoded.path, &error);
    if (!file) {
        logPrint(LOG_ERROR, "Audio:AC Open FAILED, Error = %ld", static_cast<long>(error));
        return;
    }
    if (file->channels() >= 3) {
        logPrint(LOG_ERROR, "Audio:Unsupported Format, channel count is greater than stereo");
        return;
    }
    const double rate = file->sampleRate();
    if (rate < kMinSampleRate || rate > kMaxSampleRate) {
        logPrint(LOG_ERROR, "Audio:Unsupported Format, sample rate %.0f", rate);
        return;
    }
    const int64_t frames = file->lengthFrames();
    if (frames <= 0) {
        logPrint(
            LOG_ERROR, "Audio:GetProperty(FileLengthFrames) FAILED, Error = %ld", static_cast<long>(frames));
        return;
    }

    decoded.channels = file->channels();
    const int frameBytes = 2 * (decoded.channels == 2 ? 2 : 1);
    decoded.totalBytes = frameBytes * frames;
    decoded.sampleRate = static_cast<int>(rate);
    decoded.duration = static_cast<float>(static_cast<double>(frames) / rate);

    if (decoded.totalBytes > kStaticLimit) {
        decoded.framesPerBuffer = static_cast<uint32_t>(rate * 0.1);
        if (decoded.framesPerBuffer == 0)
            return;
        decoded.streamBufferCapacity = static_cast<size_t>(frameBytes) * decoded.framesPerBuffer;
        for (auto& block : decoded.blocks) {
            block.assign(decoded.streamBufferCapacity, 0);
            size_t got = file->read(reinterpret_cast<int16_t*>(block.data()), decoded.framesPerBuffer);
            block.resize(got * static_cast<size_t>(frameBytes));
        }
        decoded.ok = true;
        return;
    }

    // A static sound: decoded whole in 300 ms chunks. The length may be an estimate, so the
    // loop goes by the frames actually read and stops at a read that returns nothing; the
    // unread tail stays silent.
    samples.assign(static_cast<size_t>(decoded.totalBytes), 0);
    int64_t chunkFrames = static_cast<int64_t>(rate * 0.1 * 3.0);
    if (chunkFrames * frameBytes > decoded.totalBytes || chunkFrames <= 0)
        chunkFrames = frames;
    int64_t offset = 0;
    while (offset < frames) {
        size_t want = static_cast<size_t>(std::min(chunkFrames, frames - offset));
        size_t got = file->read(reinterpret_cast<int16_t*>(samples.data() + offset * frameBytes), want);
        if (got == 0)
            break;
        offset += static_cast<int64_t>(got);
        // The frame's threads (the GL rasteriser's, the main thread) may be waiting for this
        // processor: a worker in the idle class keeps it otherwise until the next scheduler tick
        // on a kernel without preemption, several milliseconds.
        if (onWorker)
            platform::yieldProcessor();
    }
    decoded.ok = true;
}

void AudioCache::upload(Decoded& decoded, const std::vector<uint8_t>& samples)
{
    // Into a buffer of its own here, off the main thread; on any failure the samples stay
    // for the takeover, which uploads them on the main thread and reports what fails there.
    withThreadContext(*decoded.upload, [&decoded, &samples] {
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return;
        alBufferData(buffer, decoded.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
            static_cast<ALsizei>(decoded.totalBytes), decoded.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return;
        }
        decoded.buffer = buffer;
    });
}

void AudioCache::uploadAtPagePriority(Decoded& decoded, const std::vector<uint8_t>& samples)
{
    platform::SerialQueue* queue = decoded.upload->queue.get();
    if (!queue || !platform::currentThreadRunsOnlyWhenIdle()) {
        upload(decoded, samples);
        return;
    }
    // The worker holds the samples and the result until the queue is done with them; it holds no
    // lock meanwhile. A queue being destroyed still runs what was posted to it.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    queue->post([&decoded, &samples, finished] {
        upload(decoded, samples);
        finished->set_value();
    });
    done.wait();
}

bool AudioCache::takeOver(Decoded& decoded)
{
    m_channels = decoded.channels;
    m_totalBytes = decoded.totalBytes;
    m_format = m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    m_sampleRate = decoded.sampleRate;
    m_duration = decoded.duration;
    m_framesPerBuffer = decoded.framesPerBuffer;
    m_streamBufferCapacity = decoded.streamBufferCapacity;
    if (m_framesPerBuffer != 0) {
        m_streamBuffers = std::move(decoded.blocks);
        return true;
    }

    // Without a device there is nowhere to put the buffer; the sound still counts as loaded,
    // and nothing plays.
    if (!m_engine->hasDevice())
        return true;
    // Debian's OpenAL has no static-buffer extension: the samples are uploaded as a copy, in
    // the engine's context even while a pause or an interruption has made none current.
    ALCcontext* previous = alcGetCurrentContext();
    if (previous != m_engine->context())
        alcMakeContextCurrent(m_engine->context());
    struct Restore {
        ALCcontext* previous;
        ALCcontext* engine;
        ~Restore()
        {
            if (previous != engine)
                alcMakeContextCurrent(previous);
        }
    } restore { previous, m_engine->context() };
    alGetError();
    if (m_hasBuffer) {
        alDeleteBuffers(1, &m_buffer);
        m_hasBuffer = false;
    }
    if (decoded.buffer != 0) {
        m_buffer = decoded.buffer;
        decoded.buffer = 0;
        m_hasBuffer = true;
        return true;
    }
    alGenBuffers(1, &m_buffer);
    ALenum alError = alGetError();
    if (alError != AL_NO_ERROR) {
        logPrint(LOG_ERROR, "Audio:Attaching audio to buffer FAILED: %x", alError);
        return false;
    }
    m_hasBuffer = true;
    alBufferData(
        m_buffer, m_format, decoded.samples.data(), static_cast<ALsizei>(m_totalBytes), m_sampleRate);
    alError = alGetError();
    if (alError != AL_NO_ERROR) {
        logPrint(LOG_ERROR, "Audio:Attaching audio to buffer FAILED: %x", alError);
        return false;
    }
    return true;
}

void AudioCache::queueLoadFinished()
{
    if (m_callbackQueued)
        return;
    m_callbackQueued = true;
    m_engine->callbackQueue().push([this] { onLoadFinished(); });
}

void AudioCache::onLoadFinished()
{
    m_callbackQueued = false;
    int event;
    if (m_state == StateLoaded) {
        event = AudioEngine::EventLoaded;
    } else if (m_state == StateFailed) {
        event = AudioEngine::EventFailed;
    } else {
        logPrint(LOG_ERROR, "Audio:LoadCB Invalid state: %d", m_state);
        return;
    }

    // Play waiters start before their owners hear the load result.
    std::vector<AudioPlayer*> players;
    players.swap(m_playWaiters);
    for (AudioPlayer* player : players) {
        if (!m_engine->hasPlayer(player))
            continue;
        if (m_state == StateLoaded)
            player->start();
        else
            player->markDone();
    }

    // An owner's callback may destroy or reload any audio object, so each player is looked up
    // again before its event.
    std::vector<std::pair<AudioPlayer*, uint64_t>> waiters;
    for (AudioPlayer* player : m_loadWaiters)
        waiters.emplace_back(player, player->serial());
    m_loadWaiters.clear();
    for (const auto& [player, serial] : waiters)
        m_engine->deliver(player, serial, event);
}

void AudioCache::addPlayWaiter(AudioPlayer* player)
{
    m_playWaiters.push_back(player);
    if (m_state == StateQueued || m_state == StateDecoding)
        return;
    if (m_state == StateLoaded || m_state == StateFailed)
        queueLoadFinished();
    else
        logPrint(LOG_ERROR, "Audio:PlayCB Invalid state: %d", m_state);
}

void AudioCache::addLoadWaiter(AudioPlayer* player)
{
    m_loadWaiters.push_back(player);
    if (m_state == StateQueued || m_state == StateDecoding)
        return;
    if (m_state == StateLoaded || m_state == StateFailed)
        queueLoadFinished();
    else
        logPrint(LOG_ERROR, "Audio:LoadCB Invalid state: %d", m_state);
}

void AudioCache::removeWaiter(AudioPlayer* player)
{
    std::erase(m_playWaiters, player);
    std::erase(m_loadWaiters, player);
}

} // namespace vesko
