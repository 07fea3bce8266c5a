#include "rt2/graphics/DrawingBuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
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

namespace {

struct BackdropColour {
    bool set { false };
    float rgb[3] { 0, 0, 0 };
};

// A CSS background colour (0xRRGGBBAA, straight alpha) laid over what is behind it: the page's
// over the white a browser starts from, the canvas's over the page's (or over white).
BackdropColour backdropColour(uint32_t colour, const BackdropColour& below)
{
    BackdropColour result;
    const float alpha = static_cast<float>(colour & 0xFF) / 255.0f;
    if (alpha <= 0)
        return result;
    result.set = true;
    for (int i = 0; i < 3; ++i) {
        const float channel = static_cast<float>((colour >> (24 - 8 * i)) & 0xFF) / 255.0f;
        const float under = below.set ? below.rgb[i] : 1.0f;
        result.rgb[i] = channel * alpha + under * (1.0f - alpha);
    }
    return result;
}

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
    // The canvas is shown in its rectangle on the screen, scaled; the rest shows the page's
    // background, or the screen's black when the page has none.
    const ScreenMetrics::ScreenRect shown = ScreenMetrics::getCanvasScreenRect();
    const BackdropColour page = backdropColour(ScreenMetrics::getPageBackground(), {});
    GLState::viewport(0, 0, ScreenMetrics::getScreenPixelWidth(), ScreenMetrics::getScreenPixelHeight());
    if (page.set)
        GLState::clearColor(page.rgb[0], page.rgb[1], page.rgb[2], 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    // Under a canvas with a background of its own, or on a page with one, the canvas's pixels
    // are laid over what is behind them (premultiplied, as its pictures are) instead of copied.
    const BackdropColour canvas = backdropColour(ScreenMetrics::getCanvasBackground(), page);
    const bool blended = page.set || canvas.set;
    if (canvas.set && shown.width > 0 && shown.height > 0) {
        const GLState::Box scissor = m_context->state().scissorBox();
        GLState::enable(GL_SCISSOR_TEST);
        GLState::scissor(shown.x, shown.y, shown.width, shown.height);
        GLState::clearColor(canvas.rgb[0], canvas.rgb[1], canvas.rgb[2], 1);
        GLState::clear(GL_COLOR_BUFFER_BIT);
        // The box the script's context set, or GL's default one (the whole screen).
        if (scissor.isSet())
            GLState::scissor(scissor.x, scissor.y, scissor.width, scissor.height);
        else
            GLState::scissor(
                0, 0, ScreenMetrics::getScreenPixelWidth(), ScreenMetrics::getScreenPixelHeight());
        GLState::disable(GL_SCISSOR_TEST);
    }
    if (blended) {
        keep.keepBlend();
        GLState::enable(GL_BLEND);
        GLState::blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        platform::glApi.blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    }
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
