#include "rt2/core/gl/ScreenGLContext.h"

#include <GLES2/gl2ext.h>

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLApi.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/Log.h"
#include "rt2/graphics/gl/GLCheck.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

ScreenGLContext::ScreenGLContext()
    : GLContext(nullptr, Type::MainScreen)
{
    // The renderbuffers the GL bring-up made for this context, with their storage, when it did;
    // a depth-stencil one it did not make gets its storage at the first layout.
    const platform::EarlyRenderbuffers early = eaglContext()
        ? platform::takeEarlyRenderbuffers(eaglContext()->eglContext())
        : platform::EarlyRenderbuffers {};
    m_colorRenderbuffer = early.color ? early.color : GL_CHECK(GLState::genRenderbuffer());
    if (m_colorRenderbuffer == 0)
        logPrint(LOG_ERROR, "create color buffer failed");
    m_depthRenderbuffer = early.depthStencil ? early.depthStencil : GL_CHECK(GLState::genRenderbuffer());
    if (m_depthRenderbuffer == 0)
        logPrint(LOG_ERROR, "create depth buffer failed");
    m_ownsDepth = true;
    m_stencilRenderbuffer = m_depthRenderbuffer;
    m_ownsStencil = false;
    GLState::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    GLState::framebufferRenderbuffer(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
}

ScreenGLContext::~ScreenGLContext()
{
    makeCurrent();
    if (m_colorRenderbuffer)
        GLState::deleteRenderbuffer(m_colorRenderbuffer);
}

bool ScreenGLContext::renderbufferStorageFromLayer(const std::shared_ptr<platform::EAGLLayer>& layer)
{
    makeCurrent();
    auto& gl = platform::glApi;
    // These binds bypass the mirror; the bindings it records are put back at the end.
    gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    bool ok = eaglContext() && eaglContext()->renderbufferStorage(GL_RENDERBUFFER, layer);
    if (!ok) {
        logPrint(LOG_ERROR, "set render buffer failed");
    } else {
        GLint width = 0;
        GLint height = 0;
        gl.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        gl.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        gl.bindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
        GL_CHECK(gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height));
        // ES 2 has no combined depth-stencil attachment point: the packed buffer goes to both.
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        gl.framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            logPrint(LOG_ERROR, "Failed to make complete framebuffer object 0x%X", status);
            ok = false;
        }
    }
    gl.bindFramebuffer(GL_FRAMEBUFFER, state().framebuffer());
    gl.bindRenderbuffer(GL_RENDERBUFFER, state().renderbuffer());
    return ok;
}

void ScreenGLContext::swapBuffers()
{
    auto& gl = platform::glApi;
    if (gl.discardFramebufferEXT) {
        const GLenum depth = GL_DEPTH_ATTACHMENT;
        gl.discardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
    }
    // The renderbuffer binding is the user's (a WebGL context's script binds on this context or
    // on a context drawn through it, whichever is current): presenting puts it back.
    const GLState* current = GLState::current();
    const GLuint previous = current ? current->renderbuffer() : 0;
    GLState::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    if (!eaglContext() || !eaglContext()->presentRenderbuffer(GL_RENDERBUFFER))
        logPrint(LOG_DEBUG, "GLContext: swap buffer failed");
    GLState::bindRenderbuffer(GL_RENDERBUFFER, previous);
}

} // namespace vesko
