#pragma once

#include <memory>

namespace platform {
class ViewController;
} // namespace platform

namespace giftstore {

// The top-most controller of the key window: its root controller followed through what each
// presents; null without a key window or root.
std::shared_ptr<platform::ViewController> topmostController();

// How the store shows its pickers, popups and dialogs, once their properties are set: the
// controller's view is dimmed (black at 50 %, which builds its views), and it is presented
// over the current context, animated, from the top-most controller. False, with a log line,
// when there is nothing to present from or the presentation is refused.
bool presentOverCurrentContext(const std::shared_ptr<platform::ViewController>& controller);

// Whether the controller's view is in a window: a dialog whose reply arrives after it has
// closed leaves its views alone.
bool isShowing(const platform::ViewController& controller);

} // namespace giftstore
