/*
 * Manages windows and their touches. Windows come only from create, which registers them, and they
 * stay hidden until makeKeyAndVisible. The root controller's view is added as a subview and kept
 * at the window's bounds on every frame change. sendTouches turns one phase of raw inputs into
 * Touch objects. A Began binds each finger by hit test to one view for its life, later phases
 * update the bound touch, and each view gets one call holding its own fingers. Fingers that could
 * not be bound are remembered as ignored, so their later phases drop quietly.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/AppWindows.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {

const char* phaseName(TouchPhase phase)
{
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the named phases.
    return "?";
}

void deliver(View& view, TouchPhase phase, const TouchSet& touches, const Event& event)
{
    switch (phase) {
    case TouchPhase::Began:
        view.touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
        view.touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        view.touchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        view.touchesCancelled(touches, event);
        break;
    }
}

} // namespace

std::shared_ptr<Window> Window::create(const Rect& frame)
{
    auto window = std::make_shared<Window>(Token {}, frame);
    detail::registerWindow(window);
    return window;
}

std::shared_ptr<Window> Window::create()
{
    return create(Screen::main().bounds());
}

Window::Window(Token, const Rect& frame)
    : View(frame)
{
    setHidden(true);
}

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    // Setting the same controller again leaves its view where it is.
    if (controller == m_rootViewController)
        return;
    if (m_rootViewController) {
        // The old view is removed only while this window still holds it; a view moved elsewhere is
        // left alone.
        if (auto oldView = m_rootViewController->viewIfLoaded();
            oldView && oldView->superview().get() == this)
            oldView->removeFromSuperview();
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    // view() loads the controller's view when it does not exist yet.
    auto view = m_rootViewController->view();
    view->setFrame(bounds());
    addSubview(view);
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    auto self = std::static_pointer_cast<Window>(sharedView());
    if (self)
        detail::setKeyWindow(self);
}

bool Window::isKeyWindow() const
{
    return keyWindow().get() == this;
}

void Window::setFrame(const Rect& frame)
{
    View::setFrame(frame);
    // The root controller's view always fills its window.
    if (m_rootViewController) {
        if (auto view = m_rootViewController->viewIfLoaded(); view && view->superview().get() == this)
            view->setFrame(bounds());
    }
}

void Window::sendTouches(TouchPhase phase, std::span<const TouchInput> inputs, double timestamp)
{
    // Touches point back at their window, which needs shared ownership; an unowned window takes no
    // touches.
    auto self = std::static_pointer_cast<Window>(sharedView());
    if (!self)
        return;

    // The fingers of this event, grouped by the view they belong to, in order of appearance.
    std::vector<std::pair<std::weak_ptr<View>, TouchSet>> groups;
    auto addToGroup = [&groups](const std::shared_ptr<Touch>& touch) {
        auto view = touch->view();
        auto it = std::find_if(
            groups.begin(), groups.end(), [&view](const auto& group) { return group.first.lock() == view; });
        if (it == groups.end())
            groups.push_back({ view, { touch } });
        else
            it->second.push_back(touch);
    };
    auto findTouch = [this](int64_t identifier) {
        return std::find_if(m_activeTouches.begin(), m_activeTouches.end(),
            [identifier](const auto& touch) { return touch->identifier() == identifier; });
    };

    for (const auto& input : inputs) {
        auto existing = findTouch(input.identifier);
        if (phase == TouchPhase::Began) {
            // A repeated Began for a finger still down is dropped, and the existing touch is kept.
            if (existing != m_activeTouches.end()) {
                uiLog(
                    "touch %lld began while already down; skipped", static_cast<long long>(input.identifier));
                continue;
            }
            // A reused identifier starts fresh: any ignore left from an earlier finger is cleared.
            std::erase(m_ignoredTouches, input.identifier);
            auto view = hitTest(input.location);
            // A view without multiple touch that already tracks a finger refuses a second one, and
            // that finger's later phases are then ignored too.
            bool busy = view && !view->isMultipleTouchEnabled()
                && std::any_of(m_activeTouches.begin(), m_activeTouches.end(),
                    [&view](const auto& touch) { return touch->view() == view; });
            if (!view || busy) {
                m_ignoredTouches.push_back(input.identifier);
                continue;
            }
            auto touch = std::make_shared<Touch>(input.identifier, self, view, input.location, timestamp);
            m_activeTouches.push_back(touch);
            addToGroup(touch);
            continue;
        }
        if (existing == m_activeTouches.end()) {
            auto ignored = std::find(m_ignoredTouches.begin(), m_ignoredTouches.end(), input.identifier);
            if (ignored != m_ignoredTouches.end()) {
                // An ignored finger is forgotten on Ended or Cancelled; its Moved phases are just
                // skipped.
                if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                    m_ignoredTouches.erase(ignored);
                continue;
            }
            uiLog("touch %lld %s without having begun; skipped", static_cast<long long>(input.identifier),
                phaseName(phase));
            continue;
        }
        (*existing)->update(phase, input.location, timestamp);
        addToGroup(*existing);
    }

    // The event is built before the finished fingers are taken out of the active list below.
    Event event { timestamp, m_activeTouches };
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto& [view, touches] : groups) {
            // Only fingers of this call leave the active list; each one was put into a group
            // above.
            for (auto& touch : touches)
                std::erase(m_activeTouches, touch);
        }
    }
    for (auto& [weakView, touches] : groups) {
        // A view that is gone by now simply misses its fingers.
        if (auto view = weakView.lock())
            deliver(*view, phase, touches, event);
    }
}

} // namespace platform
