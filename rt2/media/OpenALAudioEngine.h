#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/SerialQueue.h"
#include "rt2/core/AsyncTaskLane.h"
#include "rt2/core/RunMode.h"
#include "rt2/media/AudioCallbackQueue.h"
#include "rt2/media/AudioEngine.h"

class VeskoAudioEngineSessionHandler;

namespace vesko {

namespace webaudio {
class AudioGraphOutput;
}

// The audio engine over OpenAL: a pool of 24 sources shared by every player, one decoded cache
// per path shared by the players of that path, static sounds played from one buffer and long
// ones streamed in 100 ms blocks by a thread per playing player. Load results and events run on
// the main thread from the frame update. The device, its context and the source pool are made on
// a thread of their own (opening OpenAL and its mixer costs several milliseconds): what needs
// them waits for that thread, so a page that creates its sounds spends no frame on it. Main
// thread, apart from the stream threads (see AudioPlayer) and the device thread.
class OpenALAudioEngine : public AudioEngine {
public:
    static constexpr int kSourcePoolSize = 24;

    // Lets a worker put decoded samples into an OpenAL buffer of the engine's device in the
    // engine's context, made current on that thread alone. The engine clears the context
    // under the lock before it goes, so a worker that still holds this uploads nothing.
    //
    // A decoding worker in the scheduler's idle class hands its upload to `queue` and waits:
    // OpenAL holds its buffer list's lock (which the page's thread takes to start a sound) while
    // it copies the samples in, and a holder in the idle class, preempted on a busy machine, kept
    // the page's thread waiting in alSourcei for 35 ms (a sound started while others loaded).
    // The queue's thread runs at the page's priority (made by the device's thread, which the main
    // thread made), so a holder there is given a processor as soon as any other thread would be.
    struct WorkerUpload {
        std::mutex mutex;
        ALCcontext* context { nullptr };
        ALCboolean(ALC_APIENTRY* setThreadContext)(ALCcontext*) { nullptr };
        ALCcontext*(ALC_APIENTRY* getThreadContext)() { nullptr };
        std::unique_ptr<platform::SerialQueue> queue;
    };

    explicit OpenALAudioEngine(RunMode runMode);
    ~OpenALAudioEngine() override;

    std::unique_ptr<AudioPlayer> createPlayer(NativeAudio* owner) override;
    AudioCache* loadAudio(const std::string& path, AudioPlayer* player) override;
    void rejectLoad(AudioPlayer* player) override;
    void pause() override;
    void resume() override;
    void update(float dt) override;
    size_t getMemoryUsage() const override;
    void handleInterruption(bool began) override;

    RunMode runMode() const { return m_runMode; }
    // Whether the device thread is done (with a device or without one); never waits. Until it
    // is, loads stay unfinished (so no sound starts), and a pause or an interruption is applied
    // to the device once it is up.
    bool deviceReady() const;
    // These wait for the device to be up (the main thread calls them once deviceReady()).
    bool hasDevice() const { return context() != nullptr; }
    ALCcontext* context() const;
    int sourceCount() const;
    int sourcesInUse() const;
    size_t cacheCount() const { return m_caches.size(); }

    // ---- For the players ----
    AudioCallbackQueue& callbackQueue() { return m_callbackQueue; }
    // The first free pool source, marked in use; 0 when all are taken.
    ALuint takeSource();
    void returnSource(ALuint source);
    AudioCache* findCache(const std::string& path) const;
    // A cache whose file a worker decodes: the update takes the result over when it is done.
    void watchDecode(AudioCache* cache) { m_decoding.push_back(cache); }
    // Where the caches' decodes run: on the task system's workers, as many at once as leave a
    // processor to the main thread (the rest wait their turn).
    AsyncTaskLane& decodeLane() { return m_decodeLane; }
    size_t decodingCount() const { return m_decoding.size(); }
    // What a worker uploads through once the device is up: null when the device cannot take
    // uploads from other threads (the update uploads then). A worker may wait on it; the main
    // thread waits with the accessors above instead.
    const std::shared_future<std::shared_ptr<WorkerUpload>>& workerUpload() const
    {
        return m_workerUploadReady;
    }
    bool hasPlayer(const AudioPlayer* player) const { return m_players.count(player) != 0; }
    bool isActive(const AudioPlayer* player) const
    {
        return m_activePlayers.count(const_cast<AudioPlayer*>(player)) != 0;
    }
    void addActive(AudioPlayer* player) { m_activePlayers.insert(player); }
    void removeActive(AudioPlayer* player) { m_activePlayers.erase(player); }
    void forgetPlayer(AudioPlayer* player);
    // Sends `event` to the player's owner when the player still exists (the same player, not a
    // new one at the same address) and has an owner.
    void deliver(AudioPlayer* player, uint64_t serial, int event);

    // Wakes every stream thread at once instead of at its next 75 ms poll (tests that mix on a
    // loopback device move the threads along with it).
    void wakeStreamThreads();

    // The audio graphs playing through the device: paused and resumed with the engine, and
    // detached before the device goes.
    void addGraphOutput(webaudio::AudioGraphOutput* output) { m_graphOutputs.insert(output); }
    void removeGraphOutput(webaudio::AudioGraphOutput* output) { m_graphOutputs.erase(output); }

    // Session set-up: ambient category, then active.
    void setupAudioSession();

    // For tests: runs on the device thread before it opens the device, so that a test can hold
    // the opening while the main thread goes on. Empty removes it.
    static void setDeviceOpenHookForTesting(std::function<void()> hook);

private:
    struct PoolSlot {
        ALuint source { 0 };
        bool inUse { false };
    };
    struct PendingEvent {
        AudioPlayer* player;
        uint64_t serial;
        int event;
    };

    // On the device thread: opens the device, makes the context and the source pool.
    void openDevice();
    // Waits for the device thread once; from then on the device members are the main thread's.
    void waitForDevice() const;
    // Once the device is up: suspends it when the engine was paused before; false until then.
    bool settleDevice();

    RunMode m_runMode;
    std::unordered_set<const AudioPlayer*> m_players;
    std::unordered_set<AudioPlayer*> m_activePlayers;
    std::unordered_set<webaudio::AudioGraphOutput*> m_graphOutputs;
    AudioCallbackQueue m_callbackQueue;
    bool m_sourceZeroSeen { false };
    int m_sourceCount { 0 };
    std::array<PoolSlot, kSourcePoolSize> m_sourcePool {};
    std::unordered_map<std::string, std::unique_ptr<AudioCache>> m_caches;
    std::vector<AudioCache*> m_decoding;
    std::shared_ptr<WorkerUpload> m_workerUpload;
    std::promise<std::shared_ptr<WorkerUpload>> m_workerUploadPromise;
    std::shared_future<std::shared_ptr<WorkerUpload>> m_workerUploadReady;
    mutable std::thread m_deviceThread;
    std::atomic<bool> m_deviceOpened { false };
    bool m_deviceSettled { false };
    AsyncTaskLane m_decodeLane { AsyncTaskLane::backgroundLimit() };
    std::shared_ptr<VeskoAudioEngineSessionHandler> m_sessionHandler;
    ALCdevice* m_device { nullptr };
    ALCcontext* m_context { nullptr };
    uint64_t m_nextSerial { 1 };
};

} // namespace vesko
