#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

// The state a present changes on a GL context that a WebGL context draws through as well: it
// is put back afterwards, so that the script never sees the present. Main thread only.
class PresentStateScope {
public:
    explicit PresentStateScope(const GLState& state)
        : m_state(state)
        , m_framebuffer(state.framebuffer())
        , m_viewport(state.viewportBox())
        , m_activeUnit(state.activeUnit())
        , m_texture(state.textureUnit(0).names[0])
        , m_arrayBuffer(state.arrayBuffer())
        , m_program(state.program())
        , m_clearColor(state.clearColorValue())
        , m_colorMask(state.colorMaskValue())
    {
        for (int i = 0; i < GLState::kCapabilityCount; ++i)
            m_capabilities[static_cast<size_t>(i)] = state.isEnabled(GLState::capabilityAt(i));
        for (GLenum cap : kOff)
            GLState::disable(cap);
        GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The screen around the canvas (the letterbox of a canvas of another shape) is opaque
        // black, as a device's screen shows it; the canvas's own pixels are copied with their
        // alpha.
        GLState::clearColor(0, 0, 0, 1);
    }

    // The attribute records the present overwrites.
    void keepAttrib(GLint location)
    {
        if (location >= 0 && location < m_state.vertexAttribCount())
            m_attribs.push_back({ location, m_state.vertexAttrib(location) });
    }

    // The blend function and equation, for a present that blends (the equation is not in the
    // mirror: it is read from GL).
    void keepBlend()
    {
        m_blendKept = true;
        m_blendFunc = { m_state.blendSrcRGB(), m_state.blendDstRGB(), m_state.blendSrcAlpha(),
            m_state.blendDstAlpha() };
        platform::glApi.getIntegerv(GL_BLEND_EQUATION_RGB, &m_blendEquation[0]);
        platform::glApi.getIntegerv(GL_BLEND_EQUATION_ALPHA, &m_blendEquation[1]);
    }

    ~PresentStateScope()
    {
        if (m_blendKept) {
            GLState::blendFuncSeparate(m_blendFunc[0], m_blendFunc[1], m_blendFunc[2], m_blendFunc[3]);
            platform::glApi.blendEquationSeparate(
                static_cast<GLenum>(m_blendEquation[0]), static_cast<GLenum>(m_blendEquation[1]));
        }
        for (const auto& [location, attrib] : m_attribs) {
            GLState::bindBuffer(GL_ARRAY_BUFFER, attrib.buffer);
            GLState::vertexAttribPointer(static_cast<GLuint>(location), attrib.size, attrib.type,
                attrib.normalized, attrib.stride, attrib.pointer);
            if (!attrib.enabled)
                GLState::disableVertexAttribArray(static_cast<GLuint>(location));
        }
        GLState::bindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer);
        GLState::useProgram(m_program);
        GLState::activeTexture(GL_TEXTURE0);
        GLState::bindTexture(GL_TEXTURE_2D, m_texture);
        GLState::activeTexture(GL_TEXTURE0 + static_cast<GLenum>(m_activeUnit));
        GLState::clearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
        GLState::colorMask(m_colorMask[0], m_colorMask[1], m_colorMask[2], m_colorMask[3]);
        for (int i = 0; i < GLState::kCapabilityCount; ++i) {
            const GLenum cap = GLState::capabilityAt(i);
            if (m_capabilities[static_cast<size_t>(i)] != m_state.isEnabled(cap))
                m_capabilities[static_cast<size_t>(i)] ? GLState::enable(cap) : GLState::disable(cap);
        }
        if (m_viewport.isSet())
            GLState::viewport(m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height);
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }

    PresentStateScope(const PresentStateScope&) = delete;
    PresentStateScope& operator=(const PresentStateScope&) = delete;

private:
    static constexpr GLenum kOff[] = { GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST,
        GL_STENCIL_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_POLYGON_OFFSET_FILL };

    const GLState& m_state;
    GLuint m_framebuffer;
    GLState::Box m_viewport;
    int m_activeUnit;
    GLuint m_texture;
    GLuint m_arrayBuffer;
    GLuint m_program;
    std::array<GLfloat, 4> m_clearColor;
    std::array<bool, 4> m_colorMask;
    std::array<bool, GLState::kCapabilityCount> m_capabilities {};
    std::vector<std::pair<GLint, GLState::VertexAttrib>> m_attribs;
    bool m_blendKept { false };
    std::array<GLenum, 4> m_blendFunc {};
    std::array<GLint, 2> m_blendEquation {};
};

// Samples the bound 2D texture without smoothing while it lives (a pixelated canvas), then puts
// its own filters back; with `nearest` false the texture keeps its own filters (the canvases'
// textures are made linear, as browsers smooth a scaled canvas).
class FilterScope {
public:
    FilterScope(GLuint texture, bool nearest)
    {
        if (!texture || !nearest)
            return;
        platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &m_min);
        platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &m_mag);
        m_changed = m_min != GL_NEAREST || m_mag != GL_NEAREST;
        if (m_changed) {
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    ~FilterScope()
    {
        if (!m_changed)
            return;
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_min);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_mag);
    }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    GLint m_min { GL_LINEAR };
    GLint m_mag { GL_LINEAR };
    bool m_changed { false };
};

} // namespace vesko
