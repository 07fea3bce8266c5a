/*
 * Plays one cache's sound on an OpenAL source lent by the engine. play takes a source and looks up
 * the cache, then either starts at once or waits on the cache, whose load callback calls start.
 * start binds a static sound's shared buffer, or fills three buffers of the player's own and hands
 * them to a stream thread that refills each processed buffer from its own handle on the file. The
 * main thread and the stream thread share the halt, time, seek and time-update flags, and m_lock
 * with m_wakeup wakes the thread early. halt joins the thread before the source is stopped or
 * returned, and pitch correction routes the source through an EFX pitch shifter.
 */
#include "rt2/media/AudioPlayer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alc.h>
#include <AL/efx.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/media/AudioFile.h"
#include "rt2/core/Log.h"
#include "rt2/media/AudioCache.h"
#include "rt2/media/OpenALAudioEngine.h"

namespace vesko {

namespace {

// Tolerance for times in seconds: a seek this close to the current time is not requested again,
// and a resume this close to the end fails.
constexpr float kEpsilon = 0.0000001f;
// The stream thread's poll: three 100 ms blocks stay queued.
constexpr auto kStreamPoll = std::chrono::milliseconds(75);
// How often halt wakes the stream thread while it waits for the thread to mark its exit.
constexpr auto kHaltPoll = std::chrono::milliseconds(5);

// Clears the pending OpenAL error and logs it if there was one; `line` is only a tag in the log
// text.
void checkError(const AudioPlayer* player, int line)
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        logPrint(LOG_ERROR, "AP:%d alError 0x%04X\n", line, error);
}

} // namespace

AudioPlayer::AudioPlayer(OpenALAudioEngine* engine, NativeAudio* owner, uint64_t serial)
    : m_engine(engine)
    , m_owner(owner)
    , m_serial(serial)
{
}

// The thread, source, buffers and effect objects are released before the engine forgets the
// player.
AudioPlayer::~AudioPlayer()
{
    releaseAll();
    if (m_engine)
        m_engine->forgetPlayer(this);
}

void AudioPlayer::play(Resume resume)
{
    // Sounds load only once the device is up, so a play never waits for it here.
    if (!m_engine || !m_engine->deviceReady() || !m_engine->hasDevice())
        return;
    // While the engine is paused, the player is only registered as active, and no source is taken.
    m_paused = m_engine->isPaused();
    m_halted = false;
    if (m_engine->isPaused()) {
        m_engine->addActive(this);
        return;
    }
    if (!m_source) {
        m_source = m_engine->takeSource();
        // Every source is playing: the sound ends at the next update, so that its owner
        // hears of it and may play it again once sources are free.
        if (!m_source) {
            // Once until the player gets a source: a looping sound asks again every frame.
            if (!m_noSourceLogged)
                logPrint(LOG_ERROR, "Audio:no free source for %s", m_path.c_str());
            m_noSourceLogged = true;
            m_done = true;
            m_started = false;
            // A resumed play does not register itself as active again.
            if (resume == Resume::No)
                m_engine->addActive(this);
            return;
        }
    }
    m_noSourceLogged = false;
    // Drains an error left by earlier calls, so the checks in start see only their own.
    ALenum pending = alGetError();
    if (pending != AL_NO_ERROR)
        logPrint(LOG_ERROR, "Audio:play. Error code : %x.", pending);
    if (!m_cache) {
        m_cache = m_engine->findCache(m_path);
        if (!m_cache)
            return;
    }
    // A resume marks a seek so that start continues from m_time instead of the beginning.
    if (resume == Resume::Yes)
        m_seekPending = true;
    else
        m_engine->addActive(this);
    // A cache still loading keeps the player and later calls start or markDone on it from
    // onLoadFinished.
    if (m_cache->state() == AudioCache::StateLoaded)
        start();
    else
        m_cache->addPlayWaiter(this);
}

bool AudioPlayer::start()
{
    // Each failure marks the player done, so its end is reported like a finished sound.
    auto fail = [this] {
        m_done = true;
        return false;
    };
    if (!m_cache || m_cache->state() != AudioCache::StateLoaded) {
        logPrint(LOG_ERROR, "alBuffer isn't ready for playing!");
        return fail();
    }
    if (!m_source)
        return fail();

    // Detaches whatever buffer or queue the source had before a new one is attached.
    alSourcei(m_source, AL_BUFFER, 0);
    checkError(this, 147);
    alSourcef(m_source, AL_PITCH, m_pitch);
    checkError(this, 148);
    applyPitchCorrection();
    alSourcef(m_source, AL_GAIN, m_gain);
    checkError(this, 149);
    const bool streamed = m_cache->isStreamed();
    // A streamed sound loops in the stream thread by seeking back, so the source itself never
    // loops.
    alSourcei(m_source, AL_LOOPING, m_looping && !streamed ? AL_TRUE : AL_FALSE);
    checkError(this, 150);

    bool preloaded = false;
    uint32_t startFrame = 0;
    if (streamed) {
        // Created once per player and reused across starts; only releaseAll deletes them.
        if (!m_buffersGenerated) {
            alGenBuffers(3, m_buffers.data());
            m_buffersGenerated = true;
        }
        // A fresh start copies the cache's preloaded blocks, so play begins without reading the
        // file. A resume leaves the filling to the stream thread, which seeks to m_time.
        if (!m_seekPending) {
            ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                logPrint(LOG_ERROR, "Audio:alGenBuffers error code:%x", error);
                return fail();
            }
            for (int i = 0; i < 3; ++i) {
                const std::vector<uint8_t>& block = m_cache->streamBuffer(i);
                if (!upload(i, block.data(), block.size(), m_cache->format(), m_cache->sampleRate(), 175))
                    return fail();
            }
            checkError(this, 183);
            // One frame past the preloaded blocks, as the platform's engine starts.
            startFrame = 3 * m_cache->framesPerBuffer() + 1;
            preloaded = true;
        }
        m_streaming = true;
    }

    {
        std::lock_guard lock(m_lock);
        if (streamed) {
            StreamInfo info { m_cache->path(), m_cache->framesPerBuffer(), m_cache->sampleRate(),
                m_cache->duration(), m_cache->format(), m_cache->bytesPerFrame() };
            // The join cannot block here: a running thread would have been halted and joined
            // before.
            if (m_thread.joinable()) {
                // A previous thread ended by itself (end of file): reap it before the next.
                m_thread.join();
            }
            if (preloaded) {
                alSourceQueueBuffers(m_source, 3, m_buffers.data());
                checkError(this, 199);
            } else {
                // On a resume the thread queues fresh buffers, so a stopped source is first
                // rewound to its initial state.
                ALint state = 0;
                alGetSourcei(m_source, AL_SOURCE_STATE, &state);
                if (state == AL_STOPPED) {
                    alSourceRewind(m_source);
                    checkError(this, 207);
                }
            }
            m_threadExited = false;
            // A start frame of 0 tells the thread to seek to m_time and fill and queue the three
            // buffers itself.
            m_thread
                = std::thread(&AudioPlayer::streamThread, this, std::move(info), preloaded ? startFrame : 0);
            if (preloaded)
                alSourcePlay(m_source);
        } else {
            alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_cache->buffer()));
            if (m_seekPending) {
                m_seekPending = false;
                float time = m_time;
                // For example, with a duration of 2.0 s a saved time of 2.0 s fails instead of
                // playing nothing.
                if (time - m_cache->duration() >= -kEpsilon) {
                    logPrint(LOG_ERROR, "Audio:time >= duration, time:%.2f", time);
                    return fail();
                }
                alSourcef(m_source, AL_SEC_OFFSET, time);
                ALenum error = alGetError();
                if (error != AL_NO_ERROR) {
                    logPrint(LOG_ERROR, "Audio:Set AL_SEC_OFFSET error code:%x", error);
                    return fail();
                }
            }
            checkError(this, 228);
            alSourcePlay(m_source);
        }
    }
    // One check covers the play calls in both branches.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        logPrint(LOG_ERROR, "Audio:alSourcePlay error code:%x", error);
        return fail();
    }
    m_started = true;
    return true;
}

// On an error, the buffer is deleted and made again once, and the new name is stored in m_buffers
// through the reference.
bool AudioPlayer::upload(int index, const void* data, size_t bytes, ALenum format, int sampleRate, int line)
{
    ALuint& buffer = m_buffers[static_cast<size_t>(index)];
    alGetError();
    alBufferData(buffer, format, data, static_cast<ALsizei>(bytes), sampleRate);
    if (alGetError() == AL_NO_ERROR)
        return true;
    alDeleteBuffers(1, &buffer);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, static_cast<ALsizei>(bytes), sampleRate);
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    logPrint(LOG_ERROR, "AP:%d alError 0x%04X\n", line, error);
    return false;
}

void AudioPlayer::streamThread(StreamInfo info, uint32_t startFrame)
{
    // Every way out marks the thread as finished, so a halt never waits for ever.
    struct ExitMark {
        std::atomic<bool>& exited;
        ~ExitMark() { exited = true; }
    } exitMark { m_threadExited };

    // Opens its own handle on the file and checks that the layout still matches what the cache
    // decoded.
    std::unique_ptr<platform::AudioFile> file = platform::AudioFile::open(info.path);
    if (!file) {
        logPrint(LOG_ERROR, "Audio:AP Open FAILED, Error = %ld", -1L);
        return;
    }
    // The file must still be the sound the cache decoded.
    if (file->bytesPerFrame() != info.bytesPerFrame
        || static_cast<int>(file->sampleRate()) != info.sampleRate)
        return;
    // One block of framesPerBuffer frames, reused for every refill.
    std::vector<uint8_t> block(static_cast<size_t>(info.bytesPerFrame) * info.framesPerBuffer);
    const ALuint source = m_source;
    if (!source)
        return;
    const double rate = info.sampleRate;

    if (startFrame != 0) {
        file->seek(startFrame);
    } else {
        m_seekPending = false;
        float time = m_time;
        // A resume within three frames of the end resets the time and plays nothing. For example,
        // 50 µs left at 44100 Hz is 2.2 frames.
        if (time >= info.duration || (info.duration - time) * rate <= 3.0) {
            m_time = 0;
            return;
        }
        file->seek(static_cast<int64_t>(rate * time));
        // The rest is split across the three buffers, capped at one block each. For example, 0.15
        // s left at 44100 Hz gives 2205 frames per buffer.
        uint32_t frames
            = std::min(static_cast<uint32_t>((info.duration - time) * rate / 3.0), info.framesPerBuffer);
        for (int i = 0; i < 3; ++i) {
            size_t got = file->read(reinterpret_cast<int16_t*>(block.data()), frames);
            if (!upload(i, block.data(), got * static_cast<size_t>(info.bytesPerFrame), info.format,
                    info.sampleRate, 316))
                return;
        }
        alSourceQueueBuffers(source, 3, m_buffers.data());
        alSourcePlay(source);
    }

    float lastUpdate = m_time;
    while (!m_halted) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            for (ALint i = 0; i < processed; ++i) {
                // A seek from setCurrentTime takes effect at the next refilled buffer, and m_time
                // is not advanced for that buffer.
                if (m_seekPending.exchange(false)) {
                    float time = m_time;
                    if (time >= info.duration) {
                        m_time = 0;
                        return;
                    }
                    file->seek(static_cast<int64_t>(rate * time));
                } else {
                    // Each processed buffer moves the time on by one 100 ms block. Looping wraps
                    // it: 4.95 s plus 0.1 s on a 5.0 s sound gives about 0.05 s. Otherwise the
                    // time stops at the duration.
                    float time = m_time + 0.1f;
                    if (time >= info.duration)
                        time = m_looping ? time - info.duration : info.duration;
                    m_time = time;
                    // A jump of more than 0.3 s since the last report, such as a wrap or a few
                    // blocks of play, raises the time update flag for takeTimeUpdate.
                    if (std::abs(time - lastUpdate) > 0.3f) {
                        lastUpdate = time;
                        m_timeUpdate = true;
                    }
                }
                size_t got = file->read(reinterpret_cast<int16_t*>(block.data()), info.framesPerBuffer);
                if (got < info.framesPerBuffer && m_looping) {
                    // The block goes on with the start of the file: the loop has no seam.
                    file->seek(0);
                    got += file->read(reinterpret_cast<int16_t*>(block.data() + got * info.bytesPerFrame),
                        info.framesPerBuffer - got);
                }
                if (got == 0)
                    return; // the end of the file: the queued blocks play out
                // Only processed buffers can be unqueued, so each one is taken off, refilled and
                // queued again at the back.
                ALuint buffer = 0;
                alSourceUnqueueBuffers(source, 1, &buffer);
                alBufferData(buffer, info.format, block.data(),
                    static_cast<ALsizei>(got * static_cast<size_t>(info.bytesPerFrame)), info.sampleRate);
                alSourceQueueBuffers(source, 1, &buffer);
            }
        }
        ++m_streamPasses;
        // halt sets m_halted and notifies under this lock every 5 ms until the thread exits, so a
        // wakeup missed between this check and the wait is followed by another.
        std::unique_lock lock(m_lock);
        if (m_halted)
            break;
        m_wakeup.wait_for(lock, kStreamPoll);
    }
}

void AudioPlayer::wakeStreamThread()
{
    std::lock_guard lock(m_lock);
    m_wakeup.notify_all();
}

// Runs once until the next play clears m_halted. The stream thread ends only when it sees the flag
// or runs out of data, so it is waited for before the source is touched.
void AudioPlayer::halt()
{
    if (m_halted)
        return;
    m_halted = true;
    if (m_streaming && m_thread.joinable()) {
        while (!m_threadExited) {
            wakeStreamThread();
            std::this_thread::sleep_for(kHaltPoll);
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_source) {
        alSourceStop(m_source);
        checkError(this, 113);
        alSourcei(m_source, AL_BUFFER, 0);
        checkError(this, 116);
    }
    m_done = true;
    // Leaving the cache's waiter lists keeps onLoadFinished from starting a halted player.
    if (m_cache)
        m_cache->removeWaiter(this);
    m_cache = nullptr;
    m_started = false;
}

// Clears the pitch routing and looping before the source goes back to the engine for another
// player.
void AudioPlayer::releaseSource()
{
    if (!m_source)
        return;
    clearPitchCorrection();
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        logPrint(LOG_ERROR, "Audio:audio id = %p, error = %x", static_cast<void*>(this), error);
    halt();
    if (m_engine)
        m_engine->returnSource(m_source);
    m_source = 0;
}

void AudioPlayer::releaseAll()
{
    releaseSource();
    // A player without a source may still wait for its load.
    halt();
    if (m_thread.joinable())
        m_thread.join();
    if (m_buffersGenerated) {
        alDeleteBuffers(3, m_buffers.data());
        m_buffersGenerated = false;
    }
    if (m_effectSlot) {
        alDeleteAuxiliaryEffectSlots(1, &m_effectSlot);
        m_effectSlot = 0;
    }
    if (m_effect) {
        alDeleteEffects(1, &m_effect);
        m_effect = 0;
    }
    if (m_silence) {
        alDeleteFilters(1, &m_silence);
        m_silence = 0;
    }
    // Discards errors from deleting objects that may already be gone.
    alGetError();
}

void AudioPlayer::pause(KeepActive keepActive)
{
    // KeepActive::Yes leaves the player in the engine's active list, marked paused. The time is
    // saved only once a loaded sound has a source.
    m_paused = keepActive == KeepActive::Yes;
    if (!m_source || !m_cache || !m_cache->loadDone())
        return;
    m_time = getCurrentTime();
    releaseSource();
    if (keepActive == KeepActive::No && m_engine)
        m_engine->removeActive(this);
}

float AudioPlayer::getCurrentTime()
{
    // A static sound reports the source's own offset. A streamed one reports m_time, which the
    // stream thread advances in 100 ms steps.
    if (m_started && !m_streaming && m_source) {
        float offset = 0;
        alGetSourcef(m_source, AL_SEC_OFFSET, &offset);
        checkError(this, 449);
        return offset;
    }
    return m_time;
}

bool AudioPlayer::checkFinished()
{
    // A player without a source counts as finished. A stopped source resets the time, so the next
    // play starts from the beginning.
    if (!m_source)
        return true;
    if (m_started) {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            m_started = false;
            m_time = 0;
            return true;
        }
    }
    return false;
}

bool AudioPlayer::setCurrentTime(float seconds)
{
    // Negative values and NaN both become 0.
    if (!(seconds > 0))
        seconds = 0;
    // Before a start, the time only waits for the next start. A time of 0 needs no seek, and the
    // false return means nothing was applied.
    if (!m_started) {
        m_time = seconds;
        if (seconds > kEpsilon)
            m_seekPending = true;
        return false;
    }
    if (std::abs(seconds - m_time) > kEpsilon) {
        m_time = seconds;
        m_seekPending = true;
    }
    // The stream thread applies the seek at its next refill.
    if (m_streaming || !m_source)
        return true;
    float duration = m_cache ? m_cache->duration() : 0;
    // A time past the end is applied as the duration and reported as false.
    if (seconds > duration) {
        logPrint(LOG_ERROR, "Audio:AP time > duration, time:%.2f", seconds);
        alSourcef(m_source, AL_SEC_OFFSET, duration);
        alGetError();
        return false;
    }
    alSourcef(m_source, AL_SEC_OFFSET, seconds);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        logPrint(LOG_ERROR, "Audio:AP Set AL_SEC_OFFSET error code:%x", error);
        return false;
    }
    return true;
}

bool AudioPlayer::takeTimeUpdate()
{
    // A streamed sound reports when its thread raised the flag. A static one reports when its
    // offset has moved 0.25 s or more since the last report.
    if (m_timeUpdate.exchange(false))
        return true;
    if (!m_started || m_streaming || !m_source)
        return false;
    float time = getCurrentTime();
    if (std::abs(time - m_reportedTime) < 0.25f)
        return false;
    m_reportedTime = time;
    return true;
}

void AudioPlayer::setLooping(bool looping)
{
    m_looping = looping;
    // Only a static sound's source loops, matching start.
    if (m_started && m_source && !m_streaming)
        alSourcei(m_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void AudioPlayer::setPitch(float pitch)
{
    m_pitch = pitch;
    if (m_started && m_source) {
        alSourcef(m_source, AL_PITCH, pitch);
        checkError(this, 470);
        applyPitchCorrection();
    }
}

void AudioPlayer::setPreservesPitch(bool preserves)
{
    m_preservesPitch = preserves;
    if (m_started && m_source)
        applyPitchCorrection();
}

void AudioPlayer::applyPitchCorrection()
{
    if (!m_source)
        return;
    // Wanted only when the rate is changed. A pitch of 0 or less is left uncorrected.
    const bool wanted = m_preservesPitch && m_pitch > 0 && std::abs(m_pitch - 1.0f) > 0.001f;
    if (!wanted) {
        clearPitchCorrection();
        return;
    }
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    // Without EFX, nothing changes and m_preservesPitch is kept.
    if (!device || !alcIsExtensionPresent(device, "ALC_EXT_EFX"))
        return;
    alGetError();
    // The effect, slot and filter are made once. If that fails, m_preservesPitch is turned off, so
    // later calls do not try again.
    if (!m_effect) {
        alGenEffects(1, &m_effect);
        alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_PITCH_SHIFTER);
        alGenAuxiliaryEffectSlots(1, &m_effectSlot);
        alGenFilters(1, &m_silence);
        alFilteri(m_silence, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilterf(m_silence, AL_LOWPASS_GAIN, 0.0f);
        alFilterf(m_silence, AL_LOWPASS_GAINHF, 0.0f);
        if (alGetError() != AL_NO_ERROR) {
            // No pitch shifter here: the pitch follows the rate.
            logPrint(LOG_WARNING, "Audio:no pitch shifter, the pitch follows the playback rate");
            m_preservesPitch = false;
            clearPitchCorrection();
            return;
        }
    }
    // The shift that undoes the rate's, in semitones and cents, within the effect's range.
    const double cents = std::clamp(-1200.0 * std::log2(static_cast<double>(m_pitch)), -1250.0, 1250.0);
    const int coarse = std::clamp(static_cast<int>(std::lround(cents / 100.0)), -12, 12);
    const int fine = std::clamp(static_cast<int>(std::lround(cents - coarse * 100.0)), -50, 50);
    alEffecti(m_effect, AL_PITCH_SHIFTER_COARSE_TUNE, coarse);
    alEffecti(m_effect, AL_PITCH_SHIFTER_FINE_TUNE, fine);
    alAuxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effect));
    alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_effectSlot), 0, AL_FILTER_NULL);
    // A lowpass filter with zero gain mutes the direct path, so only the shifted send is heard.
    alSourcei(m_source, AL_DIRECT_FILTER, static_cast<ALint>(m_silence));
    m_corrected = true;
    checkError(this, 520);
}

// Restores the direct path and detaches the send. The effect objects are kept for the next
// correction.
void AudioPlayer::clearPitchCorrection()
{
    if (!m_corrected || !m_source)
        return;
    alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    alSourcei(m_source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    m_corrected = false;
    alGetError();
}

void AudioPlayer::setGain(float gain)
{
    // Kept for start, which applies it to a new source.
    m_gain = gain;
    if (m_started && m_source)
        alSourcef(m_source, AL_GAIN, gain);
}

} // namespace vesko
