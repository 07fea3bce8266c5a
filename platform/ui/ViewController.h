#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Responder.h"

namespace platform {

class View;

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

    std::shared_ptr<Responder> nextResponder() const override;

private:
    std::shared_ptr<View> m_view;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    bool m_loadingView { false };
};

} // namespace platform
