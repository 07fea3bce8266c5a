/*
 * Tests touch delivery inside a window: hit testing, which view receives each phase, how one
 * event's fingers are grouped, and how unhandled touches climb the responder chain. RecordingView
 * logs each delivery with touch identifiers, positions in its own coordinates and the event
 * timestamp, and either keeps the touch or forwards it to View's handler. The Touches fixture
 * makes a key window for each test and feeds it raw phases through send, so each test builds
 * views, sends phases and then checks deliveries, active touches, button state or captured log
 * lines.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"

using namespace platform;

namespace {

// Records what reaches it, and optionally keeps touches from going further up.
class RecordingView : public View {
public:
    struct Delivery {
        std::string phase;
        std::vector<int64_t> ids;
        std::vector<Point> locations;
        double timestamp;
    };

    // With handles false every phase also goes to View's own handler, which the tests expect to
    // pass it up the chain.
    explicit RecordingView(const Rect& frame, bool handles = true)
        : View(frame)
        , m_handles(handles)
    {
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        record("began", touches, event);
        if (!m_handles)
            View::touchesBegan(touches, event);
    }
    void touchesMoved(const TouchSet& touches, const Event& event) override
    {
        record("moved", touches, event);
        if (!m_handles)
            View::touchesMoved(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override
    {
        record("ended", touches, event);
        if (!m_handles)
            View::touchesEnded(touches, event);
    }
    void touchesCancelled(const TouchSet& touches, const Event& event) override
    {
        record("cancelled", touches, event);
        if (!m_handles)
            View::touchesCancelled(touches, event);
    }

    std::vector<Delivery> deliveries;

private:
    // Locations are converted into this view, so the same touch reads differently in each
    // responder that records it.
    void record(const char* phase, const TouchSet& touches, const Event& event)
    {
        Delivery delivery { phase, {}, {}, event.timestamp };
        for (const auto& touch : touches) {
            delivery.ids.push_back(touch->identifier());
            delivery.locations.push_back(touch->locationInView(this));
        }
        deliveries.push_back(std::move(delivery));
    }

    bool m_handles;
};

class Touches : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
    }

    // The timestamp defaults to 1 for tests that do not check it.
    void send(TouchPhase phase, std::vector<TouchInput> touches, double timestamp = 1)
    {
        window->sendTouches(phase, touches, timestamp);
    }

    std::shared_ptr<Window> window;
};

TEST_F(Touches, HitTestFindsTheDeepestVisibleInteractiveView)
{
    auto back = std::make_shared<View>(Rect { 0, 0, 200, 200 });
    auto front = std::make_shared<View>(Rect { 50, 50, 100, 100 });
    auto inner = std::make_shared<View>(Rect { 10, 10, 20, 20 });
    window->addSubview(back);
    window->addSubview(front);
    front->addSubview(inner);

    struct Case {
        const char* what;
        std::function<void()> change;
        Point point;
        std::shared_ptr<View> expected;
    };
    // front spans window 50..150, and inner, at 10..30 inside front, spans 60..80; so 65,65 hits
    // inner, 80,80 is inner's excluded far edge and lands on front, and 100,100 is front beside
    // inner.
    std::vector<Case> cases {
        { "front-most subview first", [] {}, { 65, 65 }, inner },
        { "parent where no child is", [] {}, { 100, 100 }, front },
        { "far edge is outside", [] {}, { 80, 80 }, front },
        { "behind the front view", [] {}, { 10, 10 }, back },
        { "outside every subview", [] {}, { 300, 300 }, window },
        { "hidden view and its subtree are skipped", [&] { front->setHidden(true); }, { 65, 65 }, back },
        { "disabled view and its subtree are skipped", [&] { front->setUserInteractionEnabled(false); },
            { 65, 65 }, back },
        { "transparent view is skipped", [&] { front->setAlpha(0.005); }, { 65, 65 }, back },
        { "disabled leaf leaves its parent", [&] { inner->setUserInteractionEnabled(false); }, { 65, 65 },
            front },
        { "labels ignore touches",
            [&] {
                // The label covers all of front, yet taking no touches it leaves 95,95 to front.
                front->addSubview(std::make_shared<Label>(Rect { 0, 0, 100, 100 }));
            },
            { 95, 95 }, front },
        { "outside the window", [] {}, { -1, 10 }, nullptr },
    };
    for (auto& c : cases) {
        // Each case's change persists, so the settings a change may alter are reset first.
        front->setHidden(false);
        front->setUserInteractionEnabled(true);
        front->setAlpha(1);
        inner->setUserInteractionEnabled(true);
        c.change();
        EXPECT_EQ(window->hitTest(c.point), c.expected) << c.what;
    }
}

TEST_F(Touches, PhasesGoToTheViewTheFingerBeganOn)
{
    auto target = std::make_shared<RecordingView>(Rect { 100, 100, 50, 50 });
    auto other = std::make_shared<RecordingView>(Rect { 0, 0, 50, 50 });
    window->addSubview(target);
    window->addSubview(other);

    // Began at 110,120 is 10,20 inside target, whose origin is 100,100.
    send(TouchPhase::Began, { { 7, { 110, 120 } } }, 1.0);
    // The finger moves over another view: the first view still gets it, in its coordinates.
    send(TouchPhase::Moved, { { 7, { 10, 10 } } }, 1.5);
    send(TouchPhase::Ended, { { 7, { 20, 20 } } }, 2.0);

    ASSERT_EQ(target->deliveries.size(), 3u);
    EXPECT_TRUE(other->deliveries.empty());
    EXPECT_EQ(target->deliveries[0].phase, "began");
    EXPECT_EQ(target->deliveries[0].ids, std::vector<int64_t> { 7 });
    EXPECT_EQ(target->deliveries[0].locations[0], (Point { 10, 20 }));
    EXPECT_EQ(target->deliveries[1].phase, "moved");
    // The move to 10,10 lies over other, but target still gets it: 10 - 100 = -90 on each axis.
    EXPECT_EQ(target->deliveries[1].locations[0], (Point { -90, -90 }));
    EXPECT_EQ(target->deliveries[1].timestamp, 1.5);
    EXPECT_EQ(target->deliveries[2].phase, "ended");
    // Ending the finger removes it from the window's active touches.
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST_F(Touches, FingersOfOneEventAreGroupedByView)
{
    auto left = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    auto right = std::make_shared<RecordingView>(Rect { 200, 0, 100, 100 });
    // Only left accepts several fingers, so it takes fingers 1 and 3 in a single delivery while
    // right gets finger 2.
    left->setMultipleTouchEnabled(true);
    window->addSubview(left);
    window->addSubview(right);

    send(TouchPhase::Began, { { 1, { 10, 10 } }, { 2, { 210, 10 } }, { 3, { 20, 20 } } });
    ASSERT_EQ(left->deliveries.size(), 1u);
    EXPECT_EQ(left->deliveries[0].ids, (std::vector<int64_t> { 1, 3 }));
    ASSERT_EQ(right->deliveries.size(), 1u);
    EXPECT_EQ(right->deliveries[0].ids, std::vector<int64_t> { 2 });
    EXPECT_EQ(window->activeTouches().size(), 3u);

    // Cancelling one finger leaves the other two active.
    send(TouchPhase::Cancelled, { { 3, { 20, 20 } } });
    EXPECT_EQ(left->deliveries.back().phase, "cancelled");
    EXPECT_EQ(window->activeTouches().size(), 2u);
}

TEST_F(Touches, ASingleTouchViewDropsFurtherFingersQuietly)
{
    vesko::test::LogCapture log;
    auto view = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    window->addSubview(view);

    send(TouchPhase::Began, { { 1, { 10, 10 } } });
    // Finger 2 lands on a view already tracking finger 1 without multiple touch, so it and its
    // later phases are dropped, with no log line.
    send(TouchPhase::Began, { { 2, { 20, 20 } } });
    send(TouchPhase::Moved, { { 2, { 25, 25 } } });
    send(TouchPhase::Ended, { { 2, { 25, 25 } } });
    ASSERT_EQ(view->deliveries.size(), 1u);
    EXPECT_EQ(view->deliveries[0].ids, std::vector<int64_t> { 1 });
    EXPECT_TRUE(log.lines().empty());

    // Once the first finger is up, a new one is accepted again.
    send(TouchPhase::Ended, { { 1, { 10, 10 } } });
    // Identifier 2 is reused after its earlier finger ended, and the view now accepts it as its
    // only finger.
    send(TouchPhase::Began, { { 2, { 20, 20 } } });
    EXPECT_EQ(view->deliveries.back().ids, std::vector<int64_t> { 2 });
}

TEST_F(Touches, InconsistentIdentifiersAreLoggedAndSkipped)
{
    vesko::test::LogCapture log;
    auto view = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    view->setMultipleTouchEnabled(true);
    window->addSubview(view);

    // A move for a finger never begun and a second began for finger 1 are both logged and
    // delivered to nobody; only the first began reaches the view.
    send(TouchPhase::Moved, { { 9, { 10, 10 } } });
    send(TouchPhase::Began, { { 1, { 10, 10 } } });
    send(TouchPhase::Began, { { 1, { 30, 30 } } });
    EXPECT_EQ(view->deliveries.size(), 1u);
    EXPECT_TRUE(log.contains("touch 9 moved without having begun"));
    EXPECT_TRUE(log.contains("touch 1 began while already down"));
}

TEST_F(Touches, UnhandledTouchesClimbThroughControllerToSuperviews)
{
    class RecordingController : public ViewController {
    public:
        void touchesBegan(const TouchSet& touches, const Event& event) override
        {
            ++began;
            // Calling the base lets the touch continue up the chain to outer.
            ViewController::touchesBegan(touches, event);
        }
        int began = 0;
    };
    auto controller = std::make_shared<RecordingController>();
    auto outer = std::make_shared<RecordingView>(Rect { 0, 0, 375, 667 });
    window->addSubview(outer);
    // Neither controllerView nor leaf keeps the touch, so it goes to leaf, controllerView, the
    // controller and then outer, which keeps it.
    auto controllerView = std::make_shared<RecordingView>(Rect { 0, 0, 200, 200 }, false);
    controller->setView(controllerView);
    outer->addSubview(controllerView);
    auto leaf = std::make_shared<RecordingView>(Rect { 0, 0, 50, 50 }, false);
    controllerView->addSubview(leaf);

    send(TouchPhase::Began, { { 1, { 10, 10 } } });
    EXPECT_EQ(leaf->deliveries.size(), 1u);
    EXPECT_EQ(controllerView->deliveries.size(), 1u);
    EXPECT_EQ(controller->began, 1);
    ASSERT_EQ(outer->deliveries.size(), 1u);
    // Each responder reads the same touch in its own coordinates.
    EXPECT_EQ(outer->deliveries[0].locations[0], (Point { 10, 10 }));
}

TEST_F(Touches, ATouchOutlivesItsViewSafely)
{
    auto view = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    window->addSubview(view);
    send(TouchPhase::Began, { { 1, { 10, 10 } } });
    std::weak_ptr<RecordingView> weak = view;
    // Removing it and dropping the last strong reference destroys the view while finger 1 is still
    // down.
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(weak.expired());
    // Later phases for that finger have no view to reach, and ending it still clears the active
    // touch.
    send(TouchPhase::Moved, { { 1, { 12, 12 } } });
    send(TouchPhase::Ended, { { 1, { 12, 12 } } });
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST_F(Touches, ButtonsRunTheirActionWhenTheFingerLiftsInside)
{
    auto button = std::make_shared<Button>(Rect { 100, 100, 80, 40 });
    button->setTitle("JSConsole");
    int taps = 0;
    button->setTapAction([&taps] { ++taps; });
    window->addSubview(button);

    // The title label does not take the touch from its button.
    send(TouchPhase::Began, { { 1, { 120, 110 } } });
    // 120,110 falls on the title label inside the button, yet the button is the one highlighted.
    EXPECT_TRUE(button->isHighlighted());
    send(TouchPhase::Ended, { { 1, { 130, 115 } } });
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());

    // Lifting outside does not tap.
    send(TouchPhase::Began, { { 2, { 120, 110 } } });
    // Moving to 300,300, outside the button, clears the highlight.
    send(TouchPhase::Moved, { { 2, { 300, 300 } } });
    EXPECT_FALSE(button->isHighlighted());
    send(TouchPhase::Ended, { { 2, { 300, 300 } } });
    EXPECT_EQ(taps, 1);

    // A cancelled finger does not tap.
    send(TouchPhase::Began, { { 3, { 120, 110 } } });
    send(TouchPhase::Cancelled, { { 3, { 120, 110 } } });
    EXPECT_EQ(taps, 1);

    // tap() runs the action without any touches and returns true when the button can be tapped.
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(taps, 2);
}

TEST_F(Touches, DisabledOrHiddenButtonsDoNotTap)
{
    auto behind = std::make_shared<RecordingView>(Rect { 0, 0, 375, 667 });
    window->addSubview(behind);
    auto button = std::make_shared<Button>(Rect { 100, 100, 80, 40 });
    int taps = 0;
    button->setTapAction([&taps] { ++taps; });
    behind->addSubview(button);

    button->setEnabled(false);
    send(TouchPhase::Began, { { 1, { 120, 110 } } });
    send(TouchPhase::Ended, { { 1, { 120, 110 } } });
    // tap() refuses a disabled button and returns false.
    EXPECT_FALSE(button->tap());
    EXPECT_EQ(taps, 0);
    // The disabled button passes the finger to its superview.
    ASSERT_EQ(behind->deliveries.size(), 2u);

    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_FALSE(button->tap());
    EXPECT_EQ(taps, 0);
}

TEST_F(Touches, AnActionMayRemoveItsButton)
{
    auto button = std::make_shared<Button>(Rect { 0, 0, 80, 40 });
    std::weak_ptr<Button> weak = button;
    // Captures a weak pointer so the action does not keep its own button alive.
    button->setTapAction([weak] {
        if (auto self = weak.lock())
            self->removeFromSuperview();
    });
    window->addSubview(button);
    // After this only the window holds the button, so removing it in its action destroys it during
    // its own tap.
    button.reset();
    send(TouchPhase::Began, { { 1, { 10, 10 } } });
    send(TouchPhase::Ended, { { 1, { 10, 10 } } });
    EXPECT_TRUE(weak.expired());
}

} // namespace
