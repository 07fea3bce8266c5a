#pragma once

#include <GLES2/gl2.h>
#include <memory>
#include <string_view>

namespace platform {
class EAGLContext;
}

namespace vesko {

class GLState;

// What a GL context needs of the rendering context (2D canvas or WebGL) drawn through it:
// the viewport and scissor boxes as the script last set them, in canvas pixels.
class GLContextUser {
public:
    struct Box {
        int x { 0 };
        int y { 0 };
        int width { 0 };
        int height { 0 };
    };

    virtual Box userViewport() const = 0;
    virtual Box userScissor() const = 0;

protected:
    ~GLContextUser() = default;
};

// The runtime's unit of GL rendering: an OpenGL ES 2 context with a framebuffer, the mirror
// of its GL state, and the rendering context whose drawing it presents. All contexts form
// one share tree rooted in the main-screen context, so textures and buffers are shared.
// Main thread only.
class GLContext {
public:
    static constexpr int kTypeShared2d = 9;
    static constexpr int kTypeMainScreen = 13;

    // A context in parent's share group (a child), or a new root when parent is null. Makes
    // itself current.
    GLContext(GLContext* parent, int type);
    virtual ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Presents the screen; nothing for contexts that do not own one.
    virtual void swapBuffers() { }

    static GLContext* current();
    void makeCurrent();

    GLContext* parent() const { return m_parent; }
    int type() const { return m_type; }
    int uniqueId() const { return m_uniqueId; }
    int childCount() const { return m_childCount; }
    bool isBeingDestroyed() const { return m_beingDestroyed; }
    GLState& state() const { return *m_state; }
    platform::EAGLContext* eaglContext() const { return m_eaglContext.get(); }

    int maxTextureSize() const { return m_maxTextureSize; }
    bool packedDepthStencilSupported() const { return m_packedDepthStencil; }

    GLContextUser* user() const { return m_user; }
    void setUser(GLContextUser* user) { m_user = user; }
    bool hasFrame() const { return m_hasFrame; }
    void setHasFrame(bool hasFrame) { m_hasFrame = hasFrame; }

    GLuint getFramebuffer() const { return m_framebuffer; }
    // A root without one first makes it, with stencil storage of the screen's pixel size.
    GLuint getStencilRenderbuffer();
    GLuint depthRenderbuffer() const { return m_depthRenderbuffer; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height);
    void resizeStencilBuffer(int width, int height);

    // Applies the user's viewport and scissor box: unchanged when drawing offscreen (a child
    // context, or another framebuffer bound), mapped onto the screen otherwise. A box is
    // applied again only when forced or when the mapping changed since it was last applied.
    void applyViewportAndScissor(bool force);

    // Ends the frame's draw-call count when the user produced a frame.
    void presentDrawingBuffer();

    // Whether the extension list names the extension as a whole word.
    static bool hasExtension(std::string_view extensions, std::string_view name);

protected:
    GLuint m_framebuffer { 0 };
    GLuint m_stencilRenderbuffer { 0 };
    GLuint m_depthRenderbuffer { 0 };
    bool m_ownsStencil { false };
    bool m_ownsDepth { false };

private:
    enum class FinishPrevious { No, Yes };
    void activate(FinishPrevious);

    GLContextUser* m_user { nullptr };
    bool m_hasFrame { false };
    int m_maxTextureSize { 0 };
    bool m_packedDepthStencil { false };
    std::unique_ptr<platform::EAGLContext> m_eaglContext;
    int m_type;
    bool m_beingDestroyed { false };
    GLContext* m_parent;
    std::unique_ptr<GLState> m_state;
    int m_childCount { 0 };
    bool m_viewportMapped { false };
    bool m_scissorMapped { false };
    int m_uniqueId;
    int m_width { 0 };
    int m_height { 0 };
    bool m_sizeDirty { false };
};

} // namespace vesko
