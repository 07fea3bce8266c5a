#pragma once

#include <memory>

#include "rt2/core/gl/GLContext.h"

namespace platform {
class EAGLLayer;
}

namespace vesko {

// The main-screen context: the root of the share tree. Its framebuffer draws into a colour
// renderbuffer whose storage comes from the GL view's layer, with a packed depth-stencil
// renderbuffer of the same size that also serves as the stencil buffer.
class ScreenGLContext : public GLContext {
public:
    ScreenGLContext();
    ~ScreenGLContext() override;

    GLuint colorRenderbuffer() const { return m_colorRenderbuffer; }

    // The GL view's layout step: gives the colour renderbuffer storage from the layer, the
    // depth-stencil renderbuffer storage of the same size, attaches both and checks the
    // framebuffer. Leaves the GL bindings as the mirror records them. False when the layer
    // refused storage or the framebuffer is incomplete (both logged).
    bool renderbufferStorageFromLayer(const std::shared_ptr<platform::EAGLLayer>& layer);

    // Presents the colour renderbuffer on the layer.
    void swapBuffers() override;

private:
    GLuint m_colorRenderbuffer { 0 };
};

} // namespace vesko
