#include "rt2/core/object/ScriptHandle.h"

#include "rt2/script/ScriptHandles.h"

namespace vesko {

ScriptHandle* ScriptHandle::s_head = nullptr;

ScriptHandle::ScriptHandle()
{
    // The base constructor gave the creator its reference; the held value counts as a script
    // holder from the start.
    setHandleScriptCount(1);
    m_next = s_head;
    if (s_head)
        s_head->m_prev = this;
    s_head = this;
}

ScriptHandle::~ScriptHandle()
{
    setHandleScriptCount(0);
    if (m_prev)
        m_prev->m_next = m_next;
    else if (s_head == this)
        s_head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
}

void ScriptHandle::releaseAll()
{
    for (ScriptHandle* handle = s_head; handle; handle = handle->m_next)
        handle->releaseScriptValue();
    clearScriptHandleMap();
}

} // namespace vesko
