#include "platform/ui/layout/LayoutPass.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

// Main thread only, like the rest of the view tree.
std::vector<std::weak_ptr<View>>& pendingViews()
{
    static std::vector<std::weak_ptr<View>> views;
    return views;
}

std::vector<std::weak_ptr<View>>& pendingDisplays()
{
    static std::vector<std::weak_ptr<View>> views;
    return views;
}

void installHook()
{
    static bool hookInstalled = [] {
        auto previous = std::make_shared<std::function<void()>>();
        *previous = RunLoop::main().setLayoutHook([previous] {
            if (*previous)
                (*previous)();
            runLayoutPass();
            runDisplayPass();
        });
        return true;
    }();
    (void)hookInstalled;
}

size_t depthOf(const View& view)
{
    size_t depth = 0;
    for (auto parent = view.superview(); parent; parent = parent->superview())
        ++depth;
    return depth;
}

// Takes the marked views that are in a window out of the queue; the others stay queued.
std::vector<std::shared_ptr<View>> takeReadyViews()
{
    std::vector<std::weak_ptr<View>> pending = std::move(pendingViews());
    pendingViews().clear();
    std::vector<std::shared_ptr<View>> ready;
    // A view may be queued twice (marked while it was being built, then queued when it joined
    // a tree); it still gets one turn per round.
    std::unordered_set<const View*> seen;
    for (auto& entry : pending) {
        auto view = entry.lock();
        if (!view || !view->needsLayout() || !seen.insert(view.get()).second)
            continue;
        if (view->window())
            ready.push_back(std::move(view));
        else
            pendingViews().push_back(std::move(entry));
    }
    std::stable_sort(
        ready.begin(), ready.end(), [](const auto& a, const auto& b) { return depthOf(*a) < depthOf(*b); });
    return ready;
}

} // namespace

void scheduleLayout(const std::shared_ptr<View>& view)
{
    installHook();
    if (view)
        pendingViews().push_back(view);
}

void scheduleDisplay(const std::shared_ptr<View>& view)
{
    installHook();
    if (view)
        pendingDisplays().push_back(view);
}

void discardPendingLayout()
{
    pendingViews().clear();
    pendingDisplays().clear();
}

bool hasPendingDisplay()
{
    return std::any_of(pendingDisplays().begin(), pendingDisplays().end(), [](const auto& entry) {
        auto view = entry.lock();
        return view && view->needsDisplay() && view->window();
    });
}

void runDisplayPass()
{
    std::vector<std::weak_ptr<View>> pending = std::move(pendingDisplays());
    pendingDisplays().clear();
    for (auto& entry : pending) {
        auto view = entry.lock();
        if (!view || !view->m_needsDisplay)
            continue;
        // Views outside a window wait, as they do for layout.
        if (!view->window()) {
            pendingDisplays().push_back(std::move(entry));
            continue;
        }
        view->m_needsDisplay = false;
        view->drawRect(view->bounds());
    }
}

bool hasPendingLayout()
{
    return std::any_of(pendingViews().begin(), pendingViews().end(), [](const auto& entry) {
        auto view = entry.lock();
        return view && view->needsLayout() && view->window();
    });
}

void runLayoutPass()
{
    // A view whose layout marks itself again every time would keep the pass busy for ever;
    // such a view gets its next turn in the next pass instead.
    constexpr int maxRounds = 32;
    for (int round = 0; round < maxRounds; ++round) {
        auto ready = takeReadyViews();
        if (ready.empty())
            return;
        // Each view once per round; marks made meanwhile (by a view on itself or on the
        // views inside it) are queued for the next round.
        for (auto& view : ready) {
            if (!view->m_needsLayout)
                continue;
            view->m_needsLayout = false;
            layoutConstrainedSubviews(*view);
            view->layoutSubviews();
        }
    }
    if (hasPendingLayout())
        uiLog("layout pass stopped after %d rounds: views keep asking for layout", maxRounds);
}

} // namespace platform
