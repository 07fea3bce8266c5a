#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// A short message shown over everything for a while. Nothing is drawn here: each toast is
// recorded with its text, its duration and when it was shown, and its completion runs once
// the duration has passed on the main run loop's clock. Main thread only.
struct ToastRecord {
    std::string text;
    double duration { 0 };
    double shownAt { 0 };
};

// Durations that are not positive and finite count as 0: the completion runs on the next turn.
void showToast(std::string text, double duration, std::function<void()> completion = {});
const std::vector<ToastRecord>& shownToasts();
// Ends every visible toast now (their completions still run when their time is up).
void hideToasts();
// Toasts whose time has not run out yet.
std::vector<ToastRecord> visibleToasts();
// Test isolation: forgets the toasts (pending completions still run).
void clearToasts();

} // namespace platform
