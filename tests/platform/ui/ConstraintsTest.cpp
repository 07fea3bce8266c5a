/*
 * Tests layout rules made with makeConstraints and applied by the layout pass that ui.settle runs.
 * The fixture window holds a container, which contains a sibling and the subject, and a side panel
 * that contains a far view; an outsider view is never added to the tree. The cases check how one
 * axis is solved from edges, sizes and centres, and how rules follow other views, including views
 * in other branches. They also check when a rule is dropped or a value clamped, with a log line
 * each time. Further tests cover intrinsic label sizes, rules made before a view has a parent, and
 * a rule cycle.
 */
#include "platform/ui/layout/Constraints.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;
using A = platform::LayoutAttribute;

namespace {

// A window with two branches: a container (where the subject lives, next to a sibling) and a
// side panel with a view far away in the tree.
class Rules : public vesko::test::UiTest {
protected:
    // Geometry used by the cases: the container is 400×300 at (100, 50) in the window, the sibling
    // is at (10, 20, 50, 60), and the far view is at window position (510, 100).
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create({ 0, 0, 800, 400 });
        window->makeKeyAndVisible();
        container = std::make_shared<View>(Rect { 100, 50, 400, 300 });
        window->addSubview(container);
        sibling = std::make_shared<View>(Rect { 10, 20, 50, 60 });
        container->addSubview(sibling);
        side = std::make_shared<View>(Rect { 500, 0, 300, 400 });
        window->addSubview(side);
        far = std::make_shared<View>(Rect { 10, 100, 50, 50 });
        side->addSubview(far);
        subject = std::make_shared<View>(Rect { 7, 7, 33, 44 });
        container->addSubview(subject);
    }

    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> container, sibling, side, far, subject;
    std::shared_ptr<View> outsider = std::make_shared<View>(Rect { 50, 50, 5, 5 });
};

// Numeric constants count from the container's matching attribute, so right −10 is 10 in from its
// right edge and centerX −100 is 100 left of its centre. The subject starts at (7, 7, 33, 44).
TEST_F(Rules, TheSolverPlacesEachAxisDeterministically)
{
    struct Case {
        const char* what;
        std::function<void(ConstraintMaker&)> rules;
        Rect expected;
        const char* logged;
    };
    std::vector<Case> cases {
        { "two edges beat an explicit size",
            [this](ConstraintMaker& make) {
                // The width is 400−20−30=350. The explicit 999 is dropped, and that is logged.
                make.left().equalTo(container, 20);
                make.right().equalTo(container, -30);
                make.width().equalTo(999);
                make.top().equalTo(5);
                make.height().equalTo(10);
            },
            { 20, 5, 350, 10 }, "two edges and a width over-determine it; the width gives way" },
        { "a size and one edge place the view",
            [this](ConstraintMaker& make) {
                // x=400−10−100=290 and y=300−10−100=190.
                make.right().bottom().equalTo(container, -10);
                make.size().equalTo(100);
            },
            { 290, 190, 100, 100 }, nullptr },
        { "a centre and a size",
            [this](ConstraintMaker& make) {
                // x=(400−100)/2=150 and y=(300−50)/2=125.
                make.center().equalTo(container);
                make.width().equalTo(100);
                make.height().equalTo(50);
            },
            { 150, 125, 100, 50 }, nullptr },
        { "an edge and a centre give the size",
            [](ConstraintMaker& make) {
                make.left().equalTo(0);
                // The centre is at 200−100=100 with the left edge at 0, so the width is 2×100=200.
                make.centerX().equalTo(-100);
                make.height().equalTo(1);
            },
            { 0, 0, 200, 1 }, nullptr },
        { "an unconstrained position is 0", [](ConstraintMaker& make) { make.size().equalTo(40); },
            { 0, 0, 40, 40 }, nullptr },
        { "a plain view without a size rule keeps its size",
            [](ConstraintMaker& make) { make.left().equalTo(10); }, { 10, 0, 33, 44 }, nullptr },
        { "an edge follows a sibling's edge",
            [this](ConstraintMaker& make) {
                // The sibling's bottom is 20+60=80, so top=85; its right edge is 10+50=60.
                make.top().equalTo(anchor(sibling, A::Bottom), 5);
                make.left().equalTo(anchor(sibling, A::Right));
            },
            { 60, 85, 33, 44 }, nullptr },
        { "a size follows another view's size of the other axis",
            [this](ConstraintMaker& make) { make.width().equalTo(anchor(sibling, A::Height), -20); },
            { 0, 0, 40, 44 }, nullptr },
        { "a view in another branch is measured through the common ancestor",
            [this](ConstraintMaker& make) {
                // Converted through the window, x=510−100=410, and the far view's bottom of 150,
                // less 50, plus 1, gives y=101.
                make.left().equalTo(far);
                make.top().equalTo(anchor(far, A::Bottom), 1);
            },
            // The far view is at (510, 100) in the window, the container at (100, 50).
            { 410, 101, 33, 44 }, nullptr },
        { "the latest rule for an attribute wins",
            [](ConstraintMaker& make) {
                make.left().equalTo(10);
                // The second left rule replaces the first, so x is 20, not 10.
                make.left().width().equalTo(20);
            },
            { 20, 0, 20, 44 }, nullptr },
        { "crossed edges give no size",
            [this](ConstraintMaker& make) {
                make.left().equalTo(container, 300);
                // The left edge is at 300 and the right at 400−300=100, which gives −200; the
                // width is clamped to 0.
                make.right().equalTo(container, -300);
            },
            { 300, 0, 0, 44 }, "its rules give a negative width; it is 0" },
        { "a view outside the tree cannot be followed",
            [this](ConstraintMaker& make) { make.left().equalTo(outsider, 10); }, { 0, 0, 33, 44 },
            "follows View, which has no common ancestor with it; rule dropped" },
        { "nor can a view that is gone",
            [](ConstraintMaker& make) {
                // The test holds this view only as a temporary, so by the layout pass it is gone.
                make.left().equalTo(std::make_shared<View>(Rect { 50, 50, 5, 5 }), 10);
            },
            { 0, 0, 33, 44 }, "left follows a view that is gone; rule dropped" },
    };
    for (auto& c : cases) {
        // Each case starts from a freshly built tree and its own log capture, so earlier cases
        // leave no rules behind.
        SetUp();
        vesko::test::LogCapture log;
        makeConstraints(subject, c.rules);
        ui.settle();
        EXPECT_EQ(subject->frame(), c.expected) << c.what;
        if (c.logged) {
            EXPECT_EQ(log.count(c.logged), 1u) << c.what;
        } else {
            // On failure, this prints the first unexpected log line.
            EXPECT_TRUE(log.lines().empty()) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        }
        // Solving again changes nothing and logs nothing more.
        container->setNeedsLayout();
        ui.settle();
        EXPECT_EQ(subject->frame(), c.expected) << c.what;
        // Solving a second time adds no log line, so one line at most remains.
        EXPECT_LE(log.lines().size(), 1u) << c.what;
        TearDown();
    }
}

// Labels without a size rule take their size from sizeThatFits, and the info label wraps at the
// width its edges give it.
TEST_F(Rules, AnAxisWithoutASizeTakesTheIntrinsicSize)
{
    auto title = std::make_shared<Label>();
    title->setText("限时礼包");
    auto info = std::make_shared<Label>();
    info->setNumberOfLines(0);
    info->setText("a long description that wraps over more than one line of the info label");
    container->addSubview(title);
    container->addSubview(info);
    auto list = std::make_shared<View>();
    container->addSubview(list);
    makeConstraints(title, [](ConstraintMaker& make) { make.top().left().equalTo(10); });
    makeConstraints(info, [&](ConstraintMaker& make) {
        make.top().equalTo(anchor(title, A::Bottom), 10);
        make.left().equalTo(10);
        make.right().equalTo(-10);
    });
    makeConstraints(list, [&](ConstraintMaker& make) {
        make.top().equalTo(anchor(info, A::Bottom), 5);
        make.left().right().equalTo(container);
        make.bottom().equalTo(-10);
    });
    ui.settle();
    Size titleSize = title->sizeThatFits({});
    EXPECT_EQ(title->frame(), (Rect { { 10, 10 }, titleSize }));
    // The width is 400−10−10=380, the same width the label gets from its left and right rules.
    Size infoSize = info->sizeThatFits({ 380, 0 });
    EXPECT_GT(infoSize.height, titleSize.height) << "the info label wraps at its width";
    EXPECT_EQ(info->frame().width(), 380);
    // The info label is placed below the title: 10 + the title's height + 10.
    EXPECT_DOUBLE_EQ(info->frame().y(), 20 + titleSize.height);
    EXPECT_DOUBLE_EQ(info->frame().height(), infoSize.height);
    EXPECT_DOUBLE_EQ(list->frame().y(), info->frame().maxY() + 5);
    // A bottom rule of −10 puts the list's bottom at 300−10.
    EXPECT_DOUBLE_EQ(list->frame().maxY(), 290);

    // New text moves what follows the label.
    info->setText("short");
    ui.settle();
    EXPECT_DOUBLE_EQ(info->frame().height(), title->frame().height());
    EXPECT_DOUBLE_EQ(list->frame().y(), info->frame().maxY() + 5);
    // Settling left no layout pass queued.
    EXPECT_FALSE(hasPendingLayout());
}

TEST_F(Rules, RulesMadeBeforeAParentExistsApplyWhenTheViewJoins)
{
    auto late = std::make_shared<View>(Rect { 1, 2, 3, 4 });
    makeConstraints(late, [&](ConstraintMaker& make) {
        make.left().equalTo(anchor(sibling, A::Right), 10);
        make.width().equalTo(sibling);
    });
    ui.settle();
    // The view is in no tree yet, so settling leaves its frame as set.
    EXPECT_EQ(late->frame(), (Rect { 1, 2, 3, 4 }));
    container->addSubview(late);
    ui.settle();
    // x is the sibling's right edge of 60, plus 10; the width is the sibling's 50; y falls back to
    // 0, and the height of 4 is kept.
    EXPECT_EQ(late->frame(), (Rect { 70, 0, 50, 4 }));
    EXPECT_EQ(sibling->frame(), (Rect { 10, 20, 50, 60 })) << "a view without rules keeps its frame";

    // A followed view that moves by its own rules brings its followers along.
    makeConstraints(sibling, [](ConstraintMaker& make) {
        make.left().equalTo(100);
        make.width().equalTo(20);
    });
    ui.settle();
    // The sibling's right edge is now 100+20=120, so late moves to 130 and takes the width 20.
    EXPECT_EQ(late->frame(), (Rect { 130, 0, 20, 4 }));
    // So does a container that changes size.
    makeConstraints(sibling, [](ConstraintMaker& make) { make.right().equalTo(0); });
    container->setFrame({ 100, 50, 200, 300 });
    ui.settle();
    EXPECT_EQ(sibling->frame().maxX(), 200);
    // The container is now 200 wide, so the sibling's right edge is at 200 and late follows at
    // 200+10.
    EXPECT_EQ(late->frame().x(), 210);

    // And a followed view in another branch.
    makeConstraints(far, [](ConstraintMaker& make) { make.left().equalTo(20); });
    makeConstraints(subject, [&](ConstraintMaker& make) { make.left().equalTo(far); });
    ui.settle();
    // The far view's x of 20 plus the side panel's 500 gives 520 in the window, which is 420 in
    // the container.
    EXPECT_EQ(subject->frame().x(), 420);
    makeConstraints(far, [](ConstraintMaker& make) { make.left().equalTo(40); });
    ui.settle();
    // Moving the far view to 40 moves the subject to 440.
    EXPECT_EQ(subject->frame().x(), 440);
}

TEST_F(Rules, ACycleIsBrokenAndLoggedOnce)
{
    vesko::test::LogCapture log;
    makeConstraints(subject, [&](ConstraintMaker& make) { make.width().equalTo(sibling); });
    // The subject's width follows the sibling's, which follows the subject's plus 1, so the rules
    // form a cycle.
    makeConstraints(sibling, [&](ConstraintMaker& make) { make.width().equalTo(subject, 1); });
    ui.settle();
    container->setNeedsLayout();
    ui.settle();
    // The cycle is logged once, even across two layout passes.
    EXPECT_EQ(log.count("which follows it back"), 1u);
    // One of the two keeps its own size, the other follows it.
    EXPECT_EQ(std::abs(subject->frame().width() - sibling->frame().width()), 1);
    EXPECT_FALSE(hasPendingLayout());
}

} // namespace
