#pragma once

#include <GLES2/gl2.h>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class EAGLContext;
}

namespace vesko {

class GLContext;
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
    // Called before the context presents the user's frame: the frame is final from then on.
    virtual void beforePresent() { }
    // Called once the context presented the user's frame.
    virtual void afterPresent() { }

protected:
    ~GLContextUser() = default;
};

// The screen-space drawer that copies the user's colour texture onto a GL context's
// framebuffer, and the shader program one share tree uses for it. Both are made by the
// graphics layer above this one, through the factory it installs.
class GLContextDrawingBuffer {
public:
    virtual ~GLContextDrawingBuffer() = default;
    virtual void setTexture(GLuint texture) = 0;
    virtual GLuint texture() const = 0;
    virtual bool flipY() const = 0;
    // Clears the context's framebuffer and draws the texture onto it.
    virtual void draw() = 0;
};

class GLContextDrawingBufferProgram {
public:
    // Deletes the program's GL objects; runs with the owning context current.
    virtual ~GLContextDrawingBufferProgram() = default;
};

// An object the runtime's own drawing keeps per GL context (compiled programs, say), so that
// every user of the context shares it instead of making its own. Deleted with its context,
// while that context is current.
class GLContextKeptObject {
public:
    virtual ~GLContextKeptObject() = default;
};

struct GLContextDrawingBufferFactory {
    // The drawing buffer of `context`, sampling its texture upside down with flipY.
    std::unique_ptr<GLContextDrawingBuffer> (*makeDrawingBuffer)(GLContext* context, bool flipY) { nullptr };
    // A compiled program, made in the current context.
    std::unique_ptr<GLContextDrawingBufferProgram> (*makeProgram)() { nullptr };
};

// The runtime's unit of GL rendering: an OpenGL ES 2 context with a framebuffer, the mirror
// of its GL state, and the rendering context whose drawing it presents. All contexts form
// one share tree rooted in the main-screen context, so textures and buffers are shared.
// Main thread only.
class GLContext {
public:
    // The three kinds of context; the numbers are the ones the runtime's logs have always shown.
    enum class Type : int { WebGL = 0, Shared2d = 9, MainScreen = 13 };

    // A context in parent's share group (a child), or a new root when parent is null. Makes
    // itself current.
    GLContext(GLContext* parent, Type type);
    virtual ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Presents the screen; nothing for contexts that do not own one.
    virtual void swapBuffers() { }

    static GLContext* current();
    void makeCurrent();

    GLContext* parent() const { return m_parent; }
    Type type() const { return m_type; }
    int uniqueId() const { return m_uniqueId; }
    int childCount() const { return m_childCount; }
    bool isBeingDestroyed() const { return m_beingDestroyed; }
    GLState& state() const { return *m_state; }
    platform::EAGLContext* eaglContext() const { return m_eaglContext.get(); }

    int maxTextureSize() const { return m_maxTextureSize; }
    bool packedDepthStencilSupported() const { return m_packedDepthStencil; }

    // Installed once by the graphics layer; until then a context has no drawing buffer.
    static void setDrawingBufferFactory(const GLContextDrawingBufferFactory& factory);
    // Called by a context that is destroyed while it still has children, before it lets go
    // of anything: the layers that own child contexts (offscreen WebGL canvases) delete theirs.
    using ChildTeardown = void (*)(GLContext* parent);
    static void setChildTeardown(ChildTeardown teardown);

    GLContextUser* user() const { return m_user; }
    // A new user has not given the drawing buffer a texture yet: the previous user's texture
    // is forgotten, so that it is never presented on the new user's behalf.
    void setUser(GLContextUser* user);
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
    enum class BoxApply { IfChanged, Always };
    void applyViewportAndScissor(BoxApply when);

    // Gives the drawing buffer (made on first use with `flipY`, made again when a later call
    // asks for the other order) the texture to present, and marks the frame as produced.
    void setDrawingBuffer(GLuint texture, bool flipY);
    GLContextDrawingBuffer* drawingBuffer() const { return m_drawingBuffer.get(); }
    // Makes the drawing buffer `setDrawingBuffer(..., flipY)` would make, ahead of the frame that
    // first presents through it: no texture yet, no frame produced. Nothing when there is one.
    void prepareDrawingBuffer(bool flipY);

    // When the user produced a frame: draws the drawing buffer's texture onto this context's
    // framebuffer (when there is one) and ends the frame's draw-call count.
    void presentDrawingBuffer();

    // The share tree's drawing-buffer program, owned by the root and made on first use;
    // null when no factory is installed.
    GLContextDrawingBufferProgram* getDrawingBufferProgram();

    // The object kept under `key` (the address of something of the keeping layer's own), or
    // null. `keep` stores one, replacing and deleting the one kept before, and returns it.
    GLContextKeptObject* keptObject(const void* key) const;
    GLContextKeptObject* keep(const void* key, std::unique_ptr<GLContextKeptObject> object);

    // Whether the extension list names the extension as a whole word.
    static bool hasExtension(std::string_view extensions, std::string_view name);

protected:
    GLuint m_framebuffer { 0 };
    GLuint m_stencilRenderbuffer { 0 };
    GLuint m_depthRenderbuffer { 0 };
    bool m_ownsStencil { false };
    // The size the stencil renderbuffer's storage was last given, so that binding a canvas of the
    // same size again does not make the driver allocate and clear new storage.
    int m_stencilStorageWidth { -1 };
    int m_stencilStorageHeight { -1 };
    bool m_ownsDepth { false };

private:
    enum class FinishPrevious { No, Yes };
    void activate(FinishPrevious);

    GLContextUser* m_user { nullptr };
    bool m_hasFrame { false };
    int m_maxTextureSize { 0 };
    bool m_packedDepthStencil { false };
    std::unique_ptr<platform::EAGLContext> m_eaglContext;
    Type m_type;
    bool m_beingDestroyed { false };
    GLContext* m_parent;
    std::unique_ptr<GLState> m_state;
    int m_childCount { 0 };
    std::unique_ptr<GLContextDrawingBufferProgram> m_drawingBufferProgram;
    std::vector<std::pair<const void*, std::unique_ptr<GLContextKeptObject>>> m_kept;
    bool m_viewportMapped { false };
    bool m_scissorMapped { false };
    int m_uniqueId;
    int m_width { 0 };
    int m_height { 0 };
    bool m_sizeDirty { false };
    std::unique_ptr<GLContextDrawingBuffer> m_drawingBuffer;
};

// The GL context a canvas context draws through: a child context of its own, deleted with the
// link, or one it borrows (the screen's context, which outlives it).
class GLContextLink {
public:
    GLContextLink() = default;
    GLContextLink(const GLContextLink&) = delete;
    GLContextLink& operator=(const GLContextLink&) = delete;

    GLContext* get() const { return m_owned ? m_owned.get() : m_borrowed; }
    GLContext* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool owned() const { return m_owned != nullptr; }

    // Each drops (and, when owned, deletes) the context linked before.
    void own(std::unique_ptr<GLContext> context)
    {
        m_owned = std::move(context);
        m_borrowed = nullptr;
    }
    void borrow(GLContext* context)
    {
        m_owned.reset();
        m_borrowed = context;
    }
    void reset() { borrow(nullptr); }
    // Lets go without deleting: for a context whose tree is gone already, which must not be
    // touched any more.
    void abandon()
    {
        (void)m_owned.release();
        m_borrowed = nullptr;
    }

private:
    std::unique_ptr<GLContext> m_owned;
    GLContext* m_borrowed { nullptr };
};

} // namespace vesko
