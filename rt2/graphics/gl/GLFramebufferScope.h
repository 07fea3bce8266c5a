#pragma once

namespace vesko {

class GLContext;

// On leaving the scope, binds the framebuffer that the context's own mirror records,
// records it in the current mirror, and has the context apply its viewport and scissor box
// again. The frame begin uses it so that the frame's drawing starts on the screen.
class GLFramebufferScope {
public:
    explicit GLFramebufferScope(GLContext* context)
        : m_context(context)
    {
    }
    ~GLFramebufferScope();
    GLFramebufferScope(const GLFramebufferScope&) = delete;
    GLFramebufferScope& operator=(const GLFramebufferScope&) = delete;

private:
    GLContext* m_context;
};

} // namespace vesko
