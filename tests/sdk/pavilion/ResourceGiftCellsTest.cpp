/*
 * Tests the pavilion's gift cells on their own, without a screen: the list row's price and
 * selection background, the goods cell's count and picture, and the landscape item's price text
 * and clipping.
 */
#include "sdk/pavilion/ResourceGiftCells.h"

#include <gtest/gtest.h>

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/pavilion/ZygLeftModel.h"
#include "tests/sdk/pavilion/PavilionTest.h"

namespace {

using platform::JsonValue;
using vesko::test::json;

class ResourceGiftCellsTest : public vesko::test::PavilionTest { };

TEST_F(ResourceGiftCellsTest, ListRowsShowPricesAsShortNumbers)
{
    // Each price is fed as raw JSON: numbers show with at most two decimals and no leading zero,
    // strings show as written, and null shows as empty.
    struct Case {
        const char* price;
        const char* shown;
    };
    // 6.499 rounds up to 6.5 with the trailing zero dropped; 0.5 loses its leading zero.
    const Case cases[] = { { "6", "6" }, { "6.5", "6.5" }, { "6.499", "6.5" }, { "0.5", ".5" },
        { "0.125", ".12" }, { "\"30元\"", "30元" }, { "null", "" } };
    // One cell is reused for every case, so each setMdate must overwrite the last price, including
    // with the empty text for null.
    auto row = std::make_shared<ZygLeftCell>("zygleftcell");
    ZygLeftCell& cell = *row;
    for (const Case& c : cases) {
        auto model = ZygLeftModel::ZygLeftDict(
            json(std::string(R"({"title":"A","extra":1,"price":)") + c.price + "}"));
        cell.setMdate(*model);
        EXPECT_EQ(cell.price_label()->text(), c.shown) << c.price;
    }
    EXPECT_EQ(cell.title_label()->text(), "A");
    // Selecting swaps the root view's layer contents to the selected background.
    cell.setSelected(true);
    EXPECT_EQ(cell.root_view()->layer().contentsName(), "port_gm_resource_button_selected");
}

TEST_F(ResourceGiftCellsTest, GoodsCellsShowCountsAndTheirPictures)
{
    icons->serve("https://icons.test/gold.png");
    auto goodsCell = std::make_shared<ZygRigthCellCollectionViewCell>("zyg_rigth_cell");
    auto& goods = *goodsCell;
    goods.setZygRightMode(
        GroupModel(json(R"({"goodsname":"金币","goodsnum":"12","icon":"https://icons.test/gold.png"})")));
    EXPECT_EQ(goods.title_label()->text(), "金币");
    EXPECT_EQ(goods.goods_num_label()->text(), "12");
    EXPECT_NE(goods.img_view()->image(), nullptr);
    // A missing count shows 0, a picture that cannot be fetched none.
    goods.setZygRightMode(GroupModel(json(R"({"goodsname":"体力","icon":"https://icons.test/none.png"})")));
    // Reconfiguring the same cell replaces its old count and picture instead of keeping them.
    EXPECT_EQ(goods.goods_num_label()->text(), "0");
    EXPECT_EQ(goods.img_view()->image(), nullptr);

    // The landscape item's goods text lies below its clipped background: never on screen.
    auto itemCell = std::make_shared<ZyglandesLeftCell>("ZYGLEFTBCELL");
    auto& item = *itemCell;
    // The numeric price 30 is shown with the unit suffix appended.
    item.setZyglbmodel(GroupModel(json(R"({"title":"礼包","price":30})")));
    EXPECT_EQ(item.good_pric()->text(), "30元");
    EXPECT_EQ(item.Godsname_label()->text(), "x");
    EXPECT_TRUE(item.bg_View()->clipsToBounds());
    EXPECT_GE(item.Godsname_label()->frame().y(), 90);
}

} // namespace
