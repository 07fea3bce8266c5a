#include "rt2/graphics/DrawingBuffer.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// Position x, y and texture coordinate u, v of a triangle strip covering clip space.
constexpr GLfloat kQuad[4 * 4] = { -1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0 };
constexpr GLfloat kQuadFlipped[4 * 4] = { -1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1 };

} // namespace

void DrawingBuffer::installFactory()
{
    GLContextDrawingBufferFactory factory;
    factory.makeDrawingBuffer
        = [](GLContext* context, bool flipY) -> std::unique_ptr<GLContextDrawingBuffer> {
        return std::make_unique<DrawingBuffer>(context, flipY);
    };
    factory.makeProgram
        = []() -> std::unique_ptr<GLContextDrawingBufferProgram> { return DrawingBufferProgram::make(); };
    GLContext::setDrawingBufferFactory(factory);
}

GLuint DrawingBuffer::createShader(GLenum type, const char* source)
{
    GLuint shader = GLState::createShader(type);
    if (!shader)
        return 0;
    GLState::shaderSource(shader, 1, &source);
    GLState::compileShader(shader);
    GLint compiled = GL_FALSE;
    GLState::getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        std::string log = GLState::getShaderInfoLog(shader);
        if (log.size() > 200)
            log.resize(200);
        logPrint(LOG_WARNING, "DrawingBuffer::createShader fail: %s", log.c_str());
        GLState::deleteShader(shader);
        return 0;
    }
    return shader;
}

DrawingBuffer::DrawingBuffer(GLContext* context, bool flipY)
    : m_context(context)
    , m_flipY(flipY)
{
    m_context->makeCurrent();
    m_program = DrawingBufferProgram::of(m_context);
    if (!m_program)
        logPrint(LOG_ERROR, "DrawingBuffer: no program (factory not installed)");
    // The state of the context is left as it was: a WebGL context may draw through it.
    const GLuint arrayBuffer = m_context->state().arrayBuffer();
    m_vertexBuffer = GLState::genBuffer();
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLState::bufferData(GL_ARRAY_BUFFER, sizeof(kQuad), flipY ? kQuadFlipped : kQuad, GL_STATIC_DRAW);
    GLState::bindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
}

DrawingBuffer::~DrawingBuffer()
{
    if (m_vertexBuffer)
        GLState::deleteBuffer(m_vertexBuffer);
}

namespace {

// The state a present changes on a GL context that a WebGL context draws through as well: it
// is put back afterwards, so that the script never sees the present.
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

    ~PresentStateScope()
    {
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
};

} // namespace

void DrawingBuffer::draw()
{
    if (!m_program)
        return;
    m_context->makeCurrent();
    PresentStateScope keep(m_context->state());
    keep.keepAttrib(m_program->positionLocation());
    keep.keepAttrib(m_program->coordLocation());
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_context->getFramebuffer());
    // The canvas is shown in its rectangle on the screen, scaled; the rest is cleared.
    const ScreenMetrics::ScreenRect shown = ScreenMetrics::getCanvasScreenRect();
    GLState::viewport(0, 0, ScreenMetrics::getScreenPixelWidth(), ScreenMetrics::getScreenPixelHeight());
    GLState::clear(GL_COLOR_BUFFER_BIT);
    GLState::viewport(shown.x, shown.y, std::max(0, shown.width), std::max(0, shown.height));
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, m_texture);
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLState::useProgram(m_program->program());
    if (m_program->positionLocation() >= 0) {
        GLState::enableVertexAttribArray(m_program->positionLocation());
        GLState::vertexAttribPointer(m_program->positionLocation(), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    }
    if (m_program->coordLocation() >= 0) {
        GLState::enableVertexAttribArray(m_program->coordLocation());
        GLState::vertexAttribPointer(
            m_program->coordLocation(), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    }
    GLState::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace vesko
