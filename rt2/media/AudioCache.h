#pragma once

#include <AL/al.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesko {

class AudioPlayer;
class OpenALAudioEngine;

// The decoded sound of one path, shared by every player of that path. A sound of up to 1 MiB
// decoded is static: all of it in one OpenAL buffer. A longer one streams: its first three
// 100 ms blocks are kept so that a player starts at once, and each playing player's thread
// reads the rest. Main thread; the file is decoded on a worker of the task system when it has
// one (inline otherwise), in the engine's decode lane, a static sound uploaded there too where
// the device allows it, and the engine's update takes the result over.
class AudioCache {
public:
    enum State : int { StateQueued = 0, StateDecoding = 1, StateLoaded = 2, StateFailed = 3 };
    static constexpr int64_t kStaticLimit = 0x100000;
    // Sample rates and channel counts the engine plays.
    static constexpr double kMinSampleRate = 4;
    static constexpr double kMaxSampleRate = 768000;

    AudioCache(OpenALAudioEngine* engine, std::string fullPath);
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Starts decoding: on a worker when the task system has one, else at once.
    void decode();
    // From the engine's update: takes a finished decode over (uploads it, reports the load);
    // false while the worker is still at it.
    bool finishDecode();
    // A failed sound goes back to the queued state for a new decode; false while its result
    // is still to be delivered.
    bool retry();
    // Run from the callback queue: starts the play waiters, then tells the load waiters.
    void onLoadFinished();
    // Queues onLoadFinished unless it is queued already.
    void queueLoadFinished();

    void addPlayWaiter(AudioPlayer* player);
    void addLoadWaiter(AudioPlayer* player);
    void removeWaiter(AudioPlayer* player);

    int state() const { return m_state; }
    bool loadDone() const { return m_loadDone; }
    bool isStreamed() const { return m_framesPerBuffer != 0; }
    const std::string& path() const { return m_path; }
    ALenum format() const { return m_format; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int bytesPerFrame() const { return 2 * (m_channels == 2 ? 2 : 1); }
    ALuint buffer() const { return m_buffer; }
    bool hasBuffer() const { return m_hasBuffer; }
    float duration() const { return m_duration; }
    int64_t totalBytes() const { return m_totalBytes; }
    uint32_t framesPerBuffer() const { return m_framesPerBuffer; }
    size_t streamBufferCapacity() const { return m_streamBufferCapacity; }
    const std::vector<uint8_t>& streamBuffer(int i) const { return m_streamBuffers[static_cast<size_t>(i)]; }

    // What a worker reads from the file; the cache takes it over on the main thread.
    struct Decoded;

private:
    // A static sound's samples go to `samples` (left empty for a streamed one). On a background
    // worker (`onWorker`), a thread waiting for the processor runs between the chunks of a long
    // decode.
    static void read(Decoded& decoded, std::vector<uint8_t>& samples, bool onWorker);
    // Puts `samples` into an OpenAL buffer of the worker's own (`decoded.buffer`), or nothing.
    static void upload(Decoded& decoded, const std::vector<uint8_t>& samples);
    // The same from a decoding worker: handed to the engine's upload thread when this one runs in
    // the idle class (see OpenALAudioEngine::WorkerUpload).
    static void uploadAtPagePriority(Decoded& decoded, const std::vector<uint8_t>& samples);
    bool takeOver(Decoded& decoded);
    void finish(bool ok);

    OpenALAudioEngine* m_engine;
    bool m_callbackQueued { false };
    int m_state { StateQueued };
    ALenum m_format { -1 };
    int m_sampleRate { 0 };
    int m_channels { 0 };
    ALuint m_buffer { 0 };
    bool m_hasBuffer { false };
    // The preloaded blocks, each sized to the bytes actually read.
    std::array<std::vector<uint8_t>, 3> m_streamBuffers;
    size_t m_streamBufferCapacity { 0 };
    uint32_t m_framesPerBuffer { 0 };
    std::string m_path;
    bool m_loadDone { false };
    int64_t m_totalBytes { 0 };
    float m_duration { 0 };
    std::shared_ptr<Decoded> m_decoding;
    std::vector<AudioPlayer*> m_playWaiters;
    std::vector<AudioPlayer*> m_loadWaiters;
};

} // namespace vesko
