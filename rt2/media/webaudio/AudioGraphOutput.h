#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vesko {
class OpenALAudioEngine;
}

namespace vesko::webaudio {

class AudioGraph;

// Plays an audio graph through the audio engine's OpenAL device: a thread of its own renders
// the graph block by block into a short queue of buffers on one OpenAL source, so the mix is
// recorded and paused with every other sound. Without a device the thread renders on the
// steady clock and throws the samples away, so that the graph's time (and its sources' ends)
// still pass.
//
// The thread waits for the engine's device without the main thread waiting for it. It runs
// while the context is running: `setRunning(false)` (suspend, close) and the engine's pause
// (background, interruption) stop the graph's clock. Made and destroyed on the main thread.
class AudioGraphOutput {
public:
    // Frames per OpenAL buffer and buffers queued: about 35 ms at 44.1 kHz ahead of the device.
    static constexpr int kBufferFrames = 512;
    static constexpr int kQueuedBuffers = 3;

    AudioGraphOutput(std::shared_ptr<AudioGraph> graph, OpenALAudioEngine* engine);
    ~AudioGraphOutput();
    AudioGraphOutput(const AudioGraphOutput&) = delete;
    AudioGraphOutput& operator=(const AudioGraphOutput&) = delete;

    void setRunning(bool running);
    bool isRunning() const { return m_running.load(); }
    // The engine paused (application pause, interruption) or resumed. Main thread.
    void setDevicePaused(bool paused);
    // The engine goes: the thread stops and lets go of its source. Main thread.
    void detach();

    // Whether the thread reached the device (false until it did, and without one).
    bool hasDevice() const { return m_hasDevice.load(); }
    // Wakes the thread and waits until it has refilled the queue once (tests that mix on a
    // loopback device move the graph along with it). False when the thread is not running.
    bool refillNow();

private:
    void run();
    bool waitFor(std::chrono::milliseconds time);

    std::shared_ptr<AudioGraph> m_graph;
    OpenALAudioEngine* m_engine;
    std::atomic<bool> m_running { true };
    std::atomic<bool> m_devicePaused { false };
    std::atomic<bool> m_hasDevice { false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_refilled;
    bool m_stop { false };
    bool m_woken { false };
    uint64_t m_passes { 0 };
    std::thread m_thread;
};

} // namespace vesko::webaudio
