/*
 * Sets up and tears down the shared 2D context: construction attaches a 4 x 4 placeholder texture
 * to the context's framebuffer, release deletes the object with its last reference, and
 * destruction frees the texture before the context.
 */
#include "rt2/core/gl/Shared2dContext.h"

#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLCheck.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

constexpr int kPlaceholderSize = 4;

} // namespace

Shared2dContext::Shared2dContext(std::unique_ptr<GLContext> context)
    : m_context(std::move(context))
{
    // With no context nothing is created; the texture id stays 0 and the destructor returns at
    // once.
    if (!m_context)
        return;
    m_context->makeCurrent();
    GLState::activeTexture(GL_TEXTURE0);
    m_placeholderTexture = GL_CHECK(GLState::genTexture());
    GLState::bindTexture(GL_TEXTURE_2D, m_placeholderTexture);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLState::texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, kPlaceholderSize, kPlaceholderSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_context->getFramebuffer());
    GLState::framebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_placeholderTexture, 0);
    // The context's size and stencil buffer are made to match the attached texture's 4 x 4.
    m_context->setSize(kPlaceholderSize, kPlaceholderSize);
    m_context->resizeStencilBuffer(kPlaceholderSize, kPlaceholderSize);
}

void Shared2dContext::release()
{
    if (--m_refCount == 0)
        delete this;
}

Shared2dContext::~Shared2dContext()
{
    if (!m_context)
        return;
    // The texture is deleted with its own context current, before that context is destroyed.
    m_context->makeCurrent();
    if (m_placeholderTexture)
        GLState::deleteTexture(m_placeholderTexture);
    m_context.reset();
}

} // namespace vesko
