// WebGL 2's framebuffers: completeness by WebGL 2's rules, texture layers, multisampled
// renderbuffers, blits, invalidation, the read buffer, clearing single draw buffers and reading
// pixels into a pixel pack buffer.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

namespace vesko {

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.x and WebGL 1's rules that remain:
// at least one attachment, one size for all, depth and stencil from one image; the formats are
// OpenGL ES 3.0's to judge.
GLenum WebGL2RenderingContext::computeFramebufferStatus()
{
    // The framebuffer is judged in four stages, and the first failing stage decides the status.
    // The first stage checks each attachment's size. The second checks which images share the
    // depth, stencil and colour points. The third asks the driver. The last one runs only when the
    // driver reports completeness, and it records colour types and applies the float rules.
    const WebGLFramebuffer& framebuffer = *m_framebuffer;
    // A width of -1 means no attachment has given a size yet, so the first sized attachment is
    // never compared with anything.
    int width = -1;
    int height = -1;
    // Each sized attachment is compared only with the one before it. A chain of sizes with any
    // difference in it still has at least one neighbouring pair that differs, so one flag is
    // enough.
    bool sizesDiffer = false;
    // An attachment is counted once its object is set, even if the texture-level check below then
    // skips its size. Such an attachment still prevents INCOMPLETE_MISSING_ATTACHMENT.
    int attached = 0;
    for (int point = 0; point < WebGLFramebuffer::kPointCount; ++point) {
        const WebGLFramebuffer::Attachment& entry
            = framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(point));
        if (!entry.object)
            continue;
        ++attached;
        int w = 0;
        int h = 0;
        if (entry.isTexture) {
            const auto* texture = static_cast<const WebGLTexture*>(entry.object.get());
            // When the texture has no such level, there is no size to check or compare, and the
            // loop moves on to the next point.
            if (!texture->hasLevel(entry.textureTarget, entry.level))
                continue;
            const WebGLTexture::LevelSize size = texture->levelSize(entry.textureTarget, entry.level);
            // A negative layer marks an attachment that is not layered, and it is never checked
            // against the depth. For example, layer 4 of a texture with depth 4 fails, because the
            // valid layers are 0 to 3.
            if (entry.layer >= size.depth && entry.layer >= 0)
                return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
            w = size.width;
            h = size.height;
        } else {
            const auto* renderbuffer = static_cast<const WebGLRenderbuffer*>(entry.object.get());
            w = renderbuffer->width();
            h = renderbuffer->height();
        }
        // A zero-sized image is incomplete even when every other attachment has the same zero
        // size.
        if (w <= 0 || h <= 0)
            return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
        // This compares with the previous sized attachment only. For example, sizes 4x4, 4x4 and
        // 8x4 set the flag at the third attachment.
        if (width >= 0 && (w != width || h != height))
            sizesDiffer = true;
        width = w;
        height = h;
    }
    // A missing attachment is reported before differing sizes, and both are reported before the
    // image-sharing rules and before the driver is asked.
    if (!attached)
        return GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    if (sizesDiffer)
        return GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS;
    // https://registry.khronos.org/webgl/specs/latest/2.0/#5.x: depth and stencil attachments,
    // where both are present, are one image; one image (a texture's level, face and layer, or a
    // renderbuffer) at two colour points is unsupported.
    auto point = [&](int p) -> const WebGLFramebuffer::Attachment& {
        return framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(p));
    };
    // Two attachments are the same image only when the object, target, level and layer all match.
    // The same texture at two different levels or layers counts as two images.
    auto sameImage = [](const WebGLFramebuffer::Attachment& a, const WebGLFramebuffer::Attachment& b) {
        return a.object.get() == b.object.get() && a.textureTarget == b.textureTarget && a.level == b.level
            && a.layer == b.layer;
    };
    const WebGLFramebuffer::Attachment& depth = point(WebGLFramebuffer::Depth);
    const WebGLFramebuffer::Attachment& stencil = point(WebGLFramebuffer::Stencil);
    const WebGLFramebuffer::Attachment& both = point(WebGLFramebuffer::DepthStencil);
    // A pair is refused when both members are present and name different images. This covers depth
    // with stencil, and each of them with the packed DEPTH_STENCIL point. A point that is empty
    // never conflicts.
    if ((depth.object && stencil.object && !sameImage(depth, stencil))
        || (both.object
            && ((depth.object && !sameImage(depth, both)) || (stencil.object && !sameImage(stencil, both)))))
        return GL_FRAMEBUFFER_UNSUPPORTED;
    // Each occupied colour point is compared only with the colour points after it, so every colour
    // pair is checked exactly once.
    for (int a = 0; a < WebGLFramebuffer::kPointCount; ++a) {
        if (!WebGLFramebuffer::isColorPoint(a) || !point(a).object)
            continue;
        for (int b = a + 1; b < WebGLFramebuffer::kPointCount; ++b) {
            if (WebGLFramebuffer::isColorPoint(b) && sameImage(point(a), point(b)))
                return GL_FRAMEBUFFER_UNSUPPORTED;
        }
    }
    // The driver's verdict is the last check. WebGL's own checks above can refuse a framebuffer
    // that the driver would accept, but none of them can make an incomplete one complete.
    GLenum status = platform::glApi.checkFramebufferStatus(m_attachTarget);
    if (status == GL_FRAMEBUFFER_COMPLETE
        && (m_attachTarget == GL_READ_FRAMEBUFFER || m_framebuffer->name() == ownState().framebuffer())) {
        // The draws' and clears' type checks read these until an attachment changes.
        for (int point = 0; point < WebGLFramebuffer::kPointCount; ++point) {
            // Only colour points have a colour index. The depth, stencil and packed points answer
            // a negative index and are skipped.
            const int index = WebGLFramebuffer::colorIndex(point);
            if (index < 0)
                continue;
            // An empty colour point keeps GL_NONE, and the clears treat GL_NONE as "no type to
            // check".
            GLint type = GL_NONE;
            if (framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(point)).object)
                platform::glApi.getFramebufferAttachmentParameteriv(m_attachTarget,
                    GL_COLOR_ATTACHMENT0 + index, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
            // Float colour images only with EXT_color_buffer_float (16-bit ones also with
            // EXT_color_buffer_half_float): the driver renders to them either way.
            // RGB16F and RGB32F (three channels of 16 or 32 bits) never.
            if (type == GL_FLOAT) {
                // The queries are red, blue and alpha, in that order. A three-channel float image
                // has red and blue but no alpha bits. R11F_G11F_B10F has an 11-bit red, so it
                // never counts as three-wide.
                GLint bits[3] = {};
                const GLenum sizes[3] = { GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                    GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE };
                for (int i = 0; i < 3; ++i)
                    platform::glApi.getFramebufferAttachmentParameteriv(
                        m_attachTarget, GL_COLOR_ATTACHMENT0 + index, sizes[i], &bits[i]);
                // For example, RGB32F answers red 32, blue 32 and alpha 0, so threeWide is true.
                // RGBA16F answers an alpha of 16, so threeWide is false.
                const bool threeWide = (bits[0] == 16 || bits[0] == 32) && bits[1] > 0 && bits[2] == 0;
                // Full float extension: allows any float image. Half-float extension: allows only
                // images whose red channel is 16 bits, so R32F with only the half-float extension
                // is refused.
                const bool allowed = extensionEnabled(WebGLExtensionRegistry::kColorBufferFloat)
                    || (bits[0] == 16 && extensionEnabled(WebGLExtensionRegistry::kColorBufferHalfFloat));
                if (threeWide || !allowed)
                    status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
            }
            // Normalized colour images are stored as FLOAT. This lets clearBufferfv, which accepts
            // FLOAT or GL_NONE, clear them, while clearBufferiv and clearBufferuiv refuse them.
            if (type == GL_UNSIGNED_NORMALIZED || type == GL_SIGNED_NORMALIZED)
                type = GL_FLOAT;
            // Every colour index gets a type on each complete check, including GL_NONE for empty
            // points, so no type survives from an earlier attachment.
            m_framebuffer->setColorType(index, static_cast<GLenum>(type));
        }
    }
    return status;
}

// WebGL 2's form: the draw or read framebuffer, the drawing buffer's BACK, DEPTH and STENCIL,
// and OpenGL ES 3.0's sizes, component type, colour encoding and texture layer.
ScriptValue WebGL2RenderingContext::getFramebufferAttachmentParameter(
    GLenum target, GLenum attachment, GLenum pname)
{
    // Each error below is reported under the name of the script's call.
    const char* call = "getFramebufferAttachmentParameter";
    if (!begin())
        return ScriptValue::fromObject(nullptr);
    if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER && target != GL_READ_FRAMEBUFFER) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return ScriptValue::fromObject(nullptr);
    }
    // The lookups below use m_framebuffer and m_attachTarget while this scope is alive.
    ReadTargetScope onRead(*this, target);
    const bool sizeOrType = pname == GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE || pname == GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE || pname == GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING;
    // With no framebuffer, the answers come from the context attributes alone, and the driver is
    // never asked.
    if (!m_framebuffer) {
        // The drawing buffer: its colour, depth and stencil as the context attributes made them.
        const bool color = attachment == GL_BACK;
        const bool depth = attachment == GL_DEPTH;
        const bool stencil = attachment == GL_STENCIL;
        if (!color && !depth && !stencil) {
            reportError(call, GL_INVALID_ENUM, "invalid attachment for the drawing buffer");
            return ScriptValue::fromObject(nullptr);
        }
        // BACK is always present. DEPTH and STENCIL are present only when the context was created
        // with those attributes.
        const bool present = color || (depth && (m_contextAttributes & kAttributeDepth) != 0)
            || (stencil && (m_contextAttributes & kAttributeStencil) != 0);
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)
            return ScriptValue::fromNumber(present ? GL_FRAMEBUFFER_DEFAULT : GL_NONE);
        // A present buffer asked something other than a size, type or encoding gives INVALID_ENUM.
        // Any pname other than OBJECT_TYPE on an absent buffer gives INVALID_OPERATION, for
        // example DEPTH_SIZE on a context without a depth buffer.
        if (!present || !sizeOrType) {
            reportError(call, present ? GL_INVALID_ENUM : GL_INVALID_OPERATION, "invalid parameter name");
            return ScriptValue::fromObject(nullptr);
        }
        const bool alpha = (m_contextAttributes & kAttributeAlpha) != 0;
        switch (pname) {
        case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE:
        case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE:
        case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE:
            return ScriptValue::fromNumber(color ? 8 : 0);
        case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE:
            return ScriptValue::fromNumber(color && alpha ? 8 : 0);
        case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE:
            return ScriptValue::fromNumber(depth ? 24 : 0);
        case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE:
            return ScriptValue::fromNumber(stencil ? 8 : 0);
        case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE:
            // The stencil is an integer buffer. Colour and the 24-bit depth are normalized.
            return ScriptValue::fromNumber(stencil ? GL_UNSIGNED_INT : GL_UNSIGNED_NORMALIZED);
        default:
            // Only COLOR_ENCODING reaches this point, since sizeOrType allows nothing else, and
            // the drawing buffer answers linear.
            return ScriptValue::fromNumber(GL_LINEAR);
        }
    }
    // A negative point means the enum names no attachment point of a framebuffer.
    const int point = WebGLFramebuffer::pointOf(attachment);
    if (point < 0) {
        reportError(call, GL_INVALID_ENUM, "invalid attachment");
        return ScriptValue::fromObject(nullptr);
    }
    const WebGLFramebuffer::Attachment* entry
        = &m_framebuffer->attachment(static_cast<WebGLFramebuffer::Point>(point));
    const WebGLFramebuffer::Attachment& both = m_framebuffer->attachment(WebGLFramebuffer::DepthStencil);
    const WebGLFramebuffer::Attachment& depth = m_framebuffer->attachment(WebGLFramebuffer::Depth);
    const WebGLFramebuffer::Attachment& stencil = m_framebuffer->attachment(WebGLFramebuffer::Stencil);
    // With nothing at the packed point, DEPTH_STENCIL_ATTACHMENT answers from the depth point.
    // This is allowed only when the depth and stencil points hold the same object, which includes
    // both being empty.
    if (point == WebGLFramebuffer::DepthStencil && !both.object) {
        // DEPTH_STENCIL_ATTACHMENT names one image at both points, or none.
        if (depth.object.get() != stencil.object.get()) {
            reportError(call, GL_INVALID_OPERATION, "different images at the depth and stencil points");
            return ScriptValue::fromObject(nullptr);
        }
        entry = &depth;
    }
    // A depth or stencil query on an empty point answers from the packed DEPTH_STENCIL attachment,
    // if there is one.
    if (!entry->object && (point == WebGLFramebuffer::Depth || point == WebGLFramebuffer::Stencil)
        && both.object)
        entry = &both;
    // A deleted image stays attached to the framebuffers that were not bound when it was deleted.
    WebGLObject* object = entry->object.get();
    // OBJECT_TYPE and OBJECT_NAME are answered before the empty-point check, so they work on empty
    // points, where they answer NONE and null.
    if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)
        return ScriptValue::fromNumber(!object ? GL_NONE : entry->isTexture ? GL_TEXTURE : GL_RENDERBUFFER);
    if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)
        return ScriptValue::fromObject(object);
    const bool texturePname = pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL
        || pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE
        || pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER;
    // An empty point answers only its type and name, whatever else is asked.
    if (!object) {
        reportError(call, GL_INVALID_OPERATION, "nothing attached");
        return ScriptValue::fromObject(nullptr);
    }
    // A size, type or encoding pname goes on to the driver. A texture pname is answered from the
    // stored attachment, and any other pname is refused.
    if (!sizeOrType && !texturePname) {
        reportError(call, GL_INVALID_ENUM, "invalid parameter name");
        return ScriptValue::fromObject(nullptr);
    }
    if (texturePname) {
        if (!entry->isTexture) {
            reportError(call, GL_INVALID_ENUM, "invalid parameter name for a renderbuffer");
            return ScriptValue::fromObject(nullptr);
        }
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL)
            return ScriptValue::fromNumber(entry->level);
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER)
            return ScriptValue::fromNumber(entry->layer < 0 ? 0 : entry->layer);
        // The face is answered only for a cube-map face target. Every other texture target answers
        // 0.
        const bool face = entry->textureTarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X
            && entry->textureTarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
        return ScriptValue::fromNumber(face ? entry->textureTarget : 0);
    }
    // The packed point has a depth type and a stencil type, so its component type cannot be
    // answered as one value. Its sizes can still be answered.
    if (point == WebGLFramebuffer::DepthStencil && pname == GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) {
        reportError(call, GL_INVALID_OPERATION, "the depth and stencil components differ in type");
        return ScriptValue::fromObject(nullptr);
    }
    // The driver answers for the image itself, on the framebuffer the target names.
    const GLenum glTarget = m_attachTarget == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    // When the target is not the read target and GL's draw binding is some other framebuffer, the
    // answer is null and the driver is not asked.
    if (m_attachTarget != GL_READ_FRAMEBUFFER && ownState().framebuffer() != m_framebuffer->name())
        return ScriptValue::fromObject(nullptr);
    GLint value = 0;
    platform::glApi.getFramebufferAttachmentParameteriv(glTarget, attachment, pname, &value);
    return ScriptValue::fromNumber(value);
}

void WebGL2RenderingContext::framebufferTextureLayer(
    GLenum target, GLenum attachment, WebGLTexture* texture, GLint level, GLint layer)
{
    // checkOwner runs before the target and attachment checks. A null texture is allowed, and
    // attaching null removes the attachment.
    if (!begin() || !checkOwner("framebufferTextureLayer", texture))
        return;
    if (!isFramebufferTarget(target)) {
        reportError("framebufferTextureLayer", GL_INVALID_ENUM, "invalid target");
        return;
    }
    // attachmentPoint reports its own error, so the function only returns here.
    const int point = attachmentPoint("framebufferTextureLayer", attachment);
    if (point < 0)
        return;
    ReadTargetScope onTarget(*this, target);
    if (!m_framebuffer) {
        reportError("framebufferTextureLayer", GL_INVALID_OPERATION, "no framebuffer bound");
        return;
    }
    // A texture with no name has been deleted, and attaching it is refused. Detaching by passing
    // null is still allowed.
    if (texture && !texture->name()) {
        reportError("framebufferTextureLayer", GL_INVALID_OPERATION, "texture deleted");
        return;
    }
    // Level and layer are checked only when there is a texture. A detach with negative values is
    // accepted.
    if (texture && (level < 0 || layer < 0)) {
        reportError("framebufferTextureLayer", GL_INVALID_VALUE, "level or layer < 0");
        return;
    }
    WebGLFramebuffer::Attachment entry;
    entry.object.reset(texture);
    entry.isTexture = texture != nullptr;
    entry.level = level;
    entry.layer = layer;
    if (texture) {
        // The texture's target decides which level sizes apply; GL refuses a texture that is
        // neither 3D nor an array, and the attachment then stays as it was.
        if (const GLenum earlier = platform::glApi.getError(); earlier != GL_NO_ERROR)
            recordError(earlier);
        // This maps the WebGL point back to GL's enum. Colour point n becomes COLOR_ATTACHMENT0 +
        // n, and the remaining points become STENCIL, DEPTH or DEPTH_STENCIL in turn.
        const GLenum glPoint = WebGLFramebuffer::isColorPoint(point)
            ? GL_COLOR_ATTACHMENT0 + WebGLFramebuffer::colorIndex(point)
            : point == WebGLFramebuffer::Stencil ? GL_STENCIL_ATTACHMENT
            : point == WebGLFramebuffer::Depth   ? GL_DEPTH_ATTACHMENT
                                                 : GL_DEPTH_STENCIL_ATTACHMENT;
        platform::glApi.framebufferTextureLayer(m_attachTarget, glPoint, texture->name(), level, layer);
        // When GL refuses the texture, setAttachment is skipped. The stored attachment and GL's
        // attachment then still agree with each other.
        if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
            reportError("framebufferTextureLayer", error, "texture cannot be attached");
            return;
        }
        // The attachment records which of the two layered targets the texture has this level for.
        // The completeness check later reads level sizes through that target.
        entry.textureTarget = texture->hasLevel(GL_TEXTURE_3D, level) ? GL_TEXTURE_3D : GL_TEXTURE_2D_ARRAY;
    }
    // A null texture also reaches this point, with isTexture false and a null object, and that
    // clears the point.
    setAttachment(point, entry);
}

void WebGL2RenderingContext::renderbufferStorageMultisample(
    GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    if (target != GL_RENDERBUFFER) {
        reportError("renderbufferStorageMultisample", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!m_renderbuffer) {
        reportError("renderbufferStorageMultisample", GL_INVALID_OPERATION, "no renderbuffer bound");
        return;
    }
    // A zero sample count, width or height is allowed. Only negative values are refused.
    if (samples < 0 || width < 0 || height < 0) {
        reportError("renderbufferStorageMultisample", GL_INVALID_VALUE, "samples, width or height < 0");
        return;
    }
    // WebGL 1's packed format is DEPTH24_STENCIL8 here, single-sampled only.
    if (internalFormat == GL_DEPTH_STENCIL && samples > 0) {
        reportError("renderbufferStorageMultisample", GL_INVALID_OPERATION, "DEPTH_STENCIL takes no samples");
        return;
    }
    if (internalFormat == GL_DEPTH_STENCIL)
        internalFormat = GL_DEPTH24_STENCIL8;
    // Three-channel float formats are no colour-renderable format with any extension.
    if (internalFormat == GL_RGB16F || internalFormat == GL_RGB32F) {
        reportError("renderbufferStorage", GL_INVALID_ENUM, "RGB16F and RGB32F are not renderable");
        return;
    }
    // Float colour buffers only with the extensions that offer them.
    const bool halfFloat
        = internalFormat == GL_R16F || internalFormat == GL_RG16F || internalFormat == GL_RGBA16F;
    // R11F_G11F_B10F counts as a full float format, so it needs EXT_color_buffer_float. The
    // half-float extension alone does not allow it.
    const bool fullFloat = internalFormat == GL_R32F || internalFormat == GL_RG32F
        || internalFormat == GL_RGBA32F || internalFormat == GL_R11F_G11F_B10F;
    // Half-float formats are accepted with either extension. Full-float formats are accepted only
    // with EXT_color_buffer_float.
    if ((fullFloat && !extensionEnabled(WebGLExtensionRegistry::kColorBufferFloat))
        || (halfFloat && !extensionEnabled(WebGLExtensionRegistry::kColorBufferFloat)
            && !extensionEnabled(WebGLExtensionRegistry::kColorBufferHalfFloat))) {
        reportError("renderbufferStorage", GL_INVALID_ENUM, "float format needs EXT_color_buffer_float");
        return;
    }
    // Pending errors are drained first, so the getError after the storage call reflects only that
    // call.
    if (const GLenum earlier = platform::glApi.getError(); earlier != GL_NO_ERROR)
        recordError(earlier);
    platform::glApi.renderbufferStorageMultisample(target, samples, internalFormat, width, height);
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        reportError("renderbufferStorage", error, "storage refused");
        return;
    }
    // The renderbuffer's size and format are stored only after GL accepts the storage. A refusal
    // leaves the previous storage recorded.
    m_renderbuffer->setStorage(internalFormat, width, height);
    // The new storage is cleared right away, so no earlier memory contents can be read through it.
    clearRenderbuffer(internalFormat);
}

namespace {

bool isColorOrDepthBit(GLbitfield mask)
{
    // The mask is accepted when it has no bits outside colour, depth and stencil. A zero mask also
    // passes.
    return (mask & ~(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) == 0;
}

} // namespace

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.x: a blit whose source has no image
// for a buffer the destination has an image for is refused; with no image on either side that
// buffer is left alone.
bool WebGL2RenderingContext::checkBlitImages(GLbitfield mask)
{
    const WebGLFramebuffer* read = m_readFramebuffer.get();
    const WebGLFramebuffer* draw = m_framebuffer.get();
    // A depth or stencil image counts as present when the point itself holds one, or when the
    // packed DEPTH_STENCIL point does.
    const auto has = [](const WebGLFramebuffer* framebuffer, WebGLFramebuffer::Point point) {
        return framebuffer->attachment(point).object.get() != nullptr
            || framebuffer->attachment(WebGLFramebuffer::DepthStencil).object.get() != nullptr;
    };
    const auto drawingBufferHas = [this](int attribute) { return (m_contextAttributes & attribute) != 0; };
    if (mask & GL_COLOR_BUFFER_BIT) {
        bool readImage = false;
        // On the drawing buffer, the read side has a colour image unless the read buffer was set
        // to NONE.
        if (!read) {
            readImage = m_backReadBuffer != GL_NONE;
        } else if (const int point = WebGLFramebuffer::pointOf(read->readBuffer()); point >= 0) {
            readImage = read->attachment(static_cast<WebGLFramebuffer::Point>(point)).object.get() != nullptr;
        }
        bool drawImage = false;
        // The loop stops at the first draw buffer with an image. On the drawing buffer, only slot
        // 0 is considered, and it counts unless its draw buffer is NONE.
        for (size_t i = 0; !drawImage && i < WebGLFramebuffer::kColorPointCount; ++i) {
            if (!draw) {
                drawImage = i == 0 && m_backDrawBuffer != GL_NONE;
                continue;
            }
            const int point = WebGLFramebuffer::pointOf(draw->drawBuffer(i));
            drawImage = point >= 0
                && draw->attachment(static_cast<WebGLFramebuffer::Point>(point)).object.get() != nullptr;
        }
        // Only the case of a destination image with no source image is refused. With no image on
        // either side, the colour bit is left to the blit.
        if (drawImage && !readImage) {
            reportError("blitFramebuffer", GL_INVALID_OPERATION, "the read buffer has no image");
            return false;
        }
    }
    // Depth and stencil follow the same rule. Each side counts as having the image if its
    // attachment holds one, or, on the drawing buffer, if the context attribute is set.
    for (const auto& [bit, point, attribute] :
        { std::tuple { GLbitfield(GL_DEPTH_BUFFER_BIT), WebGLFramebuffer::Depth, kAttributeDepth },
            std::tuple {
                GLbitfield(GL_STENCIL_BUFFER_BIT), WebGLFramebuffer::Stencil, kAttributeStencil } }) {
        if (!(mask & bit))
            continue;
        const bool readImage = read ? has(read, point) : drawingBufferHas(attribute);
        const bool drawImage = draw ? has(draw, point) : drawingBufferHas(attribute);
        if (drawImage && !readImage) {
            reportError("blitFramebuffer", GL_INVALID_OPERATION,
                bit == GL_DEPTH_BUFFER_BIT ? "the read framebuffer has no depth image"
                                           : "the read framebuffer has no stencil image");
            return false;
        }
    }
    return true;
}

namespace {

// What tells two colour images' formats apart: encoding (linear or sRGB), component type and
// the bits of each channel, as GL answers for an attachment of the framebuffer bound at `target`.
std::array<GLint, 6> attachmentFormat(GLenum target, GLenum attachment)
{
    // The six values are compared as a whole array, so two images match only when all six agree.
    static constexpr GLenum kNames[]
        = { GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
              GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
              GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE };
    std::array<GLint, 6> format {};
    // Each value is one driver query on the attachment of the framebuffer bound at the target, so
    // six round trips are made for each attachment compared.
    for (size_t i = 0; i < format.size(); ++i)
        platform::glApi.getFramebufferAttachmentParameteriv(target, attachment, kNames[i], &format[i]);
    return format;
}

} // namespace

// OpenGL ES 3.0 section 4.3.3: from a multisampled read framebuffer, the draw buffers' formats
// must be the read buffer's. The driver here lets linear and sRGB images pass; GL's bindings
// are those of the blit (GL answers for them; the draw binding is put back at once).
bool WebGL2RenderingContext::multisampledReadMatchesDrawFormats()
{
    GLint readName = 0;
    GLint drawName = 0;
    // These are GL's current bindings as the blit will use them, not the script's framebuffer
    // objects.
    platform::glApi.getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readName);
    platform::glApi.getIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawName);
    GLint sampleBuffers = 0;
    // GL_SAMPLE_BUFFERS describes the draw framebuffer. The read framebuffer is therefore bound as
    // draw for one query, and the draw binding is restored on the next line.
    platform::glApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(readName));
    platform::glApi.getIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    platform::glApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawName));
    // A single-sampled read framebuffer has no format rule to check.
    if (sampleBuffers == 0)
        return true;
    const auto isColorAttachment
        = [](GLint buffer) { return buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + 16; };
    GLint readBuffer = GL_NONE;
    platform::glApi.getIntegerv(GL_READ_BUFFER, &readBuffer);
    // A read buffer of NONE or BACK has no attachment whose format could be compared.
    if (!isColorAttachment(readBuffer))
        return true;
    const std::array<GLint, 6> source
        = attachmentFormat(GL_READ_FRAMEBUFFER, static_cast<GLenum>(readBuffer));
    // Draw buffers are checked up to maxDrawBuffers. A slot that is not a colour attachment, or
    // one with nothing attached, is skipped.
    for (int i = 0; i < maxDrawBuffers(); ++i) {
        GLint drawBuffer = GL_NONE;
        platform::glApi.getIntegerv(GL_DRAW_BUFFER0 + i, &drawBuffer);
        if (!isColorAttachment(drawBuffer))
            continue;
        GLint type = GL_NONE;
        platform::glApi.getFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER,
            static_cast<GLenum>(drawBuffer), GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_NONE
            && attachmentFormat(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(drawBuffer)) != source)
            return false;
    }
    return true;
}

void WebGL2RenderingContext::blitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
    GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)
{
    if (!begin())
        return;
    // The mask is checked before the filter, and both are checked before the extents, so each
    // produces its own error.
    if (!isColorOrDepthBit(mask)) {
        reportError("blitFramebuffer", GL_INVALID_VALUE, "invalid mask");
        return;
    }
    if (filter != GL_NEAREST && filter != GL_LINEAR) {
        reportError("blitFramebuffer", GL_INVALID_ENUM, "invalid filter");
        return;
    }
    // Widths and heights past 32 bits wrap in the driver's arithmetic.
    for (int64_t extent :
        { int64_t(srcX1) - srcX0, int64_t(srcY1) - srcY0, int64_t(dstX1) - dstX0, int64_t(dstY1) - dstY0 }) {
        if (extent > INT32_MAX || extent < -int64_t(INT32_MAX)) {
            reportError("blitFramebuffer", GL_INVALID_VALUE, "a rectangle wider or higher than 32 bits hold");
            return;
        }
    }
    // The draw side is checked by checkFramebufferComplete, and the read side by its own status.
    // Each uses its own error path.
    if (!checkFramebufferComplete("blitFramebuffer"))
        return;
    if (readFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE) {
        reportError("blitFramebuffer", GL_INVALID_FRAMEBUFFER_OPERATION, "read framebuffer incomplete");
        return;
    }
    // https://registry.khronos.org/webgl/specs/latest/2.0/#5.x: a blit may not read what it writes.
    if (m_readFramebuffer && m_readFramebuffer.get() == m_framebuffer.get()) {
        reportError("blitFramebuffer", GL_INVALID_OPERATION, "source and destination are the same");
        return;
    }
    if (!checkBlitImages(mask))
        return;
    // Between two framebuffers, the read image must not be any draw buffer's image. Images are
    // compared by object, level, layer and target, as in the completeness check.
    if ((mask & GL_COLOR_BUFFER_BIT) && m_readFramebuffer && m_framebuffer) {
        const int readPoint = WebGLFramebuffer::pointOf(m_readFramebuffer->readBuffer());
        const WebGLFramebuffer::Attachment* read = readPoint >= 0
            ? &m_readFramebuffer->attachment(static_cast<WebGLFramebuffer::Point>(readPoint))
            : nullptr;
        // With no read image, or a read point that is empty, there is nothing to compare, and the
        // loop does not run.
        for (size_t i = 0; read && read->object && i < WebGLFramebuffer::kColorPointCount; ++i) {
            const int drawPoint = WebGLFramebuffer::pointOf(m_framebuffer->drawBuffer(i));
            if (drawPoint < 0)
                continue;
            const WebGLFramebuffer::Attachment& draw
                = m_framebuffer->attachment(static_cast<WebGLFramebuffer::Point>(drawPoint));
            if (draw.object.get() == read->object.get() && draw.level == read->level
                && draw.layer == read->layer && draw.textureTarget == read->textureTarget) {
                reportError("blitFramebuffer", GL_INVALID_OPERATION, "the blit reads the image it writes");
                return;
            }
        }
    }
    // The GL read binding is set for the rest of the call. The format check and the blit both see
    // the blit's own read framebuffer.
    ReadBindingScope reading(*this);
    // The format rule is checked only for colour blits, and only after GL's read binding is in
    // place.
    if ((mask & GL_COLOR_BUFFER_BIT) && !multisampledReadMatchesDrawFormats()) {
        reportError("blitFramebuffer", GL_INVALID_OPERATION,
            "a multisampled read buffer blits only into colour images of its own format");
        return;
    }
    // Scopes are destroyed in reverse order. The scissor is therefore restored before the read
    // binding is released, after the blit has run.
    BlitSourceScissor keepInside(*this, { srcX0, srcY0, srcX1, srcY1 }, { dstX0, dstY0, dstX1, dstY1 });
    platform::glApi.blitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
    // The frame is marked only if the blit reached the driver, since every refusal above returns
    // first.
    markFrameIfOnScreen();
}

namespace {

// The size of a framebuffer's read image (its read buffer's, else any attachment's); 0x0 when
// it has none.
std::pair<int, int> readImageSize(const WebGLFramebuffer& framebuffer)
{
    // A texture's size is its level size through the stored target. A renderbuffer's size is its
    // own width and height.
    const auto sizeOf = [](const WebGLFramebuffer::Attachment& entry) -> std::pair<int, int> {
        if (!entry.object)
            return { 0, 0 };
        if (!entry.isTexture) {
            const auto* renderbuffer = static_cast<const WebGLRenderbuffer*>(entry.object.get());
            return { renderbuffer->width(), renderbuffer->height() };
        }
        const auto* texture = static_cast<const WebGLTexture*>(entry.object.get());
        const WebGLTexture::LevelSize size = texture->levelSize(entry.textureTarget, entry.level);
        return { size.width, size.height };
    };
    const int readPoint = WebGLFramebuffer::pointOf(framebuffer.readBuffer());
    // The read buffer's image is tried first. If it is missing or has a zero size, the first sized
    // image at any point is used instead.
    if (readPoint >= 0) {
        const auto size = sizeOf(framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(readPoint)));
        if (size.first > 0 && size.second > 0)
            return size;
    }
    for (int point = 0; point < WebGLFramebuffer::kPointCount; ++point) {
        const auto size = sizeOf(framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(point)));
        if (size.first > 0 && size.second > 0)
            return size;
    }
    return { 0, 0 };
}

// The destination pixels [first, end) on one axis whose centres map into [0, extent) of the
// source, the rectangles mapped onto each other as the blit maps them.
std::pair<int64_t, int64_t> pixelsReadingInside(int64_t s0, int64_t s1, int64_t d0, int64_t d1, int extent)
{
    // The blit maps source x to d0 + (x - s0) * scale. The source edges 0 and extent are mapped to
    // destination coordinates a and b.
    const double scale = static_cast<double>(d1 - d0) / static_cast<double>(s1 - s0);
    const double a = static_cast<double>(d0) + (0.0 - static_cast<double>(s0)) * scale;
    const double b
        = static_cast<double>(d0) + (static_cast<double>(extent) - static_cast<double>(s0)) * scale;
    // A mirrored blit, where exactly one of the rectangles is reversed, makes b smaller than a, so
    // the two edges are sorted.
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    // Pixel i's centre is i + 0.5.
    auto first = static_cast<int64_t>(std::ceil(low - 0.5));
    auto end = static_cast<int64_t>(std::ceil(high - 0.5));
    // The range is clipped to the destination rectangle. When the range is empty, first is
    // returned twice.
    first = std::max(first, std::min(d0, d1));
    end = std::min(end, std::max(d0, d1));
    return { first, std::max(first, end) };
}

} // namespace

// GL's blit reads a source pixel outside the read image as the nearest edge pixel; WebGL
// leaves the destination pixels that map outside the read image untouched. Between two
// framebuffers of the script's, a source rectangle that reaches outside the read image is
// blitted through a scissor around the destination pixels whose centres map inside it.
WebGL2RenderingContext::BlitSourceScissor::BlitSourceScissor(WebGL2RenderingContext& context,
    const std::array<GLint, 4>& source, const std::array<GLint, 4>& destination)
{
    // The scissor is added only when both sides are script framebuffers. A source with zero width
    // or height is left alone, since the scale would divide by zero.
    if (!context.m_readFramebuffer || !context.m_framebuffer || source[0] == source[2]
        || source[1] == source[3])
        return;
    const auto [width, height] = readImageSize(*context.m_readFramebuffer);
    if (width <= 0 || height <= 0)
        return;
    const auto inside
        = [](GLint a, GLint b, int extent) { return std::min(a, b) >= 0 && std::max(a, b) <= extent; };
    // A source rectangle that lies fully inside the read image needs no scissor, and the scope
    // stays inactive.
    if (inside(source[0], source[2], width) && inside(source[1], source[3], height))
        return;
    const auto [x0, x1] = pixelsReadingInside(source[0], source[2], destination[0], destination[2], width);
    const auto [y0, y1] = pixelsReadingInside(source[1], source[3], destination[1], destination[3], height);
    // The scope is marked active before GL state changes, so the destructor always restores
    // whatever was changed here.
    m_active = true;
    m_wasEnabled = platform::glApi.isEnabled(GL_SCISSOR_TEST);
    platform::glApi.getIntegerv(GL_SCISSOR_BOX, m_box.data());
    int64_t left = x0;
    int64_t bottom = y0;
    int64_t right = x1;
    int64_t top = y1;
    // An enabled scissor is intersected with the computed box, so the blit never writes outside
    // the script's scissor.
    if (m_wasEnabled) {
        left = std::max<int64_t>(left, m_box[0]);
        bottom = std::max<int64_t>(bottom, m_box[1]);
        right = std::min<int64_t>(right, int64_t(m_box[0]) + m_box[2]);
        top = std::min<int64_t>(top, int64_t(m_box[1]) + m_box[3]);
    }
    const auto clampInt
        = [](int64_t v) { return static_cast<GLint>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    platform::glApi.enable(GL_SCISSOR_TEST);
    // An empty intersection becomes a zero-sized scissor, and the blit then writes nothing. Values
    // beyond 32 bits are clamped to GLint.
    platform::glApi.scissor(clampInt(left), clampInt(bottom), clampInt(std::max<int64_t>(0, right - left)),
        clampInt(std::max<int64_t>(0, top - bottom)));
}

WebGL2RenderingContext::BlitSourceScissor::~BlitSourceScissor()
{
    // An inactive scope changed nothing and restores nothing.
    if (!m_active)
        return;
    // The saved box is restored first. The test is disabled only if it was disabled before, so an
    // enabled scissor stays enabled with its old box.
    platform::glApi.scissor(m_box[0], m_box[1], m_box[2], m_box[3]);
    if (!m_wasEnabled)
        platform::glApi.disable(GL_SCISSOR_TEST);
}

namespace {

// The GL attachments of WebGL's names on a framebuffer; the drawing buffer's COLOR, DEPTH and
// STENCIL stand for its own framebuffer's points.
bool toGLAttachments(const std::vector<GLenum>& attachments, bool onDrawingBuffer, std::vector<GLenum>& out)
{
    for (GLenum attachment : attachments) {
        // On the drawing buffer, only COLOR, DEPTH and STENCIL are valid. On a framebuffer, only
        // the GL attachment enums are valid.
        if (onDrawingBuffer) {
            switch (attachment) {
            case GL_COLOR:
                out.push_back(GL_COLOR_ATTACHMENT0);
                break;
            case GL_DEPTH:
                out.push_back(GL_DEPTH_ATTACHMENT);
                break;
            case GL_STENCIL:
                out.push_back(GL_STENCIL_ATTACHMENT);
                break;
            default:
                // One invalid name fails the whole list. What has already been pushed to out is
                // discarded by the caller.
                return false;
            }
        } else if (attachment == GL_DEPTH_ATTACHMENT || attachment == GL_STENCIL_ATTACHMENT
            || attachment == GL_DEPTH_STENCIL_ATTACHMENT
            || (attachment >= GL_COLOR_ATTACHMENT0 && attachment < GL_COLOR_ATTACHMENT0 + 16)) {
            out.push_back(attachment);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void WebGL2RenderingContext::invalidateFramebuffer(GLenum target, const std::vector<GLenum>& attachments)
{
    // -1 for both width and height selects the whole framebuffer. These arguments also make the
    // shared function report errors as invalidateFramebuffer.
    invalidateSubFramebuffer(target, attachments, 0, 0, -1, -1);
}

// Invalidation only hints: the contents stay as they were here, which every WebGL allows.
void WebGL2RenderingContext::invalidateSubFramebuffer(
    GLenum target, const std::vector<GLenum>& attachments, GLint x, GLint y, GLsizei width, GLsizei height)
{
    // The reported call name depends on the arguments. Only the whole-framebuffer arguments from
    // invalidateFramebuffer give "invalidateFramebuffer".
    const char* call
        = width < 0 && height < 0 && x == 0 && y == 0 ? "invalidateFramebuffer" : "invalidateSubFramebuffer";
    if (!begin())
        return;
    if (!isFramebufferTarget(target)) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return;
    }
    WebGLFramebuffer* framebuffer
        = target == GL_READ_FRAMEBUFFER ? m_readFramebuffer.get() : m_framebuffer.get();
    std::vector<GLenum> glAttachments;
    // A null framebuffer means the drawing buffer, so the drawing buffer's names are expected.
    if (!toGLAttachments(attachments, !framebuffer, glAttachments)) {
        reportError(call, GL_INVALID_ENUM, "invalid attachment");
        return;
    }
    for (GLenum attachment : glAttachments) {
        // For example, with maxDrawBuffers() of 8, COLOR_ATTACHMENT8 through COLOR_ATTACHMENT15
        // are refused here. They passed the name check above only because it allows up to 16.
        if (attachment >= GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(maxDrawBuffers())
            && attachment < GL_COLOR_ATTACHMENT0 + 16) {
            reportError(call, GL_INVALID_OPERATION, "attachment past MAX_COLOR_ATTACHMENTS");
            return;
        }
    }
    // Index 10 of the call name is 'S' only in "invalidateSubFramebuffer". The -1 width and height
    // are therefore accepted only for the whole-framebuffer form, and a sub call with a negative
    // size is refused.
    if (width < -1 || height < -1 || (call[10] == 'S' && (width < 0 || height < 0))) {
        reportError(call, GL_INVALID_VALUE, "width or height < 0");
        return;
    }
}

void WebGL2RenderingContext::readBuffer(GLenum source)
{
    if (!begin())
        return;
    // Only BACK, NONE and COLOR_ATTACHMENT0 through COLOR_ATTACHMENT15 are known sources.
    if (source != GL_BACK && source != GL_NONE
        && !(source >= GL_COLOR_ATTACHMENT0 && source < GL_COLOR_ATTACHMENT0 + 16)) {
        reportError("readBuffer", GL_INVALID_ENUM, "invalid source");
        return;
    }
    if (!m_readFramebuffer) {
        // The drawing buffer's read buffer is kept only in m_backReadBuffer, and GL is not called.
        // checkReadBuffer and the blit checks read it from there.
        if (source != GL_BACK && source != GL_NONE) {
            reportError("readBuffer", GL_INVALID_OPERATION, "the drawing buffer reads BACK or NONE");
            return;
        }
        m_backReadBuffer = source;
        return;
    }
    if (source == GL_BACK) {
        reportError("readBuffer", GL_INVALID_OPERATION, "a framebuffer has no BACK");
        return;
    }
    // As with invalidation, a colour attachment at or above maxDrawBuffers() is refused.
    if (source != GL_NONE && source >= GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(maxDrawBuffers())) {
        reportError("readBuffer", GL_INVALID_OPERATION, "attachment past MAX_COLOR_ATTACHMENTS");
        return;
    }
    // The framebuffer object records the source first, and GL is then told with the read binding
    // in place, so the two stay in step.
    m_readFramebuffer->setReadBuffer(source);
    ReadBindingScope reading(*this);
    platform::glApi.readBuffer(source);
}

bool WebGL2RenderingContext::checkReadBuffer(const char* call)
{
    GLenum source = m_backReadBuffer;
    // On the drawing buffer, the read buffer is always treated as having an image, so only NONE is
    // refused there.
    bool attached = true;
    if (m_readFramebuffer) {
        source = m_readFramebuffer->readBuffer();
        const int point = WebGLFramebuffer::pointOf(source);
        attached = point >= 0 && m_readFramebuffer->attachment(WebGLFramebuffer::Point(point)).object;
    }
    // NONE is reported before the attachment check. A framebuffer whose read buffer is NONE gets
    // "the read buffer is NONE", not "no image".
    if (source == GL_NONE) {
        reportError(call, GL_INVALID_OPERATION, "the read buffer is NONE");
        return false;
    }
    if (!attached) {
        reportError(call, GL_INVALID_OPERATION, "no image is attached at the read buffer");
        return false;
    }
    return true;
}

// ---- Clearing one draw buffer ----

namespace {

size_t clearValueCount(GLenum buffer)
{
    // A colour clear takes four values, and a depth or stencil clear takes one.
    return buffer == GL_COLOR ? 4 : 1;
}

} // namespace

void WebGL2RenderingContext::clearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat* values, size_t n)
{
    if (!begin())
        return;
    if (buffer != GL_COLOR && buffer != GL_DEPTH) {
        reportError("clearBufferfv", GL_INVALID_ENUM, "invalid buffer");
        return;
    }
    // A too-short array is refused before the completeness check, so the reported error is
    // INVALID_VALUE.
    if (n < clearValueCount(buffer)) {
        reportError("clearBufferfv", GL_INVALID_VALUE, "too few values");
        return;
    }
    if (!checkFramebufferComplete("clearBufferfv"))
        return;
    // drawBufferType answers from the types stored by the completeness check. GL_NONE lets the
    // clear through, and a normalized image, stored as FLOAT, passes the float clear.
    if (buffer == GL_COLOR && drawBufferType(drawBuffer) != GL_NONE
        && drawBufferType(drawBuffer) != GL_FLOAT) {
        reportError("clearBufferfv", GL_INVALID_OPERATION, "the draw buffer holds another type");
        return;
    }
    // Clears go through issueDrawBufferBlend before the driver call, in the same way for all four
    // clearBuffer forms.
    issueDrawBufferBlend();
    platform::glApi.clearBufferfv(buffer, drawBuffer, values);
    markFrameIfOnScreen();
}

void WebGL2RenderingContext::clearBufferiv(GLenum buffer, GLint drawBuffer, const GLint* values, size_t n)
{
    if (!begin())
        return;
    if (buffer != GL_COLOR && buffer != GL_STENCIL) {
        reportError("clearBufferiv", GL_INVALID_ENUM, "invalid buffer");
        return;
    }
    if (n < clearValueCount(buffer)) {
        reportError("clearBufferiv", GL_INVALID_VALUE, "too few values");
        return;
    }
    if (!checkFramebufferComplete("clearBufferiv"))
        return;
    // Only integer colour images, or GL_NONE, accept clearBufferiv. A stencil clear skips the type
    // check.
    if (buffer == GL_COLOR && drawBufferType(drawBuffer) != GL_NONE && drawBufferType(drawBuffer) != GL_INT) {
        reportError("clearBufferiv", GL_INVALID_OPERATION, "the draw buffer holds another type");
        return;
    }
    issueDrawBufferBlend();
    platform::glApi.clearBufferiv(buffer, drawBuffer, values);
    markFrameIfOnScreen();
}

void WebGL2RenderingContext::clearBufferuiv(GLenum buffer, GLint drawBuffer, const GLuint* values, size_t n)
{
    if (!begin())
        return;
    if (buffer != GL_COLOR) {
        reportError("clearBufferuiv", GL_INVALID_ENUM, "invalid buffer");
        return;
    }
    // Only COLOR is accepted, so four values are always required.
    if (n < 4) {
        reportError("clearBufferuiv", GL_INVALID_VALUE, "too few values");
        return;
    }
    if (!checkFramebufferComplete("clearBufferuiv"))
        return;
    // The GL_COLOR test is always true at this point. The check that matters is the stored type,
    // which must be unsigned integer or GL_NONE.
    if (buffer == GL_COLOR && drawBufferType(drawBuffer) != GL_NONE
        && drawBufferType(drawBuffer) != GL_UNSIGNED_INT) {
        reportError("clearBufferuiv", GL_INVALID_OPERATION, "the draw buffer holds another type");
        return;
    }
    issueDrawBufferBlend();
    platform::glApi.clearBufferuiv(buffer, drawBuffer, values);
    markFrameIfOnScreen();
}

void WebGL2RenderingContext::clearBufferfi(GLenum buffer, GLint drawBuffer, GLfloat depth, GLint stencil)
{
    if (!begin())
        return;
    if (buffer != GL_DEPTH_STENCIL) {
        reportError("clearBufferfi", GL_INVALID_ENUM, "invalid buffer");
        return;
    }
    // The depth and stencil arrive as two scalars, so there is no value count to check.
    if (!checkFramebufferComplete("clearBufferfi"))
        return;
    issueDrawBufferBlend();
    platform::glApi.clearBufferfi(buffer, drawBuffer, depth, stencil);
    markFrameIfOnScreen();
}

// ---- Reading into a pixel pack buffer ----

void WebGL2RenderingContext::readPixelsToBuffer(
    GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    // The data goes into the bound PIXEL_PACK_BUFFER, and offset is a byte position within it.
    WebGLBuffer* buffer = pixelPackBuffer();
    if (!buffer) {
        reportError("readPixels", GL_INVALID_OPERATION, "no PIXEL_PACK_BUFFER bound");
        return;
    }
    // The transform-feedback conflict is checked before the offset and layout checks, so it
    // produces its own error first.
    if (!checkFeedbackConflict("readPixels", buffer))
        return;
    if (offset < 0) {
        reportError("readPixels", GL_INVALID_VALUE, "offset < 0");
        return;
    }
    ReadLayout layout;
    // readPixelsLayout reports its own error. On success it fills the byte size of the write.
    if (!readPixelsLayout(format, type, width, height, layout))
        return;
    // The read framebuffer is checked for completeness before its read buffer. An incomplete
    // framebuffer gives INVALID_FRAMEBUFFER_OPERATION.
    if (readFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE) {
        reportError("readPixels", GL_INVALID_FRAMEBUFFER_OPERATION, "framebuffer incomplete");
        return;
    }
    if (!checkReadBuffer("readPixels"))
        return;
    // For example, a 100-byte buffer and a 64-byte layout accept an offset of up to 36. An offset
    // of 40 would write past the end and is refused. A negative layout size counts as 0.
    if (offset > buffer->byteSize() - std::max<int64_t>(layout.byteSize, 0)) {
        reportError("readPixels", GL_INVALID_OPERATION, "writes past the end of the PIXEL_PACK_BUFFER");
        return;
    }
    ReadBindingScope reading(*this);
    // With a pack buffer bound, the pointer argument carries the byte offset into the buffer, not
    // an address. GL's read binding is set by the scope above.
    readPixelsClipped(x, y, width, height, format, type,
        reinterpret_cast<void*>(static_cast<uintptr_t>(offset)),
        { m_pixelStore[5], m_pixelStore[6], m_pixelStore[7] });
}

} // namespace vesko
