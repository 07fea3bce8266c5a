/*
 * Collects a frame's vector drawing as a list of calls (fills, strokes, masks, clips, clears,
 * text, images, shadows), with their path records, vertices, indices and float uniform blocks, for
 * the flush to draw. `operations()` exposes the backend to the vector layer as a table of function
 * pointers whose `user` is this object. Each new call first closes the previous one through
 * `finishCall`, which builds that call's index list. Compatible fills and strokes instead join the
 * last call, guided by the state in `m_merge`. Image records live in reusable slots found by id,
 * and `forgetFrame` empties every per-frame list.
 */
#include "rt2/graphics/vg/VgGLBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/TextCommand.h"

namespace vesko {

namespace {

// Widens `bounds` (min x, min y, max x, max y; empty while max < min) over the vertices.
void growBounds(std::array<float, 4>& bounds, const VgVertex* vertices, int count)
{
    // A null vertex pointer or a count of zero or less leaves `bounds` untouched.
    for (int i = 0; vertices && i < count; ++i) {
        const VgVertex& v = vertices[i];
        // NaN and infinite coordinates are skipped so that one bad point cannot widen the box to
        // infinity.
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            continue;
        // Tested per vertex: starting from { 0, 0, -1, -1 }, the first finite vertex sets all four
        // edges to itself, and later ones widen them with min and max.
        const bool empty = bounds[2] < bounds[0] || bounds[3] < bounds[1];
        bounds[0] = empty ? v.x : std::min(bounds[0], v.x);
        bounds[1] = empty ? v.y : std::min(bounds[1], v.y);
        bounds[2] = empty ? v.x : std::max(bounds[2], v.x);
        bounds[3] = empty ? v.y : std::max(bounds[3], v.y);
    }
}

// Shapes of a merged fill whose boxes the overlap test looks at one by one.
constexpr size_t kMergeBoxes = 256;

// Indices of the uniform block's fields (floats).
constexpr int kInnerColor = 6 * 4;
// Each field index is a vec4 slot times four plus a lane. `putMatrix` fills slots 0 to 2 with the
// scissor's inverse and slots 3 to 5 with the paint's, so the colours begin at slot 6 (float 24).
constexpr int kOuterColor = 7 * 4;
constexpr int kScissorExtent = 8 * 4;
constexpr int kScissorScale = 8 * 4 + 2;
constexpr int kExtent = 9 * 4;
constexpr int kRadius = 9 * 4 + 2;
constexpr int kFeather = 9 * 4 + 3;
constexpr int kStrokeMult = 10 * 4;
constexpr int kStrokeThreshold = 10 * 4 + 1;
constexpr int kTexType = 10 * 4 + 2;
constexpr int kShaderType = 10 * 4 + 3;

// Written as a float into the block's `kShaderType` lane, which selects how the shader colours the
// draw.
enum ShaderType : int {
    ShaderGradient = 0,
    ShaderImage = 1,
    ShaderStencil = 2,
    ShaderStopGradient = 4,
    ShaderText = 5,
    // Text whose glyphs show an image paint or a radial gradient (from the second texture).
    ShaderTextImage = 6,
    ShaderTextRadial = 7,
    // A solid colour from the vertices.
    ShaderVertexColour = 8,
    // A conic gradient, and text showing one.
    ShaderConicGradient = 9,
    ShaderTextConic = 10,
    // A colour or box gradient through a coverage mask; image paints and gradients through one
    // draw as text in them does (the mask standing for the glyphs).
    ShaderMaskGradient = 11,
};

// Clears of at most this many pixels join the clears next to them.
constexpr int64_t kSmallClearPixels = 256 * 256;

// A 16-bit index reaches this many vertices from a call's base.
constexpr size_t kIndexReach = 65536;

// Spreads a 2x3 affine transform (a, b, c, d, e, f) over three vec4 columns, (a, b, 0, 0), (c, d,
// 0, 0) and (e, f, 1, 0), which is 12 floats in all.
void putMatrix(float* dst, const VgTransform& t)
{
    dst[0] = t[0];
    dst[1] = t[1];
    dst[2] = 0;
    dst[3] = 0;
    dst[4] = t[2];
    dst[5] = t[3];
    dst[6] = 0;
    dst[7] = 0;
    dst[8] = t[4];
    dst[9] = t[5];
    dst[10] = 1;
    dst[11] = 0;
}

// For example (r, g, b, a) = (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
void putPremultiplied(float* dst, const VgColor& c)
{
    dst[0] = c.r * c.a;
    dst[1] = c.g * c.a;
    dst[2] = c.b * c.a;
    dst[3] = c.a;
}

// Any factor outside the known set maps to GL_INVALID_ENUM, which `blendFactors` detects and
// replaces.
GLenum glFactor(int factor)
{
    switch (factor) {
    case VG_ZERO:
        return GL_ZERO;
    case VG_ONE:
        return GL_ONE;
    case VG_SRC_COLOR:
        return GL_SRC_COLOR;
    case VG_ONE_MINUS_SRC_COLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case VG_DST_COLOR:
        return GL_DST_COLOR;
    case VG_ONE_MINUS_DST_COLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case VG_SRC_ALPHA:
        return GL_SRC_ALPHA;
    case VG_ONE_MINUS_SRC_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case VG_DST_ALPHA:
        return GL_DST_ALPHA;
    case VG_ONE_MINUS_DST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case VG_SRC_ALPHA_SATURATE:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_INVALID_ENUM;
    }
}

// Makes the owning GL context current for GL work done outside the flush, and the context
// that was current before current again afterwards.
class ContextScope {
public:
    // A null context does nothing. A context that is already current is not made current again.
    explicit ContextScope(GLContext* context)
        : m_context(context)
        , m_previous(GLContext::current())
    {
        if (m_context && m_context != m_previous)
            m_context->makeCurrent();
    }
    // Restores only when there was a previous context and the owning one is still current. If
    // nothing was current before, the owning context stays current.
    ~ContextScope()
    {
        if (m_context && m_previous && m_previous != m_context && GLContext::current() == m_context)
            m_previous->makeCurrent();
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    // Not owned: the scope only switches between the two contexts.
    GLContext* m_context;
    GLContext* m_previous;
};

} // namespace

// The winding counted as front face depends on the target: counter-clockwise for the screen and
// clockwise for an offscreen framebuffer. This matches the opposite v direction that
// `ensureScreenQuad` gives the two targets.
VgGLBackend::VgGLBackend(int flags, VgScreenTarget screenTarget, GLContext* glContext, GLuint framebuffer,
    GLuint stencilRenderbuffer)
    : m_flags(flags)
    , m_screenTarget(screenTarget == VgScreenTarget::Yes)
    , m_glContext(glContext)
    , m_canvasFramebuffer(framebuffer)
    , m_stencilRenderbuffer(stencilRenderbuffer)
    , m_frontFace(m_screenTarget ? GL_CCW : GL_CW)
{
}

VgGLBackend::~VgGLBackend() = default;

// Captureless lambdas convert to plain function pointers, and each one casts `user` back to this
// backend. The table therefore holds a raw pointer and is usable only while this object lives.
VgBackend VgGLBackend::operations()
{
    VgBackend ops;
    ops.user = this;
    ops.edgeAntiAlias = m_flags & EdgeAntiAlias;
    ops.create = [](void* user) { return static_cast<VgGLBackend*>(user)->create(); };
    ops.createTexture = [](void* user, int type, int w, int h, int flags, const unsigned char* data) {
        return static_cast<VgGLBackend*>(user)->createTexture(type, w, h, flags, data);
    };
    ops.deleteTexture
        = [](void* user, int image) { return static_cast<VgGLBackend*>(user)->deleteTexture(image); };
    ops.wrapTexture = [](void* user, unsigned texture, int width, int height) {
        return static_cast<VgGLBackend*>(user)->wrapTexture(texture, width, height);
    };
    // The third argument is ignored: only the width and height are kept.
    ops.viewport
        = [](void* user, int w, int h, float) { static_cast<VgGLBackend*>(user)->setViewport(w, h); };
    ops.flush = [](void* user, int flipY) { static_cast<VgGLBackend*>(user)->flush(flipY); };
    ops.fill
        = [](void* user, const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
              float fringe, const float* bounds, const VgPath* paths, int count) {
              static_cast<VgGLBackend*>(user)->fill(paint, composite, scissor, fringe, bounds, paths, count);
          };
    ops.stroke = [](void* user, const VgPaint& paint, const VgCompositeState& composite,
                     const VgScissor& scissor, float fringe, float width, const VgPath* paths, int count) {
        static_cast<VgGLBackend*>(user)->stroke(paint, composite, scissor, fringe, width, paths, count);
    };
    ops.fillMask = [](void* user, const VgPaint& paint, const VgCompositeState& composite,
                       const VgScissor& scissor, float x, float y, int width, int height,
                       const uint8_t* coverage) {
        static_cast<VgGLBackend*>(user)->fillMask(paint, composite, scissor, x, y, width, height, coverage);
    };
    ops.clip = [](void* user, const VgCompositeState& composite, const VgPath* paths, int count) {
        static_cast<VgGLBackend*>(user)->clip(composite, paths, count);
    };
    ops.restoreClip = [](void* user) { static_cast<VgGLBackend*>(user)->restoreClip(); };
    ops.clearRect = [](void* user, int x, int y, int width, int height) {
        static_cast<VgGLBackend*>(user)->clearRect(x, y, width, height);
    };
    ops.paintRect = [](void* user, int x, int y, int width, int height, const VgColor& color) {
        return static_cast<VgGLBackend*>(user)->paintRect(x, y, width, height, color);
    };
    ops.text = [](void* user, std::unique_ptr<TextCommand> command, const VgCompositeState& composite,
                   const VgPaint& paint, const VgScissor& scissor) {
        static_cast<VgGLBackend*>(user)->text(std::move(command), composite, paint, scissor);
    };
    ops.image = [](void* user, std::unique_ptr<ImageCommand> command, const VgCompositeState& composite,
                    const VgPaint& paint, const VgScissor& scissor) {
        static_cast<VgGLBackend*>(user)->image(std::move(command), composite, paint, scissor);
    };
    ops.shadowBegin = [](void* user) { static_cast<VgGLBackend*>(user)->shadowBegin(); };
    ops.shadowEnd = [](void* user, const VgColor& color, float blur, float offsetX, float offsetY,
                        const VgCompositeState& composite) {
        static_cast<VgGLBackend*>(user)->shadowEnd(color, blur, offsetX, offsetY, composite);
    };
    ops.destroy = [](void* user) { static_cast<VgGLBackend*>(user)->destroy(); };
    return ops;
}

// Does nothing unless the Debug flag is set, since glGetError waits for the GL pipeline.
void VgGLBackend::checkError(const char* label)
{
    if (!(m_flags & Debug))
        return;
    GLenum error = GLState::getError();
    if (error != GL_NO_ERROR)
        logPrint(LOG_ERROR, "Error %08x after %s\n", error, label);
}

// GL objects are made with the owning context current, and the previously current context is
// restored when `scope` ends.
bool VgGLBackend::create()
{
    ContextScope scope(m_glContext);
    checkError("init");
    // If the programs cannot be set up, `destroy` releases whatever was already made, and `create`
    // reports failure.
    if (!usePrograms()) {
        destroy();
        return false;
    }
    m_vertexBuffer = GLState::genBuffer();
    m_indexBuffer = GLState::genBuffer();
    const GLubyte* extensions = GLState::getString(GL_EXTENSIONS);
    // 32-bit element indices are used only when the context lists this extension. Without it,
    // every call must stay within 16-bit reach (see `tryMerge` and `finishCall`).
    m_wideIndicesSupported = extensions
        && GLContext::hasExtension(reinterpret_cast<const char*>(extensions), "GL_OES_element_index_uint");
    checkError("create done");
    // Waits until GL has finished the setup work before returning.
    GLState::finish();
    return true;
}

void VgGLBackend::destroy()
{
    ContextScope scope(m_glContext);
    // A context's set stays with the context for the next back end.
    if (m_ownPrograms)
        m_ownPrograms->deleteObjects();
    m_ownPrograms.reset();
    m_programs = nullptr;
    if (m_vertexBuffer)
        GLState::deleteBuffer(m_vertexBuffer);
    if (m_indexBuffer)
        GLState::deleteBuffer(m_indexBuffer);
    if (m_quadIndexBuffer)
        GLState::deleteBuffer(m_quadIndexBuffer);
    if (m_textTexture)
        GLState::deleteTexture(m_textTexture);
    m_textTexture = 0;
    m_textTextureWidth = m_textTextureHeight = 0;
    m_vertexBuffer = m_indexBuffer = m_quadIndexBuffer = 0;
    m_quadIndexCapacity = 0;
    // Wrapped textures carry VG_IMAGE_KEEP_TEXTURE and belong to whoever wrapped them, so only the
    // backend's own textures are deleted.
    for (TextureRecord& record : m_textures) {
        if (record.texture && !(record.flags & VG_IMAGE_KEEP_TEXTURE))
            GLState::deleteTexture(record.texture);
    }
    m_textures.clear();
    if (m_layer.framebuffer)
        GLState::deleteFramebuffer(m_layer.framebuffer);
    if (m_layer.texture)
        GLState::deleteTexture(m_layer.texture);
    m_layer = {};
    if (m_backdropTexture)
        GLState::deleteTexture(m_backdropTexture);
    if (m_sourceTexture)
        GLState::deleteTexture(m_sourceTexture);
    m_backdropTexture = m_sourceTexture = 0;
    m_groupWidth = m_groupHeight = 0;
    // Also deletes the frame's mask textures. All handles are zeroed here, so a second `destroy`
    // issues no GL deletes for objects already released.
    forgetFrame();
}

// Ids of zero or less never match. Freed slots have id 0, so a freed slot is never returned, and
// the search is linear over all slots.
VgGLBackend::TextureRecord* VgGLBackend::findTexture(int image)
{
    if (image <= 0)
        return nullptr;
    for (TextureRecord& record : m_textures) {
        if (record.id == image)
            return &record;
    }
    return nullptr;
}

const VgGLBackend::TextureRecord* VgGLBackend::findTexture(int image) const
{
    // Shares the non-const search, which only reads the slots.
    return const_cast<VgGLBackend*>(this)->findTexture(image);
}

GLuint VgGLBackend::glTexture(int image) const
{
    const TextureRecord* record = findTexture(image);
    return record ? record->texture : 0;
}

// Returns the new image id, or 0 for an empty size. Slot reuse: the first slot with id 0 is taken
// before a new one is appended. Appending can reallocate `m_textures`, so pointers returned
// earlier by `findTexture` do not survive this call.
int VgGLBackend::createTexture(int type, int width, int height, int flags, const unsigned char* data)
{
    if (width <= 0 || height <= 0)
        return 0;
    ContextScope scope(m_glContext);
    TextureRecord* record = nullptr;
    for (TextureRecord& candidate : m_textures) {
        if (candidate.id == 0) {
            record = &candidate;
            break;
        }
    }
    if (!record)
        record = &m_textures.emplace_back();
    *record = {};
    // Ids keep counting up even when a slot is reused, so an id that was deleted never names a
    // newer image.
    record->id = m_nextTextureId++;

    // `n & (n - 1)` is zero only for powers of two: 64 & 63 = 0, while 100 & 99 = 96. OpenGL ES 2
    // allows neither repeat wrapping nor mipmaps on other sizes, so both flags are dropped with a
    // warning.
    bool powerOfTwo = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
    if (!powerOfTwo) {
        if (flags & (VG_IMAGE_REPEAT_X | VG_IMAGE_REPEAT_Y)) {
            logPrint(LOG_WARNING, "Repeat X/Y is not supported for non power-of-two textures (%d x %d)",
                width, height);
            flags &= ~(VG_IMAGE_REPEAT_X | VG_IMAGE_REPEAT_Y);
        }
        if (flags & VG_IMAGE_GENERATE_MIPMAPS) {
            logPrint(LOG_WARNING, "Mip-maps is not support for non power-of-two textures (%d x %d)", width,
                height);
            flags &= ~VG_IMAGE_GENERATE_MIPMAPS;
        }
    }
    record->texture = GLState::genTexture();
    record->width = width;
    record->height = height;
    record->type = type;
    record->flags = flags;

    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, record->texture);
    // Rows are read tightly packed; for example, a 3-pixel-wide luminance image has 3-byte rows
    // with no padding. The value is set back to GL's default of 4 afterwards.
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Every type other than RGBA is uploaded as a single luminance channel.
    GLenum format = type == VG_TEXTURE_RGBA ? GL_RGBA : GL_LUMINANCE;
    platform::glApi.texImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    bool mipmaps = flags & VG_IMAGE_GENERATE_MIPMAPS;
    bool nearest = flags & VG_IMAGE_NEAREST;
    // The minifying filter follows the two flags: nearest with or without mipmaps, or linear with
    // trilinear mipmapping.
    GLint minFilter = nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                              : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    GLState::texParameteri(
        GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & VG_IMAGE_REPEAT_X) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    GLState::texParameteri(
        GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & VG_IMAGE_REPEAT_Y) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (mipmaps)
        GLState::generateMipmap(GL_TEXTURE_2D);
    checkError("create tex");
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    return record->id;
}

// Registers a GL texture made elsewhere without issuing GL calls. Its record is RGBA,
// premultiplied and kept, so `deleteTexture` and `destroy` never delete the GL object. Returns 0
// for a zero handle or an empty size.
int VgGLBackend::wrapTexture(GLuint texture, int width, int height)
{
    if (!texture || width <= 0 || height <= 0)
        return 0;
    TextureRecord* record = nullptr;
    for (TextureRecord& candidate : m_textures) {
        if (candidate.id == 0) {
            record = &candidate;
            break;
        }
    }
    if (!record)
        record = &m_textures.emplace_back();
    *record = {};
    record->id = m_nextTextureId++;
    record->texture = texture;
    record->width = width;
    record->height = height;
    record->type = VG_TEXTURE_RGBA;
    record->flags = VG_IMAGE_PREMULTIPLIED | VG_IMAGE_KEEP_TEXTURE;
    return record->id;
}

bool VgGLBackend::deleteTexture(int image)
{
    TextureRecord* record = findTexture(image);
    if (!record)
        return false;
    // Resetting the record sets its id to 0, which marks the slot free for `createTexture` and
    // `wrapTexture`.
    if (record->texture && !(record->flags & VG_IMAGE_KEEP_TEXTURE)) {
        ContextScope scope(m_glContext);
        GLState::deleteTexture(record->texture);
    }
    *record = {};
    return true;
}

// Only stored: `ensureScreenQuad` uses the size when it builds the full-view quad.
void VgGLBackend::setViewport(int width, int height)
{
    m_viewWidth = static_cast<float>(width);
    m_viewHeight = static_cast<float>(height);
}

// If any of the four factors is unknown, all four fall back to premultiplied source-over: ONE and
// ONE_MINUS_SRC_ALPHA for both colour and alpha.
std::array<GLenum, 4> VgGLBackend::blendFactors(const VgCompositeState& composite) const
{
    std::array<GLenum, 4> factors { glFactor(composite.srcRGB), glFactor(composite.dstRGB),
        glFactor(composite.srcAlpha), glFactor(composite.dstAlpha) };
    for (GLenum factor : factors) {
        if (factor == GL_INVALID_ENUM)
            return { GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA };
    }
    return factors;
}

// The paint of a draw whose coverage comes from a texture (glyphs, a path's mask): an image or
// gradient paint samples its own texture through the coverage shaders that take one; any other
// paint is drawn by `plainShader`.
void VgGLBackend::convertCoveragePaint(
    UniformBlock& block, Call& call, const VgPaint& paint, const VgScissor& scissor, float plainShader)
{
    // A width and fringe of 1 give a stroke multiplier of (0.5 + 0.5) / 1 = 1. A threshold of -1
    // is the same value fills pass.
    convertPaint(block, paint, scissor, 1, 1, -1);
    // When the image id has no record, `convertPaint` stopped early, and the plain shader is used
    // instead of the image one. `call.image` is set only when an image record exists.
    if (paint.image != 0 && findTexture(paint.image)) {
        block[kShaderType] = paint.kind == VgPaintKind::RadialStops ? ShaderTextRadial
            : paint.kind == VgPaintKind::ConicStops                 ? ShaderTextConic
                                                                    : ShaderTextImage;
        call.image = paint.image;
    } else {
        block[kShaderType] = plainShader;
    }
}

void VgGLBackend::convertPaint(UniformBlock& block, const VgPaint& paint, const VgScissor& scissor,
    float width, float fringe, float strokeThreshold)
{
    // The block is zeroed first, so every field not written below reads as 0 in the shader.
    block.fill(0);
    float* f = block.data();
    putPremultiplied(f + kInnerColor, paint.innerColor);
    putPremultiplied(f + kOuterColor, paint.outerColor);
    // A negative extent (for example -1) marks "no scissor": the scissor matrix stays zero and the
    // extent and scale are 1.
    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
        f[kScissorExtent] = 1;
        f[kScissorExtent + 1] = 1;
        f[kScissorScale] = 1;
        f[kScissorScale + 1] = 1;
    } else {
        // Scale example: with an identity scissor transform and fringe 0.5, each axis is sqrt(1 *
        // 1 + 0 * 0) / 0.5 = 2.
        putMatrix(f, vgTransformInverse(scissor.xform));
        f[kScissorExtent] = scissor.extent[0];
        f[kScissorExtent + 1] = scissor.extent[1];
        const VgTransform& x = scissor.xform;
        f[kScissorScale] = std::sqrt(x[0] * x[0] + x[2] * x[2]) / fringe;
        f[kScissorScale + 1] = std::sqrt(x[1] * x[1] + x[3] * x[3]) / fringe;
    }
    f[kExtent] = paint.extent[0];
    f[kExtent + 1] = paint.extent[1];
    // Half the width plus half the fringe, in fringe units: width 3 with fringe 1 gives 2. Fills
    // pass the fringe as the width, which always gives 1.
    f[kStrokeMult] = (width * 0.5f + fringe * 0.5f) / fringe;
    f[kStrokeThreshold] = strokeThreshold;
    if (paint.image != 0) {
        const TextureRecord* texture = findTexture(paint.image);
        // An unknown image id leaves shader type 0 and a zero paint matrix in the block.
        if (!texture)
            return;
        if (paint.kind == VgPaintKind::RadialStops) {
            f[kShaderType] = ShaderStopGradient;
            f[kRadius] = paint.radius;
            f[kFeather] = paint.feather;
        } else if (paint.kind == VgPaintKind::ConicStops) {
            f[kShaderType] = ShaderConicGradient;
            f[kRadius] = paint.radius;
        } else {
            f[kShaderType] = ShaderImage;
            if (paint.kind == VgPaintKind::Pattern) {
                f[kRadius] = 1;
                f[kFeather] = paint.feather;
            }
        }
        // Texture type lane: 0 for premultiplied RGBA, 1 for straight-alpha RGBA, 2 for
        // single-channel textures.
        if (texture->type == VG_TEXTURE_RGBA)
            f[kTexType] = (texture->flags & VG_IMAGE_PREMULTIPLIED) ? 0.0f : 1.0f;
        else
            f[kTexType] = 2;
    } else {
        f[kShaderType] = ShaderGradient;
        f[kRadius] = paint.radius;
        f[kFeather] = paint.feather;
    }
    // The paint's inverse transform fills slots 3 to 5, after the scissor's in slots 0 to 2.
    putMatrix(f + 3 * 4, vgTransformInverse(paint.xform));
}

// Returns the index of the first new block. Resizing can reallocate, so block references must be
// taken after this call, as `fill` and `stroke` do.
int VgGLBackend::allocUniforms(int count)
{
    int offset = static_cast<int>(m_uniforms.size());
    m_uniforms.resize(m_uniforms.size() + static_cast<size_t>(count));
    return offset;
}

bool VgGLBackend::tryMerge(CallType type, const VgPaint& paint, const VgCompositeState& composite,
    const VgScissor& scissor, float fringe, size_t newVertices)
{
    // Merging needs a remembered state and an open last call of the same type. A finished call
    // (mask, image, or one closed by `finishCall`) takes nothing more.
    if (!m_merge.valid || m_calls.empty())
        return false;
    const Call& last = m_calls.back();
    if (last.type != type || last.finished)
        return false;
    // Besides equal paint, composite, scissor and fringe, calls that clear outside or draw as
    // groups never merge. Reach example without 32-bit indices: with the last call starting at
    // vertex 1000, 60000 vertices so far and 5000 new ones, 60000 + 5000 + 6 - 1000 = 64006 <=
    // 65536, so the merge is allowed.
    if (!(paint == m_merge.paint) || !(composite == m_merge.composite) || !(scissor == m_merge.scissor)
        || fringe != m_merge.fringe || last.clearOutside || last.group)
        return false;
    // Without 32-bit indices, a merged call must stay addressable with 16-bit indices from one
    // base, cover quad included.
    return m_wideIndicesSupported
        || m_vertices.size() + newVertices + 6 - static_cast<size_t>(last.firstVertex) <= kIndexReach;
}

// Starts a new merge run for the call just pushed. Strokes pass no bounds, which leaves
// `m_merge.bounds` as it was and the box list empty.
void VgGLBackend::rememberMerge(const VgPaint& paint, const VgCompositeState& composite,
    const VgScissor& scissor, float fringe, const float* bounds)
{
    m_merge.valid = true;
    m_merge.mixedColours = false;
    m_merge.paint = paint;
    m_merge.composite = composite;
    m_merge.scissor = scissor;
    m_merge.fringe = fringe;
    m_merge.boxes.clear();
    if (bounds) {
        m_merge.bounds = { bounds[0], bounds[1], bounds[2], bounds[3] };
        m_merge.boxes.push_back(m_merge.bounds);
    }
}

// Adds to the last call, which must already exist. The fill vertices of all the paths come first
// and every stroke strip after them, so a merged call draws all interiors before any fringe.
void VgGLBackend::appendFillPaths(const VgPath* paths, int pathCount, bool withStrips)
{
    Call& call = m_calls.back();
    size_t firstRecord = m_paths.size();
    for (int i = 0; i < pathCount; ++i) {
        const VgPath& path = paths[i];
        PathRecord record;
        record.reversed = path.reversed;
        if (path.fill && path.fillCount > 0) {
            // Offsets are absolute into `m_vertices`; `finishCall` subtracts the call's vertex
            // base when it builds the indices.
            record.fillOffset = static_cast<int>(m_vertices.size());
            record.fillCount = path.fillCount;
            m_vertices.insert(m_vertices.end(), path.fill, path.fill + path.fillCount);
        }
        m_paths.push_back(record);
    }
    if (withStrips) {
        for (int i = 0; i < pathCount; ++i) {
            const VgPath& path = paths[i];
            if (path.stroke && path.strokeCount > 0) {
                PathRecord& record = m_paths[firstRecord + static_cast<size_t>(i)];
                record.stripOffset = static_cast<int>(m_vertices.size());
                record.stripCount = path.strokeCount;
                m_vertices.insert(m_vertices.end(), path.stroke, path.stroke + path.strokeCount);
            }
        }
    }
    // Adds to the count, so merged paths extend the call's run of records, which starts at
    // `pathOffset`.
    call.pathCount += pathCount;
}

// `bounds` is read for every fill (overlap test, merge box, cover quad), so fills must pass a
// non-null 4-float box.
void VgGLBackend::fill(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
    float fringe, const float* bounds, const VgPath* paths, int pathCount)
{
    if (!paths || pathCount <= 0)
        return;
    // Only a single convex path draws directly. Anything else goes through the stencil and then a
    // cover quad.
    CallType type = pathCount == 1 && paths[0].convex ? ConvexFill : StencilFill;
    size_t newVertices = 0;
    for (int i = 0; i < pathCount; ++i)
        newVertices
            += static_cast<size_t>(std::max(0, paths[i].fillCount) + std::max(0, paths[i].strokeCount));
    // Paths with no fill and no stroke vertices add no call at all.
    if (newVertices == 0)
        return;

    // The fill rule of the whole call comes from the first path.
    const bool evenOdd = paths[0].evenOdd;
    // A convex fill of a solid colour takes its colour from its vertices: it merges with the
    // fills of other colours before it, as long as it does not overlap them (fringes
    // included), since the merged call draws every interior before every fringe.
    const bool solid = type == ConvexFill && paint.image == 0 && paint.kind == VgPaintKind::Plain
        && paint.innerColor == paint.outerColor;
    // Its paint's matrix and extent go unread: any solid paint merges.
    const bool colourMerge = solid && m_merge.valid && !m_calls.empty() && m_calls.back().vertexColour
        && (m_merge.mixedColours || !(paint == m_merge.paint));
    const VgPaint& mergePaint = colourMerge ? m_merge.paint : paint;
    // Stencil fills merge only when they do not overlap: the stencil would count an overlap
    // once, where separate fills blend twice.
    const float reach = colourMerge ? std::max(fringe, 0.0f) + 1 : 0;
    auto reaches = [&](const std::array<float, 4>& box) {
        return bounds[0] - reach < box[2] && bounds[2] + reach > box[0] && bounds[1] - reach < box[3]
            && bounds[3] + reach > box[1];
    };
    // The union box is tested first. Once 256 boxes are stored, any hit on the union counts as an
    // overlap, since later boxes are no longer kept.
    const bool overlaps = reaches(m_merge.bounds)
        && (m_merge.boxes.size() >= kMergeBoxes
            || std::any_of(m_merge.boxes.begin(), m_merge.boxes.end(), reaches));
    // Captured before appending, so `colourPaths` colours only the records this fill adds, whether
    // it merges or starts a call.
    const size_t firstRecord = m_paths.size();
    auto colourPaths = [&] {
        if (!solid)
            return;
        std::array<float, 4> colour {};
        putPremultiplied(colour.data(), paint.innerColor);
        for (size_t i = firstRecord; i < m_paths.size(); ++i)
            m_paths[i].colour = colour;
    };
    // Plain fills with the same paint merge even when they overlap. Only stencil fills and merges
    // of different colours must stay apart.
    if (tryMerge(type, mergePaint, composite, scissor, fringe, newVertices)
        && m_calls.back().evenOdd == evenOdd && !((type == StencilFill || colourMerge) && overlaps)) {
        appendFillPaths(paths, pathCount, true);
        colourPaths();
        // Once a call holds more than one colour it stays mixed, so later solid fills always go
        // through the overlap check.
        m_merge.mixedColours = m_merge.mixedColours || colourMerge;
        // The union box grows with each merged fill, and `finishCall` uses it as the stencil
        // call's cover quad.
        m_merge.bounds[0] = std::min(m_merge.bounds[0], bounds[0]);
        m_merge.bounds[1] = std::min(m_merge.bounds[1], bounds[1]);
        m_merge.bounds[2] = std::max(m_merge.bounds[2], bounds[2]);
        m_merge.bounds[3] = std::max(m_merge.bounds[3], bounds[3]);
        // Boxes beyond the cap are not stored, and the overlap test above then relies on the union
        // alone.
        if (m_merge.boxes.size() < kMergeBoxes)
            m_merge.boxes.push_back({ bounds[0], bounds[1], bounds[2], bounds[3] });
        return;
    }
    // Must run before `rememberMerge` replaces `m_merge`, because closing a stencil fill reads
    // `m_merge.bounds` for its cover quad.
    finishCall();
    const bool clearOutside = clearsOutside(composite);
    // Both clearing outside the shape and blend modes draw over the whole view, which needs the
    // full-view quad.
    if (clearOutside || composite.blendMode)
        ensureScreenQuad();

    Call call;
    call.type = type;
    call.image = paint.image;
    call.pathOffset = static_cast<int>(m_paths.size());
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.blend = blendFactors(composite);
    markGroup(call, composite, false);
    if (call.group) {
        for (int i = 0; i < pathCount; ++i) {
            growBounds(call.groupBounds, paths[i].fill, paths[i].fillCount);
            growBounds(call.groupBounds, paths[i].stroke, paths[i].strokeCount);
        }
    }
    call.evenOdd = evenOdd;
    call.clearOutside = clearOutside;
    // Stencil fills use two blocks: one for the stencil pass, which writes no colour, and one with
    // the paint, used for the cover quad.
    if (type == StencilFill) {
        call.uniformOffset = allocUniforms(2);
        UniformBlock& stencil = m_uniforms[static_cast<size_t>(call.uniformOffset)];
        stencil.fill(0);
        stencil[kStrokeThreshold] = -1;
        stencil[kShaderType] = ShaderStencil;
        convertPaint(
            m_uniforms[static_cast<size_t>(call.uniformOffset) + 1], paint, scissor, fringe, fringe, -1);
    } else {
        call.uniformOffset = allocUniforms(1);
        UniformBlock& block = m_uniforms[static_cast<size_t>(call.uniformOffset)];
        convertPaint(block, paint, scissor, fringe, fringe, -1);
        // A solid convex fill takes its colour per path from `colourPaths`, so later fills of
        // other colours can join it.
        if (solid) {
            block[kShaderType] = ShaderVertexColour;
            call.vertexColour = true;
        }
    }
    m_calls.push_back(call);
    appendFillPaths(paths, pathCount, true);
    colourPaths();
    rememberMerge(paint, composite, scissor, fringe, bounds);
}

// Only the stroke vertices are counted, and paths without any add nothing.
void VgGLBackend::stroke(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
    float fringe, float strokeWidth, const VgPath* paths, int pathCount)
{
    if (!paths || pathCount <= 0)
        return;
    size_t newVertices = 0;
    for (int i = 0; i < pathCount; ++i)
        newVertices += static_cast<size_t>(std::max(0, paths[i].strokeCount));
    if (newVertices == 0)
        return;
    // The stroke width is part of the uniforms: only strokes of the same width merge.
    if (tryMerge(Stroke, paint, composite, scissor, fringe, newVertices)
        && m_uniforms[static_cast<size_t>(m_calls.back().uniformOffset)][kStrokeMult]
            == (strokeWidth * 0.5f + fringe * 0.5f) / fringe) {
        // Width example: width 2 and fringe 1 give (1 + 0.5) / 1 = 1.5, and only strokes that give
        // the same value join.
        appendFillPaths(paths, pathCount, true);
        return;
    }
    finishCall();
    // Strokes never clear outside the shape, so only a blend mode needs the full-view quad.
    if (composite.blendMode)
        ensureScreenQuad();

    Call call;
    call.type = Stroke;
    call.image = paint.image;
    call.pathOffset = static_cast<int>(m_paths.size());
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.blend = blendFactors(composite);
    markGroup(call, composite, false);
    if (call.group) {
        for (int i = 0; i < pathCount; ++i)
            growBounds(call.groupBounds, paths[i].stroke, paths[i].strokeCount);
    }
    // Two blocks that differ only in the stroke threshold: -1 in the first, and 1 - 0.5 / 255
    // (about 0.998) in the second.
    call.uniformOffset = allocUniforms(2);
    convertPaint(
        m_uniforms[static_cast<size_t>(call.uniformOffset)], paint, scissor, strokeWidth, fringe, -1);
    convertPaint(m_uniforms[static_cast<size_t>(call.uniformOffset) + 1], paint, scissor, strokeWidth, fringe,
        1.0f - 0.5f / 255.0f);
    m_calls.push_back(call);
    appendFillPaths(paths, pathCount, true);
    // No bounds: strokes are never tested for overlap, so their merge state has no boxes.
    rememberMerge(paint, composite, scissor, fringe, nullptr);
}

// Uploads the coverage at once (hence the context scope) as an alpha texture. The texture lives
// until `forgetFrame` deletes it.
void VgGLBackend::fillMask(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
    float x, float y, int width, int height, const uint8_t* coverage)
{
    if (width <= 0 || height <= 0 || !coverage)
        return;
    GLuint texture = 0;
    {
        ContextScope scope(m_glContext);
        texture = GLState::genTexture();
        GLState::activeTexture(GL_TEXTURE0);
        GLState::bindTexture(GL_TEXTURE_2D, texture);
        // Rows of single bytes are read tightly packed, whatever the width.
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        platform::glApi.texImage2D(
            GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, coverage);
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Linear: a shadow's mask lands between pixels.
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        checkError("mask texture");
    }
    // If no texture was made, no call is recorded.
    if (!texture)
        return;
    m_maskTextures.push_back(texture);
    // Closes the previous call before `m_merge` is invalidated, as `finishCall` still reads it.
    finishCall();
    m_merge.valid = false;
    const bool clearOutside = clearsOutside(composite);
    if (clearOutside || composite.blendMode)
        ensureScreenQuad();

    Call call;
    call.type = MaskFill;
    call.maskTexture = texture;
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.blend = blendFactors(composite);
    call.clearOutside = clearOutside;
    markGroup(call, composite, false);
    call.uniformOffset = allocUniforms(1);
    UniformBlock& block = m_uniforms[static_cast<size_t>(call.uniformOffset)];
    convertCoveragePaint(block, call, paint, scissor, ShaderMaskGradient);
    // For example x = 10, y = 20, width 4 and height 3 give a quad from (10, 20) to (14, 23), with
    // texture coordinates 0 to 1 across it.
    const float right = x + float(width), bottom = y + float(height);
    const VgVertex quad[6] = { { x, y, 0, 0 }, { right, y, 1, 0 }, { right, bottom, 1, 1 }, { x, y, 0, 0 },
        { right, bottom, 1, 1 }, { x, bottom, 0, 1 } };
    m_vertices.insert(m_vertices.end(), std::begin(quad), std::end(quad));
    if (call.group)
        growBounds(call.groupBounds, quad, 6);
    // Marked finished because the quad needs no index list, and so that no fill merges into it.
    call.finished = true;
    m_calls.push_back(call);
}

// Records a stencil-only draw of the paths' clip vertices. The flush treats it as pushing a clip,
// and a later `restoreClip` pops it.
void VgGLBackend::clip(const VgCompositeState& composite, const VgPath* paths, int pathCount)
{
    if (!paths || pathCount <= 0)
        return;
    finishCall();
    m_merge.valid = false;

    Call call;
    call.type = ClipPush;
    call.pathOffset = static_cast<int>(m_paths.size());
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.blend = blendFactors(composite);
    // As with fills, the fill rule of the whole clip comes from its first path.
    call.evenOdd = paths[0].evenOdd;
    call.uniformOffset = allocUniforms(1);
    UniformBlock& block = m_uniforms[static_cast<size_t>(call.uniformOffset)];
    // A zeroed block with the stencil shader and a threshold of -1, as the stencil pass of a
    // stencil fill uses.
    block.fill(0);
    block[kStrokeThreshold] = -1;
    block[kShaderType] = ShaderStencil;
    m_calls.push_back(call);
    for (int i = 0; i < pathCount; ++i) {
        PathRecord record;
        record.reversed = paths[i].reversed;
        if (paths[i].clip && paths[i].clipCount > 0) {
            record.fillOffset = static_cast<int>(m_vertices.size());
            record.fillCount = paths[i].clipCount;
            m_vertices.insert(m_vertices.end(), paths[i].clip, paths[i].clip + paths[i].clipCount);
        }
        m_paths.push_back(record);
    }
    // Set after the records are appended; `finishCall` then builds the clip's triangle fans from
    // them.
    m_calls.back().pathCount = pathCount;
    // Its indices first: the quad's vertices must not join the clip call's.
    finishCall();
    ensureScreenQuad();
}

bool VgGLBackend::clearsOutside(const VgCompositeState& composite)
{
    // source-in, source-out, destination-in, destination-atop and copy: where the source is
    // transparent, the destination does not stay.
    return composite.dstRGB == VG_ZERO || composite.dstRGB == VG_SRC_ALPHA;
}

std::array<float, 4> VgGLBackend::coverageFactors(const VgCompositeState& composite)
{
    // Each factor as constant + weight * the other side's alpha.
    auto factor = [](int flag) -> std::array<float, 2> {
        if (flag == VG_ONE)
            return { 1, 0 };
        if (flag == VG_DST_ALPHA || flag == VG_SRC_ALPHA)
            return { 0, 1 };
        if (flag == VG_ONE_MINUS_DST_ALPHA || flag == VG_ONE_MINUS_SRC_ALPHA)
            return { 1, -1 };
        return { 0, 0 };
    };
    // Source-over (ONE, ONE_MINUS_SRC_ALPHA) gives { 1, 0, 1, -1 }. Any factor not listed, such as
    // ZERO, gives { 0, 0 }.
    const auto fa = factor(composite.srcRGB);
    const auto fb = factor(composite.dstRGB);
    return { fa[0], fa[1], fb[0], fb[1] };
}

// A group call is drawn apart, and its operation travels in `blendMode` or `porterDuff`.
void VgGLBackend::markGroup(Call& call, const VgCompositeState& composite, bool text)
{
    // Any blend mode makes a group, whatever the draw.
    if (composite.blendMode > 0) {
        call.group = true;
        call.blendMode = composite.blendMode;
    } else if (text && clearsOutside(composite)) {
        // Glyphs leave no shape to clear around: the text is drawn alone and the operation's
        // coverage factors applied to the whole view.
        call.group = true;
        call.porterDuff = coverageFactors(composite);
    }
    // A group's own blend is fixed to premultiplied source-over. The composite's factors are not
    // used for it.
    if (call.group)
        call.blend = { GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA };
}

// Built at most once per frame, since `forgetFrame` sets `quadOffset` back to -1. It uses the
// viewport stored at the time of the first request.
void VgGLBackend::ensureScreenQuad()
{
    if (m_layer.quadOffset < 0) {
        m_layer.quadOffset = static_cast<int>(m_vertices.size());
        float w = m_viewWidth, h = m_viewHeight;
        // The screen gets v = 0 at y = h and v = 1 at y = 0, and an offscreen target the opposite.
        // For example, with an 800x600 screen, (0, 600) has v 0.
        float vh = m_screenTarget ? 0.0f : 1.0f;
        float v0 = 1.0f - vh;
        m_vertices.push_back({ 0, h, 0, vh });
        m_vertices.push_back({ w, h, 1, vh });
        m_vertices.push_back({ w, 0, 1, v0 });
        m_vertices.push_back({ 0, h, 0, vh });
        m_vertices.push_back({ w, 0, 1, v0 });
        m_vertices.push_back({ 0, 0, 0, v0 });
    }
}

// Opens a shadow: the draws that follow, up to `shadowEnd`, form the shape whose shadow is drawn.
void VgGLBackend::shadowBegin()
{
    finishCall();
    m_merge.valid = false;
    ensureScreenQuad();
    Call call;
    call.type = ShadowBegin;
    call.firstVertex = static_cast<int>(m_vertices.size());
    // The index of this call, so that `shadowEnd` can find it and copy the shadow's bounds onto
    // it.
    m_shadowBeginCall = static_cast<int>(m_calls.size());
    m_calls.push_back(call);
}

// Closes the shadow that `shadowBegin` opened, using the colour, blur and offset given here.
void VgGLBackend::shadowEnd(
    const VgColor& color, float blur, float offsetX, float offsetY, const VgCompositeState& composite)
{
    finishCall();
    m_merge.valid = false;
    Call call;
    call.type = ShadowEnd;
    call.firstVertex = static_cast<int>(m_vertices.size());
    // Alpha is clamped to [0, 1], and the colour is premultiplied by it, so (1, 0, 0, 0.5) gives
    // (0.5, 0, 0, 0.5).
    const float alpha = std::clamp(color.a, 0.0f, 1.0f);
    call.porterDuff = { color.r * alpha, color.g * alpha, color.b * alpha, alpha };
    // The shadow goes onto the canvas as the shape then does: with the operation's coverage
    // factors, or mixed by its blend mode.
    if (composite.blendMode > 0)
        call.blendMode = composite.blendMode;
    else if (composite.srcRGB == VG_ONE && composite.dstRGB == VG_ONE_MINUS_SRC_COLOR)
        call.blendMode = VG_BLEND_SCREEN;
    else
        call.shadowOperation = coverageFactors(composite);
    // Blur is clamped to [0, 200] and halved, so 10 gives 5. NaN or infinite values for blur and
    // offsets become 0.
    call.shadow = { std::isfinite(blur) ? std::clamp(blur, 0.0f, 200.0f) * 0.5f : 0.0f,
        std::isfinite(offsetX) ? offsetX : 0.0f, std::isfinite(offsetY) ? offsetY : 0.0f };
    // The pixels the shadow involves: the shape's, spread by the blur, and where they land.
    // Text has no vertices here: its shadow takes the whole view.
    if (m_shadowBeginCall >= 0 && static_cast<size_t>(m_shadowBeginCall) < m_calls.size()) {
        Call& begin = m_calls[static_cast<size_t>(m_shadowBeginCall)];
        bool bounded = true;
        // Any Text call inside the shadow makes it unbounded.
        for (size_t i = static_cast<size_t>(m_shadowBeginCall) + 1; i < m_calls.size(); ++i)
            bounded = bounded && m_calls[i].type != Text;
        // Starts empty (max < min). It stays empty when text is present or no vertices follow the
        // begin call, and `groupBounds` then keeps its default.
        std::array<float, 4> shape { 0, 0, -1, -1 };
        if (bounded && begin.firstVertex < static_cast<int>(m_vertices.size()))
            growBounds(shape, m_vertices.data() + begin.firstVertex,
                static_cast<int>(m_vertices.size()) - begin.firstVertex);
        // An operation that keeps nothing of the canvas where its source is transparent
        // (source-in, copy...) changes the whole view with the shadow alone, before the shape.
        if (shape[2] >= shape[0] && shape[3] >= shape[1] && !clearsOutside(composite)) {
            // Three times the halved blur plus 2 px: halved blur 5 gives a margin of 17.
            const float reach = 3 * call.shadow[0] + 2;
            // An offset moves only the edge it points to: dx = 4 pushes the right edge 4 further
            // out and leaves the left edge alone.
            const auto [dx, dy] = std::pair { call.shadow[1], call.shadow[2] };
            call.groupBounds = { shape[0] - reach + std::min(0.0f, dx), shape[1] - reach + std::min(0.0f, dy),
                shape[2] + reach + std::max(0.0f, dx), shape[3] + reach + std::max(0.0f, dy) };
            begin.groupBounds = call.groupBounds;
        }
    }
    // Later `shadowEnd` calls find no open shadow until `shadowBegin` runs again.
    m_shadowBeginCall = -1;
    m_calls.push_back(call);
}

// A pop with no vertices, uniforms or indices; it closes the most recent clip push.
void VgGLBackend::restoreClip()
{
    finishCall();
    m_merge.valid = false;
    Call call;
    call.type = ClipPop;
    call.firstVertex = static_cast<int>(m_vertices.size());
    m_calls.push_back(call);
}

// Boxes with zero or negative size are ignored.
void VgGLBackend::clearRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    finishCall();
    m_merge.valid = false;
    // Stored as x, y, width, height; `addClearBox` turns it into a quad.
    const std::array<int, 4> box { x, y, width, height };
    // Small boxes join into one draw; a large one is a GL clear of its own, which costs less
    // than shading its pixels.
    auto small
        = [](const std::array<int, 4>& b) { return int64_t(b[2]) * int64_t(b[3]) <= kSmallClearPixels; };
    // A new clear call starts unless the last one is an unpainted clear whose first box and this
    // box are both small. With the limit of 65536 px, 200x300 = 60000 joins, but 300x300 = 90000
    // does not.
    if (m_calls.empty() || m_calls.back().type != ClearRect || m_calls.back().clearPainted || !small(box)
        || !small(m_clearBoxes[static_cast<size_t>(m_calls.back().clearOffset)]))
        beginClearCall();
    addClearBox(box);
}

// The returned reference points into `m_calls` and holds only until the next push.
VgGLBackend::Call& VgGLBackend::beginClearCall()
{
    Call call;
    call.type = ClearRect;
    call.firstVertex = static_cast<int>(m_vertices.size());
    // The call's boxes run from here, and `addClearBox` counts them.
    call.clearOffset = static_cast<int>(m_clearBoxes.size());
    m_calls.push_back(call);
    return m_calls.back();
}

// Adds to the last call, which must be a clear.
void VgGLBackend::addClearBox(const std::array<int, 4>& box)
{
    ++m_calls.back().clearCount;
    m_clearBoxes.push_back(box);
    const auto& [x, y, width, height] = box;
    const float left = float(x), top = float(y), right = float(x) + float(width),
                bottom = float(y) + float(height);
    // A quad with the same corner order as a stencil fill's cover quad; every vertex has texture
    // coordinates (0.5, 1).
    const VgVertex quad[6] = { { left, bottom, 0.5f, 1 }, { right, bottom, 0.5f, 1 }, { right, top, 0.5f, 1 },
        { left, bottom, 0.5f, 1 }, { right, top, 0.5f, 1 }, { left, top, 0.5f, 1 } };
    m_vertices.insert(m_vertices.end(), std::begin(quad), std::end(quad));
}

bool VgGLBackend::paintRect(int x, int y, int width, int height, const VgColor& color)
{
    // A software rasteriser shades every pixel of a fill but writes a clear's colour straight
    // into its tiles: a game's full-canvas background each frame costs a clear instead of a
    // million shaded pixels. Small rectangles join the fills around them instead.
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) <= kSmallClearPixels)
        return false;
    // Returns false for small or empty rectangles, leaving their drawing to the caller. For
    // example, 256x256 = 65536 is refused, while 257x256 is taken.
    finishCall();
    m_merge.valid = false;
    Call& call = beginClearCall();
    // A painted clear never takes further boxes, as `clearRect` checks `clearPainted`.
    call.clearPainted = true;
    call.clearColor = color;
    addClearBox({ x, y, width, height });
    return true;
}

// Text adds no vertices. The command is kept and drawn from it, and this call records its index,
// uniforms and blend.
void VgGLBackend::text(std::unique_ptr<TextCommand> command, const VgCompositeState& composite,
    const VgPaint& paint, const VgScissor& scissor)
{
    if (!command)
        return;
    finishCall();
    m_merge.valid = false;
    Call call;
    call.type = Text;
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.commandIndex = static_cast<int>(m_commands.size());
    call.blend = blendFactors(composite);
    // As a group, the text is drawn over the whole view, which needs the full-view quad.
    markGroup(call, composite, true);
    if (call.group)
        ensureScreenQuad();
    call.uniformOffset = allocUniforms(1);
    UniformBlock& block = m_uniforms[static_cast<size_t>(call.uniformOffset)];
    convertCoveragePaint(block, call, paint, scissor, ShaderText);
    // Commands hold either text or an image; `commandIndex` links the call to its command.
    m_commands.push_back(Command { std::move(command), nullptr });
    m_calls.push_back(call);
}

// The image program multiplies the texture by the premultiplied inner colour's alpha and uses
// nothing else of the paint; the scissor does not apply to images.
void VgGLBackend::image(std::unique_ptr<ImageCommand> command, const VgCompositeState& composite,
    const VgPaint& paint, const VgScissor&)
{
    // Only the alpha of the inner colour is used, as the opacity.
    if (!command)
        return;
    const float opacity = paint.innerColor.a;
    const std::array<GLenum, 4> blend = blendFactors(composite);
    const bool clearOutside = clearsOutside(composite);
    // A quad of the same image (or canvas snapshot) right after another, with the same opacity
    // and blend, joins that call: it draws with the same texture, so the call's first command
    // stands for all of its quads. A pixel block's own texture never joins.
    if (!m_calls.empty() && command->texture == -1 && !clearOutside && composite.blendMode == 0) {
        // The last call is the back of the list, so the new quad's vertices directly follow the
        // ones already counted by its `quadCount`.
        Call& last = m_calls.back();
        const ImageCommand* first = last.type == ImageDraw && last.commandIndex >= 0
            ? m_commands[static_cast<size_t>(last.commandIndex)].image.get()
            : nullptr;
        // Joins only when the texture source, image, filtering, opacity and blend all match and
        // the last call is not a group.
        if (first && first->texture == -1 && first->image.get() == command->image.get()
            && first->textureObject.get() == command->textureObject.get()
            && first->nearest == command->nearest && last.opacity == opacity && last.blend == blend
            && !last.group) {
            // Joining leaves `m_commands` unchanged: only the first command of the call is kept.
            m_vertices.insert(m_vertices.end(), command->vertices.begin(), command->vertices.end());
            ++last.quadCount;
            return;
        }
    }
    // Finishing a stencil fill appends its cover quad: the new call's quad goes after it.
    finishCall();
    m_merge.valid = false;
    if (clearOutside || composite.blendMode)
        ensureScreenQuad();
    Call call;
    call.type = ImageDraw;
    call.clearOutside = clearOutside;
    // Set after `finishCall`, whose cover quad may add vertices first.
    call.firstVertex = static_cast<int>(m_vertices.size());
    call.commandIndex = static_cast<int>(m_commands.size());
    call.blend = blend;
    markGroup(call, composite, false);
    if (call.group)
        growBounds(call.groupBounds, command->vertices.data(), static_cast<int>(command->vertices.size()));
    call.quadCount = 1;
    call.opacity = opacity;
    m_vertices.insert(m_vertices.end(), command->vertices.begin(), command->vertices.end());
    m_commands.push_back(Command { nullptr, std::move(command) });
    m_calls.push_back(call);
}

// Triangulates a convex polygon of `count` vertices starting at `first`, using count - 2
// triangles. Fewer than 3 vertices add none.
void VgGLBackend::appendConvexTriangles(uint32_t first, int count)
{
    if (count < 3)
        return;
    // Each triangle's corners in the polygon's own order, so every one faces as the polygon
    // does; a corner past the last is the first again.
    auto corner = [&](int k) { return first + static_cast<uint32_t>(k % count); };
    auto put = [&](int a, int b, int c) {
        m_indices.push_back(corner(a));
        m_indices.push_back(corner(b));
        m_indices.push_back(corner(c));
    };
    // A middle triangle, then the caps between it and the outline halved again and again.
    const int one = count / 3, two = 2 * count / 3;
    // For count = 8: one = 2 and two = 5, so the middle triangle is (0, 2, 5). The spans then give
    // (5, 6, 8), (6, 7, 8), (2, 3, 5), (3, 4, 5) and (0, 1, 2), with corner 8 wrapping to 0: six
    // triangles.
    put(0, one, two);
    // A fixed stack of pending spans: each popped span of three or more corners pushes its two
    // halves.
    std::array<std::pair<int, int>, 64> spans;
    size_t spanCount = 0;
    for (auto span : { std::pair { 0, one }, std::pair { one, two }, std::pair { two, count } })
        spans[spanCount++] = span;
    while (spanCount > 0) {
        const auto [from, to] = spans[--spanCount];
        // A span of two adjacent corners encloses no more triangles.
        if (to - from < 2)
            continue;
        const int middle = from + (to - from) / 2;
        put(from, middle, to);
        spans[spanCount++] = { from, middle };
        spans[spanCount++] = { middle, to };
    }
}

// Builds the last call's indices once. Later calls return at the `finished` check, so calling it
// repeatedly is harmless.
void VgGLBackend::finishCall()
{
    if (m_calls.empty())
        return;
    Call& call = m_calls.back();
    if (call.finished)
        return;
    call.finished = true;
    // Only paths have indices of their own.
    if (call.type == Text || call.type == ImageDraw || call.type == ClipPop || call.type == ClearRect
        || call.type == MaskFill)
        return;

    bool fillCall = call.type == StencilFill || call.type == ConvexFill;
    if (call.type == StencilFill) {
        // The union of every fill merged into this call, from `m_merge`. This is why callers close
        // the call before resetting or replacing the merge state.
        const auto& b = m_merge.bounds;
        call.coverOffset = static_cast<int>(m_vertices.size());
        call.coverCount = 6;
        m_vertices.push_back({ b[0], b[3], 0.5f, 1 });
        m_vertices.push_back({ b[2], b[3], 0.5f, 1 });
        m_vertices.push_back({ b[2], b[1], 0.5f, 1 });
        m_vertices.push_back({ b[0], b[3], 0.5f, 1 });
        m_vertices.push_back({ b[2], b[1], 0.5f, 1 });
        m_vertices.push_back({ b[0], b[1], 0.5f, 1 });
    }
    // Calls within the first 64 Ki vertices of the frame count from 0; later ones from their own
    // first vertex, so that 16-bit indices keep reaching them.
    size_t end = m_vertices.size();
    // For example, a call from vertex 70000 to 71000 gets base 70000, and its indices run from 0
    // to 999.
    call.vertexBase = end <= kIndexReach ? 0 : call.firstVertex;
    const uint32_t base = static_cast<uint32_t>(call.vertexBase);

    auto pathsOf = [&]() {
        return std::span<const PathRecord>(
            m_paths.data() + call.pathOffset, static_cast<size_t>(call.pathCount));
    };
    if (fillCall || call.type == ClipPush) {
        call.triangleIndexOffset = static_cast<int>(m_indices.size());
        for (const PathRecord& path : pathsOf()) {
            // Fans each path from its first vertex with triangles (0, k, k+1): 4 vertices give (0,
            // 1, 2) and (0, 2, 3). Reversed paths swap the last two corners.
            uint32_t first = static_cast<uint32_t>(path.fillOffset) - base;
            // The stencil counts each path in its own direction; a convex fill is culled by
            // its facing and keeps the path's counter-clockwise points.
            const bool flip = path.reversed && call.type != ConvexFill;
            if (call.vertexColour) {
                appendConvexTriangles(first, path.fillCount);
                continue;
            }
            for (int k = 1; k + 1 < path.fillCount; ++k) {
                const uint32_t b = first + static_cast<uint32_t>(k);
                m_indices.push_back(first);
                m_indices.push_back(flip ? b + 1 : b);
                m_indices.push_back(flip ? b : b + 1);
            }
        }
        call.triangleIndexCount = static_cast<int>(m_indices.size()) - call.triangleIndexOffset;
    }
    if (fillCall || call.type == Stroke) {
        call.stripIndexOffset = static_cast<int>(m_indices.size());
        bool firstStrip = true;
        uint32_t previousLast = 0;
        for (const PathRecord& path : pathsOf()) {
            if (path.stripCount <= 0)
                continue;
            uint32_t first = static_cast<uint32_t>(path.stripOffset) - base;
            if (!firstStrip) {
                // Two repeated indices join the strips with empty triangles; strips have even
                // lengths, so every strip keeps its facing.
                m_indices.push_back(previousLast);
                m_indices.push_back(first);
            }
            // Example: strips at 0 to 3 and 10 to 13 produce 0 1 2 3 3 10 10 11 12 13, where the
            // repeated 3 and 10 form the empty joining triangles.
            for (int k = 0; k < path.stripCount; ++k)
                m_indices.push_back(first + static_cast<uint32_t>(k));
            previousLast = first + static_cast<uint32_t>(path.stripCount) - 1;
            firstStrip = false;
        }
        call.stripIndexCount = static_cast<int>(m_indices.size()) - call.stripIndexOffset;
    }
    // With a base at the call's first vertex, this happens only when the call itself spans more
    // than 65536 vertices.
    if (end - base > kIndexReach) {
        // Switches the whole frame to 32-bit indices.
        if (m_wideIndicesSupported) {
            m_wideIndices = true;
        } else {
            logPrint(LOG_ERROR, "Vector renderer: a shape of %zu vertices exceeds 16-bit indices; skipped",
                end - static_cast<size_t>(call.firstVertex));
            // Without 32-bit indices, the call stays in the list but draws nothing.
            call.triangleIndexCount = 0;
            call.stripIndexCount = 0;
            call.coverCount = 0;
        }
    }
}

// Empties every per-frame list and resets the merge state. It deletes the mask textures, so the GL
// context must be current when it runs.
void VgGLBackend::forgetFrame()
{
    m_calls.clear();
    m_paths.clear();
    m_vertices.clear();
    m_indices.clear();
    m_uniforms.clear();
    m_clipStack.clear();
    m_commands.clear();
    m_clearBoxes.clear();
    // Drawn (or never to be): their textures go.
    for (GLuint texture : m_maskTextures)
        GLState::deleteTexture(texture);
    m_maskTextures.clear();
    m_merge.valid = false;
    // The next call that needs the full-view quad builds it again.
    m_layer.quadOffset = -1;
    // Each frame starts with 16-bit indices, and `finishCall` switches to 32-bit ones only when a
    // call needs them.
    m_wideIndices = false;
}

} // namespace vesko
