#include "rt2/media/NativeAudio.h"

#include "rt2/core/object/ScriptValue.h"

namespace vesko {

NativeAudio::NativeAudio() = default;

NativeAudio::~NativeAudio()
{
    setCallbackObject(nullptr);
}

void NativeAudio::fire(const char* event)
{
    if (m_callbackObject)
        CoreObject::callScriptMethod(m_callbackObject, ScriptValue::Undefined, event, 0, nullptr);
}

void NativeAudio::load(const std::string& src)
{
    m_src = src;
    m_playing = false;
    onLoadError();
}

void NativeAudio::play()
{
    if (m_state == StateFailed)
        return;
    fire("onWaiting");
}

void NativeAudio::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    fire("onPause");
}

void NativeAudio::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    fire("onStop");
    m_pendingTime = 0;
    fire("onCanplay");
}

void NativeAudio::destroy()
{
    setCallbackObject(nullptr);
}

void NativeAudio::onLoadError()
{
    m_state = StateFailed;
    fire("onError");
}

void NativeAudio::setCallbackObject(CoreObject* object)
{
    if (object)
        object->scriptRetain();
    if (m_callbackObject)
        m_callbackObject->scriptRelease();
    m_callbackObject = object;
}

void NativeAudio::onSetTimeCallback(bool add)
{
    m_timeListeners += add ? 1 : -1;
    if (m_timeListeners < 0)
        m_timeListeners = 0;
}

void NativeAudio::setCurrentTime(float time)
{
    fire("onSeeking");
    m_pendingTime = time;
    fire("onSeeked");
}

} // namespace vesko
