/*
 * Manages a tree of GL contexts: a root made alone, and children made with a parent. Each context
 * gets its own EAGL context, using the parent's sharegroup when the parent has one, plus its own
 * GLState and default framebuffer. s_current records the context in use. activate switches
 * contexts, finishing a child's pending work first, and makes current the EAGL context of the
 * nearest context up the tree whose own is valid. The drawing-buffer program lives on the root,
 * and children copy its limits. Each context presents its user's frame through a drawing buffer
 * built by a process-wide factory.
 */
#include "rt2/core/gl/GLContext.h"

#include <GLES2/gl2ext.h>
#include <atomic>

#include "platform/gl/EAGLContext.h"
#include "platform/sys/FrameTrace.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/gl/GLCheck.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// The context activate switched to last; null before any context exists and after the root is
// destroyed.
GLContext* s_current = nullptr;
std::atomic<int> s_nextUniqueId { 0 };
GLContextDrawingBufferFactory s_drawingBufferFactory;
// Set by setChildTeardown, and called from a parent's destructor while that parent still has
// children.
GLContext::ChildTeardown s_childTeardown = nullptr;

// A context whose EAGL context failed to create counts as not owning one, so it draws through an
// ancestor's.
bool ownsEAGLContext(const GLContext* context)
{
    return context && context->eaglContext() && context->eaglContext()->isValid();
}

} // namespace

GLContext::GLContext(GLContext* parent, Type type)
    : m_type(type)
    , m_parent(parent)
    , m_uniqueId(s_nextUniqueId.fetch_add(1))
{
    // Work of a child still running in its own context must land before another context
    // looks at the shared objects.
    if (s_current && s_current->m_parent)
        GLState::finish();

    std::shared_ptr<platform::EAGLSharegroup> sharegroup;
    // Only an existing EAGL context on the parent contributes a sharegroup; otherwise an empty
    // pointer is passed.
    if (parent && parent->m_eaglContext)
        sharegroup = parent->m_eaglContext->sharegroup();
    m_eaglContext
        = std::make_unique<platform::EAGLContext>(platform::EAGLRenderingAPI::OpenGLES2, sharegroup);
    if (!m_eaglContext->isValid())
        logPrint(LOG_ERROR, "create EAGL context failed");
    // Binds the first valid EAGL context found from this context upward, so the GL calls below
    // reach a live context even if this one failed to create.
    for (GLContext* c = this; c; c = c->m_parent) {
        if (ownsEAGLContext(c)) {
            platform::EAGLContext::setCurrent(c->m_eaglContext.get());
            break;
        }
    }

    m_state = std::make_unique<GLState>();
    // No finish here: pending child work was already finished above, before the new EAGL context
    // was made.
    activate(FinishPrevious::No);

    // Children copy the root's limits instead of querying GL again; only the root reads
    // GL_MAX_TEXTURE_SIZE and the extension string.
    if (parent) {
        ++parent->m_childCount;
        m_maxTextureSize = parent->m_maxTextureSize;
        m_packedDepthStencil = parent->m_packedDepthStencil;
    } else {
        GLState::getIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
        const GLubyte* extensions = GLState::getString(GL_EXTENSIONS);
        m_packedDepthStencil = extensions
            && hasExtension(reinterpret_cast<const char*>(extensions), "GL_OES_packed_depth_stencil");
    }

    m_framebuffer = GL_CHECK(GLState::genFramebuffer());
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (m_framebuffer == 0)
        logPrint(LOG_ERROR, "create default framebuffer failed");
    if (parent) {
        // A child's stencil renderbuffer is only created here; it gets storage later, from
        // resizeStencilBuffer.
        m_stencilRenderbuffer = GL_CHECK(GLState::genRenderbuffer());
        m_ownsStencil = true;
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_stencilRenderbuffer);
        // Every child starts with the scissor test off, texture unit 0 active and
        // premultiplied-alpha blending.
        GLState::disable(GL_SCISSOR_TEST);
        GLState::activeTexture(GL_TEXTURE0);
        GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    m_state->initVertexAttribs();
}

GLContext::~GLContext()
{
    // Set first, so it already reads true while the teardown callback below runs.
    m_beingDestroyed = true;
    // Children share this context's objects and draw through its EGL context: they go first.
    if (m_childCount > 0 && s_childTeardown)
        s_childTeardown(this);
    if (m_childCount > 0)
        logPrint(LOG_ERROR, "GLContext %d destroyed before its %d child contexts", m_uniqueId, m_childCount);
    // Makes this context current so that the deletions and resets below act on its own objects.
    makeCurrent();
    if (m_framebuffer)
        GLState::deleteFramebuffer(m_framebuffer);
    if (m_ownsStencil && m_stencilRenderbuffer)
        GLState::deleteRenderbuffer(m_stencilRenderbuffer);
    if (m_ownsDepth && m_depthRenderbuffer)
        GLState::deleteRenderbuffer(m_depthRenderbuffer);
    // Both hold GL objects of this context: they go while it is still current.
    m_drawingBuffer.reset();
    m_drawingBufferProgram.reset();
    m_kept.clear();

    // A child hands current back to its parent, which must still exist. The root leaves no EAGL
    // context and no GLContext current.
    if (m_parent) {
        --m_parent->m_childCount;
        m_parent->makeCurrent();
    } else {
        platform::EAGLContext::setCurrent(nullptr);
        s_current = nullptr;
    }
    m_state.reset();
    m_eaglContext.reset();
}

GLContext* GLContext::current()
{
    return s_current;
}

void GLContext::makeCurrent()
{
    activate(FinishPrevious::Yes);
}

void GLContext::activate(FinishPrevious finishPrevious)
{
    // Activating the context that is already current returns early, so no finish is issued.
    if (s_current == this)
        return;
    GLContext* previous = s_current;
    // Work is finished only when leaving a child, so that the child's work lands before another
    // context looks at the shared objects.
    if (finishPrevious == FinishPrevious::Yes && previous && previous->m_parent) {
        platform::frametrace::Span span("child-finish");
        GLState::finish();
    }
    s_current = this;

    // Walks up to the nearest context with a valid EAGL context of its own, and binds that one.
    GLContext* drawsThrough = this;
    while (drawsThrough && !ownsEAGLContext(drawsThrough))
        drawsThrough = drawsThrough->m_parent;
    if (drawsThrough)
        platform::EAGLContext::setCurrent(drawsThrough->m_eaglContext.get());

    // Contexts with an EGL context of their own keep their state in it; only a context that
    // borrows an ancestor's needs its state issued again.
    bool applyDifferences = !ownsEAGLContext(this) || (previous && !ownsEAGLContext(previous));
    m_state->makeCurrent(applyDifferences);
}

GLuint GLContext::getStencilRenderbuffer()
{
    // Only the root makes its stencil buffer here, on first request and at the screen's pixel
    // size; a child's already exists from its constructor.
    if (m_stencilRenderbuffer == 0 && !m_parent) {
        m_stencilRenderbuffer = GLState::genRenderbuffer();
        m_ownsStencil = true;
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_stencilRenderbuffer);
        m_stencilStorageWidth = ScreenMetrics::getScreenPixelWidth();
        m_stencilStorageHeight = ScreenMetrics::getScreenPixelHeight();
        GLState::renderbufferStorage(
            GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_stencilStorageWidth, m_stencilStorageHeight);
    }
    return m_stencilRenderbuffer;
}

void GLContext::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    // The new size is only recorded here; the viewport is issued at the next resizeStencilBuffer
    // call.
    m_sizeDirty = true;
}

void GLContext::resizeStencilBuffer(int width, int height)
{
    if (m_sizeDirty) {
        GLState::viewport(0, 0, m_width, m_height);
        m_sizeDirty = false;
    }
    // Storage is reallocated only when the size changes. The attachment goes to whichever
    // framebuffer is bound now, on every call.
    if (width != m_stencilStorageWidth || height != m_stencilStorageHeight) {
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_stencilRenderbuffer);
        GLState::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        m_stencilStorageWidth = width;
        m_stencilStorageHeight = height;
    }
    GLState::framebufferRenderbuffer(
        GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
}

void GLContext::applyViewportAndScissor(BoxApply when)
{
    if (!m_user)
        return;
    makeCurrent();
    // Only the root drawing into its default framebuffer reaches the screen, so only then are the
    // user's canvas boxes mapped to screen pixels.
    const bool mapped = !m_parent && m_state->framebuffer() == m_framebuffer;
    auto apply = [&](GLContextUser::Box box, void (*set)(GLint, GLint, GLsizei, GLsizei)) {
        if (mapped) {
            auto r = ScreenMetrics::canvasRectToScreen(box.x, box.y, box.width, box.height);
            set(r.x, r.y, r.width, r.height);
        } else {
            set(box.x, box.y, box.width, box.height);
        }
    };
    // Without Always, each box is sent again only when the mapping has changed since it was last
    // applied.
    if (when == BoxApply::Always || mapped != m_viewportMapped) {
        apply(m_user->userViewport(), GLState::viewport);
        m_viewportMapped = mapped;
    }
    if (when == BoxApply::Always || mapped != m_scissorMapped) {
        apply(m_user->userScissor(), GLState::scissor);
        m_scissorMapped = mapped;
    }
}

void GLContext::setChildTeardown(ChildTeardown teardown)
{
    s_childTeardown = teardown;
}

void GLContext::setDrawingBufferFactory(const GLContextDrawingBufferFactory& factory)
{
    s_drawingBufferFactory = factory;
}

void GLContext::setUser(GLContextUser* user)
{
    // A new user clears the texture the previous user gave, so presentDrawingBuffer skips drawing
    // it.
    if (user != m_user && m_drawingBuffer)
        m_drawingBuffer->setTexture(0);
    m_user = user;
}

void GLContext::setDrawingBuffer(GLuint texture, bool flipY)
{
    // A page whose main canvas changes kind (a library's default 2D canvas given up for the
    // WebGL one a sketch asks for) presents rows in the other order from then on.
    if (m_drawingBuffer && m_drawingBuffer->flipY() != flipY) {
        makeCurrent();
        m_drawingBuffer.reset();
    }
    if (!m_drawingBuffer) {
        if (!s_drawingBufferFactory.makeDrawingBuffer) {
            // The error is logged once per process, however many contexts ask for a drawing
            // buffer.
            static bool reported = false;
            if (!reported)
                logPrint(LOG_ERROR, "GLContext: no drawing buffer available");
            reported = true;
        } else {
            m_drawingBuffer = s_drawingBufferFactory.makeDrawingBuffer(this, flipY);
        }
    }
    // Set even when no buffer could be made, so presentDrawingBuffer still runs the user's hooks.
    m_hasFrame = true;
    if (m_drawingBuffer)
        m_drawingBuffer->setTexture(texture);
}

void GLContext::prepareDrawingBuffer(bool flipY)
{
    // Unlike setDrawingBuffer, this neither replaces a buffer of the other row order nor sets a
    // texture or m_hasFrame.
    if (!m_drawingBuffer && s_drawingBufferFactory.makeDrawingBuffer)
        m_drawingBuffer = s_drawingBufferFactory.makeDrawingBuffer(this, flipY);
}

void GLContext::presentDrawingBuffer()
{
    // Nothing is presented without a user or before the first setDrawingBuffer call.
    if (!m_user || !m_hasFrame)
        return;
    m_user->beforePresent();
    // AD-HOC: a drawing buffer without a texture (its user drew straight onto this context's
    // framebuffer, or the user that gave one is gone) is not drawn: its clear would wipe the
    // frame the user drew.
    if (m_drawingBuffer && m_drawingBuffer->texture()) {
        makeCurrent();
        m_drawingBuffer->draw();
    }
    m_user->afterPresent();
    GLState::endFrameDrawCalls();
}

GLContextDrawingBufferProgram* GLContext::getDrawingBufferProgram()
{
    // The program belongs to the root and is shared by the whole tree. It is made on first request
    // and stays null when the factory has no makeProgram.
    GLContext* root = this;
    while (root->m_parent)
        root = root->m_parent;
    if (!root->m_drawingBufferProgram && s_drawingBufferFactory.makeProgram)
        root->m_drawingBufferProgram = s_drawingBufferFactory.makeProgram();
    return root->m_drawingBufferProgram.get();
}

GLContextKeptObject* GLContext::keptObject(const void* key) const
{
    // Keys are compared by address, with a linear search over the kept entries.
    for (const auto& [kept, object] : m_kept) {
        if (kept == key)
            return object.get();
    }
    return nullptr;
}

GLContextKeptObject* GLContext::keep(const void* key, std::unique_ptr<GLContextKeptObject> object)
{
    for (auto& [kept, held] : m_kept) {
        if (kept == key) {
            // Keeping a second object under the same key replaces the first, which is destroyed by
            // the assignment.
            held = std::move(object);
            return held.get();
        }
    }
    m_kept.emplace_back(key, std::move(object));
    return m_kept.back().second.get();
}

bool GLContext::hasExtension(std::string_view extensions, std::string_view name)
{
    if (name.empty())
        return false;
    // Matches whole space-separated names only. Example: looking for GL_AB in "GL_ABC GL_AB"
    // rejects offset 0, which is followed by C, and accepts offset 7, which ends the string.
    for (size_t at = extensions.find(name); at != std::string_view::npos;
         at = extensions.find(name, at + 1)) {
        size_t end = at + name.size();
        bool startsWord = at == 0 || extensions[at - 1] == ' ';
        bool endsWord = end == extensions.size() || extensions[end] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace vesko
