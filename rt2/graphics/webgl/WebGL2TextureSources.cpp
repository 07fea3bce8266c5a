// WebGL 2's uploads from image data, canvases and images: into its sized and integer formats,
// from a sub-rectangle of the source that the unpack parameters place, and into 3D and 2D-array
// textures as a stack of images cut from the source.
// https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.6 and #5.35.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/TexturePixels.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

struct SourceCombination {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// The combinations of OpenGL ES 3.0's table that WebGL 2 takes from a DOM source (its
// section 3.7.6): every one of them is also in the table checkTexImage holds the call to.
constexpr SourceCombination kSourceCombinations[] = {
    { GL_RGB, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 },
    { GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE },
    { GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE },
    { GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE },
    { GL_R8, GL_RED, GL_UNSIGNED_BYTE },
    { GL_R16F, GL_RED, GL_HALF_FLOAT },
    { GL_R16F, GL_RED, GL_FLOAT },
    { GL_R32F, GL_RED, GL_FLOAT },
    { GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RG8, GL_RG, GL_UNSIGNED_BYTE },
    { GL_RG16F, GL_RG, GL_HALF_FLOAT },
    { GL_RG16F, GL_RG, GL_FLOAT },
    { GL_RG32F, GL_RG, GL_FLOAT },
    { GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
    { GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV },
    { GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT },
    { GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT },
    { GL_RGB9_E5, GL_RGB, GL_HALF_FLOAT },
    { GL_RGB9_E5, GL_RGB, GL_FLOAT },
    { GL_RGB16F, GL_RGB, GL_HALF_FLOAT },
    { GL_RGB16F, GL_RGB, GL_FLOAT },
    { GL_RGB32F, GL_RGB, GL_FLOAT },
    { GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 },
    { GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
    { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT },
    { GL_RGBA16F, GL_RGBA, GL_FLOAT },
    { GL_RGBA32F, GL_RGBA, GL_FLOAT },
    { GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE },
};

// `internalFormat` 0: any (a sub-image upload, whose texture's format GL checks).
bool isSourceCombination(GLenum internalFormat, GLenum format, GLenum type)
{
    return std::any_of(
        std::begin(kSourceCombinations), std::end(kSourceCombinations), [&](const SourceCombination& c) {
            return (!internalFormat || c.internalFormat == internalFormat) && c.format == format
                && c.type == type;
        });
}

bool is3DTarget(GLenum target)
{
    return target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY;
}

bool is2DUploadTarget(GLenum target)
{
    return target == GL_TEXTURE_2D
        || (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

const char* callName(WebGL2RenderingContext::SourceCall call)
{
    switch (call) {
    case WebGL2RenderingContext::SourceCall::TexImage2D:
        return "texImage2D";
    case WebGL2RenderingContext::SourceCall::TexSubImage2D:
        return "texSubImage2D";
    case WebGL2RenderingContext::SourceCall::TexImage3D:
        return "texImage3D";
    case WebGL2RenderingContext::SourceCall::TexSubImage3D:
        return "texSubImage3D";
    }
    return "texImage2D";
}

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// Packed rows are tight: GL reads them with an alignment of 1 (the other unpack parameters
// stay at GL's defaults between calls).
class TightRows {
public:
    explicit TightRows(int alignment)
        : m_alignment(alignment)
    {
        if (m_alignment != 1)
            platform::glApi.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightRows()
    {
        if (m_alignment != 1)
            platform::glApi.pixelStorei(GL_UNPACK_ALIGNMENT, m_alignment);
    }
    TightRows(const TightRows&) = delete;
    TightRows& operator=(const TightRows&) = delete;

private:
    int m_alignment;
};

} // namespace

bool WebGL2RenderingContext::checkSourceUpload(const SourceUpload& upload, int64_t width, int64_t height)
{
    const char* call = callName(upload.call);
    const bool sub = upload.call == SourceCall::TexSubImage2D || upload.call == SourceCall::TexSubImage3D;
    const bool threeD = upload.call == SourceCall::TexImage3D || upload.call == SourceCall::TexSubImage3D;
    if (threeD ? !is3DTarget(upload.target) : !is2DUploadTarget(upload.target)) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    if (!sub) {
        // Internal formats that no element upload takes are refused before the table's checks.
        const auto internalFormat = static_cast<GLenum>(upload.internalFormat);
        if (std::none_of(std::begin(kSourceCombinations), std::end(kSourceCombinations),
                [&](const SourceCombination& c) { return c.internalFormat == internalFormat; })) {
            reportError(call, GL_INVALID_VALUE, "invalid internalformat for an upload from an element");
            return false;
        }
        if (!checkTexImage(call, upload.target, upload.level, upload.internalFormat, width, height,
                upload.border, upload.format, upload.type))
            return false;
        if (upload.depth < 0) {
            reportError(call, GL_INVALID_VALUE, "depth < 0");
            return false;
        }
    } else {
        if (!checkFormatAndType(call, upload.format, upload.type))
            return false;
        if (!threeD) {
            if (!checkSubImage(call, upload.target, upload.level, upload.x, upload.y, width, height))
                return false;
        } else {
            WebGLTexture* texture = boundTexture(upload.target);
            if (!texture) {
                reportError(call, GL_INVALID_OPERATION, "no texture bound");
                return false;
            }
            const WebGLTexture::LevelSize size = texture->levelSize(upload.target, upload.level);
            if (upload.level < 0 || upload.x < 0 || upload.y < 0 || upload.z < 0 || width < 0 || height < 0
                || upload.depth < 0 || upload.x + width > size.width || upload.y + height > size.height
                || int64_t(upload.z) + upload.depth > size.depth) {
                reportError(call, GL_INVALID_VALUE, "offset + size outside the texture level");
                return false;
            }
        }
    }
    if (!isSourceCombination(
            sub ? 0 : static_cast<GLenum>(upload.internalFormat), upload.format, upload.type)) {
        reportError(call, GL_INVALID_OPERATION,
            "invalid internalformat, format and type for an upload from an element");
        return false;
    }
    if (pixelUnpackBuffer()) {
        reportError(call, GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return false;
    }
    return true;
}

void WebGL2RenderingContext::texFromSource(const SourceUpload& upload, const TexSource& source)
{
    if (!begin())
        return;
    const char* call = callName(upload.call);
    const bool sub = upload.call == SourceCall::TexSubImage2D || upload.call == SourceCall::TexSubImage3D;
    const bool threeD = upload.call == SourceCall::TexImage3D || upload.call == SourceCall::TexSubImage3D;

    // The source's own size: a canvas of no pixels counts as one, an image not loaded as one
    // clear pixel (as WebGL 1 uploads them here).
    int sourceWidth = 0;
    int sourceHeight = 0;
    RenderingContext* canvasContext = nullptr;
    if (source.canvas) {
        sourceWidth = std::max(source.canvas->width(), 1);
        sourceHeight = std::max(source.canvas->height(), 1);
        canvasContext = RenderingContext::of(source.canvas);
        // A canvas whose WebGL context is lost has no pixels to give.
        auto* webgl = dynamic_cast<WebGLRenderingContext*>(canvasContext);
        if (webgl && webgl->isContextLost()) {
            reportError(call, GL_INVALID_OPERATION, "the canvas's WebGL context is lost");
            return;
        }
    } else if (source.image) {
        const bool loaded = source.image->isLoaded();
        sourceWidth = loaded ? source.image->width() : 1;
        sourceHeight = loaded ? source.image->height() : 1;
    } else {
        sourceWidth = source.data.width;
        sourceHeight = source.data.height;
    }
    const int64_t width = upload.sized ? upload.width : sourceWidth;
    const int64_t height = upload.sized ? upload.height : sourceHeight;
    if (!checkSourceUpload(upload, width, height))
        return;

    // Images that overlap (an image height below the height) can ask for far more than the
    // source holds: the packed pixels stay within what one upload from memory may take.
    const int64_t packedBytes = width * height * std::max<int64_t>(threeD ? upload.depth : 1, 0)
        * packedPixelBytes(upload.format, upload.type);
    if (packedBytes > INT32_MAX) {
        reportError(call, GL_OUT_OF_MEMORY, "texture too large");
        return;
    }

    SourceRegion region;
    region.skipPixels = m_pixelStore[2];
    region.skipRows = m_pixelStore[3];
    region.skipImages = threeD ? m_pixelStore[4] : 0;
    region.imageHeight = threeD ? m_pixelStore[1] : 0;
    region.width = static_cast<int>(width);
    region.height = static_cast<int>(height);
    region.depth = threeD ? upload.depth : 1;
    // AD-HOC: an image height below the height is taken (the images then share rows), as
    // browsers take it.

    // The whole source into a 2D target: the paths WebGL 1 takes (an image through the
    // decoder or the texture memory manager; a canvas copied on the GPU when it can be).
    const bool whole
        = !threeD && !region.skipPixels && !region.skipRows && width == sourceWidth && height == sourceHeight;
    if (whole && source.image) {
        if (sub)
            texSubImage2D_image(
                upload.target, upload.level, upload.x, upload.y, upload.format, upload.type, source.image);
        else
            texImage2D_image(
                upload.target, upload.level, upload.internalFormat, upload.format, upload.type, source.image);
        return;
    }
    // (A new level is copied only into the formats a copy makes from the canvas's RGBA.)
    if (whole && source.canvas && sub) {
        texSubImage2D_canvas(
            upload.target, upload.level, upload.x, upload.y, upload.format, upload.type, source.canvas);
        return;
    }
    if (whole && source.canvas && (upload.internalFormat == GL_RGBA || upload.internalFormat == GL_RGBA8)) {
        texImage2D_canvas(
            upload.target, upload.level, upload.internalFormat, upload.format, upload.type, source.canvas);
        return;
    }

    // Everything else: the source's pixels as 8-bit RGBA, packed from the region.
    std::vector<uint8_t> storage;
    std::unique_ptr<unsigned char, FreeDeleter> decoded;
    RgbaPixels pixels = source.data;
    if (source.canvas) {
        if (!canvasContext) {
            // A canvas without a context is transparent black.
            storage.assign(static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight) * 4, 0);
        } else {
            ObjectRef<RenderingContext> keep(canvasContext);
            if (!readCanvasPixels(*canvasContext, sourceWidth, sourceHeight, storage)) {
                reportError(call, GL_INVALID_OPERATION, "the canvas's pixels cannot be read");
                return;
            }
            pixels.premultiplied = canvasContext->holdsPremultipliedAlpha();
        }
        pixels.data = storage.data();
    } else if (source.image) {
        if (!fitsTexture(*source.image)) {
            reportError(call, GL_INVALID_VALUE, "the image is larger than the maximum texture size");
            return;
        }
        if (source.image->isLoaded()) {
            unsigned char* rgba = nullptr;
            source.image->decodePixelsAtItsSize(4, GL_UNSIGNED_BYTE, false, false, rgba);
            decoded.reset(rgba);
            if (!decoded) {
                reportError(call, GL_INVALID_VALUE, "the image's pixels cannot be read as loaded");
                return;
            }
            pixels.data = decoded.get();
        } else {
            storage.assign(4, 0);
            pixels.data = storage.data();
        }
        pixels.premultiplied = false;
    }
    if (source.canvas || source.image) {
        pixels.width = sourceWidth;
        pixels.height = sourceHeight;
        pixels.stride = static_cast<size_t>(sourceWidth) * 4;
    }
    // In the colour space unpackColorSpace names, before the region is cut from it.
    std::vector<uint8_t> converted;
    pixels = inUnpackColorSpace(pixels, converted);
    if (!regionFits(pixels, region)) {
        reportError(
            call, GL_INVALID_OPERATION, "the unpack parameters place the sub-rectangle outside the source");
        return;
    }
    std::vector<uint8_t> packed;
    if (!packRgbaPixels(
            pixels, region, m_unpackPremultiplyAlpha, m_unpackFlipY, upload.format, upload.type, packed)) {
        reportError(call, GL_INVALID_OPERATION, "format and type cannot take these pixels");
        return;
    }
    const void* data = packed.empty() ? nullptr : packed.data();
    TightRows tight(ownState().unpackAlignment());
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    switch (upload.call) {
    case SourceCall::TexImage2D:
        platform::glApi.texImage2D(
            upload.target, upload.level, upload.internalFormat, w, h, 0, upload.format, upload.type, data);
        recordLevelSize(
            upload.target, upload.level, width, height, static_cast<GLenum>(upload.internalFormat));
        break;
    case SourceCall::TexSubImage2D:
        platform::glApi.texSubImage2D(
            upload.target, upload.level, upload.x, upload.y, w, h, upload.format, upload.type, data);
        break;
    case SourceCall::TexImage3D:
        platform::glApi.texImage3D(upload.target, upload.level, upload.internalFormat, w, h, upload.depth, 0,
            upload.format, upload.type, data);
        if (WebGLTexture* texture = boundTexture(upload.target))
            texture->setLevelSize(
                upload.target, upload.level, w, h, upload.depth, static_cast<GLenum>(upload.internalFormat));
        break;
    case SourceCall::TexSubImage3D:
        platform::glApi.texSubImage3D(upload.target, upload.level, upload.x, upload.y, upload.z, w, h,
            upload.depth, upload.format, upload.type, data);
        break;
    }
}

} // namespace vesko
