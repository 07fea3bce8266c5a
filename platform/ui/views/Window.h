#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/ui/views/Touch.h"
#include "platform/ui/views/View.h"

namespace platform {

class GestureRecognizer;
class ViewController;

// Window levels: windows of a higher level are in front of those of a lower one.
struct WindowLevel {
    static constexpr double Normal = 0;
    static constexpr double StatusBar = 1000;
    static constexpr double Alert = 2000;
};

// A finger as a host or test reports it: its identifier and where it is, in the window's
// coordinates.
struct TouchInput {
    int64_t identifier { 0 };
    Point location;
};

// The root of a view tree on the screen. Windows start hidden; `makeKeyAndVisible` shows one
// and makes it the key window. Its frame is in screen coordinates.
class Window : public View {
    struct Token { };

public:
    // A window joins the application's window list when it is created.
    static std::shared_ptr<Window> create(const Rect& frame);
    // A window with the main screen's bounds.
    static std::shared_ptr<Window> create();

    Window(Token, const Rect& frame);
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // The controller's view fills the window from now on; the previous root's view leaves.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    void setFrame(const Rect& frame) override;
    void setHidden(bool hidden) override;

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level);
    // Orders visible windows of one level: the one shown last is in front.
    uint64_t orderStamp() const { return m_orderStamp; }

    // Touch input. Fingers that begin are given to the deepest view that the hit test finds
    // (a view that is not multiple-touch enabled and already tracks a finger drops further
    // ones); later phases go to the view the finger began on. Identifiers that are already
    // down (for Began) or unknown (for the other phases) are logged and skipped; a finger that
    // hit no view is ignored until it ends. `timestamp` is in seconds.
    //
    // The first finger also drives the gesture recognisers on the chain from its view up to
    // the window, deepest first; when an enabled control lies on that chain it takes the
    // finger and only pan recognisers (above it) watch. Once a recogniser recognises its
    // gesture, the finger's view hears "cancelled" instead of the rest of the finger.
    void sendTouches(TouchPhase phase, std::span<const TouchInput> touches, double timestamp);
    // Every finger that is down.
    const TouchSet& activeTouches() const { return m_activeTouches; }

    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

private:
    struct Tracking {
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        // A recogniser took the finger: its view has been told it was cancelled.
        bool taken { false };
    };

    void beginRecognizers(const std::shared_ptr<Touch>& touch);
    // Feeds a phase to the finger's recognisers; true when the view must hear "cancelled"
    // now instead of the phase.
    bool driveRecognizers(int64_t identifier, TouchPhase phase, Point location);

    std::shared_ptr<ViewController> m_rootViewController;
    std::map<int64_t, Tracking> m_tracking;
    double m_level { WindowLevel::Normal };
    uint64_t m_orderStamp { 0 };
    TouchSet m_activeTouches;
    // Fingers that began on no view (or on a view busy with another finger): their later
    // phases are dropped quietly.
    std::vector<int64_t> m_ignoredTouches;
};

} // namespace platform
