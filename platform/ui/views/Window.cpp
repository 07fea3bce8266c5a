/*
 * Manages windows as the roots of view trees: creation adds each window to the application's list,
 * the root controller's view is kept filling the window, and showing or hiding drives the root's
 * appearance callbacks and stamps the window's front-to-back order. Touch input flows through
 * sendTouches. Each new finger is hit-tested, wrapped in a Touch, kept in m_activeTouches and
 * given a Tracking entry in m_tracking. Later phases of that finger drive its recognisers before
 * its view hears anything. Fingers that found no view go to m_ignoredTouches until they end.
 * Delivery to views waits until every input of the event is processed.
 */
#include "platform/ui/views/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Control.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ViewController.h"

namespace platform {

namespace {

// Used only for log lines; "?" covers a value outside the four enumerators.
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
    return "?";
}

// Maps a phase to the matching responder method, so one call delivers a whole group of fingers.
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

// A single counter for all windows that starts handing out 1, so a window never shown keeps stamp
// 0 and sorts behind every window that was shown.
uint64_t nextOrderStamp()
{
    static uint64_t stamp = 0;
    return ++stamp;
}

} // namespace

// Token is private, so outside code can only get a window through create, and every such window is
// registered before the caller receives it.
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
    // Virtual dispatch in a constructor reaches Window::setHidden; with no root controller yet, no
    // appearance callbacks fire.
    setHidden(true);
}

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    // Setting the same controller again does nothing, so it gets no spurious disappear/appear
    // cycle.
    if (controller == m_rootViewController)
        return;
    // The old root always gets a full disappear cycle, even while the window is hidden, and its
    // view leaves only if it is still a direct subview of this window.
    if (auto old = m_rootViewController) {
        old->beginAppearance(false, false);
        if (auto oldView = old->viewIfLoaded(); oldView && oldView->superviewPointer() == this)
            oldView->removeFromSuperview();
        old->endAppearance(false, false);
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    // A local copy keeps the new root alive through its callbacks even if they replace
    // m_rootViewController.
    auto root = m_rootViewController;
    auto view = root->view();
    // A hidden window adds the view without appearance callbacks; setHidden(false) sends them
    // later.
    bool shown = !isHidden();
    if (shown)
        root->beginAppearance(true, false);
    // The frame is set before addSubview, so the view arrives already filling the window.
    view->setFrame(bounds());
    addSubview(view);
    if (shown)
        root->endAppearance(true, false);
}

void Window::makeKeyAndVisible()
{
    // Showing comes first so the window takes a new order stamp and its root appears before it
    // becomes key.
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    auto self = std::static_pointer_cast<Window>(sharedView());
    // When sharedView yields null the key window is left unchanged.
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
        // An unloaded view, or one moved elsewhere, is left alone.
        if (auto view = m_rootViewController->viewIfLoaded(); view && view->superviewPointer() == this)
            view->setFrame(bounds());
    }
}

void Window::setHidden(bool hidden)
{
    // An unchanged value still reaches View, but takes no new stamp and sends no appearance
    // callbacks.
    if (hidden == isHidden()) {
        View::setHidden(hidden);
        return;
    }
    // Every showing takes a fresh stamp, so a window shown again moves in front of its level;
    // hiding keeps the old stamp.
    if (!hidden)
        m_orderStamp = nextOrderStamp();
    // The root controller appears and disappears with its window.
    auto root = m_rootViewController;
    if (root)
        root->beginAppearance(!hidden, false);
    View::setHidden(hidden);
    if (root)
        root->endAppearance(!hidden, false);
}

void Window::setWindowLevel(double level)
{
    // NaN and infinities are ignored and the previous level stays.
    if (std::isfinite(level))
        m_level = level;
}

void Window::beginRecognizers(const std::shared_ptr<Touch>& touch)
{
    // Runs right after the finger joins m_activeTouches, so a size of 1 means no other finger is
    // down. Later fingers still get an empty Tracking, so driveRecognizers finds their entry and
    // returns false.
    Tracking tracking;
    // Recognisers watch the first finger only.
    if (m_activeTouches.size() == 1) {
        bool controlTakesIt = false;
        // The walk runs deepest first, the order driveRecognizers uses, so a deeper recogniser
        // gets the first chance to win. Once an enabled control is met, non-pan recognisers on it
        // and on every ancestor are skipped. For example, with a button inside a scroll view, a
        // tap recogniser on the scroll view is skipped but its pan recogniser watches.
        for (auto view = touch->view(); view; view = view->superview()) {
            if (auto control = std::dynamic_pointer_cast<Control>(view); control && control->isEnabled())
                controlTakesIt = true;
            for (const auto& recognizer : view->gestureRecognizers()) {
                if (!recognizer->isEnabled())
                    continue;
                if (controlTakesIt && !std::dynamic_pointer_cast<PanGestureRecognizer>(recognizer))
                    continue;
                tracking.recognizers.push_back(recognizer);
            }
        }
    }
    auto self = std::static_pointer_cast<Window>(sharedView());
    Point location = touch->locationInView(nullptr);
    // Each recogniser is bound to this window and reset before it sees the finger, in window
    // coordinates (a null view).
    for (auto& recognizer : tracking.recognizers) {
        recognizer->m_window = self;
        recognizer->reset();
        recognizer->fingerDown(location);
    }
    m_tracking[touch->identifier()] = std::move(tracking);
}

// The Began phase is not fed again here, because beginRecognizers already sent fingerDown.
// Recognisers that are already finished are skipped. Once one recogniser is in Began, Changed or
// Ended after this pass, every still-live recogniser after it is forced to Failed without seeing
// the phase.
bool Window::driveRecognizers(int64_t identifier, TouchPhase phase, Point location)
{
    auto found = m_tracking.find(identifier);
    if (found == m_tracking.end())
        return false;
    // The actions may change the tree, the recognisers or this map.
    auto recognizers = found->second.recognizers;
    bool recognized = false;
    bool cancels = false;
    for (auto& recognizer : recognizers) {
        if (recognizer->state() == GestureState::Failed || recognizer->state() == GestureState::Cancelled
            || recognizer->state() == GestureState::Ended)
            continue;
        if (recognized) {
            // One recogniser per finger: the others fail once one has recognised.
            recognizer->m_state = GestureState::Failed;
            continue;
        }
        switch (phase) {
        case TouchPhase::Began:
            break;
        case TouchPhase::Moved:
            recognizer->fingerMoved(location);
            break;
        case TouchPhase::Ended:
            recognizer->fingerUp(location);
            break;
        case TouchPhase::Cancelled:
            recognizer->fingerCancelled();
            break;
        }
        GestureState state = recognizer->state();
        if (state == GestureState::Began || state == GestureState::Ended) {
            recognized = true;
            cancels = cancels || recognizer->cancelsTouchesInView();
        } else if (state == GestureState::Changed) {
            recognized = true;
        }
    }
    // The entry is looked up again because the actions may have erased it.
    found = m_tracking.find(identifier);
    if (found == m_tracking.end())
        return false;
    // "taken" makes the cancel fire once: this call returns true the first time, and sendTouches
    // then drops every later phase of the finger. A Cancelled phase is not converted, since the
    // view hears cancelled anyway.
    if (cancels && !found->second.taken && phase != TouchPhase::Cancelled) {
        found->second.taken = true;
        return true;
    }
    return false;
}

void Window::sendTouches(TouchPhase phase, std::span<const TouchInput> inputs, double timestamp)
{
    // Touches hold the window as a shared pointer, so a window that isn't shared-owned takes no
    // input.
    auto self = std::static_pointer_cast<Window>(sharedView());
    if (!self)
        return;

    // The fingers of this event, grouped by the view they belong to and the phase it hears,
    // in order of appearance.
    struct Group {
        std::weak_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    std::vector<Group> groups;
    // Groups are keyed by view and heard phase. If two fingers move on one view and a recogniser
    // takes one of them, that view hears touchesMoved with one finger and touchesCancelled with
    // the other.
    auto addToGroup = [&groups](const std::shared_ptr<Touch>& touch, TouchPhase heard) {
        auto view = touch->view();
        auto it = std::find_if(groups.begin(), groups.end(),
            [&view, heard](const Group& group) { return group.view.lock() == view && group.phase == heard; });
        if (it == groups.end())
            groups.push_back({ view, heard, { touch } });
        else
            it->touches.push_back(touch);
    };
    auto findTouch = [this](int64_t identifier) {
        return std::find_if(m_activeTouches.begin(), m_activeTouches.end(),
            [identifier](const auto& touch) { return touch->identifier() == identifier; });
    };

    std::vector<int64_t> finished;
    for (const auto& input : inputs) {
        auto existing = findTouch(input.identifier);
        if (phase == TouchPhase::Began) {
            // A duplicate Began is dropped rather than replacing the live Touch.
            if (existing != m_activeTouches.end()) {
                uiLog(
                    "touch %lld began while already down; skipped", static_cast<long long>(input.identifier));
                continue;
            }
            // A Began for an ignored identifier clears the stale entry, so the identifier is
            // listed at most once if it is ignored again.
            std::erase(m_ignoredTouches, input.identifier);
            auto view = hitTest(input.location);
            // The finger is dropped only when the hit view refuses multiple touch and already
            // holds a finger.
            bool busy = view && !view->isMultipleTouchEnabled()
                && std::any_of(m_activeTouches.begin(), m_activeTouches.end(),
                    [&view](const auto& touch) { return touch->view() == view; });
            if (!view || busy) {
                m_ignoredTouches.push_back(input.identifier);
                continue;
            }
            auto touch = std::make_shared<Touch>(input.identifier, self, view, input.location, timestamp);
            m_activeTouches.push_back(touch);
            beginRecognizers(touch);
            addToGroup(touch, TouchPhase::Began);
            continue;
        }
        if (existing == m_activeTouches.end()) {
            auto ignored = std::find(m_ignoredTouches.begin(), m_ignoredTouches.end(), input.identifier);
            if (ignored != m_ignoredTouches.end()) {
                // An ignored finger stays listed until it ends or is cancelled, so its moves are
                // dropped quietly and the identifier is then free for reuse.
                if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                    m_ignoredTouches.erase(ignored);
                continue;
            }
            uiLog("touch %lld %s without having begun; skipped", static_cast<long long>(input.identifier),
                phaseName(phase));
            continue;
        }
        auto touch = *existing;
        touch->update(phase, input.location, timestamp);
        // This is read before driving, so the phase that causes the take is still delivered, as
        // cancelled, and only the phases after it are suppressed.
        bool wasTaken = m_tracking.count(input.identifier) && m_tracking[input.identifier].taken;
        bool cancelNow = driveRecognizers(input.identifier, phase, input.location);
        // Finished fingers are removed only after the event snapshot below.
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            finished.push_back(input.identifier);
        if (cancelNow)
            addToGroup(touch, TouchPhase::Cancelled);
        else if (!wasTaken)
            addToGroup(touch, phase);
    }

    // The snapshot is taken before finished fingers leave m_activeTouches, so views hearing ended
    // or cancelled still find those touches in the event.
    Event event { timestamp, m_activeTouches };
    for (int64_t identifier : finished) {
        m_tracking.erase(identifier);
        std::erase_if(
            m_activeTouches, [identifier](const auto& touch) { return touch->identifier() == identifier; });
    }
    // Groups are delivered in the order their first finger appeared.
    for (auto& group : groups) {
        // A view that is gone by now simply misses its fingers.
        if (auto view = group.view.lock())
            deliver(*view, group.phase, group.touches, event);
    }
}

} // namespace platform
