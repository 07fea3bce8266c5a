#include "rt2/graphics/webgl/WebGLObject.h"

#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

bool WebGLObject::canCallGL()
{
    return GLContext::current() != nullptr;
}

WebGLBuffer::~WebGLBuffer()
{
    if (name() && canCallGL())
        GLState::deleteBuffer(name());
}

WebGLFramebuffer::~WebGLFramebuffer()
{
    GLuint framebuffer = name();
    if (framebuffer && canCallGL())
        platform::glApi.deleteFramebuffers(1, &framebuffer);
}

WebGLRenderbuffer::~WebGLRenderbuffer()
{
    GLuint renderbuffer = name();
    if (renderbuffer && canCallGL())
        platform::glApi.deleteRenderbuffers(1, &renderbuffer);
}

WebGLShader::~WebGLShader()
{
    if (name() && canCallGL())
        platform::glApi.deleteShader(name());
}

WebGLProgram::~WebGLProgram()
{
    if (name() && canCallGL())
        platform::glApi.deleteProgram(name());
}

bool WebGLProgram::attachShader(WebGLShader* shader)
{
    if (!shader || !shader->name())
        return false;
    WebGLShader** slot = nullptr;
    if (shader->type() == GL_FRAGMENT_SHADER)
        slot = &m_fragmentShader;
    else if (shader->type() == GL_VERTEX_SHADER)
        slot = &m_vertexShader;
    if (!slot || *slot)
        return false;
    *slot = shader;
    return true;
}

bool WebGLProgram::detachShader(WebGLShader* shader)
{
    if (!shader || !shader->name())
        return false;
    if (shader->type() == GL_FRAGMENT_SHADER && m_fragmentShader == shader) {
        m_fragmentShader = nullptr;
        return true;
    }
    if (shader->type() == GL_VERTEX_SHADER && m_vertexShader == shader) {
        m_vertexShader = nullptr;
        return true;
    }
    return false;
}

void WebGLTexture::addToImageCache(ImageCache* cache)
{
    if (m_imageCache || !cache)
        return;
    m_imageCache = cache;
    cache->addTexture(&m_record);
}

WebGLTexture::~WebGLTexture()
{
    GLuint texture = name();
    if (texture && canCallGL())
        platform::glApi.deleteTextures(1, &texture);
    if (m_imageCache)
        m_imageCache->removeTexture(&m_record);
}

} // namespace vesko
