// The texture calls of the WebGL context: texture objects, uploads from memory, images and
// other canvases, and copies from the framebuffer.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/webgl/TexturePixels.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

namespace vesko {

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Bytes of one pixel of an upload, 0 for a type WebGL does not take from memory.
int bytesPerPixel(GLenum type, int channels)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return channels;
    case GL_FLOAT:
        return channels * 4;
    case GL_HALF_FLOAT_WEBGL:
        return channels * 2;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
        return 2;
    default:
        return 0;
    }
}

// The channels of one pixel of an upload in `format`; 0 for a format without pixels.
int uploadChannels(GLenum format)
{
    if (format == GL_SRGB_EXT_WEBGL)
        return 3;
    if (format == GL_SRGB_ALPHA_EXT_WEBGL)
        return 4;
    return channels_of_format(format);
}

} // namespace

int64_t WebGLRenderingContext::alignedImageSize(
    int64_t width, int64_t height, int64_t bytesPerPixel, int alignment)
{
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        return -1;
    if (width == 0 || height == 0)
        return 0;
    const int64_t row = width * bytesPerPixel;
    const int64_t a = alignment > 0 ? alignment : 1;
    const int64_t stride = (row + a - 1) / a * a;
    return stride * (height - 1) + row;
}

namespace {

// The highest level a texture can have (sides up to 2^31).
constexpr GLint kMaxTextureLevel = 31;

// Decoded rows are tightly packed: GL must read them with an alignment of 1.
class UnpackAlignmentOne {
public:
    explicit UnpackAlignmentOne(const GLState& state)
        : m_previous(state.unpackAlignment())
    {
        if (m_previous != 1)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UnpackAlignmentOne()
    {
        if (m_previous != 1)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, m_previous);
    }

private:
    GLint m_previous;
};

bool isUploadTarget(GLenum target)
{
    return target == GL_TEXTURE_2D
        || (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

} // namespace

WebGLTexture* WebGLRenderingContext::boundTexture(GLenum target) const
{
    return WebGLTextureBindings::textureObject(ownState().activeUnit(), target);
}

void WebGLRenderingContext::recordLevelSize(
    GLenum target, GLint level, int64_t width, int64_t height, GLenum format, GLenum type)
{
    // GL refuses what lies outside these bounds, leaving the level as it was.
    if (!isUploadTarget(target) || level < 0 || level > kMaxTextureLevel || width < 0 || height < 0
        || width > INT32_MAX || height > INT32_MAX)
        return;
    if (m_maxTextureSize > 0 && (width > m_maxTextureSize || height > m_maxTextureSize))
        return;
    if (WebGLTexture* texture = boundTexture(target))
        texture->setLevelSize(
            target, level, static_cast<int>(width), static_cast<int>(height), 1, format, type);
}

// https://registry.khronos.org/webgl/specs/1.0/#5.14.8: the rectangle must lie inside the level.
bool WebGLRenderingContext::checkSubImage(const char* call, GLenum target, GLint level, int64_t x, int64_t y,
    int64_t width, int64_t height, GLenum format, GLenum type)
{
    if (!isUploadTarget(target)) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    WebGLTexture* texture = boundTexture(target);
    if (!texture) {
        reportError(call, GL_INVALID_OPERATION, "no texture bound");
        return false;
    }
    if (level < 0 || level > kMaxTextureLevel || x < 0 || y < 0 || width < 0 || height < 0) {
        reportError(call, GL_INVALID_VALUE, "level, offset or size < 0");
        return false;
    }
    if (!texture->hasLevel(target, level)) {
        reportError(call, GL_INVALID_OPERATION, "no texture image defined at that level");
        return false;
    }
    const WebGLTexture::LevelSize size = texture->levelSize(target, level);
    if (x + width > size.width || y + height > size.height) {
        reportError(call, GL_INVALID_VALUE, "offset + size outside the texture level");
        return false;
    }
    // OpenGL ES 2.0 converts no pixels on upload: a level is replaced in its own format and type.
    if (!isWebGL2()
        && ((format && size.format && format != size.format) || (type && size.type && type != size.type))) {
        reportError(call, GL_INVALID_OPERATION, "format or type differs from the texture level's");
        return false;
    }
    return true;
}

ObjectRef<WebGLTexture> WebGLRenderingContext::createTexture()
{
    // A lost context still gives objects, which never become GL's: they stay invalid.
    if (m_contextLost)
        return own(ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), 0)));
    if (!begin())
        return {};
    auto texture
        = own(ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), GLState::genTexture())));
    texture->addToImageCache(WebGLHost::currentImageCache());
    return texture;
}

void WebGLRenderingContext::bindTexture(GLenum target, WebGLTexture* texture)
{
    if (!begin() || !checkOwner("bindTexture", texture))
        return;
    // Only the targets of this version: GL itself would take the other version's ones.
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP
        && !(isWebGL2() && (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY))) {
        reportError("bindTexture", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (texture && texture->name() == 0) {
        reportError("bindTexture", GL_INVALID_OPERATION, "texture deleted");
        return;
    }
    if (texture && static_cast<int32_t>(texture->name()) < 0) {
        reportError("bindTexture", GL_INVALID_VALUE, "texture id inValid");
        return;
    }
    const GLuint name = texture ? texture->name() : 0;
    platform::glApi.bindTexture(target, name);
    WebGLTextureBindings::bindTextureObject(target, texture);
    if (ImageCache* cache = WebGLHost::currentImageCache())
        cache->setBoundTexture(texture ? &texture->record() : nullptr);
}

void WebGLRenderingContext::deleteTexture(WebGLTexture* texture)
{
    if (!begin())
        return;
    // Deleting again changes nothing: the framebuffers it is still attached to keep it.
    if (!texture || !checkOwner("deleteTexture", texture) || !texture->name())
        return;
    // The object may die when its last binding goes: keep it for the rest of the call.
    ObjectRef<WebGLTexture> keep(texture);
    const GLuint name = texture->name();
    texture->setName(0);
    if (name)
        GLState::deleteTexture(name);
    WebGLTextureBindings::releaseTextureObject(texture);
    if (ImageCache* cache = texture->imageCache())
        cache->removeTexture(&texture->record());
    detachFromBoundFramebuffer(texture);
}

bool WebGLRenderingContext::isTexture(WebGLTexture* texture)
{
    if (!begin())
        return false;
    return texture && (!texture->owner() || texture->owner() == this) && texture->name()
        && platform::glApi.isTexture(texture->name());
}

bool WebGLRenderingContext::isTextureParameterValue(GLenum pname, GLint value) const
{
    const auto v = static_cast<GLenum>(value);
    switch (pname) {
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
        return (pname != GL_TEXTURE_WRAP_R || isWebGL2())
            && (v == GL_REPEAT || v == GL_CLAMP_TO_EDGE || v == GL_MIRRORED_REPEAT);
    case GL_TEXTURE_MAG_FILTER:
        return v == GL_NEAREST || v == GL_LINEAR;
    case GL_TEXTURE_MIN_FILTER:
        return v == GL_NEAREST || v == GL_LINEAR || v == GL_NEAREST_MIPMAP_NEAREST
            || v == GL_LINEAR_MIPMAP_NEAREST || v == GL_NEAREST_MIPMAP_LINEAR || v == GL_LINEAR_MIPMAP_LINEAR;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        return extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic);
    case GL_TEXTURE_COMPARE_MODE:
        return isWebGL2() && (v == GL_NONE || v == GL_COMPARE_REF_TO_TEXTURE);
    case GL_TEXTURE_COMPARE_FUNC:
        return isWebGL2() && v >= GL_NEVER && v <= GL_ALWAYS;
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
        return isWebGL2();
    default:
        return false;
    }
}

// A texture target, then a texture bound to it, come before the parameter itself.
bool WebGLRenderingContext::checkTextureParameterTarget(const char* call, GLenum target)
{
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP
        && !(isWebGL2() && (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY))) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    if (!boundTexture(target)) {
        reportError(call, GL_INVALID_OPERATION, "no texture bound");
        return false;
    }
    return true;
}

bool WebGLRenderingContext::anisotropyBlursUnscaled()
{
    static const bool blurs = [] {
        const GLubyte* renderer = platform::glApi.getString(GL_RENDERER);
        return renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe") != nullptr;
    }();
    return blurs;
}

void WebGLRenderingContext::setTextureAnisotropy(GLenum target, GLfloat value)
{
    WebGLTexture* texture = boundTexture(target);
    // Below 1 GL refuses it (and the value stays): the driver says so.
    if (!anisotropyBlursUnscaled() || !texture || !(value >= 1)) {
        platform::glApi.texParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
        return;
    }
    platform::glApi.texParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    GLfloat most = 1;
    platform::glApi.getFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    texture->setAnisotropy(std::min(value, std::max(most, 1.0f)));
}

void WebGLRenderingContext::texParameterf(GLenum target, GLenum pname, GLfloat value)
{
    if (!begin() || !checkTextureParameterTarget("texParameterf", target))
        return;
    const bool isFloat = pname == GL_TEXTURE_MIN_LOD || pname == GL_TEXTURE_MAX_LOD
        || pname == GL_TEXTURE_MAX_ANISOTROPY_EXT;
    // Enum values arrive as floats; NaN and values past GLint's range name no enum.
    const GLint asEnum
        = std::isfinite(value) && std::fabs(value) < 2147483648.0f ? static_cast<GLint>(value) : -1;
    if (!isTextureParameterValue(pname, isFloat ? 0 : asEnum)
        && !(isFloat && isTextureParameterValue(pname, 0))) {
        reportError("texParameterf", GL_INVALID_ENUM, "invalid parameter name or value");
        return;
    }
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT)
        setTextureAnisotropy(target, value);
    else
        platform::glApi.texParameterf(target, pname, value);
    if (WebGLTexture* texture = boundTexture(target); texture && !isFloat)
        texture->recordParameter(pname, asEnum);
    levelRangeMayHaveChanged(target, pname);
}

void WebGLRenderingContext::texParameteri(GLenum target, GLenum pname, GLint value)
{
    if (!begin() || !checkTextureParameterTarget("texParameteri", target))
        return;
    if (!isTextureParameterValue(pname, value)) {
        reportError("texParameteri", GL_INVALID_ENUM, "invalid parameter name or value");
        return;
    }
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT)
        setTextureAnisotropy(target, static_cast<GLfloat>(value));
    else
        platform::glApi.texParameteri(target, pname, value);
    if (WebGLTexture* texture = boundTexture(target))
        texture->recordParameter(pname, value);
    levelRangeMayHaveChanged(target, pname);
}

// OpenGL ES 2.0's rules, which WebGL 1 keeps (https://registry.khronos.org/webgl/specs/1.0/#5.13.8):
// a texture samples as (0, 0, 0, 1) when its sides are not powers of two unless it is clamped to
// its edges and filtered without mipmaps, and when it holds floats (or half floats) filtered
// linearly without OES_texture_float_linear (or _half_float_linear). GL ES 3, which every
// context runs on, samples both.
bool WebGLRenderingContext::samplesBlackInWebGL1(const WebGLTexture& texture, GLenum target) const
{
    const WebGLTexture::LevelSize size
        = texture.levelSize(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target, 0);
    // A texture without level 0 is incomplete to GL as well.
    if (size.width <= 0 || size.height <= 0)
        return false;
    const WebGLTexture::Sampling& sampling = texture.sampling();
    const auto powerOfTwo = [](int side) { return (side & (side - 1)) == 0; };
    if (!powerOfTwo(size.width) || !powerOfTwo(size.height)) {
        if ((sampling.minFilter != GL_NEAREST && sampling.minFilter != GL_LINEAR)
            || sampling.wrapS != GL_CLAMP_TO_EDGE || sampling.wrapT != GL_CLAMP_TO_EDGE)
            return true;
    }
    const bool unfilterable
        = (size.type == GL_FLOAT && !extensionEnabled(WebGLExtensionRegistry::kTextureFloatLinear))
        || (size.type == GL_HALF_FLOAT_OES
            && !extensionEnabled(WebGLExtensionRegistry::kTextureHalfFloatLinear));
    return unfilterable
        && (sampling.magFilter != GL_NEAREST
            || (sampling.minFilter != GL_NEAREST && sampling.minFilter != GL_NEAREST_MIPMAP_NEAREST));
}

GLuint WebGLRenderingContext::blackTexture(GLenum target)
{
    GLuint& name = target == GL_TEXTURE_CUBE_MAP ? m_blackCubeTexture : m_black2DTexture;
    if (name)
        return name;
    platform::glApi.genTextures(1, &name);
    platform::glApi.bindTexture(target, name);
    static const uint8_t kBlack[4] = { 0, 0, 0, 255 };
    if (target == GL_TEXTURE_CUBE_MAP) {
        for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
            platform::glApi.texImage2D(face, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlack);
    } else {
        platform::glApi.texImage2D(target, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlack);
    }
    platform::glApi.texParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    platform::glApi.texParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    platform::glApi.bindTexture(
        target, GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), target));
    return name;
}

void WebGLRenderingContext::bindBlackForIncompleteSlow()
{
    for (const WebGLProgram::Sampler& sampler : m_currentProgram->samplers()) {
        const GLenum target = samplerTarget(sampler.type);
        if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP)
            continue;
        const WebGLTexture* texture = WebGLTextureBindings::textureObject(sampler.unit, target);
        if (!texture || !samplesBlackInWebGL1(*texture, target))
            continue;
        const bool done = std::any_of(m_blackUnits.begin(), m_blackUnits.end(),
            [&](const BlackUnit& unit) { return unit.unit == sampler.unit && unit.target == target; });
        if (done)
            continue;
        const GLuint black = blackTexture(target);
        platform::glApi.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(sampler.unit));
        platform::glApi.bindTexture(target, black);
        m_blackUnits.push_back({ sampler.unit, target, texture->name() });
    }
    if (!m_blackUnits.empty())
        platform::glApi.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(ownState().activeUnit()));
}

void WebGLRenderingContext::restoreBlackUnits()
{
    for (const BlackUnit& unit : m_blackUnits) {
        platform::glApi.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit.unit));
        platform::glApi.bindTexture(unit.target, unit.name);
    }
    m_blackUnits.clear();
    platform::glApi.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(ownState().activeUnit()));
}

// The base and maximum levels decide whether an attached level is complete: a framebuffer's
// remembered status no longer holds.
void WebGLRenderingContext::levelRangeMayHaveChanged(GLenum target, GLenum pname)
{
    if (pname != GL_TEXTURE_BASE_LEVEL && pname != GL_TEXTURE_MAX_LEVEL)
        return;
    if (WebGLTexture* texture = boundTexture(target))
        texture->storageChanged();
}

void WebGLRenderingContext::generateMipmap(GLenum target)
{
    if (!begin())
        return;
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.8 with OpenGL ES 2.0's rule: only
    // textures whose sides are powers of two have mipmaps (the driver may allow more). OpenGL
    // ES 3.0 makes them for any size.
    WebGLTexture* bound = isWebGL2() ? nullptr : boundTexture(target);
    if (WebGLTexture* texture = bound) {
        const GLenum face = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
        const WebGLTexture::LevelSize size = texture->levelSize(face, 0);
        const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
        if (size.width && size.height && (!powerOfTwo(size.width) || !powerOfTwo(size.height))) {
            reportError("generateMipmap", GL_INVALID_OPERATION, "texture sides are not powers of two");
            return;
        }
        // EXT_sRGB makes no mipmaps of sRGB levels (GL's own SRGB8_ALPHA8 would take them).
        if (size.format == GL_SRGB_EXT_WEBGL || size.format == GL_SRGB_ALPHA_EXT_WEBGL) {
            reportError("generateMipmap", GL_INVALID_OPERATION, "sRGB textures have no generated mipmaps");
            return;
        }
    }
    // WebGL 2 builds the chain below the texture's base level, which must hold pixels.
    WebGLTexture* texture = boundTexture(target);
    GLint baseLevel = 0;
    if (texture && isWebGL2()) {
        platform::glApi.getTexParameteriv(target, GL_TEXTURE_BASE_LEVEL, &baseLevel);
        baseLevel = std::max(baseLevel, 0);
        const GLenum face = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
        const WebGLTexture::LevelSize size = texture->levelSize(face, baseLevel);
        if (texture->hasLevel(face, baseLevel) && (!size.width || !size.height || !size.depth)) {
            reportError("generateMipmap", GL_INVALID_OPERATION, "the base level is empty");
            return;
        }
        // Mipmaps are made by filtering: 32-bit float images filter only once
        // OES_texture_float_linear is enabled (the driver filters them regardless).
        const bool float32 = size.format == GL_R32F || size.format == GL_RG32F || size.format == GL_RGB32F
            || size.format == GL_RGBA32F;
        if (float32 && !extensionEnabled(WebGLExtensionRegistry::kTextureFloatLinear)) {
            reportError("generateMipmap", GL_INVALID_OPERATION, "the base level's format is not filterable");
            return;
        }
    }
    platform::glApi.generateMipmap(target);
    // Storage holds its levels already.
    if (texture && !texture->isImmutable())
        texture->setMipmapSizes(target, baseLevel);
}

GLint WebGLRenderingContext::getTexParameter(GLenum target, GLenum pname)
{
    if (!begin())
        return -1;
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
        GLint value = 0;
        platform::glApi.getTexParameteriv(target, pname, &value);
        return value;
    }
    default:
        return -1;
    }
}

void WebGLRenderingContext::compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat,
    GLsizei width, GLsizei height, GLint border, const void* data, size_t byteLength)
{
    if (!begin())
        return;
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.8: only the formats of enabled
    // compressed-texture extensions.
    // WebGL 2: the data comes from the pixel unpack buffer while one is bound.
    if (isWebGL2() && m_otherBuffers[3]) {
        reportError("compressedTexImage2D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    const auto formats = enabledCompressedFormats();
    if (std::find(formats.begin(), formats.end(), internalFormat) == formats.end()) {
        reportError("compressedTexImage2D", GL_INVALID_ENUM, "invalid internalformat");
        return;
    }
    if (byteLength > static_cast<size_t>(INT32_MAX)) {
        reportError("compressedTexImage2D", GL_INVALID_VALUE, "data too large");
        return;
    }
    if (!checkCompressedSize("compressedTexImage2D", internalFormat, width, height, byteLength))
        return;
    // OpenGL ES 2.0 (3.7.1): a level past 0 has sides that are powers of two.
    const auto powerOfTwo = [](GLsizei side) { return side > 0 && (side & (side - 1)) == 0; };
    if (!isWebGL2() && level > 0 && (!powerOfTwo(width) || !powerOfTwo(height))) {
        reportError("compressedTexImage2D", GL_INVALID_VALUE, "a level past 0 with sides not powers of two");
        return;
    }
    // Level 0 is whole blocks; a smaller level must be one of such a level's mipmaps (the level
    // 0 it implies is whole blocks).
    if (const CompressedBlock block = compressedBlock(internalFormat);
        block.wholeBlocksAtLevelZero && level >= 0 && level < 31) {
        const int64_t impliedWidth = static_cast<int64_t>(width) << level;
        const int64_t impliedHeight = static_cast<int64_t>(height) << level;
        if (impliedWidth % block.width || impliedHeight % block.height) {
            reportError("compressedTexImage2D", GL_INVALID_OPERATION, "level 0 not whole blocks");
            return;
        }
    }
    platform::glApi.compressedTexImage2D(
        target, level, internalFormat, width, height, border, static_cast<GLsizei>(byteLength), data);
    recordLevelSize(target, level, width, height, internalFormat);
}

void WebGLRenderingContext::compressedTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset,
    GLsizei width, GLsizei height, GLenum format, const void* data, size_t byteLength)
{
    if (!begin())
        return;
    // WebGL 2: the data comes from the pixel unpack buffer while one is bound.
    if (isWebGL2() && m_otherBuffers[3]) {
        reportError("compressedTexSubImage2D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    const auto formats = enabledCompressedFormats();
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
        reportError("compressedTexSubImage2D", GL_INVALID_ENUM, "invalid format");
        return;
    }
    if (byteLength > static_cast<size_t>(INT32_MAX)) {
        reportError("compressedTexSubImage2D", GL_INVALID_VALUE, "data too large");
        return;
    }
    // The rectangle and the level's format come before the size of the data (which a
    // different format would need otherwise).
    if (!checkSubImage("compressedTexSubImage2D", target, level, xOffset, yOffset, width, height, format))
        return;
    if (const GLenum levelFormat = boundTexture(target)->levelSize(target, level).format;
        levelFormat && levelFormat != format) {
        reportError("compressedTexSubImage2D", GL_INVALID_OPERATION, "format differs from the level's");
        return;
    }
    if (!checkCompressedSize("compressedTexSubImage2D", format, width, height, byteLength))
        return;
    // ETC1 levels are only ever replaced whole.
    if (format == GL_ETC1_RGB8_OES) {
        reportError("compressedTexSubImage2D", GL_INVALID_OPERATION, "ETC1 textures take no sub-images");
        return;
    }
    // Block formats are replaced whole blocks at a time: the rectangle starts on a block and
    // ends on one or on the level's edge.
    if (const CompressedBlock block = compressedBlock(format); block.known) {
        const WebGLTexture::LevelSize size = boundTexture(target)->levelSize(target, level);
        if (xOffset % block.width || yOffset % block.height
            || (width % block.width && xOffset + width != size.width)
            || (height % block.height && yOffset + height != size.height)) {
            reportError("compressedTexSubImage2D", GL_INVALID_OPERATION, "rectangle not on block edges");
            return;
        }
    }
    platform::glApi.compressedTexSubImage2D(
        target, level, xOffset, yOffset, width, height, format, static_cast<GLsizei>(byteLength), data);
}

// The image a copy reads: the read framebuffer's first colour attachment (null for the
// drawing buffer or an empty point).
const WebGLFramebuffer::Attachment* WebGLRenderingContext::copySource() const
{
    const WebGLFramebuffer* framebuffer = isWebGL2() ? m_readFramebuffer.get() : m_framebuffer.get();
    if (!framebuffer)
        return nullptr;
    const WebGLFramebuffer::Attachment& entry = framebuffer->attachment(WebGLFramebuffer::Color0);
    return entry.object ? &entry : nullptr;
}

// A copy into a format with alpha needs a source with alpha: a drawing buffer without alpha has
// none, though GL's buffer behind it keeps some; nor has an RGB565 renderbuffer or an RGB
// texture, whatever GL stores them in.
namespace {

// Whether a format (unsized, or the sized one of a renderbuffer or a WebGL 2 texture) keeps alpha.
bool formatHasAlpha(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE_ALPHA:
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_SRGB8_ALPHA8:
    case GL_SRGB_ALPHA_EXT_WEBGL:
    case GL_RGB10_A2:
    case GL_RGB10_A2UI:
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_RGBA8I:
    case GL_RGBA8UI:
    case GL_RGBA16I:
    case GL_RGBA16UI:
    case GL_RGBA32I:
    case GL_RGBA32UI:
        return true;
    default:
        return false;
    }
}

// The sized colour formats of OpenGL ES 3.0 that keep no alpha (with formatHasAlpha's, every
// sized colour format a WebGL 2 copy may name).
bool isOpaqueSizedColorFormat(GLenum format)
{
    switch (format) {
    case GL_R8:
    case GL_R8_SNORM:
    case GL_R16F:
    case GL_R32F:
    case GL_R8UI:
    case GL_R8I:
    case GL_R16UI:
    case GL_R16I:
    case GL_R32UI:
    case GL_R32I:
    case GL_RG8:
    case GL_RG8_SNORM:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RG8UI:
    case GL_RG8I:
    case GL_RG16UI:
    case GL_RG16I:
    case GL_RG32UI:
    case GL_RG32I:
    case GL_RGB8:
    case GL_SRGB8:
    case GL_RGB565:
    case GL_RGB8_SNORM:
    case GL_R11F_G11F_B10F:
    case GL_RGB9_E5:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_RGB8UI:
    case GL_RGB8I:
    case GL_RGB16UI:
    case GL_RGB16I:
    case GL_RGB32UI:
    case GL_RGB32I:
    case GL_RGBA8_SNORM:
        return true;
    default:
        return false;
    }
}

} // namespace

bool WebGLRenderingContext::checkCopyChannels(const char* call, GLenum format)
{
    const bool needsAlpha = formatHasAlpha(format);
    const bool fromDrawingBuffer = isWebGL2() ? !m_readFramebuffer : !m_framebuffer;
    bool sourceHasAlpha = !(fromDrawingBuffer && isOpaque());
    if (const WebGLFramebuffer::Attachment* source = copySource()) {
        if (source->isTexture) {
            const auto* texture = static_cast<const WebGLTexture*>(source->object.get());
            const GLenum sourceFormat = texture->levelSize(source->textureTarget, source->level).format;
            // A level of unknown format (one the runtime made) is taken to have alpha.
            sourceHasAlpha = !sourceFormat || formatHasAlpha(sourceFormat);
        } else {
            const GLenum sourceFormat
                = static_cast<const WebGLRenderbuffer*>(source->object.get())->internalFormat();
            sourceHasAlpha = isWebGL2() ? formatHasAlpha(sourceFormat) : sourceFormat != GL_RGB565;
        }
    }
    if (needsAlpha && !sourceHasAlpha) {
        reportError(call, GL_INVALID_OPERATION, "the framebuffer read has no alpha");
        return false;
    }
    return true;
}

// A copy into the very image it reads is a feedback loop.
bool WebGLRenderingContext::checkCopyFeedback(const char* call, GLenum target, GLint level)
{
    const WebGLFramebuffer::Attachment* source = copySource();
    if (source && source->isTexture && source->object.get() == boundTexture(target)
        && source->textureTarget == target && source->level == level) {
        reportError(call, GL_INVALID_OPERATION, "the texture level is the image copied from");
        return false;
    }
    return true;
}

void WebGLRenderingContext::copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x,
    GLint y, GLsizei width, GLsizei height, GLint border)
{
    if (!begin())
        return;
    // WebGL 1 copies into the unsized formats only.
    if (!isWebGL2() && internalFormat != GL_ALPHA && internalFormat != GL_LUMINANCE
        && internalFormat != GL_LUMINANCE_ALPHA && internalFormat != GL_RGB && internalFormat != GL_RGBA) {
        reportError("copyTexImage2D", GL_INVALID_ENUM, "invalid internalformat");
        return;
    }
    // WebGL 2: an enum that names no format of OpenGL ES 3.0 (depth formats are formats, which
    // GL itself refuses to copy into).
    if (isWebGL2() && internalFormat != GL_ALPHA && internalFormat != GL_LUMINANCE
        && internalFormat != GL_LUMINANCE_ALPHA && internalFormat != GL_RGB && internalFormat != GL_RGBA
        && !formatHasAlpha(internalFormat) && !isOpaqueSizedColorFormat(internalFormat)
        && internalFormat != GL_DEPTH_COMPONENT16 && internalFormat != GL_DEPTH_COMPONENT24
        && internalFormat != GL_DEPTH_COMPONENT32F && internalFormat != GL_DEPTH24_STENCIL8
        && internalFormat != GL_DEPTH32F_STENCIL8) {
        reportError("copyTexImage2D", GL_INVALID_ENUM, "invalid internalformat");
        return;
    }
    if (border != 0) {
        reportError("copyTexImage2D", GL_INVALID_VALUE, "border not 0");
        return;
    }
    if (!checkFramebufferComplete("copyTexImage2D") || !checkReadBuffer("copyTexImage2D")
        || !checkCopyChannels("copyTexImage2D", internalFormat))
        return;
    if (!checkCopyFeedback("copyTexImage2D", target, level))
        return;
    // The packed float format takes its own components only: from a framebuffer of another
    // format (16- or 32-bit floats) the component sizes differ.
    if (isWebGL2() && internalFormat == GL_R11F_G11F_B10F) {
        GLenum sourceFormat = 0;
        if (const WebGLFramebuffer::Attachment* source = copySource()) {
            sourceFormat = source->isTexture
                ? static_cast<const WebGLTexture*>(source->object.get())
                      ->levelSize(source->textureTarget, source->level)
                      .format
                : static_cast<const WebGLRenderbuffer*>(source->object.get())->internalFormat();
        }
        if (sourceFormat != GL_R11F_G11F_B10F) {
            reportError(
                "copyTexImage2D", GL_INVALID_OPERATION, "component sizes differ from the framebuffer's");
            return;
        }
    }
    // OpenGL ES 2 has mipmaps of power-of-two textures only (GL's ES 3 context takes others).
    if (!isWebGL2() && level > 0 && width > 0 && height > 0
        && ((width & (width - 1)) != 0 || (height & (height - 1)) != 0)) {
        reportError("copyTexImage2D", GL_INVALID_VALUE, "level past 0 whose sides are not powers of two");
        return;
    }
    // Pixels outside the framebuffer read as zeros (GL leaves them undefined): the level is
    // defined as zeros and the part inside the framebuffer copied into it. A float framebuffer
    // (the float colour-buffer extensions) gives a float level of the same type: GL's OpenGL ES
    // 3.0 context copies float pixels into float levels only.
    ReadBindingScope reading(*this);
    int sourceWidth = 0;
    int sourceHeight = 0;
    const GLenum floatType = isWebGL2() ? GL_NONE : copySourceFloatType();
    if (!isWebGL2() && width > 0 && height > 0 && width <= m_maxTextureSize && height <= m_maxTextureSize
        && copySourceSize(sourceWidth, sourceHeight)
        && (floatType || x < 0 || y < 0 || int64_t(x) + width > sourceWidth
            || int64_t(y) + height > sourceHeight)) {
        const GLenum type = floatType ? floatType : GL_UNSIGNED_BYTE;
        std::vector<uint8_t> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 16, 0);
        {
            UnpackAlignmentOne alignment(ownState());
            texImage2DChecked(
                target, level, internalFormat, width, height, 0, internalFormat, type, zeros.data());
        }
        const int64_t left = std::max<int64_t>(x, 0);
        const int64_t bottom = std::max<int64_t>(y, 0);
        const int64_t right = std::min<int64_t>(int64_t(x) + width, sourceWidth);
        const int64_t top = std::min<int64_t>(int64_t(y) + height, sourceHeight);
        if (right > left && top > bottom)
            platform::glApi.copyTexSubImage2D(target, level, static_cast<GLint>(left - x),
                static_cast<GLint>(bottom - y), static_cast<GLint>(left), static_cast<GLint>(bottom),
                static_cast<GLsizei>(right - left), static_cast<GLsizei>(top - bottom));
        recordLevelSize(target, level, width, height, internalFormat, floatType);
        return;
    }
    platform::glApi.copyTexImage2D(target, level, internalFormat, x, y, width, height, border);
    recordLevelSize(target, level, width, height, internalFormat);
}

// FLOAT or HALF_FLOAT_OES when the image a copy reads holds floats; GL_NONE otherwise.
GLenum WebGLRenderingContext::copySourceFloatType() const
{
    const WebGLFramebuffer::Attachment* source = copySource();
    if (!source)
        return GL_NONE;
    if (source->isTexture) {
        const GLenum type = static_cast<const WebGLTexture*>(source->object.get())
                                ->levelSize(source->textureTarget, source->level)
                                .type;
        return type == GL_FLOAT || type == GL_HALF_FLOAT_OES ? type : GL_NONE;
    }
    switch (static_cast<const WebGLRenderbuffer*>(source->object.get())->internalFormat()) {
    case GL_RGBA32F:
        return GL_FLOAT;
    case GL_RGBA16F:
    case GL_RGB16F:
        return GL_HALF_FLOAT_OES;
    default:
        return GL_NONE;
    }
}

bool WebGLRenderingContext::copySourceSize(int& width, int& height) const
{
    const WebGLFramebuffer::Attachment* source = copySource();
    if (!source) {
        const WebGLFramebuffer* framebuffer = isWebGL2() ? m_readFramebuffer.get() : m_framebuffer.get();
        if (framebuffer)
            return false;
        width = m_canvasWidth;
        height = m_canvasHeight;
        return width > 0 && height > 0;
    }
    if (source->isTexture) {
        const WebGLTexture::LevelSize size = static_cast<const WebGLTexture*>(source->object.get())
                                                 ->levelSize(source->textureTarget, source->level);
        width = size.width;
        height = size.height;
    } else {
        const auto* renderbuffer = static_cast<const WebGLRenderbuffer*>(source->object.get());
        width = renderbuffer->width();
        height = renderbuffer->height();
    }
    return width > 0 && height > 0;
}

void WebGLRenderingContext::copyTexSubImage2D(
    GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    if (!checkSubImage("copyTexSubImage2D", target, level, xOffset, yOffset, width, height))
        return;
    // Nothing is copied into a depth or depth-stencil level (WEBGL_depth_texture).
    if (const GLenum levelFormat = boundTexture(target)->levelSize(target, level).format;
        levelFormat == GL_DEPTH_COMPONENT || levelFormat == GL_DEPTH_STENCIL_WEBGL) {
        reportError("copyTexSubImage2D", GL_INVALID_OPERATION, "the level holds depth");
        return;
    }
    if (!checkFramebufferComplete("copyTexSubImage2D") || !checkReadBuffer("copyTexSubImage2D")
        || !checkCopyFeedback("copyTexSubImage2D", target, level)
        || !checkCopyChannels("copyTexSubImage2D", boundTexture(target)->levelSize(target, level).format))
        return;
    // Only the part of the rectangle inside the framebuffer is copied: the texels the rest
    // would take stay as they were.
    ReadBindingScope reading(*this);
    int sourceWidth = 0;
    int sourceHeight = 0;
    if (!isWebGL2() && width > 0 && height > 0 && copySourceSize(sourceWidth, sourceHeight)
        && (x < 0 || y < 0 || int64_t(x) + width > sourceWidth || int64_t(y) + height > sourceHeight)) {
        const int64_t left = std::max<int64_t>(x, 0);
        const int64_t bottom = std::max<int64_t>(y, 0);
        const int64_t right = std::min<int64_t>(int64_t(x) + width, sourceWidth);
        const int64_t top = std::min<int64_t>(int64_t(y) + height, sourceHeight);
        if (right > left && top > bottom)
            platform::glApi.copyTexSubImage2D(target, level, static_cast<GLint>(xOffset + left - x),
                static_cast<GLint>(yOffset + bottom - y), static_cast<GLint>(left),
                static_cast<GLint>(bottom), static_cast<GLsizei>(right - left),
                static_cast<GLsizei>(top - bottom));
        return;
    }
    platform::glApi.copyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
}

void WebGLRenderingContext::texImage2DChecked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    if (width > m_maxTextureSize || height > m_maxTextureSize) {
        logPrint(LOG_WARNING, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
            width, height, m_maxTextureSize);
    }
    std::vector<float> rgba;
    if (!isWebGL2()) {
        swizzleForWebGL1(target, format, type);
        pixels = pixelsForGL(internalFormat, format, type, width, height, pixels, rgba);
    }
    platform::glApi.texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

bool WebGLRenderingContext::checkUploadViewType(const char* call, GLenum type)
{
    ElementType expected = ElementType::None;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        expected = ElementType::Uint8;
        break;
    case GL_FLOAT:
        expected = ElementType::Float32;
        break;
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_HALF_FLOAT_OES:
        expected = ElementType::Uint16;
        break;
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_24_8_OES:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
        expected = ElementType::Uint32;
        break;
    case GL_HALF_FLOAT:
        expected = ElementType::Uint16;
        break;
    case GL_BYTE:
        expected = ElementType::Int8;
        break;
    case GL_SHORT:
        expected = ElementType::Int16;
        break;
    case GL_INT:
        expected = ElementType::Int32;
        break;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        // WebGL 2 takes no pixels of this type: its levels start as zeros only.
        reportError(call, GL_INVALID_OPERATION, "FLOAT_32_UNSIGNED_INT_24_8_REV takes no pixels");
        return false;
    default:
        return true;
    }
    if (m_uploadViewType == ElementType::None || m_uploadViewType == expected)
        return true;
    reportError(call, GL_INVALID_OPERATION, "ArrayBufferView not of the type's element type");
    return false;
}

// WebGL 1's float textures are OpenGL ES 2.0's unsized formats with FLOAT or HALF_FLOAT_OES.
// The OpenGL ES 3.0 context behind them is given sized formats (and HALF_FLOAT, the type they
// take) instead: it renders to those only, and Mesa's driver keeps a texture that was once
// given an unsized float image from ever being rendered to again, whatever image it gets next.
// Luminance and alpha, which have no sized float format, become red (and green) images that
// the texture's swizzle shows as luminance and alpha (see swizzleForWebGL1). EXT_sRGB's SRGB_EXT
// and SRGB_ALPHA_EXT are OpenGL ES 3.0's SRGB8 and SRGB8_ALPHA8, whose pixels come as RGB and RGBA.
void WebGLRenderingContext::webgl1FormatForGL(GLint& internalFormat, GLenum& format, GLenum& type)
{
    if (format == GL_SRGB_EXT_WEBGL || format == GL_SRGB_ALPHA_EXT_WEBGL) {
        const bool alpha = format == GL_SRGB_ALPHA_EXT_WEBGL;
        if (static_cast<GLenum>(internalFormat) == format)
            internalFormat = alpha ? GL_SRGB8_ALPHA8 : GL_SRGB8;
        format = alpha ? GL_RGBA : GL_RGB;
        return;
    }
    if (type != GL_FLOAT && type != GL_HALF_FLOAT_OES)
        return;
    const bool half = type == GL_HALF_FLOAT_OES;
    const bool unsized = internalFormat == static_cast<GLint>(format);
    switch (format) {
    case GL_RGBA:
        if (unsized)
            internalFormat = half ? GL_RGBA16F : GL_RGBA32F;
        break;
    case GL_RGB:
        // GL renders to no RGB float format: RGBA takes it (see pixelsForGL).
        if (unsized)
            internalFormat = half ? GL_RGB16F : GL_RGBA32F;
        if (!half)
            format = GL_RGBA;
        break;
    case GL_LUMINANCE:
    case GL_ALPHA:
        if (unsized)
            internalFormat = half ? GL_R16F : GL_R32F;
        format = GL_RED;
        break;
    case GL_LUMINANCE_ALPHA:
        if (unsized)
            internalFormat = half ? GL_RG16F : GL_RG32F;
        format = GL_RG;
        break;
    default:
        return;
    }
    if (half)
        type = GL_HALF_FLOAT;
}

const void* WebGLRenderingContext::pixelsForGL(GLint& internalFormat, GLenum& format, GLenum& type,
    GLsizei width, GLsizei height, const void* pixels, std::vector<float>& rgba)
{
    const bool rgbFloat = format == GL_RGB && type == GL_FLOAT;
    webgl1FormatForGL(internalFormat, format, type);
    if (!rgbFloat || width <= 0 || height <= 0)
        return pixels;
    ++m_rgbFloatUploads;
    // Rows of RGB floats at the unpack alignment in, RGBA ones (no padding at any alignment up
    // to 8) out, with alpha 1; no pixels are zeros.
    const int alignment = std::max(1, ownState().unpackAlignment());
    const size_t rowBytes
        = (size_t(width) * 12 + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
    rgba.assign(size_t(width) * size_t(height) * 4, 0.0f);
    for (size_t y = 0; y < size_t(height); ++y) {
        float* out = rgba.data() + y * size_t(width) * 4;
        for (size_t x = 0; x < size_t(width); ++x) {
            if (pixels)
                std::memcpy(
                    out + x * 4, static_cast<const unsigned char*>(pixels) + y * rowBytes + x * 12, 12);
            out[x * 4 + 3] = 1.0f;
        }
    }
    return rgba.data();
}

void WebGLRenderingContext::swizzleForWebGL1(GLenum target, GLenum format, GLenum type)
{
    WebGLTexture* texture = boundTexture(target);
    if (!texture)
        return;
    using Swizzle = WebGLTexture::Swizzle;
    Swizzle wanted = Swizzle::None;
    if (type == GL_FLOAT || type == GL_HALF_FLOAT_OES) {
        if (format == GL_RGB && type == GL_FLOAT)
            wanted = Swizzle::Rgb;
        else if (format == GL_LUMINANCE)
            wanted = Swizzle::Luminance;
        else if (format == GL_ALPHA)
            wanted = Swizzle::Alpha;
        else if (format == GL_LUMINANCE_ALPHA)
            wanted = Swizzle::LuminanceAlpha;
    }
    if (texture->swizzle() == wanted)
        return;
    GLint channels[4] = { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA };
    switch (wanted) {
    case Swizzle::Luminance:
        channels[1] = channels[2] = GL_RED;
        channels[3] = GL_ONE;
        break;
    case Swizzle::Alpha:
        channels[0] = channels[1] = channels[2] = GL_ZERO;
        channels[3] = GL_RED;
        break;
    case Swizzle::LuminanceAlpha:
        channels[1] = channels[2] = GL_RED;
        channels[3] = GL_GREEN;
        break;
    case Swizzle::Rgb:
        channels[3] = GL_ONE;
        break;
    case Swizzle::None:
        break;
    }
    const GLenum bindTarget = GLState::cubeFaceToCubeMap(target);
    platform::glApi.texParameteri(bindTarget, GL_TEXTURE_SWIZZLE_R, channels[0]);
    platform::glApi.texParameteri(bindTarget, GL_TEXTURE_SWIZZLE_G, channels[1]);
    platform::glApi.texParameteri(bindTarget, GL_TEXTURE_SWIZZLE_B, channels[2]);
    platform::glApi.texParameteri(bindTarget, GL_TEXTURE_SWIZZLE_A, channels[3]);
    texture->setSwizzle(wanted);
}

namespace {

enum class Upload { Image, SubImage };

} // namespace

// Why an upload from memory was refused: the GL error and its detail.
struct UploadRefusal {
    GLenum error { GL_NO_ERROR };
    const char* detail { "" };
};

// Shared by texImage2D and texSubImage2D from memory: validates the pixels against the size
// GL will read and prepares the buffer GL reads (padded, premultiplied, flipped as asked).
// Returns null when the call must not go on (`refusal` says why); `storage` owns any buffer
// made here.
static const void* prepareUpload(GLsizei width, GLsizei height, GLenum format, GLenum type,
    const void* pixels, size_t byteLength, int unpackAlignment, bool premultiply, bool flipY,
    MallocBuffer& storage, UploadRefusal& refusal)
{
    const int channels = uploadChannels(format);
    const int bpp = channels ? bytesPerPixel(type, channels) : 0;
    if (!bpp) {
        refusal = { GL_INVALID_VALUE, "format or type invalid" };
        return nullptr;
    }
    if (width < 0 || height < 0) {
        refusal = { GL_INVALID_VALUE, "width or height < 0" };
        return nullptr;
    }
    const int64_t tight = int64_t(width) * height * bpp;
    if (static_cast<uint64_t>(tight) > byteLength) {
        refusal = { GL_INVALID_OPERATION, "buffer size not big enough" };
        return nullptr;
    }
    const int64_t row = int64_t(width) * bpp;
    const int64_t stride = (row + unpackAlignment - 1) / unpackAlignment * unpackAlignment;
    const int64_t whole = height > 0 ? stride * (height - 1) + row : 0;
    const bool multiplyAlpha = premultiply
        && ((type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_LUMINANCE_ALPHA))
            || (format == GL_RGBA
                && (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1)));
    const bool convert = multiplyAlpha || flipY;
    if (static_cast<uint64_t>(whole) <= byteLength && !convert)
        return pixels;

    // Rows padded to the unpack alignment, as GL reads them; data the script did not give (a
    // short last row's padding) reads as zero rather than past the end of its buffer.
    const size_t size = static_cast<size_t>(stride * height);
    storage.reset(static_cast<unsigned char*>(std::calloc(size ? size : 1, 1)));
    if (!storage) {
        refusal = { GL_OUT_OF_MEMORY, "no memory for the pixels" };
        return nullptr;
    }
    std::memcpy(storage.get(), pixels, std::min<size_t>(byteLength, size));
    if (multiplyAlpha) {
        for (int64_t y = 0; y < height; ++y)
            premultiplyPackedPixels(storage.get() + y * stride, static_cast<size_t>(width), format, type);
    }
    if (flipY && height > 1)
        flip_rows(storage.get(), storage.get(), static_cast<size_t>(stride), static_cast<size_t>(height));
    return storage.get();
}

void WebGLRenderingContext::texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels, size_t byteLength)
{
    if (!begin())
        return;
    if (!checkTexImage("texImage2D", target, level, internalFormat, width, height, border, format, type)
        || (pixels && !checkUploadViewType("texImage2D", type)))
        return;
    const bool depth = format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL_WEBGL;
    if (depth && pixels) {
        reportError("texImage2D", GL_INVALID_OPERATION, "depth textures take no pixels");
        return;
    }
    if (!pixels) {
        // https://registry.khronos.org/webgl/specs/1.0/#4.1: a texture without data reads as
        // zeros, never as what its memory held before.
        const int channels = uploadChannels(format);
        const int bpp = depth ? (type == GL_UNSIGNED_SHORT ? 2 : 4) : bytesPerPixel(type, channels);
        const int64_t size = alignedImageSize(width, height, bpp, ownState().unpackAlignment());
        if (size > 0 && static_cast<uint64_t>(size) > textureAllocationLimit()) {
            reportError("texImage2D", GL_OUT_OF_MEMORY, "beyond the runtime's texture memory bound");
            return;
        }
        MallocBuffer zeros(
            static_cast<unsigned char*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1)));
        if (!zeros) {
            reportError("texImage2D", GL_OUT_OF_MEMORY, "no memory for the texture");
            return;
        }
        texImage2DChecked(target, level, internalFormat, width, height, border, format, type, zeros.get());
        recordLevelSize(target, level, width, height, format, type);
        return;
    }
    MallocBuffer storage;
    UploadRefusal refusal;
    const void* data = prepareUpload(width, height, format, type, pixels, byteLength,
        ownState().unpackAlignment(), m_unpackPremultiplyAlpha, m_unpackFlipY, storage, refusal);
    if (!data) {
        reportError("texImage2D", refusal.error, refusal.detail);
        return;
    }
    texImage2DChecked(target, level, internalFormat, width, height, border, format, type, data);
    recordLevelSize(target, level, width, height, format, type);
}

void WebGLRenderingContext::texSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset,
    GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels, size_t byteLength)
{
    if (!begin())
        return;
    if (!checkFormatAndType("texSubImage2D", format, type))
        return;
    if (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL_WEBGL) {
        reportError("texSubImage2D", GL_INVALID_OPERATION, "depth textures take no pixels");
        return;
    }
    if (!checkSubImage("texSubImage2D", target, level, xOffset, yOffset, width, height, format, type)
        || (pixels && !checkUploadViewType("texSubImage2D", type)))
        return;
    // GL would take no pixels as an address to read from.
    if (!pixels) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "no pixels");
        return;
    }
    MallocBuffer storage;
    UploadRefusal refusal;
    const void* data = prepareUpload(width, height, format, type, pixels, byteLength,
        ownState().unpackAlignment(), m_unpackPremultiplyAlpha, m_unpackFlipY, storage, refusal);
    if (!data) {
        reportError("texSubImage2D", refusal.error, refusal.detail);
        return;
    }
    std::vector<float> rgba;
    if (!isWebGL2()) {
        GLint unused = 0;
        data = pixelsForGL(unused, format, type, width, height, data, rgba);
    }
    platform::glApi.texSubImage2D(target, level, xOffset, yOffset, width, height, format, type, data);
}

namespace {

// Whether the image decoder packs an upload of that format and type itself (colour formats in
// bytes or 16-bit pixels; alpha multiplied in only where the pixels keep it). Other uploads are
// decoded as RGBA and packed as every other source is.
bool decoderPacks(GLenum format, GLenum type, bool premultiply)
{
    const bool packedType = type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5
        || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1;
    return packedType && (format == GL_RGBA || (format == GL_RGB && !premultiply));
}

// The image's pixels decoded for an upload of that format and type; null when there are none.
MallocBuffer decodeImage(
    Image& image, GLenum format, GLenum type, bool premultiply, bool flipY, int& width, int& height)
{
    // The file may have changed since the image loaded; only its loaded size is ever uploaded.
    width = image.width();
    height = image.height();
    unsigned char* pixels = nullptr;
    image.decodePixelsAtItsSize(components_of_format(format), type, premultiply, flipY, pixels);
    return MallocBuffer(pixels);
}

} // namespace

bool WebGLRenderingContext::fitsTexture(const Image& image) const
{
    // Nothing is decoded for an image GL could not hold.
    return m_maxTextureSize <= 0 || (image.width() <= m_maxTextureSize && image.height() <= m_maxTextureSize);
}

void WebGLRenderingContext::texImage2D_image(
    GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type, Image* image)
{
    if (!begin())
        return;
    if (!image || !image->isLoaded()) {
        // Room for the largest texel (RGBA of FLOAT).
        static const uint8_t kZeroTexel[16] = {};
        UnpackAlignmentOne alignment(ownState());
        texImage2DChecked(target, level, internalFormat, 1, 1, 0, format, type, kZeroTexel);
        recordLevelSize(target, level, 1, 1, format, type);
        return;
    }
    if (!checkTexImage(
            "texImage2D", target, level, internalFormat, image->width(), image->height(), 0, format, type))
        return;
    if (!fitsTexture(*image)) {
        reportError("texImage2D", GL_INVALID_VALUE, "the image is larger than the maximum texture size");
        return;
    }
    int width = 0;
    int height = 0;
    if (!decoderPacks(format, type, m_unpackPremultiplyAlpha) || m_unpackDisplayP3) {
        MallocBuffer rgba = decodeImage(*image, GL_RGBA, GL_UNSIGNED_BYTE, false, false, width, height);
        if (!rgba) {
            reportError("texImage2D", GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
            return;
        }
        texImage2D_rgba(target, level, internalFormat, format, type,
            RgbaPixels { rgba.get(), width, height, static_cast<size_t>(width) * 4, false });
        return;
    }
    if (ImageCache* cache = WebGLHost::currentImageCache()) {
        if (cache->texImage2D(target, level, static_cast<GLenum>(internalFormat), format, type, image,
                m_unpackPremultiplyAlpha, m_unpackFlipY))
            recordLevelSize(target, level, image->width(), image->height(), format, type);
        else
            reportError("texImage2D", GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
        return;
    }
    // Without a texture memory manager (a runtime of tests or tools): the upload alone.
    MallocBuffer pixels
        = decodeImage(*image, format, type, m_unpackPremultiplyAlpha, m_unpackFlipY, width, height);
    if (!pixels) {
        reportError("texImage2D", GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
        return;
    }
    UnpackAlignmentOne alignment(ownState());
    texImage2DChecked(target, level, internalFormat, width, height, 0, format, type, pixels.get());
    recordLevelSize(target, level, width, height, format, type);
}

void WebGLRenderingContext::texSubImage2D_image(
    GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format, GLenum type, Image* image)
{
    if (!begin())
        return;
    if (!image) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "no image data");
        return;
    }
    if (!fitsTexture(*image)) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "the image is larger than the maximum texture size");
        return;
    }
    int width = 0;
    int height = 0;
    if (!decoderPacks(format, type, m_unpackPremultiplyAlpha) || m_unpackDisplayP3) {
        MallocBuffer rgba = decodeImage(*image, GL_RGBA, GL_UNSIGNED_BYTE, false, false, width, height);
        if (!rgba) {
            reportError("texSubImage2D", GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
            return;
        }
        texSubImage2D_rgba(target, level, xOffset, yOffset, format, type,
            RgbaPixels { rgba.get(), width, height, static_cast<size_t>(width) * 4, false });
        return;
    }
    MallocBuffer pixels
        = decodeImage(*image, format, type, m_unpackPremultiplyAlpha, m_unpackFlipY, width, height);
    if (!pixels) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
        return;
    }
    if (!checkSubImage("texSubImage2D", target, level, xOffset, yOffset, width, height, format, type))
        return;
    UnpackAlignmentOne alignment(ownState());
    const void* data = pixels.get();
    std::vector<float> rgba;
    if (!isWebGL2()) {
        GLint unused = 0;
        data = pixelsForGL(unused, format, type, width, height, data, rgba);
    }
    platform::glApi.texSubImage2D(target, level, xOffset, yOffset, width, height, format, type, data);
}

// The source as unpackColorSpace asks: itself for sRGB, else a copy in `converted` in Display P3.
RgbaPixels WebGLRenderingContext::inUnpackColorSpace(
    const RgbaPixels& source, std::vector<uint8_t>& converted) const
{
    if (!m_unpackDisplayP3 || !source.data || source.width <= 0 || source.height <= 0)
        return source;
    const size_t row = static_cast<size_t>(source.width) * 4;
    converted.resize(row * static_cast<size_t>(source.height));
    for (int y = 0; y < source.height; ++y)
        std::memcpy(converted.data() + row * static_cast<size_t>(y),
            source.data + source.stride * static_cast<size_t>(y), row);
    convertSrgbToDisplayP3(converted.data(),
        static_cast<size_t>(source.width) * static_cast<size_t>(source.height), source.premultiplied);
    return RgbaPixels { converted.data(), source.width, source.height, row, source.premultiplied };
}

void WebGLRenderingContext::texImage2D_rgba(
    GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type, const RgbaPixels& source)
{
    if (!begin())
        return;
    if (!checkTexImage(
            "texImage2D", target, level, internalFormat, source.width, source.height, 0, format, type))
        return;
    std::vector<uint8_t> converted;
    std::vector<uint8_t> packed;
    if (!packRgbaPixels(inUnpackColorSpace(source, converted), m_unpackPremultiplyAlpha, m_unpackFlipY,
            format, type, packed)) {
        reportError("texImage2D", GL_INVALID_OPERATION, "format and type cannot take these pixels");
        return;
    }
    UnpackAlignmentOne alignment(ownState());
    texImage2DChecked(
        target, level, internalFormat, source.width, source.height, 0, format, type, packed.data());
    recordLevelSize(target, level, source.width, source.height, format, type);
}

void WebGLRenderingContext::texSubImage2D_rgba(GLenum target, GLint level, GLint xOffset, GLint yOffset,
    GLenum format, GLenum type, const RgbaPixels& source)
{
    if (!begin())
        return;
    if (!checkFormatAndType("texSubImage2D", format, type))
        return;
    if (!checkSubImage(
            "texSubImage2D", target, level, xOffset, yOffset, source.width, source.height, format, type))
        return;
    std::vector<uint8_t> converted;
    std::vector<uint8_t> packed;
    if (!packRgbaPixels(inUnpackColorSpace(source, converted), m_unpackPremultiplyAlpha, m_unpackFlipY,
            format, type, packed)) {
        reportError("texSubImage2D", GL_INVALID_OPERATION, "format and type cannot take these pixels");
        return;
    }
    UnpackAlignmentOne alignment(ownState());
    const void* data = packed.data();
    std::vector<float> rgba;
    if (!isWebGL2()) {
        GLint unused = 0;
        data = pixelsForGL(unused, format, type, source.width, source.height, data, rgba);
    }
    platform::glApi.texSubImage2D(
        target, level, xOffset, yOffset, source.width, source.height, format, type, data);
}

// A canvas's pixels as 8-bit RGBA, top row first: the source copies them into a texture of
// this context's share group, which is read back through a framebuffer of its own.
bool WebGLRenderingContext::readCanvasPixels(
    RenderingContext& source, int width, int height, std::vector<uint8_t>& pixels)
{
    GLuint scratch = 0;
    platform::glApi.genTextures(1, &scratch);
    source.copyToTexture(scratch, GL_TEXTURE_2D, 0, GL_RGBA);
    // The source made its own GL context current.
    makeCurrent();
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    const GLuint previous = ownState().framebuffer();
    GLuint framebuffer = 0;
    platform::glApi.genFramebuffers(1, &framebuffer);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    platform::glApi.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    const bool readable = platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (readable) {
        const GLint pack = ownState().packAlignment();
        if (pack != 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
        // A script's PIXEL_PACK_BUFFER would make the memory's address an offset into it.
        const GLuint packBuffer = packBufferName();
        if (packBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        platform::glApi.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (packBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
        if (pack != 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, pack);
    }
    GLState::bindFramebuffer(GL_FRAMEBUFFER, previous);
    platform::glApi.deleteFramebuffers(1, &framebuffer);
    platform::glApi.deleteTextures(1, &scratch);
    if (!readable)
        return false;
    const size_t stride = static_cast<size_t>(width) * 4;
    if (source.copiesRowsBottomUp() && height > 1)
        flip_rows(pixels.data(), pixels.data(), stride, static_cast<size_t>(height));
    if (source.isOpaque()) {
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    return true;
}

// A canvas whose WebGL context is lost has no pixels to give: uploads from it fail, as in
// browsers, rather than upload a transparent picture.
static bool isLostWebGLSource(RenderingContext* source)
{
    auto* webgl = dynamic_cast<WebGLRenderingContext*>(source);
    return webgl && webgl->isContextLost();
}

// Whether a canvas's copy can go to the texture as it is: RGBA bytes whose alpha is what the
// unpack settings ask, top row first. Everything else is read back and converted.
bool WebGLRenderingContext::canvasCopiesAsIs(const RenderingContext& source, GLenum format, GLenum type) const
{
    return format == GL_RGBA && type == GL_UNSIGNED_BYTE && !source.isOpaque() && !m_unpackDisplayP3
        && source.holdsPremultipliedAlpha() == m_unpackPremultiplyAlpha
        && m_unpackFlipY == source.copiesRowsBottomUp();
}

void WebGLRenderingContext::texImage2D_canvas(
    GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type, HTMLCanvasElement* canvas)
{
    if (!begin())
        return;
    const int width = canvas && canvas->width() > 0 ? canvas->width() : 1;
    const int height = canvas && canvas->height() > 0 ? canvas->height() : 1;
    if (!checkTexImage("texImage2D", target, level, internalFormat, width, height, 0, format, type))
        return;
    RenderingContext* source = RenderingContext::of(canvas);
    if (isLostWebGLSource(source)) {
        reportError("texImage2D", GL_INVALID_OPERATION, "the canvas's WebGL context is lost");
        return;
    }
    if (!source) {
        // A canvas without a context is transparent black.
        std::vector<uint8_t> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        texImage2D_rgba(target, level, internalFormat, format, type,
            RgbaPixels { zeros.data(), width, height, static_cast<size_t>(width) * 4, false });
        return;
    }
    ObjectRef<RenderingContext> keep(source);
    if (canvasCopiesAsIs(*source, format, type)) {
        const GLuint texture
            = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), target);
        source->copyToTexture(texture, target, level, static_cast<GLenum>(internalFormat));
        makeCurrent();
        recordLevelSize(target, level, width, height, format, type);
        return;
    }
    std::vector<uint8_t> pixels;
    if (!readCanvasPixels(*source, width, height, pixels)) {
        reportError("texImage2D", GL_INVALID_OPERATION, "the canvas's pixels cannot be read");
        return;
    }
    texImage2D_rgba(target, level, internalFormat, format, type,
        RgbaPixels { pixels.data(), width, height, static_cast<size_t>(width) * 4,
            source->holdsPremultipliedAlpha() });
}

void WebGLRenderingContext::texSubImage2D_canvas(GLenum target, GLint level, GLint xOffset, GLint yOffset,
    GLenum format, GLenum type, HTMLCanvasElement* canvas)
{
    if (!begin())
        return;
    const int width = canvas && canvas->width() > 0 ? canvas->width() : 1;
    const int height = canvas && canvas->height() > 0 ? canvas->height() : 1;
    RenderingContext* source = RenderingContext::of(canvas);
    if (isLostWebGLSource(source)) {
        reportError("texSubImage2D", GL_INVALID_OPERATION, "the canvas's WebGL context is lost");
        return;
    }
    if (!source) {
        // A canvas without a context is transparent black.
        std::vector<uint8_t> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        texSubImage2D_rgba(target, level, xOffset, yOffset, format, type,
            RgbaPixels { zeros.data(), width, height, static_cast<size_t>(width) * 4, false });
        return;
    }
    if (!checkFormatAndType("texSubImage2D", format, type))
        return;
    // The source copies its whole drawing buffer, at most the canvas's size.
    if (!checkSubImage("texSubImage2D", target, level, xOffset, yOffset, width, height, format, type))
        return;
    ObjectRef<RenderingContext> keep(source);
    if (canvasCopiesAsIs(*source, format, type)) {
        const GLuint texture
            = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), target);
        source->copySubImage(texture, target, level, xOffset, yOffset);
        makeCurrent();
        return;
    }
    std::vector<uint8_t> pixels;
    if (!readCanvasPixels(*source, width, height, pixels)) {
        reportError("texSubImage2D", GL_INVALID_OPERATION, "the canvas's pixels cannot be read");
        return;
    }
    texSubImage2D_rgba(target, level, xOffset, yOffset, format, type,
        RgbaPixels { pixels.data(), width, height, static_cast<size_t>(width) * 4,
            source->holdsPremultipliedAlpha() });
}

} // namespace vesko
