/*
 * Implements the GL view's behaviour. setFrame keeps the layer's size and scale in step and, with
 * a context attached, pushes new view geometry to ScreenMetrics and calls the game's onResize.
 * layoutSubviews gives the main screen context's renderbuffer its storage from the layer, and
 * touch events become batches for the touch system. Every path that needs the context checks
 * m_nctx, which setCtx sets and destroy clears.
 */
#include "rt2/iOS/VeskoEAGLView.h"

#include <cmath>

#include "platform/gl/EAGLLayer.h"
#include "platform/ui/layout/Screen.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/input/TextInput.h"
#include "rt2/input/TouchSystem.h"

VeskoEAGLView::VeskoEAGLView(const platform::Rect& frame)
    : platform::View(frame)
    , m_layer(std::make_shared<platform::EAGLLayer>())
{
    setupSurface();
    // The scale is set before syncLayerGeometry so that the layer takes the screen's native scale
    // from the start.
    setContentScaleFactor(platform::Screen::main().nativeScale());
    syncLayerGeometry();
    m_available = true;
    setMultipleTouchEnabled(true);
}

VeskoEAGLView::~VeskoEAGLView() = default;

void VeskoEAGLView::setupSurface()
{
    // Opaque, no retained backing, RGBA8: what the layer stand-in offers.
    m_layer->setOpaque(true);
    m_discardFramebufferSupported = true;
}

void VeskoEAGLView::syncLayerGeometry()
{
    m_layer->setContentsScale(static_cast<float>(contentScaleFactor()));
    m_layer->setBounds(static_cast<float>(bounds().width()), static_cast<float>(bounds().height()));
}

int VeskoEAGLView::getWidth() const
{
    // Example: a bounds width of 390.7 at scale 3 truncates to 390 and gives 1170 pixels.
    return static_cast<int>(contentScaleFactor() * std::trunc(bounds().width()));
}

int VeskoEAGLView::getHeight() const
{
    return static_cast<int>(contentScaleFactor() * std::trunc(bounds().height()));
}

void VeskoEAGLView::setFrame(const platform::Rect& frame)
{
    // An identical frame skips even the layer sync.
    if (frame == this->frame())
        return;
    // The old sizes must be read before the base class replaces the frame.
    int oldWidth = static_cast<int>(this->frame().width());
    int oldHeight = static_cast<int>(this->frame().height());
    platform::View::setFrame(frame);
    syncLayerGeometry();

    // A change of either integer side resizes the renderbuffer at the next layout, so the
    // metrics and the game follow it whenever one side changes.
    int width = static_cast<int>(frame.width());
    int height = static_cast<int>(frame.height());
    if (!m_nctx || (width == oldWidth && height == oldHeight))
        return;
    double scale = contentScaleFactor();
    // The pixel size is truncated, then divided back by the scale and truncated again. At scale 3,
    // 390 gives 1170 and back to 390; at scale 2.625, 411 gives 1078 and back to 410.
    int pixelWidth = static_cast<int>(width * scale);
    int pixelHeight = static_cast<int>(height * scale);
    vesko::ScreenMetrics::setViewGeometry(static_cast<int>(pixelWidth / scale),
        static_cast<int>(pixelHeight / scale), pixelWidth, pixelHeight, static_cast<float>(scale));
    vesko::ScreenMetrics::recompute();
    // The game receives the integer point sizes, not pixels.
    if (vesko::CoreObject* native = m_nctx->nativeObject())
        native->invoke("onResize", width, height);
}

void VeskoEAGLView::layoutSubviews()
{
    // No storage is made for a zero-sized frame or without a context; after destroy, layout is
    // always skipped.
    if (!m_available || !m_nctx || frame().width() == 0 || frame().height() == 0)
        return;
    VeskoNativePlayer_ios::EAGLScope scope(m_nctx ? m_nctx->player() : nullptr);
    // Only a ScreenGLContext can take its storage from the layer; any other kind of main context
    // gets no storage here.
    auto* screen = dynamic_cast<vesko::ScreenGLContext*>(m_nctx->mainGLContext());
    if (!screen)
        return;
    // The screen context is made current first, so the storage call acts on its renderbuffer.
    screen->makeCurrent();
    screen->renderbufferStorageFromLayer(m_layer);
}

void VeskoEAGLView::destroy()
{
    m_available = false;
    m_nctx = nullptr;
}

void VeskoEAGLView::forwardTouches(Phase phase, const platform::TouchSet& touches)
{
    // Touches are dropped while no context or touch system is attached.
    if (!m_nctx || !m_nctx->touchSystem())
        return;
    VeskoNativePlayer_ios::EAGLScope scope(m_nctx ? m_nctx->player() : nullptr);
    vesko::TouchSystem* touchSystem = m_nctx->touchSystem();
    if (phase == Phase::Began) {
        // A new touch hides the text input, except in KeyboardBar mode.
        vesko::TextInput* input = m_nctx->textInput();
        if (input && input->mode() != vesko::TextInput::KeyboardBar)
            input->hide();
    }
    // One batch is built from the touches, the view and the content scale, then handed to the
    // single method that matches the phase.
    vesko::TouchBatch batch(touches, this, contentScaleFactor());
    switch (phase) {
    case Phase::Began:
        touchSystem->touchesBegin(batch);
        break;
    case Phase::Moved:
        touchSystem->touchesMove(batch);
        break;
    case Phase::Ended:
        touchSystem->touchesEnd(batch);
        break;
    case Phase::Cancelled:
        touchSystem->touchesCancel(batch);
        break;
    }
}

void VeskoEAGLView::touchesBegan(const platform::TouchSet& touches, const platform::Event&)
{
    forwardTouches(Phase::Began, touches);
}

void VeskoEAGLView::touchesMoved(const platform::TouchSet& touches, const platform::Event&)
{
    forwardTouches(Phase::Moved, touches);
}

void VeskoEAGLView::touchesEnded(const platform::TouchSet& touches, const platform::Event&)
{
    forwardTouches(Phase::Ended, touches);
}

void VeskoEAGLView::touchesCancelled(const platform::TouchSet& touches, const platform::Event&)
{
    forwardTouches(Phase::Cancelled, touches);
}
