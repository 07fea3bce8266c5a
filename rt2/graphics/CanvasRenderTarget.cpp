/*
 * Manages one canvas's colour texture and its attachment to the shared 2D context's framebuffer
 * and stencil renderbuffer. resize only records a clamped size and marks the target dirty. bind
 * calls rebuild, which reallocates the texture, attaches it and clears it after a size change;
 * otherwise bind just re-attaches the texture and stencil. The shared context records which target
 * is bound, and the destructor and releaseColorTexture check that record before unbinding or
 * detaching. The framebuffer and stencil renderbuffer are deleted only when they are not the
 * shared context's own.
 */
#include "rt2/graphics/CanvasRenderTarget.h"

#include <algorithm>
#include <utility>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

CanvasRenderTarget::CanvasRenderTarget(NativeContext* context, Shared2dContext* shared, int id)
    : m_nativeContext(context)
    , m_shared(shared)
    , m_glContext(shared ? shared->glContext() : nullptr)
    , m_id(id)
{
    // Without a shared context the handles stay 0 and rebuild and bind do nothing.
    if (m_glContext) {
        // Starts on the shared framebuffer and stencil, so every canvas draws through the same
        // objects.
        m_framebuffer = m_glContext->getFramebuffer();
        m_stencilRenderbuffer = m_glContext->getStencilRenderbuffer();
    }
}

CanvasRenderTarget::~CanvasRenderTarget()
{
    if (!m_glContext)
        return;
    m_glContext->makeCurrent();
    // Checked before anything is freed. For the bound target, the framebuffer binding goes back to
    // 0 and the shared record is cleared at the end, so the shared context keeps no pointer to a
    // deleted target.
    bool bound = m_shared->boundTarget() == this;
    if (m_framebuffer) {
        if (bound)
            GLState::bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer != m_glContext->getFramebuffer())
            GLState::deleteFramebuffer(m_framebuffer);
        if (m_colorTexture)
            GLState::deleteTexture(m_colorTexture);
        if (m_stencilRenderbuffer && m_stencilRenderbuffer != m_glContext->getStencilRenderbuffer())
            GLState::deleteRenderbuffer(m_stencilRenderbuffer);
    }
    if (bound)
        m_shared->setBoundTarget(nullptr);
}

void CanvasRenderTarget::resize(int width, int height)
{
    if (width < 0 || height < 0)
        return;
    // A limit of 0 (no context) skips the clamp. With a limit of 4096, resize(5000, 100) logs a
    // warning and becomes 4096 × 100.
    int limit = m_glContext ? m_glContext->maxTextureSize() : 0;
    if (limit > 0 && (width > limit || height > limit)) {
        logPrint(LOG_WARNING, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", width,
            height, limit);
        width = std::min(width, limit);
        height = std::min(height, limit);
    }
    // Keeps the texture storage from being empty: resize(0, 0) yields 1 × 1.
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    // The same size keeps the contents. Only a change marks the target dirty, which the next bind
    // turns into a rebuild and clear.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_dirty = true;
    }
}

bool CanvasRenderTarget::rebuild()
{
    if (!m_dirty || !m_glContext)
        return false;
    // Zero only when the shared context had no framebuffer.
    if (m_framebuffer == 0)
        m_framebuffer = GLState::genFramebuffer();

    GLState::activeTexture(GL_TEXTURE0);
    // A new texture gets linear filtering and edge clamping once. An existing or adopted one keeps
    // its own parameters.
    if (m_colorTexture == 0) {
        m_colorTexture = GLState::genTexture();
        GLState::bindTexture(GL_TEXTURE_2D, m_colorTexture);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        GLState::bindTexture(GL_TEXTURE_2D, m_colorTexture);
    }

    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Fresh storage with no data at the current size replaces whatever the texture held.
    platform::glApi.texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLState::bindTexture(GL_TEXTURE_2D, 0);

    // Zero only when the shared context has no stencil renderbuffer, and the one made here is
    // deleted by the destructor.
    if (m_stencilRenderbuffer == 0)
        m_stencilRenderbuffer = GLState::genRenderbuffer();
    if (m_stencilRenderbuffer == m_glContext->getStencilRenderbuffer()) {
        // The shared stencil storage is sized through its context, which keeps the size on
        // record and skips a resize to the size it holds. Sized here behind its back, the next
        // canvas of the recorded size would keep this one's storage, and a framebuffer is no
        // larger than its smallest attachment: its drawing and copies would be cut to it.
        m_glContext->setSize(m_width, m_height);
        m_glContext->resizeStencilBuffer(m_width, m_height);
    } else {
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_stencilRenderbuffer);
        GLState::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_width, m_height);
        GLState::framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
    }

    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture, 0);

    GLState::viewport(0, 0, m_width, m_height);
    // An incomplete framebuffer is only logged. The clear and the dirty reset still happen, so no
    // retry comes before the next size change.
    GLenum status = platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        logPrint(LOG_ERROR, "Failed to make complete framebuffer object 0x%X", status);

    // A resized canvas starts transparent.
    GLState::clearColor(0, 0, 0, 0);
    GLState::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_dirty = false;
    // True tells bind that binding, attachments and viewport are already in place.
    return true;
}

void CanvasRenderTarget::adoptColorTexture(GLuint texture)
{
    // Adopting the current texture again changes nothing. Otherwise the old texture is deleted,
    // and dirty makes the next bind size the new one to this target and clear it.
    if (texture == m_colorTexture)
        return;
    if (m_colorTexture)
        GLState::deleteTexture(m_colorTexture);
    m_colorTexture = texture;
    m_dirty = true;
}

GLuint CanvasRenderTarget::releaseColorTexture()
{
    // std::exchange leaves 0, so the destructor no longer deletes this texture and rebuild
    // generates a fresh one.
    const GLuint texture = std::exchange(m_colorTexture, 0);
    if (texture && m_glContext && m_framebuffer && m_shared->boundTarget() == this) {
        // Not left attached to the shared framebuffer: the new owner may delete it at any time.
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    m_dirty = true;
    return texture;
}

void CanvasRenderTarget::bind()
{
    // A rebuild has already bound, attached and set the viewport. Without a context there is
    // nothing to bind.
    if (rebuild() || !m_glContext)
        return;
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Re-attached on every bind because the framebuffer is shared: the canvas bound last left its
    // own texture attached.
    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture, 0);
    if (m_stencilRenderbuffer == m_glContext->getStencilRenderbuffer()) {
        // The shared stencil storage follows the canvas being drawn.
        m_glContext->setSize(m_width, m_height);
        m_glContext->resizeStencilBuffer(m_width, m_height);
    } else {
        GLState::framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
    }
    GLState::viewport(0, 0, m_width, m_height);
}

} // namespace vesko
