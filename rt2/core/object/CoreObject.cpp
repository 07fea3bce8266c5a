#include "rt2/core/object/CoreObject.h"

#include <cstdlib>

#include "platform/sys/Verify.h"
#include "rt2/script/ScriptWrappers.h"

namespace vesko {

CoreObject::~CoreObject()
{
    // Only reachable without a binding reference (the binding holds one), so this only cuts
    // the tie; it must not drop a reference of an object already being destroyed.
    if (m_scriptObject)
        ScriptWrapperRegistry::detach(this);
    s_liveCount.fetch_sub(1, std::memory_order_relaxed);
}

void CoreObject::createScriptObject(JSContextRef)
{
}

void CoreObject::release()
{
    VESKO_VERIFY(m_refCount > 0);
    if (--m_refCount == 0)
        delete this;
}

CoreObject* CoreObject::scriptRetain()
{
    // Counted first: protecting may settle finalized wrappers, which drops references.
    ++m_refCount;
    if (m_scriptRefCount++ == 0 && m_scriptObject)
        protectScriptObject();
    return this;
}

void CoreObject::scriptRelease()
{
    VESKO_VERIFY(m_scriptRefCount > 0);
    if (m_scriptRefCount-- == 1 && m_scriptObject)
        unprotectScriptObject();
    release();
}

void CoreObject::setScriptObject(JSGlobalContextRef context, JSObjectRef object)
{
    m_scriptContext = context;
    m_scriptObject = object;
}

void CoreObject::clearScriptObject()
{
    m_scriptContext = nullptr;
    m_scriptObject = nullptr;
}

} // namespace vesko
