#pragma once

#include <string>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

// The native side of the script class NativeAudio.
//
// Minimal version: there is no audio engine yet, so every load fails at once ("onError") and
// the object only keeps its properties. The full object replaces this file.
class NativeAudio : public CoreObject {
public:
    enum State { StateNone = 0, StateLoaded = 2, StateFailed = 3 };

    NativeAudio();
    ~NativeAudio() override;

    void load(const std::string& src);
    void play();
    void pause();
    void stop();
    void destroy();
    void onLoadError();
    void setCallbackObject(CoreObject* object);
    void onSetTimeCallback(bool add);

    float getDuration() const { return 0; }
    float getCurrentTime() const { return m_pendingTime; }
    float getVolume() const { return 1; }
    bool getAutoplay() const { return m_autoplay; }
    bool getLoop() const { return m_loop; }
    bool getPaused() const { return !m_playing; }
    float getBuffered() const { return 0; }
    void setCurrentTime(float time);
    void setVolume(float volume) { m_volume = volume; }
    void setAutoplay(bool autoplay) { m_autoplay = autoplay; }
    void setLoop(bool loop) { m_loop = loop; }

    int state() const { return m_state; }
    int timeListenerCount() const { return m_timeListeners; }

private:
    void fire(const char* event);

    CoreObject* m_callbackObject { nullptr };
    bool m_autoplay { false };
    bool m_loop { false };
    bool m_playing { false };
    int m_state { StateNone };
    float m_pendingTime { 0 };
    float m_volume { -1 };
    int m_timeListeners { 0 };
    std::string m_src;
};

} // namespace vesko
