/*
 * Keeps an in-memory mirror of GL context state. Each wrapper makes the GL call through
 * platform::glApi and then writes the new value into the mirror that is current (s_current). When
 * no mirror is current, the call still reaches GL but nothing is recorded. makeCurrent switches
 * mirrors and can push the incoming mirror's state onto GL, mostly skipping values that match the
 * outgoing mirror. Draw calls are counted per frame. After enough draws that follow uniform
 * changes, a fence sync is inserted, and once too many fences are pending the code waits on the
 * oldest. initVertexAttribs must run after construction, while a context exists, before any vertex
 * attribute state is recorded or replayed.
 */
#include "rt2/graphics/gl/GLState.h"

#include <cstring>
#include <vector>

#include "platform/gl/GLApi.h"

namespace vesko {

namespace {

// This pointer is shared by every GLState. All record helpers write through it, and a null value
// turns recording off.
GLState* s_current = nullptr;
// Draws since the last endFrameDrawCalls or resetDrawCalls. endFrameDrawCalls moves the value to
// s_lastFrameDrawCalls.
unsigned s_drawCalls = 0;
unsigned s_lastFrameDrawCalls = 0;
// Whether a uniform was set since the last draw, and the draws that followed one since the last
// fence (see GLState::noteUniformChange).
bool s_uniformsChanged = false;
unsigned s_drawsAfterUniforms = 0;

// The position of each capability in this table is its index into m_capabilities. capabilityIndex
// and capabilityAt convert between the two, so reordering the table changes what every stored flag
// means.
constexpr GLenum kCapabilities[GLState::kCapabilityCount] = {
    GL_BLEND,
    GL_CULL_FACE,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_POLYGON_OFFSET_FILL,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
};

// The position of each target is its index into TextureUnit::names. Cube-map faces are not listed,
// so callers map them to GL_TEXTURE_CUBE_MAP first.
constexpr GLenum kTextureTargets[GLState::kTextureTargetCount] = {
    GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP,
    GL_TEXTURE_3D_TARGET,
    GL_TEXTURE_2D_ARRAY_TARGET,
};

platform::GLApi& gl()
{
    return platform::glApi;
}

} // namespace

// GL starts with dithering enabled, so the mirror records it as on. The unit count is queried from
// GL and needs a live context. A zero or failed query falls back to 1, so
// m_textureUnits[m_activeUnit] at unit 0 is always allocated. Vertex attributes are not allocated
// here; their count stays 0 until initVertexAttribs runs.
GLState::GLState()
{
    m_capabilities[capabilityIndex(GL_DITHER)] = true;
    GLint units = 0;
    gl().getIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    m_textureUnitCount = units > 0 ? units : 1;
    m_textureUnits = std::make_unique<TextureUnit[]>(m_textureUnitCount);
}

// Only the current mirror deletes its pending fences and clears s_current, so the wrappers stop
// writing into this object once it is gone.
GLState::~GLState()
{
    if (s_current == this) {
        for (GLsync fence : m_drawFences)
            gl().deleteSync(fence);
        s_current = nullptr;
    }
}

// Until this runs, m_vertexAttribCount is 0. The attribute wrappers then record nothing and
// applyDifferences replays no pointers. A non-positive query result gives an empty array.
void GLState::initVertexAttribs()
{
    GLint count = 0;
    gl().getIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    m_vertexAttribCount = count > 0 ? count : 0;
    m_vertexAttribs = std::make_unique<VertexAttrib[]>(m_vertexAttribCount);
}

// When the mirror is already current, nothing happens, so a mirror is never compared against
// itself. Passing false only moves the pointer: the caller vouches that GL already matches this
// mirror. A null s_current leads to a full apply.
void GLState::makeCurrent(bool applyDifferences)
{
    if (s_current == this)
        return;
    if (applyDifferences)
        GLState::applyDifferences(*this, s_current);
    s_current = this;
}

GLState* GLState::current()
{
    return s_current;
}

// Buffer, framebuffer and renderbuffer bindings and the program are sent every time. Most other
// state is sent only when it differs from previous. A null previous sends everything.
void GLState::applyDifferences(const GLState& next, const GLState* previous)
{
    auto& api = gl();
    api.bindBuffer(GL_ARRAY_BUFFER, next.m_arrayBuffer);
    api.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, next.m_elementArrayBuffer);
    api.bindFramebuffer(GL_FRAMEBUFFER, next.m_framebuffer);
    api.bindRenderbuffer(GL_RENDERBUFFER, next.m_renderbuffer);

    // Texture units: a unit is touched only when it has a binding the previous state lacks.
    int lastActive = previous ? previous->m_activeUnit : -1;
    // Only units below m_unitsInUse are visited, which means every unit ever made active in next.
    for (int unit = 0; unit < next.m_unitsInUse; ++unit) {
        const TextureUnit& wanted = next.m_textureUnits[unit];
        // A previous mirror with fewer units gives no comparison, so every nonzero binding on this
        // unit counts as a difference.
        const TextureUnit* had
            = previous && unit < previous->m_textureUnitCount ? &previous->m_textureUnits[unit] : nullptr;
        bool differs = false;
        for (int t = 0; t < kTextureTargetCount; ++t) {
            // Only nonzero names count as differences or get bound. A zero in next means there is
            // nothing to bind.
            if (wanted.names[t] != 0 && (!had || had->names[t] != wanted.names[t]))
                differs = true;
        }
        if (!differs)
            continue;
        // Once any target on the unit differs, all of the unit's nonzero targets are bound again
        // under that unit.
        api.activeTexture(GL_TEXTURE0 + unit);
        lastActive = unit;
        for (int t = 0; t < kTextureTargetCount; ++t) {
            if (wanted.names[t] != 0)
                api.bindTexture(kTextureTargets[t], wanted.names[t]);
        }
    }
    // Leaves GL on next's active unit, so later bindTexture calls are recorded into the unit GL
    // actually has active.
    if (lastActive != next.m_activeUnit)
        api.activeTexture(GL_TEXTURE0 + next.m_activeUnit);

    api.useProgram(next.m_program);

    for (int i = 0; i < kCapabilityCount; ++i) {
        bool on = next.m_capabilities[i];
        if (previous && previous->m_capabilities[i] == on)
            continue;
        if (on)
            api.enable(kCapabilities[i]);
        else
            api.disable(kCapabilities[i]);
    }

    // A single call sets all four factors, so a change in any one of them sends all four.
    if (!previous || previous->m_blendSrcRGB != next.m_blendSrcRGB
        || previous->m_blendDstRGB != next.m_blendDstRGB || previous->m_blendSrcAlpha != next.m_blendSrcAlpha
        || previous->m_blendDstAlpha != next.m_blendDstAlpha) {
        api.blendFuncSeparate(
            next.m_blendSrcRGB, next.m_blendDstRGB, next.m_blendSrcAlpha, next.m_blendDstAlpha);
    }

    // Index 0 is the front face and index 1 the back face, matching stencilFaces.
    constexpr GLenum kFaces[2] = { GL_FRONT, GL_BACK };
    for (int f = 0; f < 2; ++f) {
        const StencilFace& s = next.m_stencil[f];
        const StencilFace* p = previous ? &previous->m_stencil[f] : nullptr;
        if (!p || p->func != s.func || p->ref != s.ref || p->valueMask != s.valueMask)
            api.stencilFuncSeparate(kFaces[f], s.func, s.ref, s.valueMask);
    }
    for (int f = 0; f < 2; ++f) {
        if (!previous || previous->m_stencil[f].writeMask != next.m_stencil[f].writeMask)
            api.stencilMaskSeparate(kFaces[f], next.m_stencil[f].writeMask);
    }
    for (int f = 0; f < 2; ++f) {
        const StencilFace& s = next.m_stencil[f];
        const StencilFace* p = previous ? &previous->m_stencil[f] : nullptr;
        if (!p || p->fail != s.fail || p->depthFail != s.depthFail || p->depthPass != s.depthPass)
            api.stencilOpSeparate(kFaces[f], s.fail, s.depthFail, s.depthPass);
    }

    // Compares the floats byte by byte. For example, 0.0 and -0.0 count as different and trigger a
    // call.
    if (!previous
        || std::memcmp(previous->m_clearColor.data(), next.m_clearColor.data(), sizeof next.m_clearColor))
        api.clearColor(
            next.m_clearColor[0], next.m_clearColor[1], next.m_clearColor[2], next.m_clearColor[3]);
    if (!previous || previous->m_colorMask != next.m_colorMask)
        api.colorMask(next.m_colorMask[0], next.m_colorMask[1], next.m_colorMask[2], next.m_colorMask[3]);

    // The scissor box and viewport are sent whenever they are set, whatever previous holds. An
    // unset box leaves GL's current value.
    if (next.m_scissorBox.isSet())
        api.scissor(
            next.m_scissorBox.x, next.m_scissorBox.y, next.m_scissorBox.width, next.m_scissorBox.height);
    if (next.m_viewport.isSet())
        api.viewport(next.m_viewport.x, next.m_viewport.y, next.m_viewport.width, next.m_viewport.height);

    if (!previous || previous->m_cullFaceMode != next.m_cullFaceMode)
        api.cullFace(next.m_cullFaceMode);
    if (!previous || previous->m_frontFace != next.m_frontFace)
        api.frontFace(next.m_frontFace);
    if (!previous || previous->m_packAlignment != next.m_packAlignment)
        api.pixelStorei(GL_PACK_ALIGNMENT, next.m_packAlignment);
    if (!previous || previous->m_unpackAlignment != next.m_unpackAlignment)
        api.pixelStorei(GL_UNPACK_ALIGNMENT, next.m_unpackAlignment);

    // Each pointer is set again with the buffer it refers to bound (with another one, or none,
    // GL would read another buffer or take the offset for a client-memory address); the
    // mirror's array buffer is bound again afterwards.
    GLuint bound = next.m_arrayBuffer;
    // Enabled attributes are always replayed in full, whether or not they differ from previous.
    for (int k = 0; k < next.m_vertexAttribCount; ++k) {
        const VertexAttrib& a = next.m_vertexAttribs[k];
        if (a.enabled) {
            if (a.buffer != bound) {
                api.bindBuffer(GL_ARRAY_BUFFER, a.buffer);
                bound = a.buffer;
            }
            api.enableVertexAttribArray(k);
            if (a.integer)
                api.vertexAttribIPointer(k, a.size, a.type, a.stride, a.pointer);
            else
                api.vertexAttribPointer(k, a.size, a.type, a.normalized, a.stride, a.pointer);
        } else if (!previous || (k < previous->m_vertexAttribCount && previous->m_vertexAttribs[k].enabled)) {
            // An attribute is disabled only when there is no previous mirror or previous had it
            // enabled. Indices beyond previous's count are left alone.
            api.disableVertexAttribArray(k);
        }
    }
    if (bound != next.m_arrayBuffer)
        api.bindBuffer(GL_ARRAY_BUFFER, next.m_arrayBuffer);
}

// Linear search over the table. Unknown capabilities give -1, which every caller checks before
// indexing.
int GLState::capabilityIndex(GLenum cap)
{
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (kCapabilities[i] == cap)
            return i;
    }
    return -1;
}

// An out-of-range index gives 0 rather than a capability.
GLenum GLState::capabilityAt(int index)
{
    return index >= 0 && index < kCapabilityCount ? kCapabilities[index] : 0;
}

// A capability the table lacks reports false instead of being queried from GL.
bool GLState::isEnabled(GLenum cap) const
{
    int index = capabilityIndex(cap);
    return index >= 0 && m_capabilities[index];
}

// Matches the target exactly. Callers that may get a cube-map face map it through
// cubeFaceToCubeMap first, as getTextureBinding does.
int GLState::textureTargetIndex(GLenum target)
{
    for (int i = 0; i < kTextureTargetCount; ++i) {
        if (kTextureTargets[i] == target)
            return i;
    }
    return -1;
}

// Returns the first StencilFace and how many consecutive entries the call covers.
// GL_FRONT_AND_BACK covers both, giving count 2. Any other value gives count 0 and null, so the
// callers' loops do nothing.
GLState::StencilFace* GLState::stencilFaces(GLenum face, int& count)
{
    count = 1;
    switch (face) {
    case GL_FRONT:
        return &m_stencil[0];
    case GL_BACK:
        return &m_stencil[1];
    case GL_FRONT_AND_BACK:
        count = 2;
        return &m_stencil[0];
    default:
        count = 0;
        return nullptr;
    }
}

// The record helpers only update the current mirror and make no GL call. Unknown capabilities are
// ignored.
void GLState::recordCapability(GLenum cap, bool on)
{
    int index = capabilityIndex(cap);
    if (s_current && index >= 0)
        s_current->m_capabilities[index] = on;
}

void GLState::recordBlendFunc(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (!s_current)
        return;
    s_current->m_blendSrcRGB = srcRGB;
    s_current->m_blendDstRGB = dstRGB;
    s_current->m_blendSrcAlpha = srcAlpha;
    s_current->m_blendDstAlpha = dstAlpha;
}

void GLState::recordColorMask(const std::array<bool, 4>& mask)
{
    if (s_current)
        s_current->m_colorMask = mask;
}

// stencilFunc calls this with GL_FRONT_AND_BACK, so one call updates both faces.
void GLState::recordStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    if (!s_current)
        return;
    int count = 0;
    StencilFace* faces = s_current->stencilFaces(face, count);
    for (int i = 0; i < count; ++i) {
        faces[i].func = func;
        faces[i].ref = ref;
        faces[i].valueMask = mask;
    }
}

void GLState::recordStencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    if (!s_current)
        return;
    int count = 0;
    StencilFace* faces = s_current->stencilFaces(face, count);
    for (int i = 0; i < count; ++i) {
        faces[i].fail = fail;
        faces[i].depthFail = zfail;
        faces[i].depthPass = zpass;
    }
}

// Writes into the slot of the mirror's active unit. Cube-map faces do not map to a target index
// and are not recorded.
void GLState::recordTextureBinding(GLenum target, GLuint name)
{
    int index = textureTargetIndex(target);
    if (s_current && index >= 0)
        s_current->m_textureUnits[s_current->m_activeUnit].names[index] = name;
}

// Relies on GL defining the six face enums as consecutive values, from POSITIVE_X to NEGATIVE_Z.
GLenum GLState::cubeFaceToCubeMap(GLenum target)
{
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return GL_TEXTURE_CUBE_MAP;
    return target;
}

// Reads the mirror only and never queries GL. The unit may be given as GL_TEXTURE0+n or as plain
// n; both resolve to index n. An unknown unit or target returns 0, the same as nothing bound.
GLuint GLState::getTextureBinding(GLenum unit, GLenum target)
{
    if (!s_current)
        return 0;
    GLenum index = unit >= GL_TEXTURE0 ? unit - GL_TEXTURE0 : unit;
    int targetIndex = textureTargetIndex(cubeFaceToCubeMap(target));
    if (index >= static_cast<GLenum>(s_current->m_textureUnitCount) || targetIndex < 0)
        return 0;
    return s_current->m_textureUnits[index].names[targetIndex];
}

// GL gets the call even when it is not recorded. m_unitsInUse only grows. Example: GL_TEXTURE0+4
// on a fresh mirror gives m_activeUnit 4 and m_unitsInUse 5.
void GLState::activeTexture(GLenum texture)
{
    gl().activeTexture(texture);
    if (!s_current || texture < GL_TEXTURE0)
        return;
    GLenum unit = texture - GL_TEXTURE0;
    if (unit >= static_cast<GLenum>(s_current->m_textureUnitCount))
        return;
    s_current->m_activeUnit = static_cast<int>(unit);
    if (s_current->m_unitsInUse < s_current->m_activeUnit + 1)
        s_current->m_unitsInUse = s_current->m_activeUnit + 1;
}

void GLState::bindTexture(GLenum target, GLuint name)
{
    gl().bindTexture(target, name);
    recordTextureBinding(target, name);
}

// Only the array and element-array targets are recorded. Other targets pass straight through to
// GL.
void GLState::bindBuffer(GLenum target, GLuint name)
{
    gl().bindBuffer(target, name);
    if (!s_current)
        return;
    if (target == GL_ARRAY_BUFFER)
        s_current->m_arrayBuffer = name;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_current->m_elementArrayBuffer = name;
}

// The name is recorded whatever target is passed.
void GLState::bindFramebuffer(GLenum target, GLuint name)
{
    gl().bindFramebuffer(target, name);
    if (s_current)
        s_current->m_framebuffer = name;
}

void GLState::bindRenderbuffer(GLenum target, GLuint name)
{
    gl().bindRenderbuffer(target, name);
    if (s_current)
        s_current->m_renderbuffer = name;
}

void GLState::useProgram(GLuint program)
{
    gl().useProgram(program);
    if (s_current)
        s_current->m_program = program;
}

// Name 0 is skipped because it already means unbound. The recorded array, element and attribute
// bindings are all cleared, so applyDifferences does not bind the name again.
void GLState::deleteBuffer(GLuint name)
{
    gl().deleteBuffers(1, &name);
    if (!s_current || name == 0)
        return;
    if (s_current->m_arrayBuffer == name)
        s_current->m_arrayBuffer = 0;
    if (s_current->m_elementArrayBuffer == name)
        s_current->m_elementArrayBuffer = 0;
    // GL detaches the buffer from the current context's attributes as well.
    for (int k = 0; k < s_current->m_vertexAttribCount; ++k)
        if (s_current->m_vertexAttribs[k].buffer == name)
            s_current->m_vertexAttribs[k].buffer = 0;
}

// The recorded binding is cleared only when it is the deleted name.
void GLState::deleteFramebuffer(GLuint name)
{
    gl().deleteFramebuffers(1, &name);
    if (s_current && name != 0 && s_current->m_framebuffer == name)
        s_current->m_framebuffer = 0;
}

void GLState::deleteRenderbuffer(GLuint name)
{
    gl().deleteRenderbuffers(1, &name);
    if (s_current && name != 0 && s_current->m_renderbuffer == name)
        s_current->m_renderbuffer = 0;
}

void GLState::deleteTexture(GLuint name)
{
    gl().deleteTextures(1, &name);
    if (!s_current || name == 0)
        return;
    // GL unbinds a deleted texture from every unit of the current context.
    for (int unit = 0; unit < s_current->m_textureUnitCount; ++unit) {
        for (GLuint& bound : s_current->m_textureUnits[unit].names) {
            if (bound == name)
                bound = 0;
        }
    }
}

// enable and disable record the new flag only for capabilities in kCapabilities.
void GLState::enable(GLenum cap)
{
    gl().enable(cap);
    recordCapability(cap, true);
}

void GLState::disable(GLenum cap)
{
    gl().disable(cap);
    recordCapability(cap, false);
}

// Records the same factor pair for RGB and alpha, as two-factor blending sets both.
void GLState::blendFunc(GLenum src, GLenum dst)
{
    gl().blendFunc(src, dst);
    if (!s_current)
        return;
    s_current->m_blendSrcRGB = s_current->m_blendSrcAlpha = src;
    s_current->m_blendDstRGB = s_current->m_blendDstAlpha = dst;
}

void GLState::blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    gl().blendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    recordBlendFunc(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void GLState::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    gl().clearColor(r, g, b, a);
    if (s_current)
        s_current->m_clearColor = { r, g, b, a };
}

// Any nonzero GLboolean is recorded as true.
void GLState::colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    gl().colorMask(r, g, b, a);
    if (s_current)
        s_current->m_colorMask = { r != GL_FALSE, g != GL_FALSE, b != GL_FALSE, a != GL_FALSE };
}

void GLState::cullFace(GLenum mode)
{
    gl().cullFace(mode);
    if (s_current)
        s_current->m_cullFaceMode = mode;
}

void GLState::frontFace(GLenum mode)
{
    gl().frontFace(mode);
    if (s_current)
        s_current->m_frontFace = mode;
}

void GLState::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl().viewport(x, y, width, height);
    if (s_current)
        s_current->m_viewport = { x, y, width, height };
}

void GLState::scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl().scissor(x, y, width, height);
    if (s_current)
        s_current->m_scissorBox = { x, y, width, height };
}

// Only pack and unpack alignment are recorded. Other parameters reach GL untracked and are not
// replayed.
void GLState::pixelStorei(GLenum pname, GLint value)
{
    gl().pixelStorei(pname, value);
    if (!s_current)
        return;
    if (pname == GL_PACK_ALIGNMENT)
        s_current->m_packAlignment = value;
    else if (pname == GL_UNPACK_ALIGNMENT)
        s_current->m_unpackAlignment = value;
}

void GLState::stencilFunc(GLenum func, GLint ref, GLuint mask)
{
    gl().stencilFunc(func, ref, mask);
    recordStencilFunc(GL_FRONT_AND_BACK, func, ref, mask);
}

// Sets both faces' write masks, just as stencilMaskSeparate with GL_FRONT_AND_BACK would.
void GLState::stencilMask(GLuint mask)
{
    gl().stencilMask(mask);
    if (s_current)
        s_current->m_stencil[0].writeMask = s_current->m_stencil[1].writeMask = mask;
}

void GLState::stencilMaskSeparate(GLenum face, GLuint mask)
{
    gl().stencilMaskSeparate(face, mask);
    if (!s_current)
        return;
    int count = 0;
    StencilFace* faces = s_current->stencilFaces(face, count);
    for (int i = 0; i < count; ++i)
        faces[i].writeMask = mask;
}

void GLState::stencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    gl().stencilOp(fail, zfail, zpass);
    recordStencilOp(GL_FRONT_AND_BACK, fail, zfail, zpass);
}

void GLState::stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    gl().stencilOpSeparate(face, fail, zfail, zpass);
    recordStencilOp(face, fail, zfail, zpass);
}

// Indices at or beyond m_vertexAttribCount, including every index before initVertexAttribs, reach
// GL but are not recorded.
void GLState::enableVertexAttribArray(GLuint index)
{
    gl().enableVertexAttribArray(index);
    if (s_current && index < static_cast<GLuint>(s_current->m_vertexAttribCount))
        s_current->m_vertexAttribs[index].enabled = true;
}

void GLState::disableVertexAttribArray(GLuint index)
{
    gl().disableVertexAttribArray(index);
    if (s_current && index < static_cast<GLuint>(s_current->m_vertexAttribCount))
        s_current->m_vertexAttribs[index].enabled = false;
}

// Stores the array buffer recorded as bound at this moment, because GL reads the attribute from
// that buffer. applyDifferences binds the same buffer again before replaying the pointer.
void GLState::vertexAttribPointer(
    GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)
{
    gl().vertexAttribPointer(index, size, type, normalized, stride, pointer);
    if (!s_current || index >= static_cast<GLuint>(s_current->m_vertexAttribCount))
        return;
    VertexAttrib& a = s_current->m_vertexAttribs[index];
    a.buffer = s_current->m_arrayBuffer;
    a.size = size;
    a.type = type;
    a.integer = false;
    a.normalized = normalized != GL_FALSE;
    a.stride = stride;
    a.pointer = pointer;
}

// Sets integer, so applyDifferences replays this attribute with vertexAttribIPointer and not with
// the normalizing call.
void GLState::vertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    gl().vertexAttribIPointer(index, size, type, stride, pointer);
    if (!s_current || index >= static_cast<GLuint>(s_current->m_vertexAttribCount))
        return;
    VertexAttrib& a = s_current->m_vertexAttribs[index];
    a.buffer = s_current->m_arrayBuffer;
    a.size = size;
    a.type = type;
    a.normalized = false;
    a.integer = true;
    a.stride = stride;
    a.pointer = pointer;
}

// Each draw is counted and may trigger a fence through afterDraw.
void GLState::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    gl().drawArrays(mode, first, count);
    countDrawCall();
}

void GLState::drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    gl().drawElements(mode, count, type, offset);
    countDrawCall();
}

// A clear is not a draw call and changes no counter.
void GLState::clear(GLbitfield mask)
{
    gl().clear(mask);
}

void GLState::finish()
{
    gl().finish();
}

void GLState::flush()
{
    gl().flush();
}

GLenum GLState::getError()
{
    return gl().getError();
}

void GLState::getIntegerv(GLenum pname, GLint* values)
{
    gl().getIntegerv(pname, values);
}

const GLubyte* GLState::getString(GLenum name)
{
    return gl().getString(name);
}

GLuint GLState::createProgram()
{
    return gl().createProgram();
}

GLuint GLState::createShader(GLenum type)
{
    return gl().createShader(type);
}

void GLState::attachShader(GLuint program, GLuint shader)
{
    gl().attachShader(program, shader);
}

void GLState::bindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    gl().bindAttribLocation(program, index, name);
}

void GLState::shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings)
{
    gl().shaderSource(shader, count, strings, nullptr);
}

void GLState::compileShader(GLuint shader)
{
    gl().compileShader(shader);
}

void GLState::linkProgram(GLuint program)
{
    gl().linkProgram(program);
}

void GLState::getProgramiv(GLuint program, GLenum pname, GLint* value)
{
    gl().getProgramiv(program, pname, value);
}

void GLState::getShaderiv(GLuint shader, GLenum pname, GLint* value)
{
    gl().getShaderiv(shader, pname, value);
}

// GL's length counts the terminating null and written does not, so the string is trimmed to
// written. Example: length 12 and written 11 give 11 characters. A written value of 0, or one not
// below length, yields an empty string.
std::string GLState::getProgramInfoLog(GLuint program)
{
    GLint length = 0;
    gl().getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl().getProgramInfoLog(program, length, &written, text.data());
    text.resize(written > 0 && written < length ? static_cast<size_t>(written) : 0);
    return text;
}

std::string GLState::getShaderInfoLog(GLuint shader)
{
    GLint length = 0;
    gl().getShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl().getShaderInfoLog(shader, length, &written, text.data());
    text.resize(written > 0 && written < length ? static_cast<size_t>(written) : 0);
    return text;
}

GLint GLState::getUniformLocation(GLuint program, const GLchar* name)
{
    return gl().getUniformLocation(program, name);
}

void GLState::deleteProgram(GLuint program)
{
    gl().deleteProgram(program);
}

void GLState::deleteShader(GLuint shader)
{
    gl().deleteShader(shader);
}

void GLState::bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    gl().bufferData(target, size, data, usage);
}

void GLState::uniform1i(GLint location, GLint value)
{
    gl().uniform1i(location, value);
    noteUniformChange();
}

void GLState::uniform2fv(GLint location, GLsizei count, const GLfloat* values)
{
    gl().uniform2fv(location, count, values);
    noteUniformChange();
}

void GLState::uniform4fv(GLint location, GLsizei count, const GLfloat* values)
{
    gl().uniform4fv(location, count, values);
    noteUniformChange();
}

void GLState::texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    gl().texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void GLState::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
    GLenum format, GLenum type, const void* pixels)
{
    gl().texSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

void GLState::texParameteri(GLenum target, GLenum pname, GLint value)
{
    gl().texParameteri(target, pname, value);
}

void GLState::generateMipmap(GLenum target)
{
    gl().generateMipmap(target);
}

void GLState::copyTexSubImage2D(
    GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl().copyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
}

void GLState::readPixels(
    GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    if (pixels)
        gl().readPixels(x, y, width, height, format, type, pixels);
}

void GLState::renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    gl().renderbufferStorage(target, internalFormat, width, height);
}

void GLState::framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint renderbuffer)
{
    gl().framebufferRenderbuffer(target, attachment, rbTarget, renderbuffer);
}

void GLState::framebufferTexture2D(
    GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level)
{
    gl().framebufferTexture2D(target, attachment, texTarget, texture, level);
}

// Returns 0 if GL writes no name.
GLuint GLState::genBuffer()
{
    GLuint name = 0;
    gl().genBuffers(1, &name);
    return name;
}

GLuint GLState::genFramebuffer()
{
    GLuint name = 0;
    gl().genFramebuffers(1, &name);
    return name;
}

GLuint GLState::genRenderbuffer()
{
    GLuint name = 0;
    gl().genRenderbuffers(1, &name);
    return name;
}

GLuint GLState::genTexture()
{
    GLuint name = 0;
    gl().genTextures(1, &name);
    return name;
}

namespace {

using ActiveQuery = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);

// Shared by both active-variable queries. The name buffer is sized from the program's reported
// maximum length. A non-positive maximum returns false and leaves info untouched. A size still at
// -1 means the query wrote nothing, so the name is cleared and false returned. An out-of-range
// length yields an empty name.
bool queryActive(
    GLuint program, GLuint index, GLenum maxLengthName, ActiveQuery query, GLState::ActiveInfo& info)
{
    GLint maxLength = -1;
    gl().getProgramiv(program, maxLengthName, &maxLength);
    if (maxLength <= 0)
        return false;
    std::vector<GLchar> name(static_cast<size_t>(maxLength), '\0');
    GLsizei length = 0;
    GLint size = -1;
    GLenum type = 0;
    query(program, index, maxLength, &length, &size, &type, name.data());
    if (size < 0) {
        info.name.clear();
        return false;
    }
    if (length < 0 || length > maxLength)
        length = 0;
    info.name.assign(name.data(), static_cast<size_t>(length));
    info.type = type;
    info.size = size;
    return true;
}

} // namespace

// Program 0 is rejected before any GL query. getActiveUniform makes no such check.
bool GLState::getActiveAttrib(GLuint program, GLuint index, ActiveInfo& info)
{
    if (program == 0)
        return false;
    return queryActive(program, index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, gl().getActiveAttrib, info);
}

bool GLState::getActiveUniform(GLuint program, GLuint index, ActiveInfo& info)
{
    return queryActive(program, index, GL_ACTIVE_UNIFORM_MAX_LENGTH, gl().getActiveUniform, info);
}

// Counts draws since the last endFrameDrawCalls or resetDrawCalls.
unsigned GLState::drawCallCount()
{
    return s_drawCalls;
}

void GLState::countDrawCall()
{
    ++s_drawCalls;
    afterDraw();
}

// Only the first draw after one or more uniform changes counts toward a fence; later draws with no
// new uniform change count nothing. If the limit is reached while no mirror is current, the
// counter is not reset, so the next qualifying draw with a current mirror fences at once.
void GLState::afterDraw()
{
    if (!s_uniformsChanged)
        return;
    s_uniformsChanged = false;
    if (++s_drawsAfterUniforms < kDrawsPerFence || !s_current)
        return;
    s_drawsAfterUniforms = 0;
    s_current->fenceQueuedDraws();
}

void GLState::noteUniformChange()
{
    s_uniformsChanged = true;
}

// A zero sync from GL is not kept. Once more than kFencesInFlight fences are pending, the code
// flushes and waits without a timeout on the oldest one, blocking until the GPU has finished the
// commands before it. Then it deletes that fence, until the limit holds again.
void GLState::fenceQueuedDraws()
{
    if (GLsync fence = gl().fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
        m_drawFences.push_back(fence);
    while (m_drawFences.size() > kFencesInFlight) {
        gl().clientWaitSync(m_drawFences.front(), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        gl().deleteSync(m_drawFences.front());
        m_drawFences.pop_front();
    }
}

unsigned GLState::lastFrameDrawCallCount()
{
    return s_lastFrameDrawCalls;
}

// Only the draw counters roll over. The uniform tracking and pending fences carry into the next
// frame.
void GLState::endFrameDrawCalls()
{
    s_lastFrameDrawCalls = s_drawCalls;
    s_drawCalls = 0;
}

// Also restarts the uniform-draw count toward the next fence. Fences already pending stay queued
// in the mirror.
void GLState::resetDrawCalls()
{
    s_lastFrameDrawCalls = 0;
    s_drawCalls = 0;
    s_uniformsChanged = false;
    s_drawsAfterUniforms = 0;
}

} // namespace vesko
