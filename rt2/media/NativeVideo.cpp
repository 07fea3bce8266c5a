#include "rt2/media/NativeVideo.h"

#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/media/VideoView.h"
#include "rt2/script/bindings/media/MediaBindings.h"

namespace vesko {

NativeVideo::NativeVideo()
    : m_view(std::make_unique<VideoView>(this))
{
}

NativeVideo::~NativeVideo()
{
    m_canplay.clear();
    m_ended.clear();
    m_error.clear();
    m_waiting.clear();
    m_view.reset();
}

void NativeVideo::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, nativeVideoClass(), this);
}

ListenerList* NativeVideo::listFor(const std::string& type)
{
    if (type == "canplay")
        return &m_canplay;
    if (type == "ended")
        return &m_ended;
    if (type == "error")
        return &m_error;
    if (type == "waiting")
        return &m_waiting;
    return nullptr;
}

void NativeVideo::addEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->add(function, nullptr);
}

void NativeVideo::removeEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->remove(function, nullptr);
}

void NativeVideo::load()
{
    VideoHolder* holder = m_view->holder();
    if (!holder)
        return;
    const std::string path = m_src.value_or("");
    // Only the game's own files. Anything else is handed on as an empty path, which the player
    // reports as a failed item, as it would a missing file.
    if (!FileUtils::getInstance().isScriptPathAllowed(path)) {
        logPrint(LOG_ERROR, "Video:load refused a path outside the game: %s", path.c_str());
        holder->load("");
        return;
    }
    holder->load(path);
}

void NativeVideo::play()
{
    if (!m_loaded)
        return;
    if (VideoHolder* holder = m_view->holder())
        holder->playWithX(0, 0, m_width, m_height);
}

void NativeVideo::pause()
{
    if (VideoHolder* holder = m_view->holder())
        holder->pause();
}

float NativeVideo::getVolume() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getVolume() : 0;
}

void NativeVideo::setVolume(float volume)
{
    if (VideoHolder* holder = m_view->holder())
        holder->setVolume(volume);
}

float NativeVideo::getCurrentTime() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getCurrentTime() : 0;
}

void NativeVideo::setCurrentTime(float seconds)
{
    if (VideoHolder* holder = m_view->holder())
        holder->setCurrentTime(seconds);
}

float NativeVideo::getDuration() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getDuration() : 0;
}

void NativeVideo::onCanPlay()
{
    ObjectRef<NativeVideo> keep(this);
    m_loaded = true;
    m_canplay.dispatch(0, nullptr);
}

void NativeVideo::onEnded()
{
    ObjectRef<NativeVideo> keep(this);
    m_ended.dispatch(0, nullptr);
}

void NativeVideo::onError()
{
    ObjectRef<NativeVideo> keep(this);
    m_error.dispatch(0, nullptr);
}

} // namespace vesko
