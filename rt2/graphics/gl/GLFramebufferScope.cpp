/*
 * When the scope ends, restores the framebuffer binding from the context's mirror and forces the
 * viewport and scissor to be set again. A null context skips both.
 */
#include "rt2/graphics/gl/GLFramebufferScope.h"

#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

GLFramebufferScope::~GLFramebufferScope()
{
    if (!m_context)
        return;
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_context->state().framebuffer());
    m_context->applyViewportAndScissor(GLContext::BoxApply::Always);
}

} // namespace vesko
