/*
 * Builds and frees the GL program that draws a colour texture onto one textured quad. make()
 * allocates an instance and calls create(), which compiles both shaders, links them and reads the
 * two attribute locations. create() stops at the first failing step and keeps the names made so
 * far, so the destructor frees them. of() fetches the context's drawing-buffer program and
 * downcasts it.
 */
#include "rt2/graphics/DrawingBufferProgram.h"

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/DrawingBuffer.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

DrawingBufferProgram* DrawingBufferProgram::of(GLContext* context)
{
    // Null too when the root holds a program some other factory made.
    return dynamic_cast<DrawingBufferProgram*>(context->getDrawingBufferProgram());
}

std::unique_ptr<DrawingBufferProgram> DrawingBufferProgram::make()
{
    auto program = std::make_unique<DrawingBufferProgram>();
    // The result of create() is not checked here, so a failed build still returns an object.
    program->create();
    return program;
}

// Each name is checked for nonzero because create() may have stopped partway and left later names
// at 0.
DrawingBufferProgram::~DrawingBufferProgram()
{
    if (m_program)
        GLState::deleteProgram(m_program);
    if (m_vertexShader)
        GLState::deleteShader(m_vertexShader);
    if (m_fragmentShader)
        GLState::deleteShader(m_fragmentShader);
}

bool DrawingBufferProgram::create()
{
    m_vertexShader = DrawingBuffer::createShader(GL_VERTEX_SHADER, kVertexSource);
    if (!m_vertexShader) {
        logPrint(LOG_ERROR, "DrawingBuffer create GL_VERTEX_SHADER failed");
        return false;
    }
    m_fragmentShader = DrawingBuffer::createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!m_fragmentShader) {
        logPrint(LOG_ERROR, "DrawingBuffer create GL_FRAGMENT_SHADER failed");
        return false;
    }
    m_program = GLState::createProgram();
    if (!m_program) {
        logPrint(LOG_ERROR, "DrawingBuffer create program failed");
        return false;
    }
    GLState::attachShader(m_program, m_vertexShader);
    GLState::attachShader(m_program, m_fragmentShader);
    GLState::linkProgram(m_program);
    GLint linked = GL_FALSE;
    GLState::getProgramiv(m_program, GL_LINK_STATUS, &linked);
    // A failed link returns with the shaders and the program still held; the destructor deletes
    // them.
    if (!linked) {
        logPrint(LOG_ERROR, "DrawingBuffer linkProgram failed");
        return false;
    }
    // GL gives -1 for an attribute the linked program does not have or does not use.
    m_positionLocation = platform::glApi.getAttribLocation(m_program, "a_position");
    m_coordLocation = platform::glApi.getAttribLocation(m_program, "a_coord");
    return true;
}

} // namespace vesko
