#pragma once

#include <GLES2/gl2.h>
#include <memory>

namespace vesko {

class GLContext;

// The shader program that copies a colour texture onto the screen with one textured quad.
// One program serves every GL context of a share tree: `shared` hands out the tree's program,
// making it on first use, and it is deleted with the last drawing buffer that holds it.
class DrawingBufferProgram {
public:
    static constexpr const char* kVertexSource
        = "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { "
          "gl_Position = a_position; v_coord = a_coord; }";
    static constexpr const char* kFragmentSource
        = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { "
          "gl_FragColor = texture2D(texture, v_coord); }";

    DrawingBufferProgram() = default;
    ~DrawingBufferProgram();
    DrawingBufferProgram(const DrawingBufferProgram&) = delete;
    DrawingBufferProgram& operator=(const DrawingBufferProgram&) = delete;

    // The program of the share tree that `context` belongs to (made in the current context).
    static std::shared_ptr<DrawingBufferProgram> shared(GLContext* context);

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
