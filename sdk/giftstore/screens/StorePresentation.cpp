/*
 * Finds the controller at the top of the key window's presentation chain and presents store
 * controllers from it, dimmed and over the current context. It also tells whether a controller's
 * view is in a window right now, which replies that arrive late use to leave a closed dialog
 * alone.
 */
#include "sdk/giftstore/screens/StorePresentation.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"

namespace giftstore {

std::shared_ptr<platform::ViewController> topmostController()
{
    auto window = platform::keyWindow();
    if (!window || !window->rootViewController())
        return nullptr;
    return window->rootViewController()->topmostPresentedViewController();
}

bool presentOverCurrentContext(const std::shared_ptr<platform::ViewController>& controller)
{
    // A null controller is refused before any view is touched.
    if (!controller)
        return false;
    controller->view()->setBackgroundColor(platform::Color::black(0.5));
    controller->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
    auto top = topmostController();
    if (!top) {
        platform::systemLog("gift store: no key window to present from");
        return false;
    }
    // Whatever presentViewController returns is passed back as the result; the completion does
    // nothing.
    return top->presentViewController(controller, true, [] {});
}

bool isShowing(const platform::ViewController& controller)
{
    // viewIfLoaded does not load the view, so a controller that has never loaded counts as not
    // showing.
    auto view = controller.viewIfLoaded();
    return view && view->window() != nullptr;
}

} // namespace giftstore
