/*
 * Tests the flow layout on its own and a collection view that uses it. lineLengths groups the
 * resulting frames into rows or columns so that the line breaks can be compared. Items serves as
 * both data source and delegate: it supplies the item count and optional sizes, and it records
 * highlight and selection events in order. The fixture puts a 320×210 collection of 100-point
 * items into a window, and g_cellsMade counts how many cells are constructed, so the tests can
 * check that cells are reused.
 */
#include "platform/ui/lists/CollectionView.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

// Counts the items on each line by starting a new line whenever the y (vertical) or x (horizontal)
// coordinate changes; for example, ys 8,8,8,53,53,53,98 give {3,3,1}. The frames must be in item
// order, and the first frame always opens a line regardless of last.
std::vector<size_t> lineLengths(const std::vector<Rect>& frames, bool vertical)
{
    std::vector<size_t> out;
    double last = -1;
    for (const Rect& frame : frames) {
        double line = vertical ? frame.y() : frame.x();
        if (out.empty() || line != last)
            out.push_back(0);
        ++out.back();
        last = line;
    }
    return out;
}

TEST(FlowLayout, BreaksLinesAndSpreadsAllButTheLast)
{
    CollectionViewFlowLayout flow;
    flow.itemSize = { 100, 40 };
    flow.minimumInteritemSpacing = 10;
    flow.minimumLineSpacing = 5;
    // The insets are in the order top, left, bottom, right: the first frame sits at (4, 8), full
    // lines end at 330−6=324, and the height is 98+40+2=140.
    flow.sectionInset = { 8, 4, 2, 6 };
    // 330 points less the insets leave 320: three items of 100 with two gaps of at least 10.
    std::vector<std::vector<Size>> seven { std::vector<Size>(7, flow.itemSize) };
    auto result = flow.layout(seven, { 330, 500 });
    const auto& frames = result.frames[0];
    EXPECT_EQ(lineLengths(frames, true), (std::vector<size_t> { 3, 3, 1 }));
    // The spare 20 points of each full line become two gaps of 10, placing items at x 4, 114 and
    // 224; rows are 40+5 apart, at 8, 53 and 98.
    EXPECT_EQ(frames[0], (Rect { 4, 8, 100, 40 }));
    EXPECT_EQ(frames[2], (Rect { 224, 8, 100, 40 })) << "full lines reach the right inset";
    EXPECT_EQ(frames[3], (Rect { 4, 53, 100, 40 }));
    EXPECT_EQ(frames[6], (Rect { 4, 98, 100, 40 }));
    EXPECT_EQ(result.contentSize, (Size { 330, 140 }));

    struct Case {
        const char* what;
        double width;
        std::vector<size_t> lines;
    };
    std::vector<Case> cases {
        { "exactly three with the minimum spacing", 320, { 3, 3, 1 } },
        { "half a point less: two per line", 319.5, { 2, 2, 2, 1 } },
        { "narrower than one item: one per line", 50, { 1, 1, 1, 1, 1, 1, 1 } },
    };
    flow.minimumInteritemSpacing = 10;
    flow.sectionInset = { 0, 0, 0, 0 };
    // With zero insets, 320 fits exactly 3×100+2×10, while at 319.5 the third item no longer fits;
    // the last line of seven items holds the remainder.
    for (const auto& c : cases)
        EXPECT_EQ(lineLengths(flow.layout(seven, { c.width, 500 }).frames[0], true), c.lines) << c.what;

    // Across a horizontal collection: columns of items top to bottom, sections side by side,
    // items centred across their column.
    flow.scrollDirection = ScrollDirection::Horizontal;
    flow.sectionInset = { 10, 10, 10, 10 };
    flow.minimumLineSpacing = 10;
    flow.minimumInteritemSpacing = 0;
    // The height of 120 less the insets leaves 100, so each 100-tall item fills its own column.
    // Section 0 places items at x 10, 80 and 130 (10 apart) and ends at 190+10. The empty section
    // 1 adds neither items nor insets, so section 2 starts at 210, and the width is 210+60+10=280.
    auto strip
        = flow.layout({ { { 60, 100 }, { 40, 100 }, { 60, 100 } }, {}, { { 60, 100 } } }, { 300, 120 });
    EXPECT_EQ(strip.frames[0][1], (Rect { 80, 10, 40, 100 }));
    EXPECT_EQ(strip.frames[0][2], (Rect { 130, 10, 60, 100 }));
    EXPECT_EQ(strip.frames[2][0], (Rect { 210, 10, 60, 100 })) << "an empty section takes no room";
    EXPECT_EQ(strip.contentSize, (Size { 280, 120 }));
}

// Reset in SetUp; each ItemCell constructor bumps it, so its value is the number of cells ever
// made.
int g_cellsMade = 0;

class ItemCell : public CollectionViewCell {
public:
    explicit ItemCell(std::string identifier)
        : CollectionViewCell(std::move(identifier))
    {
        ++g_cellsMade;
    }
};

// Serves both roles for the fixture. count applies to every section; firstSize overrides the size
// of item 0 only, and nullopt leaves the layout's itemSize. Events are recorded in call order.
class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int numberOfItems(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItem(
        CollectionView& collection, const IndexPath& path) override
    {
        return collection.dequeueReusableCell("item", path);
    }
    std::optional<Size> sizeForItem(CollectionView&, const IndexPath& path) override
    {
        if (path.item() == 0 && firstSize)
            return firstSize;
        return std::nullopt;
    }
    void didHighlightItem(CollectionView&, const IndexPath& path) override
    {
        events.push_back("highlight " + std::to_string(path.item()));
    }
    void didUnhighlightItem(CollectionView&, const IndexPath& path) override
    {
        events.push_back("unhighlight " + std::to_string(path.item()));
    }
    void didSelectItem(CollectionView&, const IndexPath& path) override
    {
        events.push_back("select " + std::to_string(path.item()));
    }
    void didDeselectItem(CollectionView&, const IndexPath& path) override
    {
        events.push_back("deselect " + std::to_string(path.item()));
    }

    int count { 7 };
    std::optional<Size> firstSize;
    std::vector<std::string> events;
};

class Collections : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        g_cellsMade = 0;
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
        CollectionViewFlowLayout flow;
        flow.itemSize = { 100, 100 };
        flow.minimumInteritemSpacing = 10;
        flow.minimumLineSpacing = 10;
        // At width 320, three 100-point columns with 10-point spacing fit exactly, so rows begin
        // at y 0, 110 and 220.
        collection = std::make_shared<CollectionView>(Rect { 0, 0, 320, 210 }, flow);
        collection->registerCellClass<ItemCell>("item");
        collection->setDataSource(items);
        collection->setDelegate(items);
        window->addSubview(collection);
    }

    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::shared_ptr<Window> window;
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CollectionView> collection;
};

TEST_F(Collections, SevenItemsInThreeColumnsGiveRowsOfThreeThreeAndOne)
{
    ui.settle();
    std::vector<Rect> frames;
    for (int item = 0; item < 7; ++item)
        frames.push_back(collection->frameForItem({ 0, item }));
    EXPECT_EQ(lineLengths(frames, true), (std::vector<size_t> { 3, 3, 1 }));
    // The height is three rows of 100 plus two gaps of 10.
    EXPECT_EQ(collection->contentSize(), (Size { 320, 320 }));
    // The third row starts at 220: below the 210-point bounds.
    EXPECT_EQ(collection->indexPathsForVisibleItems().size(), 6u);
    EXPECT_EQ(collection->cellForItem({ 0, 6 }), nullptr);

    // With the offset at 110, the visible range 110–320 covers rows two and three; the first row
    // leaves the screen, and its cells are reused.
    collection->setContentOffset({ 0, 110 });
    ui.settle();
    EXPECT_EQ(collection->cellForItem({ 0, 6 })->frame(), (Rect { 0, 220, 100, 100 }));
    EXPECT_EQ(g_cellsMade, 6) << "the cells of the first row went to the last";

    // A delegate size: a first item as wide as the collection stands alone.
    items->firstSize = Size { 320, 50 };
    collection->reloadData();
    // The first item is as wide as the collection, so it fills its line; the following items start
    // at 50+10=60.
    EXPECT_EQ(collection->frameForItem({ 0, 1 }), (Rect { 0, 60, 100, 100 }));
}

TEST_F(Collections, ItemsKeepTheirCellsAcrossReloads)
{
    ui.settle();
    std::vector<CollectionViewCell*> before;
    for (int item = 0; item < 6; ++item)
        before.push_back(collection->cellForItem({ 0, item }).get());
    // Reloading keeps each visible item in the same cell object, and no new cells are made.
    collection->reloadData();
    ui.settle();
    for (int item = 0; item < 6; ++item)
        EXPECT_EQ(collection->cellForItem({ 0, item }).get(), before[static_cast<size_t>(item)]);
    EXPECT_EQ(g_cellsMade, 6);
}

TEST_F(Collections, AFingerHighlightsAndATapSelects)
{
    ui.settle();
    ASSERT_TRUE(ui.tap(collection->cellForItem({ 0, 1 })));
    ASSERT_TRUE(ui.tap(collection->cellForItem({ 0, 4 })));
    // Each tap highlights, unhighlights and then selects. Selecting item 4 first deselects item 1.
    EXPECT_EQ(items->events,
        (std::vector<std::string> { "highlight 1", "unhighlight 1", "select 1", "highlight 4",
            "unhighlight 4", "deselect 1", "select 4" }));
    EXPECT_TRUE(collection->cellForItem({ 0, 4 })->isSelected());
    EXPECT_FALSE(collection->cellForItem({ 0, 1 })->isSelected());

    items->events.clear();
    // With selection turned off, a tap reports no events at all, not even highlights.
    collection->setAllowsSelection(false);
    ASSERT_TRUE(ui.tap(collection->cellForItem({ 0, 2 })));
    EXPECT_TRUE(items->events.empty());
}

} // namespace
