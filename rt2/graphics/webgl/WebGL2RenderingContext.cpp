// The WebGL 2 context: its creation, its parameters, and the uniform and vertex-attribute calls
// it adds. The other areas are in WebGL2Buffers.cpp, WebGL2Textures.cpp, WebGL2Framebuffers.cpp
// and WebGL2Queries.cpp.

#include "rt2/graphics/webgl/WebGL2RenderingContext.h"

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

// A script null; getParameter returns it when begin() fails, before any GL query is made.
ScriptValue nullValue()
{
    return ScriptValue::fromObject(nullptr);
}

// Goes through double, so a 64-bit value above 2^53 comes back rounded to the nearest double.
ScriptValue int64Value(GLint64 value)
{
    return ScriptValue::fromNumber(static_cast<double>(value));
}

} // namespace

// The 2 passed to the base constructor is the WebGL version; the other arguments go through
// unchanged.
WebGL2RenderingContext::WebGL2RenderingContext(
    HTMLCanvasElement* canvas, int contextAttributes, int width, int height)
    : WebGLRenderingContext(canvas, contextAttributes, 2, width, height)
{
}

void WebGL2RenderingContext::registerCanvasFactory()
{
    // The factory passes only the canvas and the attributes, so a context made here starts at the
    // constructor's default size of 1 x 1.
    HTMLCanvasElement::setContextFactory(
        Type::WebGL2, [](HTMLCanvasElement* canvas, int attributes) -> RenderingContext* {
            return new WebGL2RenderingContext(canvas, attributes);
        });
}

// ---- Parameters ----

// https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.2: the parameters WebGL 2 adds, with
// the types it gives them; the rest are WebGL 1's.
ScriptValue WebGL2RenderingContext::getParameter(GLenum pname)
{
    if (!begin())
        return nullValue();
    // Only the names WebGL 2 adds or retypes are answered here; a name this switch does not return
    // for falls out of it and reaches the WebGL 1 getParameter at the end.
    switch (pname) {
    case GL_MAX_3D_TEXTURE_SIZE:
    case GL_MAX_ARRAY_TEXTURE_LAYERS:
    case GL_MAX_COLOR_ATTACHMENTS:
    case GL_MAX_COMBINED_UNIFORM_BLOCKS:
    case GL_MAX_DRAW_BUFFERS:
    case GL_MAX_ELEMENTS_INDICES:
    case GL_MAX_ELEMENTS_VERTICES:
    case GL_MAX_FRAGMENT_INPUT_COMPONENTS:
    case GL_MAX_FRAGMENT_UNIFORM_BLOCKS:
    case GL_MAX_FRAGMENT_UNIFORM_COMPONENTS:
    case GL_MAX_PROGRAM_TEXEL_OFFSET:
    case GL_MAX_SAMPLES:
    case GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS:
    case GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS:
    case GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS:
    case GL_MAX_UNIFORM_BUFFER_BINDINGS:
    case GL_MAX_VARYING_COMPONENTS:
    case GL_MAX_VERTEX_OUTPUT_COMPONENTS:
    case GL_MAX_VERTEX_UNIFORM_BLOCKS:
    case GL_MAX_VERTEX_UNIFORM_COMPONENTS:
    case GL_MIN_PROGRAM_TEXEL_OFFSET:
    case GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT: {
        // Each of these limits is one GLint read straight from GL and returned as a number.
        GLint value = 0;
        platform::glApi.getIntegerv(pname, &value);
        return ScriptValue::fromNumber(value);
    }
    case GL_MAX_ELEMENT_INDEX:
    case GL_MAX_SERVER_WAIT_TIMEOUT:
    case GL_MAX_UNIFORM_BLOCK_SIZE:
    case GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS:
    case GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS: {
        // These limits are read as 64-bit values, since they can exceed a GLint, and returned
        // through int64Value.
        GLint64 value = 0;
        platform::glApi.getInteger64v(pname, &value);
        // WebGL 2.0 section 5.x: a server wait never lasts longer than 0 here.
        if (pname == GL_MAX_SERVER_WAIT_TIMEOUT)
            value = 0;
        return int64Value(value);
    }
    case GL_MAX_TEXTURE_LOD_BIAS: {
        GLfloat value = 0;
        platform::glApi.getFloatv(pname, &value);
        return ScriptValue::fromNumber(value);
    }
    case 0x9247: // MAX_CLIENT_WAIT_TIMEOUT_WEBGL: a script never waits.
        return ScriptValue::fromNumber(0);
    case 0x8E28: // TIMESTAMP_EXT
    case 0x8FBB: { // GPU_DISJOINT_EXT
        // Without the extension enabled the switch breaks, so the WebGL 1 getParameter decides
        // what these names give.
        if (!extensionEnabled(WebGLExtensionRegistry::kDisjointTimerQueryWebGL2))
            break;
        GLint64 value = 0;
        platform::glApi.getInteger64v(pname, &value);
        // GPU_DISJOINT_EXT is reported as a boolean and TIMESTAMP_EXT as a number, from the same
        // 64-bit query.
        return pname == 0x8FBB ? ScriptValue::fromBool(value != 0) : int64Value(value);
    }
    case GL_RASTERIZER_DISCARD:
    case GL_TRANSFORM_FEEDBACK_ACTIVE:
    case GL_TRANSFORM_FEEDBACK_PAUSED: {
        // Transform feedback's activity comes from the context's own flags, which
        // feedbackCapturing also reads, not from GL; only RASTERIZER_DISCARD is asked of GL.
        if (pname == GL_TRANSFORM_FEEDBACK_ACTIVE)
            return ScriptValue::fromBool(m_feedbackActive);
        if (pname == GL_TRANSFORM_FEEDBACK_PAUSED)
            return ScriptValue::fromBool(m_feedbackPaused);
        GLboolean value = GL_FALSE;
        platform::glApi.getBooleanv(pname, &value);
        return ScriptValue::fromBool(value != GL_FALSE);
    }
    case GL_FRAGMENT_SHADER_DERIVATIVE_HINT:
        // Answered from the hint the context keeps, with no GL query.
        return ScriptValue::fromNumber(m_derivativeHint);
    case GL_READ_BUFFER: {
        // With no read framebuffer bound, the answer is the drawing buffer's read buffer, BACK or
        // NONE.
        if (!m_readFramebuffer)
            return ScriptValue::fromNumber(m_backReadBuffer);
        return ScriptValue::fromNumber(m_readFramebuffer->readBuffer());
    }
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_IMAGE_HEIGHT:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_IMAGES:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_PIXELS:
    case GL_PACK_SKIP_ROWS:
        // texFromSource reads slots 1 to 4 of m_pixelStore directly as image height, skip pixels,
        // skip rows and skip images, so pixelStoreIndex must keep those names in those slots.
        return ScriptValue::fromNumber(m_pixelStore[pixelStoreIndex(pname)]);
    case GL_COPY_READ_BUFFER_BINDING:
        // m_otherBuffers is indexed by target: 0 copy read, 1 copy write, 2 pixel pack, 3 pixel
        // unpack, 4 transform feedback, 5 uniform; pixelPackBuffer and pixelUnpackBuffer rely on
        // slots 2 and 3.
        return ScriptValue::fromObject(m_otherBuffers[0].get());
    case GL_COPY_WRITE_BUFFER_BINDING:
        return ScriptValue::fromObject(m_otherBuffers[1].get());
    case GL_PIXEL_PACK_BUFFER_BINDING:
        return ScriptValue::fromObject(m_otherBuffers[2].get());
    case GL_PIXEL_UNPACK_BUFFER_BINDING:
        return ScriptValue::fromObject(m_otherBuffers[3].get());
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING:
        return ScriptValue::fromObject(m_otherBuffers[4].get());
    case GL_UNIFORM_BUFFER_BINDING:
        return ScriptValue::fromObject(m_otherBuffers[5].get());
    case GL_DRAW_FRAMEBUFFER_BINDING:
        // The draw framebuffer binding is m_framebuffer, the same member the DRAW_BUFFERi case
        // below reads.
        return ScriptValue::fromObject(m_framebuffer.get());
    case GL_READ_FRAMEBUFFER_BINDING:
        return ScriptValue::fromObject(m_readFramebuffer.get());
    case GL_VERTEX_ARRAY_BINDING:
        return ScriptValue::fromObject(m_vertexArray.get());
    case GL_TRANSFORM_FEEDBACK_BINDING:
        return ScriptValue::fromObject(m_transformFeedback.get());
    case GL_SAMPLER_BINDING: {
        // A unit at or beyond m_samplerUnits' size answers null rather than indexing past the
        // vector.
        const auto unit = static_cast<size_t>(ownState().activeUnit());
        return ScriptValue::fromObject(unit < m_samplerUnits.size() ? m_samplerUnits[unit].get() : nullptr);
    }
    case GL_TEXTURE_BINDING_3D:
        // Looked up by the active unit and the target, so the answer changes with activeTexture.
        return ScriptValue::fromObject(
            WebGLTextureBindings::textureObject(ownState().activeUnit(), GL_TEXTURE_3D));
    case GL_TEXTURE_BINDING_2D_ARRAY:
        return ScriptValue::fromObject(
            WebGLTextureBindings::textureObject(ownState().activeUnit(), GL_TEXTURE_2D_ARRAY));
    case GL_VERSION:
        // The driver's version string is wrapped, giving "WebGL 2.0 (" + GL's string + ")".
        return ScriptValue::fromString(
            "WebGL 2.0 (" + std::string(reinterpret_cast<const char*>(GLState::getString(GL_VERSION))) + ")");
    case GL_SHADING_LANGUAGE_VERSION:
        return ScriptValue::fromString("WebGL GLSL ES 3.00 ("
            + std::string(reinterpret_cast<const char*>(GLState::getString(GL_SHADING_LANGUAGE_VERSION)))
            + ")");
    default:
        // DRAW_BUFFERi is accepted for i below maxDrawBuffers(): with 4, DRAW_BUFFER0 to
        // DRAW_BUFFER3 match, and DRAW_BUFFER2 gives i = 2.
        if (pname >= GL_DRAW_BUFFER0 && pname < GL_DRAW_BUFFER0 + static_cast<GLenum>(maxDrawBuffers())) {
            const size_t i = pname - GL_DRAW_BUFFER0;
            // With the drawing buffer bound, only buffer 0 has a value of its own; every other i
            // reports NONE.
            if (!m_framebuffer)
                return ScriptValue::fromNumber(i == 0 ? m_backDrawBuffer : GLenum(GL_NONE));
            return ScriptValue::fromNumber(m_framebuffer->drawBuffer(i));
        }
        // WebGL 1's parameters that are extensions there answer in WebGL 2 without them.
        break;
    }
    return WebGLRenderingContext::getParameter(pname);
}

// ---- Uniforms ----

void WebGL2RenderingContext::uniformui(int size, GLint location, const GLuint* values)
{
    // Location -1 is ignored with no error and no GL call.
    if (!begin() || location == -1)
        return;
    // Sizes 1 to 3 pick their call; any other size falls to the four-component call, which reads
    // four values.
    switch (size) {
    case 1:
        // The change is noted before each GL uniform call.
        GLState::noteUniformChange();
        platform::glApi.uniform1ui(location, values[0]);
        break;
    case 2:
        GLState::noteUniformChange();
        platform::glApi.uniform2ui(location, values[0], values[1]);
        break;
    case 3:
        GLState::noteUniformChange();
        platform::glApi.uniform3ui(location, values[0], values[1], values[2]);
        break;
    default:
        GLState::noteUniformChange();
        platform::glApi.uniform4ui(location, values[0], values[1], values[2], values[3]);
        break;
    }
}

void WebGL2RenderingContext::uniformuiv(int size, GLint location, const GLuint* data, size_t n)
{
    if (!begin())
        return;
    // checkUniformArray validates n against the component size; the count is then n / size, so n =
    // 6 with size 2 gives 3 vectors.
    if (!checkUniformArray("uniformuiv", location, n, static_cast<size_t>(size)))
        return;
    const auto count = static_cast<GLsizei>(n / static_cast<size_t>(size));
    switch (size) {
    case 1:
        GLState::noteUniformChange();
        platform::glApi.uniform1uiv(location, count, data);
        break;
    case 2:
        GLState::noteUniformChange();
        platform::glApi.uniform2uiv(location, count, data);
        break;
    case 3:
        GLState::noteUniformChange();
        platform::glApi.uniform3uiv(location, count, data);
        break;
    default:
        GLState::noteUniformChange();
        platform::glApi.uniform4uiv(location, count, data);
        break;
    }
}

void WebGL2RenderingContext::uniformMatrixNxMfv(
    int columns, int rows, GLint location, bool transpose, const GLfloat* data, size_t n)
{
    if (!begin())
        return;
    // Components per matrix, e.g. 2 columns x 3 rows = 6; n = 12 then gives a count of 2.
    const auto elements = static_cast<size_t>(columns * rows);
    if (!checkUniformArray("uniformMatrixfv", location, n, elements))
        return;
    const auto count = static_cast<GLsizei>(n / elements);
    const GLboolean t = transpose ? GL_TRUE : GL_FALSE;
    // The key is columns * 10 + rows, so 3 columns and 4 rows give 34, uniformMatrix3x4fv. A
    // square or other shape reaches default after checkUniformArray has passed, and nothing is
    // called or reported.
    switch (columns * 10 + rows) {
    case 23:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix2x3fv(location, count, t, data);
        break;
    case 24:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix2x4fv(location, count, t, data);
        break;
    case 32:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix3x2fv(location, count, t, data);
        break;
    case 34:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix3x4fv(location, count, t, data);
        break;
    case 42:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix4x2fv(location, count, t, data);
        break;
    case 43:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix4x3fv(location, count, t, data);
        break;
    default:
        break;
    }
}

GLint WebGL2RenderingContext::getFragDataLocation(WebGLProgram* program, const std::string& name)
{
    // When the program check fails, -1 is returned.
    if (!checkProgram("getFragDataLocation", program))
        return -1;
    // An unlinked program reports INVALID_OPERATION and answers -1.
    if (!program->isLinked()) {
        reportError("getFragDataLocation", GL_INVALID_OPERATION, "program not linked");
        return -1;
    }
    // Names beginning "webgl_" or "_webgl_" answer -1 without asking GL and without an error; a
    // name shorter than the prefix compares unequal and goes on to GL.
    if (name.compare(0, 6, "webgl_") == 0 || name.compare(0, 7, "_webgl_") == 0)
        return -1;
    // GL's location is returned as is, including its own -1.
    return platform::glApi.getFragDataLocation(program->name(), name.c_str());
}

// ---- Vertex attributes ----

void WebGL2RenderingContext::vertexAttribI4i(GLuint index, GLint x, GLint y, GLint z, GLint w)
{
    if (!begin())
        return;
    // attribRecord gives nothing for an index out of range; the call then reports INVALID_VALUE
    // and GL is not called.
    if (!attribRecord(index)) {
        reportError("vertexAttribI4i", GL_INVALID_VALUE, "index out of range");
        return;
    }
    platform::glApi.vertexAttribI4i(index, x, y, z, w);
    // The current attribute's type is recorded only after the GL call succeeds in being made;
    // vertexAttribI4ui records UNSIGNED_INT the same way.
    setCurrentAttribType(index, GL_INT);
}

void WebGL2RenderingContext::vertexAttribI4ui(GLuint index, GLuint x, GLuint y, GLuint z, GLuint w)
{
    if (!begin())
        return;
    if (!attribRecord(index)) {
        reportError("vertexAttribI4ui", GL_INVALID_VALUE, "index out of range");
        return;
    }
    platform::glApi.vertexAttribI4ui(index, x, y, z, w);
    setCurrentAttribType(index, GL_UNSIGNED_INT);
}

void WebGL2RenderingContext::vertexAttribIPointer(
    GLuint index, GLint size, GLenum type, GLsizei stride, int64_t offset)
{
    // This call makes no check of its own; everything is left to recordAttribPointer, which gets
    // this call's name for its errors.
    recordAttribPointer("vertexAttribIPointer", index, size, type, false, true, stride, offset);
}

void WebGL2RenderingContext::drawRangeElements(
    GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    // start equal to end is allowed; only end below start is refused, and neither bound is used
    // after this check.
    if (end < start) {
        reportError("drawRangeElements", GL_INVALID_VALUE, "end < start");
        return;
    }
    // The range only hints: the indices themselves are what is checked.
    drawElements(mode, count, type, offset);
}

} // namespace vesko
