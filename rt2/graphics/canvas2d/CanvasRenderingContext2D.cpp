/*
 * Implements a 2D canvas drawing context on a VectorRenderer that records into a
 * CanvasRenderTarget on a GL context shared by all 2D canvases. The context keeps its own copy of
 * the drawing state (transform, styles, line settings, shadow, clips) in m_state, because renderer
 * state lasts only one frame: beginFrame replays the copy, endFrame submits the recording and
 * forgets the renderer's save stack. Drawing calls begin a frame lazily, and flush or
 * prepareForPresent end it. Layers swap m_target for a fresh target and draw it back as one
 * textured quad, optionally filtered. A moveTo is held back until a segment needs it, together
 * with the transform of its own call.
 */
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/canvas2d/CanvasFilterOps.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

namespace {

// Tabs, line feeds, form feeds and carriage returns are measured and drawn as spaces (each one
// byte, so byte offsets into the text stay the same).
std::string_view spacesAsSpaces(std::string_view text, std::string& storage)
{
    // When none of the four characters occurs, the caller's text comes back untouched and
    // `storage` is not used, so the common case copies nothing.
    if (text.find_first_of("\t\n\f\r") == std::string_view::npos)
        return text;
    // Otherwise the returned view points into `storage`, so it stays valid only while the caller
    // keeps `storage` alive and unchanged; "a\tb" comes back as "a b".
    storage.assign(text);
    for (char& c : storage) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r')
            c = ' ';
    }
    return storage;
}

// A function-local static, so the host is built on first use whatever the order in which other
// files initialise; install replaces it and currentShared2dContext reads it.
Canvas2DHost& hostStorage()
{
    static Canvas2DHost host;
    return host;
}

// Font sizes are compared with this threshold before any text work; a NaN size fails every
// comparison and so counts as too small.
constexpr float kTinyFontSize = 1.1920929e-7f;

// A fold over every argument with &&, so allFinite(x, y) is true only when neither value is NaN or
// infinite; evaluation stops at the first non-finite value.
template <typename... Values> bool allFinite(Values... values)
{
    return (std::isfinite(values) && ...);
}

} // namespace

// Moves the given host into the process-wide storage in place of any earlier one; contexts built
// afterwards read their shared 2D context through it.
void Canvas2DHost::install(Canvas2DHost host)
{
    hostStorage() = std::move(host);
}

// Null when no host was installed or its shared2dContext callback is empty, which the constructor
// treats as having no GL context.
Shared2dContext* Canvas2DHost::currentShared2dContext()
{
    const auto& host = hostStorage();
    return host.shared2dContext ? host.shared2dContext() : nullptr;
}

// ---- Life cycle ----

CanvasRenderingContext2D::CanvasRenderingContext2D(HTMLCanvasElement* canvas)
    : RenderingContext(WebGLHost::currentNativeContext(), canvas, Type::Canvas2D)
    , m_shared(Canvas2DHost::currentShared2dContext())
{
    // In this case m_target and m_renderer stay null, so width and height report 0 and the drawing
    // methods that check isUsable or m_target do nothing.
    if (!m_shared || !m_shared->glContext()) {
        logPrint(LOG_ERROR, "CanvasRenderingContext2D: no shared 2D GL context; the canvas draws nothing");
        return;
    }
    // Sized to the canvas at once when there is one; without a canvas the target keeps the size it
    // is created with.
    m_target = std::make_unique<CanvasRenderTarget>(nativeContext(), m_shared.get(), id());
    if (canvas)
        m_target->resize(canvas->width(), canvas->height());
    // The shared GL context must be current, with this target recorded as bound, before the
    // renderer makes its GL objects.
    makeCurrent();
    GLContext* gl = m_shared->glContext();
    // The renderer draws through the shared GL context's own framebuffer and stencil renderbuffer.
    m_renderer = std::make_unique<VectorRenderer>(
        VgScreenTarget::No, gl, gl->getFramebuffer(), gl->getStencilRenderbuffer());
    // A renderer that failed to set itself up is dropped, leaving m_target in place but m_renderer
    // null.
    if (!m_renderer->isValid()) {
        m_renderer.reset();
        return;
    }
    // What the GL driver makes on first use (the target's memory, the screen's drawing buffer
    // and program, and with a software rasteriser the machine code of the fill program for the
    // state a fill draws in) is made for the page's first canvas now, while its script starts,
    // instead of in its first animation frame.
    if (canvas && m_shared->takeWarmUp())
        warmUp();
}

// Runs one throwaway frame on the new target so the GL work of a first draw happens during
// construction; the constructor calls it only when the canvas exists and takeWarmUp agrees.
void CanvasRenderingContext2D::warmUp()
{
    // The screen's drawing buffer and its program first, while this context has nothing under
    // way that switching to the screen's context would wait for.
    if (GLContext* main = WebGLHost::mainContext())
        main->prepareDrawingBuffer(true);
    // The target's dirty flag is kept before this frame binds the target; endFrame and flush treat
    // m_builtUnshown like a dirty target, so the new target still counts as changed at the next
    // present.
    m_builtUnshown = m_target->isDirty();
    bindTarget();
    // One opaque pixel, cleared again: the canvas starts transparent all the same.
    m_renderer->beginFrame(m_target->width(), m_target->height());
    // The one-pixel fill and the clear of the same pixel cancel out, yet the fill program and its
    // state are used once.
    m_renderer->setFillColor(0x000000FF);
    m_renderer->fillRect(0, 0, 1, 1);
    m_renderer->clearRect(0, 0, 1, 1);
    // The same blend and stencil state endFrame sets, so the warm-up draw finishes in the state
    // real frames use.
    GLState::enable(GL_BLEND);
    GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLState::disable(GL_STENCIL_TEST);
    // m_frameBegun was never set, so the first real drawing call begins a proper frame that
    // replays m_state.
    m_renderer->endFrame(0);
    // The rasteriser starts on it now; nothing waits for it here.
    platform::glApi.flush();
}

CanvasRenderingContext2D::~CanvasRenderingContext2D()
{
    // The target's GL context is made current so the snapshot, drawing texture, text, renderer and
    // target release their GL objects on it; the users go before the target they draw into.
    if (m_target && m_target->glContext())
        m_target->glContext()->makeCurrent();
    m_snapshot = nullptr;
    forgetDrawingTexture();
    m_text.reset();
    m_renderer.reset();
    m_target.reset();
}

void CanvasRenderingContext2D::registerCanvasFactory()
{
    // Any HTMLCanvasElement asking for a 2D context gets a new CanvasRenderingContext2D; the int
    // argument is not used.
    HTMLCanvasElement::setContextFactory(
        Type::Canvas2D, [](HTMLCanvasElement* canvas, int) -> CanvasContext* {
            return new CanvasRenderingContext2D(canvas);
        });
}

// ---- Frames and size ----

int CanvasRenderingContext2D::width() const
{
    // Zero when construction found no shared GL context.
    return m_target ? m_target->width() : 0;
}

int CanvasRenderingContext2D::height() const
{
    return m_target ? m_target->height() : 0;
}

void CanvasRenderingContext2D::makeCurrent()
{
    // Does nothing without a target or its GL context; otherwise the shared context is also told
    // which target is bound, since one GL context serves every 2D canvas.
    if (!m_target || !m_target->glContext())
        return;
    m_target->glContext()->makeCurrent();
    m_shared->setBoundTarget(m_target.get());
}

void CanvasRenderingContext2D::bindTarget()
{
    makeCurrent();
    if (m_target)
        m_target->bind();
}

void CanvasRenderingContext2D::beginFrame()
{
    // The renderer's save stack is empty in a new frame, so every m_rendererSaved entry is marked
    // false: a restore of a save made earlier then reapplies m_state instead of calling the
    // renderer's restore.
    m_renderer->beginFrame(m_target->width(), m_target->height());
    m_rendererDepth = 0;
    std::fill(m_rendererSaved.begin(), m_rendererSaved.end(), false);
    // Renderer state does not outlive endFrame, so the whole of m_state is replayed here before
    // any drawing.
    applyStateToRenderer();
    // The clips in force go on from the last frame (the path does too, in the renderer).
    for (const Clip& clip : m_state.clips)
        m_renderer->context()->clipDeviceCommands(clip.commands, clip.evenOdd);
    m_frameBegun = true;
    // Drawing may follow, so any cached copy of the canvas is treated as stale and the content as
    // a new picture.
    m_snapshotValid = false;
    m_newPicture = true;
}

void CanvasRenderingContext2D::beginFrameIfNeeded()
{
    if (!m_frameBegun)
        beginFrame();
}

void CanvasRenderingContext2D::applyStyle(const Style& style, bool fill)
{
    // A pattern wins over a gradient and a gradient over a solid colour; the gradient and pattern
    // setters keep the colour so text still has one.
    if (style.patternImage || style.patternTexture) {
        GLuint texture = 0;
        if (style.patternTexture) {
            texture = style.patternTexture->name();
        } else {
            // The ImageCommand only turns the pattern image into a GL texture; a canvas or texture
            // pattern already has one.
            ImageCommand resolve;
            resolve.image = style.patternImage;
            texture = resolve.resolveTexture();
        }
        const auto& t = style.patternTransform;
        const VgStyle which = fill ? VgStyle::Fill : VgStyle::Stroke;
        // The pattern transform's six values go to the renderer as they are, together with the
        // repeat mode kept in the style.
        VgPaint paint = m_renderer->context()->pattern(which, texture, style.patternWidth,
            style.patternHeight, style.patternRepeat, { t[0], t[1], t[2], t[3], t[4], t[5] });
        if (fill)
            m_renderer->context()->setFillPaint(paint);
        else
            m_renderer->context()->setStrokePaint(paint);
        return;
    }
    if (style.gradient) {
        if (fill)
            m_renderer->setFillGradient(
                style.gradientKind, style.gradientBytes.data(), style.gradientBytes.size());
        else
            m_renderer->setStrokeGradient(
                style.gradientKind, style.gradientBytes.data(), style.gradientBytes.size());
    } else if (fill) {
        m_renderer->setFillColor(style.color);
    } else {
        m_renderer->setStrokeColor(style.color);
    }
}

void CanvasRenderingContext2D::applyStateToRenderer()
{
    // Used at frame start and when a restore cannot use the renderer's stack. Clips are not part
    // of it: beginFrame replays them separately.
    const auto& t = m_state.transform;
    m_renderer->setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
    m_renderer->setGlobalAlpha(m_state.globalAlpha);
    m_renderer->setComposite(m_state.composite);
    applyStyle(m_state.fill, true);
    applyStyle(m_state.stroke, false);
    m_renderer->setLineWidth(m_state.lineWidth);
    m_renderer->setLineCap(m_state.lineCap);
    m_renderer->setLineJoin(m_state.lineJoin);
    m_renderer->setMiterLimit(m_state.miterLimit);
    m_renderer->setLineDash(m_state.lineDash, m_state.lineDashOffset);
    // The shadow colour is kept packed as 0xRRGGBBAA and converted for the renderer here.
    m_renderer->context()->setShadow(vgColorFromPacked(m_state.shadowColor), m_state.shadowBlur,
        m_state.shadowOffsetX, m_state.shadowOffsetY);
}

void CanvasRenderingContext2D::endFrame(bool force)
{
    if (!isUsable())
        return;
    // Nothing to do when no frame is open, the target is clean, no unshown build is pending and
    // the caller did not force it.
    if (!m_frameBegun && !m_target->isDirty() && !m_builtUnshown && !force)
        return;
    // std::exchange clears m_builtUnshown, so a target built by warmUp counts as changed at one
    // present only.
    if (m_target->isDirty() || std::exchange(m_builtUnshown, false))
        m_changedSincePresent = true;
    // The target is bound even without an open frame, so a forced call (as endLayer makes) leaves
    // it bound.
    m_target->bind();
    if (!m_frameBegun)
        return;
    m_changedSincePresent = true;
    // ONE, ONE_MINUS_SRC_ALPHA is source-over for premultiplied colour, and the stencil test is
    // off while the renderer ends its frame.
    GLState::enable(GL_BLEND);
    GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLState::disable(GL_STENCIL_TEST);
    m_renderer->endFrame(0);
    // The renderer's saved states end with the frame, so depth goes to 0 and every m_rendererSaved
    // entry becomes false.
    m_frameBegun = false;
    m_rendererDepth = 0;
    std::fill(m_rendererSaved.begin(), m_rendererSaved.end(), false);
}

void CanvasRenderingContext2D::flush()
{
    // The same test endFrame makes, checked first so that nothing is made current when there is
    // nothing to end.
    if (!isUsable() || (!m_frameBegun && !m_target->isDirty() && !m_builtUnshown))
        return;
    makeCurrent();
    endFrame(false);
}

GLuint CanvasRenderingContext2D::getTextureId() const
{
    // The texture of the canvas's own target, not of an open layer, so presenting never shows a
    // layer drawn halfway.
    const CanvasRenderTarget* target = baseTarget();
    return target ? target->colorTexture() : 0;
}

void CanvasRenderingContext2D::prepareForPresent()
{
    GLContext* main = WebGLHost::mainContext();
    if (!main || !isUsable())
        return;
    flush();
    // Read and cleared in one step, after flush, which may have set it for the frame it just
    // ended.
    const bool drew = std::exchange(m_changedSincePresent, false);
    GLContextDrawingBuffer* buffer = main->drawingBuffer();
    // A canvas that drew nothing since its last present keeps the frame on the screen; a canvas
    // that just became the screen's user hands its texture over even so.
    if (drew || !buffer || buffer->texture() != getTextureId())
        main->setDrawingBuffer(getTextureId(), true);
}

void CanvasRenderingContext2D::resize(int width, int height)
{
    if (!m_target)
        return;
    // Open layers have the old size; they are dropped first, which also ends any frame recorded
    // into them.
    dropLayers();
    m_target->resize(width, height);
    // A resized target starts cleared: an earlier copy no longer shows it.
    if (m_target->isDirty()) {
        m_snapshotValid = false;
        m_newPicture = true;
    }
    // A frame begun at the old size is closed; the next drawing call begins one at the new size.
    if (m_frameBegun) {
        makeCurrent();
        endFrame(false);
    }
}

void CanvasRenderingContext2D::setWidth(int width)
{
    // Keeps the current height; open layers are dropped first, as in resize.
    dropLayers();
    if (m_target)
        m_target->resize(width, m_target->height());
}

void CanvasRenderingContext2D::setHeight(int height)
{
    dropLayers();
    if (m_target)
        m_target->resize(m_target->width(), height);
}

int CanvasRenderingContext2D::getMaxTextureSize() const
{
    // Zero when there is no shared GL context.
    return m_shared && m_shared->glContext() ? m_shared->glContext()->maxTextureSize() : 0;
}

// ---- Transform and state ----

void CanvasRenderingContext2D::scale(float x, float y)
{
    // Multiplies m_state.transform on the right by the scale: a, b scale by x and c, d by y, while
    // e, f stay; identity then scale(2, 3) gives [2, 0, 0, 3, 0, 0]. The renderer is told only
    // inside a frame, since beginFrame applies m_state anyway.
    if (!allFinite(x, y))
        return;
    auto& t = m_state.transform;
    t[0] *= x;
    t[1] *= x;
    t[2] *= y;
    t[3] *= y;
    if (m_frameBegun)
        m_renderer->context()->scale(x, y);
}

void CanvasRenderingContext2D::rotate(float radians)
{
    // Right-multiplies by the rotation [cos sin -sin cos]; from identity, rotate(pi/2) gives [0,
    // 1, -1, 0], which maps (1, 0) to (0, 1).
    if (!allFinite(radians))
        return;
    auto& t = m_state.transform;
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    // The old linear part is copied first because each new value needs two of the old ones.
    const float a = t[0], b = t[1], c = t[2], d = t[3];
    t[0] = a * k + c * s;
    t[1] = b * k + d * s;
    t[2] = c * k - a * s;
    t[3] = d * k - b * s;
    if (m_frameBegun)
        m_renderer->context()->rotate(radians);
}

void CanvasRenderingContext2D::translate(float x, float y)
{
    // The origin moves by the linear part applied to (x, y): after scale(2, 2), translate(5, 0)
    // moves e by 10 device pixels.
    if (!allFinite(x, y))
        return;
    auto& t = m_state.transform;
    t[4] += t[0] * x + t[2] * y;
    t[5] += t[1] * x + t[3] * y;
    if (m_frameBegun)
        m_renderer->context()->translate(x, y);
}

void CanvasRenderingContext2D::transform(float a2, float b2, float c2, float d2, float e2, float f2)
{
    // Multiplies the current matrix on the right by the given one, so the new transform applies
    // the given one first, then the old one; any non-finite argument drops the whole call.
    if (!allFinite(a2, b2, c2, d2, e2, f2))
        return;
    auto& t = m_state.transform;
    const float a = t[0], b = t[1], c = t[2], d = t[3], e = t[4], f = t[5];
    t[0] = a2 * a + b2 * c;
    t[1] = a2 * b + b2 * d;
    t[2] = c2 * a + d2 * c;
    t[3] = c2 * b + d2 * d;
    t[4] = e2 * a + f2 * c + e;
    t[5] = e2 * b + f2 * d + f;
    if (m_frameBegun)
        m_renderer->context()->transform(a2, b2, c2, d2, e2, f2);
}

void CanvasRenderingContext2D::setTransform(float a, float b, float c, float d, float e, float f)
{
    // Replaces the transform outright; one non-finite value drops the whole call and the old
    // transform stays.
    if (!allFinite(a, b, c, d, e, f))
        return;
    m_state.transform = { a, b, c, d, e, f };
    if (m_frameBegun)
        m_renderer->setTransform(a, b, c, d, e, f);
}

void CanvasRenderingContext2D::save()
{
    // Saves past kMaxSaveDepth are only counted in m_overflowSaves, which restore uses up before
    // touching m_saved, so matched save and restore pairs stay balanced.
    if (m_saved.size() >= kMaxSaveDepth) {
        // A runaway save loop: later saves and their restores change nothing.
        ++m_overflowSaves;
        return;
    }
    m_saved.push_back(m_state);
    bool rendererSaved = false;
    // The renderer keeps one state of its own below VgContext::kMaxStates, so its save is used
    // only inside a frame and below that depth; m_rendererSaved records for each entry whether it
    // has a renderer save.
    if (m_frameBegun && m_rendererDepth < VgContext::kMaxStates - 1) {
        m_renderer->save();
        ++m_rendererDepth;
        rendererSaved = true;
    }
    m_rendererSaved.push_back(rendererSaved);
}

void CanvasRenderingContext2D::restore()
{
    // Restores that match saves beyond the depth limit change nothing.
    if (m_overflowSaves > 0) {
        --m_overflowSaves;
        return;
    }
    if (m_saved.empty())
        return;
    // The clip count before the restore tells whether the restored state has fewer clips than the
    // renderer is drawing with.
    const size_t clipsBefore = m_state.clips.size();
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
    const bool rendererSaved = m_rendererSaved.back();
    m_rendererSaved.pop_back();
    // Outside a frame m_state alone is enough: the next beginFrame applies it with its clips.
    if (!m_frameBegun)
        return;
    if (rendererSaved) {
        // The renderer's own stack holds exactly this state (and ends the clip made since).
        m_renderer->restore();
        --m_rendererDepth;
    } else if (m_state.clips.size() != clipsBefore) {
        // Clips the renderer cannot end: the frame ends, and the next one starts with the
        // restored clips.
        flush();
    } else {
        // Saved in an earlier frame (or past the renderer's depth): apply it again.
        applyStateToRenderer();
    }
}

// ---- Layers ----

void CanvasRenderingContext2D::beginLayer(bool keepAlpha)
{
    // Without a usable renderer only the state is saved; no layer target is made and m_layers
    // stays empty.
    if (!isUsable()) {
        save();
        return;
    }
    makeCurrent();
    // What was drawn so far belongs to the target below the layer.
    endFrame(false);
    // The frame has just ended, so this save holds m_state only; endLayer's restore reapplies it
    // to the renderer.
    save();
    // The new target has the current size; the previous target goes onto m_layers, so
    // m_layers.front() is always the canvas's own target and drawing goes into the layer until
    // endLayer.
    auto layer = std::make_unique<CanvasRenderTarget>(nativeContext(), m_shared.get(), id());
    layer->resize(m_target->width(), m_target->height());
    m_layers.push_back(std::exchange(m_target, std::move(layer)));
    m_layersKeepAlpha.push_back(keepAlpha);
    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-beginlayer
    // A layer opened where nothing can be rasterised stays so: a transform set inside it later
    // does not bring it back (browsers drop it whole).
    const auto& t = m_state.transform;
    // Determinant of the 2×2 linear part, in double; scale(0, 1) gives [0, 0, 0, 1] and so
    // determinant 0, a layer that is never drawn back.
    const double determinant = double(t[0]) * t[3] - double(t[1]) * t[2];
    m_layersHidden.push_back(!std::isfinite(determinant) || determinant == 0);
    // Inside the layer drawing starts without clips, shadow or composite 1 state from outside, and
    // at alpha 1 unless keepAlpha; the values held by the save above come back in endLayer.
    m_state.clips.clear();
    if (!keepAlpha)
        m_state.globalAlpha = 1;
    m_state.composite = 1;
    m_state.shadowColor = 0;
    m_state.shadowBlur = 0;
    m_state.shadowOffsetX = 0;
    m_state.shadowOffsetY = 0;
}

void CanvasRenderingContext2D::endLayer(const std::vector<float>& filter)
{
    // An endLayer without an open layer is ignored.
    if (m_layers.empty())
        return;
    makeCurrent();
    // Forced, so the layer's drawing is finished and its target bound even when nothing was drawn
    // into it.
    endFrame(true);
    const int width = m_target->width(), height = m_target->height();
    // The parent target becomes m_target again; `layer` holds the finished layer until its pixels
    // are taken.
    std::unique_ptr<CanvasRenderTarget> layer = std::exchange(m_target, std::move(m_layers.back()));
    m_layers.pop_back();
    // The three per-layer vectors are popped together; the empty checks allow them to be shorter
    // than m_layers.
    const bool alphaApplied = !m_layersKeepAlpha.empty() && m_layersKeepAlpha.back();
    if (!m_layersKeepAlpha.empty())
        m_layersKeepAlpha.pop_back();
    const bool hidden = !m_layersHidden.empty() && m_layersHidden.back();
    if (!m_layersHidden.empty())
        m_layersHidden.pop_back();
    // Brings back the state saved by beginLayer: clips, alpha, composite, shadow and transform
    // from outside the layer.
    restore();
    // A hidden layer is dropped with all its pixels and nothing is drawn back.
    if (hidden) {
        layer.reset();
        makeCurrent();
        return;
    }
    // The shadow is not part of the picture: the picture casts it as it is drawn onto the
    // canvas, composited on its own first as every shape's is.
    ObjectRef<WebGLTexture> picture;
    if (filter.empty()) {
        // Without filters the layer's colour texture is taken over as the picture, with no copy of
        // its pixels.
        const GLuint texture = layer->releaseColorTexture();
        if (texture)
            picture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), texture));
    } else {
        // Filters run on the layer's pixels read back, which go up again as a texture of their
        // own.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        // readPixels reads from m_target, so the layer is made m_target just for the read and
        // swapped back.
        std::swap(m_target, layer);
        readPixels(0, 0, width, height, pixels.data());
        std::swap(m_target, layer);
        // The filters work in place on premultiplied rows from the top, as readPixels leaves them
        // here.
        applyCanvasFilter(filter, pixels.data(), width, height);
        makeCurrent();
        // A fresh texture with linear filtering and edge clamping; rows of width × 4 bytes always
        // meet the unpack alignment of 4.
        const GLuint texture = GLState::genTexture();
        picture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), texture));
        GLState::activeTexture(GL_TEXTURE0);
        GLState::bindTexture(GL_TEXTURE_2D, texture);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        platform::glApi.texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GLState::bindTexture(GL_TEXTURE_2D, 0);
    }
    // The layer target is released once its texture was taken or its pixels read.
    layer.reset();
    makeCurrent();
    if (!picture)
        return;
    // Stores the level-0 size on the wrapper, where levelSize readers such as setPattern find it.
    picture->setLevelSize(GL_TEXTURE_2D, 0, width, height);
    // The layer lies on the canvas pixel for pixel, whatever the transform now.
    const std::array<float, 6> transform = m_state.transform;
    const bool smoothing = m_state.imageSmoothing;
    const float alpha = m_state.globalAlpha;
    m_state.transform = { 1, 0, 0, 1, 0, 0 };
    m_state.imageSmoothing = false;
    beginFrameIfNeeded();
    m_renderer->setTransform(1, 0, 0, 1, 0, 0);
    // With keepAlpha the global alpha was already applied while drawing inside the layer, so the
    // picture goes down at alpha 1; otherwise the current alpha fades the whole layer once.
    if (alphaApplied)
        setGlobalAlpha(1);
    queueQuad(nullptr, std::move(picture), -1, 0, 0, 1, 1, 0, 0, float(width), float(height));
    if (alphaApplied)
        setGlobalAlpha(alpha);
    m_state.transform = transform;
    m_state.imageSmoothing = smoothing;
    m_renderer->setTransform(
        transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
}

void CanvasRenderingContext2D::dropLayers()
{
    // Discards every open layer without drawing any back; the save entries beginLayer made stay on
    // m_saved.
    if (m_layers.empty())
        return;
    makeCurrent();
    // The renderer's recording belongs to the innermost layer: it goes with it.
    endFrame(false);
    // The front entry is the canvas's own target; the layers above it are freed with the clear.
    m_target = std::move(m_layers.front());
    m_layers.clear();
    m_layersKeepAlpha.clear();
    m_layersHidden.clear();
}

CanvasRenderTarget* CanvasRenderingContext2D::baseTarget() const
{
    // The canvas's own target, whether or not layers are open.
    return m_layers.empty() ? m_target.get() : m_layers.front().get();
}

void CanvasRenderingContext2D::reset()
{
    dropLayers();
    // State, save stacks, overflow count and pending moveTo go back to defaults even without a
    // usable renderer.
    m_state = State {};
    m_saved.clear();
    m_rendererSaved.clear();
    m_overflowSaves = 0;
    m_moveToPending = false;
    if (!isUsable())
        return;
    // The frame is ended and the renderer's path emptied before the clear, so nothing recorded
    // earlier is drawn over it.
    flush();
    m_renderer->beginPath();
    makeCurrent();
    m_target->bind();
    // Scissor off and every colour channel writable, so the whole target clears to transparent
    // whatever GL state the renderer left.
    GLState::disable(GL_SCISSOR_TEST);
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLState::clearColor(0, 0, 0, 0);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    m_snapshotValid = false;
    m_newPicture = true;
    m_changedSincePresent = true;
}

void CanvasRenderingContext2D::setGlobalAlpha(float alpha)
{
    // Written so NaN fails too; a value such as 1.5 is ignored and the old alpha stays.
    if (!(alpha >= 0 && alpha <= 1))
        return;
    m_state.globalAlpha = alpha;
    if (m_frameBegun)
        m_renderer->setGlobalAlpha(alpha);
}

void CanvasRenderingContext2D::setComposite(int operation)
{
    // Stored without a range check and passed on as it is.
    m_state.composite = operation;
    if (m_frameBegun)
        m_renderer->setComposite(operation);
}

// ---- Styles ----

void CanvasRenderingContext2D::setFillColor(uint32_t rgba)
{
    // Replaces any gradient or pattern with a plain colour; unlike the transform setters this
    // begins a frame when the canvas is usable.
    m_state.fill = Style::solid(rgba);
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->setFillColor(rgba);
}

void CanvasRenderingContext2D::setStrokeColor(uint32_t rgba)
{
    m_state.stroke = Style::solid(rgba);
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->setStrokeColor(rgba);
}

void CanvasRenderingContext2D::setFillGradient(int kind, const uint8_t* bytes, size_t length)
{
    // Text keeps using the stored colour.
    m_state.fill = Style::solid(m_state.fill.color);
    m_state.fill.gradient = true;
    m_state.fill.gradientKind = kind;
    // A null pointer gives an empty gradient whatever the length.
    m_state.fill.gradientBytes.assign(bytes, bytes + (bytes ? length : 0));
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    makeCurrent();
    applyStyle(m_state.fill, true);
}

void CanvasRenderingContext2D::setStrokeGradient(int kind, const uint8_t* bytes, size_t length)
{
    // As for the fill: the old stroke colour survives the gradient for text.
    m_state.stroke = Style::solid(m_state.stroke.color);
    m_state.stroke.gradient = true;
    m_state.stroke.gradientKind = kind;
    m_state.stroke.gradientBytes.assign(bytes, bytes + (bytes ? length : 0));
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    makeCurrent();
    applyStyle(m_state.stroke, false);
}

ObjectRef<WebGLTexture> CanvasRenderingContext2D::canvasSnapshot(HTMLCanvasElement* canvas)
{
    // Empty for a null canvas, a canvas without a context or a zero-sized one.
    RenderingContext* source = canvas ? RenderingContext::of(canvas) : nullptr;
    if (!source || canvas->width() <= 0 || canvas->height() <= 0)
        return {};
    // Holds a reference to the source context while it produces the snapshot.
    ObjectRef<RenderingContext> keep(source);
    ObjectRef<WebGLTexture> snapshot = source->getSnapshotTexture();
    // The source made its own GL context current.
    makeCurrent();
    return snapshot;
}

void CanvasRenderingContext2D::setPattern(bool fill, Image* image, HTMLCanvasElement* canvas,
    WebGLTexture* snapshot, int repeat, const std::array<float, 6>& transform)
{
    Style style;
    style.color = (fill ? m_state.fill : m_state.stroke).color;
    // Only the two low bits of the repeat mode are kept, giving 0 to 3.
    style.patternRepeat = repeat & 3;
    style.patternTransform = transform;
    // One non-finite transform value drops the whole call, and the old style stays.
    for (float value : transform) {
        if (!std::isfinite(value))
            return;
    }
    // Sources are tried in order image, canvas, texture; one of zero size is passed over, and when
    // none fits the old style stays.
    if (image && image->width() > 0 && image->height() > 0) {
        style.patternImage = ObjectRef<Image>(image);
        style.patternWidth = image->width();
        style.patternHeight = image->height();
    } else if (canvas && canvas->width() > 0 && canvas->height() > 0) {
        RenderingContext* source = RenderingContext::of(canvas);
        if (!source)
            return;
        ObjectRef<RenderingContext> keep(source);
        style.patternTexture = source->getSnapshotTexture();
        makeCurrent();
        if (!style.patternTexture)
            return;
        style.patternWidth = canvas->width();
        style.patternHeight = canvas->height();
    } else if (snapshot && snapshot->name() != 0) {
        const WebGLTexture::LevelSize size = snapshot->levelSize(GL_TEXTURE_2D, 0);
        if (size.width <= 0 || size.height <= 0)
            return;
        style.patternTexture = ObjectRef<WebGLTexture>(snapshot);
        style.patternWidth = size.width;
        style.patternHeight = size.height;
    } else {
        return;
    }
    (fill ? m_state.fill : m_state.stroke) = std::move(style);
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    makeCurrent();
    applyStyle(fill ? m_state.fill : m_state.stroke, fill);
}

void CanvasRenderingContext2D::setLineWidth(float width)
{
    // Zero, negative, NaN and infinite widths are ignored.
    if (!(width > 0) || !std::isfinite(width))
        return;
    m_state.lineWidth = width;
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->setLineWidth(width);
}

void CanvasRenderingContext2D::setLineCap(int cap)
{
    // Any value other than 1 or 2 becomes 0.
    m_state.lineCap = cap == 1 || cap == 2 ? cap : 0;
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->setLineCap(m_state.lineCap);
}

void CanvasRenderingContext2D::setLineJoin(int join)
{
    // Any value other than 1 or 2 becomes 0; the renderer is told only inside a frame.
    m_state.lineJoin = join == 1 || join == 2 ? join : 0;
    if (m_frameBegun)
        m_renderer->setLineJoin(m_state.lineJoin);
}

void CanvasRenderingContext2D::setMiterLimit(float limit)
{
    // Zero, negative, NaN and infinite limits are ignored.
    if (!(limit > 0) || !std::isfinite(limit))
        return;
    m_state.miterLimit = limit;
    if (m_frameBegun)
        m_renderer->setMiterLimit(limit);
}

void CanvasRenderingContext2D::setLineDash(std::vector<float> dashes, float offset)
{
    // A non-finite offset or any negative, NaN or infinite dash drops the whole call, leaving the
    // old dashes.
    if (!std::isfinite(offset))
        return;
    for (float dash : dashes) {
        if (!(dash >= 0) || !std::isfinite(dash))
            return;
    }
    // An odd list is repeated once to make it even: [5, 10, 15] becomes [5, 10, 15, 5, 10, 15].
    if (dashes.size() % 2)
        dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    m_state.lineDash = std::move(dashes);
    m_state.lineDashOffset = offset;
    if (m_frameBegun)
        m_renderer->setLineDash(m_state.lineDash, offset);
}

void CanvasRenderingContext2D::setImageSmoothing(bool enabled)
{
    // Only stored; endLayer reads it when it draws a layer back.
    m_state.imageSmoothing = enabled;
}

void CanvasRenderingContext2D::setShadow(uint32_t rgba, float blur, float offsetX, float offsetY)
{
    // Non-finite values or a negative blur drop the whole call; the colour is not checked.
    if (!allFinite(blur, offsetX, offsetY) || blur < 0)
        return;
    m_state.shadowColor = rgba;
    m_state.shadowBlur = blur;
    m_state.shadowOffsetX = offsetX;
    m_state.shadowOffsetY = offsetY;
    if (m_frameBegun)
        m_renderer->context()->setShadow(vgColorFromPacked(rgba), blur, offsetX, offsetY);
}

// ---- Paths ----

void CanvasRenderingContext2D::emitPendingMoveTo()
{
    if (!m_moveToPending)
        return;
    // Cleared first, since this runs before each segment that follows the moveTo.
    m_moveToPending = false;
    // Mapped through the transform of its own call, which may have changed since.
    const auto& t = m_moveToTransform;
    // Both the device point and the user point are passed; with translate(10, 0) at moveTo(1, 2)
    // the device point is (11, 2).
    m_renderer->context()->moveToDevice(t[0] * m_moveToX + t[2] * m_moveToY + t[4],
        t[1] * m_moveToX + t[3] * m_moveToY + t[5], m_moveToX, m_moveToY);
}

void CanvasRenderingContext2D::beginPath()
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->beginPath();
}

void CanvasRenderingContext2D::closePath()
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->closePath();
}

void CanvasRenderingContext2D::moveTo(float x, float y)
{
    // Records the point and the transform of this call; nothing goes to the renderer until a
    // segment follows, so a second moveTo just replaces the first.
    if (!isUsable() || !allFinite(x, y))
        return;
    beginFrameIfNeeded();
    m_moveToX = x;
    m_moveToY = y;
    m_moveToTransform = m_state.transform;
    m_moveToPending = true;
}

void CanvasRenderingContext2D::lineTo(float x, float y)
{
    if (!isUsable() || !allFinite(x, y))
        return;
    beginFrameIfNeeded();
    emitPendingMoveTo();
    m_renderer->lineTo(x, y);
}

bool CanvasRenderingContext2D::hasCurrentPoint() const
{
    float x = 0, y = 0;
    // A held-back moveTo counts as a current point though the renderer does not know it yet.
    return m_moveToPending || m_renderer->context()->currentPoint(x, y);
}

void CanvasRenderingContext2D::quadraticCurveTo(float cx, float cy, float x, float y)
{
    if (!isUsable() || !allFinite(cx, cy, x, y))
        return;
    beginFrameIfNeeded();
    // Without a sub-path, one begins at the control point.
    if (!hasCurrentPoint())
        moveTo(cx, cy);
    emitPendingMoveTo();
    m_renderer->quadTo(cx, cy, x, y);
}

void CanvasRenderingContext2D::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (!isUsable() || !allFinite(c1x, c1y, c2x, c2y, x, y))
        return;
    beginFrameIfNeeded();
    // Without a sub-path, one begins at the first control point.
    if (!hasCurrentPoint())
        moveTo(c1x, c1y);
    emitPendingMoveTo();
    m_renderer->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void CanvasRenderingContext2D::arc(
    float x, float y, float radius, float startAngle, float endAngle, bool anticlockwise)
{
    // Negative radii are ignored; a held-back moveTo is emitted first so the arc follows it in the
    // path.
    if (!isUsable() || !allFinite(x, y, radius, startAngle, endAngle) || radius < 0)
        return;
    beginFrameIfNeeded();
    emitPendingMoveTo();
    m_renderer->arc(x, y, radius, startAngle, endAngle, anticlockwise);
}

void CanvasRenderingContext2D::rect(float x, float y, float w, float h)
{
    if (!isUsable() || !allFinite(x, y, w, h))
        return;
    beginFrameIfNeeded();
    // A held-back moveTo stays held back; the next segment that needs it emits it.
    m_renderer->rect(x, y, w, h);
}

void CanvasRenderingContext2D::fill(bool evenOdd)
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->fill(evenOdd);
}

void CanvasRenderingContext2D::stroke()
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->stroke();
}

void CanvasRenderingContext2D::clip(bool evenOdd)
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    m_renderer->clip(evenOdd);
    // The flattened path is kept in m_state so beginFrame can apply the clip again in later frames
    // and restore can tell when clips were dropped.
    m_state.clips.push_back(Clip { m_renderer->context()->flattenedCommands(), evenOdd });
}

void CanvasRenderingContext2D::arcTo(float x1, float y1, float x2, float y2, float radius)
{
    if (!isUsable() || !allFinite(x1, y1, x2, y2, radius) || radius < 0)
        return;
    beginFrameIfNeeded();
    float x0 = 0, y0 = 0;
    // The start point is the held-back moveTo or the renderer's current point; without either,
    // (x1, y1) becomes the start and nothing is drawn.
    if (m_moveToPending) {
        x0 = m_moveToX;
        y0 = m_moveToY;
    } else if (!m_renderer->context()->currentPoint(x0, y0)) {
        moveTo(x1, y1);
        return;
    }
    emitPendingMoveTo();
    // The corner at (x1, y1) between the lines from the current point and to (x2, y2), rounded
    // by a circle of the radius touching both; a straight line when there is no corner.
    const double ax = double(x0) - x1, ay = double(y0) - y1;
    const double bx = double(x2) - x1, by = double(y2) - y1;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // With start (0, 0), corner (10, 0), end (10, 10) and radius 5: a = (-10, 0), b = (0, 10),
    // both of length 10, and cross = -100.
    const double cross = ax * by - ay * bx;
    // Collinear points (cross tiny next to the two lengths), a zero-length side or a zero radius
    // give a straight line to the corner.
    if (la == 0 || lb == 0 || radius == 0 || std::fabs(cross) < 1e-9 * la * lb) {
        m_renderer->lineTo(x1, y1);
        return;
    }
    // Clamped because rounding can push the cosine just past ±1, where acos gives NaN; in the
    // example it is 0, half is pi/4 and distance is 5.
    const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    const double half = std::acos(cosine) / 2;
    const double distance = radius / std::tan(half);
    // The tangent points lie `distance` from the corner along each side: (5, 0) and (10, 5) in the
    // example.
    const double t1x = x1 + ax / la * distance, t1y = y1 + ay / la * distance;
    const double t2x = x1 + bx / lb * distance, t2y = y1 + by / lb * distance;
    // The centre lies along the bisector, at radius / sin(half) from the corner.
    const double mx = ax / la + bx / lb, my = ay / la + by / lb;
    const double ml = std::hypot(mx, my);
    const double centre = radius / std::sin(half);
    // In the example the bisector (-1, 1) has length √2 and centre is 5√2, so the circle's centre
    // is (5, 5).
    const double cx = x1 + mx / ml * centre, cy = y1 + my / ml * centre;
    // The arc runs from -pi/2 to 0 in the example; cross > 0 selects anticlockwise, so here it is
    // drawn clockwise.
    const double a0 = std::atan2(t1y - cy, t1x - cx), a1 = std::atan2(t2y - cy, t2x - cx);
    m_renderer->lineTo(float(t1x), float(t1y));
    m_renderer->arc(float(cx), float(cy), radius, float(a0), float(a1), cross > 0);
}

void CanvasRenderingContext2D::strokeRect(float x, float y, float w, float h)
{
    if (!isUsable() || !allFinite(x, y, w, h))
        return;
    beginFrameIfNeeded();
    // pushPath and popPath around it keep the current path and any held-back moveTo for later
    // calls.
    pushPath();
    m_renderer->rect(x, y, w, h);
    m_renderer->stroke();
    popPath();
}

void CanvasRenderingContext2D::pushPath()
{
    if (!isUsable())
        return;
    beginFrameIfNeeded();
    // The held-back moveTo is saved with the renderer's path and cleared, so the temporary path
    // never emits it.
    m_savedMoves.push_back({ m_moveToX, m_moveToY, m_moveToTransform, m_moveToPending });
    m_moveToPending = false;
    m_renderer->context()->pushPath();
}

void CanvasRenderingContext2D::popPath()
{
    // Without a matching pushPath the call is ignored.
    if (!isUsable() || m_savedMoves.empty())
        return;
    beginFrameIfNeeded();
    m_moveToX = m_savedMoves.back().x;
    m_moveToY = m_savedMoves.back().y;
    m_moveToTransform = m_savedMoves.back().transform;
    m_moveToPending = m_savedMoves.back().pending;
    m_savedMoves.pop_back();
    m_renderer->context()->popPath();
}

bool CanvasRenderingContext2D::isPointInPath(float x, float y, bool evenOdd)
{
    if (!isUsable() || !allFinite(x, y))
        return false;
    // The path lives in the renderer, so a frame must exist before it can be tested.
    beginFrameIfNeeded();
    return m_renderer->context()->pointInPath(x, y, evenOdd);
}

bool CanvasRenderingContext2D::isPointInStroke(float x, float y)
{
    if (!isUsable() || !allFinite(x, y))
        return false;
    beginFrameIfNeeded();
    return m_renderer->context()->pointInStroke(x, y);
}

bool CanvasRenderingContext2D::touchesTarget(float x, float y, float w, float h) const
{
    // Composites that clear uncovered pixels affect the whole target, so no shape can be skipped
    // under them.
    if (clearsUncovered(m_state.composite))
        return true;
    // Negative sizes are turned round: (10, 0, -4, 5) becomes (6, 0, 4, 5).
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const auto& t = m_state.transform;
    double minX = std::numeric_limits<float>::max();
    double minY = minX;
    double maxX = -1;
    double maxY = -1;
    const double xs[2] = { x, double(x) + w };
    const double ys[2] = { y, double(y) + h };
    // All four corners are mapped, so the box also holds for rotated and skewed transforms.
    for (double px : xs) {
        for (double py : ys) {
            const float mx = static_cast<float>(t[0] * px + t[2] * py + t[4]);
            const float my = static_cast<float>(t[1] * px + t[3] * py + t[5]);
            minX = std::min<double>(minX, mx);
            maxX = std::max<double>(maxX, mx);
            minY = std::min<double>(minY, my);
            maxY = std::max<double>(maxY, my);
        }
    }
    // A shadow may fall on the canvas from a shape beyond it.
    if ((m_state.shadowColor & 0xFF)
        && (m_state.shadowBlur > 0 || m_state.shadowOffsetX != 0 || m_state.shadowOffsetY != 0)) {
        const double reach = 1.5 * double(m_state.shadowBlur) + 2;
        minX = std::min(minX, minX + m_state.shadowOffsetX) - reach;
        maxX = std::max(maxX, maxX + m_state.shadowOffsetX) + reach;
        minY = std::min(minY, minY + m_state.shadowOffsetY) - reach;
        maxY = std::max(maxY, maxY + m_state.shadowOffsetY) + reach;
    }
    // True when the box overlaps the target's open area; fillRect(-20, -20, 10, 10) with the
    // identity and no shadow has maxX -10 and is skipped.
    return maxX > 0 && maxY > 0 && minX < m_target->width() && minY < m_target->height();
}

void CanvasRenderingContext2D::fillRect(float x, float y, float w, float h)
{
    if (!isUsable() || !allFinite(x, y, w, h) || !touchesTarget(x, y, w, h))
        return;
    beginFrameIfNeeded();
    m_renderer->fillRect(x, y, w, h);
}

void CanvasRenderingContext2D::clearRect(int x, int y, int w, int h)
{
    // Zero-sized rectangles clear nothing; negative sizes are turned round by touchesTarget.
    if (!isUsable() || w == 0 || h == 0)
        return;
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    if (!touchesTarget(fx, fy, fw, fh))
        return;
    beginFrameIfNeeded();
    m_renderer->clearRect(fx, fy, fw, fh);
}

// ---- Text ----

CanvasText& CanvasRenderingContext2D::text()
{
    // Text support is made on first use and lives until the context is destroyed.
    if (!m_text)
        m_text = CanvasText::make();
    return *m_text;
}

void CanvasRenderingContext2D::setFontInfo(float size, bool bold, bool italic)
{
    // Stored without checks; the text methods test the size against kTinyFontSize.
    m_state.font.size = size;
    m_state.font.bold = bold;
    m_state.font.italic = italic;
}

void CanvasRenderingContext2D::setTextStyle(float letterSpacing, float wordSpacing, bool kerning,
    bool smallCaps, std::string_view language, bool rightToLeft)
{
    CanvasFontInfo& font = m_state.font;
    // Non-finite spacing becomes 0 rather than dropping the call.
    font.letterSpacing = std::isfinite(letterSpacing) ? letterSpacing : 0;
    font.wordSpacing = std::isfinite(wordSpacing) ? wordSpacing : 0;
    font.kerning = kerning;
    font.smallCaps = smallCaps;
    // A language tag is short; anything longer is no tag.
    font.language = language.size() <= 64 ? std::string(language) : std::string();
    font.rightToLeft = rightToLeft;
}

void CanvasRenderingContext2D::setFontPath(std::string_view path)
{
    text().setFontPath(path);
}

void CanvasRenderingContext2D::setTextBaseline(std::string_view name)
{
    using B = CanvasTextBaseline;
    // Unknown names fall back to the middle baseline.
    B baseline = B::Middle;
    if (name == "alphabetic")
        baseline = B::Alphabetic;
    else if (name == "top")
        baseline = B::Top;
    else if (name == "hanging")
        baseline = B::Hanging;
    else if (name == "middle")
        baseline = B::Middle;
    else if (name == "ideographic")
        baseline = B::Ideographic;
    else if (name == "bottom")
        baseline = B::Bottom;
    m_state.baseline = baseline;
}

void CanvasRenderingContext2D::setTextAlign(std::string_view name)
{
    using A = CanvasTextAlign;
    // Only "center" and "right" are matched; every other name aligns left.
    m_state.align = name == "center" ? A::Center : name == "right" ? A::Right : A::Left;
}

float CanvasRenderingContext2D::getTextWidth(std::string_view utf8)
{
    // Too small a font or empty text measures 0 without creating text support.
    if (!(std::fabs(m_state.font.size) > kTinyFontSize) || utf8.empty())
        return 0;
    std::string storage;
    return text().measureText(spacesAsSpaces(utf8, storage), m_state.font);
}

CanvasTextMetrics CanvasRenderingContext2D::measureText(std::string_view utf8)
{
    // Empty text is still measured; only too small a font returns default metrics.
    if (!(std::fabs(m_state.font.size) > kTinyFontSize))
        return {};
    std::string storage;
    return text().metrics(spacesAsSpaces(utf8, storage), m_state.font);
}

std::array<float, 2> CanvasRenderingContext2D::getFontExtents()
{
    if (!(std::fabs(m_state.font.size) > kTinyFontSize))
        return { 0, 0 };
    return text().fontExtents(m_state.font);
}

int CanvasRenderingContext2D::cutText(std::string_view utf8, float width)
{
    // -1 for empty text or too small a font; otherwise whatever CanvasText::cutText reports.
    if (!(std::fabs(m_state.font.size) >= kTinyFontSize) || utf8.empty())
        return -1;
    std::string storage;
    return text().cutText(spacesAsSpaces(utf8, storage), width, m_state.font);
}

void CanvasRenderingContext2D::drawTextRun(
    std::string_view utf8, float x, float y, float maxWidth, bool stroke)
{
    if (!isUsable() || !(std::fabs(m_state.font.size) >= kTinyFontSize) || utf8.empty() || !allFinite(x, y))
        return;
    // The frame comes first: run.lineWidth is read from the renderer.
    beginFrameIfNeeded();
    // `storage` lives until drawText returns, since run.text may point into it.
    std::string storage;
    CanvasTextRun run;
    run.text = spacesAsSpaces(utf8, storage);
    run.x = x;
    run.y = y;
    // maxWidth is passed on as given, without a finiteness check here.
    run.maxWidth = maxWidth;
    run.font = m_state.font;
    run.align = m_state.align;
    run.baseline = m_state.baseline;
    run.transform = m_state.transform;
    const Style& style = stroke ? m_state.stroke : m_state.fill;
    // Glyphs in a gradient or pattern are drawn white, and the renderer paints them.
    run.color = style.gradient || style.patternImage || style.patternTexture ? 0xFFFFFFFF : style.color;
    run.lineWidth = m_renderer->lineWidth();
    run.shadowColor = m_state.shadowColor;
    run.stroke = stroke;
    text().drawText(*m_renderer, run);
}

void CanvasRenderingContext2D::fillText(std::string_view utf8, float x, float y, float maxWidth)
{
    // Fills with the fill style; a gradient or pattern makes the glyphs white for the renderer to
    // paint.
    drawTextRun(utf8, x, y, maxWidth, false);
}

void CanvasRenderingContext2D::strokeText(std::string_view utf8, float x, float y, float maxWidth)
{
    // Strokes with the stroke style and the renderer's current line width.
    drawTextRun(utf8, x, y, maxWidth, true);
}

} // namespace vesko
