#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vesko {

class AudioCache;
class AudioPlayer;
class NativeAudio;

// The audio engine as the script audio objects and the media system see it. The flags are
// shared by every implementation; OpenALAudioEngine is the one there is. Main thread.
class AudioEngine {
public:
    // Events sent to a player's owner (codes of NativeAudio's event table).
    enum Event : int { EventLoaded = 0, EventEnded = 1, EventFailed = 2, EventTimeUpdate = 3 };

    AudioEngine() = default;
    virtual ~AudioEngine() = default;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // A new, halted player whose events go to `owner`. The owner keeps it.
    virtual std::unique_ptr<AudioPlayer> createPlayer(NativeAudio* owner) = 0;
    // Registers `player` for the load result of `path` and returns the path's cache (decoding
    // starts at the next update for a new path). Null for a null player.
    virtual AudioCache* loadAudio(const std::string& path, AudioPlayer* player) = 0;
    // Reports a failed load to the player's owner at the next update, without decoding (a path
    // the game may not read).
    virtual void rejectLoad(AudioPlayer* player) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Once per frame: finished sounds, decoding and load results, then the events.
    virtual void update(float dt) = 0;
    virtual size_t getMemoryUsage() const = 0;
    virtual void handleInterruption(bool began) = 0;

    bool isPaused() const { return m_paused; }
    bool playersPaused() const { return m_playersPaused; }
    bool pausedByInterruption() const { return m_pausedByInterruption; }

protected:
    bool m_paused { false };
    // A pause in the package mode paused at least one script audio object.
    bool m_playersPaused { false };
    bool m_pausedByInterruption { false };
};

} // namespace vesko
