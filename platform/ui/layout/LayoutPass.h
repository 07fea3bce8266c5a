#pragma once

#include <memory>

namespace platform {

class View;

// The layout pass of the main run loop: for every view in a window that was marked with
// `setNeedsLayout`, outer views before the views inside them, places the subviews that have
// layout rules (`layoutConstrainedSubviews`) and then calls `layoutSubviews`, until no view
// in a window is marked. Views marked while outside a window wait until they are in one.
void runLayoutPass();

// Whether a view in a window is waiting for the layout pass.
bool hasPendingLayout();

// Queues a view that has just been marked (called by `View::setNeedsLayout`). The first call
// installs the pass as the main run loop's layout hook, after any hook already installed.
void scheduleLayout(const std::shared_ptr<View>& view);

// The display pass that follows every layout pass: calls `drawRect` on the views in a window
// that were marked with `setNeedsDisplay`.
void runDisplayPass();
void scheduleDisplay(const std::shared_ptr<View>& view);
// Whether a view in a window is waiting for the display pass.
bool hasPendingDisplay();

// Test isolation: forgets every queued view.
void discardPendingLayout();

} // namespace platform
