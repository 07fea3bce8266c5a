#pragma once

#include <GLES2/gl2.h>
#include <memory>

#include "rt2/core/gl/GLContext.h"

namespace vesko {

// The shader program that copies a colour texture onto the screen with one textured quad.
// One program serves every GL context of a share tree: the tree's root owns it, makes it on
// first use and deletes it when it goes.
class DrawingBufferProgram final : public GLContextDrawingBufferProgram {
public:
    static constexpr const char* kVertexSource
        = "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { "
          "gl_Position = a_position; v_coord = a_coord; }";
    static constexpr const char* kFragmentSource
        = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { "
          "gl_FragColor = texture2D(texture, v_coord); }";

    DrawingBufferProgram() = default;
    ~DrawingBufferProgram() override;
    DrawingBufferProgram(const DrawingBufferProgram&) = delete;
    DrawingBufferProgram& operator=(const DrawingBufferProgram&) = delete;

    // The program of the share tree that `context` belongs to (made in the current context on
    // first use); null when the drawing buffer's factory is not installed.
    static DrawingBufferProgram* of(GLContext* context);

    // A program compiled and linked in the current context (names left 0 on failure).
    static std::unique_ptr<DrawingBufferProgram> make();

    // Compiles, links and reads the attribute locations; false (with an error line) on failure,
    // leaving the names made so far.
    bool create();

    GLuint program() const { return m_program; }
    GLuint vertexShader() const { return m_vertexShader; }
    GLuint fragmentShader() const { return m_fragmentShader; }
    GLint positionLocation() const { return m_positionLocation; }
    GLint coordLocation() const { return m_coordLocation; }

private:
    GLuint m_program { 0 };
    GLuint m_vertexShader { 0 };
    GLuint m_fragmentShader { 0 };
    GLint m_positionLocation { 0 };
    GLint m_coordLocation { 0 };
};

} // namespace vesko
