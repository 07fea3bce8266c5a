/*
 * Checks the view tree's rules: subview order and moving a view between parents, children held
 * strongly and the superview weakly, refused cycles and null subviews, frame, bounds and centre
 * kept in step, point and rect conversion through frame and bounds origins, safe-area insets taken
 * from the screen, and subviews built inside a constructor. Each test inherits UiTest, so it
 * begins and ends with the default device and no windows.
 */
#include <gtest/gtest.h>

#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"

using namespace platform;

namespace {

class ViewTree : public vesko::test::UiTest { };

TEST_F(ViewTree, SubviewsKeepOrderAndMoveBetweenParents)
{
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto child1 = std::make_shared<View>();
    auto child2 = std::make_shared<View>();
    auto child3 = std::make_shared<View>();
    a->addSubview(child1);
    a->addSubview(child2);
    // Index 0 puts child3 in front of the two views added before it, giving child3, child1,
    // child2.
    a->insertSubviewAt(child3, 0);
    EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>> { child3, child1, child2 }));

    // Adding an existing subview again brings it to the front.
    a->addSubview(child3);
    EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>> { child1, child2, child3 }));

    // A view has one superview: adding it elsewhere takes it out of the first.
    b->addSubview(child1);
    // Moving child1 away leaves the remaining two in the order they already had.
    EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>> { child2, child3 }));
    EXPECT_EQ(child1->superview(), b);

    child2->removeFromSuperview();
    EXPECT_EQ(child2->superview(), nullptr);
    EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>> { child3 }));
    child2->removeFromSuperview(); // already detached: nothing happens
}

TEST_F(ViewTree, SuperviewIsWeakAndChildrenAreStrong)
{
    auto parent = std::make_shared<View>();
    std::weak_ptr<View> weakChild;
    {
        auto child = std::make_shared<View>();
        weakChild = child;
        parent->addSubview(child);
    }
    // The parent's subview list is now the only strong reference, and it keeps the child alive
    // after its local pointer goes out of scope.
    ASSERT_FALSE(weakChild.expired());

    // Removal drops the last reference without touching freed memory.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired());

    auto child = std::make_shared<View>();
    {
        auto shortLived = std::make_shared<View>();
        shortLived->addSubview(child);
    }
    // The test still holds the child after shortLived is freed, and its weak superview link reads
    // null instead of pointing at freed memory.
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTree, CyclesAreRefused)
{
    vesko::test::LogCapture log;
    auto outer = std::make_shared<View>();
    auto inner = std::make_shared<View>();
    outer->addSubview(inner);
    // Either add would put a view inside itself, inner through outer here and outer directly
    // below, so both are refused and each logs one line, which gives the count of 2.
    inner->addSubview(outer);
    outer->addSubview(outer);
    EXPECT_EQ(outer->superview(), nullptr);
    EXPECT_TRUE(inner->subviews().empty());
    EXPECT_EQ(log.count("refused to add a view inside itself"), 2u);
    // A null subview is ignored, so outer still has only inner.
    outer->addSubview(nullptr);
    EXPECT_EQ(outer->subviews().size(), 1u);
}

TEST_F(ViewTree, FrameBoundsAndCenterStayConsistent)
{
    vesko::test::LogCapture log;
    auto view = std::make_shared<View>(Rect { 10, 20, 100, 50 });
    EXPECT_EQ(view->bounds(), (Rect { 0, 0, 100, 50 }));
    // The centre is the frame origin plus half the size: 10 + 100/2 = 60 and 20 + 50/2 = 45.
    EXPECT_EQ(view->center(), (Point { 60, 45 }));

    view->setCenter({ 100, 100 });
    // Size 100 x 50 around centre (100, 100) puts the origin at 100 - 50 = 50 and 100 - 25 = 75.
    EXPECT_EQ(view->frame(), (Rect { 50, 75, 100, 50 }));

    // A new bounds size grows around the centre.
    view->setBounds({ 0, 0, 200, 150 });
    // Around the same centre, 200 x 150 gives an origin of 100 - 100 = 0 and 100 - 75 = 25.
    EXPECT_EQ(view->frame(), (Rect { 0, 25, 200, 150 }));

    // Away from the middle, the anchor point goes to the centre: a view standing on its
    // bottom edge.
    auto standing = std::make_shared<View>(Rect { 0, 200, 20, 60 });
    standing->layer().setAnchorPoint({ 0.5, 1 });
    standing->setCenter({ 100, 100 });
    EXPECT_EQ(standing->center(), (Point { 100, 100 }));
    // With anchor (0.5, 1), the centre is the bottom middle: x = 100 - 0.5 * 20 = 90 and y = 100 -
    // 1 * 60 = 40.
    EXPECT_EQ(standing->frame(), (Rect { 90, 40, 20, 60 }));

    view->setFrame({ 0, 0, std::numeric_limits<double>::quiet_NaN(), 1 });
    view->setBounds({ std::numeric_limits<double>::infinity(), 0, 1, 1 });
    // Both the NaN frame and the infinite bounds are rejected, each with one log line, so the
    // frame set above stays.
    EXPECT_EQ(view->frame(), (Rect { 0, 25, 200, 150 }));
    EXPECT_EQ(log.count("not finite"), 2u);
}

TEST_F(ViewTree, ConvertsPointsThroughFramesAndBoundsOrigins)
{
    auto window = Window::create({ 0, 0, 375, 667 });
    auto container = std::make_shared<View>(Rect { 10, 20, 300, 300 });
    auto scrolled = std::make_shared<View>(Rect { 5, 5, 200, 200 });
    scrolled->setBounds({ 0, 30, 200, 200 }); // content moved up by 30
    auto leaf = std::make_shared<View>(Rect { 1, 40, 10, 10 });
    window->addSubview(container);
    container->addSubview(scrolled);
    scrolled->addSubview(leaf);

    // leaf origin: 10 + 5 + 1 = 16, 20 + 5 - 30 + 40 = 35 in the window.
    EXPECT_EQ(leaf->convertPointTo({ 0, 0 }, nullptr), (Point { 16, 35 }));
    EXPECT_EQ(leaf->convertPointFrom({ 16, 35 }, nullptr), (Point { 0, 0 }));
    // Within container, leaf's (2, 3) moves by scrolled's origin (5, 5) less its bounds origin (0,
    // 30), plus leaf's origin (1, 40): 5 + 1 + 2 = 8 and 5 - 30 + 40 + 3 = 18.
    EXPECT_EQ(leaf->convertPointTo({ 2, 3 }, container.get()), (Point { 8, 18 }));
    EXPECT_EQ(container->convertPointTo({ 8, 18 }, leaf.get()), (Point { 2, 3 }));
    EXPECT_EQ(leaf->convertRectTo({ 0, 0, 10, 10 }, window.get()), (Rect { 16, 35, 10, 10 }));
    EXPECT_EQ(window->convertRectFrom({ 0, 0, 10, 10 }, leaf.get()), (Rect { 16, 35, 10, 10 }));

    // Views of two windows convert through the screen.
    auto other = Window::create({ 100, 200, 100, 100 });
    auto inOther = std::make_shared<View>(Rect { 10, 10, 5, 5 });
    other->addSubview(inOther);
    // inOther sits at 100 + 10 = 110 and 200 + 10 = 210 on the screen, and leaf's window is at the
    // screen origin, so leaf gets 110 - 16 = 94 and 210 - 35 = 175.
    EXPECT_EQ(inOther->convertPointTo({ 0, 0 }, leaf.get()), (Point { 100 + 10 - 16, 200 + 10 - 35 }));
}

TEST_F(ViewTree, SafeAreaInsetsAreTheScreenEdgesAViewOverlaps)
{
    // A top inset of 44 and a bottom inset of 34, for portrait only.
    Screen::main().setSafeAreaInsets(InterfaceOrientation::Portrait, { 44, 0, 34, 0 });
    auto window = Window::create();
    auto full = std::make_shared<View>(window->bounds());
    auto middle = std::make_shared<View>(Rect { 0, 100, 375, 100 });
    auto nearTop = std::make_shared<View>(Rect { 0, 30, 375, 100 });
    window->addSubview(full);
    window->addSubview(middle);
    window->addSubview(nearTop);

    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));
    EXPECT_EQ(full->safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));
    EXPECT_EQ(middle->safeAreaInsets(), (EdgeInsets {}));
    // nearTop's top edge at 30 lies 14 inside the 44-point top inset, and its bottom at 130 is far
    // from the bottom inset, so only the top is non-zero.
    EXPECT_EQ(nearTop->safeAreaInsets(), (EdgeInsets { 14, 0, 0, 0 }));
    // The view has the window's size but is not in a window, so no screen edge applies to it.
    EXPECT_EQ(std::make_shared<View>(window->bounds())->safeAreaInsets(), (EdgeInsets {}));

    // A controller's view takes its insets from the screen once it fills a window.
    auto controller = std::make_shared<ViewController>();
    window->setRootViewController(controller);
    EXPECT_EQ(controller->view()->safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));
}

} // namespace

namespace {

// A bar that builds its parts in its constructor, before a shared pointer owns it, as the
// screens' widgets do.
class ProgressBar : public View {
public:
    explicit ProgressBar(const Rect& frame)
        : View(frame)
        , border(std::make_shared<View>(Rect { { 0, 0 }, frame.size }))
        , fill(std::make_shared<View>())
        , caption(std::make_shared<Label>(Rect { 0, 0, 50, 10 }))
    {
        addSubview(border);
        border->addSubview(fill);
        addSubview(caption);
        caption->setText("50%");
    }
    // It counts calls in place of laying out, so the test can check that one layout pass reaches a
    // view that was marked while it was being built.
    void layoutSubviews() override { ++layouts; }

    std::shared_ptr<View> border;
    std::shared_ptr<View> fill;
    std::shared_ptr<Label> caption;
    int layouts { 0 };
};

TEST_F(ViewTree, ViewsMayBuildTheirSubviewsInTheirConstructor)
{
    auto bar = std::make_shared<ProgressBar>(Rect { 10, 10, 200, 20 });
    EXPECT_EQ(bar->border->superview(), bar);
    EXPECT_EQ(bar->fill->window(), nullptr);
    // Outside a window, the bar's own origin (10, 10) is not counted, so (1, 1) comes back
    // unchanged.
    EXPECT_EQ(bar->fill->convertPointTo({ 1, 1 }, nullptr), (Point { 1, 1 }));

    // Marks made while it was being built are honoured once it joins a window.
    auto window = Window::create({ 0, 0, 375, 667 });
    window->addSubview(bar);
    runLayoutPass();
    runDisplayPass();
    EXPECT_EQ(bar->layouts, 1);
    EXPECT_TRUE(bar->caption->drawnRect());
    // In a window at the origin, the bar's frame now counts: 10 + 0 + 1 = 11 on each axis.
    EXPECT_EQ(bar->fill->convertPointTo({ 1, 1 }, nullptr), (Point { 11, 11 }));

    // Subviews that outlive their superview are left without one.
    auto fill = bar->fill;
    bar->removeFromSuperview();
    bar.reset();
    // The local fill outlives the bar, and its weak superview link reads null once the bar is
    // freed.
    EXPECT_EQ(fill->superview(), nullptr);
    fill.reset();
}

} // namespace
