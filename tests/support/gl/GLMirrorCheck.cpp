/*
 * Checks that a GLState mirror agrees with what the current GL context reports, field by field:
 * bindings, capabilities, blend factors, both stencil faces, clear colour and colour mask, scissor
 * and viewport boxes, face culling, pixel alignment, every vertex attribute and the textures bound
 * on each unit. Each field is read with glGet and handed to a Mismatches object, which collects
 * one line per difference. The mode chooses how much is compared: AfterSwitch skips values that a
 * state switch leaves stale. Texture queries have to switch the active unit, which is put back
 * before returning.
 */
#include "tests/support/gl/GLMirrorCheck.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "rt2/graphics/gl/GLState.h"

namespace vesko::test {

namespace {

// Collects one text line per differing field, so that a single failure lists every mismatch.
class Mismatches {
public:
    template <typename A, typename B> void check(const std::string& what, A mirrored, B actual)
    {
        // Both sides are compared as double, so enums, GLuint names, bools and floats compare
        // across types; for example, a mirror value of true matches a GL value of 1.
        if (static_cast<double>(mirrored) != static_cast<double>(actual))
            m_out << "\n  " << what << ": mirror " << mirrored << ", GL " << actual;
    }
    std::string text() const { return m_out.str(); }
    // Empty exactly when no check found a difference.
    bool empty() const { return m_out.str().empty(); }

private:
    std::ostringstream m_out;
};

// Returns 0 if GL writes nothing for pname.
GLint integer(GLenum pname)
{
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}

} // namespace

::testing::AssertionResult mirrorMatchesGL(const GLState& state, MirrorCheck mode)
{
    Mismatches m;
    m.check("ARRAY_BUFFER_BINDING", state.arrayBuffer(), integer(GL_ARRAY_BUFFER_BINDING));
    m.check(
        "ELEMENT_ARRAY_BUFFER_BINDING", state.elementArrayBuffer(), integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    m.check("FRAMEBUFFER_BINDING", state.framebuffer(), integer(GL_FRAMEBUFFER_BINDING));
    m.check("RENDERBUFFER_BINDING", state.renderbuffer(), integer(GL_RENDERBUFFER_BINDING));
    m.check("CURRENT_PROGRAM", state.program(), integer(GL_CURRENT_PROGRAM));
    // The mirror keeps the unit's index, while GL reports an enum; for example, unit 2 is compared
    // with GL_TEXTURE0 + 2.
    m.check("ACTIVE_TEXTURE", GL_TEXTURE0 + state.activeUnit(), integer(GL_ACTIVE_TEXTURE));

    for (int i = 0; i < GLState::kCapabilityCount; ++i) {
        GLenum cap = GLState::capabilityAt(i);
        std::ostringstream name;
        name << "capability 0x" << std::hex << cap;
        // glIsEnabled's GLboolean is turned into a bool so that it compares with the mirror's
        // flag.
        m.check(name.str(), state.isEnabled(cap), glIsEnabled(cap) == GL_TRUE);
    }

    m.check("BLEND_SRC_RGB", state.blendSrcRGB(), integer(GL_BLEND_SRC_RGB));
    m.check("BLEND_SRC_ALPHA", state.blendSrcAlpha(), integer(GL_BLEND_SRC_ALPHA));
    m.check("BLEND_DST_RGB", state.blendDstRGB(), integer(GL_BLEND_DST_RGB));
    m.check("BLEND_DST_ALPHA", state.blendDstAlpha(), integer(GL_BLEND_DST_ALPHA));

    struct FaceQuery {
        const char* name;
        const GLState::StencilFace& face;
        GLenum func, ref, valueMask, writeMask, fail, depthFail, depthPass;
    };
    const FaceQuery faces[] = {
        { "front", state.stencilFront(), GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK,
            GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS },
        { "back", state.stencilBack(), GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK,
            GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL,
            GL_STENCIL_BACK_PASS_DEPTH_PASS },
    };
    for (const FaceQuery& q : faces) {
        std::string prefix = std::string("stencil ") + q.name + " ";
        m.check(prefix + "func", q.face.func, integer(q.func));
        // GL reports the reference clamped to what the bound framebuffer's stencil holds.
        const GLint stencilMax = (1 << integer(GL_STENCIL_BITS)) - 1;
        // With 8 stencil bits, stencilMax is (1 << 8) - 1 = 255; a mirrored ref of 300 is compared
        // as 255, and -1 is compared as 0.
        m.check(prefix + "ref", std::clamp(q.face.ref, 0, stencilMax), integer(q.ref));
        // Mesa reports the masks cut to its 8 stencil bits; the bits above do nothing.
        m.check(
            prefix + "value mask", q.face.valueMask & 0xFF, static_cast<GLuint>(integer(q.valueMask)) & 0xFF);
        // Treated like the value mask: only the low 8 bits are compared.
        m.check(
            prefix + "write mask", q.face.writeMask & 0xFF, static_cast<GLuint>(integer(q.writeMask)) & 0xFF);
        m.check(prefix + "fail", q.face.fail, integer(q.fail));
        m.check(prefix + "depth fail", q.face.depthFail, integer(q.depthFail));
        m.check(prefix + "depth pass", q.face.depthPass, integer(q.depthPass));
    }

    // The clear colour is compared as exact floats, with no tolerance.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) {
        m.check("clear colour " + std::to_string(i), state.clearColorValue()[i], clear[i]);
        m.check("colour mask " + std::to_string(i), state.colorMaskValue()[i], mask[i] == GL_TRUE);
    }

    // A box the mirror has never set is skipped, since the mirror holds no value to compare with
    // GL's.
    auto checkBox = [&](const char* name, const GLState::Box& box, GLenum pname) {
        if (!box.isSet())
            return;
        GLint actual[4] = {};
        glGetIntegerv(pname, actual);
        m.check(std::string(name) + " x", box.x, actual[0]);
        m.check(std::string(name) + " y", box.y, actual[1]);
        m.check(std::string(name) + " width", box.width, actual[2]);
        m.check(std::string(name) + " height", box.height, actual[3]);
    };
    checkBox("scissor box", state.scissorBox(), GL_SCISSOR_BOX);
    checkBox("viewport", state.viewportBox(), GL_VIEWPORT);

    m.check("CULL_FACE_MODE", state.cullFaceMode(), integer(GL_CULL_FACE_MODE));
    m.check("FRONT_FACE", state.frontFaceMode(), integer(GL_FRONT_FACE));
    m.check("PACK_ALIGNMENT", state.packAlignment(), integer(GL_PACK_ALIGNMENT));
    m.check("UNPACK_ALIGNMENT", state.unpackAlignment(), integer(GL_UNPACK_ALIGNMENT));

    // The mirror must hold exactly as many attributes as the context supports, or the loop below
    // would skip or overrun some.
    m.check("vertex attribute count", state.vertexAttribCount(), integer(GL_MAX_VERTEX_ATTRIBS));
    for (int k = 0; k < state.vertexAttribCount(); ++k) {
        const GLState::VertexAttrib& a = state.vertexAttrib(k);
        auto attrib = [&](GLenum pname) {
            GLint value = 0;
            glGetVertexAttribiv(k, pname, &value);
            return value;
        };
        std::string prefix = "attribute " + std::to_string(k) + " ";
        m.check(prefix + "enabled", a.enabled, attrib(GL_VERTEX_ATTRIB_ARRAY_ENABLED) != 0);
        // In AfterSwitch mode only the enabled flag of a disabled attribute is compared.
        if (mode == MirrorCheck::AfterSwitch && !a.enabled)
            continue;
        m.check(prefix + "size", a.size, attrib(GL_VERTEX_ATTRIB_ARRAY_SIZE));
        m.check(prefix + "type", a.type, attrib(GL_VERTEX_ATTRIB_ARRAY_TYPE));
        m.check(prefix + "normalized", a.normalized, attrib(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) != 0);
        m.check(prefix + "stride", a.stride, attrib(GL_VERTEX_ATTRIB_ARRAY_STRIDE));
        m.check(
            prefix + "buffer", a.buffer, static_cast<GLuint>(attrib(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)));
        void* pointer = nullptr;
        glGetVertexAttribPointerv(k, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // The pointers are compared as integer addresses.
        m.check(
            prefix + "pointer", reinterpret_cast<uintptr_t>(a.pointer), reinterpret_cast<uintptr_t>(pointer));
    }

    // Texture units: 2D, cube map and (where the driver has it) 3D; ES 2 cannot be asked
    // about 2D arrays.
    const GLint activeTexture = integer(GL_ACTIVE_TEXTURE);
    const bool has3D
        = std::strstr(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_OES_texture_3D");
    // Strictly, units the mirror never used must have nothing bound either.
    const int units = mode == MirrorCheck::Strict ? state.textureUnitCount() : state.unitsInUse();
    for (int unit = 0; unit < units; ++unit) {
        // Changes GL's active unit so that the binding queries below refer to this unit.
        glActiveTexture(GL_TEXTURE0 + unit);
        const GLState::TextureUnit& recorded = state.textureUnit(unit);
        const GLenum queries[3]
            = { GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_BINDING_3D_OES };
        const char* names[3] = { "2D", "cube map", "3D" };
        // The 3D binding is queried only when the extension string names the 3D texture extension.
        for (int t = 0; t < (has3D ? 3 : 2); ++t) {
            // In AfterSwitch mode, 0 means nothing was recorded for that target, not that the
            // target must be empty.
            if (mode == MirrorCheck::AfterSwitch && recorded.names[t] == 0)
                continue;
            m.check("unit " + std::to_string(unit) + " " + names[t], recorded.names[t], integer(queries[t]));
        }
    }
    // Puts back the unit that was active before the loop, as the header promises.
    glActiveTexture(activeTexture);

    // Returned only when no field differed.
    if (m.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the GL state mirror differs from GL:" << m.text();
}

::testing::AssertionResult currentMirrorMatchesGL(MirrorCheck mode)
{
    GLState* state = GLState::current();
    // With no mirror current there is nothing to compare, and that is reported as a failure rather
    // than a pass.
    if (!state)
        return ::testing::AssertionFailure() << "no GL state mirror is current";
    return mirrorMatchesGL(*state, mode);
}

} // namespace vesko::test
