/*
 * Implements the native bookkeeping behind WebGL objects, which the rendering context validates
 * calls against. Destructors delete a GL object only while its name is still set and some GL
 * context is current. Hold counts keep a script-deleted buffer alive while vertex-array records
 * refer to it, and attach counts do the same for a flagged shader held by programs. Mirrored state
 * (framebuffer attachments with a cached status, texture level sizes and sampling parameters,
 * element-buffer index copies) is kept here. Renderbuffer storage and texture level changes bump
 * storageVersion, which makes a framebuffer's cached status read as 0 until cacheStatus runs
 * again.
 */
#include "rt2/graphics/webgl/WebGLObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>

#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

// Destructors and releases consult this so that a tear-down with no current context skips the GL
// delete instead of calling GL without a context.
bool WebGLObject::canCallGL()
{
    return GLContext::current() != nullptr;
}

WebGLBuffer::~WebGLBuffer()
{
    // A name of 0 means the object was already given up (for example by releaseIfUnheld), so this
    // never deletes twice.
    if (name() && canCallGL())
        GLState::deleteBuffer(name());
}

void WebGLBuffer::releaseForVertexArray()
{
    // Floored at zero, so an unmatched release cannot push the count negative and block a later
    // release.
    if (m_vertexArrayHolds > 0)
        --m_vertexArrayHolds;
    // The hold just dropped may have been the last one keeping a script-deleted buffer alive.
    releaseIfUnheld();
}

void WebGLBuffer::releaseIfUnheld()
{
    // All three must hold: deleted by the script, no vertex-array record left, and a name still
    // set; once the name is zeroed, repeated calls return here.
    if (!m_deleted || m_vertexArrayHolds > 0 || !name())
        return;
    if (canCallGL())
        GLState::deleteBuffer(name());
    // The name is zeroed even when no context was current, so isDeleted stays true and the
    // destructor does not try again.
    setName(0);
}

WebGLVertexArrayObject::~WebGLVertexArrayObject()
{
    releaseBuffers();
}

void WebGLVertexArrayObject::releaseBuffers()
{
    // The records are cleared after their holds are dropped, so a second call (such as the
    // destructor after an explicit release) drops nothing twice.
    releaseBuffers(attribs, elementArrayBuffer.get());
    attribs.clear();
    elementArrayBuffer = nullptr;
}

void WebGLVertexArrayObject::releaseBuffers(
    const std::vector<WebGLVertexAttribState>& records, WebGLBuffer* elements)
{
    // Holds are counted per record: a buffer feeding two attributes and the element slot loses
    // three holds here.
    for (const WebGLVertexAttribState& attrib : records)
        if (attrib.buffer)
            attrib.buffer->releaseForVertexArray();
    if (elements)
        elements->releaseForVertexArray();
}

WebGLFramebuffer::~WebGLFramebuffer()
{
    GLuint framebuffer = name();
    if (framebuffer && canCallGL())
        platform::glApi.deleteFramebuffers(1, &framebuffer);
}

int WebGLFramebuffer::pointOf(GLenum attachment)
{
    switch (attachment) {
    case GL_COLOR_ATTACHMENT0:
        return Color0;
    case GL_DEPTH_ATTACHMENT:
        return Depth;
    case GL_STENCIL_ATTACHMENT:
        return Stencil;
    case GL_DEPTH_STENCIL_ATTACHMENT_WEBGL:
        return DepthStencil;
    default:
        // For example, GL_COLOR_ATTACHMENT0 + 3 maps to Color1 + 2, the fourth colour point; with
        // kColorPointCount 8, attachment 0 + 7 is the last that maps (to kLastColor), and 0 + 8
        // gives -1.
        if (attachment > GL_COLOR_ATTACHMENT0 && attachment < GL_COLOR_ATTACHMENT0 + kColorPointCount)
            return Color1 + static_cast<int>(attachment - GL_COLOR_ATTACHMENT0) - 1;
        return -1;
    }
}

void WebGLFramebuffer::setAttachment(
    Point point, WebGLObject* object, bool isTexture, GLenum textureTarget, GLint level, GLint layer)
{
    Attachment& entry = m_points[point];
    entry.object.reset(object);
    // A null object clears the point, and non-texture entries get the defaults (target 0, level 0,
    // layer -1).
    entry.isTexture = object && isTexture;
    entry.textureTarget = entry.isTexture ? textureTarget : 0;
    entry.level = entry.isTexture ? level : 0;
    entry.layer = entry.isTexture ? layer : -1;
    // Any change forgets the cached status, so cachedStatus returns 0 until the context checks
    // completeness again.
    m_status = 0;
    // This is recomputed over every point, because the entry just replaced may have been the only
    // texture.
    m_hasTexture = false;
    for (const Attachment& each : m_points)
        m_hasTexture = m_hasTexture || each.isTexture;
}

bool WebGLFramebuffer::detach(const WebGLObject* object)
{
    bool found = false;
    // Every point is scanned, because one object can sit at several points (such as depth and
    // stencil). A null object never matches.
    for (int point = 0; point < kPointCount; ++point) {
        if (object && m_points[point].object.get() == object) {
            setAttachment(static_cast<Point>(point), nullptr, false);
            found = true;
        }
    }
    return found;
}

bool WebGLFramebuffer::attaches(const WebGLObject* object) const
{
    for (const Attachment& entry : m_points)
        if (object && entry.object.get() == object)
            return true;
    return false;
}

GLenum WebGLFramebuffer::cachedStatus() const
{
    // A stored status of 0 means none is cached.
    if (!m_status)
        return 0;
    for (int point = 0; point < kPointCount; ++point) {
        const WebGLObject* object = m_points[point].object.get();
        // For example, a renderbuffer at Depth cached at version 2 makes this return 0 once
        // setStorage raises it to 3; empty points are not compared.
        if (object && object->storageVersion() != m_seenVersions[point])
            return 0;
    }
    return m_status;
}

void WebGLFramebuffer::cacheStatus(GLenum status)
{
    for (int point = 0; point < kPointCount; ++point) {
        const WebGLObject* object = m_points[point].object.get();
        // This snapshots each attachment's version next to the status; empty points record 0.
        m_seenVersions[point] = object ? object->storageVersion() : 0;
    }
    m_status = status;
}

void WebGLRenderbuffer::setStorage(GLenum internalFormat, int width, int height)
{
    m_internalFormat = internalFormat;
    m_width = width;
    m_height = height;
    // The version bump comes after the new values, invalidating the cached status of every
    // framebuffer attaching this renderbuffer.
    storageChanged();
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
    // Floored at zero like the buffer's hold count.
    if (m_attachCount > 0)
        --m_attachCount;
    // GL deleted the flagged shader with its last detachment.
    if (m_flaggedForDeletion && m_attachCount == 0)
        setName(0);
}

void WebGLProgram::takeNextLinkSerial()
{
    // Serials stay below 2^29, so that a location's number (WebGLRenderingContext::
    // uniformLocationNumber) stays an exact double.
    static std::atomic<uint32_t> last { 0 };
    // The modulus keeps the value in 0 .. 2^29 - 2 and the +1 below lifts it to 1 .. 2^29 - 1,
    // never 0; counter value 2^29 - 1 wraps to serial 1. Relaxed ordering suffices because only
    // the counter value itself is used.
    uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) % ((uint32_t(1) << 29) - 1);
    m_linkSerial = serial + 1;
}

WebGLProgram::~WebGLProgram()
{
    if (name() && canCallGL())
        platform::glApi.deleteProgram(name());
    // This runs after the GL delete, dropping each shader's attach count so a flagged shader held
    // only here gets its name zeroed.
    detachAll();
}

bool WebGLProgram::attachShader(WebGLShader* shader)
{
    // A shader whose name is 0 or that is flagged for deletion is refused outright.
    if (!shader || !shader->name() || shader->isFlaggedForDeletion())
        return false;
    ObjectRef<WebGLShader>* slot = nullptr;
    if (shader->type() == GL_FRAGMENT_SHADER)
        slot = &m_fragmentShader;
    else if (shader->type() == GL_VERTEX_SHADER)
        slot = &m_vertexShader;
    // A type other than vertex or fragment leaves slot null; a taken slot is refused even for the
    // same shader.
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
            // Moving into keep leaves the shader referenced until detached() has run and the
            // function returns, even if the slot held the last reference.
            ObjectRef<WebGLShader> keep = std::move(*slot);
            *slot = nullptr;
            shader->detached();
            return true;
        }
    }
    return false;
}

void WebGLProgram::recordSamplerUnits(GLint location, const GLint* units, size_t count)
{
    // Only the first entry with a matching location is used; an unknown location records nothing.
    for (size_t i = 0; i < m_samplers.size(); ++i) {
        if (m_samplers[i].location != location)
            continue;
        // The elements of one array follow each other, their indices counting up.
        for (size_t k = 0; k < count && i + k < m_samplers.size(); ++k) {
            // For example, with entries (location 5, index 0), (6, 1), (7, 2), (9, 0), setting
            // location 5 with four units writes the first three and stops at the fourth, whose
            // index 0 does not follow 2.
            if (k > 0 && m_samplers[i + k].arrayIndex != m_samplers[i + k - 1].arrayIndex + 1)
                break;
            m_samplers[i + k].unit = units[k];
        }
        return;
    }
}

void WebGLProgram::detachAll()
{
    for (ObjectRef<WebGLShader>* slot : { &m_fragmentShader, &m_vertexShader }) {
        // The same move-then-detach order as detachShader, for both slots.
        if (ObjectRef<WebGLShader> shader = std::move(*slot)) {
            *slot = nullptr;
            shader->detached();
        }
    }
}

void WebGLTexture::addToImageCache(ImageCache* cache)
{
    // A texture already in a cache, or a null cache, is skipped, so registration happens at most
    // once.
    if (m_record.cache || !cache)
        return;
    cache->addTexture(&m_record);
}

WebGLTexture::~WebGLTexture()
{
    GLuint texture = name();
    if (texture && canCallGL())
        platform::glApi.deleteTextures(1, &texture);
    // Removing the record keeps the cache from holding a pointer into the dying texture.
    if (m_record.cache)
        m_record.cache->removeTexture(&m_record);
}

void WebGLTexture::recordParameter(GLenum pname, GLint value)
{
    // Only the parameters the completeness rule reads are mirrored; any other pname is ignored.
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        m_sampling.minFilter = static_cast<GLenum>(value);
        break;
    case GL_TEXTURE_MAG_FILTER:
        m_sampling.magFilter = static_cast<GLenum>(value);
        break;
    case GL_TEXTURE_WRAP_S:
        m_sampling.wrapS = static_cast<GLenum>(value);
        break;
    case GL_TEXTURE_WRAP_T:
        m_sampling.wrapT = static_cast<GLenum>(value);
        break;
    case GL_TEXTURE_COMPARE_MODE:
        m_sampling.compareMode = static_cast<GLenum>(value);
        break;
    case GL_TEXTURE_BASE_LEVEL:
        m_sampling.baseLevel = value;
        break;
    default:
        break;
    }
}

namespace {

// Any format not listed, including unsized colour formats, counts as Float.
WebGLTexture::SampledKind sampledKindOf(GLint internalFormat)
{
    using Kind = WebGLTexture::SampledKind;
    switch (internalFormat) {
    case GL_R8I:
    case GL_R16I:
    case GL_R32I:
    case GL_RG8I:
    case GL_RG16I:
    case GL_RG32I:
    case GL_RGB8I:
    case GL_RGB16I:
    case GL_RGB32I:
    case GL_RGBA8I:
    case GL_RGBA16I:
    case GL_RGBA32I:
        return Kind::SignedInt;
    case GL_R8UI:
    case GL_R16UI:
    case GL_R32UI:
    case GL_RG8UI:
    case GL_RG16UI:
    case GL_RG32UI:
    case GL_RGB8UI:
    case GL_RGB16UI:
    case GL_RGB32UI:
    case GL_RGBA8UI:
    case GL_RGBA16UI:
    case GL_RGBA32UI:
    case GL_RGB10_A2UI:
        return Kind::UnsignedInt;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8:
        return Kind::Depth;
    default:
        return Kind::Float;
    }
}

} // namespace

WebGLTexture::SampledKind WebGLTexture::sampledKind(GLenum target) const
{
    // A cube map is judged by its positive X face, and a negative base level reads level 0.
    const GLenum face = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    const LevelSize size = levelSize(face, std::max(0, m_sampling.baseLevel));
    // A level never defined samples as incomplete, whatever the sampler.
    if (!size.format)
        return SampledKind::Unknown;
    // An upload that named an integer format and its type (the internal format left to them).
    if (size.format == GL_RED_INTEGER || size.format == GL_RG_INTEGER || size.format == GL_RGB_INTEGER
        || size.format == GL_RGBA_INTEGER) {
        // For example, GL_RGBA_INTEGER with GL_UNSIGNED_BYTE gives UnsignedInt, and with GL_INT
        // gives SignedInt.
        const bool isSigned = size.type == GL_BYTE || size.type == GL_SHORT || size.type == GL_INT;
        return isSigned ? SampledKind::SignedInt : SampledKind::UnsignedInt;
    }
    return sampledKindOf(size.format);
}

void WebGLTexture::setLevelSize(
    GLenum face, GLint level, int width, int height, int depth, GLenum format, GLenum type)
{
    // The version is bumped even when the size is unchanged, so attached framebuffers recheck
    // completeness.
    storageChanged();
    for (LevelEntry& entry : m_levels) {
        if (entry.face == face && entry.level == level) {
            entry.size = { width, height, depth, format, type };
            return;
        }
    }
    // Entries form a linear list keyed by face and level; a new pair is appended.
    m_levels.push_back({ face, level, { width, height, depth, format, type } });
}

WebGLTexture::LevelSize WebGLTexture::levelSize(GLenum face, GLint level) const
{
    for (const LevelEntry& entry : m_levels)
        if (entry.face == face && entry.level == level)
            return entry.size;
    // A default LevelSize: 0x0, depth 1, format and type 0.
    return {};
}

bool WebGLTexture::hasLevel(GLenum face, GLint level) const
{
    for (const LevelEntry& entry : m_levels)
        if (entry.face == face && entry.level == level)
            return true;
    return false;
}

void WebGLTexture::setMipmapSizes(GLenum target, GLint baseLevel)
{
    static constexpr GLenum kCubeFaces[] = { GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
        GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z };
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const GLenum single[] = { target };
    // Other targets record nothing.
    if (!cube && target != GL_TEXTURE_2D && target != GL_TEXTURE_3D && target != GL_TEXTURE_2D_ARRAY)
        return;
    // A 3D texture halves its depth too; an array keeps its layers.
    const bool halveDepth = target == GL_TEXTURE_3D;
    for (GLenum face : cube ? std::span<const GLenum>(kCubeFaces) : std::span<const GLenum>(single)) {
        LevelSize size = levelSize(face, baseLevel);
        // For example, a 2D base level of 8x2 yields level 1 at 4x1, level 2 at 2x1 and level 3 at
        // 1x1. An undefined base level (0x0) yields no levels at all.
        for (GLint level = baseLevel + 1; size.width > 1 || size.height > 1 || (halveDepth && size.depth > 1);
             ++level) {
            size.width = std::max(size.width / 2, 1);
            size.height = std::max(size.height / 2, 1);
            if (halveDepth)
                size.depth = std::max(size.depth / 2, 1);
            // Each generated level copies the base level's format and type.
            setLevelSize(face, level, size.width, size.height, size.depth, size.format, size.type);
        }
    }
}

void WebGLBuffer::setData(const void* bytes, size_t size)
{
    // The size is recorded for every target, but only element buffers keep the bytes; null bytes
    // become that many zeros.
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
    // The cache is cleared before the range check, so even a write that copies nothing empties it.
    m_maxIndexCache.clear();
    // Comparing size with the room left after offset avoids overflow in offset + size.
    if (m_target != Target::ElementArray || offset > m_indices.size() || size > m_indices.size() - offset)
        return;
    std::memcpy(m_indices.data() + offset, bytes, size);
}

int64_t WebGLBuffer::maxIndex(GLenum type, size_t offset, size_t count, bool skipRestart)
{
    for (const MaxIndexEntry& entry : m_maxIndexCache)
        if (entry.type == type && entry.offset == offset && entry.count == count
            && entry.skipRestart == skipRestart)
            return entry.maxIndex;
    // Any type other than unsigned int or short is read as one byte per index.
    const size_t unit = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
    const uint32_t restart = unit == 4 ? 0xFFFFFFFFu : unit == 2 ? 0xFFFFu : 0xFFu;
    // Dividing the remaining bytes avoids overflow in count * unit; for example, 10 kept bytes at
    // offset 4 with 4-byte indices fit one index.
    if (offset > m_indices.size() || count > (m_indices.size() - offset) / unit)
        return -1;
    const uint8_t* at = m_indices.data() + offset;
    int64_t largest = -1;
    for (size_t i = 0; i < count; ++i, at += unit) {
        uint32_t index = 0;
        if (unit == 4) {
            // Copying bytes avoids unaligned reads and takes the indices in native byte order.
            std::memcpy(&index, at, 4);
        } else if (unit == 2) {
            uint16_t shortIndex = 0;
            std::memcpy(&shortIndex, at, 2);
            index = shortIndex;
        } else {
            index = *at;
        }
        // For example, unsigned shorts 2, 0xFFFF and 7 give 7 with skipRestart and 65535 without
        // it.
        if (skipRestart && index == restart)
            continue;
        largest = std::max<int64_t>(largest, index);
    }
    // A game draws the same few ranges every frame; a small cache spares the scans.
    if (m_maxIndexCache.size() >= 16)
        m_maxIndexCache.erase(m_maxIndexCache.begin());
    m_maxIndexCache.push_back({ type, offset, count, skipRestart, largest });
    return largest;
}

} // namespace vesko
