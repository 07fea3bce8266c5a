#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/RunMode.h"

namespace vesko {

class AudioEngine;
class NativeVideo;

// The native context's audio system: it makes the audio engine and passes the frame update,
// pause and resume on to it. The script audio objects reach the engine of the current media
// system. The engine, and with it the audio device, is made on first use: a page that never
// plays a sound opens no device. Main thread.
class MediaSystem {
public:
    // What the media system needs from the runtime above it (installed with the runtime's hooks;
    // tests install what they need).
    struct Host {
        // Sends a device-wide event ("RTGlobalEvent" with this command and no data) to scripts.
        std::function<void(std::string_view command)> sendGlobalEvent;
        // In the package-with-page mode: the disk path of a source that lies inside a package,
        // extracted first ("" when extraction failed); nullopt when it is not in a package.
        std::function<std::optional<std::string>(const std::string& source)> packagedFilePath;
    };
    static void setHost(Host host);
    static const Host& host();

    explicit MediaSystem(RunMode runMode);
    ~MediaSystem();
    MediaSystem(const MediaSystem&) = delete;
    MediaSystem& operator=(const MediaSystem&) = delete;

    // The media system of the current native context, or null.
    static MediaSystem* current();

    // Ready for the engine to be made on first use; true.
    bool init();
    // The engine's update, then the media events queued before it began. Events queued by
    // their own handlers wait for the next update, so a handler that seeks or plays again
    // cannot re-enter itself.
    void update(float dt);
    // Queues a media event for the next update (as a browser queues them); `deliver` holds
    // what it needs alive.
    void queueEvent(std::function<void()> deliver);
    // Delivers the events queued so far (the update's second half).
    void deliverAudioEvents();
    size_t queuedAudioEvents() const { return m_audioEvents.size(); }

    // Videos that are playing: each update gives them their time updates.
    void watchVideo(NativeVideo* video);
    void unwatchVideo(NativeVideo* video);
    void pause();
    void resume();

    // The audio engine, made (with its device) on the first call; it starts paused when the
    // system is paused.
    AudioEngine* engine();
    // The engine when it was made already; null otherwise.
    AudioEngine* madeEngine() const { return m_engine.get(); }
    // Whether the system is paused (whether or not its engine was made).
    bool isPaused() const { return m_paused; }
    RunMode runMode() const { return m_runMode; }

private:
    RunMode m_runMode;
    std::unique_ptr<AudioEngine> m_engine;
    bool m_paused { false };
    std::vector<std::function<void()>> m_audioEvents;
    std::vector<NativeVideo*> m_videos;
};

} // namespace vesko
