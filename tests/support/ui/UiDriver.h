#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/layout/Geometry.h"

namespace platform {
class View;
class Window;
} // namespace platform

namespace vesko::test {

// Acts on the headless view tree as a user would, and reads back what the user would see.
// Works on the application's windows; put the run loop on its virtual clock (SteppedRunLoop)
// for the time operations.
class UiDriver {
public:
    // Taps the middle of the part of `view` that shows in its window: fails, saying why, when
    // the view is not in a visible window, is hidden (or an ancestor is), ignores touches,
    // is a disabled control, or when another view or window covers that point.
    ::testing::AssertionResult tap(const std::shared_ptr<platform::View>& view);
    // Taps a screen point in the front-most visible window that contains it; fails when no
    // window does or no view there takes touches.
    ::testing::AssertionResult tapAt(platform::Point screenPoint);
    // A finger from one screen point to another in `steps` moves, then lifted.
    ::testing::AssertionResult drag(platform::Point from, platform::Point to, int steps = 5);

    // Finding, depth first in subview order through every window (front-most window first),
    // or under `root` when given.
    std::shared_ptr<platform::View> find(const std::function<bool(const platform::View&)>& predicate,
        const platform::View* root = nullptr) const;
    std::vector<std::shared_ptr<platform::View>> findAll(
        const std::function<bool(const platform::View&)>& predicate,
        const platform::View* root = nullptr) const;
    template <typename T>
    std::vector<std::shared_ptr<T>> findAllOf(const platform::View* root = nullptr) const
    {
        std::vector<std::shared_ptr<T>> out;
        for (auto& view :
            findAll([](const platform::View& v) { return dynamic_cast<const T*>(&v) != nullptr; }, root))
            out.push_back(std::dynamic_pointer_cast<T>(view));
        return out;
    }
    std::shared_ptr<platform::View> findByTag(int tag, const platform::View* root = nullptr) const;
    // A label, button or text field showing exactly this text.
    std::shared_ptr<platform::View> findByText(
        const std::string& text, const platform::View* root = nullptr) const;

    // Reading. The text of a label or text field, or a button's current title; the image
    // name of an image view, a button's current image (else background image) or a layer's
    // contents; the frame in the window's coordinates.
    static std::string textOf(const platform::View& view);
    static std::string imageNameOf(const platform::View& view);
    static platform::Rect frameInWindow(const platform::View& view);

    // One line per view: its class, frame (in its superview) and own state, indented by depth.
    // Stable across runs, for golden layout files.
    static std::string dump(const platform::View& root);
    // Every visible window, front-most last.
    std::string dumpWindows() const;
    // Compares a dump with a golden file under tests/golden/ (path relative to it). With
    // VESKO_UPDATE_GOLDEN=1 in the environment the file is written instead, for review.
    static ::testing::AssertionResult matchesGolden(const std::string& dump, const std::string& goldenPath);

    // Time on the virtual clock. Each also runs the layout and display passes.
    void advance(double seconds);
    // Runs posted closures, layout and display, and moves the clock to each timer in turn
    // until nothing is left to run; false when timers were still due after `maxSeconds`
    // (a repeating timer never lets the loop go idle).
    bool runUntilIdle(double maxSeconds = 60);
    // Runs posted closures and the layout and display passes without moving the clock.
    void settle();

    // Windows that are visible, back to front (level, then the order they were shown).
    static std::vector<std::shared_ptr<platform::Window>> visibleWindows();

private:
    ::testing::AssertionResult touchDownUp(platform::Window& window, platform::Point inWindow);
    int64_t m_nextFinger { 1 };
};

} // namespace vesko::test
