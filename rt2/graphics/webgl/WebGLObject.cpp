#include "rt2/graphics/webgl/WebGLObject.h"

#include <algorithm>
#include <cstring>
#include <span>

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

void WebGLFramebuffer::setAttachment(GLenum point, WebGLObject* object)
{
    for (Attachment& entry : m_attachments) {
        if (entry.point == point) {
            entry.object.reset(object);
            return;
        }
    }
    m_attachments.push_back({ point, ObjectRef<WebGLObject>(object) });
}

WebGLObject* WebGLFramebuffer::attachment(GLenum point) const
{
    for (const Attachment& entry : m_attachments) {
        if (entry.point == point)
            return entry.object.get();
    }
    return nullptr;
}

WebGLRenderbuffer::~WebGLRenderbuffer()
{
    GLuint renderbuffer = name();
    if (renderbuffer && canCallGL())
        platform::glApi.deleteRenderbuffers(1, &renderbuffer);
}

WebGLShader::~WebGLShader()
{
    // A shader flagged for deletion was deleted in GL already.
    if (name() && !m_flaggedForDeletion && canCallGL())
        platform::glApi.deleteShader(name());
}

void WebGLShader::detached()
{
    if (m_attachCount > 0)
        --m_attachCount;
    // GL deleted the flagged shader with its last detachment.
    if (m_flaggedForDeletion && m_attachCount == 0)
        setName(0);
}

WebGLProgram::~WebGLProgram()
{
    if (name() && canCallGL())
        platform::glApi.deleteProgram(name());
    detachAll();
}

bool WebGLProgram::attachShader(WebGLShader* shader)
{
    if (!shader || !shader->name() || shader->isFlaggedForDeletion())
        return false;
    ObjectRef<WebGLShader>* slot = nullptr;
    if (shader->type() == GL_FRAGMENT_SHADER)
        slot = &m_fragmentShader;
    else if (shader->type() == GL_VERTEX_SHADER)
        slot = &m_vertexShader;
    if (!slot || *slot)
        return false;
    slot->reset(shader);
    shader->attached();
    return true;
}

bool WebGLProgram::detachShader(WebGLShader* shader)
{
    if (!shader || !shader->name())
        return false;
    for (ObjectRef<WebGLShader>* slot : { &m_fragmentShader, &m_vertexShader }) {
        if (slot->get() == shader) {
            ObjectRef<WebGLShader> keep = std::move(*slot);
            *slot = nullptr;
            shader->detached();
            return true;
        }
    }
    return false;
}

void WebGLProgram::detachAll()
{
    for (ObjectRef<WebGLShader>* slot : { &m_fragmentShader, &m_vertexShader }) {
        if (ObjectRef<WebGLShader> shader = std::move(*slot)) {
            *slot = nullptr;
            shader->detached();
        }
    }
}

void WebGLTexture::addToImageCache(ImageCache* cache)
{
    if (m_record.cache || !cache)
        return;
    cache->addTexture(&m_record);
}

WebGLTexture::~WebGLTexture()
{
    GLuint texture = name();
    if (texture && canCallGL())
        platform::glApi.deleteTextures(1, &texture);
    if (m_record.cache)
        m_record.cache->removeTexture(&m_record);
}

void WebGLTexture::setLevelSize(GLenum face, GLint level, int width, int height)
{
    for (LevelEntry& entry : m_levels) {
        if (entry.face == face && entry.level == level) {
            entry.size = { width, height };
            return;
        }
    }
    m_levels.push_back({ face, level, { width, height } });
}

WebGLTexture::LevelSize WebGLTexture::levelSize(GLenum face, GLint level) const
{
    for (const LevelEntry& entry : m_levels)
        if (entry.face == face && entry.level == level)
            return entry.size;
    return {};
}

void WebGLTexture::setMipmapSizes(GLenum target)
{
    static constexpr GLenum kCubeFaces[] = { GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
        GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z };
    static constexpr GLenum k2D[] = { GL_TEXTURE_2D };
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    if (!cube && target != GL_TEXTURE_2D)
        return;
    for (GLenum face : cube ? std::span<const GLenum>(kCubeFaces) : std::span<const GLenum>(k2D)) {
        LevelSize size = levelSize(face, 0);
        for (GLint level = 1; size.width > 1 || size.height > 1; ++level) {
            size = { std::max(size.width / 2, 1), std::max(size.height / 2, 1) };
            setLevelSize(face, level, size.width, size.height);
        }
    }
}

void WebGLBuffer::setData(const void* bytes, size_t size)
{
    m_byteSize = static_cast<int64_t>(size);
    m_maxIndexCache.clear();
    if (m_target != Target::ElementArray) {
        m_indices.clear();
        return;
    }
    if (bytes)
        m_indices.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    else
        m_indices.assign(size, 0);
}

void WebGLBuffer::setSubData(size_t offset, const void* bytes, size_t size)
{
    m_maxIndexCache.clear();
    if (m_target != Target::ElementArray || offset > m_indices.size() || size > m_indices.size() - offset)
        return;
    std::memcpy(m_indices.data() + offset, bytes, size);
}

int64_t WebGLBuffer::maxIndex(GLenum type, size_t offset, size_t count)
{
    for (const MaxIndexEntry& entry : m_maxIndexCache)
        if (entry.type == type && entry.offset == offset && entry.count == count)
            return entry.maxIndex;
    const size_t unit = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
    if (offset > m_indices.size() || count > (m_indices.size() - offset) / unit)
        return -1;
    const uint8_t* at = m_indices.data() + offset;
    int64_t largest = -1;
    for (size_t i = 0; i < count; ++i, at += unit) {
        uint32_t index = 0;
        if (unit == 4) {
            std::memcpy(&index, at, 4);
        } else if (unit == 2) {
            uint16_t shortIndex = 0;
            std::memcpy(&shortIndex, at, 2);
            index = shortIndex;
        } else {
            index = *at;
        }
        largest = std::max<int64_t>(largest, index);
    }
    // A game draws the same few ranges every frame; a small cache spares the scans.
    if (m_maxIndexCache.size() >= 16)
        m_maxIndexCache.erase(m_maxIndexCache.begin());
    m_maxIndexCache.push_back({ type, offset, count, largest });
    return largest;
}

} // namespace vesko
