#pragma once

#include <memory>
#include <optional>
#include <string>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ListenerList.h"

namespace vesko {

class ScriptFunctionHandle;
class VideoView;

// The native side of the script class NativeVideo: a video file that a script loads from a
// local path and plays full screen in the platform's player, with listeners for "canplay",
// "ended", "error" and "waiting" (nothing raises "waiting"). Main thread.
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
    void onEnded();
    void onError();

    void createScriptObject(JSContextRef context) override;

private:
    ListenerList* listFor(const std::string& type);

    ListenerList m_canplay;
    ListenerList m_ended;
    ListenerList m_error;
    ListenerList m_waiting;
    std::unique_ptr<VideoView> m_view;
    std::optional<std::string> m_src;
    bool m_loaded { false };
    int m_width { 0 };
    int m_height { 0 };
};

} // namespace vesko
