#pragma once

#include <string>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ListenerList.h"

namespace vesko {

class ScriptFunctionHandle;

// The native side of the script class NativeVideo.
//
// Minimal version: there is no video view yet; a load reports "error" to its listeners and
// the properties are only kept. The full object replaces this file.
class NativeVideo : public CoreObject {
public:
    NativeVideo() = default;

    void load();
    void play() { }
    void pause() { }
    void addEventListener(const std::string& type, ScriptFunctionHandle* function);
    void removeEventListener(const std::string& type, ScriptFunctionHandle* function);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    float getVolume() const { return m_volume; }
    float getCurrentTime() const { return 0; }
    float getDuration() const { return 0; }
    const std::string* getSrc() const { return m_hasSrc ? &m_src : nullptr; }
    void setWidth(int width) { m_width = width; }
    void setHeight(int height) { m_height = height; }
    void setVolume(float volume) { m_volume = volume; }
    void setCurrentTime(float) { }
    void setSrc(const std::string& src)
    {
        m_src = src;
        m_hasSrc = true;
    }

private:
    ListenerList* listFor(const std::string& type);

    ListenerList m_canplay;
    ListenerList m_ended;
    ListenerList m_error;
    ListenerList m_waiting;
    std::string m_src;
    bool m_hasSrc { false };
    bool m_loaded { false };
    int m_width { 0 };
    int m_height { 0 };
    float m_volume { 1 };
};

} // namespace vesko
