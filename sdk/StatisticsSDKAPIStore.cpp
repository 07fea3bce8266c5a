// The facade's entry to the native store screens: the variant follows the status bar's
// orientation, and the screen is presented modally over the running game, half-transparent.

#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/StoreScreens.h"

namespace {

// Null when the application has no key window.
std::shared_ptr<platform::ViewController> keyRootController()
{
    auto window = platform::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

// The game stays visible under the screen's transparent parts.
void presentOverGame(const std::shared_ptr<platform::ViewController>& presenter,
    const std::shared_ptr<platform::ViewController>& screen)
{
    // The screen is made half-transparent black and set to over-current-context before the
    // presenter is checked; with no presenter it is logged and dropped.
    screen->view()->setBackgroundColor(platform::Color::black(0.5));
    screen->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
    if (!presenter) {
        platform::systemLog("store entry: there is no key window to present the screen from");
        return;
    }
    presenter->presentViewController(screen, true);
}

} // namespace

// Reads the main screen's current orientation, so the variant follows the device at the moment of
// the call.
bool StatisticsSDKAPI::isLandse() const
{
    return platform::isLandscape(platform::Screen::main().orientation());
}

void StatisticsSDKAPI::doDiscountGiftBag()
{
    const bool landscape = isLandse();
    platform::systemLog(landscape ? "横屏" : "竖屏");
    auto screen = makeStoreScreen(
        StoreScreen::GiftStore, landscape ? StoreScreenVariant::Landscape : StoreScreenVariant::Portrait);
    if (!screen)
        return;
    auto presenter = keyRootController();
    // Presents from the topmost controller already presented over the root, so the gift store
    // stacks above any screen that is showing.
    if (presenter)
        presenter = presenter->topmostPresentedViewController();
    presentOverGame(presenter, screen);
}

void StatisticsSDKAPI::doResourcePavilion()
{
    auto screen = makeStoreScreen(StoreScreen::ResourcePavilion,
        isLandse() ? StoreScreenVariant::Landscape : StoreScreenVariant::Portrait);
    if (!screen)
        return;
    presentOverGame(keyRootController(), screen);
}

std::shared_ptr<platform::ViewController> StatisticsSDKAPI::getCurrentVC() const
{
    std::shared_ptr<platform::Window> window = platform::keyWindow();
    // A key window above normal level is swapped for the first normal-level window in the
    // application's list; if there is none, the key window is kept.
    if (window && window->windowLevel() != platform::WindowLevel::Normal) {
        for (const auto& candidate : platform::applicationWindows()) {
            if (candidate->windowLevel() == platform::WindowLevel::Normal) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return nullptr;
    // The first subview's next responder wins when it is a view controller; an empty window or any
    // other responder falls back to the root controller.
    if (!window->subviews().empty()) {
        auto next = window->subviews().front()->nextResponder();
        if (auto controller = std::dynamic_pointer_cast<platform::ViewController>(next))
            return controller;
    }
    return window->rootViewController();
}
