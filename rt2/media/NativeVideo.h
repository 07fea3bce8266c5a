#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ListenerList.h"

namespace vesko {

class NativeAudio;
class ScriptFunctionHandle;
class VideoView;

// The native side of the script class NativeVideo: a video file that a script loads from a
// local path and plays full screen in the platform's player, with listeners for "canplay",
// "ended", "error", "waiting" (nothing raises it), "play", "pause", "playing" and "timeupdate".
// The events the object raises itself are queued and delivered by the media system's update.
// Main thread.
class NativeVideo : public CoreObject {
public:
    NativeVideo();
    ~NativeVideo() override;

    void load();
    // Only once the video can play.
    void play();
    void pause();
    void addEventListener(const std::string& type, ScriptFunctionHandle* function);
    void removeEventListener(const std::string& type, ScriptFunctionHandle* function);

    bool getPaused() const { return m_paused; }
    bool getLoop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    bool getMuted() const { return m_muted; }
    void setMuted(bool muted);
    int getVideoWidth() const;
    int getVideoHeight() const;
    // 0 until the video can play, then 4 (all of it is at hand).
    int getReadyState() const { return m_loaded ? 4 : 0; }
    // The sound track's player (tests).
    NativeAudio* sound() const { return m_sound.get(); }
    // The current picture (videoWidth × videoHeight RGBA, top row first); false without one.
    bool readPicture(std::vector<uint8_t>& rgba) const;
    // Changes with every new picture; 0 while there is none.
    double getPictureSerial() const;
    // From the media system's update while playing: "timeupdate" every 0.25 s of play.
    void tick();

    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    float getVolume() const;
    void setVolume(float volume);
    float getCurrentTime() const;
    void setCurrentTime(float seconds);
    float getDuration() const;
    const std::optional<std::string>& getSrc() const { return m_src; }
    void setSrc(std::string src) { m_src = std::move(src); }

    bool isLoaded() const { return m_loaded; }
    VideoView* view() const { return m_view.get(); }

    // From the video view.
    void onCanPlay();
    // The item played to its end, or (dismissed) its screen was closed before.
    void onEnded(bool dismissed = false);
    void onError();

    void createScriptObject(JSContextRef context) override;

private:
    ListenerList* listFor(const std::string& type);
    // Queues the listeners of `list` for the media system's next update.
    void fire(ListenerList NativeVideo::*list);
    void setPlaying(bool playing);
    void playSound();

    ListenerList m_canplay;
    ListenerList m_ended;
    ListenerList m_error;
    ListenerList m_waiting;
    ListenerList m_play;
    ListenerList m_pause;
    ListenerList m_playing;
    ListenerList m_timeupdate;
    std::unique_ptr<VideoView> m_view;
    // The video's sound track, played through the audio engine beside the pictures (loaded
    // when the item is ready and has one).
    ObjectRef<NativeAudio> m_sound;
    std::string m_soundPath; // the file whose sound track loads when it is ready
    std::optional<std::string> m_src;
    bool m_loaded { false };
    bool m_paused { true };
    bool m_loop { false };
    bool m_muted { false };
    float m_reportedTime { 0 };
    int m_width { 0 };
    int m_height { 0 };
};

} // namespace vesko
