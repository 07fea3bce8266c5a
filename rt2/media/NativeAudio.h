#pragma once

#include <memory>
#include <string>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"

namespace vesko {

class AudioEngine;
class AudioPlayer;

// The native side of the script class NativeAudio: one sound that a script loads from a file
// path, plays, pauses, stops, seeks and destroys. Progress goes to the methods "onCanplay" ...
// "onSeeked" of the callback object the script gives. Each object owns at most one player of
// the current audio engine, which calls back through dispatchEvent. Main thread.
class NativeAudio : public CoreObject {
public:
    enum State : int { StateNotLoaded = 0, StateLoaded = 2, StateFailed = 3 };
    // Event codes, the indexes of the method table.
    enum Event : int {
        EventCanplay = 0,
        EventEnd = 1,
        EventError = 2,
        EventTimeUpdate = 3,
        EventPlay = 4,
        EventPause = 5,
        EventStop = 6,
        EventWaiting = 7,
        EventSeeking = 8,
        EventSeeked = 9,
        // The sound is heard (after "onPlay", once it has a source and its data).
        EventPlaying = 10,
        // The sound's length is known: sent just before the "onCanplay" of a load.
        EventLoadedMetadata = 11,
    };
    static const char* eventMethod(int event);

    NativeAudio();
    ~NativeAudio() override;

    void load(const std::string& src);
    // Drops the current sound at once without any event, as a new source does before its
    // download, and leaves it paused; a play() that follows waits for the next load.
    void abort();
    void play();
    void pause();
    void stop();
    void destroy();
    void onLoadError();
    void setCallbackObject(CoreObject* handle);
    void onSetTimeCallback(bool add);
    // Queues an event of the table for scripts that report one of their own in order with
    // the object's other events.
    void queueEvent(int event) { fire(event); }

    float getDuration() const;
    float getCurrentTime() const;
    void setCurrentTime(float seconds);
    // The volume reads what was set, before loading too; the player plays it unless muted.
    float getVolume() const { return m_volume; }
    void setVolume(float volume);
    bool getMuted() const { return m_muted; }
    void setMuted(bool muted);
    bool getAutoplay() const { return m_autoplay; }
    void setAutoplay(bool autoplay) { m_autoplay = autoplay; }
    bool getLoop() const { return m_loop; }
    void setLoop(bool loop);
    bool getPaused() const { return !m_playing; }
    // The playback rate: the sound plays faster (and higher) by this factor; 0 holds it still.
    float getPlaybackRate() const { return m_playbackRate; }
    void setPlaybackRate(float rate);
    // Whether a rate other than 1 keeps the sound's pitch (true, as media elements start).
    bool getPreservesPitch() const { return m_preservesPitch; }
    void setPreservesPitch(bool preserves);
    float getBuffered() const { return 0; }

    // From the engine: an event of `player`, dropped unless it is this object's current one.
    void dispatchEvent(AudioPlayer* player, int event);
    // From the media system's update: calls the script method of a queued event.
    void deliverEvent(int event);

    int state() const { return m_state; }
    AudioPlayer* player() const { return m_player.get(); }

    void createScriptObject(JSContextRef context) override;

private:
    void startPlayback();
    void applyGain();
    // Starts the loaded sound from the pending time; "onPlaying" when it got a source.
    void startPlayer();
    // Queues the event for the media system's next update. A sound dropped for another (a load
    // over a loaded one, an abort) drops the events still queued, as a browser's load drops the
    // element's pending events: handlers that load again from several events then load once.
    void fire(int event);
    // Queues an event of the seek numbered `seek`, dropped if another seek began since.
    void fireForSeek(int event, unsigned seek);
    void enqueue(int event, unsigned seek);
    void dropPlayer();

    ScriptRef<CoreObject> m_callbackObject;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_playOnLoad { false };
    bool m_autoplay { false };
    bool m_loop { false };
    bool m_muted { false };
    bool m_playing { false };
    int m_state { StateNotLoaded };
    float m_pendingTime { 0 };
    float m_volume { 1 };
    float m_playbackRate { 1 };
    bool m_preservesPitch { true };
    float m_duration { 0 };
    int m_timeUpdateListeners { 0 };
    unsigned m_seek { 0 };
    unsigned m_sound { 0 }; // counts the sounds dropped for another
};

} // namespace vesko
