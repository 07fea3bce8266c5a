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
#include "rt2/graphics/PresentStateScope.h"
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
    // A pixelated canvas is scaled without smoothing; the texture's own filters are put back,
    // since the canvas's pixels may be sampled again (drawn into another canvas).
    const FilterScope filter(m_texture, ScreenMetrics::isCanvasPixelated());
    GLState::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace vesko
