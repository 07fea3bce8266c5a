#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES3/gl3.h>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class EAGLLayer;

enum class EAGLRenderingAPI { OpenGLES2 = 2 };

// Contexts created in one share group see each other's textures, buffers, shaders and
// renderbuffers. The group lives as long as any of its contexts.
class EAGLSharegroup {
public:
    EAGLSharegroup() = default;
    EAGLSharegroup(const EAGLSharegroup&) = delete;
    EAGLSharegroup& operator=(const EAGLSharegroup&) = delete;

private:
    friend class EAGLContext;
    std::mutex m_mutex;
    // Live EGL contexts of the group; a new context shares with any of them.
    std::vector<EGLContext> m_members;
};

// An OpenGL ES 2 rendering context: one EGL context without a surface, current per thread.
class EAGLContext {
public:
    // A context in the given share group, or in a new group when sharegroup is null.
    // isValid() tells whether EGL made the context.
    explicit EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup = nullptr);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    bool isValid() const { return m_context != EGL_NO_CONTEXT; }
    EAGLRenderingAPI api() const { return m_api; }
    const std::shared_ptr<EAGLSharegroup>& sharegroup() const { return m_sharegroup; }
    EGLContext eglContext() const { return m_context; }

    // Makes the context current on the calling thread; null releases the thread's current
    // context. False when EGL refuses (an invalid context counts as a refusal).
    static bool setCurrent(EAGLContext* context);
    static EAGLContext* current();

    // Gives the renderbuffer bound to target RGBA8 storage of the layer's pixel size, and
    // binds the layer to it so that presentRenderbuffer shows it. False for a size of 0 or
    // above GL_MAX_RENDERBUFFER_SIZE, or when this context is not current.
    bool renderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& layer);

    // Presents the renderbuffer bound to target on the layer its storage came from. False
    // when no layer's storage is bound or this context is not current.
    // A present also bounds how far the caller runs ahead of the rasteriser: once more than
    // kFramesInFlight presented frames are unfinished, it waits for the oldest to be drawn.
    bool presentRenderbuffer(GLenum target);

    // Presented frames that GL may still be drawing (at most kFramesInFlight after a present).
    static constexpr size_t kFramesInFlight = 2;
    size_t framesInFlight() const { return m_frameFences.size(); }

private:
    EAGLRenderingAPI m_api;
    std::shared_ptr<EAGLSharegroup> m_sharegroup;
    EGLContext m_context { EGL_NO_CONTEXT };
    // Renderbuffers whose storage came from a layer. Renderbuffer names belong to the share
    // group, but a layer is presented through the context that allocated it, as on a device.
    std::vector<std::pair<GLuint, std::weak_ptr<EAGLLayer>>> m_layerStorage;
    // One fence per presented frame not yet known to be drawn, oldest first.
    std::deque<GLsync> m_frameFences;

    void paceFrames();
    void dropFrameFences();
};

} // namespace platform
