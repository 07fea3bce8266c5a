/*
 * Switches to the runtime's EAGL context on entry and back on exit; exit records whatever is
 * current as the runtime's, so a context the runtime switched to is the one re-entered next.
 */
#include "rt2/iOS/EAGLContextScope.h"

#include "platform/gl/EAGLContext.h"

EAGLContextScope::EAGLContextScope()
    : m_otherContext(platform::EAGLContext::current())
{
}

void EAGLContextScope::enterNativeContext()
{
    m_otherContext = platform::EAGLContext::current();
    if (m_otherContext != m_myContext)
        platform::EAGLContext::setCurrent(m_myContext);
}

void EAGLContextScope::exitNativeContext()
{
    m_myContext = platform::EAGLContext::current();
    platform::EAGLContext::setCurrent(m_otherContext);
}
