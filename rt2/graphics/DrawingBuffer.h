#pragma once

#include <GLES2/gl2.h>
#include <memory>

namespace vesko {

class DrawingBufferProgram;
class GLContext;

// Copies a colour texture (the main canvas's contents) onto the screen framebuffer of a GL
// context with one textured quad, in the canvas area centred between the screen metrics'
// margins. With flipY the texture is sampled upside down (a 2D canvas stores its row 0 at
// the bottom of GL's image). Every GL change is recorded in the current state mirror.
// Main thread only.
class DrawingBuffer {
public:
    DrawingBuffer(GLContext* context, bool flipY);
    ~DrawingBuffer();
    DrawingBuffer(const DrawingBuffer&) = delete;
    DrawingBuffer& operator=(const DrawingBuffer&) = delete;

    // Compiles one shader; 0 (with a warning naming GL's log) on failure.
    static GLuint createShader(GLenum type, const char* source);

    void setTexture(GLuint texture) { m_texture = texture; }
    GLuint texture() const { return m_texture; }
    bool flipY() const { return m_flipY; }

    // Clears the screen and draws the texture; counts one draw call.
    void draw();

private:
    GLContext* m_context;
    GLuint m_texture { 0 };
    GLuint m_vertexBuffer { 0 };
    bool m_flipY;
    std::shared_ptr<DrawingBufferProgram> m_program;
};

} // namespace vesko
