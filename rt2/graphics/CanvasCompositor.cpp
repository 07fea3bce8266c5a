/*
 * Uploads two fixed quads into one vertex buffer at construction, then on each draw blends a
 * canvas texture onto the screen framebuffer inside a given rectangle. draw records the attributes
 * and blend state it changes in a PresentStateScope, which puts them back when it returns. The row
 * order picks the first or second quad by a byte offset into the buffer. The screen's context is
 * made current before the buffer is created, drawn with and deleted.
 */
#include "rt2/graphics/CanvasCompositor.h"

#include <algorithm>

#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/PresentStateScope.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// Two triangle strips covering clip space (position x, y and texture coordinate u, v): the
// first samples a texture that holds its bottom row first, the second one that holds its top
// row first.
constexpr GLfloat kQuads[2 * 4 * 4] = {
    -1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0, // rows bottom up
    -1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, // rows top down
};

} // namespace

CanvasCompositor::CanvasCompositor(GLContext* screen)
    : m_screen(screen)
{
    m_screen->makeCurrent();
    m_program = DrawingBufferProgram::of(m_screen);
    // The array buffer bound before, read from the state mirror, is rebound after the upload, so
    // the context's visible binding is unchanged.
    const GLuint arrayBuffer = m_screen->state().arrayBuffer();
    m_vertexBuffer = GLState::genBuffer();
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLState::bufferData(GL_ARRAY_BUFFER, sizeof(kQuads), kQuads, GL_STATIC_DRAW);
    GLState::bindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
}

CanvasCompositor::~CanvasCompositor()
{
    // With no buffer made there is nothing to delete, so the context is not made current.
    if (!m_vertexBuffer)
        return;
    m_screen->makeCurrent();
    GLState::deleteBuffer(m_vertexBuffer);
}

void CanvasCompositor::draw(
    GLuint texture, const ScreenMetrics::ScreenRect& rect, bool rowsBottomUp, bool pixelated, bool opaque)
{
    // A missing program, a zero texture or an empty rectangle draws nothing and changes no GL
    // state.
    if (!m_program || !m_program->program() || !texture || rect.width <= 0 || rect.height <= 0)
        return;
    m_screen->makeCurrent();
    PresentStateScope keep(m_screen->state());
    keep.keepAttrib(m_program->positionLocation());
    keep.keepAttrib(m_program->coordLocation());
    keep.keepBlend();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_screen->getFramebuffer());
    GLState::viewport(rect.x, rect.y, rect.width, rect.height);
    GLState::enable(GL_BLEND);
    if (opaque)
        GLState::blendFuncSeparate(GL_ONE, GL_ZERO, GL_ZERO, GL_ONE);
    else
        GLState::blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    platform::glApi.blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLState::useProgram(m_program->program());
    // Each quad holds 4 vertices of 4 floats, so the second starts 64 bytes in. In each 16-byte
    // vertex the texture coordinate sits 8 bytes after the position.
    const uintptr_t first = rowsBottomUp ? 0 : 4 * 4 * sizeof(GLfloat);
    if (m_program->positionLocation() >= 0) {
        GLState::enableVertexAttribArray(m_program->positionLocation());
        GLState::vertexAttribPointer(
            m_program->positionLocation(), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(first));
    }
    if (m_program->coordLocation() >= 0) {
        GLState::enableVertexAttribArray(m_program->coordLocation());
        GLState::vertexAttribPointer(
            m_program->coordLocation(), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(first + 8));
    }
    // The filter change lasts only while `filter` lives, so the texture's own filters are back
    // after the draw.
    const FilterScope filter(texture, pixelated);
    GLState::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace vesko
