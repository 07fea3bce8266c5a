/*
 * Root view of the runtime: it holds a container view fitted to the safe area, the GL view filling
 * that container, any added child views, and an optional JS console with a draggable toggle
 * button. create() builds the view, then attaches the subviews and subscribes to status-bar frame
 * changes, because both need a shared owner. All layout goes through runLayoutSubViews, which is
 * reached from layoutSubviews, safe-area changes, notch toggling and orientation changes. It
 * resizes the container, the GL view and the children only when the computed frame actually
 * changes. destroy() drops the observer and destroys the GL view.
 */
#include "rt2/iOS/VeskoRTRootView.h"

#include "platform/foundation/AppState.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/Label.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "rt2/input/TextInput.h"

std::shared_ptr<VeskoRTRootView> VeskoRTRootView::create()
{
    auto view = std::make_shared<VeskoRTRootView>();
    // sharedView() needs a shared owner, so this step cannot happen in the constructor.
    view->registerForOrientation();
    return view;
}

VeskoRTRootView::VeskoRTRootView()
    : platform::View(platform::Screen::main().bounds())
{
    // The first container frame uses the safe rect with notch use off, which is the value
    // runLayoutSubViews also passes for a full-screen view that has m_useNotch false.
    m_adapter.updateSafeRect(false);
    m_containerViewFrame = m_adapter.intersect(platform::Screen::main().bounds());
    m_containerView = std::make_shared<platform::View>(m_containerViewFrame);
    // The GL view sits at the container's origin and has the container's size, so it fills the
    // container.
    m_eglView = std::make_shared<VeskoEAGLView>(
        platform::Rect(0, 0, m_containerViewFrame.width(), m_containerViewFrame.height()));
    // Built before any shared owner exists: the subviews join once create() hands the view out.
}

VeskoRTRootView::~VeskoRTRootView()
{
    // After destroy() the token is already 0, so this call then receives 0 instead of a live
    // token.
    platform::NotificationCenter::defaultCenter().removeObserver(m_orientationObserver);
}

void VeskoRTRootView::registerForOrientation()
{
    addSubview(m_containerView);
    m_containerView->addSubview(m_eglView);
    // The observer holds only a weak pointer, so the notification centre never keeps the view
    // alive. The cast restores the concrete type from the platform::View pointer that sharedView()
    // returns.
    std::weak_ptr<platform::View> weak = sharedView();
    m_orientationObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::didChangeStatusBarFrameNotification, [weak](const platform::Notification&) {
            if (auto view = std::static_pointer_cast<VeskoRTRootView>(weak.lock()))
                view->onOrientationChanged();
        });
}

void VeskoRTRootView::setNotch(bool useNotch)
{
    // A toggle to the same value does nothing. A real change forces a relayout even when the safe
    // rect stays the same.
    if (useNotch == m_useNotch)
        return;
    m_useNotch = useNotch;
    runLayoutSubViews(true);
}

void VeskoRTRootView::setFrame(const platform::Rect& frame)
{
    if (frame == this->frame())
        return;
    // This flag makes the next runLayoutSubViews recompute the frame even if the safe rect did not
    // change.
    m_frameChanged = true;
    platform::View::setFrame(frame);
    // The view counts as full screen only when its bounds, in window coordinates, match the screen
    // bounds exactly.
    m_fullScreen = convertRectTo(bounds(), nullptr) == platform::Screen::main().bounds();
}

void VeskoRTRootView::layoutSubviews()
{
    m_layoutSubviewsCalled = true;
    runLayoutSubViews(false);
    platform::View::layoutSubviews();
}

void VeskoRTRootView::safeAreaInsetsDidChange()
{
    runLayoutSubViews(true);
}

void VeskoRTRootView::onOrientationChanged()
{
    // A full-screen view follows the rotated screen bounds before the relayout.
    if (m_fullScreen)
        setFrame(platform::Screen::main().bounds());
    runLayoutSubViews(true);
}

void VeskoRTRootView::runLayoutSubViews(bool force)
{
    // A root view that does not cover the screen never shrinks to the safe area.
    bool changed = m_adapter.updateSafeRect(m_fullScreen ? m_useNotch : true);
    if (changed || m_frameChanged || force) {
        m_frameChanged = false;
        platform::Rect inWindow = convertRectTo(bounds(), nullptr);
        platform::Rect frame = convertRectFrom(m_adapter.intersect(inWindow), nullptr);
        // When the frame is unchanged, the method returns early, so a relayout does not hide an
        // active text input for nothing.
        if (frame != m_containerViewFrame) {
            m_containerViewFrame = frame;
            if (m_eglView) {
                // Any shown text input is hidden before the GL view is resized.
                if (iOSNativeContext* context = m_eglView->getCtx()) {
                    if (vesko::TextInput* input = context->textInput())
                        input->hide();
                }
            }
            m_containerView->setFrame(frame);
            platform::Rect inner(0, 0, frame.width(), frame.height());
            m_eglView->setFrame(inner);
            // Children get the same inner rect as the GL view.
            for (const auto& view : m_views)
                view->setFrame(inner);
        }
    }
    // The console always covers the root view's whole bounds, whether or not the container
    // changed.
    if (m_jsConsoleView)
        m_jsConsoleView->setFrame(bounds());
}

void VeskoRTRootView::addChildView(const std::shared_ptr<platform::View>& view)
{
    if (!view)
        return;
    // A child takes the container's current size now and follows it on later layouts.
    view->setFrame(platform::Rect(0, 0, m_containerView->frame().width(), m_containerView->frame().height()));
    m_views.push_back(view);
    m_containerView->addSubview(view);
}

void VeskoRTRootView::setFPSBoardEnable(bool enabled)
{
    FPSBoardIos::initWithEnabled(enabled, m_containerView);
}

void VeskoRTRootView::offsetForKeyBoard(double offset, bool keyboardVisible)
{
    double originY = m_containerView->convertPointTo(platform::Point { 0, 0 }, nullptr).y;
    double delta = offset - originY;
    platform::Rect frame = m_containerViewFrame;
    // Example: offset 200 with a container top at window y 300 gives delta -100, so the container
    // moves up 100. Otherwise the stored frame is restored.
    if (delta < 0 && keyboardVisible)
        frame.origin.y += delta;
    m_containerView->setFrame(frame);
}

void VeskoRTRootView::jsConsoleCreateButton(const std::shared_ptr<platform::View>& consoleView)
{
    // Only one button is ever created, and a null console view creates nothing.
    if (m_jsConsoleButton || !consoleView)
        return;
    auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, 100, 100));
    button->setTitle("JSConsole");
    button->titleLabel()->setFont(platform::Font::system(15));
    button->setBackgroundColor(platform::Color { 0, 106.0 / 255, 178.0 / 255, 1 });
    button->setBorderColor(platform::Color::black());
    button->setBorderWidth(1);
    button->setCornerRadius(15);
    platform::Size title = button->sizeThatFits({});
    // The frame pads the title by 60 points in width and 15 in height.
    button->setFrame(platform::Rect(0, 0, title.width + 60, title.height + 15));
    button->setTapAction([this] { onJsConsoleButton(); });
    button->addGestureRecognizer(
        std::make_shared<platform::PanGestureRecognizer>([this](platform::GestureRecognizer& pan) {
            jsConsoleAction(static_cast<platform::PanGestureRecognizer&>(pan));
        }));
    m_jsConsoleButton = button;

    // The console starts hidden, and the button sits above it because it is added last.
    m_jsConsoleView = consoleView;
    m_jsConsoleView->setFrame(bounds());
    m_jsConsoleView->setHidden(true);
    addSubview(m_jsConsoleView);
    addSubview(m_jsConsoleButton);
    jsConsoleMoveButtonToCorner();
}

void VeskoRTRootView::jsConsoleMoveButtonToCorner()
{
    if (!m_jsConsoleButton)
        return;
    auto parent = m_jsConsoleButton->superview();
    if (!parent)
        return;
    platform::Rect frame = m_jsConsoleButton->frame();
    // The button is placed 25 points from the parent's right edge and 15 from its bottom edge.
    frame.origin.x = parent->bounds().width() - 25 - frame.width();
    frame.origin.y = parent->bounds().height() - 15 - frame.height();
    m_jsConsoleButton->setFrame(frame);
}

void VeskoRTRootView::jsConsoleAction(platform::PanGestureRecognizer& pan)
{
    if (!m_jsConsoleButton)
        return;
    // The travel is taken back to zero after each move, so every call moves the button by the
    // finger's motion since the previous one.
    const platform::View* space = m_jsConsoleButton->superviewPointer();
    platform::Point travel = pan.translationInView(space);
    platform::Point center = m_jsConsoleButton->center();
    m_jsConsoleButton->setCenter({ center.x + travel.x, center.y + travel.y });
    pan.setTranslation({ 0, 0 }, space);
}

void VeskoRTRootView::onJsConsoleButton()
{
    // Each tap flips the console between shown and hidden.
    if (m_jsConsoleView)
        m_jsConsoleView->setHidden(!m_jsConsoleView->isHidden());
}

void VeskoRTRootView::destroy()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_orientationObserver);
    // The token is cleared so that the destructor does not remove the same observer again.
    m_orientationObserver = 0;
    if (m_eglView)
        m_eglView->destroy();
}
