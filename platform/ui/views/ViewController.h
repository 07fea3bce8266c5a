#pragma once

#include <functional>
#include <memory>

#include "platform/ui/views/Responder.h"

namespace platform {

class View;

// How a presented controller covers its presenter. The "over" styles leave the presenter's
// view showing (and appearing) underneath; the others hide it from the user's point of view,
// so the presenter disappears while it presents.
enum class ModalPresentationStyle {
    Automatic = -2,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
};
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// Manages one view (created on first use by `loadView`, then `viewDidLoad`) and what it
// presents: a controller shows at most one presented controller at a time, whose view covers
// the presenting controller's window until it is dismissed.
class ViewController : public Responder {
public:
    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view when it does not exist yet.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view; the default is a plain view with the main screen's bounds.
    virtual void loadView();
    virtual void viewDidLoad() { }

    virtual bool prefersStatusBarHidden() const { return false; }

    // Appearance: sent when the view joins the visible window (as the window's root, or
    // presented) and when it leaves, and to a presenter covered or uncovered by a
    // presentation that is not an "over" style.
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    bool isVisible() const { return m_visible; }

    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }

    // Presents `controller` over this controller's window. Refused (false, logged, no
    // completion) when this controller already presents one, when `controller` is already
    // presented, or when this controller's view is not in a window. Nothing is animated here:
    // the completion runs before the call returns.
    bool presentViewController(
        std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    // Dismisses the controller this one presents, or, when it presents none, this controller
    // from its presenter. The completion runs at once; it also runs when nothing was shown.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }

    // The last controller of the presentation chain that starts here (this one when it
    // presents nothing).
    std::shared_ptr<ViewController> topmostPresentedViewController();

    std::shared_ptr<Responder> nextResponder() const override;

    // The window calls these when the controller becomes its root or the window is shown.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);

private:
    bool coversPresenter() const;

    ModalPresentationStyle m_presentationStyle { ModalPresentationStyle::FullScreen };
    ModalTransitionStyle m_transitionStyle { ModalTransitionStyle::CoverVertical };
    bool m_visible { false };
    std::shared_ptr<View> m_view;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    bool m_loadingView { false };
};

} // namespace platform
