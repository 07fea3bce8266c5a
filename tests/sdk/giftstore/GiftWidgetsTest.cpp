/*
 * Checks two store widgets on the gift rows fixture. For JFLabel, it checks where the line of text
 * is placed for each vertical alignment and that the label redraws when the alignment changes. For
 * HWProgressView, it checks its track and fill subviews, their default looks, and the fill frame
 * derived from the stroke width, the progress and the current bounds. It also checks which setters
 * change which subview. Labels are shown in a window and settled so that their drawn text rect
 * exists.
 */
#include <gtest/gtest.h>

#include "platform/ui/text/Font.h"
#include "sdk/giftstore/cells/HWProgressView.h"
#include "sdk/giftstore/cells/JFLabel.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;

namespace {

// The gift rows fixture as it stands, with `show` and `ui.settle`.
class GiftWidgets : public vesko::test::GiftRowsTest { };

TEST_F(GiftWidgets, LabelPlacesItsLineByVerticalAlignment)
{
    // One line of the 10-point face is 12 high, in a label 40 high.
    struct Case {
        // An empty alignment means the setter is never called, so the default applies.
        std::optional<int> alignment;
        double top;
    };
    // A line is 12 high in a 40-high label. Top gives 0, centre gives (40 − 12) / 2 = 14 and
    // bottom gives 40 − 12 = 28. The out-of-range 7 and −1 and the unset default all land at 14,
    // like centre.
    const Case cases[] = { { 0, 0 }, { 1, 14 }, { 7, 14 }, { -1, 14 }, { 2, 28 }, { std::nullopt, 14 } };
    for (const Case& c : cases) {
        auto label = std::make_shared<JFLabel>(Rect { 0, 0, 100, 40 });
        label->setFont(Font::system(10));
        label->setTextAlignment(TextAlignment::Center);
        label->setText("ab");
        if (c.alignment)
            label->setVerticalAlignment(*c.alignment);
        // Showing settles the UI, which draws the label and records its drawn text rect.
        auto window = show(label);
        // −100 marks the case that leaves the alignment unset.
        SCOPED_TRACE(c.alignment ? *c.alignment : -100);

        Rect text = label->textRectForBounds(label->bounds(), label->numberOfLines());
        EXPECT_EQ(text.y(), c.top);
        EXPECT_EQ(text.height(), 12);
        ASSERT_TRUE(label->drawnTextRect());
        // The text is 10 wide, so centring in 100 puts it at x = (100 − 10) / 2 = 45.
        EXPECT_EQ(*label->drawnTextRect(), (Rect { 45, c.top, 10, 12 })) << "centred across, placed down";
    }
}

TEST_F(GiftWidgets, LabelRedrawsWhenItsAlignmentChanges)
{
    auto label = std::make_shared<JFLabel>(Rect { 0, 0, 100, 40 });
    label->setFont(Font::system(10));
    label->setText("ab");
    auto window = show(label);
    // The default alignment is 1, which places the line at 14.
    EXPECT_EQ(label->verticalAlignment(), 1);
    ASSERT_TRUE(label->drawnTextRect());
    EXPECT_EQ(label->drawnTextRect()->y(), 14);

    // Changing the alignment marks the label for display, and the new position appears only after
    // the next settle.
    label->setVerticalAlignment(JFLabel::Bottom);
    EXPECT_TRUE(label->needsDisplay());
    ui.settle();
    EXPECT_EQ(label->drawnTextRect()->y(), 28);
}

TEST_F(GiftWidgets, ProgressBarSizesItsFillFromStrokeAndBounds)
{
    auto bar = std::make_shared<HWProgressView>(Rect { 10, 10, 200, 13 });
    auto track = bar->borderView();
    auto fill = bar->tView();
    ASSERT_TRUE(track && fill);
    // The track comes first among the subviews and the fill last, so the fill draws over the
    // track.
    EXPECT_EQ(bar->subviews().front(), track) << "the fill lies over the track";
    EXPECT_EQ(bar->subviews().back(), fill);
    EXPECT_EQ(track->frame(), (Rect { 0, 0, 200, 13 }));
    // The track's radius is half its 13-point height.
    EXPECT_EQ(track->cornerRadius(), 6.5);
    EXPECT_EQ(fill->cornerRadius(), 3.5);
    EXPECT_TRUE(track->clipsToBounds() && fill->clipsToBounds());
    EXPECT_EQ(track->borderWidth(), 2);
    EXPECT_EQ(track->borderColor(), Color::clear());
    EXPECT_EQ(fill->backgroundColor(), Color::rgb255(248, 213, 96));
    // Before any progress is set, the fill has an empty frame, the stroke width is 0, and none of
    // the three colours is set.
    EXPECT_TRUE(fill->frame().isEmpty()) << "no fill before the first progress";
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(bar->progerStokeWidth(), 0);
    EXPECT_FALSE(
        bar->progerssColor() || bar->progerssBackgroundColor() || bar->progerssStokeBackgroundColor());

    // Without a stroke width the inset is 1, though the track shows a border of 2.
    struct Case {
        std::optional<double> stroke;
        double progress;
        Rect fill;
    };
    // The inset is the stroke width plus 1, or 1 when the stroke is unset. For stroke 1 at 0.5,
    // the fill starts at (2,2) and is (200 − 4) × 0.5 = 98 wide and 13 − 4 = 9 high. Progress is
    // not clamped: 1.5 gives 294.
    const Case cases[] = {
        { std::nullopt, 0.5, { 1, 1, 99, 11 } },
        { 1, 0.5, { 2, 2, 98, 9 } },
        { 1, 0, { 2, 2, 0, 9 } },
        { 1, 1, { 2, 2, 196, 9 } },
        { 1, 1.5, { 2, 2, 294, 9 } },
    };
    for (const Case& c : cases) {
        auto each = std::make_shared<HWProgressView>(Rect { 0, 0, 200, 13 });
        if (c.stroke)
            each->setProgerStokeWidth(*c.stroke);
        each->setProgress(c.progress);
        EXPECT_EQ(each->tView()->frame(), c.fill) << c.progress;
        EXPECT_EQ(each->progress(), c.progress);
        // The track's border width follows a set stroke width and is 2 otherwise.
        EXPECT_EQ(each->borderView()->borderWidth(), c.stroke.value_or(2));
    }
}

TEST_F(GiftWidgets, ProgressBarKeepsItsLooksUntilItsSettersRun)
{
    auto bar = std::make_shared<HWProgressView>(Rect { 0, 0, 200, 13 });
    // Each colour setter applies at once: the fill takes the progress colour, and the track takes
    // the background and the stroke colour.
    bar->setProgerssColor(Color::red());
    bar->setProgerssBackgroundColor(Color::white());
    bar->setProgerssStokeBackgroundColor(Color::black());
    EXPECT_EQ(bar->tView()->backgroundColor(), Color::red());
    EXPECT_EQ(bar->borderView()->backgroundColor(), Color::white());
    EXPECT_EQ(bar->borderView()->borderColor(), Color::black());
    EXPECT_EQ(bar->progerssColor(), Color::red());

    // A new size reaches the fill only through the next progress; the track and the radii
    // keep what construction gave them.
    bar->setProgress(0.5);
    // The new frame alone leaves the fill at its old size.
    bar->setFrame({ 0, 0, 100, 33 });
    EXPECT_EQ(bar->tView()->frame(), (Rect { 1, 1, 99, 11 }));
    EXPECT_EQ(bar->borderView()->frame(), (Rect { 0, 0, 200, 13 }));
    // The next progress sizes the fill from the new bounds: (100 − 2) × 0.5 = 49 wide and 33 − 2 =
    // 31 high.
    bar->setProgress(0.5);
    EXPECT_EQ(bar->tView()->frame(), (Rect { 1, 1, 49, 31 }));
    EXPECT_EQ(bar->borderView()->cornerRadius(), 6.5);
    EXPECT_EQ(bar->tView()->cornerRadius(), 3.5);

    // Values a careless caller passes change nothing that would break the tree.
    bar->setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bar->tView()->frame(), (Rect { 1, 1, 49, 31 }));
}

} // namespace
