/*
 * Checks which single handler a tap reaches on a small screen tree, where gesture recognisers,
 * controls and plain views compete and each case asserts the one name recorded in fired. The Taps
 * fixture rebuilds the window, panel, decoration, cell, cell image and button in SetUp, and every
 * recogniser it hands out appends its name when its gesture ends. Taps go through UiDriver, either
 * at a window point with tapAt or at a view with tap, whose result carries a refusal message.
 * Later tests cover touches cancelled by recognisers, pans, transformed views and a list that
 * selects rows from touches passed up to it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

// A screen as the store screens build them: a panel with a tap recogniser that closes it,
// a decorative image over it, a cell whose image has its own recogniser, and buttons.
class Taps : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // SetUp is called again for every table case, so fired is emptied here; otherwise each
        // case would also see the names left by earlier ones.
        fired.clear();
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
        panel = std::make_shared<View>(Rect { 0, 0, 375, 667 });
        window->addSubview(panel);
        panel->addGestureRecognizer(recognizer("panel"));

        // Not made interactive, so hit testing passes over it and a tap at 50,50 reaches the
        // panel's recogniser.
        decoration = std::make_shared<ImageView>(Rect { 20, 20, 100, 100 });
        panel->addSubview(decoration);

        cell = std::make_shared<View>(Rect { 0, 200, 375, 100 });
        panel->addSubview(cell);
        cellImage = std::make_shared<ImageView>(Rect { 10, 10, 80, 80 });
        // Turned on here because image views in this file otherwise take no touches, as the
        // decoration and the list's row images show.
        cellImage->setUserInteractionEnabled(true);
        cellImage->addGestureRecognizer(recognizer("cell image"));
        cell->addSubview(cellImage);

        button = std::make_shared<Button>(Rect { 200, 20, 100, 40 });
        // Fires on TouchUpInside, so a tap on the button records "button" only if the panel's
        // recogniser yields the touch.
        button->addTarget(
            this, "buy", ControlEvents::TouchUpInside, [this](Control&) { fired.push_back("button"); });
        panel->addSubview(button);
    }

    std::shared_ptr<TapGestureRecognizer> recognizer(std::string name)
    {
        return std::make_shared<TapGestureRecognizer>([this, name](GestureRecognizer& r) {
            // Only the Ended state records, so one recognised tap adds one name even if the
            // callback also sees earlier states.
            if (r.state() == GestureState::Ended)
                fired.push_back(name);
        });
    }

    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> panel;
    std::shared_ptr<ImageView> decoration;
    std::shared_ptr<View> cell;
    std::shared_ptr<ImageView> cellImage;
    std::shared_ptr<Button> button;
    std::vector<std::string> fired;
};

TEST_F(Taps, EachTapReachesOneHandler)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        Point point;
        std::string expected;
    };
    // In window points the decoration spans x 20..120, y 20..120, the cell image x 10..90, y
    // 210..290, and the button x 200..300, y 20..60; so 40,240 lands on the cell image, 200,250 on
    // the cell beside it and 250,40 on the button.
    std::vector<Case> cases {
        { "a non-interactive image lets the tap fall through to the panel", [] {}, { 50, 50 }, "panel" },
        { "the cell image's recogniser beats the panel's", [] {}, { 40, 240 }, "cell image" },
        { "the cell outside its image: the panel", [] {}, { 200, 250 }, "panel" },
        { "an enabled button takes the tap from the panel's recogniser", [] {}, { 250, 40 }, "button" },
        { "a disabled button leaves the tap to the panel", [this] { button->setEnabled(false); }, { 250, 40 },
            "panel" },
        { "a disabled recogniser is passed over",
            [this] { cellImage->gestureRecognizers()[0]->setEnabled(false); }, { 40, 240 }, "panel" },
        { "a later sibling is in front",
            [this] {
                // Covers window x 0..100, y 200..300, over the cell image, and is added after the
                // cell, so it lies in front of it.
                auto cover = std::make_shared<View>(Rect { 0, 200, 100, 100 });
                cover->addGestureRecognizer(recognizer("cover"));
                panel->addSubview(cover);
            },
            { 40, 240 }, "cover" },
        { "re-adding a view brings it to the front, over a cover added after it",
            [this] {
                auto cover = std::make_shared<View>(Rect { 0, 200, 100, 100 });
                cover->addGestureRecognizer(recognizer("cover"));
                panel->addSubview(cover);
                // Adding the cell again moves it above the cover, so its image wins at 40,240.
                panel->addSubview(cell);
            },
            { 40, 240 }, "cell image" },
        { "a scrolled container places its content by its bounds origin",
            [this] {
                // With a bounds origin of y 50 the cell's content shows 50 points higher: the
                // image's y 10..90 lies at window y 160..240, and 40,200 maps to 40,50 inside the
                // cell, within the image.
                cell->setBounds({ 0, 50, 375, 100 });
            },
            { 40, 200 }, "cell image" },
        { "a hidden cell hides its image", [this] { cell->setHidden(true); }, { 40, 240 }, "panel" },
        { "a nearly transparent cell is skipped", [this] { cell->setAlpha(0.009); }, { 40, 240 }, "panel" },
    };
    for (auto& c : cases) {
        // Re-runs the fixture so each case's change starts from a fresh tree rather than from the
        // previous case's edits.
        SetUp();
        c.change();
        ASSERT_TRUE(ui.tapAt(c.point)) << c.what;
        EXPECT_EQ(fired, std::vector<std::string> { c.expected }) << c.what;
    }
}

TEST_F(Taps, TheDriverRefusesViewsAUserCouldNotTap)
{
    auto hiddenButton = std::make_shared<Button>(Rect { 10, 400, 50, 50 });
    hiddenButton->setHidden(true);
    panel->addSubview(hiddenButton);
    auto disabled = std::make_shared<Button>(Rect { 100, 400, 50, 50 });
    disabled->setEnabled(false);
    panel->addSubview(disabled);
    auto covered = std::make_shared<Button>(Rect { 200, 400, 50, 50 });
    panel->addSubview(covered);
    // This plain view spans 190..290 by 390..490 and is added after covered, so it lies over that
    // button's centre 225,425, the point the message names.
    panel->addSubview(std::make_shared<View>(Rect { 190, 390, 100, 100 }));
    auto outside = std::make_shared<Button>(Rect { 500, 10, 50, 50 });
    // x 500 is past the window's 375-point width.
    panel->addSubview(outside);
    // Never added to any view.
    auto detached = std::make_shared<Button>(Rect { 0, 0, 50, 50 });

    struct Case {
        std::shared_ptr<View> view;
        const char* reason;
    };
    std::vector<Case> cases {
        { hiddenButton, "is hidden" },
        { disabled, "is a disabled control" },
        { covered, "is covered at 225,425 by View" },
        { outside, "lies outside its window" },
        { detached, "is not in a window" },
        { decoration, "ignores touches" },
    };
    for (auto& c : cases) {
        auto result = ui.tap(c.view);
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find(c.reason), std::string::npos) << result.message();
    }
    // None of the refused taps may reach a handler.
    EXPECT_TRUE(fired.empty());

    // A window of a higher level in front covers the whole key window.
    ASSERT_TRUE(ui.tap(button));
    auto alertWindow = Window::create({ 0, 0, 375, 667 });
    alertWindow->setWindowLevel(WindowLevel::Alert);
    alertWindow->makeKeyAndVisible();
    auto result = ui.tap(button);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("covered by another window"), std::string::npos);
    // Only the tap made before the alert window appeared has fired.
    EXPECT_EQ(fired, std::vector<std::string> { "button" });
}

TEST_F(Taps, RecognisedTapsCancelTheViewsTouchesAndPansReportTheirTravel)
{
    struct Recorder : View {
        using View::View;
        std::vector<std::string> phases;
        void touchesBegan(const TouchSet&, const Event&) override { phases.push_back("began"); }
        void touchesMoved(const TouchSet&, const Event&) override { phases.push_back("moved"); }
        void touchesEnded(const TouchSet&, const Event&) override { phases.push_back("ended"); }
        void touchesCancelled(const TouchSet&, const Event&) override { phases.push_back("cancelled"); }
    };
    auto tracked = std::make_shared<Recorder>(Rect { 0, 400, 375, 200 });
    panel->addSubview(tracked);
    // The panel's recogniser claims the tap, and that is expected to cancel the touch tracked
    // already received, so it sees began then cancelled instead of ended.
    ASSERT_TRUE(ui.tapAt({ 100, 500 }));
    EXPECT_EQ(tracked->phases, (std::vector<std::string> { "began", "cancelled" }));
    EXPECT_EQ(fired, std::vector<std::string> { "panel" });

    // A drag is no tap; a pan recogniser on the way takes it once it has moved far enough.
    std::vector<std::pair<GestureState, Point>> pans;
    auto pan = std::make_shared<PanGestureRecognizer>([&pans, this](GestureRecognizer& r) {
        pans.push_back({ r.state(), static_cast<PanGestureRecognizer&>(r).translationInView(panel.get()) });
    });
    tracked->addGestureRecognizer(pan);
    tracked->phases.clear();
    fired.clear();
    // Four steps of 10 points: the pan reports Began at 10, Changed at 20, 30 and 40, then Ended
    // at 40 on lift, five calls in all, with translations in the panel's coordinates.
    ASSERT_TRUE(ui.drag({ 100, 500 }, { 100, 540 }, 4));
    EXPECT_TRUE(fired.empty());
    // Recognising the pan cancels the view's touch just as the tap did, and the panel's tap
    // recogniser stays silent.
    EXPECT_EQ(tracked->phases, (std::vector<std::string> { "began", "cancelled" }));
    ASSERT_EQ(pans.size(), 5u);
    EXPECT_EQ(pans[0], (std::pair { GestureState::Began, Point { 0, 10 } }));
    EXPECT_EQ(pans[3], (std::pair { GestureState::Changed, Point { 0, 40 } }));
    EXPECT_EQ(pans[4], (std::pair { GestureState::Ended, Point { 0, 40 } }));

    // A short wobble is still a tap; a drag lifted outside the view is not.
    tracked->removeGestureRecognizer(pan);
    // A 5-point move in a single step still counts as a tap, so the panel fires.
    ASSERT_TRUE(ui.drag({ 100, 500 }, { 105, 505 }, 1));
    EXPECT_EQ(fired, std::vector<std::string> { "panel" });
    // A 60-point travel is expected not to be a tap, so fired keeps its single entry.
    ASSERT_TRUE(ui.drag({ 100, 500 }, { 100, 560 }, 1));
    EXPECT_EQ(fired, std::vector<std::string> { "panel" });
}

TEST_F(Taps, RotatedAndScaledViewsAreHitWhereTheyShow)
{
    // A 100 x 20 bar turned upright around its centre (200, 500): it now covers x 190 .. 210,
    // y 450 .. 550.
    auto bar = std::make_shared<View>(Rect { 150, 490, 100, 20 });
    bar->addGestureRecognizer(recognizer("bar"));
    panel->addSubview(bar);
    // A quarter turn about the centre 200,500 swaps the extents: the frame's x becomes 200 - 10 =
    // 190 and its height 100.
    bar->setTransform(AffineTransform::rotation(M_PI / 2));
    EXPECT_NEAR(bar->frame().x(), 190, 1e-9);
    EXPECT_NEAR(bar->frame().height(), 100, 1e-9);

    // 200,455 lies inside the turned bar's y range 450..550.
    ASSERT_TRUE(ui.tapAt({ 200, 455 }));
    ASSERT_TRUE(ui.tapAt({ 240, 500 })); // inside the old frame, outside the turned bar
    EXPECT_EQ(fired, (std::vector<std::string> { "bar", "panel" }));

    // A view scaled to nothing has no inverse and takes no taps.
    fired.clear();
    // A zero scale leaves no inverse to map the point into the bar, so the panel behind takes the
    // tap.
    bar->setTransform(AffineTransform::scale(0, 0));
    ASSERT_TRUE(ui.tapAt({ 200, 500 }));
    EXPECT_EQ(fired, std::vector<std::string> { "panel" });
}

} // namespace

namespace {

// A list that selects the row under a finger that lifts, from the touches its rows pass up
// the responder chain, the way tables and collections do.
class SelectingList : public View {
public:
    using View::View;
    // Converts the first touch into list coordinates and records the index of every subview whose
    // frame contains it; the rows here do not overlap, so each tap adds at most one index.
    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        Point at = touches.front()->locationInView(this);
        for (size_t i = 0; i < subviews().size(); ++i) {
            if (subviews()[i]->frame().contains(at))
                selected.push_back(static_cast<int>(i));
        }
    }
    std::vector<int> selected;
};

TEST_F(Taps, WithoutAControlOrRecogniserTheTapSelectsTheRowBeneath)
{
    // Disabled so the panel's recogniser no longer claims taps, letting touches reach the rows and
    // climb to the list.
    panel->gestureRecognizers()[0]->setEnabled(false);
    auto list = std::make_shared<SelectingList>(Rect { 0, 400, 375, 200 });
    panel->addSubview(list);
    for (int i = 0; i < 4; ++i) {
        // Rows are 50 high and stacked from list y 0, so with the list at window y 400, row i
        // covers window y 400 + 50i to 450 + 50i.
        auto row = std::make_shared<View>(Rect { 0, i * 50.0, 375, 50 });
        row->addSubview(std::make_shared<ImageView>(Rect { 5, 5, 40, 40 })); // ignores touches
        list->addSubview(row);
    }
    auto buyInRow = std::make_shared<Button>(Rect { 300, 5, 60, 40 });
    list->subviews()[3]->addSubview(buyInRow);
    buyInRow->addTarget(
        this, "buy", ControlEvents::TouchUpInside, [this](Control&) { fired.push_back("row button"); });

    // Window y 470 is list y 70, in row 1; the image takes no touch, so the row receives it and
    // passes it up to the list.
    ASSERT_TRUE(ui.tapAt({ 20, 470 })); // the image in row 1
    // Window y 520 is list y 120, in row 2.
    ASSERT_TRUE(ui.tapAt({ 200, 520 })); // row 2
    ASSERT_TRUE(ui.tap(buyInRow)); // the row's button takes its tap: no selection
    EXPECT_EQ(list->selected, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(fired, std::vector<std::string> { "row button" });
}

} // namespace
