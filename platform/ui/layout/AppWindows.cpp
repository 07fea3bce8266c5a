/*
 * Keeps the application's window list, the key window and the status-bar flag in one static
 * `WindowState`. Windows are held only weakly. `detail::registerWindow` appends each new window
 * and `detail::setKeyWindow` records the key one. The queries lock these weak references and skip
 * or prune windows that have died.
 */
#include "platform/ui/layout/AppWindows.h"

#include <algorithm>

#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

struct WindowState {
    // Weak, in creation order; appended without a check for duplicates.
    std::vector<std::weak_ptr<Window>> windows;
    // When the key window is destroyed, `keyWindow()` returns null until another window becomes
    // key.
    std::weak_ptr<Window> keyWindow;
    bool statusBarHidden { false };
};

WindowState& state()
{
    static WindowState windows;
    return windows;
}

} // namespace

std::vector<std::shared_ptr<Window>> applicationWindows()
{
    auto& list = state().windows;
    // Prunes dead entries so the list does not grow without limit, then returns strong references
    // in creation order.
    std::erase_if(list, [](const auto& entry) { return entry.expired(); });
    std::vector<std::shared_ptr<Window>> windows;
    windows.reserve(list.size());
    for (auto& entry : list) {
        if (auto window = entry.lock())
            windows.push_back(std::move(window));
    }
    return windows;
}

std::shared_ptr<Window> firstWindow()
{
    // Does not prune; it skips dead entries until it finds the first live one.
    for (auto& entry : state().windows) {
        if (auto window = entry.lock())
            return window;
    }
    return nullptr;
}

std::shared_ptr<Window> keyWindow()
{
    return state().keyWindow.lock();
}

bool isStatusBarHidden()
{
    // The application's own setting wins; otherwise the key window's root controller decides, and
    // with no key window or root the bar shows.
    if (state().statusBarHidden)
        return true;
    auto key = keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    return root && root->prefersStatusBarHidden();
}

void setStatusBarHidden(bool hidden)
{
    state().statusBarHidden = hidden;
}

void resetViewLayerForTesting()
{
    // Assigning a fresh state drops every window reference, the key window and the hidden flag in
    // one step.
    state() = WindowState {};
    Screen::main().applyDeviceSettings();
    discardPendingLayout();
    clearToasts();
}

namespace detail {

void registerWindow(const std::shared_ptr<Window>& window)
{
    state().windows.push_back(window);
}

void setKeyWindow(const std::shared_ptr<Window>& window)
{
    state().keyWindow = window;
}

} // namespace detail

} // namespace platform
