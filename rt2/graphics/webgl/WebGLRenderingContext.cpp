/*
 * Implements a WebGL 1 and WebGL 2 rendering context on top of an OpenGL ES driver. Each script
 * call is checked against WebGL's rules; a refused call records an error in a pending list that
 * getError reads, and an accepted call reaches GL through the GLState mirror or the raw glApi
 * table. A context either borrows the main GL context, drawing onto the screen or into a
 * framebuffer of its own, or owns a child GL context; attachGLContext, carryStateAway and
 * applyCarriedState move its script-visible state whenever it changes GL context. The drawing
 * buffer is a colour texture, optionally fed by a multisampled framebuffer, which
 * prepareForPresent hands to the screen and afterPresent swaps and clears. Buffers, framebuffers,
 * vertex arrays, programs and uniform locations keep records on the WebGL side (sizes, formats,
 * index bytes, attribute layouts, link serials) that draw calls read to refuse ill-formed or
 * out-of-range draws before GL sees them.
 */
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

#include <GLES2/gl2ext.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/gl/GLCheck.h"
#include "rt2/graphics/webgl/ShaderRewrite.h"
#include "rt2/graphics/webgl/ShaderStack.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLShaderValidator.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"
#include "rt2/script/page/DomParser.h"

namespace vesko {

namespace {

// A uniform location's number holds the GL location plus one below this, the link serial above.
constexpr GLint kLocationsPerLink = GLint(1) << 24;

// Enumerations of the state the GL mirror keeps. GL refuses other values, but the mirror would
// record them and issue them again on every context switch, so they are refused up front.
bool isBlendFactor(GLenum factor)
{
    // Accepts exactly the fifteen core ES 2 blend factors. The dual-source SRC1 factors are not in
    // this list: checkBlendFactors accepts them separately, through isSecondSourceFactor, and only
    // once the dual-source extension is enabled.
    switch (factor) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_CONSTANT_COLOR:
    case GL_ONE_MINUS_CONSTANT_COLOR:
    case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA:
    case GL_SRC_ALPHA_SATURATE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Maps each sampler uniform type to the texture target its unit is read through. Integer, unsigned
// and shadow variants share the target of their plain type, and 0 means the type is not a sampler.
// linkProgram uses the 0 answer to skip uniforms that are not samplers, and checkFeedbackLoopSlow
// uses the target to look up the texture bound on the sampler's unit.
GLenum samplerTarget(GLenum samplerType)
{
    switch (samplerType) {
    case GL_SAMPLER_2D:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
        return GL_TEXTURE_2D;
    case GL_SAMPLER_CUBE:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return GL_TEXTURE_3D;
    case GL_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        return GL_TEXTURE_2D_ARRAY;
    default:
        return 0;
    }
}

// True for the four factors that read the fragment shader's second colour output.
// checkBlendFactors accepts them only with the dual-source extension on, and checkOutputTypes uses
// them to find draw buffers whose blending needs that output.
bool isSecondSourceFactor(GLenum factor)
{
    return factor == GL_SRC1_COLOR_WEBGL || factor == GL_SRC1_ALPHA_WEBGL
        || factor == GL_ONE_MINUS_SRC1_COLOR_WEBGL || factor == GL_ONE_MINUS_SRC1_ALPHA_WEBGL;
}

namespace {

// Used by cullFace, stencilFuncSeparate, stencilMaskSeparate and stencilOpSeparate before the
// value reaches the mirror.
bool isFace(GLenum face)
{
    return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
}

bool isCompareFunc(GLenum func)
{
    // The eight compare functions are consecutive enums from NEVER to ALWAYS, so one range test
    // accepts exactly them and nothing else.
    return func >= GL_NEVER && func <= GL_ALWAYS;
}

bool isStencilOp(GLenum op)
{
    // The eight stencil operations of ES 2; stencilOp and stencilOpSeparate refuse any other value
    // with INVALID_ENUM before the mirror records it.
    switch (op) {
    case GL_KEEP:
    case GL_ZERO:
    case GL_REPLACE:
    case GL_INCR:
    case GL_DECR:
    case GL_INVERT:
    case GL_INCR_WRAP:
    case GL_DECR_WRAP:
        return true;
    default:
        return false;
    }
}

// A script may hold on to an object it deleted; binding it would bind GL's name 0.
bool isDeleted(const WebGLObject* object)
{
    // Deleting a framebuffer, renderbuffer, program or vertex array sets its name to 0, and that
    // name is how deletion is recognised here. Null is no object and counts as not deleted, so
    // binding null still unbinds.
    return object && object->name() == 0;
}

// A deleted buffer may keep its name for the vertex arrays that hold it.
bool isDeleted(const WebGLBuffer* buffer)
{
    // Buffers are not recognised by name: deleteBuffer marks them deleted while GL's name may live
    // on for the vertex arrays that still hold them.
    return buffer && buffer->isDeleted();
}

// The samples an antialiased drawing buffer gets: found once a GL context is current (-1 until
// then), 0 where GL cannot multisample or the runtime's options turned it off.
int g_drawingBufferSamples = -1;
// Changed only through setMultisamplingAllowed. While false, multisamples() answers 0 for every
// context, whatever its antialias attribute asked for.
bool g_multisamplingAllowed = true;
// Whether the screen shows canvases over the main one.
bool g_canvasOverlaysShown = false;

// Every live WebGL context, so that a GL context torn down with children can find their owners.
std::vector<WebGLRenderingContext*>& liveContexts()
{
    // A function-local static, so the list exists before the first context registers itself,
    // whatever the order of static initialisation.
    static std::vector<WebGLRenderingContext*> contexts;
    return contexts;
}

} // namespace

// Snapshot of the script-visible GL state, taken by carryStateAway when a context leaves a GL
// context and replayed once by applyCarriedState on the next one. Part of it comes from the mirror
// and the context's own copies, and part is read back from GL itself (blend equation and colour,
// depth function and range, line width, polygon offset, sample coverage). It also holds the
// textures bound on each unit and the vertex attribute layouts.
struct WebGLRenderingContext::CarriedState {
    std::array<bool, GLState::kCapabilityCount> capabilities {};
    GLenum blend[4] {};
    GLint blendEquation[2] {};
    GLfloat blendColor[4] {};
    std::array<GLfloat, 4> clearColor {};
    std::array<bool, 4> colorMask {};
    // These initialisers match GL's initial values, but carryStateAway overwrites every field
    // before a snapshot is ever replayed.
    GLfloat clearDepth { 1.0f };
    GLint clearStencil { 0 };
    bool depthMask { true };
    GLint depthFunc { GL_LESS };
    GLfloat depthRange[2] { 0.0f, 1.0f };
    GLfloat lineWidth { 1.0f };
    GLfloat polygonOffset[2] {};
    GLfloat sampleCoverage { 1.0f };
    GLboolean sampleCoverageInvert { GL_FALSE };
    GLState::StencilFace stencil[2];
    GLenum cullFace { GL_BACK };
    GLenum frontFace { GL_CCW };
    GLint packAlignment { 4 };
    GLint unpackAlignment { 4 };
    bool unpackPremultiplyAlpha { false };
    int activeUnit { 0 };
    // One entry per texture unit in use: index 0 holds the texture bound to TEXTURE_2D and index 1
    // the one bound to TEXTURE_CUBE_MAP. The references keep the objects alive while the context
    // has no GL context.
    std::vector<std::array<ObjectRef<WebGLTexture>, 2>> textures;
    // GL's per-attribute state as the mirror holds it: buffer name, size, type, normalisation,
    // stride, pointer and enabled flag.
    std::vector<GLState::VertexAttrib> attribs;
    // The context's own attribute records (buffer references, divisors, integer flags), which the
    // mirror does not hold.
    std::vector<VertexAttribRecord> attribRecords;
    Box viewport;
    Box scissor;
};

// ---- Life cycle ----

WebGLRenderingContext::WebGLRenderingContext(
    HTMLCanvasElement* canvas, int contextAttributes, int width, int height)
    : WebGLRenderingContext(canvas, contextAttributes, 1, width, height)
{
}

// A version of 2 makes a WebGL 2 context; any other value gives WebGL 1, which is what the shorter
// constructor passes.
WebGLRenderingContext::WebGLRenderingContext(
    HTMLCanvasElement* canvas, int contextAttributes, int version, int width, int height)
    : WebGLRenderingContextBase(
        WebGLHost::currentNativeContext(), canvas, version == 2 ? Type::WebGL2 : Type::WebGL)
    , m_version(version)
    , m_contextAttributes(contextAttributes)
{
    // Registered before a GL context is attached, so releaseChildrenOf can reach this context as
    // soon as it owns a child GL context.
    liveContexts().push_back(this);
    if (canvas) {
        // A canvas's own size overrides the width and height passed in; those only serve a context
        // that has no canvas.
        width = canvas->width();
        height = canvas->height();
    }
    // The size is in place before attaching, so that the defaults (viewport, drawing buffer)
    // already have the canvas's size; resize then only applies the device limit.
    m_canvasWidth = width > 0 ? width : 1;
    // Sizes of zero or less become 1, so no viewport, scissor box or drawing-buffer texture is
    // ever made zero pixels wide.
    m_canvasHeight = height > 0 ? height : 1;
    // AD-HOC: WebGL starts with the viewport and scissor at the drawing buffer's size, that is
    // the canvas's size in canvas pixels, when the context is created; the GL context maps
    // them onto the screen.
    setViewportBox({ 0, 0, m_canvasWidth, m_canvasHeight });
    setScissorBox({ 0, 0, m_canvasWidth, m_canvasHeight });
    // Only the main canvas, or a context of the runtime's own, takes a GL context here. Other
    // canvases get one later, for example when makeCurrent finds none and calls
    // attachGLContext(nullptr).
    if (!canvas || canvas->isMainCanvas()) {
        if (GLContext* main = WebGLHost::mainContext())
            attachGLContext(main);
    }
    // The requested size is set aside and the stored size zeroed, so resize starts from no size at
    // all rather than from the very size it is given.
    const int requestedWidth = m_canvasWidth;
    const int requestedHeight = m_canvasHeight;
    m_canvasWidth = 0;
    m_canvasHeight = 0;
    resize(requestedWidth, requestedHeight);
}

void WebGLRenderingContext::registerCanvasFactory()
{
    // Must run before a script asks a canvas for a WebGL context. The factory makes WebGL 1
    // contexts for Type::WebGL, and the teardown hook lets a GL context being destroyed release
    // the WebGL contexts drawing through its children.
    HTMLCanvasElement::setContextFactory(
        Type::WebGL, [](HTMLCanvasElement* canvas, int attributes) -> RenderingContext* {
            return new WebGLRenderingContext(canvas, attributes);
        });
    GLContext::setChildTeardown(&WebGLRenderingContext::releaseChildrenOf);
}

void WebGLRenderingContext::releaseChildrenOf(GLContext* parent)
{
    // Releasing a GL context can release objects, never contexts: the list stays as it is.
    for (WebGLRenderingContext* context : liveContexts()) {
        // Only a context that owns a child of this parent is released. A context that borrows the
        // main context is left alone, because its GL context is not a child of anything.
        if (context->m_glContext.owned() && context->m_glContext->parent() == parent)
            context->releaseGLContext();
    }
}

WebGLRenderingContext::~WebGLRenderingContext()
{
    // The context leaves the live list first, so no later teardown of a parent GL context can
    // reach a context that is being destroyed.
    auto& live = liveContexts();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    GLContext* main = WebGLHost::mainContext();
    // Without the main context, no GL context in its tree may be touched (see releaseGLContext),
    // so in that case the GL context is only logged and let go, never released.
    if (m_glContext && main)
        releaseGLContext();
    else if (m_glContext)
        logPrint(LOG_WARNING, "WebGL: context %d outlived the main GL context", id());
    m_glContext.abandon();
    // A context that took the screen over through its own GL context must not stay the
    // screen's user once it is gone.
    if (main && main->user() == this)
        main->setUser(nullptr);
}

void WebGLRenderingContext::documentGone()
{
    // The loss is recorded only once. The pending errors become a single CONTEXT_LOST_WEBGL, which
    // getError reports once before answering NO_ERROR, and the kept screen picture is dropped.
    if (!m_contextLost) {
        m_contextLost = true;
        m_pendingErrors.assign(1, GL_CONTEXT_LOST_WEBGL);
        m_shownPicture = nullptr;
    }
    // A context drawing through a GL context of its own lets it go now; one that borrowed the
    // main context keeps it until it is collected, as the screen's user.
    if (m_glContext && m_glContext.owned() && WebGLHost::mainContext())
        releaseGLContext();
}

// Precondition: a GL context is held and the main context still exists; callers check both. The
// method makes the GL context current, frees the drawing buffer, the black textures and the
// extension state, drops every binding reference, and resets the GL context last, so all the GL
// calls before it go to the right context.
void WebGLRenderingContext::releaseGLContext()
{
    // Every GL context of WebGL lives in the main context's tree: once the main context is gone
    // (a runtime torn down before its canvases), none of them may be touched any more.
    {
        m_glContext->makeCurrent();
        releaseOwnBuffer();
        // The main context goes on drawing for others.
        if (!m_glContext.owned())
            issueRasterExtensionState(true);
        m_drawingBufferTexture = nullptr;
        // The two black textures stand in for incomplete textures during draws. Each name is
        // deleted only if it was made, then zeroed, so the next GL context makes its own.
        for (GLuint* black : { &m_black2DTexture, &m_blackCubeTexture }) {
            if (*black)
                platform::glApi.deleteTextures(1, black);
            *black = 0;
        }
        m_extensions.reset();
        m_arrayBuffer = nullptr;
        m_elementArrayBuffer = nullptr;
        m_vertexAttribs.clear();
        m_vertexArray = nullptr;
        m_defaultVertexAttribs.clear();
        m_defaultElementArrayBuffer = nullptr;
        m_currentProgram = nullptr;
        m_framebuffer = nullptr;
        m_readFramebuffer = nullptr;
        m_renderbuffer = nullptr;
        // The texture bindings' records of this GL state are dropped, so none of them outlives the
        // GL context.
        WebGLTextureBindings::forgetState(&m_glContext->state());
        if (!m_glContext.owned())
            // The main context: whichever context it presents, it presents none now.
            m_glContext->setUser(nullptr);
    }
    // Reset after everything above: every call in the block needed the GL context current.
    m_glContext.reset();
}

void WebGLRenderingContext::attachGLContext(GLContext* gl)
{
    // Moves the context onto gl, or, when gl is null, onto a GL context it chooses: the main
    // context if nobody presents through it, otherwise a new child it owns. A previous GL context
    // is left with its state carried away. The new one is set up, reset to WebGL's defaults and
    // then given the carried state back, so the script sees no change.
    GLContext* main = WebGLHost::mainContext();
    std::unique_ptr<GLContext> child;
    if (!gl) {
        if (!main) {
            logPrint(LOG_ERROR, "WebGL: no GL context to draw through");
            return;
        }
        // Package runs always draw through a child. Otherwise a main context that already presents
        // another user gets a child made under it, and a free main context is borrowed.
        if (WebGLHost::currentRunMode() == RunMode::Package || main->user()) {
            child = std::make_unique<GLContext>(main, GLContext::Type::WebGL);
            gl = child.get();
        } else {
            gl = main;
        }
    }
    // Already attached to that GL context, so there is nothing to move.
    if (gl == m_glContext.get())
        return;
    // Taking the main context pushes its current WebGL user off it (leaveMainContext), and that
    // user carries its own state away for its next attach.
    if (gl == main)
        takeScreenFrom(main->user(), this);
    if (m_glContext) {
        // Moving to another GL context (the screen taking this context over): the state goes
        // along; framebuffer objects stay with the GL context they were made in.
        m_glContext->makeCurrent();
        releaseOwnBuffer();
        carryStateAway();
        m_framebuffer = nullptr;
        m_readFramebuffer = nullptr;
        WebGLTextureBindings::forgetState(&m_glContext->state());
        if (!m_glContext.owned() && m_glContext->user() == this)
            m_glContext->setUser(nullptr);
        m_glContext.reset();
    }

    // The new GL context learns its user before the context records whether it owns the GL context
    // or borrows it.
    gl->setUser(this);
    if (child)
        m_glContext.own(std::move(child));
    else
        m_glContext.borrow(gl);
    // Limits and the context's own clear and mask copies are read or reset before any state is
    // replayed.
    initDefaults();
    m_glContext->makeCurrent();

    // Only a child GL context takes this path. It draws into an off-screen framebuffer, so the
    // context gives it a linear, edge-clamped colour texture, the stencil and depth buffers its
    // attributes ask for, and a multisampled framebuffer when antialiasing applies.
    if (m_glContext->parent()) {
        m_glContext->setSize(m_canvasWidth, m_canvasHeight);
        m_drawingBufferTexture
            = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, GLState::genTexture()));
        WebGLTextureBindings::bindTextureObject(GL_TEXTURE_2D, m_drawingBufferTexture.get());
        platform::glApi.bindTexture(GL_TEXTURE_2D, m_drawingBufferTexture->name());
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        attachDrawingBufferTexture();
        // The stencil buffer is sized to the canvas before attachChildDepthBuffer decides whether
        // it stays attached.
        m_glContext->resizeStencilBuffer(m_canvasWidth, m_canvasHeight);
        attachChildDepthBuffer();
        setUpMultisample();
    }
    // Set up last, so that nothing of the set-up above shows to the script.
    resetGLState();
    // Replays what carryStateAway kept, if anything. On a first attach nothing was kept, and the
    // defaults that resetGLState just set stand.
    applyCarriedState();
    // Sends the context's own depth clamp, clip control, polygon offset clamp and clip distances
    // to GL, and then the blend state of each draw buffer.
    issueRasterExtensionState(false);
    chooseDrawingBuffer();
    // Always applied: a new GL context has never seen this context's boxes.
    m_glContext->applyViewportAndScissor(GLContext::BoxApply::Always);
    // GL errors stay in a GL context until they are read: what an earlier user of the main
    // context left there (a frame's context let go of it when it was collected) or the set-up
    // above raised is not this context's. A GL context keeps one error per kind, so a few reads
    // empty it.
    for (int i = 0; i < 16; ++i) {
        // The loop stops at the first NO_ERROR; 16 is an upper bound on the reads, not the number
        // of error kinds.
        if (platform::glApi.getError() == GL_NO_ERROR)
            break;
    }
}

void WebGLRenderingContext::resetGLState()
{
    // Puts the GL context into WebGL's initial state through the mirror and raw calls. Dither is
    // the only capability left on, blending is ONE and ZERO with ADD, the masks are open, stencil
    // is ALWAYS with all bits, nothing is bound, and every attribute is disabled with the value
    // (0, 0, 0, 1).
    const GLState& state = ownState();
    WebGLTextureBindings::forgetState(&state);
    for (int i = 0; i < GLState::kCapabilityCount; ++i) {
        const GLenum cap = GLState::capabilityAt(i);
        // Dither is the one capability that starts enabled.
        if (cap == GL_DITHER)
            GLState::enable(cap);
        else
            GLState::disable(cap);
    }
    GLState::blendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    platform::glApi.blendEquation(GL_FUNC_ADD);
    platform::glApi.blendColor(0, 0, 0, 0);
    GLState::clearColor(0, 0, 0, 0);
    platform::glApi.clearDepthf(1.0f);
    platform::glApi.clearStencil(0);
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A context that moves to another GL context takes its draw buffers' states along.
    if (!m_carried) {
        m_drawBufferBlend.fill({});
        m_drawBufferBlendSplit = false;
        m_clipDistances = 0;
    }
    // These values are not mirrored, so they are set raw; initDefaults has already reset the
    // context's own copies of them.
    platform::glApi.depthMask(GL_TRUE);
    platform::glApi.depthFunc(GL_LESS);
    platform::glApi.depthRangef(0.0f, 1.0f);
    GLState::stencilFunc(GL_ALWAYS, 0, ~0u);
    GLState::stencilMask(~0u);
    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GLState::cullFace(GL_BACK);
    GLState::frontFace(GL_CCW);
    platform::glApi.lineWidth(1.0f);
    platform::glApi.polygonOffset(0.0f, 0.0f);
    issueRasterExtensionState(true);
    platform::glApi.sampleCoverage(1.0f, GL_FALSE);
    GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLState::useProgram(0);
    GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLState::bindRenderbuffer(GL_RENDERBUFFER, 0);
    // Units are walked from the highest down, so the last activeTexture call leaves unit 0 active,
    // where the script's state starts.
    for (int unit = state.unitsInUse() - 1; unit >= 0; --unit) {
        GLState::activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        GLState::bindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // Only the attributes the GL state counts are touched; each gets the default current value of
    // (0, 0, 0, 1).
    for (int index = 0; index < state.vertexAttribCount(); ++index) {
        GLState::disableVertexAttribArray(static_cast<GLuint>(index));
        platform::glApi.vertexAttrib4f(static_cast<GLuint>(index), 0, 0, 0, 1);
    }
    // The WebGL attribute records are cleared too; attribRecord rebuilds them, empty, on first
    // use.
    m_vertexAttribs.clear();
    // At this point m_defaultFramebuffer is the GL context's own framebuffer (set by
    // initDefaults), or the multisampled framebuffer that setUpMultisample put in its place.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
}

void WebGLRenderingContext::chooseDrawingBuffer()
{
    // Decides, for a context drawing through the main GL context, between drawing straight onto
    // the screen's framebuffer and drawing into a framebuffer of its own whose colour texture the
    // screen shows scaled. A child GL context already has its texture, so it returns at once.
    if (!m_glContext || m_glContext->parent())
        return;
    HTMLCanvasElement* element = canvas();
    // A context of the runtime's own (no canvas) draws on the screen as it always did.
    const bool straightToScreen = !element
        || (element->isMainCanvas() && m_canvasWidth == ScreenMetrics::getScreenPixelWidth()
            && m_canvasHeight == ScreenMetrics::getScreenPixelHeight() && ScreenMetrics::canvasFillsScreen()
            && (m_contextAttributes & kAttributePreserveDrawingBuffer) == 0
            && (m_contextAttributes & kAttributeAlpha) != 0 && multisamples() == 0);
    // Drawing straight to the screen needs a canvas that covers the screen exactly, no preserved
    // drawing buffer, an alpha channel and no multisampling; any other canvas draws off-screen.
    if (straightToScreen) {
        // Already drawing onto the screen, so nothing changes.
        if (!m_ownFramebuffer)
            return;
        m_glContext->makeCurrent();
        releaseOwnBuffer();
        // The screen's framebuffer becomes the drawing buffer again once the own buffer is gone.
        m_defaultFramebuffer = m_glContext->getFramebuffer();
        // A framebuffer the script bound stays bound; only the drawing buffer's binding follows.
        if (!m_framebuffer)
            GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
        clearDrawingBuffer();
        m_glContext->applyViewportAndScissor(GLContext::BoxApply::Always);
        return;
    }
    // An own buffer that already has the canvas's current size is kept as it is.
    if (m_ownFramebuffer && m_ownWidth == m_canvasWidth && m_ownHeight == m_canvasHeight)
        return;
    // A new drawing buffer starts clear: the frame shown before is gone.
    m_drawnSincePresent = true;
    m_shownPicture = nullptr;

    m_glContext->makeCurrent();
    // Storage calls below bind the depth and stencil renderbuffers, so the script's renderbuffer
    // binding is saved here and restored at the end.
    const GLuint previousRenderbuffer = ownState().renderbuffer();
    sizeColorTexture(m_drawingBufferTexture);

    if (!m_ownFramebuffer)
        m_ownFramebuffer = GLState::genFramebuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_ownFramebuffer);
    platform::glApi.framebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_drawingBufferTexture->name(), 0);
    const bool depth = (m_contextAttributes & kAttributeDepth) != 0;
    const bool stencil = (m_contextAttributes & kAttributeStencil) != 0;
    // Depth and stencil share one renderbuffer only where the GL context supports packed
    // depth-stencil. Otherwise depth gets DEPTH_COMPONENT16 here and stencil gets a renderbuffer
    // of its own below.
    const bool packed = depth && stencil && m_glContext->packedDepthStencilSupported();
    if (depth || stencil) {
        if (!m_ownDepthStencil)
            m_ownDepthStencil = GLState::genRenderbuffer();
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_ownDepthStencil);
        GLState::renderbufferStorage(GL_RENDERBUFFER,
            packed ? GL_DEPTH24_STENCIL8_OES : (depth ? GL_DEPTH_COMPONENT16 : GL_STENCIL_INDEX8),
            m_canvasWidth, m_canvasHeight);
        if (depth)
            platform::glApi.framebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_ownDepthStencil);
        // The shared renderbuffer takes the stencil point when it is packed, or when it holds
        // stencil alone as STENCIL_INDEX8.
        if (packed || !depth)
            platform::glApi.framebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_ownDepthStencil);
    }
    if (depth && stencil && !packed) {
        if (!m_ownStencil)
            m_ownStencil = GLState::genRenderbuffer();
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_ownStencil);
        GLState::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_canvasWidth, m_canvasHeight);
        platform::glApi.framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_ownStencil);
    }
    GLState::bindRenderbuffer(GL_RENDERBUFFER, previousRenderbuffer);
    // The recorded size lets the next call skip the rebuild while the canvas keeps it.
    m_ownWidth = m_canvasWidth;
    m_ownHeight = m_canvasHeight;
    // From here the own framebuffer is the drawing buffer; setUpMultisample may in turn put a
    // multisampled framebuffer in front of it.
    m_defaultFramebuffer = m_ownFramebuffer;
    setUpMultisample();
    // A new buffer starts cleared, whatever GL left in fresh storage.
    clearDrawingBuffer();
    // Ends on the script's framebuffer if it has one, otherwise on the drawing buffer just chosen.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer ? m_framebuffer->name() : m_defaultFramebuffer);
    m_glContext->applyViewportAndScissor(GLContext::BoxApply::Always);
}

void WebGLRenderingContext::attachChildDepthBuffer()
{
    // For a child GL context, attaches the depth buffer that the attributes ask for to the drawing
    // buffer. A context that asked for neither depth nor stencil has the GL context's stencil
    // renderbuffer detached instead.
    if (!m_glContext || !m_glContext->parent())
        return;
    // The framebuffer and renderbuffer bindings are switched only where needed and put back, so
    // the script's bindings survive.
    const bool stencil = (m_contextAttributes & kAttributeStencil) != 0;
    if ((m_contextAttributes & kAttributeDepth) == 0) {
        // The GL context's stencil buffer is for contexts that asked for one.
        if (!stencil) {
            const GLuint bound = ownState().framebuffer();
            if (bound != m_defaultFramebuffer)
                GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
            platform::glApi.framebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            if (bound != m_defaultFramebuffer)
                GLState::bindFramebuffer(GL_FRAMEBUFFER, bound);
        }
        return;
    }
    // Packed, it is the stencil buffer as well.
    const bool packed = stencil && m_glContext->packedDepthStencilSupported();
    const GLuint bound = ownState().framebuffer();
    const GLuint renderbuffer = ownState().renderbuffer();
    if (!m_ownDepthStencil)
        m_ownDepthStencil = GLState::genRenderbuffer();
    GLState::bindRenderbuffer(GL_RENDERBUFFER, m_ownDepthStencil);
    GLState::renderbufferStorage(GL_RENDERBUFFER, packed ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16,
        m_canvasWidth, m_canvasHeight);
    if (bound != m_defaultFramebuffer)
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    platform::glApi.framebufferRenderbuffer(
        GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_ownDepthStencil);
    // Packed, the same renderbuffer takes the stencil point. Without stencil, the point is
    // cleared; unpacked with stencil, the GL context's own stencil buffer stays. Example: depth
    // only gives DEPTH_COMPONENT16 at depth and 0 at stencil.
    if (packed || !stencil)
        platform::glApi.framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packed ? m_ownDepthStencil : 0);
    if (bound != m_defaultFramebuffer)
        GLState::bindFramebuffer(GL_FRAMEBUFFER, bound);
    // The script's renderbuffer binding is put back; storage above had bound the depth
    // renderbuffer.
    GLState::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
}

void WebGLRenderingContext::releaseOwnBuffer()
{
    // Releases the multisampled buffer first: releaseMultisample points m_defaultFramebuffer back
    // at the resolve target before the names it uses are freed.
    releaseMultisample();
    if (m_ownFramebuffer)
        GLState::deleteFramebuffer(m_ownFramebuffer);
    if (m_ownDepthStencil)
        GLState::deleteRenderbuffer(m_ownDepthStencil);
    if (m_ownStencil)
        GLState::deleteRenderbuffer(m_ownStencil);
    // With all names and sizes zeroed, chooseDrawingBuffer rebuilds everything on its next call.
    m_ownFramebuffer = 0;
    m_ownDepthStencil = 0;
    m_ownStencil = 0;
    m_ownWidth = 0;
    m_ownHeight = 0;
    m_shownPicture = nullptr;
    // On the main GL context the colour texture belongs to the own framebuffer and goes with it; a
    // child keeps the texture that is attached to its GL context.
    if (m_glContext && !m_glContext->parent())
        m_drawingBufferTexture = nullptr;
}

void WebGLRenderingContext::sizeColorTexture(ObjectRef<WebGLTexture>& texture)
{
    // Creates the texture when given null, then gives its level 0 the canvas's size with no
    // pixels, in RGB or RGBA. The active unit's 2D binding is left as it was found.
    const GLState& state = ownState();
    const GLuint previousTexture
        = GLState::getTextureBinding(static_cast<GLenum>(state.activeUnit()), GL_TEXTURE_2D);
    if (!texture) {
        texture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, GLState::genTexture()));
        GLState::bindTexture(GL_TEXTURE_2D, texture->name());
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLState::bindTexture(GL_TEXTURE_2D, texture->name());
    // Without alpha the buffer has none: blending reads a destination alpha of 1.
    const GLenum format = isOpaque() ? GL_RGB : GL_RGBA;
    // A script's PIXEL_UNPACK_BUFFER would make the null pixels an offset into it.
    const WebGLBuffer* unpackBuffer = m_otherBuffers[3].get();
    // Index 3 of m_otherBuffers is the PIXEL_UNPACK_BUFFER slot (see bufferSlot). That buffer is
    // unbound only around this upload and bound again afterwards.
    if (unpackBuffer)
        platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    platform::glApi.texImage2D(
        GL_TEXTURE_2D, 0, format, m_canvasWidth, m_canvasHeight, 0, format, GL_UNSIGNED_BYTE, nullptr);
    if (unpackBuffer)
        platform::glApi.bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer->name());
    GLState::bindTexture(GL_TEXTURE_2D, previousTexture);
}

void WebGLRenderingContext::swapDrawingBuffers()
{
    // The single-sampled framebuffer the texture is attached to: the context's own on the
    // screen's GL context, its GL context's otherwise (a multisampled buffer resolves into it).
    const GLuint holder = m_glContext->parent() ? m_glContext->getFramebuffer() : m_ownFramebuffer;
    if (!holder || !m_drawingBufferTexture)
        return;
    // Example: texture A was just presented and B was shown before it; afterwards B takes the
    // drawing and A stays on show.
    ObjectRef<WebGLTexture> back = std::move(m_shownPicture);
    if (!back)
        sizeColorTexture(back);
    m_shownPicture = std::move(m_drawingBufferTexture);
    m_drawingBufferTexture = std::move(back);
    // The framebuffer is bound raw and put back, so the mirror's record stays right without
    // knowing about the switch.
    const GLuint bound = ownState().framebuffer();
    if (bound != holder)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, holder);
    platform::glApi.framebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_drawingBufferTexture->name(), 0);
    if (bound != holder)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, bound);
}

void WebGLRenderingContext::keepScreenPicture()
{
    // Drawing straight onto the screen, the canvas has the screen's size.
    if (!m_shownPicture)
        sizeColorTexture(m_shownPicture);
    const GLState& state = ownState();
    const GLuint previousTexture
        = GLState::getTextureBinding(static_cast<GLenum>(state.activeUnit()), GL_TEXTURE_2D);
    const GLuint screen = m_glContext->getFramebuffer();
    if (state.framebuffer() != screen)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, screen);
    GLState::bindTexture(GL_TEXTURE_2D, m_shownPicture->name());
    // Copies the whole canvas, from origin (0, 0), out of the screen framebuffer into level 0.
    platform::glApi.copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, m_canvasWidth, m_canvasHeight);
    GLState::bindTexture(GL_TEXTURE_2D, previousTexture);
    if (state.framebuffer() != screen)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, state.framebuffer());
}

void WebGLRenderingContext::clearDrawingBuffer()
{
    // A multisampled drawing buffer needs a resolve after this clear before it is shown.
    m_msaaDirty = m_msaaFramebuffer != 0;
    const GLState& state = ownState();
    const GLuint bound = state.framebuffer();
    if (bound != m_defaultFramebuffer)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    // Clears colour to zero, depth to one and stencil to zero regardless of the script's scissor,
    // masks, clear values and rasteriser discard, then puts every one of those back.
    const bool scissor = state.isEnabled(GL_SCISSOR_TEST);
    if (scissor)
        platform::glApi.disable(GL_SCISSOR_TEST);
    // WebGL 2's RASTERIZER_DISCARD would discard the clear too.
    const bool discard = isWebGL2() && platform::glApi.isEnabled(GL_RASTERIZER_DISCARD);
    if (discard)
        platform::glApi.disable(GL_RASTERIZER_DISCARD);
    // The script's drawBuffers([NONE]) must not keep the colour from being cleared.
    const GLenum back = m_defaultFramebuffer ? GLenum(GL_COLOR_ATTACHMENT0) : GLenum(GL_BACK);
    // On an own framebuffer, BACK means COLOR_ATTACHMENT0; on the screen it stays BACK.
    if (m_backDrawBuffer == GL_NONE)
        platform::glApi.drawBuffers(1, &back);
    platform::glApi.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    platform::glApi.clearColor(0, 0, 0, 0);
    platform::glApi.depthMask(GL_TRUE);
    platform::glApi.clearDepthf(1.0f);
    platform::glApi.stencilMask(~0u);
    platform::glApi.clearStencil(0);
    platform::glApi.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Back to the script's values; the mirror never saw the change.
    const auto& mask = state.colorMaskValue();
    platform::glApi.colorMask(mask[0], mask[1], mask[2], mask[3]);
    const auto& color = state.clearColorValue();
    platform::glApi.clearColor(color[0], color[1], color[2], color[3]);
    // The depth mask and clear values come from the context's own copies, which clearDepth,
    // clearStencil and depthMask keep because the mirror has none of them.
    platform::glApi.depthMask(m_depthMask ? GL_TRUE : GL_FALSE);
    platform::glApi.clearDepthf(m_clearDepth);
    platform::glApi.stencilMaskSeparate(GL_FRONT, state.stencilFront().writeMask);
    platform::glApi.stencilMaskSeparate(GL_BACK, state.stencilBack().writeMask);
    platform::glApi.clearStencil(m_clearStencil);
    if (scissor)
        platform::glApi.enable(GL_SCISSOR_TEST);
    if (discard)
        platform::glApi.enable(GL_RASTERIZER_DISCARD);
    if (m_backDrawBuffer == GL_NONE) {
        const GLenum none = GL_NONE;
        platform::glApi.drawBuffers(1, &none);
    }
    if (bound != m_defaultFramebuffer)
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, bound);
}

void WebGLRenderingContext::prepareForPresent()
{
    // The screen shows the resolved picture, whichever buffer it takes it from.
    resolveDrawingBuffer();
    // The resolve above runs even when the screen presents another user, so a multisampled canvas
    // is ready however it is shown.
    GLContext* screen = WebGLHost::mainContext();
    if (!m_glContext || !screen || screen->user() != this)
        return;
    // A frame to present goes out as it was drawn; the buffer follows the canvas's place after.
    if (!screen->hasFrame() && !m_glContext->parent())
        chooseDrawingBuffer();
    // Nothing drawn since the last present: the picture presented then is what the screen
    // shows again, should it present (for the canvases shown over this one).
    GLuint picture = 0;
    if (!screen->hasFrame() && m_shownPicture)
        picture = m_shownPicture->name();
    else if ((m_ownFramebuffer || m_glContext->parent()) && m_drawingBufferTexture)
        picture = m_drawingBufferTexture->name();
    if (picture) {
        // The screen shows the texture, scaled into the canvas's place; giving it the texture is
        // no new frame of its own.
        const bool hadFrame = screen->hasFrame();
        // setDrawingBuffer may mark a new frame, so the flag is put back as it was.
        screen->setDrawingBuffer(picture, false);
        screen->setHasFrame(hadFrame);
    } else if (screen->drawingBuffer()) {
        screen->drawingBuffer()->setTexture(0);
    }
}

void WebGLRenderingContext::afterPresent()
{
    // Runs after the screen presents. Unless the drawing buffer is preserved, or the shown picture
    // was merely presented again, the drawn buffer is swapped out of the way and cleared. The GL
    // context that was current on entry is made current again at the end.
    if (!m_glContext)
        return;
    // The screen's context stays current for its swap.
    GLContext* current = GLContext::current();
    m_drawnSincePresent = false;
    const GLContext* screen = WebGLHost::mainContext();
    GLContextDrawingBuffer* shownBy = screen ? screen->drawingBuffer() : nullptr;
    const GLuint presented = shownBy ? shownBy->texture() : 0;
    // The shown picture presented again: the drawing buffer was cleared after its own present
    // and has not been drawn on since.
    const bool presentedAgain = m_shownPicture && presented == m_shownPicture->name();
    if ((m_contextAttributes & kAttributePreserveDrawingBuffer) == 0 && !presentedAgain) {
        // Swap and clear go through this context's GL context, which is made current only on this
        // path.
        m_glContext->makeCurrent();
        if (m_ownFramebuffer || m_glContext->parent()) {
            // The buffer just presented stays shown; the next frame draws on the other one.
            if (m_drawingBufferTexture && presented == m_drawingBufferTexture->name())
                swapDrawingBuffers();
            clearDrawingBuffer();
        } else if (g_canvasOverlaysShown && presented == 0) {
            keepScreenPicture();
        } else {
            // No picture to keep in any other case.
            m_shownPicture = nullptr;
        }
    }
    // Runs after the present, so a canvas that changed size or place between frames gets its new
    // buffer only now; prepareForPresent skips that step while a frame is waiting.
    chooseDrawingBuffer();
    // Until the next frame says otherwise, the screen shows the drawing buffer as the canvas's
    // place left it (nothing of its own when it is the screen itself).
    if (presented && shownBy)
        shownBy->setTexture((m_ownFramebuffer || m_glContext->parent()) && m_drawingBufferTexture
                ? m_drawingBufferTexture->name()
                : 0);
    if (current)
        current->makeCurrent();
}

void WebGLRenderingContext::setCanvasOverlaysShown(bool shown)
{
    g_canvasOverlaysShown = shown;
}

int WebGLRenderingContext::multisamples() const
{
    // The sample count for this context's drawing buffer: 0 unless multisampling is allowed
    // globally and the antialias attribute asked for it. Otherwise it is the shared count, clamped
    // to 0 while that count is still unknown (-1).
    if (!g_multisamplingAllowed || (m_contextAttributes & kAttributeAntialias) == 0)
        return 0;
    return std::max(g_drawingBufferSamples, 0);
}

void WebGLRenderingContext::setMultisamplingAllowed(bool allowed)
{
    g_multisamplingAllowed = allowed;
}

void WebGLRenderingContext::setUpMultisample()
{
    // Puts a multisampled framebuffer in front of the single-sampled drawing buffer. Drawing then
    // goes to it through m_defaultFramebuffer, and resolveDrawingBuffer blits it into the resolve
    // target. Storage is remade only when the canvas size changed.
    const int samples = multisamples();
    if (!m_glContext || samples == 0)
        return;
    // The resolve target is the child GL context's framebuffer, or the own framebuffer on the main
    // context; with neither there is nothing to resolve into.
    const GLuint target = m_glContext->parent() ? m_glContext->getFramebuffer() : m_ownFramebuffer;
    if (!target)
        return;
    m_resolveFramebuffer = target;
    if (!m_msaaFramebuffer || m_msaaWidth != m_canvasWidth || m_msaaHeight != m_canvasHeight) {
        const GLuint previousRenderbuffer = ownState().renderbuffer();
        // A resolve takes the same format on both sides.
        const bool alpha = (m_contextAttributes & kAttributeAlpha) != 0;
        if (!m_msaaColor)
            m_msaaColor = GLState::genRenderbuffer();
        GLState::bindRenderbuffer(GL_RENDERBUFFER, m_msaaColor);
        platform::glApi.renderbufferStorageMultisample(
            GL_RENDERBUFFER, samples, alpha ? GL_RGBA8 : GL_RGB8, m_canvasWidth, m_canvasHeight);
        const bool depth = (m_contextAttributes & kAttributeDepth) != 0;
        const bool stencil = (m_contextAttributes & kAttributeStencil) != 0;
        if (depth || stencil) {
            if (!m_msaaDepthStencil)
                m_msaaDepthStencil = GLState::genRenderbuffer();
            GLState::bindRenderbuffer(GL_RENDERBUFFER, m_msaaDepthStencil);
            // With both depth and stencil, the one renderbuffer is DEPTH24_STENCIL8 and takes both
            // points below.
            platform::glApi.renderbufferStorageMultisample(GL_RENDERBUFFER, samples,
                depth && stencil ? GL_DEPTH24_STENCIL8 : (depth ? GL_DEPTH_COMPONENT24 : GL_STENCIL_INDEX8),
                m_canvasWidth, m_canvasHeight);
        }
        GLState::bindRenderbuffer(GL_RENDERBUFFER, previousRenderbuffer);
        if (!m_msaaFramebuffer)
            m_msaaFramebuffer = GLState::genFramebuffer();
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_msaaFramebuffer);
        platform::glApi.framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msaaColor);
        if (depth)
            platform::glApi.framebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_msaaDepthStencil);
        if (stencil)
            platform::glApi.framebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_msaaDepthStencil);
        // An incomplete multisampled framebuffer is dropped, and the context draws into the
        // single-sampled buffer as if antialias had not been asked for.
        if (platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            logPrint(LOG_WARNING, "WebGL: no multisampled drawing buffer of %dx%d; drawing without antialias",
                m_canvasWidth, m_canvasHeight);
            releaseMultisample();
            GLState::bindFramebuffer(
                GL_FRAMEBUFFER, m_framebuffer ? m_framebuffer->name() : m_defaultFramebuffer);
            return;
        }
        m_msaaWidth = m_canvasWidth;
        m_msaaHeight = m_canvasHeight;
    }
    // Every draw to the drawing buffer now lands in the multisampled framebuffer.
    m_defaultFramebuffer = m_msaaFramebuffer;
    // Marked dirty at once, so the next present resolves even if nothing is drawn before it.
    m_msaaDirty = true;
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer ? m_framebuffer->name() : m_defaultFramebuffer);
}

void WebGLRenderingContext::releaseMultisample()
{
    // Frees the multisampled framebuffer and renderbuffers. A drawing buffer that pointed at them
    // points at the resolve target again, and the zeroed sizes make setUpMultisample rebuild from
    // scratch.
    if (m_msaaFramebuffer && m_defaultFramebuffer == m_msaaFramebuffer)
        m_defaultFramebuffer = m_resolveFramebuffer;
    if (m_msaaFramebuffer)
        GLState::deleteFramebuffer(m_msaaFramebuffer);
    if (m_msaaColor)
        GLState::deleteRenderbuffer(m_msaaColor);
    if (m_msaaDepthStencil)
        GLState::deleteRenderbuffer(m_msaaDepthStencil);
    m_msaaFramebuffer = 0;
    m_msaaColor = 0;
    m_msaaDepthStencil = 0;
    m_resolveFramebuffer = 0;
    m_msaaWidth = 0;
    m_msaaHeight = 0;
    m_msaaDirty = false;
}

void WebGLRenderingContext::resolveDrawingBuffer()
{
    // Blits the multisampled buffer into the resolve target when it was drawn on since the last
    // resolve. The blit is affected by the scissor, the colour mask and rasteriser discard, so
    // each is lifted for it and restored through raw calls the mirror never sees.
    if (!m_msaaFramebuffer || !m_msaaDirty || !m_glContext)
        return;
    // The GL context current on entry is remembered and restored, so a resolve can be asked for
    // from any context.
    GLContext* current = GLContext::current();
    if (current != m_glContext.get())
        m_glContext->makeCurrent();
    // Cleared before the blit: after it, the two buffers hold the same picture until the next
    // draw.
    m_msaaDirty = false;
    const GLState& state = ownState();
    const bool scissor = state.isEnabled(GL_SCISSOR_TEST);
    if (scissor)
        platform::glApi.disable(GL_SCISSOR_TEST);
    const bool discard = isWebGL2() && platform::glApi.isEnabled(GL_RASTERIZER_DISCARD);
    if (discard)
        platform::glApi.disable(GL_RASTERIZER_DISCARD);
    platform::glApi.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, m_msaaFramebuffer);
    platform::glApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffer);
    platform::glApi.blitFramebuffer(
        0, 0, m_msaaWidth, m_msaaHeight, 0, 0, m_msaaWidth, m_msaaHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // GL_FRAMEBUFFER resets both read and draw bindings to the mirror's framebuffer in one call.
    platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, state.framebuffer());
    const auto& mask = state.colorMaskValue();
    platform::glApi.colorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        platform::glApi.enable(GL_SCISSOR_TEST);
    if (discard)
        platform::glApi.enable(GL_RASTERIZER_DISCARD);
    if (current && current != m_glContext.get())
        current->makeCurrent();
}

void WebGLRenderingContext::beginDrawingBufferRead()
{
    // Whatever framebuffer the script has bound, a copy of the canvas is its drawing buffer.
    if (m_msaaFramebuffer) {
        resolveDrawingBuffer();
        platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFramebuffer);
    } else if (g_drawingBufferSamples > 0 && ownState().framebuffer() != m_defaultFramebuffer) {
        platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, m_defaultFramebuffer);
    }
}

void WebGLRenderingContext::endDrawingBufferRead()
{
    // Undoes exactly the cases beginDrawingBufferRead changed, binding the read side back to the
    // mirror's framebuffer.
    if (m_msaaFramebuffer || (g_drawingBufferSamples > 0 && ownState().framebuffer() != m_defaultFramebuffer))
        platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, ownState().framebuffer());
}

void WebGLRenderingContext::presentPageCanvases()
{
    GLContext* main = WebGLHost::mainContext();
    GLContext* current = GLContext::current();
    bool switched = false;
    // Runs over every live context. Any context drawn on since its last present, and whose canvas
    // is in a document, is marked presented and its drawing buffer cleared unless it preserves it.
    // The screen's user and contexts drawing straight onto the screen are skipped. The GL context
    // current at the start is made current again if any context was switched.
    for (WebGLRenderingContext* context : liveContexts()) {
        // A picture kept for the screen is of no use once the screen presents another context.
        if (context->m_shownPicture && !(main && main->user() == context))
            context->m_shownPicture = nullptr;
        // The screen's user had its present; a context drawing straight onto the screen has
        // nothing of its own to clear.
        if (!context->m_drawnSincePresent || !context->m_glContext || (main && main->user() == context)
            || (!context->m_glContext->parent() && !context->m_ownFramebuffer))
            continue;
        // An OffscreenCanvas is never in the page and presents nothing by itself.
        HTMLCanvasElement* element = context->canvas();
        if (!element
            || !(element->isAddedToDocument()
                || (element->owner() && element->owner()->documentContains(element))))
            continue;
        // Marked presented before the preserve check, so a preserved canvas is also counted as
        // shown.
        context->m_drawnSincePresent = false;
        if ((context->m_contextAttributes & kAttributePreserveDrawingBuffer) != 0)
            continue;
        context->m_glContext->makeCurrent();
        context->clearDrawingBuffer();
        switched = true;
    }
    if (switched && current)
        current->makeCurrent();
}

void WebGLRenderingContext::initDefaults()
{
    // Reads the GL context's limits and resets the context's own copies of clear depth, clear
    // stencil, depth mask and premultiply to WebGL's defaults. The global sample count is found
    // once, by the first context that attaches.
    m_glContext->makeCurrent();
    GLState::getIntegerv(GL_MAX_VIEWPORT_DIMS, m_maxViewportDims);
    GLState::getIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    GLint robust = GL_FALSE;
    GLState::getIntegerv(GL_CONTEXT_ROBUST_ACCESS_EXT, &robust);
    m_robustAccess = robust == GL_TRUE;
    if (g_drawingBufferSamples < 0) {
        GLint samples = 0;
        // MAX_SAMPLES is asked only where the blit and multisampled-storage entry points exist.
        if (platform::glApi.blitFramebuffer && platform::glApi.renderbufferStorageMultisample)
            platform::glApi.getIntegerv(GL_MAX_SAMPLES, &samples);
        // A driver without the query raises an error here; it is drained so the script never sees
        // it.
        while (platform::glApi.getError() != GL_NO_ERROR) { }
        // Four samples, as browsers give an antialiased canvas.
        g_drawingBufferSamples = samples > 1 ? std::min(samples, 4) : 0;
    }
    // The drawing buffer starts as the GL context's own framebuffer; chooseDrawingBuffer and
    // setUpMultisample may replace it.
    m_defaultFramebuffer = m_glContext->getFramebuffer();
    m_unpackPremultiplyAlpha = false;
    m_clearDepth = 1.0f;
    m_clearStencil = 0;
    m_depthMask = true;
    // The viewport and scissor boxes are the script's from the context's creation on (a GL
    // context taken later, or a resize before it, changes neither).
}

void WebGLRenderingContext::makeCurrent()
{
    // A context without a GL context gets one here; if none can be had (no main context), nothing
    // is made current.
    if (!m_glContext)
        attachGLContext(nullptr);
    if (m_glContext)
        m_glContext->makeCurrent();
}

void WebGLRenderingContext::drawToDrawingBuffer()
{
    // Makes this context the main context's user, so the screen presents its drawing buffer. A
    // main context with no user is simply attached. One used by another context is taken over, and
    // only a context that has a texture of its own gives the screen that texture.
    GLContext* main = WebGLHost::mainContext();
    if (!main)
        return;
    if (!main->user()) {
        attachGLContext(main);
        return;
    }
    // Already the screen's user, so nothing changes.
    if (main->user() == this)
        return;
    takeScreenFrom(main->user(), this);
    main->setUser(this);
    // A context drawn through the main context itself has no texture of its own: it draws
    // straight onto the screen, and the main context's drawing buffer stays without one.
    if (m_drawingBufferTexture)
        main->setDrawingBuffer(m_drawingBufferTexture->name(), false);
}

void WebGLRenderingContext::takeScreenFrom(GLContextUser* previous, WebGLRenderingContext* taker)
{
    // Only a WebGL context that borrows the main context is pushed off it. A previous user of
    // another kind, one drawing through its own child, or the taker itself is left alone.
    auto* other = dynamic_cast<WebGLRenderingContext*>(previous);
    GLContext* main = WebGLHost::mainContext();
    if (other && other != taker && main && other->m_glContext.get() == main && !other->m_glContext.owned())
        other->leaveMainContext();
}

void WebGLRenderingContext::leaveMainContext()
{
    // Matches the moving branch of attachGLContext: the own buffer is freed, the state carried
    // away and the GL context dropped, so the next attachGLContext replays the state on whichever
    // GL context comes next.
    m_glContext->makeCurrent();
    releaseOwnBuffer();
    carryStateAway();
    WebGLTextureBindings::forgetState(&m_glContext->state());
    if (m_glContext->user() == this)
        m_glContext->setUser(nullptr);
    // Framebuffer objects belong to the GL context they were made in; everything else (buffers,
    // programs, textures, renderbuffers) is shared and stays bound.
    m_framebuffer = nullptr;
    m_readFramebuffer = nullptr;
    m_glContext.reset();
}

void WebGLRenderingContext::carryStateAway()
{
    // Must run while the GL context being left is current, because the values the mirror does not
    // hold are read back from GL itself.
    const GLState& state = ownState();
    auto carried = std::make_unique<CarriedState>();
    for (int i = 0; i < GLState::kCapabilityCount; ++i)
        carried->capabilities[static_cast<size_t>(i)] = state.isEnabled(GLState::capabilityAt(i));
    carried->blend[0] = state.blendSrcRGB();
    carried->blend[1] = state.blendDstRGB();
    carried->blend[2] = state.blendSrcAlpha();
    carried->blend[3] = state.blendDstAlpha();
    // The blend equation and colour are read raw because the mirror does not keep them.
    platform::glApi.getIntegerv(GL_BLEND_EQUATION_RGB, &carried->blendEquation[0]);
    platform::glApi.getIntegerv(GL_BLEND_EQUATION_ALPHA, &carried->blendEquation[1]);
    platform::glApi.getFloatv(GL_BLEND_COLOR, carried->blendColor);
    carried->clearColor = state.clearColorValue();
    carried->colorMask = state.colorMaskValue();
    carried->clearDepth = m_clearDepth;
    carried->clearStencil = m_clearStencil;
    carried->depthMask = m_depthMask;
    platform::glApi.getIntegerv(GL_DEPTH_FUNC, &carried->depthFunc);
    platform::glApi.getFloatv(GL_DEPTH_RANGE, carried->depthRange);
    platform::glApi.getFloatv(GL_LINE_WIDTH, &carried->lineWidth);
    platform::glApi.getFloatv(GL_POLYGON_OFFSET_FACTOR, &carried->polygonOffset[0]);
    platform::glApi.getFloatv(GL_POLYGON_OFFSET_UNITS, &carried->polygonOffset[1]);
    platform::glApi.getFloatv(GL_SAMPLE_COVERAGE_VALUE, &carried->sampleCoverage);
    platform::glApi.getBooleanv(GL_SAMPLE_COVERAGE_INVERT, &carried->sampleCoverageInvert);
    carried->stencil[0] = state.stencilFront();
    carried->stencil[1] = state.stencilBack();
    carried->cullFace = state.cullFaceMode();
    carried->frontFace = state.frontFaceMode();
    carried->packAlignment = state.packAlignment();
    carried->unpackAlignment = state.unpackAlignment();
    carried->unpackPremultiplyAlpha = m_unpackPremultiplyAlpha;
    carried->activeUnit = state.activeUnit();
    // ObjectRef copies keep each bound texture alive until applyCarriedState binds it again.
    for (int unit = 0; unit < state.unitsInUse(); ++unit) {
        carried->textures.push_back(
            { ObjectRef<WebGLTexture>(WebGLTextureBindings::textureObject(unit, GL_TEXTURE_2D)),
                ObjectRef<WebGLTexture>(WebGLTextureBindings::textureObject(unit, GL_TEXTURE_CUBE_MAP)) });
    }
    for (int index = 0; index < state.vertexAttribCount(); ++index)
        carried->attribs.push_back(state.vertexAttrib(index));
    // A copy: the context's records stay in place while it moves.
    carried->attribRecords = m_vertexAttribs;
    // Keeps the boxes the script set, not the ones the GL context mapped onto the screen.
    carried->viewport = userViewport();
    carried->scissor = userScissor();
    m_carried = std::move(carried);
}

void WebGLRenderingContext::applyCarriedState()
{
    // Replays a snapshot once and discards it. The move leaves m_carried null, which resetGLState
    // reads as no state being carried.
    std::unique_ptr<CarriedState> carried = std::move(m_carried);
    if (!carried)
        return;
    for (int i = 0; i < GLState::kCapabilityCount; ++i) {
        const GLenum cap = GLState::capabilityAt(i);
        if (carried->capabilities[static_cast<size_t>(i)])
            GLState::enable(cap);
        else
            GLState::disable(cap);
    }
    GLState::blendFuncSeparate(carried->blend[0], carried->blend[1], carried->blend[2], carried->blend[3]);
    platform::glApi.blendEquationSeparate(
        static_cast<GLenum>(carried->blendEquation[0]), static_cast<GLenum>(carried->blendEquation[1]));
    platform::glApi.blendColor(
        carried->blendColor[0], carried->blendColor[1], carried->blendColor[2], carried->blendColor[3]);
    const auto& color = carried->clearColor;
    GLState::clearColor(color[0], color[1], color[2], color[3]);
    const auto& mask = carried->colorMask;
    GLState::colorMask(mask[0], mask[1], mask[2], mask[3]);
    m_clearDepth = carried->clearDepth;
    m_clearStencil = carried->clearStencil;
    m_depthMask = carried->depthMask;
    // GL gets the values from the context's own copies just restored, so later clears restore the
    // same values.
    platform::glApi.clearDepthf(m_clearDepth);
    platform::glApi.clearStencil(m_clearStencil);
    platform::glApi.depthMask(m_depthMask ? GL_TRUE : GL_FALSE);
    platform::glApi.depthFunc(static_cast<GLenum>(carried->depthFunc));
    platform::glApi.depthRangef(carried->depthRange[0], carried->depthRange[1]);
    platform::glApi.lineWidth(carried->lineWidth);
    platform::glApi.polygonOffset(carried->polygonOffset[0], carried->polygonOffset[1]);
    platform::glApi.sampleCoverage(carried->sampleCoverage, carried->sampleCoverageInvert);
    const GLenum faces[2] = { GL_FRONT, GL_BACK };
    // For each face the stencil function goes to GL raw and is then recorded in the mirror, since
    // the two faces may differ.
    for (int i = 0; i < 2; ++i) {
        const GLState::StencilFace& face = carried->stencil[i];
        platform::glApi.stencilFuncSeparate(faces[i], face.func, face.ref, face.valueMask);
        GLState::recordStencilFunc(faces[i], face.func, face.ref, face.valueMask);
        GLState::stencilMaskSeparate(faces[i], face.writeMask);
        GLState::stencilOpSeparate(faces[i], face.fail, face.depthFail, face.depthPass);
    }
    GLState::cullFace(carried->cullFace);
    GLState::frontFace(carried->frontFace);
    GLState::pixelStorei(GL_PACK_ALIGNMENT, carried->packAlignment);
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, carried->unpackAlignment);
    m_unpackPremultiplyAlpha = carried->unpackPremultiplyAlpha;
    for (size_t unit = 0; unit < carried->textures.size(); ++unit) {
        const auto& textures = carried->textures[unit];
        // Units with nothing bound were already cleared by resetGLState, and are skipped.
        if (!textures[0] && !textures[1])
            continue;
        GLState::activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const GLenum targets[2] = { GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP };
        for (int t = 0; t < 2; ++t) {
            if (!textures[static_cast<size_t>(t)])
                continue;
            WebGLTextureBindings::bindTextureObject(targets[t], textures[static_cast<size_t>(t)].get());
            GLState::bindTexture(targets[t], textures[static_cast<size_t>(t)]->name());
        }
    }
    GLState::activeTexture(GL_TEXTURE0 + static_cast<GLenum>(carried->activeUnit));
    const GLState& state = ownState();
    // A GL context with fewer attributes than the snapshot drops the extra ones.
    for (size_t index = 0;
         index < carried->attribs.size() && static_cast<int>(index) < state.vertexAttribCount(); ++index) {
        const GLState::VertexAttrib& attrib = carried->attribs[index];
        // Each attribute is issued with its own buffer bound; the script's ARRAY_BUFFER binding is
        // restored after the loop.
        GLState::bindBuffer(GL_ARRAY_BUFFER, attrib.buffer);
        GLState::vertexAttribPointer(static_cast<GLuint>(index), attrib.size, attrib.type,
            attrib.normalized ? GL_TRUE : GL_FALSE, attrib.stride, attrib.pointer);
        if (attrib.enabled)
            GLState::enableVertexAttribArray(static_cast<GLuint>(index));
    }
    m_vertexAttribs = std::move(carried->attribRecords);
    // The program, buffers and renderbuffer are shared objects the context still references; they
    // are bound again by name, and ARRAY_BUFFER ends at the script's binding rather than at the
    // last attribute's.
    GLState::useProgram(m_currentProgram ? m_currentProgram->name() : 0);
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer ? m_arrayBuffer->name() : 0);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementArrayBuffer ? m_elementArrayBuffer->name() : 0);
    GLState::bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer ? m_renderbuffer->name() : 0);
    setViewportBox(carried->viewport);
    setScissorBox(carried->scissor);
}

bool WebGLRenderingContext::drawsToScreen() const
{
    // True only on the main GL context with the drawing buffer bound, that is with no script
    // framebuffer and no child context.
    return m_glContext && !m_glContext->parent()
        && m_glContext->state().framebuffer() == m_defaultFramebuffer;
}

GLState& WebGLRenderingContext::ownState() const
{
    // Precondition: a GL context is attached; m_glContext is not checked here.
    return m_glContext->state();
}

bool WebGLRenderingContext::checkOwner(const char* call, const WebGLObject* object)
{
    // Null objects and objects without an owner pass. An object made by another context, or by
    // this one before its restore (so its generation differs from m_restoreCount), is refused with
    // INVALID_OPERATION.
    if (object && object->owner()
        && (object->owner() != this || object->ownerGeneration() != m_restoreCount)) {
        reportError(call, GL_INVALID_OPERATION, "object does not belong to this context");
        return false;
    }
    return true;
}

void WebGLRenderingContext::reportError(const char* call, GLenum error, const char* detail)
{
    // AD-HOC: as browsers do, a context that keeps failing stops filling the log (a page probing every
    // enum would otherwise spend its time writing lines); getError still answers.
    if (m_loggedErrors < kMaxLoggedErrors)
        logPrint(LOG_ERROR, "WebGL.%s: Error(%s): %s", call, glErrorName(error), detail);
    else if (m_loggedErrors == kMaxLoggedErrors)
        logPrint(LOG_ERROR,
            "WebGL: too many errors, no more errors will be reported to the log for this context.");
    if (m_loggedErrors <= kMaxLoggedErrors)
        ++m_loggedErrors;
    recordError(error);
}

void WebGLRenderingContext::recordError(GLenum error)
{
    // Keeps at most one error of each kind, in order of first occurrence; NO_ERROR is never kept.
    // Example: INVALID_ENUM, INVALID_VALUE, INVALID_ENUM leaves two entries.
    if (error != GL_NO_ERROR
        && std::find(m_pendingErrors.begin(), m_pendingErrors.end(), error) == m_pendingErrors.end())
        m_pendingErrors.push_back(error);
}

void WebGLRenderingContext::markFrameIfOnScreen()
{
    // Called after drawing. A draw into a script framebuffer marks nothing. Otherwise it notes a
    // draw since the last present, marks the multisampled buffer for resolve, and tells the screen
    // it has a new frame.
    if (m_framebuffer)
        return;
    m_drawnSincePresent = true;
    m_msaaDirty = m_msaaFramebuffer != 0;
    if (!m_glContext->parent()) {
        m_glContext->setHasFrame(true);
        return;
    }
    // Drawing into the texture the main context presents: the screen has a new frame.
    GLContext* main = WebGLHost::mainContext();
    if (main && main->user() == this && m_drawingBufferTexture)
        main->setHasFrame(true);
}

// ---- Buffers ----

ObjectRef<WebGLBuffer> WebGLRenderingContext::createBuffer()
{
    // A lost context still hands out an object, with name 0, so the script gets a value; no GL
    // name is made.
    if (m_contextLost)
        return own(ObjectRef<WebGLBuffer>::adopt(new WebGLBuffer(nullptr, 0)));
    if (!begin())
        return {};
    return own(ObjectRef<WebGLBuffer>::adopt(new WebGLBuffer(nullptr, GLState::genBuffer())));
}

void WebGLRenderingContext::bindBuffer(GLenum target, WebGLBuffer* buffer)
{
    if (!begin())
        return;
    if (!checkOwner("bindBuffer", buffer))
        return;
    // Deleted buffers are refused even though GL may still know their name.
    if (isDeleted(buffer)) {
        reportError("bindBuffer", GL_INVALID_OPERATION, "buffer deleted");
        return;
    }
    ObjectRef<WebGLBuffer>* slot = bufferSlot(target);
    if (!slot) {
        reportError("bindBuffer", GL_INVALID_ENUM, "invalid target");
        return;
    }
    // WebGL fixes a buffer's kind on its first binding; see takesBuffer.
    if (buffer && !takesBuffer(target, buffer)) {
        reportError("bindBuffer", GL_INVALID_OPERATION, "buffer already bound to another target");
        return;
    }
    const GLuint name = buffer ? buffer->name() : 0;
    // The element buffer binding is part of the bound vertex array.
    ObjectRef<WebGLBuffer> previous = *slot;
    slot->reset(buffer);
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        if (buffer)
            buffer->holdForVertexArray();
        if (previous)
            previous->releaseForVertexArray();
    }
    // Only the two targets the mirror tracks go through GLState; WebGL 2's other targets are bound
    // raw.
    if (target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER)
        GLState::bindBuffer(target, name);
    else
        platform::glApi.bindBuffer(target, name);
}

// https://registry.khronos.org/webgl/specs/1.0/#5.14.5: a buffer serves one target for its
// whole life, so that index data is always known here. WebGL 2 (section 5.1) lets element
// buffers be copied from and into as well, and other buffers serve every other target.
bool WebGLRenderingContext::takesBuffer(GLenum target, WebGLBuffer* buffer)
{
    // Example: a buffer bound first to ARRAY_BUFFER is refused at ELEMENT_ARRAY_BUFFER; an element
    // buffer may go to COPY_READ_BUFFER; a buffer bound first to UNIFORM_BUFFER counts as an array
    // buffer from then on.
    const bool copy = target == GL_COPY_READ_BUFFER || target == GL_COPY_WRITE_BUFFER;
    const auto wanted
        = target == GL_ELEMENT_ARRAY_BUFFER ? WebGLBuffer::Target::ElementArray : WebGLBuffer::Target::Array;
    if (buffer->target() == WebGLBuffer::Target::None) {
        // Bound first anywhere but ELEMENT_ARRAY_BUFFER, it never holds indices.
        buffer->setTarget(wanted);
        return true;
    }
    return copy || buffer->target() == wanted;
}

ObjectRef<WebGLBuffer>* WebGLRenderingContext::bufferSlot(GLenum target)
{
    // Returns where the context records the buffer bound to target, or null for a target this
    // version lacks. WebGL 1 has only ARRAY_BUFFER and ELEMENT_ARRAY_BUFFER; the order of
    // m_otherBuffers is relied on by deleteBuffer and sizeColorTexture.
    switch (target) {
    case GL_ARRAY_BUFFER:
        return &m_arrayBuffer;
    case GL_ELEMENT_ARRAY_BUFFER:
        return &m_elementArrayBuffer;
    default:
        break;
    }
    if (!isWebGL2())
        return nullptr;
    switch (target) {
    case GL_COPY_READ_BUFFER:
        return &m_otherBuffers[0];
    case GL_COPY_WRITE_BUFFER:
        return &m_otherBuffers[1];
    case GL_PIXEL_PACK_BUFFER:
        return &m_otherBuffers[2];
    case GL_PIXEL_UNPACK_BUFFER:
        return &m_otherBuffers[3];
    case GL_TRANSFORM_FEEDBACK_BUFFER:
        return &m_otherBuffers[4];
    case GL_UNIFORM_BUFFER:
        return &m_otherBuffers[5];
    default:
        return nullptr;
    }
}

WebGLBuffer* WebGLRenderingContext::boundBuffer(const char* call, GLenum target)
{
    // A null answer covers both an invalid target, reported here, and a valid target with nothing
    // bound, which the caller reports.
    if (ObjectRef<WebGLBuffer>* slot = bufferSlot(target))
        return slot->get();
    reportError(call, GL_INVALID_ENUM, "invalid target");
    return nullptr;
}

void WebGLRenderingContext::bufferData(GLenum target, const ScriptValue& data, GLenum usage)
{
    // A number is a byte size: NaN and negatives fail !(size >= 0), and a fraction is truncated.
    // Example: 3.7 allocates 3 zeroed bytes.
    if (data.type() == ScriptValue::Number) {
        const double size = data.toNumber();
        // AD-HOC: a size outside GL's range is refused rather than wrapped into another size.
        if (!(size >= 0) || size > static_cast<double>(INT32_MAX)) {
            if (!begin())
                return;
            reportError("bufferData", GL_INVALID_VALUE, "size out of range");
            return;
        }
        bufferDataSize(target, static_cast<GLsizeiptr>(static_cast<int32_t>(size)), nullptr, usage);
    } else if (data.isTypedArray()) {
        // A typed array's bytes are used as they stand.
        bufferDataBytes(target, data.payload.bytes, data.byteLength(), usage);
    } else if (begin()) {
        // Null data (or none) leaves the buffer as it was.
        reportError("bufferData", GL_INVALID_VALUE, "no data");
    }
}

void WebGLRenderingContext::bufferDataBytes(GLenum target, const void* bytes, size_t byteLength, GLenum usage)
{
    if (!begin())
        return;
    // Sizes above INT32_MAX cannot be given to GL as a 32-bit size and are refused.
    if (byteLength > static_cast<size_t>(INT32_MAX)) {
        reportError("bufferData", GL_INVALID_VALUE, "size out of range");
        return;
    }
    bufferDataSize(target, static_cast<GLsizeiptr>(byteLength), bytes, usage);
}

void WebGLRenderingContext::bufferDataSize(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // Checks run in order: a bound buffer, no transform-feedback conflict, a valid usage, then a
    // non-negative size. GL gets the data, and the buffer's record is updated only after GL
    // reports no error.
    if (!begin())
        return;
    WebGLBuffer* buffer = boundBuffer("bufferData", target);
    if (!buffer) {
        // A valid target with nothing bound is INVALID_OPERATION; an invalid target was already
        // reported by boundBuffer.
        if (bufferSlot(target))
            reportError("bufferData", GL_INVALID_OPERATION, "no buffer bound");
        return;
    }
    if (!checkFeedbackConflict("bufferData", buffer))
        return;
    // WebGL 2 adds the READ and COPY usages to ES 2's three DRAW ones.
    const bool webgl2Usage = isWebGL2()
        && (usage == GL_STREAM_READ || usage == GL_STREAM_COPY || usage == GL_STATIC_READ
            || usage == GL_STATIC_COPY || usage == GL_DYNAMIC_READ || usage == GL_DYNAMIC_COPY);
    if (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW && !webgl2Usage) {
        reportError("bufferData", GL_INVALID_ENUM, "invalid usage");
        return;
    }
    if (size < 0) {
        reportError("bufferData", GL_INVALID_VALUE, "size < 0");
        return;
    }
    // WebGL's buffers start zeroed: GL would otherwise hand out whatever its memory held, and
    // draws check indices against the zeros kept here. calloc gives large blocks as untouched
    // zero pages, which GL's copy only reads.
    std::unique_ptr<void, decltype(&std::free)> zeros(nullptr, &std::free);
    if (!data && size > 0) {
        zeros.reset(std::calloc(static_cast<size_t>(size), 1));
        if (!zeros) {
            reportError("bufferData", GL_OUT_OF_MEMORY, "no memory for the buffer");
            return;
        }
        data = zeros.get();
    }
    // An element buffer's indices are kept for the draws' checks. The page's memory may be
    // shared with a worker that rewrites it while it is read: GL and the checks take the indices
    // from one read of it.
    std::vector<uint8_t> indices;
    // Zeros and buffers that keep no indices go to GL without a copy.
    if (data != zeros.get() && size > 0 && buffer->keepsIndices()) {
        indices.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        data = indices.data();
    }
    platform::glApi.bufferData(target, size, data, usage);
    // A store GL could not make (out of memory) must not be drawn from as if it had the size:
    // the buffer counts as empty, and the error waits for getError.
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        recordError(error);
        // With null and 0 the buffer's byte size becomes 0, so every later draw from it fails its
        // range check.
        buffer->setData(nullptr, 0);
        return;
    }
    buffer->setData(data, static_cast<size_t>(size));
}

void WebGLRenderingContext::bufferSubData(GLenum target, int64_t offset, const void* bytes, size_t byteLength)
{
    if (!begin())
        return;
    // Checks run in order: offset sign, bound buffer, feedback conflict, then range; an empty
    // write still passes through all of them.
    if (offset < 0) {
        reportError("bufferSubData", GL_INVALID_VALUE, "offset < 0");
        return;
    }
    // An empty buffer (null bytes) still needs a bound buffer and a fitting offset.
    WebGLBuffer* buffer = boundBuffer("bufferSubData", target);
    if (!buffer) {
        if (bufferSlot(target))
            reportError("bufferSubData", GL_INVALID_OPERATION, "no buffer bound");
        return;
    }
    if (!checkFeedbackConflict("bufferSubData", buffer))
        return;
    // Written so no sum can overflow. Example: a 16-byte buffer takes 8 bytes at offset 8 but not
    // at 12, since 12 > 16 - 8.
    if (byteLength > static_cast<uint64_t>(buffer->byteSize())
        || offset > buffer->byteSize() - static_cast<int64_t>(byteLength)) {
        reportError("bufferSubData", GL_INVALID_VALUE, "offset + size past the end of the buffer");
        return;
    }
    // An empty write is valid and changes nothing.
    if (!bytes || !byteLength)
        return;
    // GL and the index checks take an element buffer's bytes from one read (see bufferDataSize).
    std::vector<uint8_t> indices;
    if (buffer->keepsIndices()) {
        indices.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + byteLength);
        bytes = indices.data();
    }
    platform::glApi.bufferSubData(
        target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(byteLength), bytes);
    // The kept copy is updated from the same bytes GL received.
    buffer->setSubData(static_cast<size_t>(offset), bytes, byteLength);
}

void WebGLRenderingContext::deleteBuffer(WebGLBuffer* buffer)
{
    // Unbinds the buffer from every current binding of this context, the bound vertex array's
    // attributes included, each binding releasing its hold. The GL buffer goes only once nothing
    // holds it.
    if (!begin())
        return;
    if (!buffer || !checkOwner("deleteBuffer", buffer))
        return;
    // The object may die when its last binding goes: keep it for the rest of the call.
    ObjectRef<WebGLBuffer> keep(buffer);
    // A buffer deleted already keeps the bindings other objects hold: nothing happens again.
    if (buffer->isDeleted())
        return;
    // WebGL unbinds a deleted buffer from the current bindings only, the bound vertex array's
    // included; a vertex array that is not bound goes on drawing from it, so GL's object
    // lives until the last vertex array lets go.
    buffer->markDeleted();
    // Each binding is cleared in the mirror as well as in the context's records, so GL and the
    // records agree.
    if (m_arrayBuffer.get() == buffer) {
        m_arrayBuffer = nullptr;
        GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (m_elementArrayBuffer.get() == buffer) {
        m_elementArrayBuffer = nullptr;
        GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        buffer->releaseForVertexArray();
    }
    // The targets in the order of m_otherBuffers' slots as bufferSlot assigns them, so index i
    // unbinds the matching GL target.
    static constexpr GLenum kOtherTargets[] = { GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
        GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_UNIFORM_BUFFER };
    for (size_t i = 0; i < std::size(m_otherBuffers); ++i) {
        if (m_otherBuffers[i].get() == buffer) {
            m_otherBuffers[i] = nullptr;
            platform::glApi.bindBuffer(kOtherTargets[i], 0);
        }
    }
    forgetIndexedBuffer(buffer);
    // The bound array's attributes let go of it, so that draws refuse them rather than read
    // client memory at their offsets.
    for (VertexAttribRecord& attrib : m_vertexAttribs) {
        if (attrib.buffer.get() == buffer) {
            attrib.buffer = nullptr;
            buffer->releaseForVertexArray();
        }
    }
    buffer->releaseIfUnheld();
}

bool WebGLRenderingContext::isBuffer(WebGLBuffer* buffer)
{
    if (!begin())
        return false;
    // True only for an undeleted buffer of this context, or of no context, that GL also knows; a
    // name GL never bound answers false.
    return buffer && (!buffer->owner() || buffer->owner() == this) && !buffer->isDeleted()
        && platform::glApi.isBuffer(buffer->name());
}

GLint WebGLRenderingContext::getBufferParameter(GLenum target, GLenum pname)
{
    if (!begin())
        return 0;
    GLint value = 0;
    platform::glApi.getBufferParameteriv(target, pname, &value);
    return value;
}

// ---- Framebuffers and renderbuffers ----

ObjectRef<WebGLFramebuffer> WebGLRenderingContext::createFramebuffer()
{
    // A lost context hands out a framebuffer with name 0, which isDeleted then treats as deleted.
    if (m_contextLost)
        return own(ObjectRef<WebGLFramebuffer>::adopt(new WebGLFramebuffer(nullptr, 0)));
    if (!begin())
        return {};
    return own(ObjectRef<WebGLFramebuffer>::adopt(new WebGLFramebuffer(nullptr, GLState::genFramebuffer())));
}

ObjectRef<WebGLRenderbuffer> WebGLRenderingContext::createRenderbuffer()
{
    if (m_contextLost)
        return own(ObjectRef<WebGLRenderbuffer>::adopt(new WebGLRenderbuffer(nullptr, 0)));
    if (!begin())
        return {};
    return own(
        ObjectRef<WebGLRenderbuffer>::adopt(new WebGLRenderbuffer(nullptr, GLState::genRenderbuffer())));
}

void WebGLRenderingContext::bindFramebuffer(GLenum target, WebGLFramebuffer* framebuffer)
{
    // FRAMEBUFFER sets both read and draw bindings, READ_FRAMEBUFFER only the read one (GL's draw
    // binding is untouched), and DRAW_FRAMEBUFFER only the draw one.
    if (!begin())
        return;
    if (!checkOwner("bindFramebuffer", framebuffer))
        return;
    if (isDeleted(framebuffer)) {
        reportError("bindFramebuffer", GL_INVALID_OPERATION, "framebuffer deleted");
        return;
    }
    if (!isFramebufferTarget(target)) {
        reportError("bindFramebuffer", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (target != GL_DRAW_FRAMEBUFFER)
        m_readFramebuffer.reset(framebuffer);
    if (target == GL_READ_FRAMEBUFFER)
        return;
    m_framebuffer.reset(framebuffer);
    // Null binds the drawing buffer, which may be the screen, the own framebuffer or the
    // multisampled one.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer ? framebuffer->name() : m_defaultFramebuffer);
    // The GL context maps the boxes differently for the screen and for a framebuffer, so they are
    // reapplied when that choice changed.
    m_glContext->applyViewportAndScissor(GLContext::BoxApply::IfChanged);
}

void WebGLRenderingContext::bindRenderbuffer(GLenum target, WebGLRenderbuffer* renderbuffer)
{
    if (!begin())
        return;
    if (!checkOwner("bindRenderbuffer", renderbuffer))
        return;
    if (isDeleted(renderbuffer)) {
        reportError("bindRenderbuffer", GL_INVALID_OPERATION, "renderbuffer deleted");
        return;
    }
    if (target != GL_RENDERBUFFER) {
        reportError("bindRenderbuffer", GL_INVALID_ENUM, "invalid target");
        return;
    }
    m_renderbuffer.reset(renderbuffer);
    GLState::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer ? renderbuffer->name() : 0);
    // Marked bound because GL only creates the object on its first binding;
    // framebufferRenderbuffer refuses a renderbuffer never bound.
    if (renderbuffer)
        renderbuffer->markBound();
}

void WebGLRenderingContext::deleteFramebuffer(WebGLFramebuffer* framebuffer)
{
    if (!begin())
        return;
    if (!framebuffer || !checkOwner("deleteFramebuffer", framebuffer))
        return;
    // The name is zeroed before the rebind, so from here on the object counts as deleted. Deleting
    // the bound draw framebuffer falls back to the drawing buffer; the read binding is only
    // dropped.
    const GLuint name = framebuffer->name();
    framebuffer->setName(0);
    if (name)
        GLState::deleteFramebuffer(name);
    if (m_framebuffer.get() == framebuffer)
        bindFramebuffer(isWebGL2() ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER, nullptr);
    if (m_readFramebuffer.get() == framebuffer)
        m_readFramebuffer = nullptr;
}

void WebGLRenderingContext::deleteRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    if (!begin())
        return;
    // Deleting again changes nothing: the framebuffers it is still attached to keep it.
    if (!renderbuffer || !checkOwner("deleteRenderbuffer", renderbuffer) || !renderbuffer->name())
        return;
    // Held so the object outlives the detachments below even if they drop its last reference.
    ObjectRef<WebGLRenderbuffer> keep(renderbuffer);
    const GLuint name = renderbuffer->name();
    renderbuffer->setName(0);
    if (name)
        GLState::deleteRenderbuffer(name);
    if (m_renderbuffer.get() == renderbuffer)
        m_renderbuffer = nullptr;
    detachFromBoundFramebuffer(renderbuffer);
}

// GL detaches a deleted object from the bound framebuffer itself; WebGL's points follow, and
// GL's depth and stencil points get what the remaining WebGL points hold (a depth buffer
// that a depth-stencil one displaced comes back).
void WebGLRenderingContext::detachFromBoundFramebuffer(WebGLObject* object)
{
    // WebGL 2's points are GL's own: GL has detached the object already, and attaching the
    // others again would detach a deleted one that stays attached in GL.
    if (m_framebuffer && m_framebuffer->detach(object) && !isWebGL2())
        applyDepthStencilAttachments();
}

void WebGLRenderingContext::attachInGL(GLenum point, const WebGLFramebuffer::Attachment& attachment)
{
    // Issues one attachment to m_attachTarget, which is READ_FRAMEBUFFER inside a ReadTargetScope.
    // It attaches a texture layer, a 2D texture or cube face, or otherwise a renderbuffer; with
    // name 0, a renderbuffer call detaches whatever the point held.
    const GLuint name = attachment.object ? attachment.object->name() : 0;
    if (name && attachment.isTexture && attachment.layer >= 0)
        platform::glApi.framebufferTextureLayer(
            m_attachTarget, point, name, attachment.level, attachment.layer);
    else if (name && attachment.isTexture)
        platform::glApi.framebufferTexture2D(
            m_attachTarget, point, attachment.textureTarget, name, attachment.level);
    else
        platform::glApi.framebufferRenderbuffer(m_attachTarget, point, GL_RENDERBUFFER, name);
}

void WebGLRenderingContext::applyDepthStencilAttachments()
{
    // WebGL 1 keeps depth, stencil and depth-stencil points apart, while GL has only two. A
    // depth-stencil attachment takes both GL points, otherwise each takes its own. Example: with a
    // DEPTH_STENCIL renderbuffer and a depth texture both recorded, GL gets the renderbuffer at
    // both points.
    const WebGLFramebuffer& framebuffer = *m_framebuffer;
    const WebGLFramebuffer::Attachment& both = framebuffer.attachment(WebGLFramebuffer::DepthStencil);
    attachInGL(GL_DEPTH_ATTACHMENT, both.object ? both : framebuffer.attachment(WebGLFramebuffer::Depth));
    attachInGL(GL_STENCIL_ATTACHMENT, both.object ? both : framebuffer.attachment(WebGLFramebuffer::Stencil));
}

void WebGLRenderingContext::setAttachment(int point, const WebGLFramebuffer::Attachment& attachment)
{
    // Records the attachment on the bound framebuffer; GL is told separately, below.
    const auto set = [&](WebGLFramebuffer::Point at) {
        m_framebuffer->setAttachment(at, attachment.object.get(), attachment.isTexture,
            attachment.textureTarget, attachment.level, attachment.layer);
    };
    // WebGL 2's DEPTH_STENCIL_ATTACHMENT names the depth and the stencil point at once (WebGL 1
    // keeps it as a point of its own). Only the points named change in GL: the other may hold
    // a deleted image that stays attached there.
    if (isWebGL2() && !WebGLFramebuffer::isColorPoint(point)) {
        // Example in WebGL 2: DEPTH_STENCIL_ATTACHMENT sets both depth and stencil,
        // DEPTH_ATTACHMENT only depth, and STENCIL_ATTACHMENT only stencil.
        const bool depth = point != WebGLFramebuffer::Stencil;
        const bool stencil = point != WebGLFramebuffer::Depth;
        if (depth) {
            set(WebGLFramebuffer::Depth);
            attachInGL(GL_DEPTH_ATTACHMENT, attachment);
        }
        if (stencil) {
            set(WebGLFramebuffer::Stencil);
            attachInGL(GL_STENCIL_ATTACHMENT, attachment);
        }
        return;
    }
    set(static_cast<WebGLFramebuffer::Point>(point));
    // A colour point maps straight onto GL; depth and stencil are recomputed from all three WebGL
    // points together.
    if (WebGLFramebuffer::isColorPoint(point))
        attachInGL(GL_COLOR_ATTACHMENT0 + WebGLFramebuffer::colorIndex(point), attachment);
    else
        applyDepthStencilAttachments();
}

void WebGLRenderingContext::framebufferRenderbuffer(
    GLenum target, GLenum attachment, GLenum renderbufferTarget, WebGLRenderbuffer* renderbuffer)
{
    // Checks run in order: owner, targets, attachment point, a bound framebuffer, then a
    // renderbuffer that is not deleted and was bound once; null is allowed and detaches.
    if (!begin())
        return;
    if (!checkOwner("framebufferRenderbuffer", renderbuffer))
        return;
    if (!isFramebufferTarget(target) || renderbufferTarget != GL_RENDERBUFFER) {
        reportError("framebufferRenderbuffer", GL_INVALID_ENUM, "invalid target");
        return;
    }
    const int point = attachmentPoint("framebufferRenderbuffer", attachment);
    if (point < 0)
        return;
    // In WebGL 2 with a READ_FRAMEBUFFER target, this scope makes m_framebuffer the read
    // framebuffer and m_attachTarget READ_FRAMEBUFFER, so the checks and setAttachment below act
    // on it.
    ReadTargetScope onTarget(*this, target);
    // When attaching to FRAMEBUFFER, a script framebuffer that GL does not have bound, because the
    // drawing buffer is, counts as no framebuffer.
    if (!m_framebuffer
        || (m_attachTarget == GL_FRAMEBUFFER && ownState().framebuffer() == m_defaultFramebuffer)) {
        reportError("framebufferRenderbuffer", GL_INVALID_OPERATION, "no framebuffer bound");
        return;
    }
    if (isDeleted(renderbuffer)) {
        reportError("framebufferRenderbuffer", GL_INVALID_OPERATION, "renderbuffer deleted");
        return;
    }
    // A name GL never made into an object (never bound) cannot be attached.
    if (renderbuffer && !renderbuffer->wasBound()) {
        reportError("framebufferRenderbuffer", GL_INVALID_OPERATION, "renderbuffer never bound");
        return;
    }
    WebGLFramebuffer::Attachment entry;
    entry.object.reset(renderbuffer);
    setAttachment(point, entry);
}

void WebGLRenderingContext::framebufferRenderbufferById(
    GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer)
{
    if (!begin())
        return;
    // Raw names, attached only while something other than the drawing buffer is bound; no WebGL
    // record is kept for them.
    if (ownState().framebuffer() != m_defaultFramebuffer)
        platform::glApi.framebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer);
}

void WebGLRenderingContext::framebufferTexture2D(
    GLenum target, GLenum attachment, GLenum textureTarget, WebGLTexture* texture, GLint level)
{
    // Checks run in order: owner, target, attachment point, texture target, level, bound
    // framebuffer, deleted texture; GL then gets the final say on the texture itself.
    if (!begin())
        return;
    if (!checkOwner("framebufferTexture2D", texture))
        return;
    if (!isFramebufferTarget(target)) {
        reportError("framebufferTexture2D", GL_INVALID_ENUM, "invalid target");
        return;
    }
    const int point = attachmentPoint("framebufferTexture2D", attachment);
    if (point < 0)
        return;
    if (textureTarget != GL_TEXTURE_2D
        && (textureTarget < GL_TEXTURE_CUBE_MAP_POSITIVE_X
            || textureTarget > GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)) {
        reportError("framebufferTexture2D", GL_INVALID_ENUM, "invalid texture target");
        return;
    }
    // OpenGL ES 2.0 renders into level 0 only; OES_fbo_render_mipmap into any level. WebGL 2
    // detaches (no texture) whatever the level.
    const bool anyLevel = isWebGL2() || extensionEnabled(WebGLExtensionRegistry::kFboRenderMipmap);
    // Example: WebGL 1 without the mipmap extension refuses level 1. With it, or in WebGL 2,
    // levels 0 to 31 pass. WebGL 2 detaching with a null texture accepts any level.
    if ((texture || !isWebGL2()) && (anyLevel ? level < 0 || level > 31 : level != 0)) {
        reportError(
            "framebufferTexture2D", GL_INVALID_VALUE, anyLevel ? "level out of range" : "level must be 0");
        return;
    }
    ReadTargetScope onTarget(*this, target);
    if (!m_framebuffer
        || (m_attachTarget == GL_FRAMEBUFFER && ownState().framebuffer() == m_defaultFramebuffer)) {
        reportError("framebufferTexture2D", GL_INVALID_OPERATION, "no framebuffer bound");
        return;
    }
    if (isDeleted(texture)) {
        reportError("framebufferTexture2D", GL_INVALID_OPERATION, "texture deleted");
        return;
    }
    WebGLFramebuffer::Attachment entry;
    entry.object.reset(texture);
    entry.isTexture = texture != nullptr;
    entry.textureTarget = textureTarget;
    entry.level = level;
    if (texture) {
        // GL refuses a texture it never made (never bound) or of the other kind of target;
        // its answer decides, and the attachment stays as it was.
        if (const GLenum earlier = platform::glApi.getError(); earlier != GL_NO_ERROR)
            recordError(earlier);
        // A depth-stencil point is probed at DEPTH_ATTACHMENT. The probe really attaches in GL,
        // and setAttachment then records it and issues the final GL attachments.
        const GLenum probe = WebGLFramebuffer::isColorPoint(point)
            ? GL_COLOR_ATTACHMENT0 + WebGLFramebuffer::colorIndex(point)
            : point == WebGLFramebuffer::Stencil ? GL_STENCIL_ATTACHMENT
                                                 : GL_DEPTH_ATTACHMENT;
        platform::glApi.framebufferTexture2D(m_attachTarget, probe, textureTarget, texture->name(), level);
        if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
            reportError("framebufferTexture2D", error, "texture cannot be attached");
            return;
        }
    }
    setAttachment(point, entry);
}

namespace {

// A renderbuffer holds SRGB8_ALPHA8 only where EXT_sRGB let it.
bool isColorRenderbufferFormat(GLenum format)
{
    // Float formats are checked separately, by isColorBufferFloatFormat, since they depend on
    // enabled extensions.
    return format == GL_RGBA4 || format == GL_RGB5_A1 || format == GL_RGB565 || format == GL_SRGB8_ALPHA8;
}

bool isCubeComplete(const WebGLTexture& texture)
{
    // Level 0 of all six faces must be defined, square and equal in size. Example: six 64x64 faces
    // pass; one face of 64x32, or one missing, fails.
    const WebGLTexture::LevelSize first = texture.levelSize(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0);
    if (first.width <= 0 || first.width != first.height)
        return false;
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        const WebGLTexture::LevelSize size = texture.levelSize(face, 0);
        if (!texture.hasLevel(face, 0) || size.width != first.width || size.height != first.height)
            return false;
    }
    return true;
}

} // namespace

// WebGL's framebuffer rules over OpenGL ES 2.0's completeness: every
// attachment non-zero and of a format its point takes (a DEPTH_STENCIL renderbuffer only at
// DEPTH_STENCIL_ATTACHMENT), at least one attachment, one size for all, and at most one of
// the depth, stencil and depth-stencil points. What WebGL's rules let through, GL checks too
// (the colour formats of textures it can render into).
GLenum WebGLRenderingContext::computeFramebufferStatus()
{
    // Reports the first failing rule. No attachment gives MISSING_ATTACHMENT, a wrong format or
    // empty size gives INCOMPLETE_ATTACHMENT at once, then sizes that differ give DIMENSIONS, two
    // depth or stencil points or one image at two colour points give UNSUPPORTED, and otherwise GL
    // answers.
    const WebGLFramebuffer& framebuffer = *m_framebuffer;
    int width = -1;
    int height = -1;
    bool sizesDiffer = false;
    int attached = 0;
    int depthStencilPoints = 0;
    for (int point = 0; point < WebGLFramebuffer::kPointCount; ++point) {
        const WebGLFramebuffer::Attachment& entry
            = framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(point));
        if (!entry.object)
            continue;
        ++attached;
        if (!WebGLFramebuffer::isColorPoint(point))
            ++depthStencilPoints;
        int w = 0;
        int h = 0;
        if (entry.isTexture) {
            const auto* texture = static_cast<const WebGLTexture*>(entry.object.get());
            // A texture that WebGL never saw defined (one of the runtime's own) is left to GL.
            if (!texture->hasLevel(entry.textureTarget, entry.level))
                continue;
            const WebGLTexture::LevelSize size = texture->levelSize(entry.textureTarget, entry.level);
            w = size.width;
            h = size.height;
            // A depth texture fits the depth point, a depth-stencil texture the depth-stencil
            // point, and neither any other.
            if (!isWebGL2() && size.format) {
                const bool depth = size.format == GL_DEPTH_COMPONENT;
                const bool depthStencil = size.format == GL_DEPTH_STENCIL_WEBGL;
                // Luminance and alpha are no colour-renderable formats (GL may store them as
                // ones that are).
                const bool luminance = size.format == GL_LUMINANCE || size.format == GL_ALPHA
                    || size.format == GL_LUMINANCE_ALPHA;
                const bool fits = point == WebGLFramebuffer::Depth ? depth
                    : point == WebGLFramebuffer::DepthStencil      ? depthStencil
                    : point == WebGLFramebuffer::Stencil           ? false
                                                                   : !depth && !depthStencil && !luminance;
                if (!fits)
                    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
            }
            // A face of a cube map is drawn to only once the cube is complete: all six faces
            // of its base level defined, square and of one size.
            if (entry.textureTarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X
                && entry.textureTarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z && !isCubeComplete(*texture))
                return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
        } else {
            const auto* renderbuffer = static_cast<const WebGLRenderbuffer*>(entry.object.get());
            const GLenum format = renderbuffer->internalFormat();
            bool fits = false;
            switch (point) {
            case WebGLFramebuffer::Depth:
                fits = format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24_OES;
                break;
            case WebGLFramebuffer::Stencil:
                fits = format == GL_STENCIL_INDEX8;
                break;
            case WebGLFramebuffer::DepthStencil:
                fits = format == GL_DEPTH_STENCIL_WEBGL;
                break;
            default:
                fits = isColorRenderbufferFormat(format) || isColorBufferFloatFormat(format);
                break;
            }
            if (!fits)
                return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
            w = renderbuffer->width();
            h = renderbuffer->height();
        }
        if (w <= 0 || h <= 0)
            return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
        // Every attachment is compared with the one before it, so one odd size anywhere sets the
        // flag.
        if (width >= 0 && (w != width || h != height))
            sizesDiffer = true;
        width = w;
        height = h;
    }
    if (!attached)
        return GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    if (sizesDiffer)
        return GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS;
    // Example: a depth renderbuffer at DEPTH together with a stencil one at STENCIL counts 2
    // points and is UNSUPPORTED.
    if (depthStencilPoints > 1)
        return GL_FRAMEBUFFER_UNSUPPORTED;
    // One image (a texture's level and face, or a renderbuffer) at two colour points.
    for (int a = 0; a < WebGLFramebuffer::kPointCount; ++a) {
        const auto& first = framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(a));
        if (!WebGLFramebuffer::isColorPoint(a) || !first.object)
            continue;
        for (int b = a + 1; b < WebGLFramebuffer::kPointCount; ++b) {
            const auto& second = framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(b));
            // The same object counts as the same image only with the same target and level, so two
            // different faces or levels of one texture pass.
            if (WebGLFramebuffer::isColorPoint(b) && second.object.get() == first.object.get()
                && second.textureTarget == first.textureTarget && second.level == first.level)
                return GL_FRAMEBUFFER_UNSUPPORTED;
        }
    }
    // GL judges what WebGL's rules let through, such as the colour formats of textures it can
    // render into.
    return platform::glApi.checkFramebufferStatus(m_attachTarget);
}

GLenum WebGLRenderingContext::readFramebufferStatus()
{
    // The same framebuffer for read and draw shares the draw binding's status; no read framebuffer
    // means the drawing buffer, which is always complete.
    if (m_readFramebuffer.get() == m_framebuffer.get())
        return boundFramebufferStatus();
    if (!m_readFramebuffer)
        return GL_FRAMEBUFFER_COMPLETE;
    ReadTargetScope onRead(*this, GL_READ_FRAMEBUFFER);
    // Inside the scope m_framebuffer is the read framebuffer, so the status is cached on that
    // object.
    if (const GLenum status = m_framebuffer->cachedStatus())
        return status;
    const GLenum status = computeFramebufferStatus();
    m_framebuffer->cacheStatus(status);
    return status;
}

WebGLRenderingContext::ReadTargetScope::ReadTargetScope(WebGLRenderingContext& context, GLenum target)
    : m_context(context)
{
    // While alive, the read framebuffer stands in as m_framebuffer, so code written for the draw
    // framebuffer acts on the read one. The destructor swaps back and rebinds GL's read binding to
    // the mirror's framebuffer. The scope does nothing in WebGL 1, for other targets, or when both
    // bindings are one object.
    if (target != GL_READ_FRAMEBUFFER || !context.isWebGL2()
        || context.m_readFramebuffer.get() == context.m_framebuffer.get())
        return;
    m_active = true;
    std::swap(context.m_framebuffer, context.m_readFramebuffer);
    context.m_attachTarget = GL_READ_FRAMEBUFFER;
    platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER,
        context.m_framebuffer ? context.m_framebuffer->name() : context.m_defaultFramebuffer);
}

WebGLRenderingContext::ReadTargetScope::~ReadTargetScope()
{
    if (!m_active)
        return;
    std::swap(m_context.m_framebuffer, m_context.m_readFramebuffer);
    m_context.m_attachTarget = GL_FRAMEBUFFER;
    platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, m_context.ownState().framebuffer());
}

WebGLRenderingContext::ReadBindingScope::ReadBindingScope(WebGLRenderingContext& context)
    : m_context(context)
{
    // The multisampled drawing buffer is read through its resolved picture.
    const bool readsDrawingBuffer = context.isWebGL2() ? !context.m_readFramebuffer : !context.m_framebuffer;
    if (readsDrawingBuffer && context.m_msaaFramebuffer) {
        m_active = true;
        context.beginDrawingBufferRead();
        return;
    }
    if (!context.isWebGL2() || context.m_readFramebuffer.get() == context.m_framebuffer.get())
        return;
    m_active = true;
    platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER,
        context.m_readFramebuffer ? context.m_readFramebuffer->name() : context.m_defaultFramebuffer);
}

WebGLRenderingContext::ReadBindingScope::~ReadBindingScope()
{
    if (m_active)
        platform::glApi.bindFramebuffer(GL_READ_FRAMEBUFFER, m_context.ownState().framebuffer());
}

GLenum WebGLRenderingContext::boundFramebufferStatus()
{
    // Only the script framebuffer that GL actually has bound is judged; anything else counts as
    // complete. A cached status of 0 means none is cached yet.
    if (!m_framebuffer || ownState().framebuffer() != m_framebuffer->name())
        return GL_FRAMEBUFFER_COMPLETE;
    if (const GLenum status = m_framebuffer->cachedStatus())
        return status;
    const GLenum status = computeFramebufferStatus();
    m_framebuffer->cacheStatus(status);
    return status;
}

bool WebGLRenderingContext::checkFramebufferCompleteSlow(const char* call)
{
    // Refuses with INVALID_FRAMEBUFFER_OPERATION, a different error from checkFramebufferStatus,
    // which only answers.
    if (boundFramebufferStatus() == GL_FRAMEBUFFER_COMPLETE)
        return true;
    reportError(call, GL_INVALID_FRAMEBUFFER_OPERATION, "framebuffer incomplete");
    return false;
}

GLenum WebGLRenderingContext::checkFramebufferStatus(GLenum target)
{
    // A lost context answers UNSUPPORTED instead of 0.
    if (m_contextLost)
        return GL_FRAMEBUFFER_UNSUPPORTED;
    if (!begin())
        return 0;
    if (!isFramebufferTarget(target)) {
        reportError("checkFramebufferStatus", GL_INVALID_ENUM, "invalid target");
        return 0;
    }
    if (target == GL_READ_FRAMEBUFFER)
        return readFramebufferStatus();
    // A framebuffer the runtime bound itself, past WebGL's records, is GL's to judge.
    if (!m_framebuffer || ownState().framebuffer() != m_framebuffer->name())
        return platform::glApi.checkFramebufferStatus(target);
    return boundFramebufferStatus();
}

void WebGLRenderingContext::renderbufferStorage(
    GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    // WebGL 2 shares the multisampled path with a sample count of 0.
    if (isWebGL2()) {
        renderbufferStorageMultisampled(target, 0, internalFormat, width, height);
        return;
    }
    if (target != GL_RENDERBUFFER) {
        reportError("renderbufferStorage", GL_INVALID_ENUM, "invalid target");
        return;
    }
    switch (internalFormat) {
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24_OES:
    case GL_STENCIL_INDEX8:
    case GL_RGB565:
        break;
    case GL_DEPTH_STENCIL_WEBGL:
        // DEPTH_STENCIL is stored as DEPTH24_STENCIL8 where the GL context packs; elsewhere it
        // falls through and, not being sRGB or float, is refused.
        if (m_glContext->packedDepthStencilSupported()) {
            internalFormat = GL_DEPTH24_STENCIL8_OES;
            break;
        }
        [[fallthrough]];
    default:
        if (internalFormat == GL_SRGB8_ALPHA8 && extensionEnabled(WebGLExtensionRegistry::kSRGB))
            break;
        if (isColorBufferFloatFormat(internalFormat))
            break;
        reportError("renderbufferStorage", GL_INVALID_ENUM, "invalid internalformat");
        return;
    }
    platform::glApi.renderbufferStorage(target, internalFormat, width, height);
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        recordError(error);
        return;
    }
    // Storage is recorded only when GL accepted it. Packed storage is recorded as DEPTH_STENCIL,
    // so computeFramebufferStatus matches it to the depth-stencil point.
    if (m_renderbuffer)
        m_renderbuffer->setStorage(
            internalFormat == GL_DEPTH24_STENCIL8_OES ? GL_DEPTH_STENCIL_WEBGL : internalFormat, width,
            height);
    // Clears the new storage so that it reads as zeros.
    clearRenderbuffer(internalFormat);
}

// https://registry.khronos.org/webgl/specs/1.0/#4.1: new storage reads as zeros. The bound
// renderbuffer is cleared through a framebuffer of its own, every state the clear depends on
// set for it and put back.
void WebGLRenderingContext::clearRenderbuffer(GLenum internalFormat)
{
    // Works on the bound renderbuffer only; a deleted one (name 0) is skipped.
    if (!m_renderbuffer || !m_renderbuffer->name())
        return;
    GLbitfield bits = 0;
    GLenum point = GL_COLOR_ATTACHMENT0;
    switch (internalFormat) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24_OES:
        bits = GL_DEPTH_BUFFER_BIT;
        point = GL_DEPTH_ATTACHMENT;
        break;
    case GL_STENCIL_INDEX8:
        bits = GL_STENCIL_BUFFER_BIT;
        point = GL_STENCIL_ATTACHMENT;
        break;
    case GL_DEPTH_COMPONENT32F:
        bits = GL_DEPTH_BUFFER_BIT;
        point = GL_DEPTH_ATTACHMENT;
        break;
    case GL_DEPTH24_STENCIL8_OES:
    case GL_DEPTH32F_STENCIL8:
        bits = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        // Packed depth-stencil is attached at the depth point here and again at the stencil point
        // below.
        point = GL_DEPTH_ATTACHMENT;
        break;
    default:
        bits = GL_COLOR_BUFFER_BIT;
        break;
    }
    const GLState& state = ownState();
    const GLuint previous = state.framebuffer();
    // A temporary framebuffer keeps the script's framebuffers untouched; it is deleted at the end.
    const GLuint framebuffer = GLState::genFramebuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    platform::glApi.framebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, m_renderbuffer->name());
    if (bits & GL_STENCIL_BUFFER_BIT && point == GL_DEPTH_ATTACHMENT)
        platform::glApi.framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffer->name());
    // Storage GL cannot render into leaves the framebuffer incomplete, and nothing is cleared.
    if (platform::glApi.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        const bool scissor = state.isEnabled(GL_SCISSOR_TEST);
        const std::array<GLfloat, 4> clearColour = state.clearColorValue();
        const std::array<bool, 4> mask = state.colorMaskValue();
        const GLuint stencilFront = state.stencilFront().writeMask;
        const GLuint stencilBack = state.stencilBack().writeMask;
        if (scissor)
            GLState::disable(GL_SCISSOR_TEST);
        const bool discard = isWebGL2() && platform::glApi.isEnabled(GL_RASTERIZER_DISCARD);
        if (discard)
            platform::glApi.disable(GL_RASTERIZER_DISCARD);
        GLState::clearColor(0, 0, 0, 0);
        GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        platform::glApi.depthMask(GL_TRUE);
        platform::glApi.clearDepthf(1.0f);
        GLState::stencilMask(~0u);
        platform::glApi.clearStencil(0);
        platform::glApi.clear(bits);
        platform::glApi.clearStencil(m_clearStencil);
        GLState::stencilMaskSeparate(GL_FRONT, stencilFront);
        GLState::stencilMaskSeparate(GL_BACK, stencilBack);
        platform::glApi.clearDepthf(m_clearDepth);
        platform::glApi.depthMask(m_depthMask ? GL_TRUE : GL_FALSE);
        GLState::colorMask(mask[0], mask[1], mask[2], mask[3]);
        GLState::clearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        if (scissor)
            GLState::enable(GL_SCISSOR_TEST);
        if (discard)
            platform::glApi.enable(GL_RASTERIZER_DISCARD);
    }
    GLState::bindFramebuffer(GL_FRAMEBUFFER, previous);
    GLState::deleteFramebuffer(framebuffer);
}

namespace {
constexpr GLenum kRenderbufferSamples = 0x8CAB; // GL_RENDERBUFFER_SAMPLES
}

GLint WebGLRenderingContext::getRenderbufferParameter(GLenum target, GLenum pname)
{
    // Answers -1 for names it does not accept, without recording an error.
    if (!begin())
        return -1;
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH:
    case GL_RENDERBUFFER_HEIGHT:
    case GL_RENDERBUFFER_INTERNAL_FORMAT:
    case GL_RENDERBUFFER_RED_SIZE:
    case GL_RENDERBUFFER_GREEN_SIZE:
    case GL_RENDERBUFFER_BLUE_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
    case GL_RENDERBUFFER_STENCIL_SIZE:
        break;
    case kRenderbufferSamples:
        // OpenGL ES 3.0's multisampled storage: WebGL 2 only.
        if (!isWebGL2())
            return -1;
        break;
    default:
        return -1;
    }
    GLint value = -1;
    platform::glApi.getRenderbufferParameteriv(target, pname, &value);
    return value;
}

bool WebGLRenderingContext::isFramebuffer(WebGLFramebuffer* framebuffer)
{
    if (!begin())
        return false;
    // True only for an undeleted framebuffer of this context, or of no context, that GL also
    // knows; one never bound answers false.
    return framebuffer && (!framebuffer->owner() || framebuffer->owner() == this) && framebuffer->name()
        && platform::glApi.isFramebuffer(framebuffer->name());
}

bool WebGLRenderingContext::isRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    if (!begin())
        return false;
    return renderbuffer && (!renderbuffer->owner() || renderbuffer->owner() == this) && renderbuffer->name()
        && platform::glApi.isRenderbuffer(renderbuffer->name());
}

// ---- Shaders and programs ----

namespace {

// The version a source's "#version" line names ("100" when it has none), or "" for a line
// without one.
std::string shaderVersion(const std::string& source)
{
    // Scans line by line, and the first line whose first non-blank is '#' followed by 'version'
    // decides; a source with no such line is version 100. Examples: '#version 300 es' gives '300
    // es', '#version 300' gives '300', and '#version' with nothing after it gives ''.
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        size_t p = source.find_first_not_of(" \t\r", at);
        // Only a '#' that starts a line, after blanks, counts: 'x #version 300 es' is ignored.
        if (p != std::string::npos && p < end && source[p] == '#') {
            size_t q = source.find_first_not_of(" \t", p + 1);
            if (q != std::string::npos && source.compare(q, 7, "version") == 0) {
                size_t v = source.find_first_not_of(" \t", q + 7);
                if (v == std::string::npos || v >= end)
                    return {};
                size_t vend = source.find_first_of(" \t\r\n", v);
                if (vend == std::string::npos)
                    vend = source.size();
                std::string version = source.substr(v, vend - v);
                // "300" needs the ES profile named after it.
                if (version == "300") {
                    size_t p2 = source.find_first_not_of(" \t", vend);
                    if (p2 == std::string::npos || p2 >= end || source.compare(p2, 2, "es") != 0)
                        return "300";
                    return "300 es";
                }
                return version;
            }
        }
        at = end + 1;
    }
    return "100";
}

} // namespace

// The ES 2 compiler of the driver may know later shading languages: WebGL 1.0 accepts only
// version 100 (or no version line), WebGL 2.0 also "300 es".
bool WebGLRenderingContext::hasUnsupportedVersion(const std::string& source) const
{
    // Example: WebGL 1 refuses '300 es'; both versions refuse '310 es' and ''.
    const std::string version = shaderVersion(source);
    return version != "100" && (!isWebGL2() || version != "300 es");
}

ObjectRef<WebGLShader> WebGLRenderingContext::createShader(GLenum type)
{
    if (m_contextLost)
        return own(ObjectRef<WebGLShader>::adopt(new WebGLShader(nullptr, 0, type)));
    if (!begin())
        return {};
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) {
        reportError("createShader", GL_INVALID_ENUM, "invalid shader type");
        return {};
    }
    return own(ObjectRef<WebGLShader>::adopt(new WebGLShader(nullptr, GLState::createShader(type), type)));
}

void WebGLRenderingContext::shaderSource(WebGLShader* shader, const std::string& source)
{
    if (!begin())
        return;
    if (!shader || !checkOwner("shaderSource", shader))
        return;
    // A shader that is flagged for deletion takes no new source.
    if (!shader->name() || shader->isFlaggedForDeletion()) {
        reportError("shaderSource", GL_INVALID_VALUE, "shader deleted");
        return;
    }
    shader->setSource(source);
    // GL gets the source when the shader compiles (see compileValidated).
    if (hasUnsupportedVersion(source))
        reportError("shaderSource", GL_INVALID_VALUE, "unsupported shader version (only 100)");
}

void WebGLRenderingContext::compileValidated(WebGLShader* shader)
{
    // glslang's front end and GL's compiler recurse as deep as the shader nests: the checks,
    // the rewrites and GL's compile run on the shader stack together, in one turn of its
    // thread (each turn waits for that thread to be scheduled).
    auto compile = [&] {
        // The pipeline runs in this order: version check, translation for GL, hiding of later
        // keywords, the draw-id uniform, the draw-buffer count, validation, the GL rewrite and,
        // for texture-LOD fragment shaders in WebGL 1, translation to GLSL ES 3.00. GL then
        // compiles whatever source was decided.
        std::string source = shader->source();
        WebGLShader::Validation validation;
        if (hasUnsupportedVersion(source)) {
            // The shader must not compile from an earlier, accepted source either.
            source = "#error shader version not supported\n";
        } else {
            std::string error;
            std::string forGL = shaderSourceForGL(source, error);
            // On a translation error the validator never runs, and the error becomes the shader's
            // log.
            if (error.empty()) {
                forGL = hideLaterKeywords(forGL);
                if (extensionEnabled(WebGLExtensionRegistry::kMultiDraw))
                    forGL = withDrawIdUniform(forGL, shader->type() == GL_VERTEX_SHADER);
                // WebGL 1 draws into one colour buffer until WEBGL_draw_buffers is enabled.
                if (!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kDrawBuffers))
                    forGL = replaceWord(forGL, "gl_MaxDrawBuffers", "1");
                validation = validateShaderSource(shader->type(), forGL);
                if (!validation.expandedSource.empty())
                    forGL = validation.expandedSource;
            } else {
                // Counted as validated but not passed, so getShaderInfoLog answers with this log
                // rather than GL's.
                validation.validated = true;
                validation.log = "ERROR: 0:0: " + error + "\n";
            }
            source = validation.passed
                ? rewriteShaderForGL(forGL, shader->type() == GL_VERTEX_SHADER, validation.deferredGlobals)
                : std::string("#error shader refused\n");
            // GL's compiler has the explicit-level lookups in GLSL ES 3.00 only (the program's
            // vertex shader follows when it links).
            if (validation.passed && !isWebGL2() && shader->type() == GL_FRAGMENT_SHADER
                && extensionEnabled(WebGLExtensionRegistry::kShaderTextureLod)
                && usesShaderTextureLod(source)) {
                GLint drawBuffers = 1;
                if (extensionEnabled(WebGLExtensionRegistry::kDrawBuffers))
                    GLState::getIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
                source = translateToEssl300(source, /* vertexShader */ false, drawBuffers);
            }
            // The translated source is kept for linkProgram, which reads it to pair a GLSL ES 3.00
            // fragment shader with a translated vertex shader; a refused shader keeps an empty
            // one.
            shader->setTranslatedSource(validation.passed ? source : std::string());
        }
        shader->setValidation(std::move(validation));
        const GLchar* text = source.data();
        const GLint length = static_cast<GLint>(source.size());
        // GL compiles even an '#error' source, so its compile status reports the failure to the
        // script.
        platform::glApi.shaderSource(shader->name(), 1, &text, &length);
        platform::glApi.compileShader(shader->name());
    };
    // When runGLOnShaderStack answers false, the same work runs here on the calling thread.
    if (!runGLOnShaderStack(compile))
        compile();
}

void WebGLRenderingContext::compileShader(WebGLShader* shader)
{
    if (!begin())
        return;
    if (!shader || !checkOwner("compileShader", shader))
        return;
    if (!shader->name() || shader->isFlaggedForDeletion()) {
        reportError("compileShader", GL_INVALID_VALUE, "shader deleted");
        return;
    }
    compileValidated(shader);
}

ObjectRef<WebGLProgram> WebGLRenderingContext::createProgram()
{
    // A lost context hands out a program with name 0.
    if (m_contextLost)
        return own(ObjectRef<WebGLProgram>::adopt(new WebGLProgram(nullptr, 0)));
    if (!begin())
        return {};
    return own(ObjectRef<WebGLProgram>::adopt(new WebGLProgram(nullptr, GLState::createProgram())));
}

void WebGLRenderingContext::attachShader(WebGLProgram* program, WebGLShader* shader)
{
    if (!begin())
        return;
    if (!checkOwner("attachShader", program) || !checkOwner("attachShader", shader))
        return;
    // A shader flagged for deletion can no longer be attached.
    if (!program || !shader || !program->name() || !shader->name() || shader->isFlaggedForDeletion()) {
        reportError("attachShader", GL_INVALID_VALUE, "no program or shader, or one was deleted");
        return;
    }
    const GLuint programName = program->name();
    const GLuint shaderName = shader->name();
    // GL ES 2 takes one shader of each type.
    if (!program->attachShader(shader)) {
        reportError("attachShader", GL_INVALID_OPERATION, "a shader of that type is attached already");
        return;
    }
    platform::glApi.attachShader(programName, shaderName);
}

void WebGLRenderingContext::detachShader(WebGLProgram* program, WebGLShader* shader)
{
    if (!begin())
        return;
    if (!checkOwner("detachShader", program) || !checkOwner("detachShader", shader))
        return;
    if (!program || !shader || !program->name() || !shader->name()) {
        reportError("detachShader", GL_INVALID_VALUE, "no program or shader, or one was deleted");
        return;
    }
    const GLuint programName = program->name();
    const GLuint shaderName = shader->name();
    // The shader may die with the detachment: keep it for the rest of the call.
    ObjectRef<WebGLShader> keep(shader);
    if (!program->detachShader(shader)) {
        reportError("detachShader", GL_INVALID_OPERATION, "shader not attached");
        return;
    }
    platform::glApi.detachShader(programName, shaderName);
}

void WebGLRenderingContext::linkProgram(WebGLProgram* program)
{
    if (!begin())
        return;
    if (!program || !checkOwner("linkProgram", program))
        return;
    // A name of 0 means deleted, or made while the context was lost.
    if (!program->name()) {
        reportError("linkProgram", GL_INVALID_VALUE, "program deleted");
        return;
    }
    const GLuint name = program->name();
    // Every location of an earlier link is void from here on.
    program->takeNextLinkSerial();
    // A fragment shader GL compiled in GLSL ES 3.00 links with a vertex shader of that
    // language: the program links with a translated copy of its own.
    const WebGLShader* vertex = program->vertexShader();
    const WebGLShader* fragment = program->fragmentShader();
    // GL's compiler and linker recurse as deep as the shaders nest: they run on the shader
    // stack, in one turn of its thread.
    auto link = [&] {
        GLuint vertexCopy = 0;
        // Example: in WebGL 1, a fragment shader translated to GLSL ES 3.00 for texture-LOD
        // lookups with a vertex shader still in 1.00: a temporary 3.00 copy of the vertex shader
        // is linked in its place.
        if (!isWebGL2() && vertex && fragment && isEssl300(fragment->translatedSource())
            && !vertex->translatedSource().empty() && !isEssl300(vertex->translatedSource())) {
            const std::string source
                = translateToEssl300(vertex->translatedSource(), /* vertexShader */ true);
            const GLchar* text = source.data();
            const GLint length = static_cast<GLint>(source.size());
            vertexCopy = platform::glApi.createShader(GL_VERTEX_SHADER);
            platform::glApi.shaderSource(vertexCopy, 1, &text, &length);
            platform::glApi.compileShader(vertexCopy);
            platform::glApi.detachShader(name, vertex->name());
            platform::glApi.attachShader(name, vertexCopy);
        }
        platform::glApi.linkProgram(name);
        // The program keeps what it linked; the page's own shader is attached again.
        if (vertexCopy) {
            platform::glApi.detachShader(name, vertexCopy);
            platform::glApi.deleteShader(vertexCopy);
            platform::glApi.attachShader(name, vertex->name());
        }
    };
    if (!runGLOnShaderStack(link))
        link();
    GLint linked = GL_FALSE;
    platform::glApi.getProgramiv(program->name(), GL_LINK_STATUS, &linked);
    // GL's verdict is recorded first; the checks below may still fail the link.
    program->setLinked(linked == GL_TRUE);
    if (!linked)
        return;
    // WebGL's own link rules, which GL's linker need not keep: the varyings pack into
    // MAX_VARYING_VECTORS as GLSL ES 1.00's Appendix A.7 packs them, and the stages agree on
    // the precision of every uniform block member.
    if (program->vertexShader() && program->fragmentShader()) {
        const WebGLShader::Validation& vertex = program->vertexShader()->validation();
        const WebGLShader::Validation& fragment = program->fragmentShader()->validation();
        GLint varyingVectors = 0;
        GLState::getIntegerv(GL_MAX_VARYING_VECTORS, &varyingVectors);
        // Links GL accepted can still fail here, and then the program keeps none of the records
        // below.
        if (!varyingsPack(vertex.varyings, fragment.varyings, varyingVectors)
            || !blockPrecisionMismatch(vertex.blockMembers, fragment.blockMembers).empty()) {
            program->setLinked(false);
            return;
        }
    }
    // The attributes the program reads: only their buffers must hold every drawn vertex.
    GLint count = 0;
    // The attribute records are rebuilt from GL's active attributes on every successful link.
    platform::glApi.getProgramiv(program->name(), GL_ACTIVE_ATTRIBUTES, &count);
    std::vector<GLuint> locations;
    std::vector<GLenum> baseTypes;
    for (GLint i = 0; i < count; ++i) {
        GLState::ActiveInfo info;
        if (!GLState::getActiveAttrib(program->name(), static_cast<GLuint>(i), info))
            continue;
        const GLint location = platform::glApi.getAttribLocation(program->name(), info.name.c_str());
        if (location < 0)
            continue;
        // A matrix attribute takes one location per column.
        GLint columns = 1;
        // Float unless the attribute is of an integer type; checkAttribTypes compares this against
        // what each draw supplies.
        GLenum baseType = GL_FLOAT;
        switch (info.type) {
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT2x3:
        case GL_FLOAT_MAT2x4:
            columns = 2;
            break;
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT3x2:
        case GL_FLOAT_MAT3x4:
            columns = 3;
            break;
        case GL_FLOAT_MAT4:
        case GL_FLOAT_MAT4x2:
        case GL_FLOAT_MAT4x3:
            columns = 4;
            break;
        case GL_INT:
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4:
            baseType = GL_INT;
            break;
        case GL_UNSIGNED_INT:
        case GL_UNSIGNED_INT_VEC2:
        case GL_UNSIGNED_INT_VEC3:
        case GL_UNSIGNED_INT_VEC4:
            baseType = GL_UNSIGNED_INT;
            break;
        default:
            break;
        }
        // Example: a mat3 at location 2 occupies 2, 3 and 4.
        for (GLint c = 0; c < columns; ++c) {
            locations.push_back(static_cast<GLuint>(location + c));
            baseTypes.push_back(baseType);
        }
    }
    // https://registry.khronos.org/webgl/specs/1.0/#6.3: two active attributes bound to one
    // location (a matrix's columns included) fail the link; the driver may let them alias.
    std::vector<GLuint> sorted = locations;
    std::sort(sorted.begin(), sorted.end());
    // Example: a mat2 at location 0 and a vec4 bound at 1 both use location 1, and the link fails.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        program->setLinked(false);
        return;
    }
    program->setAttribLocations(std::move(locations), std::move(baseTypes));
    std::vector<GLenum> outputTypes;
    uint32_t secondaryOutputs = 0;
    if (const WebGLShader* fragment = program->fragmentShader()) {
        for (const FragmentOutput& output : fragment->validation().outputs) {
            // Outputs reaching past location 32 are skipped. Those with index 1 are dual-source
            // second colours, noted as bits in secondaryOutputs; the rest give the base type
            // expected at each draw buffer. Example: an output array of 2 at location 1 fills
            // outputTypes[1] and [2] and leaves [0] as NONE.
            if (output.location < 0 || output.location + output.count > 32)
                continue;
            if (output.index != 0) {
                for (int i = output.location; i < output.location + output.count; ++i)
                    secondaryOutputs |= 1u << i;
                continue;
            }
            const size_t end = static_cast<size_t>(output.location + output.count);
            if (outputTypes.size() < end)
                outputTypes.resize(end, GL_NONE);
            std::fill(outputTypes.begin() + output.location, outputTypes.begin() + end, output.baseType);
        }
    }
    program->setOutputTypes(std::move(outputTypes));
    program->setSecondaryOutputs(secondaryOutputs);
    // The samplers, for the draws' feedback-loop check: GL starts them all on unit 0.
    // And the uniform that stands for gl_DrawID, which scripts do not see.
    std::vector<WebGLProgram::Sampler> samplers;
    // Reset first, so a relink without the draw-id uniform forgets an earlier one.
    program->setDrawIdUniform(-1, -1);
    count = 0;
    platform::glApi.getProgramiv(program->name(), GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLState::ActiveInfo info;
        if (!GLState::getActiveUniform(program->name(), static_cast<GLuint>(i), info))
            continue;
        // The hidden draw-id uniform is recorded apart and never listed among samplers.
        if (info.name == kDrawIdUniform) {
            program->setDrawIdUniform(platform::glApi.getUniformLocation(program->name(), kDrawIdUniform), i);
            continue;
        }
        if (!samplerTarget(info.type))
            continue;
        std::string base = info.name;
        // Example: a sampler array 'tex[0]' of size 3 yields 'tex[0]', 'tex[1]' and 'tex[2]', each
        // looked up on its own and starting on unit 0.
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint element = 0; element < std::max<GLint>(info.size, 1); ++element) {
            const std::string name = info.size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            const GLint location = platform::glApi.getUniformLocation(program->name(), name.c_str());
            if (location >= 0)
                samplers.push_back({ location, info.type, element, 0 });
        }
    }
    program->setSamplers(std::move(samplers));
    // The uniform blocks, for the draws' check of the buffers behind them.
    std::vector<WebGLProgram::UniformBlock> blocks;
    // Uniform blocks exist only in WebGL 2; WebGL 1 programs get an empty list.
    if (isWebGL2()) {
        count = 0;
        platform::glApi.getProgramiv(program->name(), GL_ACTIVE_UNIFORM_BLOCKS, &count);
        for (GLint i = 0; i < count; ++i) {
            GLint binding = 0;
            GLint dataSize = 0;
            platform::glApi.getActiveUniformBlockiv(
                program->name(), static_cast<GLuint>(i), GL_UNIFORM_BLOCK_BINDING, &binding);
            platform::glApi.getActiveUniformBlockiv(
                program->name(), static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
            blocks.push_back({ static_cast<GLuint>(binding), dataSize });
        }
    }
    program->setUniformBlocks(std::move(blocks));
}

void WebGLRenderingContext::useProgram(WebGLProgram* program)
{
    if (!begin())
        return;
    if (!checkOwner("useProgram", program))
        return;
    // A program flagged for deletion cannot be made current again.
    if (isDeleted(program) || (program && program->isFlaggedForDeletion())) {
        reportError("useProgram", GL_INVALID_OPERATION, "program deleted");
        return;
    }
    // GL refuses it too and keeps the program in use; the mirror must not record it.
    if (program && !program->isLinked()) {
        reportError("useProgram", GL_INVALID_OPERATION, "program not linked");
        return;
    }
    if (feedbackCapturing()) {
        reportError("useProgram", GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    // The previous program is held until the switch is done, so it can be deleted below if
    // flagged.
    ObjectRef<WebGLProgram> previous = std::move(m_currentProgram);
    m_currentProgram.reset(program);
    GLState::useProgram(program ? program->name() : 0);
    // A flagged program is deleted once it is no longer in use.
    if (previous && previous.get() != program && previous->isFlaggedForDeletion() && previous->name()) {
        platform::glApi.deleteProgram(previous->name());
        previous->setName(0);
        previous->detachAll();
    }
}

void WebGLRenderingContext::deleteProgram(WebGLProgram* program)
{
    if (!begin())
        return;
    if (!program || !checkOwner("deleteProgram", program))
        return;
    // A program not in use is deleted at once and its name zeroed; one in use is only flagged.
    const GLuint name = program->name();
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.9: the program in use is only flagged
    // and goes on drawing until the script uses another program. GL's own flag would not do:
    // the runtime's drawing between frames uses its own programs, and GL would delete the
    // flagged one then, under the script's feet; GL deletes it when useProgram lets it go.
    if (name && m_currentProgram.get() == program) {
        program->flagForDeletion();
        return;
    }
    program->setName(0);
    if (name)
        platform::glApi.deleteProgram(name);
    // GL lets go of the shaders with the program.
    program->detachAll();
    if (m_currentProgram.get() == program)
        m_currentProgram = nullptr;
}

void WebGLRenderingContext::deleteShader(WebGLShader* shader)
{
    if (!begin())
        return;
    if (!shader || !checkOwner("deleteShader", shader))
        return;
    const GLuint name = shader->name();
    // A shader already deleted or flagged is left as it is, so GL never sees a second delete.
    if (!name || shader->isFlaggedForDeletion())
        return;
    // GL is told at once; GL itself keeps an attached shader until it is detached, while the WebGL
    // object is only flagged.
    platform::glApi.deleteShader(name);
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.9: an attached shader lives on until
    // its programs let go of it.
    if (shader->attachCount() > 0)
        shader->flagForDeletion();
    else
        shader->setName(0);
}

void WebGLRenderingContext::validateProgram(WebGLProgram* program)
{
    if (!begin())
        return;
    platform::glApi.validateProgram(program ? program->name() : 0);
}

GLint WebGLRenderingContext::getProgramParameter(WebGLProgram* program, GLenum pname)
{
    if (!begin())
        return -1;
    // A program in use that the script deleted is flagged here, not in GL (see deleteProgram).
    if (pname == GL_DELETE_STATUS && program && program->name())
        return program->isFlaggedForDeletion() ? GL_TRUE : GL_FALSE;
    // The context's own link rules may fail a link GL accepted.
    if (pname == GL_LINK_STATUS && program && program->name())
        return program->isLinked() ? GL_TRUE : GL_FALSE;
    GLint value = -1;
    platform::glApi.getProgramiv(program ? program->name() : 0, pname, &value);
    // The hidden draw-id uniform is left out of the count the script sees.
    if (pname == GL_ACTIVE_UNIFORMS && program && program->drawIdIndex() >= 0 && value > 0)
        --value;
    return value;
}

GLint WebGLRenderingContext::getShaderParameter(WebGLShader* shader, GLenum pname)
{
    if (!begin())
        return -1;
    GLint value = -1;
    platform::glApi.getShaderiv(shader ? shader->name() : 0, pname, &value);
    return value;
}

std::string WebGLRenderingContext::getProgramInfoLog(WebGLProgram* program)
{
    if (!begin() || !checkOwner("getProgramInfoLog", program))
        return {};
    return GLState::getProgramInfoLog(program ? program->name() : 0);
}

std::string WebGLRenderingContext::getShaderInfoLog(WebGLShader* shader)
{
    if (!begin() || !checkOwner("getShaderInfoLog", shader))
        return {};
    // A shader the context refused answers with the context's own log instead of GL's.
    if (shader && shader->validation().validated && !shader->validation().passed)
        return shader->validation().log;
    return GLState::getShaderInfoLog(shader ? shader->name() : 0);
}

bool WebGLRenderingContext::getActiveAttrib(WebGLProgram* program, GLuint index, GLState::ActiveInfo& info)
{
    if (!begin() || !checkOwner("getActiveAttrib", program))
        return false;
    if (!program || !program->name()) {
        reportError("getActiveAttrib", GL_INVALID_VALUE, "no program");
        return false;
    }
    GLint count = 0;
    platform::glApi.getProgramiv(program->name(), GL_ACTIVE_ATTRIBUTES, &count);
    // A negative count is treated as 0, so every index is then out of range.
    if (index >= static_cast<GLuint>(std::max(count, 0))) {
        reportError("getActiveAttrib", GL_INVALID_VALUE, "index out of range");
        return false;
    }
    if (!GLState::getActiveAttrib(program->name(), index, info))
        return false;
    // The GL-side name is turned back into the name the script wrote.
    info.name = pageVariableName(info.name);
    return true;
}

bool WebGLRenderingContext::getActiveUniform(WebGLProgram* program, GLuint index, GLState::ActiveInfo& info)
{
    if (!begin() || !checkOwner("getActiveUniform", program))
        return false;
    if (!program || !program->name()) {
        reportError("getActiveUniform", GL_INVALID_VALUE, "no program");
        return false;
    }
    // Uses the count without the hidden uniform, and uniformIndexForGL maps the script's index
    // around it.
    const GLint count = getProgramParameter(program, GL_ACTIVE_UNIFORMS);
    if (index >= static_cast<GLuint>(std::max(count, 0))) {
        reportError("getActiveUniform", GL_INVALID_VALUE, "index out of range");
        return false;
    }
    if (!GLState::getActiveUniform(program->name(), program->uniformIndexForGL(index), info))
        return false;
    info.name = pageVariableName(info.name);
    return true;
}

namespace {

// https://registry.khronos.org/webgl/specs/1.0/#6.19 and #6.21: the names scripts look up are
// at most 256 characters (1024 in WebGL 2.0, section 5.x), and those beginning with webgl_ or
// _webgl_ name nothing of theirs.
bool isOverLongName(const std::string& name, bool webgl2)
{
    // Example: a 300-character name is refused in WebGL 1 and accepted in WebGL 2.
    return name.size() > (webgl2 ? 1024u : 256u);
}

// https://registry.khronos.org/webgl/specs/1.0/#6.20: a name of characters outside the
// shading language's set (" $ ` @ \ ' and anything not printable ASCII) names nothing.
bool hasInvalidNameCharacter(const std::string& name)
{
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, newline, vertical tab, form feed and carriage return are allowed; any other control
        // character is refused.
        const bool space = u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
        if (!space && (u < 32 || u > 126 || std::strchr("\"$`@\\'", c)))
            return true;
    }
    return false;
}

bool isReservedName(const std::string& name)
{
    return name.rfind("webgl_", 0) == 0 || name.rfind("_webgl_", 0) == 0;
}

// A subscript past what a GLint holds names no element. The driver reads it into 32 bits, so
// `color[4294967296]` would wrap to `color[0]` and find a location.
bool hasOutOfRangeSubscript(const std::string& name)
{
    // Example: 'a[2147483647]' passes and 'a[2147483648]' is refused. Digits are read only up to
    // the first non-digit, and every subscript in the name is checked.
    for (size_t open = name.find('['); open != std::string::npos; open = name.find('[', open + 1)) {
        uint64_t value = 0;
        for (size_t i = open + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
            value = value * 10 + static_cast<uint64_t>(name[i] - '0');
            if (value > static_cast<uint64_t>(std::numeric_limits<GLint>::max()))
                return true;
        }
    }
    return false;
}

} // namespace

GLint WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name)
{
    if (!begin() || !checkOwner("getAttribLocation", program))
        return -1;
    if (isOverLongName(name, isWebGL2())) {
        reportError("getAttribLocation", GL_INVALID_VALUE, "name too long");
        return -1;
    }
    if (hasInvalidNameCharacter(name)) {
        reportError("getAttribLocation", GL_INVALID_VALUE,
            "name holds a character outside the shading language's set");
        return -1;
    }
    if (isReservedName(name))
        return -1;
    // Reserved names answer -1 without an error, unlike bindAttribLocation, which refuses them
    // with INVALID_OPERATION.
    return platform::glApi.getAttribLocation(program ? program->name() : 0, glVariableName(name).c_str());
}

void WebGLRenderingContext::bindAttribLocation(WebGLProgram* program, GLuint index, const std::string& name)
{
    if (!begin() || !checkOwner("bindAttribLocation", program))
        return;
    if (isOverLongName(name, isWebGL2())) {
        reportError("bindAttribLocation", GL_INVALID_VALUE, "name too long");
        return;
    }
    if (hasInvalidNameCharacter(name)) {
        reportError("bindAttribLocation", GL_INVALID_VALUE,
            "name holds a character outside the shading language's set");
        return;
    }
    if (isReservedName(name)) {
        reportError("bindAttribLocation", GL_INVALID_OPERATION, "reserved name");
        return;
    }
    platform::glApi.bindAttribLocation(program ? program->name() : 0, index, glVariableName(name).c_str());
}

ScriptValue WebGLRenderingContext::getUniformLocation(WebGLProgram* program, const std::string& name)
{
    if (!begin() || !checkOwner("getUniformLocation", program))
        return ScriptValue::fromObject(nullptr);
    if (program && !program->isLinked()) {
        reportError("getUniformLocation", GL_INVALID_OPERATION, "program not linked");
        return ScriptValue::fromObject(nullptr);
    }
    if (isOverLongName(name, isWebGL2())) {
        reportError("getUniformLocation", GL_INVALID_VALUE, "name too long");
        return ScriptValue::fromObject(nullptr);
    }
    if (hasInvalidNameCharacter(name)) {
        reportError("getUniformLocation", GL_INVALID_VALUE,
            "name holds a character outside the shading language's set");
        return ScriptValue::fromObject(nullptr);
    }
    if (isReservedName(name) || hasOutOfRangeSubscript(name))
        return ScriptValue::fromObject(nullptr);
    const GLint location
        = platform::glApi.getUniformLocation(program ? program->name() : 0, glVariableName(name).c_str());
    // A GL location at or above kLocationsPerLink - 1 could not be encoded, so it answers null.
    if (!program || location < 0 || location >= kLocationsPerLink - 1)
        return ScriptValue::fromObject(nullptr);
    return ScriptValue::fromNumber(uniformLocationNumber(*program, location));
}

double WebGLRenderingContext::uniformLocationNumber(const WebGLProgram& program, GLint location)
{
    // Example: serial 3 and GL location 5 give 3 × 16777216 + 5 + 1 = 50331654.
    return static_cast<double>(program.linkSerial()) * kLocationsPerLink + location + 1;
}

GLint WebGLRenderingContext::uniformLocation(double number, const WebGLProgram* program) const
{
    // Anything below 1, NaN and infinity answer -1, the null location.
    if (!(number >= 1) || !std::isfinite(number))
        return -1;
    // Example: 50331654 with serial 3 gives floor(50331654 / 16777216) = 3 and then 50331654 − 3 ×
    // 16777216 − 1 = 5. After a relink to serial 4 the same number answers -2.
    const double serial = std::floor(number / kLocationsPerLink);
    // No link serial (serials start at 1): the GL location plus one, as the GLBatch stream's
    // location objects hold it, taken unchecked.
    if (serial == 0)
        return static_cast<GLint>(number) - 1;
    // Without an explicit program, the location must belong to the program in use.
    if (!program)
        program = m_currentProgram.get();
    if (!program || serial != static_cast<double>(program->linkSerial()))
        return -2;
    return static_cast<GLint>(number - serial * kLocationsPerLink) - 1;
}

WebGLRenderingContext::PrecisionFormat WebGLRenderingContext::getShaderPrecisionFormat(
    GLenum shaderType, GLenum precisionType)
{
    PrecisionFormat format;
    if (!begin())
        return format;
    GLint range[2] = { 0, 0 };
    GLint precision = 0;
    platform::glApi.getShaderPrecisionFormat(shaderType, precisionType, range, &precision);
    format.rangeMin = range[0];
    format.rangeMax = range[1];
    format.precision = precision;
    return format;
}

bool WebGLRenderingContext::isProgram(WebGLProgram* program)
{
    if (!begin())
        return false;
    return program && (!program->owner() || program->owner() == this) && program->name()
        && platform::glApi.isProgram(program->name());
}

bool WebGLRenderingContext::isShader(WebGLShader* shader)
{
    if (!begin())
        return false;
    return shader && (!shader->owner() || shader->owner() == this) && shader->name()
        && platform::glApi.isShader(shader->name());
}

// ---- Uniforms and vertex attributes ----

// A null location (-1) is ignored before anything else, even with no program in use, where GL
// would refuse it.

void WebGLRenderingContext::uniform1f(GLint location, GLfloat x)
{
    // Locations reach GL unchecked; any error of a wrong location is GL's to report.
    if (!begin() || location == -1)
        return;
    // Noted before the GL call, for each uniform setter that reaches GL.
    GLState::noteUniformChange();
    platform::glApi.uniform1f(location, x);
}

void WebGLRenderingContext::uniform2f(GLint location, GLfloat x, GLfloat y)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform2f(location, x, y);
}

void WebGLRenderingContext::uniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform3f(location, x, y, z);
}

void WebGLRenderingContext::uniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform4f(location, x, y, z, w);
}

void WebGLRenderingContext::uniform1i(GLint location, GLint x)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform1i(location, x);
    // Integer uniforms may be samplers; the program records the unit given for a sampler location,
    // which checkFeedbackLoopSlow reads.
    if (m_currentProgram)
        m_currentProgram->setSamplerUnits(location, &x, 1);
}

void WebGLRenderingContext::uniform2i(GLint location, GLint x, GLint y)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform2i(location, x, y);
}

void WebGLRenderingContext::uniform3i(GLint location, GLint x, GLint y, GLint z)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform3i(location, x, y, z);
}

void WebGLRenderingContext::uniform4i(GLint location, GLint x, GLint y, GLint z, GLint w)
{
    if (!begin() || location == -1)
        return;
    GLState::noteUniformChange();
    platform::glApi.uniform4i(location, x, y, z, w);
}

// https://registry.khronos.org/webgl/specs/1.0/#5.14.10: an array of whole values, at least one.
bool WebGLRenderingContext::checkUniformArray(const char* call, GLint location, size_t n, size_t elements)
{
    // A null location ignores the call before anything is checked.
    if (location == -1)
        return false;
    // Example for vec3: 6 values pass as 2 vectors, while 5 values or none fail with
    // INVALID_VALUE.
    if (n == 0 || n % elements != 0) {
        reportError(call, GL_INVALID_VALUE, "array length not a positive multiple of the value size");
        return false;
    }
    return true;
}

void WebGLRenderingContext::uniformfv(int size, GLint location, const GLfloat* data, size_t n)
{
    if (!begin())
        return;
    if (!checkUniformArray("uniform*fv", location, n, static_cast<size_t>(size)))
        return;
    // Example: 6 floats for a vec3 give a count of 2; the count is clamped to what a GLsizei
    // holds.
    const auto count = static_cast<GLsizei>(std::min<size_t>(n / static_cast<size_t>(size), INT32_MAX));
    // Null data after a valid length sends nothing to GL and records no error.
    if (!data)
        return;
    switch (size) {
    case 1:
        GLState::noteUniformChange();
        platform::glApi.uniform1fv(location, count, data);
        break;
    case 2:
        GLState::noteUniformChange();
        platform::glApi.uniform2fv(location, count, data);
        break;
    case 3:
        GLState::noteUniformChange();
        platform::glApi.uniform3fv(location, count, data);
        break;
    case 4:
        GLState::noteUniformChange();
        platform::glApi.uniform4fv(location, count, data);
        break;
    }
}

void WebGLRenderingContext::uniformiv(int size, GLint location, const GLint* data, size_t n)
{
    if (!begin())
        return;
    if (!checkUniformArray("uniform*iv", location, n, static_cast<size_t>(size)))
        return;
    const auto count = static_cast<GLsizei>(std::min<size_t>(n / static_cast<size_t>(size), INT32_MAX));
    if (!data)
        return;
    switch (size) {
    case 1:
        GLState::noteUniformChange();
        platform::glApi.uniform1iv(location, count, data);
        if (m_currentProgram)
            m_currentProgram->setSamplerUnits(location, data, static_cast<size_t>(count));
        break;
    case 2:
        GLState::noteUniformChange();
        platform::glApi.uniform2iv(location, count, data);
        break;
    case 3:
        GLState::noteUniformChange();
        platform::glApi.uniform3iv(location, count, data);
        break;
    case 4:
        GLState::noteUniformChange();
        platform::glApi.uniform4iv(location, count, data);
        break;
    }
}

void WebGLRenderingContext::uniformMatrixfv(
    int size, GLint location, bool transpose, const GLfloat* data, size_t n)
{
    if (!begin())
        return;
    const size_t elements = static_cast<size_t>(size) * static_cast<size_t>(size);
    if (!checkUniformArray("uniformMatrix*fv", location, n, elements))
        return;
    // A true transpose is refused before GL sees it, so t is always GL_FALSE.
    if (transpose) {
        reportError("uniformMatrix*fv", GL_INVALID_VALUE, "transpose must be false");
        return;
    }
    const auto count = static_cast<GLsizei>(std::min<size_t>(n / elements, INT32_MAX));
    if (!data)
        return;
    const GLboolean t = transpose ? GL_TRUE : GL_FALSE;
    switch (size) {
    case 2:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix2fv(location, count, t, data);
        break;
    case 3:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix3fv(location, count, t, data);
        break;
    case 4:
        GLState::noteUniformChange();
        platform::glApi.uniformMatrix4fv(location, count, t, data);
        break;
    }
}

void WebGLRenderingContext::vertexAttrib1f(GLuint index, GLfloat x)
{
    if (!begin())
        return;
    platform::glApi.vertexAttrib1f(index, x);
    // Recorded after the GL call, so checkAttribTypes knows a float value now stands at this
    // index.
    setCurrentAttribType(index, GL_FLOAT);
}

void WebGLRenderingContext::vertexAttrib2f(GLuint index, GLfloat x, GLfloat y)
{
    if (!begin())
        return;
    platform::glApi.vertexAttrib2f(index, x, y);
    setCurrentAttribType(index, GL_FLOAT);
}

void WebGLRenderingContext::vertexAttrib3f(GLuint index, GLfloat x, GLfloat y, GLfloat z)
{
    if (!begin())
        return;
    platform::glApi.vertexAttrib3f(index, x, y, z);
    setCurrentAttribType(index, GL_FLOAT);
}

void WebGLRenderingContext::vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    if (!begin())
        return;
    platform::glApi.vertexAttrib4f(index, x, y, z, w);
    setCurrentAttribType(index, GL_FLOAT);
}

void WebGLRenderingContext::vertexAttribfv(int size, GLuint index, const GLfloat* data, size_t n)
{
    if (!begin())
        return;
    // Null data or fewer values than the size fails with INVALID_VALUE before anything is
    // recorded.
    if (!data || n < static_cast<size_t>(size)) {
        reportError("vertexAttrib*fv", GL_INVALID_VALUE, "array too short");
        return;
    }
    setCurrentAttribType(index, GL_FLOAT);
    switch (size) {
    case 1:
        platform::glApi.vertexAttrib1fv(index, data);
        break;
    case 2:
        platform::glApi.vertexAttrib2fv(index, data);
        break;
    case 3:
        platform::glApi.vertexAttrib3fv(index, data);
        break;
    case 4:
        platform::glApi.vertexAttrib4fv(index, data);
        break;
    }
}

void WebGLRenderingContext::setCurrentAttribType(GLuint index, GLenum type)
{
    // An index out of range is ignored here; GL's own value call reports it.
    const int count = ownState().vertexAttribCount();
    if (index >= static_cast<GLuint>(count))
        return;
    // The vector grows on demand, with float as the type of every value never set.
    if (m_currentAttribTypes.size() < static_cast<size_t>(count))
        m_currentAttribTypes.resize(static_cast<size_t>(count), GL_FLOAT);
    m_currentAttribTypes[index] = type;
}

bool WebGLRenderingContext::checkAttribTypes(const char* call)
{
    // Precondition: a program is in use; checkDraw ensures it. An enabled array supplies floats
    // unless it was set with vertexAttribIPointer, whose type's signedness then decides; a
    // disabled attribute uses the type of its last vertexAttrib* value.
    const WebGLProgram* program = m_currentProgram.get();
    const std::vector<GLuint>& locations = program->attribLocations();
    const std::vector<GLenum>& shaderTypes = program->attribBaseTypes();
    for (size_t i = 0; i < locations.size() && i < shaderTypes.size(); ++i) {
        const GLuint index = locations[i];
        GLenum given = currentAttribType(index);
        if (index < m_vertexAttribs.size() && m_vertexAttribs[index].enabled) {
            const VertexAttribRecord& attrib = m_vertexAttribs[index];
            given = GL_FLOAT;
            if (attrib.integer) {
                const bool isUnsigned = attrib.type == GL_UNSIGNED_BYTE || attrib.type == GL_UNSIGNED_SHORT
                    || attrib.type == GL_UNSIGNED_INT;
                given = isUnsigned ? GL_UNSIGNED_INT : GL_INT;
            }
        }
        if (given != shaderTypes[i]) {
            reportError(call, GL_INVALID_OPERATION, "a vertex attribute's type does not match the shader's");
            return false;
        }
    }
    return true;
}

GLenum WebGLRenderingContext::drawBufferType(GLint drawBuffer) const
{
    // The drawing buffer has one float buffer, at 0, unless drawBuffers set NONE.
    if (!m_framebuffer)
        return drawBuffer == 0 && m_backDrawBuffer != GL_NONE ? GLenum(GL_FLOAT) : GLenum(GL_NONE);
    if (drawBuffer < 0)
        return GL_NONE;
    const GLenum buffer = m_framebuffer->drawBuffer(static_cast<size_t>(drawBuffer));
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + WebGLFramebuffer::kColorPointCount)
        return GL_NONE;
    // WebGL 1's colour images are all read as floats.
    if (!isWebGL2()) {
        const int point = WebGLFramebuffer::pointOf(buffer);
        return point >= 0 && m_framebuffer->attachment(static_cast<WebGLFramebuffer::Point>(point)).object
            ? GLenum(GL_FLOAT)
            : GLenum(GL_NONE);
    }
    // In WebGL 2 the framebuffer answers with the base type of the image at that colour point.
    return m_framebuffer->colorType(static_cast<int>(buffer - GL_COLOR_ATTACHMENT0));
}

bool WebGLRenderingContext::checkOutputTypes(const char* call)
{
    // WebGL 1's drawing buffer (with WEBGL_draw_buffers) takes only a shader that writes it;
    // WebGL 2's once dual-source blending is on.
    const bool dualSource = extensionEnabled(WebGLExtensionRegistry::kBlendFuncExtended);
    if (!m_framebuffer && isWebGL2() && !dualSource)
        return true;
    const WebGLProgram& program = *m_currentProgram;
    const std::vector<GLenum>& outputs = program.outputTypes();
    const auto readsSecondColor = [](const DrawBufferBlend& buffer) {
        return isSecondSourceFactor(buffer.srcRGB) || isSecondSourceFactor(buffer.dstRGB)
            || isSecondSourceFactor(buffer.srcAlpha) || isSecondSourceFactor(buffer.dstAlpha);
    };
    // Dual-source blending draws into the first MAX_DUAL_SOURCE_DRAW_BUFFERS draw buffers only,
    // whether blending is on or not.
    if (dualSource && std::any_of(m_drawBufferBlend.begin(), m_drawBufferBlend.end(), readsSecondColor)) {
        // The limit is asked of GL once and then kept.
        if (!m_maxDualSourceDrawBuffers)
            platform::glApi.getIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS_WEBGL, &m_maxDualSourceDrawBuffers);
        // Example: with a limit of 1, any active draw buffer from index 1 up fails.
        for (int i = std::max(1, m_maxDualSourceDrawBuffers); i < WebGLFramebuffer::kColorPointCount; ++i) {
            if (drawBufferType(i) != GL_NONE) {
                reportError(
                    call, GL_INVALID_OPERATION, "dual-source blending with more draw buffers than it takes");
                return false;
            }
        }
    }
    for (int i = 0; i < WebGLFramebuffer::kColorPointCount; ++i) {
        const GLenum image = drawBufferType(i);
        if (image == GL_NONE)
            continue;
        // A draw buffer whose every channel is masked takes nothing from the shader.
        const DrawBufferBlend& buffer = m_drawBufferBlend[static_cast<size_t>(i)];
        const bool writesColor = buffer.mask[0] || buffer.mask[1] || buffer.mask[2] || buffer.mask[3];
        // Outputs the shader does not declare count as NONE.
        const GLenum output = static_cast<size_t>(i) < outputs.size() ? outputs[i] : GLenum(GL_NONE);
        if (output == GL_NONE && !writesColor)
            continue;
        // Nothing reaches the draw buffers with the rasteriser off (asked only then: the
        // state mirror does not keep WebGL 2's capability).
        if (output != image && !platform::glApi.isEnabled(GL_RASTERIZER_DISCARD)) {
            reportError(call, GL_INVALID_OPERATION,
                output == GL_NONE ? "the fragment shader writes no output to an active draw buffer"
                                  : "a fragment shader output's type does not match its draw buffer's");
            return false;
        }
        if (writesColor && buffer.blend && dualSource && readsSecondColor(buffer)
            && !((program.secondaryOutputs() >> i) & 1u)) {
            reportError(call, GL_INVALID_OPERATION,
                "blending reads a second colour the fragment shader does not write");
            return false;
        }
    }
    return true;
}

WebGLRenderingContext::VertexAttribRecord* WebGLRenderingContext::attribRecord(GLuint index)
{
    // Grows the records lazily up to the GL context's attribute count; an index past that count
    // answers null.
    const int count = ownState().vertexAttribCount();
    if (index >= static_cast<GLuint>(count))
        return nullptr;
    if (m_vertexAttribs.size() < static_cast<size_t>(count))
        m_vertexAttribs.resize(static_cast<size_t>(count));
    return &m_vertexAttribs[index];
}

void WebGLRenderingContext::enableVertexAttribArray(GLuint index)
{
    if (!begin())
        return;
    VertexAttribRecord* attrib = attribRecord(index);
    if (!attrib) {
        reportError("enableVertexAttribArray", GL_INVALID_VALUE, "index out of range");
        return;
    }
    attrib->enabled = true;
    GLState::enableVertexAttribArray(index);
}

void WebGLRenderingContext::disableVertexAttribArray(GLuint index)
{
    if (!begin())
        return;
    VertexAttribRecord* attrib = attribRecord(index);
    if (!attrib) {
        reportError("disableVertexAttribArray", GL_INVALID_VALUE, "index out of range");
        return;
    }
    attrib->enabled = false;
    GLState::disableVertexAttribArray(index);
}

void WebGLRenderingContext::vertexAttribPointer(
    GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, int64_t offset)
{
    // Float attributes; vertexAttribIPointer in WebGL 2 goes through recordAttribPointer with
    // integer set.
    recordAttribPointer("vertexAttribPointer", index, size, type, normalized, false, stride, offset);
}

namespace {

// The types an attribute of integers (vertexAttribIPointer) or of floats (vertexAttribPointer,
// WebGL 2 adding its wider and packed types) is read from.
bool attribTypeAllowed(GLenum type, bool integer, bool webgl2)
{
    // Example: UNSIGNED_INT passes only in WebGL 2; FLOAT never passes as an integer type.
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return true;
    case GL_INT:
    case GL_UNSIGNED_INT:
        return webgl2;
    case GL_FLOAT:
        return !integer;
    case GL_HALF_FLOAT:
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return webgl2 && !integer;
    default:
        return false;
    }
}

} // namespace

void WebGLRenderingContext::recordAttribPointer(const char* call, GLuint index, GLint size, GLenum type,
    bool normalized, bool integer, GLsizei stride, int64_t offset)
{
    if (!begin())
        return;
    // Without an array buffer GL would take the offset as a client-memory address; offset 0
    // only leaves the attribute without a buffer (a draw that reads it is refused).
    if ((!m_arrayBuffer || ownState().arrayBuffer() == 0) && offset != 0) {
        reportError(call, GL_INVALID_OPERATION, "no ARRAY_BUFFER is bound");
        return;
    }
    // Strides above 255 are refused, and the size must be 1 to 4.
    if (offset < 0 || stride < 0 || stride > 255 || size < 1 || size > 4 || !attribRecord(index)) {
        reportError(call, GL_INVALID_VALUE, "index, size, stride or offset out of range");
        return;
    }
    if (!attribTypeAllowed(type, integer, isWebGL2())) {
        reportError(call, GL_INVALID_ENUM, "invalid type");
        return;
    }
    if ((type == GL_INT_2_10_10_10_REV || type == GL_UNSIGNED_INT_2_10_10_10_REV) && size != 4) {
        reportError(call, GL_INVALID_OPERATION, "a packed type takes size 4");
        return;
    }
    // https://registry.khronos.org/webgl/specs/1.0/#6.4: offsets and strides are multiples of
    // the type's size.
    const int64_t typeSize = attribElementSize(type, 1);
    if (offset % typeSize != 0 || stride % typeSize != 0) {
        reportError(call, GL_INVALID_OPERATION, "offset or stride not a multiple of the type size");
        return;
    }
    VertexAttribRecord* attrib = attribRecord(index);
    // The new buffer takes its hold before the old one lets go, so rebinding the same buffer never
    // drops it in between.
    if (m_arrayBuffer)
        m_arrayBuffer->holdForVertexArray();
    const ObjectRef<WebGLBuffer> previous = std::move(attrib->buffer);
    attrib->buffer = m_arrayBuffer;
    if (previous)
        previous->releaseForVertexArray();
    attrib->size = size;
    attrib->type = type;
    attrib->normalized = normalized;
    attrib->integer = integer;
    attrib->stride = stride;
    attrib->offset = offset;
    const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    if (integer)
        GLState::vertexAttribIPointer(index, size, type, stride, pointer);
    else
        GLState::vertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
}

int64_t WebGLRenderingContext::getVertexAttribOffset(GLuint index, GLenum pname)
{
    if (!begin())
        return 0;
    void* pointer = nullptr;
    platform::glApi.getVertexAttribPointerv(index, pname, &pointer);
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// ---- Vertex array objects ----

ObjectRef<WebGLVertexArrayObject> WebGLRenderingContext::createLostVertexArray()
{
    // Hands out a vertex array with name 0, for a context that is lost.
    return own(ObjectRef<WebGLVertexArrayObject>::adopt(new WebGLVertexArrayObject(nullptr, 0)));
}

ObjectRef<WebGLVertexArrayObject> WebGLRenderingContext::createVertexArray()
{
    if (m_contextLost)
        return own(ObjectRef<WebGLVertexArrayObject>::adopt(new WebGLVertexArrayObject(nullptr, 0)));
    if (!begin())
        return {};
    // Vertex arrays are not GL objects here: the name is a counter of this context, and binding
    // moves attribute records in and out of the context.
    return own(
        ObjectRef<WebGLVertexArrayObject>::adopt(new WebGLVertexArrayObject(nullptr, m_nextVertexArrayId++)));
}

void WebGLRenderingContext::deleteVertexArray(WebGLVertexArrayObject* array)
{
    if (!begin() || !array || !checkOwner("deleteVertexArrayOES", array))
        return;
    // Deleting the bound array rebinds the default one first, so its records move back into the
    // array before they are released.
    if (m_vertexArray.get() == array)
        bindVertexArray(nullptr);
    array->setName(0);
    array->releaseBuffers();
}

bool WebGLRenderingContext::isVertexArray(WebGLVertexArrayObject* array)
{
    if (!begin())
        return false;
    // A vertex array that was never bound answers false, as in GL.
    return array && (!array->owner() || array->owner() == this) && array->name() && array->wasBound;
}

void WebGLRenderingContext::bindVertexArray(WebGLVertexArrayObject* array)
{
    if (!begin() || !checkOwner("bindVertexArrayOES", array))
        return;
    if (!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kVertexArrayObject)) {
        reportError("bindVertexArrayOES", GL_INVALID_OPERATION, "extension not enabled");
        return;
    }
    if (isDeleted(array)) {
        reportError("bindVertexArrayOES", GL_INVALID_OPERATION, "vertex array deleted");
        return;
    }
    // Rebinding the same array changes nothing.
    if (array == m_vertexArray.get())
        return;
    // The records of the array bound so far go back to it.
    if (m_vertexArray) {
        m_vertexArray->attribs = std::move(m_vertexAttribs);
        m_vertexArray->elementArrayBuffer = std::move(m_elementArrayBuffer);
    } else {
        m_defaultVertexAttribs = std::move(m_vertexAttribs);
        m_defaultElementArrayBuffer = std::move(m_elementArrayBuffer);
    }
    m_vertexArray.reset(array);
    if (array) {
        array->wasBound = true;
        m_vertexAttribs = std::move(array->attribs);
        m_elementArrayBuffer = std::move(array->elementArrayBuffer);
    } else {
        m_vertexAttribs = std::move(m_defaultVertexAttribs);
        m_elementArrayBuffer = std::move(m_defaultElementArrayBuffer);
        m_defaultVertexAttribs.clear();
        m_defaultElementArrayBuffer = nullptr;
    }
    applyVertexArrayState();
}

void WebGLRenderingContext::applyVertexArrayState()
{
    // Issues every record to GL. Records are padded to the GL context's attribute count, so each
    // attribute is set on or off.
    const int count = ownState().vertexAttribCount();
    if (m_vertexAttribs.size() < static_cast<size_t>(count))
        m_vertexAttribs.resize(static_cast<size_t>(count));
    const GLuint arrayBuffer = ownState().arrayBuffer();
    for (int index = 0; index < count; ++index) {
        const VertexAttribRecord& attrib = m_vertexAttribs[static_cast<size_t>(index)];
        const auto i = static_cast<GLuint>(index);
        // An attribute without a live buffer keeps whatever pointer GL has; checkDraw refuses it
        // if it is enabled.
        if (attrib.buffer && attrib.buffer->name()) {
            GLState::bindBuffer(GL_ARRAY_BUFFER, attrib.buffer->name());
            const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(attrib.offset));
            if (attrib.integer)
                GLState::vertexAttribIPointer(i, attrib.size, attrib.type, attrib.stride, pointer);
            else
                GLState::vertexAttribPointer(i, attrib.size, attrib.type,
                    attrib.normalized ? GL_TRUE : GL_FALSE, attrib.stride, pointer);
        }
        if (attrib.enabled)
            GLState::enableVertexAttribArray(i);
        else
            GLState::disableVertexAttribArray(i);
    }
    // The script's ARRAY_BUFFER binding is restored after the per-attribute bindings.
    GLState::bindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER,
        m_elementArrayBuffer && m_elementArrayBuffer->name() ? m_elementArrayBuffer->name() : 0);
}

// ---- Drawing ----

void WebGLRenderingContext::clear(GLbitfield mask)
{
    if (!begin())
        return;
    if (!checkFramebufferComplete("clear"))
        return;
    // Example: an RGBA32I colour attachment makes clear(COLOR_BUFFER_BIT) fail; such buffers take
    // clearBuffer only.
    if (isWebGL2() && (mask & GL_COLOR_BUFFER_BIT) != 0) {
        for (int i = 0; i < WebGLFramebuffer::kColorPointCount; ++i) {
            const GLenum type = drawBufferType(i);
            if (type == GL_INT || type == GL_UNSIGNED_INT) {
                reportError("clear", GL_INVALID_OPERATION, "an integer draw buffer takes clearBuffer only");
                return;
            }
        }
    }
    markFrameIfOnScreen();
    issueDrawBufferBlend();
    // Masks alpha for this call if the framebuffer holds an RGB float texture (see
    // RgbFloatAlphaScope).
    RgbFloatAlphaScope alpha(*this);
    platform::glApi.clear(mask);
}

// https://registry.khronos.org/webgl/specs/1.0/#6.6: GL reads every enabled attribute from its
// buffer (or, without one, from client memory at the offset) with no range check of its own.
bool WebGLRenderingContext::checkDraw(
    const char* call, int64_t vertexCount, int64_t instanceCount, bool checkVertices)
{
    issueDrawBufferBlend();
    const WebGLProgram* program = m_currentProgram.get();
    // https://registry.khronos.org/webgl/specs/1.0/#6.3: GL leaves a draw without a usable
    // program undefined (some drivers draw with whatever they last had); WebGL refuses it.
    if (!program || program->name() == 0 || !program->isLinked()) {
        reportError(call, GL_INVALID_OPERATION, "no valid shader program in use");
        return false;
    }
    if (!checkStencilFaces(call)
        || (isWebGL2()
            && (!checkAttribTypes(call) || !checkOutputTypes(call) || !checkFeedbackBuffers(call)
                || !checkUniformBuffers(call) || !checkSamplerKinds(call)))
        || (!isWebGL2()
            && (extensionEnabled(WebGLExtensionRegistry::kDrawBuffers)
                || extensionEnabled(WebGLExtensionRegistry::kBlendFuncExtended))
            && !checkOutputTypes(call)))
        return false;
    // A draw of no vertices reads no attribute, so their buffers do not matter.
    if (vertexCount <= 0 || instanceCount <= 0)
        return true;
    for (size_t index = 0; index < m_vertexAttribs.size(); ++index) {
        const VertexAttribRecord& attrib = m_vertexAttribs[index];
        if (!attrib.enabled)
            continue;
        if (!attrib.buffer || attrib.buffer->name() == 0) {
            reportError(call, GL_INVALID_OPERATION, "an enabled vertex attribute has no buffer");
            return false;
        }
        // Without checkVertices, only attributes with a divisor are checked; this is the
        // robust-access case of element draws.
        if (!attrib.divisor && !checkVertices)
            continue;
        // An attribute with a divisor holds one value per `divisor` instances.
        const int64_t count
            = attrib.divisor ? (instanceCount + attrib.divisor - 1) / attrib.divisor : vertexCount;
        if (count <= 0 || vertexCount <= 0 || instanceCount <= 0)
            continue;
        const auto& used = program->attribLocations();
        // Attributes the program does not read may be short or missing.
        if (std::find(used.begin(), used.end(), static_cast<GLuint>(index)) == used.end())
            continue;
        // Example: vec3 floats, stride 0 and offset 8 with 4 vertices give element 12, stride 12
        // and 8 + 3×12 + 12 = 56 bytes needed, so a 48-byte buffer is refused. With divisor 2 and
        // 5 instances, 3 values are read.
        const int64_t element = attribElementSize(attrib.type, attrib.size);
        const int64_t stride = attrib.stride ? attrib.stride : element;
        // At most 2^32 vertices of at most 255 bytes each: no overflow in 64 bits.
        const int64_t needed = attrib.offset + (count - 1) * stride + element;
        if (needed > attrib.buffer->byteSize()) {
            reportError(call, GL_INVALID_OPERATION, "a vertex attribute reads past the end of its buffer");
            return false;
        }
    }
    return true;
}

// https://registry.khronos.org/webgl/specs/1.0/#6.11: with the stencil test on, the front and
// back faces must share their reference and masks as far as the stencil buffer's bits see them.
bool WebGLRenderingContext::checkStencilFaces(const char* call)
{
    const GLState& state = ownState();
    const GLState::StencilFace& front = state.stencilFront();
    const GLState::StencilFace& back = state.stencilBack();
    // Faces that are equal, or a stencil test that is off, need no further look.
    if ((front.ref == back.ref && front.valueMask == back.valueMask && front.writeMask == back.writeMask)
        || !state.isEnabled(GL_STENCIL_TEST))
        return true;
    GLint bits = 0;
    // The drawing buffer is asked for stencil bits only when the context asked for a stencil
    // buffer; otherwise bits stay 0 and the check passes.
    if (m_framebuffer || (m_contextAttributes & kAttributeStencil) != 0)
        GLState::getIntegerv(GL_STENCIL_BITS, &bits);
    if (bits <= 0)
        return true;
    // Example: with 8 bits, largest is 255; references 256 and 300 both clamp to 255 and match,
    // and a negative reference clamps to 0.
    const GLuint largest = bits >= 32 ? ~0u : (1u << bits) - 1;
    const auto clamped
        = [largest](GLint ref) { return ref < 0 ? 0u : std::min(static_cast<GLuint>(ref), largest); };
    if (clamped(front.ref) != clamped(back.ref) || (front.valueMask & largest) != (back.valueMask & largest)
        || (front.writeMask & largest) != (back.writeMask & largest)) {
        reportError(call, GL_INVALID_OPERATION, "front and back stencil reference or masks differ");
        return false;
    }
    return true;
}

// OpenGL ES 2.0's texture completeness (3.7.10) with WebGL 1's own rules: level 0 defined
// (every face of a cube, square and of one size), the whole chain of levels down to 1x1 for a
// filter that reads mipmaps, each level of the sizes and format level 0 gives it.
bool WebGLRenderingContext::isCompleteInWebGL1(const WebGLTexture& texture, GLenum target) const
{
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const GLenum firstFace = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    const GLenum lastFace = cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : target;
    const WebGLTexture::LevelSize base = texture.levelSize(firstFace, 0);
    // Level 0 must exist with a positive size before anything else is checked.
    if (!texture.hasLevel(firstFace, 0) || base.width <= 0 || base.height <= 0)
        return false;
    if (cube && !isCubeComplete(texture))
        return false;
    if (samplesBlackInWebGL1(texture, target))
        return false;
    const GLenum minFilter = texture.sampling().minFilter;
    // A filter that reads no mipmaps needs level 0 alone.
    if (minFilter == GL_NEAREST || minFilter == GL_LINEAR)
        return true;
    // Example: base 8x4 gives levels 8, 4, 2 and 1, so 4 in all; level 2 must then be 2x1.
    int levels = 1;
    for (int side = std::max(base.width, base.height); side > 1; side >>= 1)
        ++levels;
    for (GLenum face = firstFace; face <= lastFace; ++face) {
        for (int level = 1; level < levels; ++level) {
            const WebGLTexture::LevelSize size = texture.levelSize(face, level);
            if (!texture.hasLevel(face, level) || size.width != std::max(1, base.width >> level)
                || size.height != std::max(1, base.height >> level) || size.format != base.format
                || size.type != base.type)
                return false;
        }
    }
    return true;
}

bool WebGLRenderingContext::checkFeedbackLoopSlow(const char* call)
{
    // Dereferences m_framebuffer, so callers must have a script framebuffer. Each sampler's unit
    // is looked up, and a bound texture that the framebuffer attaches fails the draw.
    const WebGLProgram* program = m_currentProgram.get();
    if (!program || ownState().framebuffer() != m_framebuffer->name())
        return true;
    for (const WebGLProgram::Sampler& sampler : program->samplers()) {
        const GLenum target = samplerTarget(sampler.type);
        const WebGLTexture* texture = WebGLTextureBindings::textureObject(sampler.unit, target);
        // An incomplete texture is sampled as black, never read: there is no loop to refuse.
        if (texture && m_framebuffer->attaches(texture)
            && (isWebGL2() || isCompleteInWebGL1(*texture, target))) {
            reportError(
                call, GL_INVALID_OPERATION, "a texture the program samples is the framebuffer's attachment");
            return false;
        }
    }
    return true;
}

int64_t WebGLRenderingContext::attribElementSize(GLenum type, GLint size)
{
    // Bytes of one vertex's value. Example: 3 UNSIGNED_SHORT give 6; packed 2_10_10_10 is always 4
    // whatever the size; BYTE and UNSIGNED_BYTE take the default of one byte per component.
    switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_UNSIGNED_INT:
        return 4 * size;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
        return 2 * size;
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return 4;
    default:
        return size;
    }
}

namespace {

bool isDrawMode(GLenum mode)
{
    // POINTS through TRIANGLE_FAN are the values 0 to 6, and GLenum is unsigned, so one upper
    // bound accepts exactly the seven modes.
    return mode <= GL_TRIANGLE_FAN;
}

} // namespace

void WebGLRenderingContext::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (!begin())
        return;
    if (!isDrawMode(mode)) {
        reportError("drawArrays", GL_INVALID_ENUM, "invalid mode");
        return;
    }
    if (first < 0 || count < 0) {
        reportError("drawArrays", GL_INVALID_VALUE, "first or count < 0");
        return;
    }
    // The vertices needed are first + count, the highest index read plus one; a draw of 0 vertices
    // passes 0. Example: first 10 and count 5 need 15.
    if (!checkFramebufferComplete("drawArrays")
        || !checkDraw("drawArrays", count ? int64_t(first) + count : 0) || !checkFeedbackLoop("drawArrays"))
        return;
    // Divisors are set on GL for this draw only and reset to 0 when the scope ends.
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    // Incomplete textures are swapped for black ones on the units that need it; restoreBlackUnits
    // runs only if any unit was swapped.
    bindBlackForIncomplete();
    GLState::drawArrays(mode, first, count);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    markFrameIfOnScreen();
}

int64_t WebGLRenderingContext::checkElements(
    const char* call, GLenum mode, GLsizei count, GLenum type, int64_t offset)
{
    // Returns -2 after an error, -1 for a draw of no indices, 0 under robust access, and otherwise
    // the largest index read.
    if (!isDrawMode(mode)) {
        reportError(call, GL_INVALID_ENUM, "invalid mode");
        return -2;
    }
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT
        && (type != GL_UNSIGNED_INT
            || (!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kElementIndexUint)))) {
        reportError(call, GL_INVALID_ENUM, "invalid type");
        return -2;
    }
    // Without an element buffer GL would take the offset as a client-memory address.
    WebGLBuffer* elements = m_elementArrayBuffer.get();
    if (!elements || elements->name() == 0 || ownState().elementArrayBuffer() == 0) {
        reportError(call, GL_INVALID_OPERATION, "no ELEMENT_ARRAY_BUFFER is bound");
        return -2;
    }
    if (offset < 0 || count < 0) {
        reportError(call, GL_INVALID_VALUE, "offset or count < 0");
        return -2;
    }
    const int64_t indexSize = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
    if (offset % indexSize != 0) {
        reportError(call, GL_INVALID_OPERATION, "offset not a multiple of the index size");
        return -2;
    }
    // No index is read when there are none to draw, wherever they would start.
    if (count > 0 && (offset > elements->byteSize() || count > (elements->byteSize() - offset) / indexSize)) {
        reportError(call, GL_INVALID_OPERATION, "indices past the end of the ELEMENT_ARRAY_BUFFER");
        return -2;
    }
    // With robust access the driver bounds the reads itself, so the indices are not scanned.
    if (m_robustAccess)
        return count ? 0 : -1;
    // WebGL 2 always restarts primitives at the type's largest index, which reads no vertex.
    return count
        ? elements->maxIndex(type, static_cast<size_t>(offset), static_cast<size_t>(count), isWebGL2())
        : -1;
}

void WebGLRenderingContext::drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset)
{
    if (!begin())
        return;
    const int64_t largest = checkElements("drawElements", mode, count, type, offset);
    if (largest < -1)
        return;
    // Vertices needed are the largest index plus one; with robust access only divisor attributes
    // are checked.
    if (!checkFramebufferComplete("drawElements")
        || !checkDraw("drawElements", largest + 1, 1, !m_robustAccess) || !checkFeedbackLoop("drawElements"))
        return;
    const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    bindBlackForIncomplete();
    // A current image cache takes the draw in place of the mirror.
    if (ImageCache* cache = WebGLHost::currentImageCache())
        cache->drawElements(mode, count, type, pointer);
    else
        GLState::drawElements(mode, count, type, pointer);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    markFrameIfOnScreen();
}

// ---- Instanced drawing ----

bool WebGLRenderingContext::instancingAvailable(const char* call)
{
    // WebGL 2 has instancing built in; WebGL 1 needs the instanced-arrays extension.
    if (isWebGL2() || extensionEnabled(WebGLExtensionRegistry::kInstancedArrays))
        return true;
    reportError(call, GL_INVALID_OPERATION, "extension not enabled");
    return false;
}

// https://registry.khronos.org/webgl/extensions/ANGLE_instanced_arrays/ and WebGL 2.0's
// section 5.x: at least one enabled attribute the program reads must have divisor 0.
bool WebGLRenderingContext::checkDivisors(const char* call)
{
    // In WebGL 1, at least one enabled attribute the program reads must have a divisor of 0.
    // Example: a program reading 0 and 1, both enabled with divisor 1, is refused; disabling 1
    // lets it pass, and a program reading no attributes passes.
    const WebGLProgram* program = m_currentProgram.get();
    if (!program || isWebGL2())
        return true;
    const auto& used = program->attribLocations();
    bool anyZero = used.empty();
    for (GLuint index : used) {
        if (index >= m_vertexAttribs.size() || !m_vertexAttribs[index].enabled
            || m_vertexAttribs[index].divisor == 0)
            anyZero = true;
    }
    if (!anyZero)
        reportError(call, GL_INVALID_OPERATION, "every attribute has a divisor");
    return anyZero;
}

void WebGLRenderingContext::drawArraysInstanced(
    GLenum mode, GLint first, GLsizei count, GLsizei instanceCount)
{
    if (!begin() || !instancingAvailable("drawArraysInstanced"))
        return;
    if (!isDrawMode(mode)) {
        reportError("drawArraysInstanced", GL_INVALID_ENUM, "invalid mode");
        return;
    }
    if (first < 0 || count < 0 || instanceCount < 0) {
        reportError("drawArraysInstanced", GL_INVALID_VALUE, "first, count or instance count < 0");
        return;
    }
    if (!checkFramebufferComplete("drawArraysInstanced")
        || !checkDraw("drawArraysInstanced", count ? int64_t(first) + count : 0, instanceCount)
        || !checkFeedbackLoop("drawArraysInstanced") || !checkDivisors("drawArraysInstanced"))
        return;
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    bindBlackForIncomplete();
    platform::glApi.drawArraysInstanced(mode, first, count, instanceCount);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    GLState::afterDraw();
    markFrameIfOnScreen();
}

void WebGLRenderingContext::drawElementsInstanced(
    GLenum mode, GLsizei count, GLenum type, int64_t offset, GLsizei instanceCount)
{
    if (!begin() || !instancingAvailable("drawElementsInstanced"))
        return;
    // The instance count is checked before the element checks, so a negative count is reported
    // first.
    if (instanceCount < 0) {
        reportError("drawElementsInstanced", GL_INVALID_VALUE, "instance count < 0");
        return;
    }
    const int64_t largest = checkElements("drawElementsInstanced", mode, count, type, offset);
    if (largest < -1)
        return;
    if (!checkFramebufferComplete("drawElementsInstanced")
        || !checkDraw("drawElementsInstanced", largest + 1, instanceCount, !m_robustAccess)
        || !checkFeedbackLoop("drawElementsInstanced") || !checkDivisors("drawElementsInstanced"))
        return;
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    bindBlackForIncomplete();
    platform::glApi.drawElementsInstanced(
        mode, count, type, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)), instanceCount);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    GLState::afterDraw();
    markFrameIfOnScreen();
}

void WebGLRenderingContext::vertexAttribDivisor(GLuint index, GLuint divisor)
{
    if (!begin() || !instancingAvailable("vertexAttribDivisor"))
        return;
    VertexAttribRecord* attrib = attribRecord(index);
    if (!attrib) {
        reportError("vertexAttribDivisor", GL_INVALID_VALUE, "index out of range");
        return;
    }
    // GL gets the divisor around each draw only (see DivisorScope).
    attrib->divisor = divisor;
    // Once set, the flag stays on, so every later draw walks the attributes for divisors.
    m_divisorsSet = m_divisorsSet || divisor != 0;
}

WebGLRenderingContext::DivisorScope::DivisorScope(const std::vector<VertexAttribRecord>& attribs, bool anySet)
{
    // Sets each non-zero divisor on GL for one draw and records the indices in a 32-bit mask; the
    // destructor sets them back to 0. Attributes from index 32 up are not covered.
    if (!anySet)
        return;
    for (size_t index = 0; index < attribs.size() && index < 32; ++index) {
        if (attribs[index].divisor) {
            platform::glApi.vertexAttribDivisor(static_cast<GLuint>(index), attribs[index].divisor);
            m_mask |= 1u << index;
        }
    }
}

WebGLRenderingContext::RgbFloatAlphaScope::RgbFloatAlphaScope(WebGLRenderingContext& context)
    : m_context(context)
{
    // In WebGL 1, after an RGB float upload, a draw into a framebuffer with an RGB float texture
    // at a colour point has alpha writes masked while the script's alpha mask is on. The
    // destructor opens alpha again with the mirror's RGB mask.
    if (context.m_rgbFloatUploads == 0 || context.isWebGL2() || !context.m_framebuffer
        || !context.ownState().colorMaskValue()[3])
        return;
    const WebGLFramebuffer& framebuffer = *context.m_framebuffer;
    for (int point = 0; point < WebGLFramebuffer::kPointCount && !m_active; ++point) {
        const WebGLFramebuffer::Attachment& entry
            = framebuffer.attachment(static_cast<WebGLFramebuffer::Point>(point));
        if (!entry.object || !entry.isTexture || !WebGLFramebuffer::isColorPoint(point))
            continue;
        const WebGLTexture::LevelSize size = static_cast<const WebGLTexture*>(entry.object.get())
                                                 ->levelSize(entry.textureTarget, entry.level);
        m_active = size.format == GL_RGB && size.type == GL_FLOAT;
    }
    if (m_active) {
        const auto& mask = context.ownState().colorMaskValue();
        platform::glApi.colorMask(mask[0], mask[1], mask[2], GL_FALSE);
    }
}

WebGLRenderingContext::RgbFloatAlphaScope::~RgbFloatAlphaScope()
{
    if (m_active)
        platform::glApi.colorMask(m_context.ownState().colorMaskValue()[0],
            m_context.ownState().colorMaskValue()[1], m_context.ownState().colorMaskValue()[2], GL_TRUE);
}

WebGLRenderingContext::DivisorScope::~DivisorScope()
{
    // Walks the mask bit by bit, resetting only the indices the constructor set.
    for (GLuint index = 0; m_mask; ++index, m_mask >>= 1)
        if (m_mask & 1)
            platform::glApi.vertexAttribDivisor(index, 0);
}

// EXT_color_buffer_half_float's and WEBGL_color_buffer_float's renderbuffer formats, when the
// script enabled them.
bool WebGLRenderingContext::isColorBufferFloatFormat(GLenum format) const
{
    // Half-float formats need EXT_color_buffer_half_float, and RGBA32F needs
    // WEBGL_color_buffer_float; any other format answers false.
    if (format == GL_RGBA16F || format == GL_RGB16F)
        return extensionEnabled(WebGLExtensionRegistry::kColorBufferHalfFloat);
    if (format == GL_RGBA32F)
        return extensionEnabled(WebGLExtensionRegistry::kColorBufferFloatWebGL1);
    return false;
}

// ---- Draw buffers ----

int WebGLRenderingContext::maxDrawBuffers()
{
    // Example: a driver reporting 8 gives 8 unless kColorPointCount is smaller; a failed query
    // leaves 1.
    GLint count = 1;
    GLState::getIntegerv(GL_MAX_DRAW_BUFFERS, &count);
    return std::clamp<GLint>(count, 1, WebGLFramebuffer::kColorPointCount);
}

int WebGLRenderingContext::attachmentPoint(const char* call, GLenum attachment)
{
    // Extra colour points need WebGL 2 or the draw-buffers extension, and an index below
    // maxDrawBuffers; otherwise INVALID_ENUM and -1.
    const int point = WebGLFramebuffer::pointOf(attachment);
    const bool extraColor = point >= WebGLFramebuffer::Color1;
    if (point < 0
        || (extraColor
            && ((!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kDrawBuffers))
                || WebGLFramebuffer::colorIndex(point) >= maxDrawBuffers()))) {
        reportError(call, GL_INVALID_ENUM, "invalid attachment");
        return -1;
    }
    return point;
}

// https://registry.khronos.org/webgl/extensions/WEBGL_draw_buffers/ and OpenGL ES 3.0's
// glDrawBuffers: the i-th entry is COLOR_ATTACHMENTi or NONE on a framebuffer, BACK or NONE
// (one entry) on the drawing buffer.
void WebGLRenderingContext::drawBuffers(const std::vector<GLenum>& buffers)
{
    if (!begin())
        return;
    if (!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kDrawBuffers)) {
        reportError("drawBuffers", GL_INVALID_OPERATION, "extension not enabled");
        return;
    }
    const int max = maxDrawBuffers();
    if (buffers.size() > static_cast<size_t>(max)) {
        reportError("drawBuffers", GL_INVALID_VALUE, "more buffers than MAX_DRAW_BUFFERS");
        return;
    }
    const bool onFramebuffer = m_framebuffer && ownState().framebuffer() == m_framebuffer->name();
    // On the drawing buffer only a single BACK or NONE is accepted, and BACK maps to the own
    // framebuffer's COLOR_ATTACHMENT0.
    if (!onFramebuffer) {
        if (buffers.size() != 1 || (buffers[0] != GL_BACK && buffers[0] != GL_NONE)) {
            reportError("drawBuffers", GL_INVALID_OPERATION, "the drawing buffer takes BACK or NONE");
            return;
        }
        // The drawing buffer is a framebuffer of ours: its one colour point stands for BACK.
        const GLenum mapped = buffers[0] == GL_BACK ? GL_COLOR_ATTACHMENT0 : GL_NONE;
        platform::glApi.drawBuffers(1, &mapped);
        // Kept so that clearDrawingBuffer can lift a NONE for its clear and put it back.
        m_backDrawBuffer = buffers[0];
        return;
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        // Example: [COLOR_ATTACHMENT0, NONE, COLOR_ATTACHMENT2] passes; COLOR_ATTACHMENT1 at entry
        // 0 is INVALID_OPERATION, and an unknown enum is INVALID_ENUM.
        if (buffers[i] != GL_NONE && buffers[i] != GL_COLOR_ATTACHMENT0 + i) {
            const bool known = buffers[i] == GL_BACK
                || (buffers[i] >= GL_COLOR_ATTACHMENT0 && buffers[i] < GL_COLOR_ATTACHMENT0 + 16);
            reportError("drawBuffers", known ? GL_INVALID_OPERATION : GL_INVALID_ENUM,
                "entry i must be COLOR_ATTACHMENTi or NONE");
            return;
        }
    }
    platform::glApi.drawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    // Recorded on the framebuffer, for drawBufferType to read.
    m_framebuffer->setDrawBuffers(buffers);
}

void WebGLRenderingContext::finish()
{
    // Flushes GL's command queue; the call returns without waiting for GL to finish.
    if (!begin())
        return;
    platform::glApi.flush();
}

void WebGLRenderingContext::flush()
{
    if (!begin())
        return;
    platform::glApi.flush();
}

// ---- State ----

// The capabilities WebGL has; the ES 3 driver knows more (PRIMITIVE_RESTART_FIXED_INDEX, which
// WebGL 2 keeps on by itself, and in WebGL 1 every ES 3 one).
bool WebGLRenderingContext::isCapability(GLenum cap) const
{
    // Capabilities WebGL 1 has; RASTERIZER_DISCARD only in WebGL 2, and depth clamp and the clip
    // distances only with their extensions enabled.
    switch (cap) {
    case GL_BLEND:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
        return true;
    case GL_RASTERIZER_DISCARD:
        return isWebGL2();
    case GL_DEPTH_CLAMP_WEBGL:
        return extensionEnabled(WebGLExtensionRegistry::kDepthClamp);
    default:
        return cap >= GL_CLIP_DISTANCE0_WEBGL && cap < GL_CLIP_DISTANCE0_WEBGL + kClipDistanceCount
            && extensionEnabled(WebGLExtensionRegistry::kClipCullDistance);
    }
}

void WebGLRenderingContext::enable(GLenum cap)
{
    if (!begin())
        return;
    if (!isCapability(cap)) {
        reportError("enable", GL_INVALID_ENUM, "invalid capability");
        return;
    }
    GLState::enable(cap);
    // Depth clamp and clip distances are kept on the context too, since issueRasterExtensionState
    // issues them again on every GL context change.
    if (cap == GL_DEPTH_CLAMP_WEBGL)
        m_depthClamp = true;
    else if (cap == GL_BLEND)
        setEveryDrawBuffer([](DrawBufferBlend& buffer) { buffer.blend = true; });
    else if (cap >= GL_CLIP_DISTANCE0_WEBGL && cap < GL_CLIP_DISTANCE0_WEBGL + kClipDistanceCount)
        m_clipDistances |= 1u << (cap - GL_CLIP_DISTANCE0_WEBGL);
}

void WebGLRenderingContext::disable(GLenum cap)
{
    if (!begin())
        return;
    if (!isCapability(cap)) {
        reportError("disable", GL_INVALID_ENUM, "invalid capability");
        return;
    }
    GLState::disable(cap);
    if (cap == GL_DEPTH_CLAMP_WEBGL)
        m_depthClamp = false;
    else if (cap == GL_BLEND)
        setEveryDrawBuffer([](DrawBufferBlend& buffer) { buffer.blend = false; });
    else if (cap >= GL_CLIP_DISTANCE0_WEBGL && cap < GL_CLIP_DISTANCE0_WEBGL + kClipDistanceCount)
        m_clipDistances &= ~(1u << (cap - GL_CLIP_DISTANCE0_WEBGL));
}

bool WebGLRenderingContext::isEnabled(GLenum cap)
{
    if (!begin())
        return false;
    if (!isCapability(cap)) {
        reportError("isEnabled", GL_INVALID_ENUM, "invalid capability");
        return false;
    }
    // Answered from GL itself, not the mirror.
    return platform::glApi.isEnabled(cap);
}

GLenum WebGLRenderingContext::getError()
{
    // A lost context reports the loss once, then nothing.
    if (m_contextLost) {
        // A lost context reports its pending errors, normally the single CONTEXT_LOST_WEBGL, and
        // then NO_ERROR; GL is not asked.
        if (m_pendingErrors.empty())
            return GL_NO_ERROR;
        const GLenum error = m_pendingErrors.front();
        m_pendingErrors.erase(m_pendingErrors.begin());
        return error;
    }
    if (!begin())
        return GL_NO_ERROR;
    // https://registry.khronos.org/webgl/specs/1.0/#5.14.3: our own validation refuses calls
    // before GL sees them, so their errors are kept here and read first, one kind per call.
    if (!m_pendingErrors.empty()) {
        const GLenum error = m_pendingErrors.front();
        m_pendingErrors.erase(m_pendingErrors.begin());
        return error;
    }
    // GL is asked only once the context's own list is empty, so a call may report one kept error
    // and leave GL's errors for later calls.
    return platform::glApi.getError();
}

void WebGLRenderingContext::blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    if (!begin())
        return;
    platform::glApi.blendColor(r, g, b, a);
}

namespace {

bool isBlendEquation(GLenum mode, bool minmax)
{
    // MIN and MAX pass only when minmax is set, that is in WebGL 2 or with EXT_blend_minmax.
    switch (mode) {
    case GL_FUNC_ADD:
    case GL_FUNC_SUBTRACT:
    case GL_FUNC_REVERSE_SUBTRACT:
        return true;
    case GL_MIN_EXT_WEBGL:
    case GL_MAX_EXT_WEBGL:
        return minmax;
    default:
        return false;
    }
}

} // namespace

bool WebGLRenderingContext::checkBlendEquations(const char* call, GLenum modeRGB, GLenum modeAlpha)
{
    // MIN and MAX are WebGL 2's own, EXT_blend_minmax's in WebGL 1.
    const bool minmax = isWebGL2() || extensionEnabled(WebGLExtensionRegistry::kBlendMinmax);
    if (!isBlendEquation(modeRGB, minmax) || !isBlendEquation(modeAlpha, minmax)) {
        reportError(call, GL_INVALID_ENUM, "invalid mode");
        return false;
    }
    return true;
}

void WebGLRenderingContext::blendEquation(GLenum mode)
{
    if (!begin() || !checkBlendEquations("blendEquation", mode, mode))
        return;
    platform::glApi.blendEquation(mode);
    // Every draw buffer records the same equation for both channels.
    setEveryDrawBuffer([mode](DrawBufferBlend& buffer) { buffer.equationRGB = buffer.equationAlpha = mode; });
}

void WebGLRenderingContext::blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha)
{
    if (!begin() || !checkBlendEquations("blendEquationSeparate", modeRGB, modeAlpha))
        return;
    platform::glApi.blendEquationSeparate(modeRGB, modeAlpha);
    setEveryDrawBuffer([=](DrawBufferBlend& buffer) {
        buffer.equationRGB = modeRGB;
        buffer.equationAlpha = modeAlpha;
    });
}

namespace {

// https://registry.khronos.org/webgl/specs/1.0/#6.13: a constant colour factor with a constant
// alpha factor for source and destination of the colour (the alpha pair is free).
bool mixesConstantColorAndAlpha(GLenum src, GLenum dst)
{
    // Example: source CONSTANT_COLOR with destination ONE_MINUS_CONSTANT_ALPHA is refused;
    // CONSTANT_COLOR on both sides passes.
    const auto color = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    const auto alpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
    return (color(src) && alpha(dst)) || (alpha(src) && color(dst));
}

} // namespace

bool WebGLRenderingContext::checkBlendFactors(
    const char* call, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    // OpenGL ES 2 takes SRC_ALPHA_SATURATE as a source factor only (ES 3, and WebGL 1 with
    // WEBGL_blend_func_extended, as either).
    const bool dualSource = extensionEnabled(WebGLExtensionRegistry::kBlendFuncExtended);
    // Example: in WebGL 1 without the dual-source extension, SRC_ALPHA_SATURATE as a destination
    // factor is INVALID_ENUM.
    const bool saturateDestination = !isWebGL2() && !dualSource
        && (dstRGB == GL_SRC_ALPHA_SATURATE || dstAlpha == GL_SRC_ALPHA_SATURATE);
    const auto factor
        = [dualSource](GLenum f) { return isBlendFactor(f) || (dualSource && isSecondSourceFactor(f)); };
    if (!factor(srcRGB) || !factor(dstRGB) || !factor(srcAlpha) || !factor(dstAlpha) || saturateDestination) {
        reportError(call, GL_INVALID_ENUM, "invalid factor");
        return false;
    }
    // Only the colour factors are checked for the mix; the alpha pair may mix freely.
    if (mixesConstantColorAndAlpha(srcRGB, dstRGB)) {
        reportError(call, GL_INVALID_OPERATION, "constant colour and constant alpha factors together");
        return false;
    }
    return true;
}

void WebGLRenderingContext::blendFunc(GLenum src, GLenum dst)
{
    if (!begin() || !checkBlendFactors("blendFunc", src, dst, src, dst))
        return;
    GLState::blendFunc(src, dst);
    // Every draw buffer records the same four factors.
    setEveryDrawBuffer([=](DrawBufferBlend& buffer) {
        buffer.srcRGB = buffer.srcAlpha = src;
        buffer.dstRGB = buffer.dstAlpha = dst;
    });
}

void WebGLRenderingContext::blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (!begin() || !checkBlendFactors("blendFuncSeparate", srcRGB, dstRGB, srcAlpha, dstAlpha))
        return;
    GLState::blendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    setEveryDrawBuffer([=](DrawBufferBlend& buffer) {
        buffer.srcRGB = srcRGB;
        buffer.dstRGB = dstRGB;
        buffer.srcAlpha = srcAlpha;
        buffer.dstAlpha = dstAlpha;
    });
}

void WebGLRenderingContext::colorMask(bool r, bool g, bool b, bool a)
{
    if (!begin())
        return;
    GLState::colorMask(r, g, b, a);
    // Every draw buffer's mask follows the global one; checkOutputTypes skips buffers whose
    // channels are all masked.
    setEveryDrawBuffer([=](DrawBufferBlend& buffer) { buffer.mask = { r, g, b, a }; });
}

void WebGLRenderingContext::cullFace(GLenum mode)
{
    if (!begin())
        return;
    if (!isFace(mode)) {
        reportError("cullFace", GL_INVALID_ENUM, "invalid mode");
        return;
    }
    GLState::cullFace(mode);
}

void WebGLRenderingContext::frontFace(GLenum mode)
{
    if (!begin())
        return;
    if (mode != GL_CW && mode != GL_CCW) {
        reportError("frontFace", GL_INVALID_ENUM, "invalid mode");
        return;
    }
    GLState::frontFace(mode);
}

void WebGLRenderingContext::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    if (!begin())
        return;
    GLState::clearColor(r, g, b, a);
}

void WebGLRenderingContext::clearDepth(GLfloat depth)
{
    if (!begin())
        return;
    // Kept on the context as well, because clearDrawingBuffer and clearRenderbuffer restore it
    // after their own clears.
    m_clearDepth = depth;
    platform::glApi.clearDepthf(depth);
}

void WebGLRenderingContext::clearStencil(GLint s)
{
    if (!begin())
        return;
    // Kept on the context for the same restores.
    m_clearStencil = s;
    platform::glApi.clearStencil(s);
}

void WebGLRenderingContext::depthFunc(GLenum func)
{
    if (!begin())
        return;
    platform::glApi.depthFunc(func);
}

void WebGLRenderingContext::depthMask(bool flag)
{
    if (!begin())
        return;
    // Kept on the context, because the mirror does not hold the depth mask.
    m_depthMask = flag;
    platform::glApi.depthMask(flag ? GL_TRUE : GL_FALSE);
}

void WebGLRenderingContext::depthRange(GLfloat zNear, GLfloat zFar)
{
    if (!begin())
        return;
    // https://registry.khronos.org/webgl/specs/1.0/#6.12
    if (zNear > zFar) {
        reportError("depthRange", GL_INVALID_OPERATION, "zNear > zFar");
        return;
    }
    platform::glApi.depthRangef(zNear, zFar);
}

void WebGLRenderingContext::lineWidth(GLfloat width)
{
    if (!begin())
        return;
    // GL's own check (a width above zero) lets NaN through.
    if (std::isnan(width)) {
        reportError("lineWidth", GL_INVALID_VALUE, "width is NaN");
        return;
    }
    platform::glApi.lineWidth(width);
}

void WebGLRenderingContext::polygonOffset(GLfloat factor, GLfloat units)
{
    if (!begin())
        return;
    platform::glApi.polygonOffset(factor, units);
    // The plain call leaves the offset unclamped.
    m_polygonOffsetClamp = 0.0f;
}

void WebGLRenderingContext::polygonOffsetClamp(GLfloat factor, GLfloat units, GLfloat clamp)
{
    if (!begin())
        return;
    // Both the enabled extension and the driver's entry point are needed.
    if (!extensionEnabled(WebGLExtensionRegistry::kPolygonOffsetClamp)
        || !platform::glApi.polygonOffsetClampEXT) {
        reportError("polygonOffsetClampEXT", GL_INVALID_OPERATION, "extension not enabled");
        return;
    }
    platform::glApi.polygonOffsetClampEXT(factor, units, clamp);
    // Kept for issueRasterExtensionState to issue again on another GL context.
    m_polygonOffsetClamp = clamp;
}

void WebGLRenderingContext::clipControl(GLenum origin, GLenum depth)
{
    if (!begin())
        return;
    if (!extensionEnabled(WebGLExtensionRegistry::kClipControl) || !platform::glApi.clipControlEXT) {
        reportError("clipControlEXT", GL_INVALID_OPERATION, "extension not enabled");
        return;
    }
    if ((origin != GL_LOWER_LEFT_WEBGL && origin != GL_UPPER_LEFT_WEBGL)
        || (depth != GL_NEGATIVE_ONE_TO_ONE_WEBGL && depth != GL_ZERO_TO_ONE_WEBGL)) {
        reportError("clipControlEXT", GL_INVALID_ENUM, "invalid origin or depth mode");
        return;
    }
    platform::glApi.clipControlEXT(origin, depth);
    // Origin and depth mode are kept for the same reissue.
    m_clipOrigin = origin;
    m_clipDepthMode = depth;
}

// GL calls only where the driver has the extension: another driver would record an error the
// script never caused.
void WebGLRenderingContext::issueRasterExtensionState(bool defaults)
{
    // With defaults set, every extension state goes back to GL's initial value for the next user;
    // otherwise the context's own values are issued, and then the per-draw-buffer blend state.
    WebGLExtensionRegistry& registry = getExtensionRegistry();
    if (registry.hasGLExtension("GL_EXT_depth_clamp")) {
        if (!defaults && m_depthClamp)
            platform::glApi.enable(GL_DEPTH_CLAMP_WEBGL);
        else
            platform::glApi.disable(GL_DEPTH_CLAMP_WEBGL);
    }
    if (registry.hasGLExtension("GL_EXT_clip_control") && platform::glApi.clipControlEXT) {
        platform::glApi.clipControlEXT(defaults ? GL_LOWER_LEFT_WEBGL : m_clipOrigin,
            defaults ? GL_NEGATIVE_ONE_TO_ONE_WEBGL : m_clipDepthMode);
    }
    if (registry.hasGLExtension("GL_EXT_polygon_offset_clamp") && platform::glApi.polygonOffsetClampEXT) {
        GLfloat factor = 0;
        GLfloat units = 0;
        // The offset factor and units come back from GL, so only the clamp changes.
        platform::glApi.getFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        platform::glApi.getFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        platform::glApi.polygonOffsetClampEXT(factor, units, defaults ? 0.0f : m_polygonOffsetClamp);
    }
    if (registry.hasGLExtension("GL_EXT_clip_cull_distance")) {
        for (GLenum i = 0; i < kClipDistanceCount; ++i) {
            if (!defaults && (m_clipDistances & (1u << i)))
                platform::glApi.enable(GL_CLIP_DISTANCE0_WEBGL + i);
            else
                platform::glApi.disable(GL_CLIP_DISTANCE0_WEBGL + i);
        }
    }
    if (!defaults)
        issueDrawBufferBlend();
}

void WebGLRenderingContext::sampleCoverage(GLfloat value, bool invert)
{
    if (!begin())
        return;
    platform::glApi.sampleCoverage(value, invert ? GL_TRUE : GL_FALSE);
}

void WebGLRenderingContext::stencilFunc(GLenum func, GLint ref, GLuint mask)
{
    if (!begin())
        return;
    if (!isCompareFunc(func)) {
        reportError("stencilFunc", GL_INVALID_ENUM, "invalid func");
        return;
    }
    GLState::stencilFunc(func, ref, mask);
}

void WebGLRenderingContext::stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    if (!begin())
        return;
    if (!isFace(face) || !isCompareFunc(func)) {
        reportError("stencilFuncSeparate", GL_INVALID_ENUM, "invalid face or func");
        return;
    }
    platform::glApi.stencilFuncSeparate(face, func, ref, mask);
    GLState::recordStencilFunc(face, func, ref, mask);
}

void WebGLRenderingContext::stencilMask(GLuint mask)
{
    if (!begin())
        return;
    GLState::stencilMask(mask);
}

void WebGLRenderingContext::stencilMaskSeparate(GLenum face, GLuint mask)
{
    if (!begin())
        return;
    if (!isFace(face)) {
        reportError("stencilMaskSeparate", GL_INVALID_ENUM, "invalid face");
        return;
    }
    GLState::stencilMaskSeparate(face, mask);
}

void WebGLRenderingContext::stencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    if (!begin())
        return;
    if (!isStencilOp(fail) || !isStencilOp(zfail) || !isStencilOp(zpass)) {
        reportError("stencilOp", GL_INVALID_ENUM, "invalid operation");
        return;
    }
    GLState::stencilOp(fail, zfail, zpass);
}

void WebGLRenderingContext::stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    if (!begin())
        return;
    if (!isFace(face) || !isStencilOp(fail) || !isStencilOp(zfail) || !isStencilOp(zpass)) {
        reportError("stencilOpSeparate", GL_INVALID_ENUM, "invalid face or operation");
        return;
    }
    GLState::stencilOpSeparate(face, fail, zfail, zpass);
}

void WebGLRenderingContext::hint(GLenum target, GLenum mode)
{
    if (!begin())
        return;
    // The derivative hint exists in WebGL 2, or in WebGL 1 with the standard-derivatives
    // extension; GENERATE_MIPMAP_HINT always does.
    const bool derivative = target == GL_FRAGMENT_SHADER_DERIVATIVE_HINT_WEBGL
        && (isWebGL2() || extensionEnabled(WebGLExtensionRegistry::kStandardDerivatives));
    if (target != GL_GENERATE_MIPMAP_HINT && !derivative) {
        reportError("hint", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (mode != GL_DONT_CARE && mode != GL_FASTEST && mode != GL_NICEST) {
        reportError("hint", GL_INVALID_ENUM, "invalid mode");
        return;
    }
    // The derivative hint is kept on the context as well.
    if (derivative)
        m_derivativeHint = mode;
    platform::glApi.hint(target, mode);
}

void WebGLRenderingContext::activeTexture(GLenum texture)
{
    if (!begin())
        return;
    // Example: with 16 units, TEXTURE0 + 15 passes and TEXTURE0 + 16 is INVALID_ENUM.
    if (texture < GL_TEXTURE0
        || texture - GL_TEXTURE0 >= static_cast<GLenum>(ownState().textureUnitCount())) {
        reportError("activeTexture", GL_INVALID_ENUM, "texture unit out of range");
        return;
    }
    GLState::activeTexture(texture);
}

void WebGLRenderingContext::pixelStorei(GLenum pname, GLint value)
{
    if (!begin())
        return;
    switch (pname) {
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        // Alignments other than 1, 2, 4 and 8 are refused before the mirror records them.
        if (value == 1 || value == 2 || value == 4 || value == 8)
            GLState::pixelStorei(pname, value);
        else
            reportError("pixelStorei", GL_INVALID_VALUE, "alignment must be 1, 2, 4 or 8");
        break;
    case GL_UNPACK_FLIP_Y_WEBGL:
        // The WebGL-only unpack flags are kept on the context and never reach GL.
        m_unpackFlipY = value != 0;
        break;
    case GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        m_unpackPremultiplyAlpha = value != 0;
        break;
    case GL_UNPACK_COLORSPACE_CONVERSION_WEBGL:
        // Images are uploaded as decoded either way.
        if (value != static_cast<GLint>(GL_BROWSER_DEFAULT_WEBGL) && value != GL_NONE)
            reportError("pixelStorei", GL_INVALID_ENUM, "invalid colorspace conversion");
        else
            m_unpackColorspaceConversion = static_cast<GLenum>(value);
        break;
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_IMAGE_HEIGHT:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_IMAGES:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_PIXELS:
    case GL_PACK_SKIP_ROWS:
        if (!isWebGL2()) {
            reportError("pixelStorei", GL_INVALID_ENUM, "invalid parameter name");
        } else if (value < 0) {
            reportError("pixelStorei", GL_INVALID_VALUE, "value < 0");
        } else {
            // Kept here and given to GL only around this context's own transfers, so that no
            // other user of the GL context reads pixels with them.
            m_pixelStore[pixelStoreIndex(pname)] = value;
        }
        break;
    default:
        reportError("pixelStorei", GL_INVALID_ENUM, "invalid parameter name");
        break;
    }
}

int WebGLRenderingContext::pixelStoreIndex(GLenum pname)
{
    // The slot each WebGL 2 pack or unpack parameter takes in m_pixelStore; -1 for any other name.
    switch (pname) {
    case GL_UNPACK_ROW_LENGTH:
        return 0;
    case GL_UNPACK_IMAGE_HEIGHT:
        return 1;
    case GL_UNPACK_SKIP_PIXELS:
        return 2;
    case GL_UNPACK_SKIP_ROWS:
        return 3;
    case GL_UNPACK_SKIP_IMAGES:
        return 4;
    case GL_PACK_ROW_LENGTH:
        return 5;
    case GL_PACK_SKIP_PIXELS:
        return 6;
    case GL_PACK_SKIP_ROWS:
        return 7;
    default:
        return -1;
    }
}

void WebGLRenderingContext::applyBox(bool isViewport, GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Records the box the script set, then maps it onto the screen when this context is the GL
    // context's user; otherwise the box goes to GL as given.
    if (isViewport)
        setViewportBox({ x, y, width, height });
    else
        setScissorBox({ x, y, width, height });
    // The GL context maps the box only for its user.
    if (m_glContext->user() == this) {
        // The GL context maps the boxes onto the screen when this context draws there, and
        // remembers whether it did, so that binding another framebuffer maps them back.
        m_glContext->applyViewportAndScissor(GLContext::BoxApply::Always);
        return;
    }
    // The boxes are in drawing-buffer pixels whatever the framebuffer.
    auto set = isViewport ? GLState::viewport : GLState::scissor;
    set(x, y, width, height);
}

void WebGLRenderingContext::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    // GL refuses negative sizes; refusing here keeps the boxes and the mirror true to GL.
    if (width < 0 || height < 0) {
        reportError("viewport", GL_INVALID_VALUE, "width or height < 0");
        return;
    }
    applyBox(true, x, y, width, height);
}

void WebGLRenderingContext::scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (!begin())
        return;
    // Negative sizes are refused, as for viewport.
    if (width < 0 || height < 0) {
        reportError("scissor", GL_INVALID_VALUE, "width or height < 0");
        return;
    }
    applyBox(false, x, y, width, height);
}

} // namespace vesko
