// The WebGL context's extensions, parameters, pixel read-back, canvas copies and size.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unistd.h>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

namespace vesko {

namespace {

// The formats and types readPixels takes in WebGL 1 and 2 (OpenGL ES 3.0's table for readPixels).
bool isReadableFormat(GLint format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_RED:
    case GL_RG:
    case GL_RED_INTEGER:
    case GL_RG_INTEGER:
    case GL_RGB_INTEGER:
    case GL_RGBA_INTEGER:
        return true;
    default:
        return false;
    }
}

// Used with isReadableFormat to vet the implementation colour-read pair that getParameter reports;
// a type outside this list makes that pair fall back to RGBA with UNSIGNED_BYTE.
bool isReadableType(GLint type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES:
    case GL_FLOAT:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
        return true;
    default:
        return false;
    }
}

// When set, getExtensionRegistry builds its registry from this string instead of asking GL. Only
// the pointer is stored, so the string must stay valid until every registry that reads it has been
// built.
const char* s_extensionsForTesting = nullptr;

// Wraps count floats in a Float32Array value whose byte length is count times 4, and records count
// on the value as its element count.
ScriptValue floats(const GLfloat* values, uint32_t count)
{
    ScriptValue v = ScriptValue::fromTypedArray(ScriptValue::Float32Array, values, count * sizeof(GLfloat));
    v.count = count;
    return v;
}

// Works like floats, but the caller picks the typed-array kind, so the GLint data can come back as
// an Int32Array or a Uint32Array; getParameter uses both.
ScriptValue ints(uint32_t type, const GLint* values, uint32_t count)
{
    ScriptValue v = ScriptValue::fromTypedArray(type, values, count * sizeof(GLint));
    v.count = count;
    return v;
}

// A read of the runtime's own into memory: pack alignment 4 for RGBA rows that must come back
// tightly packed, and no PIXEL_PACK_BUFFER a WebGL 2 script left bound (GL would take the
// memory's address for an offset into it); both restored afterwards.
class PackAlignmentAtMostFour {
public:
    // Only alignments above 4 are lowered, so 1, 2 and 4 stay as the script set them. At 4, an
    // RGBA8 row of any width is already a multiple of 4 bytes and carries no padding. A packBuffer
    // of 0 means none is bound, and nothing is unbound or rebound.
    explicit PackAlignmentAtMostFour(const GLState& state, GLuint packBuffer = 0)
        : m_previous(state.packAlignment())
        , m_packBuffer(packBuffer)
    {
        if (m_previous > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
        if (m_packBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    // Restores only under the same conditions it changed, so a scope that changed nothing touches
    // no GL state on exit.
    ~PackAlignmentAtMostFour()
    {
        if (m_previous > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, m_previous);
        if (m_packBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_PACK_BUFFER, m_packBuffer);
    }
    // A copy would restore the alignment and the buffer binding a second time.
    PackAlignmentAtMostFour(const PackAlignmentAtMostFour&) = delete;
    PackAlignmentAtMostFour& operator=(const PackAlignmentAtMostFour&) = delete;

private:
    // The alignment at construction; it is written back only when it was above 4.
    GLint m_previous;
    // The name of the script's pack buffer, or 0 when none is bound.
    GLuint m_packBuffer;
};

// An upload of the runtime's own from memory: no PIXEL_UNPACK_BUFFER a WebGL 2 script left bound
// (GL would take the memory's address for an offset into it), restored afterwards.
class UnpackBufferUnbound {
public:
    // An unpackBuffer of 0 means none is bound, and then the scope changes nothing.
    explicit UnpackBufferUnbound(GLuint unpackBuffer)
        : m_unpackBuffer(unpackBuffer)
    {
        if (m_unpackBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~UnpackBufferUnbound()
    {
        if (m_unpackBuffer)
            platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, m_unpackBuffer);
    }
    // A copy would rebind the script's buffer twice.
    UnpackBufferUnbound(const UnpackBufferUnbound&) = delete;
    UnpackBufferUnbound& operator=(const UnpackBufferUnbound&) = delete;

private:
    GLuint m_unpackBuffer;
};

} // namespace

// Takes effect only for contexts whose registry has not been built yet, since getExtensionRegistry
// builds it once and keeps it.
void WebGLRenderingContext::setExtensionStringForTesting(const char* extensions)
{
    s_extensionsForTesting = extensions;
}

// ---- Extensions ----

WebGLExtensionRegistry& WebGLRenderingContext::getExtensionRegistry()
{
    // Built on first use and then kept. The test string wins over GL's list; with neither (no test
    // string and begin() failing), the registry is built from an empty string.
    if (!m_extensions) {
        const char* extensions = s_extensionsForTesting;
        if (!extensions && begin())
            extensions = reinterpret_cast<const char*>(GLState::getString(GL_EXTENSIONS));
        m_extensions = std::make_unique<WebGLExtensionRegistry>(extensions ? extensions : "", m_version);
    }
    return *m_extensions;
}

int WebGLRenderingContext::getExtensionId(const std::string& name)
{
    return getExtensionRegistry().extensionId(name);
}

// https://registry.khronos.org/webgl/specs/1.0/#5.14.14: asking for an extension enables it,
// and every later request answers the same object.
ScriptValue WebGLRenderingContext::getExtension(const std::string& name)
{
    const int id = getExtensionId(name);
    if (id == WebGLExtensionRegistry::kNotSupported) {
        // Pages probe for extensions as feature tests, often every frame: the line comes once per
        // name and context.
        if (m_unsupportedAsked.insert(name).second)
            logPrint(LOG_WARNING, "gl.getExtension(%s) not implemented!", name.c_str());
        return ScriptValue::fromObject(nullptr);
    }
    // The registry id serves as the bit index. Setting it again on a repeated request changes
    // nothing.
    m_enabledExtensions.set(static_cast<size_t>(id));
    // WEBGL_multi_draw's instanced draws bring WebGL 1's instancing with them (its divisors
    // included), as if ANGLE_instanced_arrays had been asked for.
    if (id == WebGLExtensionRegistry::kMultiDraw && !isWebGL2())
        m_enabledExtensions.set(WebGLExtensionRegistry::kInstancedArrays);
    // A linear search over the objects created so far keeps one object per id, so repeated
    // requests for a name return the same object.
    for (const auto& object : m_extensionObjects) {
        if (static_cast<WebGLExtension*>(object.get())->getId() == id)
            return ScriptValue::fromObject(object.get());
    }
    // adopt takes the new object's first reference; the list keeps it alive for as long as the
    // context holds the entry.
    auto extension = ObjectRef<CoreObject>::adopt(new WebGLExtension(this, id));
    m_extensionObjects.push_back(extension);
    return ScriptValue::fromObject(extension.get());
}

// Sets the bit of each extension the registry supports, except WEBGL_lose_context, which stays off
// until it is asked for. No extension objects are created here; getExtension makes them on
// request.
void WebGLRenderingContext::enableSupportedExtensions()
{
    for (const auto& entry : WebGLExtensionRegistry::table()) {
        if (getExtensionRegistry().isSupported(entry.webglName)
            && entry.id != WebGLExtensionRegistry::kLoseContext)
            m_enabledExtensions.set(static_cast<size_t>(entry.id));
    }
}

bool WebGLRenderingContext::loseContext()
{
    // Losing a context that is already lost is an INVALID_OPERATION and returns false, leaving the
    // state as it was.
    if (m_contextLost) {
        recordError(GL_INVALID_OPERATION);
        return false;
    }
    m_contextLost = true;
    // Any errors queued before the loss are dropped, and CONTEXT_LOST_WEBGL becomes the only
    // pending one.
    m_pendingErrors.assign(1, GL_CONTEXT_LOST_WEBGL);
    // A lost context shows no picture; a restored one starts from its cleared buffer.
    m_shownPicture = nullptr;
    return true;
}

bool WebGLRenderingContext::restoreContext(bool allowed)
{
    // Succeeds only when the context is lost and the caller passes allowed, meaning the lost
    // event's default was prevented. Either failure reports INVALID_OPERATION with its own reason.
    if (!m_contextLost || !allowed) {
        reportError("restoreContext", GL_INVALID_OPERATION,
            m_contextLost ? "the lost event's default was not prevented" : "context not lost");
        return false;
    }
    m_contextLost = false;
    // Errors queued during the loss, CONTEXT_LOST_WEBGL among them, are dropped.
    m_pendingErrors.clear();
    // A restored context starts as a new one: the objects and extensions of the lost one are
    // not its own, and extensions are enabled again by asking for them.
    // WEBGL_lose_context alone stays the same object.
    ++m_restoreCount;
    // Read before reset() clears every bit, so the lose-context bit comes back exactly as it was.
    const bool loseContext = extensionEnabled(WebGLExtensionRegistry::kLoseContext);
    m_enabledExtensions.reset();
    m_enabledExtensions.set(WebGLExtensionRegistry::kLoseContext, loseContext);
    // Erase-remove keeps only the lose-context object, so a later getExtension for any other name
    // creates a fresh object.
    m_extensionObjects.erase(std::remove_if(m_extensionObjects.begin(), m_extensionObjects.end(),
                                 [](const ObjectRef<CoreObject>& object) {
                                     return static_cast<WebGLExtension*>(object.get())->getId()
                                         != WebGLExtensionRegistry::kLoseContext;
                                 }),
        m_extensionObjects.end());
    return true;
}

std::vector<std::string> WebGLRenderingContext::getSupportedExtensions()
{
    return getExtensionRegistry().supportedList();
}

// ---- Parameters ----

ScriptValue WebGLRenderingContext::getParameter(GLenum pname)
{
    // Without a current context (begin() failing), every name answers null and no error is
    // recorded.
    if (!begin())
        return ScriptValue::fromObject(nullptr);
    // Each group of cases chooses how GL's answer becomes a script value: a number, a boolean, a
    // typed array, an object or a string. Names left unanswered break out to INVALID_ENUM at the
    // end.
    switch (pname) {
    case GL_LINE_WIDTH:
    case GL_DEPTH_CLEAR_VALUE:
    case GL_POLYGON_OFFSET_UNITS:
    case GL_POLYGON_OFFSET_FACTOR:
    case GL_SAMPLE_COVERAGE_VALUE: {
        GLfloat value = 0;
        platform::glApi.getFloatv(pname, &value);
        return ScriptValue::fromNumber(value);
    }
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DEPTH_WRITEMASK:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_COVERAGE:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE_INVERT: {
        GLboolean value = GL_FALSE;
        platform::glApi.getBooleanv(pname, &value);
        return ScriptValue::fromBool(value != GL_FALSE);
    }
    case GL_CULL_FACE_MODE:
    case GL_FRONT_FACE:
    case GL_DEPTH_FUNC:
    case GL_STENCIL_FUNC:
    case GL_STENCIL_VALUE_MASK:
    case GL_STENCIL_FAIL:
    case GL_STENCIL_PASS_DEPTH_FAIL:
    case GL_STENCIL_PASS_DEPTH_PASS:
    case GL_STENCIL_WRITEMASK:
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_ALPHA:
    case GL_BLEND_SRC_ALPHA:
    case GL_GENERATE_MIPMAP_HINT:
    case GL_ACTIVE_TEXTURE:
    case GL_STENCIL_BACK_FUNC:
    case GL_STENCIL_BACK_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_PASS:
    case GL_STENCIL_BACK_VALUE_MASK:
    case GL_STENCIL_BACK_WRITEMASK: {
        // Read as GLint but returned unsigned, so a mask of all ones, such as a full stencil
        // writemask, comes back as 4294967295 rather than -1.
        GLint value = 0;
        GLState::getIntegerv(pname, &value);
        return ScriptValue::fromNumber(static_cast<GLuint>(value));
    }
    case GL_IMPLEMENTATION_COLOR_READ_TYPE:
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT: {
        // The driver may name a pair of its own (a reversed 16-bit type, say) that readPixels
        // does not take here; RGBA and UNSIGNED_BYTE, which every colour image reads as, stand
        // in for it then. An incomplete framebuffer has no pair to name.
        if (m_framebuffer && boundFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE) {
            reportError("getParameter", GL_INVALID_OPERATION, "the framebuffer is incomplete");
            return ScriptValue::fromObject(nullptr);
        }
        GLint format = 0;
        GLint type = 0;
        GLState::getIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        GLState::getIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        // Both values are checked together, so an unknown format or an unknown type replaces the
        // whole pair.
        if (!isReadableFormat(format) || !isReadableType(type)) {
            format = GL_RGBA;
            type = GL_UNSIGNED_BYTE;
        }
        // WebGL 1 names half floats by OES_texture_half_float's enum.
        if (!isWebGL2() && type == GL_HALF_FLOAT)
            type = GL_HALF_FLOAT_OES;
        // Both names compute the same pair; pname only picks which half is returned.
        return ScriptValue::fromNumber(
            static_cast<GLuint>(pname == GL_IMPLEMENTATION_COLOR_READ_TYPE ? type : format));
    }
    // Answered from the value the context keeps, not from GL.
    case GL_UNPACK_COLORSPACE_CONVERSION_WEBGL:
        return ScriptValue::fromNumber(m_unpackColorspaceConversion);
    case GL_STENCIL_CLEAR_VALUE:
    case GL_STENCIL_REF:
    case GL_STENCIL_BACK_REF:
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
    case GL_SUBPIXEL_BITS:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
        // The drawing buffer has what the context asked for, whatever the screen has.
        if (!m_framebuffer
            && (pname == GL_ALPHA_BITS || pname == GL_DEPTH_BITS || pname == GL_STENCIL_BITS)) {
            const int bit = pname == GL_ALPHA_BITS ? kAttributeAlpha
                : pname == GL_DEPTH_BITS           ? kAttributeDepth
                                                   : kAttributeStencil;
            // A context created without alpha, depth or stencil reports 0 bits for it, even when
            // the GL surface underneath has them.
            if ((m_contextAttributes & bit) == 0)
                return ScriptValue::fromNumber(0);
        }
        [[fallthrough]];
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_VARYING_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS: {
        GLint value = 0;
        GLState::getIntegerv(pname, &value);
        return ScriptValue::fromNumber(value);
    }
    // Answered from m_maxTextureSize rather than by a GL query.
    case GL_MAX_TEXTURE_SIZE:
        return ScriptValue::fromNumber(m_maxTextureSize);
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: {
        GLfloat values[2] = { 0, 0 };
        platform::glApi.getFloatv(pname, values);
        return floats(values, 2);
    }
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR: {
        GLfloat values[4] = { 0, 0, 0, 0 };
        platform::glApi.getFloatv(pname, values);
        return floats(values, 4);
    }
    // Built from the box the context keeps for the script (userScissor), not from a GL query;
    // GL_VIEWPORT below does the same with userViewport.
    case GL_SCISSOR_BOX: {
        const Box box = userScissor();
        GLint values[4] = { box.x, box.y, box.width, box.height };
        return ints(ScriptValue::Int32Array, values, 4);
    }
    case GL_MAX_VIEWPORT_DIMS: {
        GLint values[2] = { 0, 0 };
        GLState::getIntegerv(pname, values);
        return ints(ScriptValue::Int32Array, values, 2);
    }
    case GL_VIEWPORT: {
        const Box box = userViewport();
        GLint values[4] = { box.x, box.y, box.width, box.height };
        return ints(ScriptValue::Int32Array, values, 4);
    }
    case GL_COLOR_WRITEMASK: {
        GLboolean values[4] = { 0, 0, 0, 0 };
        platform::glApi.getBooleanv(pname, values);
        // GLboolean is one byte, so sizeof values is 4 and the mask comes back as a four-element
        // Uint8Array.
        return ScriptValue::fromTypedArray(ScriptValue::Uint8Array, values, sizeof values);
    }
    case GL_COMPRESSED_TEXTURE_FORMATS: {
        // https://registry.khronos.org/webgl/specs/1.0/#5.14.8: only the formats of the
        // compressed-texture extensions the script enabled.
        const std::vector<GLenum> enabled = enabledCompressedFormats();
        std::vector<GLint> formats(enabled.begin(), enabled.end());
        // With no compressed-texture extension enabled, an empty Uint32Array is returned.
        if (formats.empty())
            return ScriptValue::fromTypedArray(ScriptValue::Uint32Array, nullptr, 0);
        return ints(ScriptValue::Uint32Array, formats.data(), static_cast<uint32_t>(formats.size()));
    }
    // Extension names break out to INVALID_ENUM while their extension is not enabled, exactly as
    // an unknown name does.
    case GL_VERTEX_ARRAY_BINDING_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kVertexArrayObject))
            break;
        return ScriptValue::fromObject(m_vertexArray.get());
    case 0x8E28: // TIMESTAMP_EXT
    case 0x8FBB: // GPU_DISJOINT_EXT
        // In WebGL 2 these two names are not answered here, so they always end in INVALID_ENUM.
        if (isWebGL2() || !extensionEnabled(WebGLExtensionRegistry::kDisjointTimerQuery))
            break;
        else {
            GLint64 value = 0;
            platform::glApi.getInteger64v(pname, &value);
            // GPU_DISJOINT comes back as a boolean. The timestamp comes back as a double, which
            // holds integers exactly only up to 2^53.
            return pname == 0x8FBB ? ScriptValue::fromBool(value != 0)
                                   : ScriptValue::fromNumber(static_cast<double>(value));
        }
    case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT:
        if (!extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic))
            break;
        else {
            GLfloat value = 1;
            platform::glApi.getFloatv(pname, &value);
            return ScriptValue::fromNumber(value);
        }
    case GL_MAX_COLOR_ATTACHMENTS_EXT:
    case GL_MAX_DRAW_BUFFERS_EXT:
        if (!extensionEnabled(WebGLExtensionRegistry::kDrawBuffers))
            break;
        // Both names answer the same count, maxDrawBuffers().
        return ScriptValue::fromNumber(maxDrawBuffers());
    case GL_FRAGMENT_SHADER_DERIVATIVE_HINT_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kStandardDerivatives))
            break;
        return ScriptValue::fromNumber(m_derivativeHint);
    case GL_MIN_FRAGMENT_INTERPOLATION_OFFSET_OES:
    case GL_MAX_FRAGMENT_INTERPOLATION_OFFSET_OES:
        if (!extensionEnabled(WebGLExtensionRegistry::kShaderMultisampleInterpolation))
            break;
        else {
            GLfloat value = 0;
            platform::glApi.getFloatv(pname, &value);
            return ScriptValue::fromNumber(value);
        }
    case GL_FRAGMENT_INTERPOLATION_OFFSET_BITS_OES:
        if (!extensionEnabled(WebGLExtensionRegistry::kShaderMultisampleInterpolation))
            break;
        else {
            GLint value = 0;
            platform::glApi.getIntegerv(pname, &value);
            return ScriptValue::fromNumber(value);
        }
    case GL_DEPTH_CLAMP_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kDepthClamp))
            break;
        return ScriptValue::fromBool(m_depthClamp);
    case GL_MAX_DUAL_SOURCE_DRAW_BUFFERS_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kBlendFuncExtended))
            break;
        else {
            GLint value = 0;
            platform::glApi.getIntegerv(pname, &value);
            return ScriptValue::fromNumber(value);
        }
    case GL_CLIP_DISTANCE0_WEBGL:
    case GL_CLIP_DISTANCE0_WEBGL + 1:
    case GL_CLIP_DISTANCE0_WEBGL + 2:
    case GL_CLIP_DISTANCE0_WEBGL + 3:
    case GL_CLIP_DISTANCE0_WEBGL + 4:
    case GL_CLIP_DISTANCE0_WEBGL + 5:
    case GL_CLIP_DISTANCE0_WEBGL + 6:
    case GL_CLIP_DISTANCE0_WEBGL + 7:
        if (!extensionEnabled(WebGLExtensionRegistry::kClipCullDistance))
            break;
        // m_clipDistances holds one bit per distance; for example, CLIP_DISTANCE0_WEBGL + 3 tests
        // bit 3.
        return ScriptValue::fromBool((m_clipDistances >> (pname - GL_CLIP_DISTANCE0_WEBGL)) & 1u);
    case GL_MAX_CLIP_DISTANCES_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kClipCullDistance))
            break;
        else {
            GLint value = 0;
            platform::glApi.getIntegerv(pname, &value);
            return ScriptValue::fromNumber(value);
        }
    // OpenGL ES 3.0's GL_EXT_clip_cull_distance, as the driver gives it to a 3.0 context, has
    // clip distances only (cull distances are optional to the WebGL extension).
    case GL_MAX_CULL_DISTANCES_WEBGL:
    case GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kClipCullDistance))
            break;
        return ScriptValue::fromNumber(0);
    case GL_POLYGON_OFFSET_CLAMP_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kPolygonOffsetClamp))
            break;
        return ScriptValue::fromNumber(m_polygonOffsetClamp);
    case GL_CLIP_ORIGIN_WEBGL:
    case GL_CLIP_DEPTH_MODE_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kClipControl))
            break;
        // Both values come from state the context keeps, not from GL.
        return ScriptValue::fromNumber(pname == GL_CLIP_ORIGIN_WEBGL ? m_clipOrigin : m_clipDepthMode);
    case GL_UNMASKED_VENDOR_WEBGL:
    case GL_UNMASKED_RENDERER_WEBGL:
        if (!extensionEnabled(WebGLExtensionRegistry::kDebugRendererInfo))
            break;
        // The unmasked names are remapped to the plain ones and fall through, so each answers the
        // same string as GL_VENDOR or GL_RENDERER.
        pname = pname == GL_UNMASKED_VENDOR_WEBGL ? GL_VENDOR : GL_RENDERER;
        [[fallthrough]];
    case GL_VENDOR:
    case GL_RENDERER: {
        // A null string from GL becomes an empty string, not null.
        const GLubyte* text = GLState::getString(pname);
        return ScriptValue::fromString(
            text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
    }
    // WebGL names its own versions; the GL underneath may be newer.
    case GL_VERSION:
    case GL_SHADING_LANGUAGE_VERSION: {
        const GLubyte* text = GLState::getString(pname);
        const std::string underneath = text ? reinterpret_cast<const char*>(text) : "";
        // GL's own version text is wrapped; for example, "3.0" becomes "WebGL 1.0 (3.0)".
        return ScriptValue::fromString(
            (pname == GL_VERSION ? "WebGL 1.0 (" : "WebGL GLSL ES 1.0 (") + underneath + ")");
    }
    // Buffer, program, framebuffer and renderbuffer bindings come from the context's own
    // references, not from GL.
    case GL_ARRAY_BUFFER_BINDING:
        return ScriptValue::fromObject(m_arrayBuffer.get());
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        return ScriptValue::fromObject(m_elementArrayBuffer.get());
    case GL_CURRENT_PROGRAM:
        return ScriptValue::fromObject(m_currentProgram.get());
    case GL_FRAMEBUFFER_BINDING:
        return ScriptValue::fromObject(m_framebuffer.get());
    case GL_RENDERBUFFER_BINDING:
        return ScriptValue::fromObject(m_renderbuffer.get());
    case GL_TEXTURE_BINDING_2D:
        // Only the active unit's binding is reported.
        return ScriptValue::fromObject(
            WebGLTextureBindings::textureObject(ownState().activeUnit(), GL_TEXTURE_2D));
    case GL_TEXTURE_BINDING_CUBE_MAP:
        return ScriptValue::fromObject(
            WebGLTextureBindings::textureObject(ownState().activeUnit(), GL_TEXTURE_CUBE_MAP));
    case GL_UNPACK_FLIP_Y_WEBGL:
        return ScriptValue::fromBool(m_unpackFlipY);
    case GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        return ScriptValue::fromBool(m_unpackPremultiplyAlpha);
    default:
        // DRAW_BUFFERi is answered only with draw buffers enabled and i below maxDrawBuffers(). On
        // the default framebuffer, buffer 0 reports m_backDrawBuffer and every other index reports
        // NONE.
        if (extensionEnabled(WebGLExtensionRegistry::kDrawBuffers) && pname >= GL_DRAW_BUFFER0
            && pname < GL_DRAW_BUFFER0 + static_cast<GLenum>(maxDrawBuffers())) {
            const size_t i = pname - GL_DRAW_BUFFER0;
            if (!m_framebuffer)
                return ScriptValue::fromNumber(i == 0 ? m_backDrawBuffer : GLenum(GL_NONE));
            return ScriptValue::fromNumber(m_framebuffer->drawBuffer(i));
        }
        break;
    }
    // Reached through every break above.
    reportError("getParameter", GL_INVALID_ENUM, "invalid parameter name");
    return ScriptValue::fromObject(nullptr);
}

// ---- Pixel read-back ----

bool WebGLRenderingContext::readPixelsLayout(
    GLenum format, GLenum type, GLsizei width, GLsizei height, ReadLayout& layout)
{
    // channels stays 0 for an unknown format, and for the red, RG and integer formats in WebGL 1,
    // which makes them INVALID_ENUM below.
    int channels = 0;
    const bool webgl2 = isWebGL2();
    switch (format) {
    case GL_ALPHA:
        channels = 1;
        break;
    case GL_RGB:
        channels = 3;
        break;
    case GL_RGBA:
        channels = 4;
        break;
    case GL_RED:
    case GL_RED_INTEGER:
        channels = webgl2 ? 1 : 0;
        break;
    case GL_RG:
    case GL_RG_INTEGER:
        channels = webgl2 ? 2 : 0;
        break;
    case GL_RGB_INTEGER:
        channels = webgl2 ? 3 : 0;
        break;
    case GL_RGBA_INTEGER:
        channels = webgl2 ? 4 : 0;
        break;
    default:
        break;
    }
    if (!channels) {
        reportError("readPixels", GL_INVALID_ENUM, "invalid format");
        return false;
    }
    // The messages start generic; the byte, float and 16-bit cases replace them with wording
    // naming the needed view, and UNSIGNED_BYTE also shortens the size message.
    int bytesPerPixel = 0;
    ElementType expected = ElementType::None;
    layout.wrongType = "ArrayBufferView was the wrong type for the pixel format";
    layout.tooSmall = "buffer size not big enough";
    switch (type) {
    case GL_UNSIGNED_BYTE:
        bytesPerPixel = channels;
        expected = ElementType::Uint8;
        layout.wrongType = "need Uint8Array for type";
        layout.tooSmall = "buffer size not enough";
        break;
    case GL_FLOAT:
        bytesPerPixel = channels * 4;
        expected = ElementType::Float32;
        layout.wrongType = "need Float32Array for type";
        break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
        // One short per pixel; WebGL 1's own bound (channels x 2) is kept as the floor there.
        bytesPerPixel = webgl2 ? 2 : std::max(2, channels * 2);
        expected = ElementType::Uint16;
        layout.wrongType = "need Uint16Array for type";
        break;
    case GL_HALF_FLOAT_OES:
    case GL_HALF_FLOAT:
        // The core HALF_FLOAT is WebGL 2's; in WebGL 1 the break leaves bytesPerPixel at 0, and
        // the type is refused.
        if (type == GL_HALF_FLOAT && !webgl2)
            break;
        bytesPerPixel = channels * 2;
        expected = ElementType::Uint16;
        layout.wrongType = "need Uint16Array for type";
        break;
    // WebGL 2 reads every type of OpenGL ES 3.0's table for readPixels; GL itself then refuses
    // the pairs the read buffer does not take.
    case GL_BYTE:
        bytesPerPixel = webgl2 ? channels : 0;
        expected = ElementType::Int8;
        break;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        bytesPerPixel = webgl2 ? channels * 2 : 0;
        expected = type == GL_SHORT ? ElementType::Int16 : ElementType::Uint16;
        break;
    case GL_INT:
    case GL_UNSIGNED_INT:
        bytesPerPixel = webgl2 ? channels * 4 : 0;
        expected = type == GL_INT ? ElementType::Int32 : ElementType::Uint32;
        break;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
        bytesPerPixel = webgl2 ? 4 : 0;
        expected = ElementType::Uint32;
        break;
    default:
        break;
    }
    // This catches an unknown type as well as every WebGL 2-only type in WebGL 1.
    if (!bytesPerPixel) {
        reportError("readPixels", GL_INVALID_ENUM, "invalid type");
        return false;
    }
    layout.expected = expected;
    if (width < 0 || height < 0) {
        reportError("readPixels", GL_INVALID_VALUE, "width or height < 0");
        return false;
    }
    // GL writes every row but the last padded to the pack alignment.
    layout.byteSize = alignedImageSize(width, height, bytesPerPixel, ownState().packAlignment());
    // WebGL 2's pack row length and skips move the rows further in; a row that the skipped
    // pixels push past the row length (the width when it is 0) would overlap the next.
    const GLint* pack = m_pixelStore + 5;
    // pack[0], pack[1] and pack[2] are the pack row length, skip pixels and skip rows, in the
    // order readPixelsClipped's kPackNames gives them. For example, row length 10, skip pixels 4
    // and width 8 give 12 > 10 and fail; with row length 0, any nonzero skip pixels fails.
    if (int64_t(pack[1]) + width > (pack[0] > 0 ? pack[0] : width)) {
        reportError("readPixels", GL_INVALID_OPERATION, "invalid pack parameters");
        return false;
    }
    // Recomputed only when a pack parameter is set: skipped rows and every row but the last take a
    // full aligned stride, and the last row takes skip pixels plus width. For example, RGBA8 with
    // width 3, height 2, row length 5, skip pixels 1, skip rows 1 and alignment 4 gives a stride
    // of 20 and a size of 2*20 + 4*4 = 56.
    if (layout.byteSize > 0 && (pack[0] || pack[1] || pack[2])) {
        const int alignment = ownState().packAlignment();
        const int64_t rowLength = pack[0] > 0 ? pack[0] : width;
        const int64_t stride = (rowLength * bytesPerPixel + alignment - 1) / alignment * alignment;
        layout.byteSize
            = (pack[2] + int64_t(height) - 1) * stride + (pack[1] + int64_t(width)) * bytesPerPixel;
    }
    return true;
}

// Trims a read whose right or top edge passes GLint's maximum back to the 65536 bound, and returns
// false when the read starts at or beyond that bound, so nothing is read.
bool WebGLRenderingContext::clipReadToIntRange(
    GLint x, GLint y, GLsizei& width, GLsizei& height, GLint& rowLength)
{
    // No framebuffer's side reaches this far on any driver.
    constexpr int64_t kBeyondEveryFramebuffer = int64_t(1) << 16;
    constexpr int64_t kIntMax = std::numeric_limits<GLint>::max();
    const int64_t right = int64_t(x) + width;
    const int64_t top = int64_t(y) + height;
    // The common case changes nothing, even for a read lying far outside the framebuffer.
    if (right <= kIntMax && top <= kIntMax)
        return true;
    // Only x and y from 0 up get there (the width and height are ints).
    if (x >= kBeyondEveryFramebuffer || y >= kBeyondEveryFramebuffer)
        return false;
    if (right > kBeyondEveryFramebuffer) {
        // rowLength keeps the original width as the destination's row stride, so the trimmed rows
        // land where full-width rows would have. For example, x 1000 and width 2147483000 become
        // width 64536 with row length 2147483000 when it was 0.
        if (rowLength == 0)
            rowLength = width;
        width = static_cast<GLsizei>(kBeyondEveryFramebuffer - x);
    }
    // Only the count of rows shrinks; the rows read still start at y.
    if (top > kBeyondEveryFramebuffer)
        height = static_cast<GLsizei>(kBeyondEveryFramebuffer - y);
    return true;
}

void WebGLRenderingContext::readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
    GLenum type, void* destination, size_t byteLength, ElementType elementType)
{
    if (!begin())
        return;
    // m_otherBuffers[2] holds the pack buffer binding; in WebGL 2, reading into a view while one
    // is bound is refused.
    if (isWebGL2() && m_otherBuffers[2]) {
        reportError("readPixels", GL_INVALID_OPERATION, "a PIXEL_PACK_BUFFER is bound");
        return;
    }
    ReadLayout layout;
    if (!readPixelsLayout(format, type, width, height, layout))
        return;
    const ElementType expected = layout.expected;
    const char* wrongType = layout.wrongType;
    const char* tooSmall = layout.tooSmall;
    const int64_t needed = layout.byteSize;
    const GLint* pack = m_pixelStore + 5;
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.12: no view to write into (null).
    if (!destination && elementType == ElementType::None) {
        reportError("readPixels", GL_INVALID_VALUE, "no destination ArrayBufferView");
        return;
    }
    // The view's type is checked before its size, so a wrong type reports its own message even
    // when the view is also too small.
    if (elementType != expected) {
        reportError("readPixels", GL_INVALID_OPERATION, wrongType);
        return;
    }
    // A negative size is refused as too small, as is any size above the view's byte length.
    if (needed < 0 || static_cast<uint64_t>(needed) > byteLength) {
        reportError("readPixels", GL_INVALID_OPERATION, tooSmall);
        return;
    }
    // WebGL 1's check reports its own error. WebGL 2 reports INVALID_FRAMEBUFFER_OPERATION here.
    if (isWebGL2() ? readFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE
                   : !checkFramebufferComplete("readPixels")) {
        if (isWebGL2())
            reportError("readPixels", GL_INVALID_FRAMEBUFFER_OPERATION, "framebuffer incomplete");
        return;
    }
    if (!checkReadBuffer("readPixels"))
        return;
    platform::glApi.flush();
    if (!destination)
        return;
    ReadBindingScope reading(*this);
    // GL's OpenGL ES 3.0 context reads half floats by their core enum only.
    const GLenum glType = !isWebGL2() && type == GL_HALF_FLOAT_OES ? GL_HALF_FLOAT : type;
    // The pack row length and skips go to readPixelsClipped, which sets them on GL only for this
    // read.
    readPixelsClipped(x, y, width, height, format, glType, destination, { pack[0], pack[1], pack[2] });
}

// Unlike readPixels, this checks only the view's type and size and the framebuffer. Instead of
// refusing a bound pack buffer, it unbinds it for the read, lowers any alignment above 4, and
// passes no pack parameters.
void WebGLRenderingContext::readPixelsNative(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
    GLenum type, void* pixels, size_t byteLength, ElementType elementType)
{
    if (!begin())
        return;
    if (!pixels) {
        reportError("readPixels", GL_INVALID_VALUE, "no destination ArrayBufferView");
        return;
    }
    // Any other type counts as Uint8 with one byte per component.
    ElementType expected = ElementType::Uint8;
    int componentSize = 1;
    if (type == GL_FLOAT) {
        expected = ElementType::Float32;
        componentSize = 4;
    } else if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1
        || type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_HALF_FLOAT_OES) {
        expected = ElementType::Uint16;
        componentSize = 2;
    }
    if (elementType != expected) {
        reportError(
            "readPixels", GL_INVALID_OPERATION, "ArrayBufferView was the wrong type for the pixel format");
        return;
    }
    // Any format other than ALPHA or RGB counts as four channels.
    int channels = 4;
    if (format == GL_ALPHA)
        channels = 1;
    else if (format == GL_RGB)
        channels = 3;
    // The three packed 16-bit types take 2 bytes per pixel, while half floats take 2 per channel;
    // RGBA half float is 8 bytes.
    const bool packed = componentSize == 2 && type != GL_HALF_FLOAT_OES;
    const int bytesPerPixel = packed ? 2 : channels * componentSize;
    // Sized with the script's alignment before the scope below lowers it, so with alignment 8 the
    // required size is never smaller than what GL writes at 4.
    const int64_t needed = alignedImageSize(width, height, bytesPerPixel, ownState().packAlignment());
    if (needed < 0 || static_cast<uint64_t>(needed) > byteLength) {
        reportError("readPixels", GL_INVALID_OPERATION, "buffer size not big enough");
        return;
    }
    if (!checkFramebufferComplete("readPixels"))
        return;
    platform::glApi.flush();
    PackAlignmentAtMostFour unbound(ownState(), packBufferName());
    readPixelsClipped(x, y, width, height, format, type, pixels);
}

void WebGLRenderingContext::readPixelsClipped(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
    GLenum type, void* pixels, std::array<GLint, 3> pack)
{
    // Pixels outside the framebuffer are left as they were.
    if (!clipReadToIntRange(x, y, width, height, pack[0]))
        return;
    // Only nonzero pack parameters are set, and each is set back to 0 after the read rather than
    // to a saved value.
    static constexpr GLenum kPackNames[3] = { GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS };
    for (int i = 0; i < 3; ++i)
        if (pack[i])
            platform::glApi.pixelStorei(kPackNames[i], pack[i]);
    platform::glApi.readPixels(x, y, width, height, format, type, pixels);
    for (int i = 0; i < 3; ++i)
        if (pack[i])
            platform::glApi.pixelStorei(kPackNames[i], 0);
}

// Fills pixels with the canvas as RGBA8 rows in GL's bottom-first order. It returns false for an
// empty canvas or when no context can be made current.
bool WebGLRenderingContext::readDrawingBuffer(std::vector<unsigned char>& pixels)
{
    if (m_canvasWidth <= 0 || m_canvasHeight <= 0)
        return false;
    // A lost context's canvas is transparent black, as browsers picture it.
    if (m_contextLost) {
        pixels.assign(size_t(m_canvasWidth) * size_t(m_canvasHeight) * 4, 0);
        return true;
    }
    if (!begin())
        return false;
    // Zero-filled before the read, so any pixel GL does not write stays transparent black.
    pixels.assign(size_t(m_canvasWidth) * size_t(m_canvasHeight) * 4, 0);
    platform::glApi.flush();
    PackAlignmentAtMostFour alignment(ownState(), packBufferName());
    // The drawing-buffer read is bracketed by the begin and end calls, with the alignment scope
    // still in force.
    beginDrawingBufferRead();
    platform::glApi.readPixels(0, 0, m_canvasWidth, m_canvasHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    endDrawingBufferRead();
    return true;
}

std::string WebGLRenderingContext::toDataURL()
{
    std::vector<unsigned char> pixels;
    if (!readDrawingBuffer(pixels))
        return {};
    // A PNG holds colours not multiplied by their alpha, as a browser writes them.
    if (!isOpaque() && (m_contextAttributes & kAttributeUnpremultiplied) == 0)
        unpremultiply_alpha(pixels.data(), m_canvasWidth, m_canvasHeight);
    // AD-HOC: GL reads rows bottom first on every framebuffer, so offscreen contexts flip too;
    // otherwise their image would come out upside down.
    return encode_png_data_url(
        pixels.data(), m_canvasWidth, m_canvasHeight, true, m_canvasWidth, m_canvasHeight);
}

std::string WebGLRenderingContext::toJpegDataURL(float quality)
{
    std::vector<unsigned char> pixels;
    if (!readDrawingBuffer(pixels))
        return {};
    // A JPEG has no alpha: the picture is composed onto black, which premultiplied colours are.
    if (!isOpaque() && (m_contextAttributes & kAttributeUnpremultiplied) != 0)
        premultiply_alpha(pixels.data(), m_canvasWidth, m_canvasHeight);
    // An in-place flip turns the bottom-first rows top-first for the JPEG encoder; the PNG path
    // asks its encoder to flip instead.
    flip_rows(pixels.data(), pixels.data(), size_t(m_canvasWidth) * 4, size_t(m_canvasHeight));
    return encode_jpeg_data_url(pixels.data(), m_canvasWidth, m_canvasHeight, quality);
}

std::string WebGLRenderingContext::toTempFilePathSync(
    GLint x, GLint y, GLsizei width, GLsizei height, int destWidth, int destHeight, bool jpeg, float quality)
{
    if (!begin())
        return {};
    // Non-positive sizes, and more than 2^28 pixels (1 GiB of RGBA8), return an empty path before
    // any buffer is allocated.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28))
        return {};
    // Nothing can be read from an incomplete framebuffer.
    if (platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return {};
    std::string path;
    std::string scriptPath;
    // The host gives two paths: the file-system path written below, and the path handed back to
    // the script.
    if (!WebGLHost::makeTempImageFile(width, height, destWidth, destHeight, jpeg, path, scriptPath))
        return {};
    // Zero-filled, so pixels that readPixelsClipped leaves unread stay transparent black.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    platform::glApi.flush();
    {
        // The scope ends before the file is saved, so the script's alignment and bindings come
        // back before encoding starts.
        PackAlignmentAtMostFour alignment(ownState(), packBufferName());
        ReadBindingScope reading(*this);
        readPixelsClipped(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // On failure, the file is removed and an empty path returned; on success, the script-facing
    // path is returned.
    if (!save_image_file(
            path.c_str(), pixels.data(), width, height, true, destWidth, destHeight, 4, quality, jpeg)) {
        std::remove(path.c_str());
        return {};
    }
    return scriptPath;
}

// ---- Canvas copies ----

void WebGLRenderingContext::copyToTexture(GLuint texture, GLenum target, GLint level, GLenum internalFormat)
{
    // makeCurrent() comes first, and a context without a GL context copies nothing.
    makeCurrent();
    if (!m_glContext)
        return;
    const GLenum bindTarget = GLState::cubeFaceToCubeMap(target);
    // The texture on the active unit is saved and rebound at the end, so the script's binding is
    // unchanged.
    const GLuint previous
        = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), bindTarget);
    GLState::bindTexture(bindTarget, texture);
    // GL copies from a buffer without alpha only into formats without it. A lost context's
    // canvas is transparent black.
    if (m_glContext->parent() && !isOpaque() && !m_contextLost) {
        beginDrawingBufferRead();
        platform::glApi.copyTexImage2D(target, level, internalFormat, 0, 0, m_canvasWidth, m_canvasHeight, 0);
        endDrawingBufferRead();
    } else {
        // Zero-filled, so a lost context uploads transparent black.
        std::vector<unsigned char> pixels(size_t(m_canvasWidth) * size_t(m_canvasHeight) * 4);
        const GLint pack = ownState().packAlignment();
        const GLint unpack = ownState().unpackAlignment();
        // Both alignments above 4 are lowered for the round trip through memory and restored after
        // the upload.
        if (pack > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
        if (unpack > 4)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (!m_contextLost) {
            PackAlignmentAtMostFour unbound(ownState(), packBufferName());
            beginDrawingBufferRead();
            platform::glApi.readPixels(
                0, 0, m_canvasWidth, m_canvasHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            endDrawingBufferRead();
        }
        // Contexts without a parent have their bottom-first rows turned top-first before the
        // upload.
        if (!m_glContext->parent())
            flip_rows(pixels.data(), pixels.data(), size_t(m_canvasWidth) * 4, size_t(m_canvasHeight));
        {
            // The script's unpack buffer is unbound only for the upload, so pixels.data() is read
            // as memory.
            UnpackBufferUnbound unbound(unpackBufferName());
            platform::glApi.texImage2D(target, 0, GL_RGBA, m_canvasWidth, m_canvasHeight, 0, GL_RGBA,
                GL_UNSIGNED_BYTE, pixels.data());
        }
        if (pack > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, pack);
        if (unpack > 4)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    }
    // The copy finishes with the saved binding restored and a flush.
    GLState::bindTexture(bindTarget, previous);
    // The copy is read in other contexts of the share group.
    platform::glApi.flush();
}

// Takes the same two paths as copyToTexture, but writes the canvas at (xOffset, yOffset) into the
// texture's existing storage rather than re-specifying it.
void WebGLRenderingContext::copySubImage(
    GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset)
{
    makeCurrent();
    if (!m_glContext)
        return;
    const GLenum bindTarget = GLState::cubeFaceToCubeMap(target);
    const GLuint previous
        = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), bindTarget);
    GLState::bindTexture(bindTarget, texture);
    // GL copies from a buffer without alpha only into formats without it. A lost context's
    // canvas is transparent black.
    if (m_glContext->parent() && !isOpaque() && !m_contextLost) {
        beginDrawingBufferRead();
        platform::glApi.copyTexSubImage2D(
            target, level, xOffset, yOffset, 0, 0, m_canvasWidth, m_canvasHeight);
        endDrawingBufferRead();
    } else {
        // Zero-filled, so a lost context writes transparent black over the region.
        std::vector<unsigned char> pixels(size_t(m_canvasWidth) * size_t(m_canvasHeight) * 4);
        const GLint pack = ownState().packAlignment();
        const GLint unpack = ownState().unpackAlignment();
        if (pack > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
        if (unpack > 4)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (!m_contextLost) {
            PackAlignmentAtMostFour unbound(ownState(), packBufferName());
            beginDrawingBufferRead();
            platform::glApi.readPixels(
                0, 0, m_canvasWidth, m_canvasHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            endDrawingBufferRead();
        }
        // As in copyToTexture, the rows are flipped only for contexts without a parent.
        if (!m_glContext->parent())
            flip_rows(pixels.data(), pixels.data(), size_t(m_canvasWidth) * 4, size_t(m_canvasHeight));
        {
            UnpackBufferUnbound unbound(unpackBufferName());
            platform::glApi.texSubImage2D(target, 0, xOffset, yOffset, m_canvasWidth, m_canvasHeight, GL_RGBA,
                GL_UNSIGNED_BYTE, pixels.data());
        }
        if (pack > 4)
            GLState::pixelStorei(GL_PACK_ALIGNMENT, pack);
        if (unpack > 4)
            GLState::pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    }
    // The saved binding is restored, then a flush for other contexts of the share group.
    GLState::bindTexture(bindTarget, previous);
    // The copy is read in other contexts of the share group.
    platform::glApi.flush();
}

ObjectRef<WebGLTexture> WebGLRenderingContext::getSnapshotTexture()
{
    makeCurrent();
    if (!m_glContext)
        return {};
    // A texture with no owning context and a fresh GL name; the returned reference is its only
    // owner here.
    auto texture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, GLState::genTexture()));
    // Linear filtering and edge clamping are set while it is bound to unit 0, then that binding is
    // cleared, and copyToTexture binds it again itself.
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, texture->name());
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    copyToTexture(texture->name(), GL_TEXTURE_2D, 0, GL_RGBA);
    // The level size is recorded on the object by hand, since the copy goes straight to GL.
    texture->setLevelSize(GL_TEXTURE_2D, 0, m_canvasWidth, m_canvasHeight);
    // Fixed up unless the buffer already holds premultiplied colour with alpha; an opaque buffer
    // always goes through so its alpha becomes 255.
    if (!holdsPremultipliedAlpha() || isOpaque())
        premultiplySnapshot(texture->name());
    return texture;
}

ObjectRef<WebGLTexture> WebGLRenderingContext::presentedPicture(bool shown)
{
    // With preserveDrawingBuffer, a lost context or no GL context, nothing is cached: shown gets a
    // fresh snapshot, otherwise null.
    if ((m_contextAttributes & kAttributePreserveDrawingBuffer) != 0 || m_contextLost || !m_glContext) {
        m_drawnSincePresent = false;
        return shown ? getSnapshotTexture() : nullptr;
    }
    // Otherwise one snapshot is cached and retaken only on the first call or after drawing since
    // the last one. Retaking it clears the drawing buffer.
    if (m_drawnSincePresent || !m_presentedPicture) {
        m_presentedPicture = getSnapshotTexture();
        m_drawnSincePresent = false;
        makeCurrent();
        clearDrawingBuffer();
    }
    return m_presentedPicture;
}

// Whoever draws a snapshot (a 2D canvas, the screen) takes it as premultiplied colour: a
// drawing buffer without premultipliedAlpha has its alpha multiplied in, one without alpha
// reads as opaque.
void WebGLRenderingContext::premultiplySnapshot(GLuint texture)
{
    const int width = m_canvasWidth;
    const int height = m_canvasHeight;
    // An empty canvas leaves the texture untouched.
    if (width <= 0 || height <= 0)
        return;
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    const GLuint previous = ownState().framebuffer();
    GLuint framebuffer = 0;
    // A temporary framebuffer with the texture as colour attachment 0 makes it readable. The
    // previous framebuffer is rebound and the temporary one deleted before any upload.
    platform::glApi.genFramebuffers(1, &framebuffer);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    platform::glApi.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool readable = platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (readable) {
        PackAlignmentAtMostFour alignment(ownState(), packBufferName());
        platform::glApi.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    GLState::bindFramebuffer(GL_FRAMEBUFFER, previous);
    platform::glApi.deleteFramebuffers(1, &framebuffer);
    // An incomplete temporary framebuffer leaves the texture as it was.
    if (!readable)
        return;
    if (isOpaque()) {
        // Opaque: only each pixel's fourth byte is set to 255, and the colour stays as read.
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    } else {
        premultiply_alpha(pixels.data(), width, height);
    }
    // The active unit's 2D binding and an unpack alignment above 4 are saved around the upload and
    // restored after it.
    const GLuint bound
        = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), GL_TEXTURE_2D);
    const GLint unpack = ownState().unpackAlignment();
    if (unpack > 4)
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    {
        UnpackBufferUnbound unbound(unpackBufferName());
        platform::glApi.texSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    GLState::bindTexture(GL_TEXTURE_2D, bound);
    if (unpack > 4)
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

// ---- Size and drawing buffer ----

void WebGLRenderingContext::resize(int width, int height)
{
    // An unchanged size returns at once, without clearing the buffer.
    if (width == m_canvasWidth && height == m_canvasHeight)
        return;
    // AD-HOC: a side below 1 becomes 1; GL has no empty drawing buffer.
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    // Without a GL context, only the size is stored; no GL storage exists yet to resize.
    if (!m_glContext) {
        m_canvasWidth = width;
        m_canvasHeight = height;
        return;
    }
    const int limit = m_glContext->maxTextureSize();
    // For example, a limit of 4096 turns 5000x300 into 4096x300, with a warning.
    if (limit > 0 && (width > limit || height > limit)) {
        logPrint(LOG_WARNING, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", width,
            height, limit);
        width = std::min(width, limit);
        height = std::min(height, limit);
    }
    // The stored size is the clamped one, which the storage calls below read.
    m_canvasWidth = width;
    m_canvasHeight = height;
    // The picture shown last is of the old size: the canvas shows its cleared buffer now.
    m_shownPicture = nullptr;
    // A context with a parent resizes its GL context's own storage and attachments in place; any
    // other context calls chooseDrawingBuffer instead.
    if (m_glContext->parent()) {
        makeCurrent();
        // The GL context's own framebuffer takes the new storage; the multisampled one follows.
        if (m_msaaFramebuffer)
            m_defaultFramebuffer = m_resolveFramebuffer;
        // After setSize, the colour texture is re-specified at the new size and attached to
        // m_defaultFramebuffer.
        m_glContext->setSize(width, height);
        attachDrawingBufferTexture();
        // The stencil storage is attached to the context's own framebuffer.
        const GLuint bound = ownState().framebuffer();
        // Bound only around the stencil resize, then the script's framebuffer comes back.
        if (bound != m_defaultFramebuffer)
            GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
        m_glContext->resizeStencilBuffer(width, height);
        if (bound != m_defaultFramebuffer)
            GLState::bindFramebuffer(GL_FRAMEBUFFER, bound);
        // The renderbuffer binding is the script's.
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer ? m_renderbuffer->name() : 0);
        attachChildDepthBuffer();
        setUpMultisample();
    } else {
        chooseDrawingBuffer();
    }
    // A resized canvas starts from a cleared drawing buffer, as in a browser.
    makeCurrent();
    // Made current again before the clear, since both branches above may leave another binding
    // state.
    clearDrawingBuffer();
}

void WebGLRenderingContext::attachDrawingBufferTexture()
{
    // Does nothing without a drawing-buffer texture or when no context can be made current.
    if (!m_drawingBufferTexture || !begin())
        return;
    // AD-HOC: the script's texture and framebuffer bindings survive a resize.
    WebGLTexture* previousTexture
        = WebGLTextureBindings::textureObject(ownState().activeUnit(), GL_TEXTURE_2D);
    // keep holds a reference, so the script's texture stays alive while the binding is switched
    // away from it.
    ObjectRef<WebGLTexture> keep(previousTexture);
    const GLuint previousName
        = GLState::getTextureBinding(static_cast<GLenum>(ownState().activeUnit()), GL_TEXTURE_2D);
    const GLuint bound = ownState().framebuffer();

    // Bound through the context's own bindTexture, so its tracked binding follows GL's.
    bindTexture(GL_TEXTURE_2D, m_drawingBufferTexture.get());
    // A script's PIXEL_UNPACK_BUFFER would make the null pixels an offset into it.
    ObjectRef<WebGLBuffer> unpack = m_otherBuffers[3];
    // m_otherBuffers[3] is the script's unpack buffer. Both the tracked slot and GL's binding are
    // cleared for the null-data upload and put back after it.
    if (unpack) {
        m_otherBuffers[3] = nullptr;
        platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    // Without alpha the buffer has none: it reads back opaque and blending sees a destination
    // alpha of 1.
    const GLenum format = isOpaque() ? GL_RGB : GL_RGBA;
    // Null data gives storage of the canvas size with no pixels uploaded.
    texImage2DChecked(
        GL_TEXTURE_2D, 0, format, m_canvasWidth, m_canvasHeight, 0, format, GL_UNSIGNED_BYTE, nullptr);
    if (unpack) {
        platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack->name());
        m_otherBuffers[3] = unpack;
    }
    // The attachment goes on m_defaultFramebuffer, which is bound only for it.
    if (bound != m_defaultFramebuffer)
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    platform::glApi.framebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_drawingBufferTexture->name(), 0);
    if (bound != m_defaultFramebuffer)
        GLState::bindFramebuffer(GL_FRAMEBUFFER, bound);

    // With no tracked texture object, the raw GL name saved earlier is rebound, which covers a
    // binding the context has no object for.
    if (previousTexture) {
        bindTexture(GL_TEXTURE_2D, previousTexture);
    } else {
        WebGLTextureBindings::bindTextureObject(GL_TEXTURE_2D, nullptr);
        GLState::bindTexture(GL_TEXTURE_2D, previousName);
    }
}

} // namespace vesko
