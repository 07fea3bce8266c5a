#include "platform/gl/EAGLContext.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>
#include <algorithm>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "platform/sys/FrameTrace.h"

namespace platform {

namespace {

thread_local EAGLContext* t_current = nullptr;

} // namespace

EAGLContext::EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup)
    : m_api(api)
    , m_sharegroup(sharegroup ? std::move(sharegroup) : std::make_shared<EAGLSharegroup>())
{
    EGLDisplay display = glDisplay();
    if (display == EGL_NO_DISPLAY)
        return;
    std::lock_guard lock(m_sharegroup->m_mutex);
    EGLContext shareWith = m_sharegroup->m_members.empty() ? EGL_NO_CONTEXT : m_sharegroup->m_members.front();
    // The first context of a new share group may be the one made while the display came up.
    if (shareWith == EGL_NO_CONTEXT)
        m_context = takeEarlyGLContext();
    if (m_context == EGL_NO_CONTEXT)
        m_context = createGLContext(shareWith);
    if (m_context != EGL_NO_CONTEXT)
        m_sharegroup->m_members.push_back(m_context);
}

EAGLContext::~EAGLContext()
{
    if (t_current == this) {
        dropFrameFences();
        setCurrent(nullptr);
    }
    if (m_context == EGL_NO_CONTEXT)
        return;
    {
        std::lock_guard lock(m_sharegroup->m_mutex);
        auto& members = m_sharegroup->m_members;
        members.erase(std::remove(members.begin(), members.end(), m_context), members.end());
    }
    // A context still current on another thread is destroyed by EGL once released there.
    eglDestroyContext(glDisplay(), m_context);
}

bool EAGLContext::setCurrent(EAGLContext* context)
{
    // Nothing can be current before the display was asked for: releasing then must not wait
    // for a display still coming up.
    if (!context && !glDisplayRequested()) {
        t_current = nullptr;
        return true;
    }
    EGLDisplay display = glDisplay();
    if (!context) {
        t_current = nullptr;
        return display == EGL_NO_DISPLAY
            || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    if (!context->isValid())
        return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->m_context) != EGL_TRUE)
        return false;
    t_current = context;
    return true;
}

EAGLContext* EAGLContext::current()
{
    return t_current;
}

bool EAGLContext::renderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& layer)
{
    if (!layer || t_current != this || target != GL_RENDERBUFFER)
        return false;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    int width = layer->pixelWidth();
    int height = layer->pixelHeight();
    if (renderbuffer == 0 || width <= 0 || height <= 0 || width > maxSize || height > maxSize)
        return false;

    glRenderbufferStorage(target, GL_RGBA8_OES, width, height);
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    if (storedWidth != width || storedHeight != height)
        return false;

    // One layer shows one renderbuffer; one renderbuffer feeds one layer.
    auto& storage = m_layerStorage;
    storage.erase(std::remove_if(storage.begin(), storage.end(),
                      [&](const auto& entry) {
                          return entry.first == static_cast<GLuint>(renderbuffer) || entry.second.expired()
                              || entry.second.lock() == layer;
                      }),
        storage.end());
    storage.emplace_back(static_cast<GLuint>(renderbuffer), layer);
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target)
{
    if (t_current != this || target != GL_RENDERBUFFER)
        return false;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    auto entry = std::find_if(m_layerStorage.begin(), m_layerStorage.end(),
        [&](const auto& item) { return item.first == static_cast<GLuint>(renderbuffer); });
    if (renderbuffer == 0 || entry == m_layerStorage.end())
        return false;
    std::shared_ptr<EAGLLayer> layer = entry->second.lock();
    if (!layer)
        return false;
    GLint width = 0;
    GLint height = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
    layer->present(static_cast<GLuint>(renderbuffer), width, height);
    paceFrames();
    return true;
}

// A present only flushes, and GL's rasteriser works through what it was given at its own pace:
// unbounded, a heavy page would finish frames seconds before they are drawn, so that the screen,
// touches and animation-frame times lag behind the script. As browsers do, one fence marks each
// presented frame, and the next present waits while more than kFramesInFlight are unfinished.
void EAGLContext::paceFrames()
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    {
        frametrace::Span span("present-flush");
        glFlush();
    }
    if (fence)
        m_frameFences.push_back(fence);
    // Frames found finished are let go without waiting.
    while (!m_frameFences.empty()) {
        const bool over = m_frameFences.size() > kFramesInFlight;
        frametrace::Span span(over ? "present-wait" : "present-poll");
        const GLenum status = glClientWaitSync(m_frameFences.front(), 0, over ? GL_TIMEOUT_IGNORED : 0);
        if (status == GL_TIMEOUT_EXPIRED)
            break;
        // Signalled, or a lost context (GL_WAIT_FAILED): either way nothing more to wait for.
        glDeleteSync(m_frameFences.front());
        m_frameFences.pop_front();
    }
}

void EAGLContext::dropFrameFences()
{
    for (GLsync fence : m_frameFences)
        glDeleteSync(fence);
    m_frameFences.clear();
}

} // namespace platform
