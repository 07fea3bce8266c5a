/*
 * Tests the landscape sponsorship grid cells and the product button row. A Grid object acts as
 * data source and delegate of a flow-layout collection view. It gives each cell a GroupModel built
 * from one JSON item and sizes every item as a square of side. showGrid lays items out with
 * 5-point insets, 10-point line spacing and no inter-item spacing, registers the cell under
 * "ZZLBCELL", and keeps the window in m_window so the grid stays shown.
 */
#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/MZzlbCellLandes.h"
#include "sdk/giftstore/cells/ProductCell.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

// The landscape store's sponsorship grid, as the screen sets it up: squares of a third of the
// pane's width.
class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    JsonValue items;
    // The square item side. The narrow-item test sets it to 100.
    double side = 150;

    int numberOfItems(CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& grid, const IndexPath& path) override
    {
        auto cell = std::dynamic_pointer_cast<MZzlbCellLandes>(grid.dequeueReusableCell("ZZLBCELL", path));
        // The item index picks the JSON entry, so items must hold at least numberOfItems entries.
        cell->setZzlbmodel(GroupModel::groupModelWithDict(items[static_cast<size_t>(path.item())]));
        return cell;
    }
    std::optional<Size> sizeForItem(CollectionView&, const IndexPath&) override
    {
        return Size { side, side };
    }
};

class SponsorshipCells : public vesko::test::GiftRowsTest {
protected:
    std::shared_ptr<CollectionView> showGrid(const std::shared_ptr<Grid>& source, double width)
    {
        CollectionViewFlowLayout layout;
        layout.minimumLineSpacing = 10;
        layout.minimumInteritemSpacing = 0;
        layout.sectionInset = { 5, 5, 5, 5 };
        auto grid = std::make_shared<CollectionView>(Rect { 0, 0, width, 300 }, layout);
        grid->registerCellClass<MZzlbCellLandes>("ZZLBCELL");
        grid->setDataSource(source);
        grid->setDelegate(source);
        // Keeps the window for the rest of the test. Without it the grid would not stay shown.
        m_window = show(grid);
        return grid;
    }

    std::shared_ptr<Window> m_window;
};

TEST_F(SponsorshipCells, CardShowsNameCountAndIconAtScale2)
{
    landscape();
    icons.serve("http://icons.test/gold.png");
    auto source = std::make_shared<Grid>();
    source->items = json(R"([{"goodsname":"金币","goodsnum":100,"icon":"http://icons.test/gold.png"},
                              {"goodsname":"钻石","goodsnum":"5","icon":"http://icons.test/missing.png"}])");
    // A 480-wide pane with 150-point squares places both items on the first line.
    auto grid = showGrid(source, 480);
    auto first = std::dynamic_pointer_cast<MZzlbCellLandes>(grid->cellForItem({ 0, 0 }));
    auto second = std::dynamic_pointer_cast<MZzlbCellLandes>(grid->cellForItem({ 0, 1 }));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*first), "giftstore/zzlb_landes_cell.txt"));
    EXPECT_EQ(UiDriver::textOf(*first->Title_label()), "金币");
    EXPECT_EQ(UiDriver::textOf(*first->good_num()), "100");
    EXPECT_EQ(UiDriver::textOf(*first->Godsname_label()), "金币x100");
    // An icon that yields nothing leaves the tile bare; the texts still show.
    EXPECT_EQ(UiDriver::imageNameOf(*second->icon()), "");
    EXPECT_EQ(UiDriver::textOf(*second->Godsname_label()), "钻石x5");
    EXPECT_EQ(icons.calls("http://icons.test/missing.png"), 1);
    EXPECT_TRUE(log.contains("zzlb"));
}

TEST_F(SponsorshipCells, CardKeepsItsSizeInANarrowItem)
{
    auto source = std::make_shared<Grid>();
    source->items = json(R"([{"goodsname":"金币"}])");
    // Items of 100 in a 300-wide pane, narrower than the card's background.
    source->side = 100;
    auto grid = showGrid(source, 300);
    auto cell = std::dynamic_pointer_cast<MZzlbCellLandes>(grid->cellForItem({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().size, (Size { 100, 100 }));
    // The background keeps its 150-by-150 frame even though the cell itself is 100 by 100.
    EXPECT_EQ(cell->bg_View()->frame(), (Rect { 0, 0, 150, 150 }));
    // A record without a count reads as the name alone, never "(null)".
    EXPECT_EQ(UiDriver::textOf(*cell->Godsname_label()), "金币x");
    EXPECT_EQ(UiDriver::textOf(*cell->good_num()), "");
}

TEST_F(SponsorshipCells, ProductRowShowsOneButtonPerProductAndLogsTheFlatIndex)
{
    auto row = std::make_shared<ProductCell>("product");
    // As tall as its buttons, as a table would make it.
    row->setFrame({ 0, 0, 320, 100 });
    row->setCellRow(2);
    row->resetButtonWithArray(json(R"([{"id":1},{"id":2}])"));
    auto window = show(row);
    // Buttons are found by tag kFirstTag+i, 80 points wide and side by side. With two entries,
    // buttons 0 and 1 show "ttt" and every later button is hidden with an empty title.
    for (int i = 0; i < ProductCell::kButtonCount; ++i) {
        auto button = std::dynamic_pointer_cast<Button>(row->viewWithTag(ProductCell::kFirstTag + i));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->superview(), row) << "on the row, not its content view";
        EXPECT_EQ(button->frame(), (Rect { 80.0 * i, 0, 80, 100 }));
        EXPECT_EQ(button->isHidden(), i >= 2);
        EXPECT_EQ(button->title(), i < 2 ? "ttt" : "");
    }
    // Three entries make the third button visible and tappable. Any entry counts, even a
    // non-object.
    row->resetButtonWithArray(json(R"([1,2,3])"));
    auto third = std::dynamic_pointer_cast<Button>(row->viewWithTag(ProductCell::kFirstTag + 2));
    ASSERT_TRUE(ui.tap(third));
    // In cell row 2, a tap on the third button logs index 10.
    EXPECT_TRUE(log.contains("click button by 10"));
}

} // namespace
