// WebGL 2's textures: the sized and integer formats of OpenGL ES 3.0 (its table 3.2), immutable
// storage, 3D and 2D-array textures, uploads with the pixel store parameters and from a pixel
// unpack buffer; and sampler objects.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

namespace vesko {

namespace {

// Gives the script null that the queries return when begin() refuses the call or a check fails.
ScriptValue nullValue()
{
    return ScriptValue::fromObject(nullptr);
}

// One valid combination of internal format, format and type (OpenGL ES 3.0, table 3.2 and
// table 3.3 for the unsized formats).
struct FormatCombination {
    // Each row is one accepted triple. isCombination matches all three fields together, while the
    // isKnown* searches look at one field at a time. A sized internal format may take several
    // rows, one for each type it accepts.
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// Row order matters. checkStorage takes its bytes per texel from the first row of an internal
// format, and clearStorage takes its upload format and type from that same row. For GL_RGB565 the
// first row is GL_RGB with GL_UNSIGNED_BYTE, so that format counts 3 bytes a texel.
constexpr FormatCombination kCombinations[] = {
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 },
    { GL_RGB, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
    { GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE },
    { GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE },
    { GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE },
    { GL_R8, GL_RED, GL_UNSIGNED_BYTE },
    { GL_R8_SNORM, GL_RED, GL_BYTE },
    { GL_R16F, GL_RED, GL_HALF_FLOAT },
    { GL_R16F, GL_RED, GL_FLOAT },
    { GL_R32F, GL_RED, GL_FLOAT },
    { GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE },
    { GL_R8I, GL_RED_INTEGER, GL_BYTE },
    { GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT },
    { GL_R16I, GL_RED_INTEGER, GL_SHORT },
    { GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT },
    { GL_R32I, GL_RED_INTEGER, GL_INT },
    { GL_RG8, GL_RG, GL_UNSIGNED_BYTE },
    { GL_RG8_SNORM, GL_RG, GL_BYTE },
    { GL_RG16F, GL_RG, GL_HALF_FLOAT },
    { GL_RG16F, GL_RG, GL_FLOAT },
    { GL_RG32F, GL_RG, GL_FLOAT },
    { GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RG8I, GL_RG_INTEGER, GL_BYTE },
    { GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT },
    { GL_RG16I, GL_RG_INTEGER, GL_SHORT },
    { GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT },
    { GL_RG32I, GL_RG_INTEGER, GL_INT },
    { GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
    { GL_RGB8_SNORM, GL_RGB, GL_BYTE },
    { GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV },
    { GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT },
    { GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT },
    { GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV },
    { GL_RGB9_E5, GL_RGB, GL_HALF_FLOAT },
    { GL_RGB9_E5, GL_RGB, GL_FLOAT },
    { GL_RGB16F, GL_RGB, GL_HALF_FLOAT },
    { GL_RGB16F, GL_RGB, GL_FLOAT },
    { GL_RGB32F, GL_RGB, GL_FLOAT },
    { GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RGB8I, GL_RGB_INTEGER, GL_BYTE },
    { GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT },
    { GL_RGB16I, GL_RGB_INTEGER, GL_SHORT },
    { GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT },
    { GL_RGB32I, GL_RGB_INTEGER, GL_INT },
    { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA8_SNORM, GL_RGBA, GL_BYTE },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
    { GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV },
    { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT },
    { GL_RGBA16F, GL_RGBA, GL_FLOAT },
    { GL_RGBA32F, GL_RGBA, GL_FLOAT },
    { GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE },
    { GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE },
    { GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV },
    { GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT },
    { GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT },
    { GL_RGBA32I, GL_RGBA_INTEGER, GL_INT },
    { GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT },
    { GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT },
    { GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT },
    { GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8 },
    { GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT },
    { GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT },
    { GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT },
    { GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT },
    { GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8 },
    { GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV },
};

bool isKnownInternalFormat(GLenum internalFormat)
{
    // A linear scan that is true when any row has this internal format, whatever that row's format
    // and type. This is also how the unsized formats such as GL_ALPHA count as known.
    return std::any_of(std::begin(kCombinations), std::end(kCombinations),
        [&](const FormatCombination& c) { return c.internalFormat == internalFormat; });
}

bool isKnownFormat(GLenum format)
{
    // True when the format appears in any row. It does not check that the format goes with any
    // particular internal format or type.
    return std::any_of(std::begin(kCombinations), std::end(kCombinations),
        [&](const FormatCombination& c) { return c.format == format; });
}

bool isKnownType(GLenum type)
{
    // GL_HALF_FLOAT_WEBGL is in no row, so this search rejects it. checkFormatAndType therefore
    // admits it separately.
    return std::any_of(std::begin(kCombinations), std::end(kCombinations),
        [&](const FormatCombination& c) { return c.type == type; });
}

bool isCombination(GLenum internalFormat, GLenum format, GLenum type)
{
    // All three fields must match within a single row. GL_RGB565 with GL_RGB and
    // GL_UNSIGNED_SHORT_5_6_5 passes. GL_RGB8 with the same format and type fails, because no row
    // pairs them.
    return std::any_of(std::begin(kCombinations), std::end(kCombinations), [&](const FormatCombination& c) {
        return c.internalFormat == internalFormat && c.format == format && c.type == type;
    });
}

// The sized formats texStorage takes: every sized one of the table.
bool isSizedFormat(GLenum internalFormat)
{
    // The seven unsized internal formats named here return false before the table is searched. Any
    // other enum that is absent from the table also returns false, compressed formats included;
    // checkStorage accepts those through its own test for compressed formats.
    switch (internalFormat) {
    case GL_RGBA:
    case GL_RGB:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        return false;
    default:
        return isKnownInternalFormat(internalFormat);
    }
}

bool isDepthFormat(GLenum format)
{
    // This tests a format, not an internal format. Depth-only and depth-stencil data both count.
    // The result keeps depth data out of 3D textures and out of clearStorage's zero uploads.
    return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
}

// Bytes of one pixel of `format` and `type` as memory holds it; 0 for an unknown pair.
int pixelBytes(GLenum format, GLenum type)
{
    // A packed type fixes the size by itself, whatever the format. The 16-bit packed types give 2
    // bytes, the 32-bit ones give 4, and the float plus depth-stencil type gives 8.
    switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return 2;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8:
        return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        break;
    }
    // For any other type, the size is the channel count times the component size. GL_RGB with
    // GL_UNSIGNED_SHORT gives 3 x 2 = 6 bytes, and GL_RGBA with GL_FLOAT gives 4 x 4 = 16.
    int channels = 0;
    switch (format) {
    case GL_RED:
    case GL_RED_INTEGER:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
        channels = 1;
        break;
    case GL_RG:
    case GL_RG_INTEGER:
    case GL_LUMINANCE_ALPHA:
        channels = 2;
        break;
    case GL_RGB:
    case GL_RGB_INTEGER:
        channels = 3;
        break;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        channels = 4;
        break;
    // GL_DEPTH_STENCIL reaches this case whenever its type is not a packed one, so it gets 0
    // bytes. For example, GL_DEPTH_STENCIL with GL_UNSIGNED_BYTE gives 0.
    default:
        return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return channels;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    // GL_HALF_FLOAT_WEBGL is sized like GL_HALF_FLOAT: 2 bytes a channel.
    case GL_HALF_FLOAT_WEBGL:
        return channels * 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return channels * 4;
    default:
        return 0;
    }
}

bool is3DTarget(GLenum target)
{
    // The 2D-array target counts as 3D here. Both 3D and 2D-array textures take a z offset and a
    // depth, and both use the image height and skip-images unpack parameters.
    return target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY;
}

bool is2DUploadTarget(GLenum target)
{
    // GL defines the six cube face enums as consecutive values, so one range test covers all of
    // them. GL_TEXTURE_CUBE_MAP itself is not an upload target.
    return target == GL_TEXTURE_2D
        || (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

// Lets a unique_ptr release memory from malloc or calloc with free. MallocBuffer holds
// clearStorage's buffer of zeros.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

} // namespace

// ---- Format checks ----

bool WebGL2RenderingContext::checkFormatAndType(const char* call, GLenum format, GLenum type)
{
    // The checks run in two steps. An unknown format or type is INVALID_ENUM. A known pair that
    // pixelBytes cannot size is INVALID_OPERATION: GL_DEPTH_STENCIL with GL_UNSIGNED_BYTE passes
    // the first test and then gets 0 bytes.
    if (!isKnownFormat(format) || !(isKnownType(type) || type == GL_HALF_FLOAT_WEBGL)) {
        reportError(call, GL_INVALID_ENUM, "invalid format or type");
        return false;
    }
    if (!pixelBytes(format, type)) {
        reportError(call, GL_INVALID_OPERATION, "type does not match format");
        return false;
    }
    return true;
}

// https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.6 with OpenGL ES 3.0's table 3.2.
bool WebGL2RenderingContext::checkTexImage(const char* call, GLenum target, GLint level, GLint internalFormat,
    int64_t width, int64_t height, GLint border, GLenum format, GLenum type)
{
    // Computed before the target test because cube faces have their own size limit and must be
    // square, which later steps test.
    const bool cube = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    if (!is2DUploadTarget(target) && !is3DTarget(target)) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    // The order of the checks decides which error a call with several bad arguments reports:
    // target, internal format, format and type enums, their combination, bound texture,
    // immutability, level, size, squareness, border, and finally 3D depth.
    if (!isKnownInternalFormat(static_cast<GLenum>(internalFormat))) {
        reportError(call, GL_INVALID_VALUE, "invalid internalformat");
        return false;
    }
    if (!isKnownFormat(format) || !isKnownType(type)) {
        reportError(call, GL_INVALID_ENUM, "invalid format or type");
        return false;
    }
    if (!isCombination(static_cast<GLenum>(internalFormat), format, type)) {
        reportError(call, GL_INVALID_OPERATION, "invalid combination of internalformat, format and type");
        return false;
    }
    // The texture is looked up by the upload target. With none bound there is nothing to define.
    WebGLTexture* texture = boundTexture(target);
    if (!texture) {
        reportError(call, GL_INVALID_OPERATION, "no texture bound");
        return false;
    }
    // Once texStorage has made a texture immutable, its levels can no longer be redefined here.
    if (texture->isImmutable()) {
        reportError(call, GL_INVALID_OPERATION, "texture has immutable storage");
        return false;
    }
    // 2D and 2D-array uploads use the cached m_maxTextureSize. Cube faces and 3D textures query GL
    // for their own limit on each call.
    GLint maxSize = m_maxTextureSize;
    if (cube)
        platform::glApi.getIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxSize);
    else if (target == GL_TEXTURE_3D)
        platform::glApi.getIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
    // maxLevel becomes floor(log2(maxSize)), capped at 31. A maxSize of 4096 gives 12, so levels 0
    // to 12 are valid. The 64-bit shift keeps 1 << 31 from overflowing.
    int maxLevel = 0;
    while (maxLevel < 31 && (int64_t(1) << (maxLevel + 1)) <= maxSize)
        ++maxLevel;
    if (level < 0 || level > maxLevel) {
        reportError(call, GL_INVALID_VALUE, "level out of range");
        return false;
    }
    // At level L, each side may be at most maxSize >> L. With 4096, level 10 allows sides up to 4.
    // Negative sizes also fail here.
    if (width < 0 || height < 0 || width > (maxSize >> level) || height > (maxSize >> level)) {
        reportError(call, GL_INVALID_VALUE, "width or height out of range");
        return false;
    }
    if (cube && width != height) {
        reportError(call, GL_INVALID_VALUE, "cube map faces must be square");
        return false;
    }
    if (border != 0) {
        reportError(call, GL_INVALID_VALUE, "border must be 0");
        return false;
    }
    // Depth formats are refused only for GL_TEXTURE_3D. A 2D-array texture may hold depth data.
    if (isDepthFormat(format) && target == GL_TEXTURE_3D) {
        reportError(call, GL_INVALID_OPERATION, "no 3D depth textures");
        return false;
    }
    return true;
}

// ---- Uploads from memory ----

// The bytes GL reads for an upload of width x height x depth pixels of `bpp` bytes with the
// unpack parameters; -1 when it would not fit 63 bits.
static int64_t unpackedSize(
    int64_t width, int64_t height, int64_t depth, int64_t bpp, int alignment, const GLint* store, bool threeD)
{
    // An empty upload reads nothing, so the skip parameters cannot push it past the data.
    if (width == 0 || height == 0 || depth == 0)
        return 0;
    // store holds five values, in order: row length, image height, skip pixels, skip rows, skip
    // images. A zero means the parameter is unset, and the width or height is used instead.
    const int64_t rowLength = store[0] > 0 ? store[0] : width;
    // A 2D upload reads one image: the image height and the images skipped do not apply.
    const int64_t imageHeight = threeD && store[1] > 0 ? store[1] : height;
    const int64_t rowBytes = rowLength * bpp;
    // Each row is padded up to the alignment. 12 bytes of row with an alignment of 8 gives a
    // stride of 16.
    const int64_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    const int64_t skipPixels = store[2];
    const int64_t skipRows = store[3];
    const int64_t skipImages = threeD ? store[4] : 0;
    // The last image and the last row are not padded. The sum counts whole images and whole rows
    // before the last ones, then the skipped pixels plus one row of pixels. Example: width 3,
    // height 2, depth 1, 4 bytes a pixel, alignment 8, no parameters. The stride is 16, so the
    // total is 1 x 16 + 3 x 4 = 28 bytes.
    return (skipImages + depth - 1) * imageHeight * stride + (skipRows + height - 1) * stride
        + (skipPixels + width) * bpp;
}

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.35: the skipped pixels and a row must
// fit in the row length (the width when none is given), and, in a 3D upload, the skipped rows
// and an image in the image height (the height when none is given).
static bool unpackParametersFit(int64_t width, int64_t height, bool threeD, const GLint* store)
{
    // A row length of 10 with 4 skipped pixels allows a width of at most 6.
    const int64_t rowLength = store[0] > 0 ? store[0] : width;
    if (int64_t(store[2]) + width > rowLength)
        return false;
    // The image height is only tested for 3D uploads. A 2D upload accepts any number of skipped
    // rows here.
    const int64_t imageHeight = store[1] > 0 ? store[1] : height;
    return !threeD || int64_t(store[3]) + height <= imageHeight;
}

namespace {

// Gives GL the context's unpack parameters for the while of one upload (GL otherwise keeps
// its defaults), or tight rows when the pixels were repacked.
class UnpackParameters {
public:
    // Only nonzero values are sent, and m_set records them so the destructor knows which to put
    // back to zero. Tight mode sends none of the five parameters and sets the alignment to 1,
    // because repacked rows carry no padding and their skips were already applied during the copy.
    UnpackParameters(const GLint* store, bool tight, int alignment)
        : m_alignment(alignment)
    {
        static constexpr GLenum kNames[5] = { GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT,
            GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_IMAGES };
        for (int i = 0; i < 5; ++i) {
            const GLint value = tight ? 0 : store[i];
            if (value) {
                platform::glApi.pixelStorei(kNames[i], value);
                m_set[i] = true;
            }
        }
        if (tight && alignment != 1)
            platform::glApi.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_tight = tight;
    }
    // Each parameter this object set returns to 0, and in tight mode the alignment returns to the
    // context's value. Every caller declares the object just before its GL call, so the restore
    // happens after that call returns.
    ~UnpackParameters()
    {
        static constexpr GLenum kNames[5] = { GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT,
            GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_IMAGES };
        for (int i = 0; i < 5; ++i)
            if (m_set[i])
                platform::glApi.pixelStorei(kNames[i], 0);
        if (m_tight && m_alignment != 1)
            platform::glApi.pixelStorei(GL_UNPACK_ALIGNMENT, m_alignment);
    }
    // Copying is deleted so the restore runs exactly once.
    UnpackParameters(const UnpackParameters&) = delete;
    UnpackParameters& operator=(const UnpackParameters&) = delete;

private:
    // The entries follow the kNames order used in the constructor and the destructor.
    bool m_set[5] {};
    bool m_tight { false };
    int m_alignment;
};

} // namespace

// The pixels of an upload as GL should read them: checked against the size the unpack
// parameters make GL read, and repacked into tight rows when they must be flipped or
// premultiplied. Null with the error reported when the call must not go on.
const void* WebGL2RenderingContext::preparePixels(const char* call, bool threeD, GLsizei width,
    GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels, size_t byteLength,
    bool& tight, std::unique_ptr<unsigned char, void (*)(void*)>& storage)
{
    // tight stays false on every path that returns the caller's own pointer or null.
    tight = false;
    if (!unpackParametersFit(width, height, threeD, m_pixelStore)) {
        reportError(call, GL_INVALID_OPERATION, "invalid unpack params combination");
        return nullptr;
    }
    const int bpp = pixelBytes(format, type);
    // The size check uses the context's alignment and pixel store, the same values
    // UnpackParameters later gives GL, so it measures exactly what GL will read.
    const int alignment = ownState().unpackAlignment();
    const int64_t needed = unpackedSize(width, height, depth, bpp, alignment, m_pixelStore, threeD);
    // needed is compared as unsigned only after negatives have been ruled out.
    if (needed < 0 || static_cast<uint64_t>(needed) > byteLength) {
        reportError(call, GL_INVALID_OPERATION, "ArrayBufferView not big enough for request");
        return nullptr;
    }
    // Premultiplying applies only to RGBA data of unsigned bytes. Any other format or type passes
    // through untouched even when the flag is set.
    const bool premultiply = m_unpackPremultiplyAlpha && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
    // A single row flipped is unchanged. So with height 1 and no premultiplying, the caller's
    // pixels go to GL as they are, and GL applies the unpack parameters itself.
    if (!(m_unpackFlipY && height > 1) && !premultiply)
        return pixels;
    // Tight rows, each image's rows flipped, alpha premultiplied.
    const int64_t rowLength = m_pixelStore[0] > 0 ? m_pixelStore[0] : width;
    const int64_t imageHeight = threeD && m_pixelStore[1] > 0 ? m_pixelStore[1] : height;
    const int64_t skipImages = threeD ? m_pixelStore[4] : 0;
    const int64_t stride = (rowLength * bpp + alignment - 1) / alignment * alignment;
    const int64_t row = int64_t(width) * bpp;
    // The copy has no padding and no skips: each row is exactly width x bpp bytes.
    const size_t size = static_cast<size_t>(row * height * depth);
    // A zero size still allocates one byte, so a null result can only mean out of memory.
    storage.reset(static_cast<unsigned char*>(std::malloc(size ? size : 1)));
    if (!storage) {
        reportError(call, GL_OUT_OF_MEMORY, "no memory for the pixels");
        return nullptr;
    }
    const auto* source = static_cast<const unsigned char*>(pixels);
    for (int64_t z = 0; z < depth; ++z) {
        for (int64_t y = 0; y < height; ++y) {
            // With flipping, output row y comes from source row height - 1 - y of the same image,
            // while the images keep their order. With height 4, output rows 0 to 3 come from
            // source rows 3, 2, 1 and 0.
            const int64_t sourceRow = m_unpackFlipY ? height - 1 - y : y;
            const unsigned char* from = source + (skipImages + z) * imageHeight * stride
                + (m_pixelStore[3] + sourceRow) * stride + int64_t(m_pixelStore[2]) * bpp;
            unsigned char* to = storage.get() + (z * height + y) * row;
            std::memcpy(to, from, static_cast<size_t>(row));
            if (premultiply) {
                for (int64_t x = 0; x < width; ++x) {
                    unsigned char* p = to + x * 4;
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<unsigned char>((p[c] * p[3] + 127) / 255);
                }
            }
        }
    }
    // tight tells UnpackParameters that the rows are already repacked. The caller owns storage,
    // which keeps the returned pointer valid through the GL call.
    tight = true;
    return storage.get();
}

void WebGL2RenderingContext::texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels, size_t byteLength)
{
    if (!begin())
        return;
    // 3D targets are refused before checkTexImage, which would accept them.
    if (is3DTarget(target)) {
        reportError("texImage2D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    // The view type is checked only when pixels were given. A null upload has no view.
    if (!checkTexImage("texImage2D", target, level, internalFormat, width, height, border, format, type)
        || (pixels && !checkUploadViewType("texImage2D", type)))
        return;
    // An upload from memory requires that no unpack buffer is bound; with one bound, GL would take
    // the pixels pointer as an offset into that buffer.
    if (pixelUnpackBuffer()) {
        reportError("texImage2D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    std::unique_ptr<unsigned char, void (*)(void*)> storage(nullptr, &std::free);
    bool tight = false;
    const void* data = nullptr;
    if (pixels) {
        data = preparePixels(
            "texImage2D", false, width, height, 1, format, type, pixels, byteLength, tight, storage);
        if (!data)
            return;
    } else {
        // https://registry.khronos.org/webgl/specs/1.0/#4.1: a texture without data reads as
        // zeros, never as what its memory held before.
        const int64_t size = int64_t(width) * height * pixelBytes(format, type);
        // The size is computed in 64 bits and compared with the runtime's bound before anything is
        // allocated. For example, 1024 x 1024 RGBA of unsigned bytes is 4194304 bytes.
        if (size > 0 && static_cast<uint64_t>(size) > textureAllocationLimit()) {
            reportError("texImage2D", GL_OUT_OF_MEMORY, "beyond the runtime's texture memory bound");
            return;
        }
        // calloc supplies the zeros. A zero size allocates one byte so the pointer is never null
        // on success.
        storage.reset(static_cast<unsigned char*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1)));
        if (!storage) {
            reportError("texImage2D", GL_OUT_OF_MEMORY, "no memory for the texture");
            return;
        }
        data = storage.get();
        tight = true;
    }
    // Declared after the data is ready, so the parameters cover only the GL call. Tight mode keeps
    // the user's row length and skips from being applied to the zero buffer.
    UnpackParameters unpack(m_pixelStore, tight, ownState().unpackAlignment());
    platform::glApi.texImage2D(target, level, internalFormat, width, height, border, format, type, data);
    // The internal format tells a copy into the level whether it needs the source's alpha.
    recordLevelSize(target, level, width, height, static_cast<GLenum>(internalFormat));
}

void WebGL2RenderingContext::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
    GLsizei height, GLenum format, GLenum type, const void* pixels, size_t byteLength)
{
    if (!begin())
        return;
    // A sub-image does not redefine the internal format, so only the format and type pair is
    // checked.
    if (!checkFormatAndType("texSubImage2D", format, type))
        return;
    if (!checkSubImage("texSubImage2D", target, level, x, y, width, height)
        || (pixels && !checkUploadViewType("texSubImage2D", type)))
        return;
    if (pixelUnpackBuffer()) {
        reportError("texSubImage2D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    // Unlike texImage2D, a sub-image needs pixels. Null is INVALID_VALUE, reported after the
    // unpack-buffer test.
    if (!pixels) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "no pixels");
        return;
    }
    std::unique_ptr<unsigned char, void (*)(void*)> storage(nullptr, &std::free);
    bool tight = false;
    const void* data = preparePixels(
        "texSubImage2D", false, width, height, 1, format, type, pixels, byteLength, tight, storage);
    if (!data)
        return;
    UnpackParameters unpack(m_pixelStore, tight, ownState().unpackAlignment());
    platform::glApi.texSubImage2D(target, level, x, y, width, height, format, type, data);
}

void WebGL2RenderingContext::texImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels,
    size_t byteLength)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("texImage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkTexImage("texImage3D", target, level, internalFormat, width, height, border, format, type)
        || (pixels && !checkUploadViewType("texImage3D", type)))
        return;
    // checkTexImage tests only the width and height, so a negative depth is caught here.
    if (depth < 0) {
        reportError("texImage3D", GL_INVALID_VALUE, "depth < 0");
        return;
    }
    // FLIP_Y and PREMULTIPLY_ALPHA are refused for a 3D upload that carries data. An upload
    // without data is allowed, since it only writes zeros.
    if (pixels && (m_unpackFlipY || m_unpackPremultiplyAlpha)) {
        reportError("texImage3D", GL_INVALID_OPERATION, "FLIP_Y or PREMULTIPLY_ALPHA set for a 3D upload");
        return;
    }
    if (pixelUnpackBuffer()) {
        reportError("texImage3D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    std::unique_ptr<unsigned char, void (*)(void*)> storage(nullptr, &std::free);
    bool tight = false;
    const void* data = nullptr;
    if (pixels) {
        data = preparePixels(
            "texImage3D", true, width, height, depth, format, type, pixels, byteLength, tight, storage);
        if (!data)
            return;
    } else {
        // A zero fill larger than INT32_MAX bytes, or larger than the runtime's bound, is refused
        // as out of memory before allocating. 1024 x 1024 x 1024 texels of 4 bytes each is already
        // past INT32_MAX.
        const int64_t size = int64_t(width) * height * depth * pixelBytes(format, type);
        if (size > INT32_MAX || (size > 0 && static_cast<uint64_t>(size) > textureAllocationLimit())) {
            reportError("texImage3D", GL_OUT_OF_MEMORY, "beyond the runtime's texture memory bound");
            return;
        }
        storage.reset(static_cast<unsigned char*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1)));
        if (!storage) {
            reportError("texImage3D", GL_OUT_OF_MEMORY, "no memory for the texture");
            return;
        }
        data = storage.get();
        tight = true;
    }
    UnpackParameters unpack(m_pixelStore, tight, ownState().unpackAlignment());
    platform::glApi.texImage3D(
        target, level, internalFormat, width, height, depth, border, format, type, data);
    // The size and depth are recorded on the bound texture so that checkSubImage3D can later test
    // offsets against them.
    if (WebGLTexture* texture = boundTexture(target))
        texture->setLevelSize(target, level, width, height, depth, static_cast<GLenum>(internalFormat));
}

void WebGL2RenderingContext::texSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z,
    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels,
    size_t byteLength)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("texSubImage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkFormatAndType("texSubImage3D", format, type))
        return;
    // The texture is needed before the region check, because checkSubImage3D reads the level's
    // recorded size.
    WebGLTexture* texture = boundTexture(target);
    if (!texture) {
        reportError("texSubImage3D", GL_INVALID_OPERATION, "no texture bound");
        return;
    }
    if (!checkSubImage3D("texSubImage3D", *texture, target, level, x, y, z, width, height, depth))
        return;
    if (pixelUnpackBuffer()) {
        reportError("texSubImage3D", GL_INVALID_OPERATION, "a PIXEL_UNPACK_BUFFER is bound");
        return;
    }
    if (!pixels) {
        reportError("texSubImage3D", GL_INVALID_VALUE, "no pixels");
        return;
    }
    // Checked only once pixels are known to be non-null, since the test is about their view.
    if (!checkUploadViewType("texSubImage3D", type))
        return;
    if (m_unpackFlipY || m_unpackPremultiplyAlpha) {
        reportError("texSubImage3D", GL_INVALID_OPERATION, "FLIP_Y or PREMULTIPLY_ALPHA set for a 3D upload");
        return;
    }
    std::unique_ptr<unsigned char, void (*)(void*)> storage(nullptr, &std::free);
    bool tight = false;
    const void* data = preparePixels(
        "texSubImage3D", true, width, height, depth, format, type, pixels, byteLength, tight, storage);
    if (!data)
        return;
    UnpackParameters unpack(m_pixelStore, tight, ownState().unpackAlignment());
    platform::glApi.texSubImage3D(target, level, x, y, z, width, height, depth, format, type, data);
}

// ---- Uploads from a pixel unpack buffer ----

// A sub-image of a level that was never defined is an operation GL cannot do; one outside the
// level's size is an invalid value.
bool WebGL2RenderingContext::checkSubImage3D(const char* call, const WebGLTexture& texture, GLenum target,
    GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth)
{
    // A level outside 0 to 31 skips the defined-level test and is reported as INVALID_VALUE by the
    // range test below.
    if (level >= 0 && level < 32 && !texture.hasLevel(target, level)) {
        reportError(call, GL_INVALID_OPERATION, "the texture level has no image");
        return false;
    }
    const WebGLTexture::LevelSize size = texture.levelSize(target, level);
    // The sums are done in 64 bits so that x + width cannot wrap. For a level of 8 x 8 x 4, z = 3
    // with depth 2 reaches 5 and is refused.
    if (level < 0 || x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0
        || int64_t(x) + width > size.width || int64_t(y) + height > size.height
        || int64_t(z) + depth > size.depth) {
        reportError(call, GL_INVALID_VALUE, "offset + size outside the texture level");
        return false;
    }
    return true;
}

// The checks every upload from the bound PIXEL_UNPACK_BUFFER shares: a buffer is bound and not
// in use by transform feedback, the unpack parameters fit, the pixels are taken as they are,
// and the buffer holds all of them after `offset`.
bool WebGL2RenderingContext::checkUnpackBuffer(const char* call, GLsizei width, GLsizei height, GLsizei depth,
    bool threeD, GLenum format, GLenum type, int64_t offset)
{
    // The buffer is the current PIXEL_UNPACK_BUFFER binding, and the offset is measured into it.
    WebGLBuffer* buffer = pixelUnpackBuffer();
    if (!buffer) {
        reportError(call, GL_INVALID_OPERATION, "no PIXEL_UNPACK_BUFFER bound");
        return false;
    }
    if (!checkFeedbackConflict(call, buffer))
        return false;
    if (!unpackParametersFit(width, height, threeD, m_pixelStore)) {
        reportError(call, GL_INVALID_OPERATION, "invalid unpack params combination");
        return false;
    }
    // Pixels in a buffer are never flipped or premultiplied on their way.
    if (m_unpackFlipY || m_unpackPremultiplyAlpha) {
        reportError(
            call, GL_INVALID_OPERATION, "FLIP_Y or PREMULTIPLY_ALPHA set for an upload from a buffer");
        return false;
    }
    const int64_t needed = unpackedSize(
        width, height, depth, pixelBytes(format, type), ownState().unpackAlignment(), m_pixelStore, threeD);
    // offset is compared with byteSize - needed. With a 100-byte buffer and 28 bytes needed,
    // offsets 0 to 72 pass and 73 fails. If needed is larger than the buffer, the right side is
    // negative, so every offset fails.
    if (offset < 0 || needed < 0 || offset > buffer->byteSize() - needed) {
        reportError(call, GL_INVALID_OPERATION, "reads past the end of the PIXEL_UNPACK_BUFFER");
        return false;
    }
    return true;
}

// ---- Compressed 3D uploads ----
//
// https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.6: the formats of the enabled
// compressed-texture extensions, into 2D array and 3D textures (GL refuses the formats a 3D
// texture does not take), with exactly the data the size names, layer after layer.

bool WebGL2RenderingContext::checkCompressed3D(const char* call, GLenum target, GLenum format, GLsizei width,
    GLsizei height, GLsizei depth, int64_t byteLength, bool fromBuffer, int64_t offset)
{
    // Only 2D-array and 3D targets pass. The 2D wrappers that read from a buffer pass
    // GL_TEXTURE_2D_ARRAY so they can get through this test.
    if (target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_3D) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    // Only the formats of enabled extensions count. The list is fetched again on each call.
    const auto formats = enabledCompressedFormats();
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
        reportError(call, GL_INVALID_ENUM, "invalid format");
        return false;
    }
    WebGLBuffer* buffer = pixelUnpackBuffer();
    // An upload from memory requires that no buffer is bound, and an upload from a buffer requires
    // one. Both cases give INVALID_OPERATION, with different messages.
    if (fromBuffer != (buffer != nullptr)) {
        reportError(call, GL_INVALID_OPERATION,
            fromBuffer ? "no PIXEL_UNPACK_BUFFER bound" : "a PIXEL_UNPACK_BUFFER is bound");
        return false;
    }
    // Lengths past INT32_MAX are refused, so the later cast to GLsizei keeps the value. The memory
    // callers clamp larger size_t lengths to INT32_MAX + 1 so that they land here.
    if (byteLength < 0 || byteLength > INT32_MAX || offset < 0) {
        reportError(call, GL_INVALID_VALUE, "invalid data size or offset");
        return false;
    }
    if (fromBuffer) {
        if (!checkFeedbackConflict(call, buffer))
            return false;
        // The data must fit in the buffer after the offset. The test is written as a subtraction,
        // like checkUnpackBuffer's.
        if (offset > buffer->byteSize() - byteLength) {
            reportError(call, GL_INVALID_OPERATION, "reads past the end of the PIXEL_UNPACK_BUFFER");
            return false;
        }
    }
    if (width < 0 || height < 0 || depth < 0) {
        reportError(call, GL_INVALID_VALUE, "negative size");
        return false;
    }
    const CompressedBlock block = compressedBlock(format);
    // A format whose block size is unknown skips the exact-size test.
    if (block.known) {
        // Block counts round up. A 10 x 6 image with 4 x 4 blocks of 16 bytes and depth 2 needs 3
        // x 2 x 16 x 2 = 192 bytes, and byteLength must equal that exactly.
        const uint64_t blocksWide = (static_cast<uint64_t>(width) + block.width - 1) / block.width;
        const uint64_t blocksHigh = (static_cast<uint64_t>(height) + block.height - 1) / block.height;
        if (blocksWide * blocksHigh * block.bytes * static_cast<uint64_t>(depth)
            != static_cast<uint64_t>(byteLength)) {
            reportError(call, GL_INVALID_VALUE, "data size does not match the dimensions");
            return false;
        }
    }
    return true;
}

void WebGL2RenderingContext::compressedTexImage3D(GLenum target, GLint level, GLenum internalFormat,
    GLsizei width, GLsizei height, GLsizei depth, GLint border, const void* data, size_t byteLength)
{
    if (!begin())
        return;
    // Any size_t length above INT32_MAX becomes INT32_MAX + 1 for the 64-bit argument, which
    // checkCompressed3D then refuses.
    if (!checkCompressed3D("compressedTexImage3D", target, internalFormat, width, height, depth,
            static_cast<int64_t>(std::min<size_t>(byteLength, size_t(INT32_MAX) + 1)), false, 0))
        return;
    platform::glApi.compressedTexImage3D(
        target, level, internalFormat, width, height, depth, border, static_cast<GLsizei>(byteLength), data);
}

void WebGL2RenderingContext::compressedTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z,
    GLsizei width, GLsizei height, GLsizei depth, GLenum format, const void* data, size_t byteLength)
{
    if (!begin())
        return;
    if (!checkCompressed3D("compressedTexSubImage3D", target, format, width, height, depth,
            static_cast<int64_t>(std::min<size_t>(byteLength, size_t(INT32_MAX) + 1)), false, 0))
        return;
    platform::glApi.compressedTexSubImage3D(
        target, level, x, y, z, width, height, depth, format, static_cast<GLsizei>(byteLength), data);
}

// The 2D uploads from a buffer: the checks of the 3D ones with one layer, and the 2D target
// GL checks.
void WebGL2RenderingContext::compressedTexImage2DFromBuffer(GLenum target, GLint level, GLenum internalFormat,
    GLsizei width, GLsizei height, GLint border, GLsizei imageSize, int64_t offset)
{
    if (!begin())
        return;
    // Passing GL_TEXTURE_2D_ARRAY with depth 1 makes the target test pass and makes the size test
    // count a single layer. The real target goes to GL, which checks it.
    if (!checkCompressed3D("compressedTexImage2D", GL_TEXTURE_2D_ARRAY, internalFormat, width, height, 1,
            imageSize, true, offset))
        return;
    // With a PIXEL_UNPACK_BUFFER bound, GL takes the pointer argument as a byte offset into that
    // buffer.
    platform::glApi.compressedTexImage2D(target, level, internalFormat, width, height, border, imageSize,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    recordLevelSize(target, level, width, height);
}

void WebGL2RenderingContext::compressedTexSubImage2DFromBuffer(GLenum target, GLint level, GLint x, GLint y,
    GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, int64_t offset)
{
    if (!begin())
        return;
    if (!checkCompressed3D("compressedTexSubImage2D", GL_TEXTURE_2D_ARRAY, format, width, height, 1,
            imageSize, true, offset))
        return;
    // ETC1 levels are only ever replaced whole, from a buffer as from memory.
    if (format == GL_ETC1_RGB8_OES) {
        reportError("compressedTexSubImage2D", GL_INVALID_OPERATION, "ETC1 textures take no sub-images");
        return;
    }
    platform::glApi.compressedTexSubImage2D(target, level, x, y, width, height, format, imageSize,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void WebGL2RenderingContext::compressedTexImage3DFromBuffer(GLenum target, GLint level, GLenum internalFormat,
    GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, int64_t offset)
{
    if (!begin())
        return;
    if (!checkCompressed3D(
            "compressedTexImage3D", target, internalFormat, width, height, depth, imageSize, true, offset))
        return;
    platform::glApi.compressedTexImage3D(target, level, internalFormat, width, height, depth, border,
        imageSize, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void WebGL2RenderingContext::compressedTexSubImage3DFromBuffer(GLenum target, GLint level, GLint x, GLint y,
    GLint z, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize, int64_t offset)
{
    if (!begin())
        return;
    if (!checkCompressed3D(
            "compressedTexSubImage3D", target, format, width, height, depth, imageSize, true, offset))
        return;
    platform::glApi.compressedTexSubImage3D(target, level, x, y, z, width, height, depth, format, imageSize,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void WebGL2RenderingContext::texImage2DFromBuffer(GLenum target, GLint level, GLint internalFormat,
    GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    // The checks run in this order: image arguments first, then the buffer. The pixels are never
    // repacked on this path.
    if (!checkTexImage("texImage2D", target, level, internalFormat, width, height, border, format, type))
        return;
    if (!checkUnpackBuffer("texImage2D", width, height, 1, false, format, type, offset))
        return;
    // tight is false here, so the user's unpack parameters reach GL, and they are the same ones
    // checkUnpackBuffer measured.
    UnpackParameters unpack(m_pixelStore, false, ownState().unpackAlignment());
    platform::glApi.texImage2D(target, level, internalFormat, width, height, border, format, type,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    recordLevelSize(target, level, width, height, static_cast<GLenum>(internalFormat));
}

void WebGL2RenderingContext::texSubImage2DFromBuffer(GLenum target, GLint level, GLint x, GLint y,
    GLsizei width, GLsizei height, GLenum format, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    if (!checkFormatAndType("texSubImage2D", format, type)
        || !checkSubImage("texSubImage2D", target, level, x, y, width, height))
        return;
    if (!checkUnpackBuffer("texSubImage2D", width, height, 1, false, format, type, offset))
        return;
    UnpackParameters unpack(m_pixelStore, false, ownState().unpackAlignment());
    platform::glApi.texSubImage2D(target, level, x, y, width, height, format, type,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void WebGL2RenderingContext::texImage3DFromBuffer(GLenum target, GLint level, GLint internalFormat,
    GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("texImage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkTexImage("texImage3D", target, level, internalFormat, width, height, border, format, type))
        return;
    // As with uploads from memory, checkTexImage leaves the depth to this test.
    if (depth < 0) {
        reportError("texImage3D", GL_INVALID_VALUE, "depth < 0");
        return;
    }
    if (!checkUnpackBuffer("texImage3D", width, height, depth, true, format, type, offset))
        return;
    UnpackParameters unpack(m_pixelStore, false, ownState().unpackAlignment());
    platform::glApi.texImage3D(target, level, internalFormat, width, height, depth, border, format, type,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    if (WebGLTexture* texture = boundTexture(target))
        texture->setLevelSize(target, level, width, height, depth, static_cast<GLenum>(internalFormat));
}

void WebGL2RenderingContext::texSubImage3DFromBuffer(GLenum target, GLint level, GLint x, GLint y, GLint z,
    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("texSubImage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkFormatAndType("texSubImage3D", format, type))
        return;
    WebGLTexture* texture = boundTexture(target);
    if (!texture) {
        reportError("texSubImage3D", GL_INVALID_OPERATION, "no texture bound");
        return;
    }
    if (!checkSubImage3D("texSubImage3D", *texture, target, level, x, y, z, width, height, depth))
        return;
    if (!checkUnpackBuffer("texSubImage3D", width, height, depth, true, format, type, offset))
        return;
    UnpackParameters unpack(m_pixelStore, false, ownState().unpackAlignment());
    platform::glApi.texSubImage3D(target, level, x, y, z, width, height, depth, format, type,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void WebGL2RenderingContext::copyTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z,
    GLint readX, GLint readY, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("copyTexSubImage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    // The read framebuffer must be complete before its read buffer is examined.
    if (readFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE) {
        reportError("copyTexSubImage3D", GL_INVALID_FRAMEBUFFER_OPERATION, "framebuffer incomplete");
        return;
    }
    if (!checkReadBuffer("copyTexSubImage3D"))
        return;
    // A copy into the very layer it reads is a feedback loop.
    if (const WebGLFramebuffer::Attachment* source = copySource(); source && source->isTexture
        && source->object.get() == boundTexture(target) && source->level == level && source->layer == z) {
        // This is reported when the source attachment is this texture, at this level, at layer z.
        reportError("copyTexSubImage3D", GL_INVALID_OPERATION, "the layer is the image copied from");
        return;
    }
    // The scope object lives until the function returns, so it spans the GL copy.
    ReadBindingScope reading(*this);
    platform::glApi.copyTexSubImage3D(target, level, x, y, z, readX, readY, width, height);
}

// ---- Immutable storage ----

bool WebGL2RenderingContext::checkStorage(const char* call, GLenum target, GLsizei levels,
    GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth)
{
    // With no texture bound the call fails before its format is looked at.
    WebGLTexture* texture = boundTexture(target);
    if (!texture) {
        reportError(call, GL_INVALID_OPERATION, "no texture bound");
        return false;
    }
    // The compressed formats of the enabled extensions are sized formats too; only ASTC's are
    // also kept in 3D textures.
    const auto compressed = enabledCompressedFormats();
    const bool isCompressed
        = std::find(compressed.begin(), compressed.end(), internalFormat) != compressed.end();
    if (!isSizedFormat(internalFormat) && !isCompressed) {
        reportError(call, GL_INVALID_ENUM, "invalid internalformat");
        return false;
    }
    // For GL_TEXTURE_3D, an enabled compressed format outside this fixed enum range is refused.
    // 2D, cube and 2D-array targets take any enabled compressed format.
    if (isCompressed && target == GL_TEXTURE_3D && !(internalFormat >= 0x93B0 && internalFormat <= 0x93DD)) {
        reportError(call, GL_INVALID_OPERATION, "a compressed format not kept in 3D textures");
        return false;
    }
    if (levels < 1 || width < 1 || height < 1 || depth < 1) {
        reportError(call, GL_INVALID_VALUE, "levels, width, height or depth < 1");
        return false;
    }
    // Depth counts toward the level limit only for 3D textures, because 2D-array layers do not
    // shrink from level to level.
    int64_t largest = std::max<int64_t>(width, height);
    if (target == GL_TEXTURE_3D)
        largest = std::max<int64_t>(largest, depth);
    int maxLevels = 1;
    // maxLevels becomes floor(log2(largest)) + 1. A largest side of 256 gives 9 levels (256 down
    // to 1), and 300 also gives 9.
    while (largest >> maxLevels)
        ++maxLevels;
    if (levels > maxLevels) {
        reportError(call, GL_INVALID_OPERATION, "too many levels for the size");
        return false;
    }
    if (texture->isImmutable()) {
        reportError(call, GL_INVALID_OPERATION, "texture has immutable storage");
        return false;
    }
    // The bytes of every level (compressed formats counted as a byte a texel, no format takes
    // more) against the runtime's bound on one allocation.
    int64_t texelBytes = 1;
    // The first row for the internal format gives the bytes per texel. A compressed format has no
    // row and keeps the 1 set above.
    for (const FormatCombination& c : kCombinations) {
        if (c.internalFormat == internalFormat) {
            texelBytes = pixelBytes(c.format, c.type);
            break;
        }
    }
    const uint64_t limit = textureAllocationLimit();
    uint64_t bytes = 0;
    // The loop stops once the total passes the limit. For a 2D RGBA8 texture of 256 x 256 with 3
    // levels: 262144 + 65536 + 16384 = 344064 bytes.
    for (GLsizei level = 0; level < levels && bytes <= limit; ++level) {
        const uint64_t w = std::max(1, width >> level);
        const uint64_t h = std::max(1, height >> level);
        // 2D arrays keep every layer at each level. 3D textures halve the depth per level, down to
        // a minimum of 1.
        const uint64_t d = target == GL_TEXTURE_3D ? std::max(1, depth >> level) : uint64_t(depth);
        // Cube maps count all six faces.
        bytes += w * h * d * uint64_t(texelBytes) * (target == GL_TEXTURE_CUBE_MAP ? 6 : 1);
    }
    if (bytes > limit) {
        reportError(call, GL_OUT_OF_MEMORY, "storage beyond the runtime's texture memory bound");
        return false;
    }
    return true;
}

void WebGL2RenderingContext::recordStorageLevels(
    GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth)
{
    WebGLTexture* texture = boundTexture(target);
    if (!texture)
        return;
    // Cube maps record every face at each level, with depth 1. 2D arrays keep the layer count as
    // the depth at every level.
    texture->setImmutable();
    for (GLsizei level = 0; level < levels; ++level) {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        const int d = target == GL_TEXTURE_3D ? std::max(1, depth >> level) : depth;
        if (target == GL_TEXTURE_CUBE_MAP) {
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                texture->setLevelSize(face, level, w, h, 1, internalFormat);
        } else {
            texture->setLevelSize(target, level, w, h, d, internalFormat);
        }
    }
}

void WebGL2RenderingContext::texStorage2D(
    GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    // Storage takes the whole cube map target, not single faces.
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) {
        reportError("texStorage2D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkStorage("texStorage2D", target, levels, internalFormat, width, height, 1))
        return;
    // Squareness is tested after checkStorage, so that function's errors are reported first.
    if (target == GL_TEXTURE_CUBE_MAP && width != height) {
        reportError("texStorage2D", GL_INVALID_VALUE, "cube map faces must be square");
        return;
    }
    // GL leaves immutable storage undefined; WebGL's reads as zeros. The storage call is
    // followed by zero uploads of every level.
    platform::glApi.texStorage2D(target, levels, internalFormat, width, height);
    // The GL error is read right after the storage call and passed on. On error, no level is
    // recorded and nothing is cleared.
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        reportError("texStorage2D", error, "storage refused");
        return;
    }
    // The levels are recorded before the zero uploads that fill them.
    recordStorageLevels(target, levels, internalFormat, width, height, 1);
    clearStorage(target, levels, internalFormat, width, height, 1);
}

void WebGL2RenderingContext::texStorage3D(
    GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth)
{
    if (!begin())
        return;
    if (!is3DTarget(target)) {
        reportError("texStorage3D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!checkStorage("texStorage3D", target, levels, internalFormat, width, height, depth))
        return;
    platform::glApi.texStorage3D(target, levels, internalFormat, width, height, depth);
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        reportError("texStorage3D", error, "storage refused");
        return;
    }
    recordStorageLevels(target, levels, internalFormat, width, height, depth);
    clearStorage(target, levels, internalFormat, width, height, depth);
}

void WebGL2RenderingContext::clearStorage(
    GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth)
{
    // The format and type an upload of zeros takes for the storage's format.
    if (newTextureStorageIsZeroed())
        return;
    // The first row for the internal format picks the upload format and type. GL_RGB565 is
    // uploaded as GL_RGB with unsigned bytes.
    const FormatCombination* upload = nullptr;
    for (const FormatCombination& c : kCombinations) {
        if (c.internalFormat == internalFormat) {
            upload = &c;
            break;
        }
    }
    // Formats with no row, such as compressed ones, and depth formats are not filled here.
    if (!upload || isDepthFormat(upload->format))
        return;
    const int bpp = pixelBytes(upload->format, upload->type);
    // The buffer is sized for level 0, the largest, and reused for every smaller level and every
    // face.
    const int64_t size = int64_t(width) * height * depth * bpp;
    // An empty size, or one past INT32_MAX, leaves the storage unfilled without reporting an
    // error.
    if (size <= 0 || size > INT32_MAX)
        return;
    MallocBuffer zeros(static_cast<unsigned char*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!zeros)
        return;
    // Tight mode keeps the user's row length and skips off the zero buffer, and sets the alignment
    // to 1.
    UnpackParameters tight(m_pixelStore, true, ownState().unpackAlignment());
    for (GLsizei level = 0; level < levels; ++level) {
        const GLsizei w = std::max(1, width >> level);
        const GLsizei h = std::max(1, height >> level);
        // 2D arrays keep the same layer count at every level.
        const GLsizei d = target == GL_TEXTURE_3D ? std::max(1, depth >> level) : depth;
        // 3D and 2D-array targets take one texSubImage3D per level. Cube maps take one
        // texSubImage2D per face per level. A 2D texture takes one per level.
        if (is3DTarget(target)) {
            platform::glApi.texSubImage3D(
                target, level, 0, 0, 0, w, h, d, upload->format, upload->type, zeros.get());
        } else if (target == GL_TEXTURE_CUBE_MAP) {
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                platform::glApi.texSubImage2D(
                    face, level, 0, 0, w, h, upload->format, upload->type, zeros.get());
        } else {
            platform::glApi.texSubImage2D(
                target, level, 0, 0, w, h, upload->format, upload->type, zeros.get());
        }
    }
}

ScriptValue WebGL2RenderingContext::getInternalformatParameter(
    GLenum target, GLenum internalFormat, GLenum pname)
{
    if (!begin())
        return nullValue();
    // Only GL_RENDERBUFFER with GL_SAMPLES is accepted.
    if (target != GL_RENDERBUFFER) {
        reportError("getInternalformatParameter", GL_INVALID_ENUM, "invalid target");
        return nullValue();
    }
    if (pname != GL_SAMPLES) {
        reportError("getInternalformatParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    GLint count = 0;
    // The query runs in two steps: the count first, then the values. A GL error after the first
    // step is reported as an unaccepted internal format.
    platform::glApi.getInternalformativ(target, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        reportError("getInternalformatParameter", error, "invalid internalformat");
        return nullValue();
    }
    // A negative count is clamped to 0, which gives an empty Int32Array.
    std::vector<GLint> samples(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        platform::glApi.getInternalformativ(target, internalFormat, GL_SAMPLES, count, samples.data());
    ScriptValue value = ScriptValue::fromTypedArray(
        ScriptValue::Int32Array, samples.data(), samples.size() * sizeof(GLint));
    // count holds the number of elements, not the number of bytes.
    value.count = static_cast<uint32_t>(samples.size());
    return value;
}

// ---- Samplers ----

ObjectRef<WebGLSampler> WebGL2RenderingContext::createSampler()
{
    if (!begin())
        return {};
    // An empty reference is returned when begin() refuses the call. Otherwise the new object is
    // passed through own() before it is returned.
    GLuint name = 0;
    platform::glApi.genSamplers(1, &name);
    return own(ObjectRef<WebGLSampler>::adopt(new WebGLSampler(nullptr, name)));
}

void WebGL2RenderingContext::deleteSampler(WebGLSampler* sampler)
{
    if (!begin() || !sampler || !checkOwner("deleteSampler", sampler))
        return;
    // The GL name is deleted only when nonzero, then set to 0. Later calls then report "sampler
    // deleted", isSampler returns false, and a second delete sends nothing to GL.
    const GLuint name = sampler->name();
    if (name)
        platform::glApi.deleteSamplers(1, &name);
    sampler->setName(0);
    // Units holding the deleted sampler are cleared, so checkSamplerKinds stops using its compare
    // mode.
    for (auto& unit : m_samplerUnits)
        if (unit.get() == sampler)
            unit = nullptr;
}

bool WebGL2RenderingContext::isSampler(WebGLSampler* sampler)
{
    if (!begin())
        return false;
    // False for null, for a sampler owned by another context, for a deleted one, or when GL does
    // not recognise the name.
    return sampler && (!sampler->owner() || sampler->owner() == this) && sampler->name()
        && platform::glApi.isSampler(sampler->name());
}

void WebGL2RenderingContext::bindSampler(GLuint unit, WebGLSampler* sampler)
{
    if (!begin() || !checkOwner("bindSampler", sampler))
        return;
    // A null sampler is allowed: it binds name 0, which clears the unit.
    if (sampler && !sampler->name()) {
        reportError("bindSampler", GL_INVALID_OPERATION, "sampler deleted");
        return;
    }
    GLint units = 0;
    // The unit limit is queried from GL on each call.
    platform::glApi.getIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    if (unit >= static_cast<GLuint>(units)) {
        reportError("bindSampler", GL_INVALID_VALUE, "unit out of range");
        return;
    }
    // The vector grows on demand to unit + 1 entries. Binding unit 5 when it holds 2 entries gives
    // 6, and the new entries are null.
    if (m_samplerUnits.size() <= unit)
        m_samplerUnits.resize(unit + 1);
    m_samplerUnits[unit].reset(sampler);
    platform::glApi.bindSampler(unit, sampler ? sampler->name() : 0);
}

namespace {

// EXT_texture_filter_anisotropic's parameter counts once the extension is enabled.
bool isSamplerParameter(GLenum pname, bool anisotropy)
{
    // Without the extension this name is refused like any unknown one.
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT)
        return anisotropy;
    switch (pname) {
    case GL_TEXTURE_COMPARE_FUNC:
    case GL_TEXTURE_COMPARE_MODE:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        return true;
    default:
        return false;
    }
}

} // namespace

void WebGL2RenderingContext::samplerParameteri(WebGLSampler* sampler, GLenum pname, GLint value)
{
    if (!begin() || !sampler || !checkOwner("samplerParameteri", sampler))
        return;
    if (!sampler->name()) {
        reportError("samplerParameteri", GL_INVALID_OPERATION, "sampler deleted");
        return;
    }
    // The name and the value are both tested, and either failing gives the same INVALID_ENUM.
    if (!isSamplerParameter(pname, extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic))
        || !isTextureParameterValue(pname, value)) {
        reportError("samplerParameteri", GL_INVALID_ENUM, "invalid parameter name or value");
        return;
    }
    platform::glApi.samplerParameteri(sampler->name(), pname, value);
    // The compare mode is mirrored on the object because checkSamplerKinds reads it there, not
    // from GL.
    if (pname == GL_TEXTURE_COMPARE_MODE)
        sampler->setCompareMode(static_cast<GLenum>(value));
}

void WebGL2RenderingContext::samplerParameterf(WebGLSampler* sampler, GLenum pname, GLfloat value)
{
    if (!begin() || !sampler || !checkOwner("samplerParameterf", sampler))
        return;
    if (!sampler->name()) {
        reportError("samplerParameterf", GL_INVALID_OPERATION, "sampler deleted");
        return;
    }
    // LOD parameters take plain float values. Anisotropy skips the value test entirely.
    const bool lod = pname == GL_TEXTURE_MIN_LOD || pname == GL_TEXTURE_MAX_LOD;
    const bool anisotropy = pname == GL_TEXTURE_MAX_ANISOTROPY_EXT;
    // Enum values arrive as floats; NaN and values past GLint's range name no enum.
    const GLint asEnum
        = std::isfinite(value) && std::fabs(value) < 2147483648.0f ? static_cast<GLint>(value) : -1;
    // For the LOD parameters the value test is given 0, not the float, so only the name is checked
    // for them.
    if (!isSamplerParameter(pname, extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic))
        || (!anisotropy && !isTextureParameterValue(pname, lod ? 0 : asEnum))) {
        reportError("samplerParameterf", GL_INVALID_ENUM, "invalid parameter name or value");
        return;
    }
    platform::glApi.samplerParameterf(sampler->name(), pname, value);
    // A compare mode set through floats is stored as its converted enum.
    if (pname == GL_TEXTURE_COMPARE_MODE)
        sampler->setCompareMode(static_cast<GLenum>(asEnum));
}

ScriptValue WebGL2RenderingContext::getSamplerParameter(WebGLSampler* sampler, GLenum pname)
{
    if (!begin() || !sampler || !checkOwner("getSamplerParameter", sampler))
        return nullValue();
    if (!sampler->name()) {
        reportError("getSamplerParameter", GL_INVALID_OPERATION, "sampler deleted");
        return nullValue();
    }
    if (!isSamplerParameter(pname, extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic))) {
        reportError("getSamplerParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    // The three float-valued parameters are read with the float query and the rest with the
    // integer query. Both are returned as script numbers.
    if (pname == GL_TEXTURE_MAX_LOD || pname == GL_TEXTURE_MIN_LOD
        || pname == GL_TEXTURE_MAX_ANISOTROPY_EXT) {
        GLfloat value = 0;
        platform::glApi.getSamplerParameterfv(sampler->name(), pname, &value);
        return ScriptValue::fromNumber(value);
    }
    GLint value = 0;
    platform::glApi.getSamplerParameteriv(sampler->name(), pname, &value);
    return ScriptValue::fromNumber(value);
}

} // namespace vesko

namespace vesko {

namespace {

enum class SamplerKind { Float, SignedInt, UnsignedInt, Shadow };

// Only the integer and shadow sampler types are listed. Every other type, including the plain
// float samplers, is treated as Float.
SamplerKind samplerKind(GLenum type)
{
    switch (type) {
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_2D_ARRAY:
        return SamplerKind::SignedInt;
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        return SamplerKind::UnsignedInt;
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        return SamplerKind::Shadow;
    default:
        return SamplerKind::Float;
    }
}

} // namespace

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.22: a float sampler reads float and
// normalised textures and depth textures that are not compared; an integer sampler reads
// integer textures of its signedness; a shadow sampler reads depth textures compared to the
// reference (the bound sampler object's compare mode standing for the texture's).
bool WebGL2RenderingContext::checkSamplerKinds(const char* call)
{
    using Kind = WebGLTexture::SampledKind;
    // m_currentProgram must be set when this runs. Each sampler uniform is checked against the
    // texture bound at its unit for its target.
    for (const WebGLProgram::Sampler& sampler : m_currentProgram->samplers()) {
        const GLenum target = samplerTarget(sampler.type);
        WebGLTexture* texture = WebGLTextureBindings::textureObject(sampler.unit, target);
        // A unit with no texture, or with a deleted one (name 0), is not judged.
        if (!texture || !texture->name())
            continue;
        const Kind kind = texture->sampledKind(target);
        if (kind == Kind::Unknown)
            continue;
        // The sampler object bound at the unit is used when there is one. A unit past the end of
        // the vector has none.
        const WebGLSampler* object = static_cast<size_t>(sampler.unit) < m_samplerUnits.size()
            ? m_samplerUnits[static_cast<size_t>(sampler.unit)].get()
            : nullptr;
        const GLenum compareMode = object ? object->compareMode() : texture->sampling().compareMode;
        // Only depth textures can be compared, and only when the compare mode in effect is
        // GL_COMPARE_REF_TO_TEXTURE.
        const bool compared = kind == Kind::Depth && compareMode == GL_COMPARE_REF_TO_TEXTURE;
        bool matches = false;
        switch (samplerKind(sampler.type)) {
        case SamplerKind::Float:
            // Example: a depth texture whose bound sampler object has GL_COMPARE_REF_TO_TEXTURE
            // fails a float sampler and passes a shadow sampler. With that compare mode off, the
            // results are reversed. An integer texture never passes a shadow sampler.
            matches = (kind == Kind::Float || kind == Kind::Depth) && !compared;
            break;
        case SamplerKind::SignedInt:
            matches = kind == Kind::SignedInt;
            break;
        case SamplerKind::UnsignedInt:
            matches = kind == Kind::UnsignedInt;
            break;
        case SamplerKind::Shadow:
            matches = compared;
            break;
        }
        // The first mismatch is reported and ends the check.
        if (!matches) {
            reportError(call, GL_INVALID_OPERATION, "a sampler's type does not match its texture's format");
            return false;
        }
    }
    return true;
}

} // namespace vesko
