#pragma once

#include <memory>
#include <vector>

namespace platform {

class Window;

// The application's windows, as the view layer keeps them: every live window in the order it
// was created (the list does not keep a window alive), the key window, and the status bar's
// visibility. Main thread only.

std::vector<std::shared_ptr<Window>> applicationWindows();
// The first live window, or null.
std::shared_ptr<Window> firstWindow();
// The window that receives keyboard and other non-touch input, or null.
std::shared_ptr<Window> keyWindow();

// The status bar is hidden when the application hides it or when the key window's root
// controller prefers it hidden.
bool isStatusBarHidden();
void setStatusBarHidden(bool hidden);

// Test isolation: forgets the windows and the key window, shows the status bar, puts the
// screen back to the device settings, drops views waiting for layout and forgets the toasts.
void resetViewLayerForTesting();

namespace detail {
void registerWindow(const std::shared_ptr<Window>& window);
void setKeyWindow(const std::shared_ptr<Window>& window);
} // namespace detail

} // namespace platform
