/*
 * Tests ScrollView's offset handling: animated offsets that ease out on the test clock,
 * replacement of a running animation, finite-only offsets, and drags clamped to the content. The
 * fixture puts a 375x300 scroll view with 1000-point content into a key window and attaches
 * Journal, which records every scrolled offset and counts drag and animation callbacks. UiDriver
 * advances the clock and synthesises drags, so each test steps through time instead of waiting.
 */
#include "platform/ui/views/ScrollView.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

class Journal : public ScrollViewDelegate {
public:
    // Only the y offset is recorded, since every test here scrolls vertically.
    void scrollViewDidScroll(ScrollView& view) override { offsets.push_back(view.contentOffset().y); }
    void scrollViewWillBeginDragging(ScrollView&) override { ++dragsBegun; }
    void scrollViewDidEndDragging(ScrollView&) override { ++dragsEnded; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++animationsEnded; }

    std::vector<double> offsets;
    int dragsBegun { 0 };
    int dragsEnded { 0 };
    int animationsEnded { 0 };
};

class Scrolling : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
        scroll = std::make_shared<ScrollView>(Rect { 0, 0, 375, 300 });
        scroll->setContentSize({ 375, 1000 });
        scroll->setDelegate(journal);
        window->addSubview(scroll);
    }

    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::shared_ptr<Window> window;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(Scrolling, AnAnimatedOffsetEasesOutOnTheClockAndAReplacementEndsIt)
{
    scroll->setContentOffset({ 0, 300 }, Animated::Yes);
    // An animated set does not move the offset at once; it moves only as the clock advances.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    ui.advance(0.1);
    double early = scroll->contentOffset().y;
    // Ease-out: a third of the time covers more than a third of the way.
    EXPECT_GT(early, 100);
    EXPECT_LT(early, 300);
    ui.advance(0.25);
    // 0.35 seconds in total is enough for the animation to reach 300 and report its end once.
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(journal->animationsEnded, 1);
    EXPECT_FALSE(scroll->isAnimatingScroll());
    ASSERT_GE(journal->offsets.size(), 5u);
    // Every reported offset is strictly greater than the one before, so the animation never
    // overshoots or steps back.
    for (size_t i = 1; i < journal->offsets.size(); ++i)
        EXPECT_GT(journal->offsets[i], journal->offsets[i - 1]);

    // A new offset replaces a running animation, which never reports its end.
    scroll->setContentOffset({ 0, 0 }, Animated::Yes);
    ui.advance(0.05);
    scroll->setContentOffset({ 0, 50 });
    ui.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 50);
    // The plain set at 50 cancelled the running animation, so the end count is still 1 after a
    // full second.
    EXPECT_EQ(journal->animationsEnded, 1);

    // Code may put the offset anywhere finite.
    scroll->setContentOffset({ 0, -40 });
    EXPECT_EQ(scroll->contentOffset().y, -40);
    scroll->setContentOffset({ 0, std::nan("") });
    // A NaN offset is refused and the previous -40 stays.
    EXPECT_EQ(scroll->contentOffset().y, -40);
}

TEST_F(Scrolling, DraggingStaysInsideTheContent)
{
    struct Case {
        const char* what;
        double fromY, toY;
        double expected;
    };
    // With 500 points of content in 300 points of bounds, the offset can range from 0 to 200.
    scroll->setContentSize({ 375, 500 });
    std::vector<Case> cases {
        { "up by 100", 250, 150, 100 },
        { "a short move is no drag", 150, 145, 100 },
        { "beyond the end stops at the content less the bounds", 290, 10, 200 },
        { "back past the start stops at 0", 10, 290, 0 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ui.drag({ 100, c.fromY }, { 100, c.toY })) << c.what;
        EXPECT_EQ(scroll->contentOffset().y, c.expected) << c.what;
    }
    // Three, not four: the 5-point move never became a drag.
    EXPECT_EQ(journal->dragsBegun, 3);
    EXPECT_EQ(journal->dragsEnded, 3);

    // Content that fits does not move.
    scroll->setContentSize({ 375, 200 });
    ASSERT_TRUE(ui.drag({ 100, 250 }, { 100, 50 }));
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

} // namespace
