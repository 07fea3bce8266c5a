/*
 * Records each toast in one list kept for the whole process and schedules its completion as a
 * one-shot timer on the main run loop. Whether a toast is visible is worked out from the clock,
 * not stored. `hideToasts` therefore ends toasts by cutting their durations to the time already
 * passed.
 */
#include "platform/ui/views/Toast.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

std::vector<ToastRecord>& toasts()
{
    static std::vector<ToastRecord> records;
    return records;
}

} // namespace

void showToast(std::string text, double duration, std::function<void()> completion)
{
    if (!std::isfinite(duration) || duration < 0)
        duration = 0;
    toasts().push_back({ std::move(text), duration, RunLoop::main().now() });
    RunLoop::main().addTimer(duration, false, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

const std::vector<ToastRecord>& shownToasts()
{
    return toasts();
}

std::vector<ToastRecord> visibleToasts()
{
    double now = RunLoop::main().now();
    std::vector<ToastRecord> visible;
    for (const auto& toast : toasts()) {
        // Shown at 5.0 for 2.0 seconds: visible while now is below 7.0.
        if (now < toast.shownAt + toast.duration)
            visible.push_back(toast);
    }
    return visible;
}

void hideToasts()
{
    double now = RunLoop::main().now();
    for (auto& toast : toasts()) {
        if (now < toast.shownAt + toast.duration)
            toast.duration = now - toast.shownAt;
    }
}

void clearToasts()
{
    toasts().clear();
}

} // namespace platform
