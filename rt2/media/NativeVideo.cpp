#include "rt2/media/NativeVideo.h"

namespace vesko {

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

void NativeVideo::load()
{
    m_error.dispatch(0, nullptr);
}

void NativeVideo::addEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->add(function, this);
}

void NativeVideo::removeEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->remove(function, this);
}

} // namespace vesko
