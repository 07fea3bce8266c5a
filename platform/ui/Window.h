#pragma once

#include <memory>
#include <span>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace platform {

class ViewController;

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

    // Touch input. Fingers that begin are given to the deepest view that the hit test finds
    // (a view that is not multiple-touch enabled and already tracks a finger drops further
    // ones); later phases go to the view the finger began on. Identifiers that are already
    // down (for Began) or unknown (for the other phases) are logged and skipped; a finger that hit
    // no view is ignored until it ends. `timestamp`
    // is in seconds.
    void sendTouches(TouchPhase phase, std::span<const TouchInput> touches, double timestamp);
    // Every finger that is down.
    const TouchSet& activeTouches() const { return m_activeTouches; }

    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

private:
    std::shared_ptr<ViewController> m_rootViewController;
    TouchSet m_activeTouches;
    // Fingers that began on no view (or on a view busy with another finger): their later
    // phases are dropped quietly.
    std::vector<int64_t> m_ignoredTouches;
};

} // namespace platform
