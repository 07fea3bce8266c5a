#pragma once

#include <AL/al.h>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vesko {

class AudioCache;
class NativeAudio;
class OpenALAudioEngine;

// One script audio object's sound: a source from the engine's pool while it plays, the cache
// it plays, and for a streamed cache its own three buffers and stream thread.
//
// Main thread, except what the stream thread shares: the position, the halted, seek-pending,
// time-update and exited flags (atomic), the source (OpenAL is thread-safe), and the lock with
// its wake-up condition, under which the thread checks for a halt and sleeps.
class AudioPlayer {
public:
    AudioPlayer(OpenALAudioEngine* engine, NativeAudio* owner, uint64_t serial);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    enum class Resume { No, Yes };
    enum class KeepActive { No, Yes };

    // A play request: from a script with Resume::No; from the engine's resume with Resume::Yes,
    // which restarts at the stored position.
    void play(Resume resume);
    // Stores the position and gives the source back; KeepActive::Yes keeps the player among the
    // engine's active players, to be restarted by the engine's resume.
    void pause(KeepActive keepActive);
    // Starts the source from the cache; false (and done) when it cannot.
    bool start();
    // Stops the source and the stream thread; the cache is forgotten until the next play.
    void halt();
    void releaseSource();
    void releaseAll();

    // Seconds; negative values count as 0. False when the position is only stored (the player
    // has not started, or a static sound was moved to its end).
    bool setCurrentTime(float seconds);
    float getCurrentTime();
    // The source stopped after it started (or there is no source); a finished player is reset
    // to the start.
    bool checkFinished();

    void setGain(float gain);
    // The source's pitch: the playback rate (0 stands still).
    void setPitch(float pitch);
    // With the pitch kept (the default, as media elements play), a rate other than 1 is heard at
    // the sound's own pitch: the source's output goes through a pitch shifter that undoes the
    // rate's shift (by up to an octave each way, so fully for rates from 0.5 to 2), and not
    // straight to the mix. Without the extension the pitch follows the rate.
    void setPreservesPitch(bool preserves);
    // A looping sound starts again at its end, sample-exactly and without an end event: a
    // static sound loops in its source, a streamed one in its stream thread.
    void setLooping(bool looping);
    bool looping() const { return m_looping; }
    float gain() const { return m_gain; }
    ALuint source() const { return m_source; }
    bool started() const { return m_started; }
    bool isDone() const { return m_done; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    bool isHalted() const { return m_halted; }
    void setHalted(bool halted) { m_halted = halted; }
    bool isStreaming() const { return m_streaming; }
    void markDone() { m_done = true; }
    // Read and cleared by the engine's update: the stream thread's flag, or for a static
    // sound a move of 0.25 s or more since the last report.
    bool takeTimeUpdate();

    AudioCache* cache() const { return m_cache; }
    void setCache(AudioCache* cache) { m_cache = cache; }
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    NativeAudio* owner() const { return m_owner; }
    uint64_t serial() const { return m_serial; }
    // The engine is going away: the player keeps working as a player without a device.
    void forgetEngine() { m_engine = nullptr; }

    // Wakes the stream thread at once; and how many passes it made (tests).
    void wakeStreamThread();
    uint64_t streamPasses() const { return m_streamPasses; }
    bool streamThreadExited() const { return m_threadExited; }

private:
    struct StreamInfo {
        std::string path;
        uint32_t framesPerBuffer;
        int sampleRate;
        float duration;
        ALenum format;
        int bytesPerFrame;
    };
    void streamThread(StreamInfo info, uint32_t startFrame);
    // Routes the source through the pitch shifter, or straight to the mix, as the rate and the
    // flag ask.
    void applyPitchCorrection();
    // Leaves the source as the pool hands it out: no send, no filter.
    void clearPitchCorrection();
    // Uploads into buffer `index`, once more with a fresh buffer after an error; false when the
    // retry fails too.
    bool upload(int index, const void* data, size_t bytes, ALenum format, int sampleRate, int line);

    OpenALAudioEngine* m_engine;
    NativeAudio* m_owner;
    const uint64_t m_serial;
    AudioCache* m_cache { nullptr };
    float m_gain { 1.0f };
    float m_pitch { 1.0f };
    bool m_preservesPitch { true };
    // The pitch shifter's effect, its slot, and the filter that silences the source's own
    // output while it plays through them; made with the first rate that needs them.
    ALuint m_effect { 0 };
    ALuint m_effectSlot { 0 };
    ALuint m_silence { 0 };
    bool m_corrected { false };
    std::atomic<bool> m_halted { true };
    bool m_done { false };
    bool m_started { false };
    bool m_paused { false };
    bool m_noSourceLogged { false };
    std::atomic<bool> m_timeUpdate { false };
    std::atomic<bool> m_looping { false };
    float m_reportedTime { 0 };
    ALuint m_source { 0 };
    std::atomic<float> m_time { 0 };
    bool m_streaming { false };
    std::array<ALuint, 3> m_buffers {};
    bool m_buffersGenerated { false };
    std::thread m_thread;
    std::condition_variable m_wakeup;
    std::mutex m_lock;
    std::atomic<bool> m_seekPending { false };
    std::atomic<bool> m_threadExited { true };
    std::atomic<uint64_t> m_streamPasses { 0 };
    std::string m_path;
};

} // namespace vesko
