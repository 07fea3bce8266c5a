#pragma once

#include <cstdint>
#include <memory>

namespace vesko {
class AudioEngine;
}

// Watches the audio session's interruptions and the application's return to the foreground for
// the audio engine. An interruption that ends while the application is in the background is
// held until the application is active again. Main thread.
class VeskoAudioEngineSessionHandler {
public:
    static std::shared_ptr<VeskoAudioEngineSessionHandler> initWithAudioEngine(vesko::AudioEngine* engine);
    ~VeskoAudioEngineSessionHandler();

    // Stops watching; the engine is not called any more.
    void destroy();

    bool resumeOnBecomingActive() const { return m_resumeOnBecomingActive; }

private:
    VeskoAudioEngineSessionHandler() = default;
    void handleInterruption(int type);
    void handleBecameActive();

    vesko::AudioEngine* m_engine { nullptr };
    bool m_resumeOnBecomingActive { false };
    uint64_t m_interruptionToken { 0 };
    uint64_t m_activeToken { 0 };
};
