/*
 * Drives the toolkit's UI from tests: it finds views in the visible windows, taps and drags them
 * by sending touches to windows, and steps the main run loop's clock. visibleWindows orders
 * windows back to front, and each lookup and touch walks that list in reverse so the topmost
 * window wins. The touch helpers settle first so frames match the latest layout, and they refuse
 * with a readable reason when a finger could not reach the target. They settle again after
 * sending, so tests see the outcome. View-tree dumps can be compared with golden files under
 * tests/golden.
 */
#include "tests/support/ui/UiDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Control.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/TextField.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

using namespace platform;

namespace vesko::test {

namespace {

std::string className(const View& view)
{
    return viewClassName(view);
}

std::string number(double value)
{
    return formatDumpNumber(value);
}

std::string rectText(const Rect& r)
{
    return "(" + number(r.x()) + "," + number(r.y()) + "," + number(r.width()) + "," + number(r.height())
        + ")";
}

// Walks depth-first, visiting a view before its subviews, and with firstOnly it stops at the first
// match. A matching view whose sharedView() is null is not added.
void collect(const View& view, const std::function<bool(const View&)>& predicate,
    std::vector<std::shared_ptr<View>>& out, bool firstOnly)
{
    if (predicate(view)) {
        if (auto shared = std::const_pointer_cast<View>(view.sharedView()))
            out.push_back(std::move(shared));
        if (firstOnly && !out.empty())
            return;
    }
    for (const auto& child : view.subviews()) {
        collect(*child, predicate, out, firstOnly);
        if (firstOnly && !out.empty())
            return;
    }
}

// The chain from `view` up to its window, where some view blocks touches or sight.
std::string whyUntappable(const View& view)
{
    // Only the view itself is checked for being a disabled control; ancestors are checked for
    // being hidden, nearly transparent (alpha under 0.01) or ignoring touches.
    if (auto control = dynamic_cast<const Control*>(&view); control && !control->isEnabled())
        return "is a disabled control";
    // keep holds the current superview alive while the loop walks it through a raw pointer.
    std::shared_ptr<const View> keep;
    for (const View* current = &view; current;) {
        bool self = current == &view;
        if (current->isHidden())
            return self ? "is hidden" : "has a hidden ancestor (" + className(*current) + ")";
        if (current->alpha() < 0.01)
            return self ? "is transparent" : "has a transparent ancestor (" + className(*current) + ")";
        if (!current->isUserInteractionEnabled())
            return self ? "ignores touches"
                        : "has an ancestor that ignores touches (" + className(*current) + ")";
        keep = current->superview();
        current = keep.get();
    }
    // An empty string means nothing was found that blocks the tap.
    return {};
}

} // namespace

std::vector<std::shared_ptr<Window>> UiDriver::visibleWindows()
{
    auto windows = applicationWindows();
    std::erase_if(windows, [](const auto& window) { return window->isHidden(); });
    // Sorts by lower level first, then by older order stamp, so the last window is the one drawn
    // on top; that is why callers iterate in reverse.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        if (a->windowLevel() != b->windowLevel())
            return a->windowLevel() < b->windowLevel();
        return a->orderStamp() < b->orderStamp();
    });
    return windows;
}

void UiDriver::settle()
{
    // Posted tasks run before layout because they may change views, and display follows layout so
    // it draws the new frames.
    RunLoop::main().runPending();
    runLayoutPass();
    runDisplayPass();
}

::testing::AssertionResult UiDriver::touchDownUp(Window& window, Point inWindow)
{
    double now = RunLoop::main().now();
    // Every touch gets a new finger id, so consecutive taps are never seen as one continuing
    // touch.
    TouchInput finger { m_nextFinger++, inWindow };
    // Began and Ended share one timestamp, so the touch takes no time on the virtual clock.
    window.sendTouches(TouchPhase::Began, { &finger, 1 }, now);
    window.sendTouches(TouchPhase::Ended, { &finger, 1 }, now);
    settle();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiDriver::tap(const std::shared_ptr<View>& view)
{
    if (!view)
        return ::testing::AssertionFailure() << "no view to tap";
    settle();
    auto window = view->window();
    if (!window)
        return ::testing::AssertionFailure() << className(*view) << " is not in a window";
    if (std::string why = whyUntappable(*view); !why.empty())
        return ::testing::AssertionFailure() << className(*view) << " " << why;
    // The part of the view visible in its window: its bounds in window coordinates, clipped to the
    // window bounds.
    Rect shown = view->convertRectTo(view->bounds(), nullptr).intersection(window->bounds());
    if (shown.isEmpty())
        return ::testing::AssertionFailure()
            << className(*view) << " " << rectText(frameInWindow(*view)) << " lies outside its window";
    // Taps the centre of that part; a visible rect (10,20,100,40) is tapped at (60,40).
    Point point { shown.x() + shown.width() / 2, shown.y() + shown.height() / 2 };
    auto hit = window->hitTest(point);
    // The hit view may be the target or one of its descendants, such as a button's title label;
    // any other view there covers the target.
    if (!hit || !hit->isDescendantOf(view.get()))
        return ::testing::AssertionFailure()
            << className(*view) << " is covered at " << number(point.x) << "," << number(point.y) << " by "
            << (hit ? className(*hit) : std::string("nothing that takes touches"));
    // Each window above this one, from the topmost down, is asked whether it takes a touch at the
    // same screen point; reaching this window ends the search.
    Point onScreen = window->layer().toSuperlayer(point);
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it == window)
            break;
        auto local = (*it)->layer().fromSuperlayer(onScreen);
        if (local && (*it)->hitTest(*local))
            return ::testing::AssertionFailure() << className(*view) << " is covered by another window";
    }
    return touchDownUp(*window, point);
}

::testing::AssertionResult UiDriver::tapAt(Point screenPoint)
{
    settle();
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto local = (*it)->layer().fromSuperlayer(screenPoint);
        // Only windows that contain the point are considered, and the topmost of them receives the
        // tap.
        if (!local || !(*it)->pointInside(*local))
            continue;
        // A window that contains the point but takes no touch there fails the tap rather than
        // passing it to windows below.
        if (!(*it)->hitTest(*local))
            return ::testing::AssertionFailure()
                << "nothing at " << number(screenPoint.x) << "," << number(screenPoint.y) << " takes touches";
        return touchDownUp(**it, *local);
    }
    return ::testing::AssertionFailure()
        << "no window at " << number(screenPoint.x) << "," << number(screenPoint.y);
}

::testing::AssertionResult UiDriver::drag(Point from, Point to, int steps)
{
    settle();
    // A step count below one becomes one, so Moved is sent at least once.
    steps = std::max(steps, 1);
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto start = (*it)->layer().fromSuperlayer(from);
        auto end = (*it)->layer().fromSuperlayer(to);
        // The window is chosen by the start point alone; the end point only needs to convert into
        // its coordinates.
        if (!start || !end || !(*it)->pointInside(*start))
            continue;
        Window& window = **it;
        double now = RunLoop::main().now();
        TouchInput finger { m_nextFinger++, *start };
        window.sendTouches(TouchPhase::Began, { &finger, 1 }, now);
        for (int i = 1; i <= steps; ++i) {
            // Moved points are evenly spaced and the last one lands on the end: from (0,0) to
            // (100,0) in 4 steps they are at x = 25, 50, 75 and 100.
            double t = static_cast<double>(i) / steps;
            finger.location = { start->x + (end->x - start->x) * t, start->y + (end->y - start->y) * t };
            window.sendTouches(TouchPhase::Moved, { &finger, 1 }, now);
        }
        window.sendTouches(TouchPhase::Ended, { &finger, 1 }, now);
        settle();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no window at " << number(from.x) << "," << number(from.y);
}

std::vector<std::shared_ptr<View>> UiDriver::findAll(
    const std::function<bool(const View&)>& predicate, const View* root) const
{
    std::vector<std::shared_ptr<View>> out;
    if (root) {
        collect(*root, predicate, out, false);
        return out;
    }
    // With no root, matches from the topmost window come first.
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        collect(**it, predicate, out, false);
    return out;
}

std::shared_ptr<View> UiDriver::find(
    const std::function<bool(const View&)>& predicate, const View* root) const
{
    std::vector<std::shared_ptr<View>> out;
    if (root) {
        collect(*root, predicate, out, true);
        return out.empty() ? nullptr : out.front();
    }
    auto windows = visibleWindows();
    // Stops at the first window that holds a match.
    for (auto it = windows.rbegin(); it != windows.rend() && out.empty(); ++it)
        collect(**it, predicate, out, true);
    return out.empty() ? nullptr : out.front();
}

std::shared_ptr<View> UiDriver::findByTag(int tag, const View* root) const
{
    return find([tag](const View& view) { return view.tag() == tag; }, root);
}

std::shared_ptr<View> UiDriver::findByText(const std::string& text, const View* root) const
{
    return find(
        [&text](const View& view) {
            // A button's title label would match as well as its button: the button counts.
            if (dynamic_cast<const Label*>(&view) && dynamic_cast<const Button*>(view.superview().get()))
                return false;
            // Only labels, buttons and text fields can match, and their text must be equal byte
            // for byte.
            bool showsText = dynamic_cast<const Label*>(&view) || dynamic_cast<const Button*>(&view)
                || dynamic_cast<const TextField*>(&view);
            return showsText && textOf(view) == text;
        },
        root);
}

std::string UiDriver::textOf(const View& view)
{
    if (auto label = dynamic_cast<const Label*>(&view))
        return label->text();
    if (auto button = dynamic_cast<const Button*>(&view))
        return button->title();
    if (auto field = dynamic_cast<const TextField*>(&view))
        return field->text();
    return {};
}

std::string UiDriver::imageNameOf(const View& view)
{
    if (auto imageView = dynamic_cast<const ImageView*>(&view))
        return imageView->imageName();
    // A button reports its image first, then its background image; with neither, it falls through
    // to the layer's contents name.
    if (auto button = dynamic_cast<const Button*>(&view)) {
        if (auto image = button->currentImage())
            return image->sourceName();
        if (auto background = button->currentBackgroundImage())
            return background->sourceName();
    }
    return view.layer().contentsName();
}

Rect UiDriver::frameInWindow(const View& view)
{
    // Converting to null gives window coordinates.
    return view.convertRectTo(view.bounds(), nullptr);
}

std::string UiDriver::dump(const View& root)
{
    return dumpViewTree(root);
}

std::string UiDriver::dumpWindows() const
{
    std::string out;
    for (const auto& window : visibleWindows())
        out += dumpViewTree(*window);
    return out;
}

::testing::AssertionResult UiDriver::matchesGolden(const std::string& dump, const std::string& goldenPath)
{
    // Rejects empty paths, absolute paths and paths containing "..", so the file stays under
    // tests/golden.
    if (goldenPath.empty() || goldenPath.front() == '/' || goldenPath.find("..") != std::string::npos)
        return ::testing::AssertionFailure() << "golden path must stay under tests/golden: " << goldenPath;
    std::string path = std::string(VESKO_SOURCE_DIR) + "/tests/golden/" + goldenPath;
    const char* update = std::getenv("VESKO_UPDATE_GOLDEN");
    // With VESKO_UPDATE_GOLDEN=1 the dump is written as the new golden file and the check passes.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << dump;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
            << "no golden file " << path << " (run with VESKO_UPDATE_GOLDEN=1 to write it)";
    std::string expected { std::istreambuf_iterator<char>(in), {} };
    if (expected == dump)
        return ::testing::AssertionSuccess();
    // The first line that differs, to read in the failure.
    size_t line = 1, i = 0;
    // Counts newlines in the common prefix. i ends at the first differing byte, or at the shorter
    // length when one text extends the other. For "a\nb\n" against "a\nc\n", i is 2 and the
    // reported line is 2.
    while (i < expected.size() && i < dump.size() && expected[i] == dump[i]) {
        if (expected[i] == '\n')
            ++line;
        ++i;
    }
    auto lineAt = [](const std::string& text, size_t at) {
        // Searches back from the byte before at, so a newline at at itself is not taken as the
        // line start; at 2 in "a\nb\n" gives "b".
        size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        start = start == std::string::npos ? 0 : start + 1;
        return text.substr(start, text.find('\n', start) - start);
    };
    return ::testing::AssertionFailure()
        << goldenPath << " differs at line " << line << "\n  golden: " << lineAt(expected, i)
        << "\n  actual: " << lineAt(dump, i);
}

void UiDriver::advance(double seconds)
{
    // Moves the main loop's clock forward, then settles so the results show.
    RunLoop::main().advance(seconds);
    settle();
}

bool UiDriver::runUntilIdle(double maxSeconds)
{
    RunLoop& loop = RunLoop::main();
    // A negative or non-finite budget counts as zero, so only work that is already due runs.
    double limit = loop.now() + (std::isfinite(maxSeconds) ? std::max(maxSeconds, 0.0) : 0.0);
    for (;;) {
        settle();
        // Posted work is drained before the clock moves.
        if (loop.hasPosted())
            continue;
        auto due = loop.nextTimerDue();
        // No posted work and no timer left means the loop is idle.
        if (!due)
            return true;
        // When the next timer lies past the budget, the clock stops at the limit and the run
        // reports not idle. With a 1 s budget and timers due at 0.5 s and 2 s, the first is
        // reached, then the clock stops at 1 s and false is returned.
        if (*due > limit) {
            loop.advance(limit - loop.now());
            settle();
            return false;
        }
        // Jumps straight to the next timer's due time; a timer that is already overdue advances
        // the clock by zero.
        loop.advance(std::max(*due - loop.now(), 0.0));
    }
}

} // namespace vesko::test
