#pragma once

#include <GLES2/gl2.h>

#include "rt2/core/gl/GLContext.h"

namespace vesko {

class DrawingBufferProgram;

// Copies a colour texture (the main canvas's contents) onto the screen framebuffer of a GL
// context with one textured quad, in the canvas area centred between the screen metrics'
// margins. With flipY the texture is sampled upside down (a 2D canvas stores its row 0 at
// the bottom of GL's image). Every GL change is recorded in the current state mirror.
// Main thread only.
class DrawingBuffer final : public GLContextDrawingBuffer {
public:
    // Lets every GL context make its drawing buffer and its tree's program from this layer.
    // Idempotent; the player calls it before the first context presents.
    static void installFactory();

    DrawingBuffer(GLContext* context, bool flipY);
    ~DrawingBuffer() override;
    DrawingBuffer(const DrawingBuffer&) = delete;
    DrawingBuffer& operator=(const DrawingBuffer&) = delete;

    // Compiles one shader; 0 (with a warning naming GL's log) on failure.
    static GLuint createShader(GLenum type, const char* source);

    void setTexture(GLuint texture) override { m_texture = texture; }
    GLuint texture() const override { return m_texture; }
    bool flipY() const override { return m_flipY; }

    // Clears the screen and draws the texture; counts one draw call.
    void draw() override;

private:
    GLContext* m_context;
    GLuint m_texture { 0 };
    GLuint m_vertexBuffer { 0 };
    bool m_flipY;
    // Owned by the share tree's root, which outlives every context of its tree.
    DrawingBufferProgram* m_program { nullptr };
};

} // namespace vesko
