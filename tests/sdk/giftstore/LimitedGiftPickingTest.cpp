#include "sdk/giftstore/screens/LimitedGiftPicking.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/giftstore/cells/GoodsCell.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

// Two gifts, 900 and 901, and the item pool of the limited-time reply.
constexpr const char* kGifts = R"([{"goodsid":"900","goodsname":"宝箱","price":"6.5"},
                                    {"goodsid":"901","goodsname":"礼盒","price":"30"}])";
constexpr const char* kPool = R"([
    {"goodsid":"101","parentid":"900","goodsname":"剑","goodsnum":1},
    {"goodsid":"201","parentid":"901","goodsname":"弓","goodsnum":1},
    {"goodsid":"102","parentid":"900","goodsname":"盾","goodsnum":2},
    {"goodsid":"103","parentid":"900","goodsname":"靴","goodsnum":3}
])";

struct Order {
    std::string goodsid;
    std::string amount;
    std::string subids;
};

// A store screen's limited-time table, its rows handed out through the picking flow.
class Table : public TableViewDataSource {
public:
    std::shared_ptr<LimitedGiftPicking> picking;
    std::shared_ptr<TableView> table;
    std::string identifier;

    int numberOfRows(TableView&, int) override { return static_cast<int>(picking->gifts().size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& view, const IndexPath& path) override
    {
        auto row = std::dynamic_pointer_cast<LimitedGiftRow>(view.dequeueReusableCell(identifier, path));
        picking->configureRow(*row, path.row);
        return row;
    }
};

class LimitedGiftPickingFlow : public vesko::test::GiftRowsTest {
protected:
    template <typename Row> void open(GiftRowOrientation orientation, const char* pool = kPool)
    {
        screen = showRootController();
        source = std::make_shared<Table>();
        source->identifier = "mGroupCell";
        source->picking = LimitedGiftPicking::create(orientation, screen);
        source->picking->setGifts(json(kGifts));
        source->picking->setItemPool(json(pool));
        source->picking->setOrderHandler(
            [this](const std::string& goodsid, const std::string& amount, const std::string& subids) {
                orders.push_back({ goodsid, amount, subids });
            });
        double width = screen->view()->bounds().width();
        source->table = std::make_shared<TableView>(Rect { 0, 0, width, 300 });
        source->table->setRowHeight(110);
        source->table->registerCellClass<Row>(source->identifier);
        source->picking->setTableView(source->table);
        source->table->setDataSource(source);
        screen->view()->addSubview(source->table);
        ui.settle();
    }

    std::shared_ptr<LimitedGiftRow> row(int index)
    {
        return std::dynamic_pointer_cast<LimitedGiftRow>(source->table->cellForRow({ 0, index }));
    }

    std::shared_ptr<ViewController> presented() const { return screen->presentedViewController(); }

    // The names the open picker offers.
    std::vector<std::string> offered()
    {
        std::vector<std::string> names;
        auto picker = presented();
        if (!picker)
            return names;
        for (auto& cell : ui.findAllOf<GoodsCell>(picker->view().get()))
            names.push_back(UiDriver::textOf(*cell->title_View()));
        std::sort(names.begin(), names.end());
        return names;
    }

    ::testing::AssertionResult choose(const std::string& name)
    {
        auto picker = presented();
        if (!picker)
            return ::testing::AssertionFailure() << "no picker open";
        for (auto& cell : ui.findAllOf<GoodsCell>(picker->view().get())) {
            if (UiDriver::textOf(*cell->title_View()) == name) {
                auto result = ui.tap(cell->Image_View());
                ui.settle();
                return result;
            }
        }
        return ::testing::AssertionFailure() << "no candidate " << name;
    }

    std::shared_ptr<AlertController> alert() const
    {
        return std::dynamic_pointer_cast<AlertController>(presented());
    }

    std::shared_ptr<ViewController> screen;
    std::shared_ptr<Table> source;
    std::vector<Order> orders;
};

TEST_F(LimitedGiftPickingFlow, PortraitSlotsOfferOnlyTheGiftsItemsNotYetPicked)
{
    open<GroupCell>(GiftRowOrientation::Portrait);
    auto first = row(0);
    ASSERT_TRUE(first);

    ASSERT_TRUE(ui.tap(first->slot(2).tile));
    EXPECT_EQ(offered(), (std::vector<std::string> { "剑", "盾", "靴" }));
    ASSERT_TRUE(choose("剑"));
    EXPECT_FALSE(presented());
    EXPECT_EQ(UiDriver::textOf(*first->slot(2).label), "剑");

    // With slot 1 empty and slot 2 holding the sword, slot 3 does not offer the sword.
    ASSERT_TRUE(ui.tap(first->slot(3).tile));
    EXPECT_EQ(source->picking->itempost(), 3);
    EXPECT_EQ(offered(), (std::vector<std::string> { "盾", "靴" }));
    ASSERT_TRUE(choose("靴"));
    ASSERT_TRUE(ui.tap(first->slot(1).tile));
    ASSERT_TRUE(choose("盾"));
    EXPECT_EQ(UiDriver::textOf(*first->slot(2).label), "剑") << "earlier picks stay";

    // Every item of the gift is in a slot: nothing more to offer.
    ASSERT_TRUE(ui.tap(first->slot(1).tile));
    auto message = alert();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->title(), "提示");
    EXPECT_EQ(message->message(), "没有更多可选道具");
    ASSERT_TRUE(message->pressAction("取消"));
    EXPECT_FALSE(presented());

    ASSERT_TRUE(ui.tap(first->xslb_item_button()));
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].goodsid, "900");
    EXPECT_EQ(orders[0].amount, "6.50");
    EXPECT_EQ(orders[0].subids, "[102,101,103]");
    // The picks are in the gift's record, slot by slot as the last one went in.
    EXPECT_EQ(source->picking->gifts()[0]->item_goods_pooot(), 1);
}

TEST_F(LimitedGiftPickingFlow, PortraitRefusesABuyWithAnEmptySlot)
{
    open<GroupCell>(GiftRowOrientation::Portrait);
    auto second = row(1);
    ASSERT_TRUE(ui.tap(second->slot(1).tile));
    ASSERT_TRUE(choose("弓"));
    ASSERT_TRUE(ui.tap(second->xslb_item_button()));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "必须选择三个道具");
    EXPECT_TRUE(orders.empty());
    ASSERT_TRUE(alert()->pressAction("取消"));

    // A gift of the pool with no items of its own: the slot says so.
    ASSERT_TRUE(ui.tap(second->slot(2).tile));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "没有更多可选道具");
}

TEST_F(LimitedGiftPickingFlow, PortraitCountsAnItemNamedLikeThePlaceholderAsChosen)
{
    open<GroupCell>(GiftRowOrientation::Portrait,
        R"([{"goodsid":"101","parentid":"900","goodsname":"剑"},{"goodsid":"104","parentid":"900","goodsname":"道具"},
            {"goodsid":"102","parentid":"900","goodsname":"盾"}])");
    auto first = row(0);
    for (auto [slot, name] : { std::pair { 1, "剑" }, { 2, "道具" }, { 3, "盾" } }) {
        ASSERT_TRUE(ui.tap(first->slot(slot).tile));
        ASSERT_TRUE(choose(name));
    }
    ASSERT_TRUE(ui.tap(first->xslb_item_button()));
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].subids, "[101,104,102]");
}

// A reply without items leaves the slots silent in both stores: no picker, no alert, no toast.
TEST_F(LimitedGiftPickingFlow, WithoutAPoolSlotTapsDoNothing)
{
    open<GroupCell>(GiftRowOrientation::Portrait, "[]");
    ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
    EXPECT_FALSE(presented());

    landscape();
    open<GroupLandseCellTableViewCell>(GiftRowOrientation::Landscape, "[]");
    ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
    EXPECT_FALSE(presented());
    EXPECT_TRUE(shownToasts().empty());
}

TEST_F(LimitedGiftPickingFlow, LandscapeSaysItInToasts)
{
    landscape();
    open<GroupLandseCellTableViewCell>(GiftRowOrientation::Landscape);
    auto first = row(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(ui.tap(first->slot(1).tile));
    EXPECT_TRUE(std::dynamic_pointer_cast<XslbAdditemLandes>(presented()));
    EXPECT_EQ(offered(), (std::vector<std::string> { "剑", "盾", "靴" }));
    ASSERT_TRUE(choose("盾"));
    EXPECT_EQ(UiDriver::textOf(*first->slot(1).label), "盾");

    ASSERT_TRUE(ui.tap(first->xslb_item_button()));
    ASSERT_EQ(shownToasts().size(), 1u);
    EXPECT_EQ(shownToasts()[0].text, "必须选择三个道具！");
    EXPECT_EQ(shownToasts()[0].duration, 1);
    EXPECT_TRUE(orders.empty());

    // The pool holds nothing left for the other gift once its one item is in a slot.
    ASSERT_TRUE(ui.tap(row(1)->slot(1).tile));
    ASSERT_TRUE(choose("弓"));
    ASSERT_TRUE(ui.tap(row(1)->slot(2).tile));
    EXPECT_FALSE(presented());
    EXPECT_EQ(shownToasts().back().text, "没有更多可选道具！");
    EXPECT_EQ(shownToasts().back().duration, 1);
}

TEST_F(LimitedGiftPickingFlow, AChoiceForARowThatIsGoneIsDropped)
{
    open<GroupCell>(GiftRowOrientation::Portrait);
    ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
    auto sword = GroupModel::groupModelWithDict(json(R"({"goodsid":"101","goodsname":"剑"})"));
    // The list was loaded again with fewer gifts while the picker was open.
    source->picking->setGifts(json("[]"));
    source->table->reloadData();
    ui.settle();
    source->picking->transferData(sword, 0);
    source->picking->transferData(sword, 7);
    source->picking->transferData(sword, -1);
    EXPECT_TRUE(source->picking->gifts().empty());

    // A stale select handler of a row whose gift is gone changes nothing either.
    source->picking->setGifts(json(kGifts));
    source->table->reloadData();
    ui.settle();
    auto handler = row(1)->selectBlock();
    source->picking->setGifts(json(R"([{"goodsid":"900"}])"));
    handler(true, sword);
    EXPECT_EQ(source->picking->gifts()[0]->item_goods_pooot(), 0);
}

// The list loads again in another order while the picker is open (a payment result reloads it):
// the choice goes to the gift the picker was opened for, never to the gift now on its row. Both
// stores share the flow.
TEST_F(LimitedGiftPickingFlow, AChoiceFollowsItsGiftWhenTheListIsReordered)
{
    constexpr const char* reordered = R"([{"goodsid":"901","goodsname":"礼盒","price":"30"},
                                           {"goodsid":"900","goodsname":"宝箱","price":"6.5"}])";
    for (auto orientation : { GiftRowOrientation::Portrait, GiftRowOrientation::Landscape }) {
        SCOPED_TRACE(orientation == GiftRowOrientation::Portrait ? "portrait" : "landscape");
        if (orientation == GiftRowOrientation::Portrait) {
            open<GroupCell>(orientation);
        } else {
            landscape();
            open<GroupLandseCellTableViewCell>(orientation);
        }
        ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
        source->picking->setGifts(json(reordered));
        source->table->reloadData();
        ui.settle();
        ASSERT_TRUE(choose("剑"));
        EXPECT_EQ(source->picking->gifts()[0]->item_goods_pooot(), 0) << "gift 901 is untouched";
        EXPECT_EQ(UiDriver::textOf(*row(0)->slot(1).label), LimitedGiftRow::kEmptySlotText);
        EXPECT_EQ(UiDriver::textOf(*row(1)->slot(1).label), "剑");
        for (auto [slot, name] : { std::pair { 2, "盾" }, { 3, "靴" } }) {
            ASSERT_TRUE(ui.tap(row(1)->slot(slot).tile));
            ASSERT_TRUE(choose(name));
        }
        ASSERT_TRUE(ui.tap(row(1)->xslb_item_button()));
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].goodsid, "900");
        EXPECT_EQ(orders[0].subids, "[101,102,103]");
        orders.clear();

        // The gift is gone by the time of the choice, or no longer offers the item: dropped.
        ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
        ASSERT_TRUE(presented());
        source->picking->setGifts(json(R"([{"goodsid":"900","goodsname":"宝箱","price":"6.5"}])"));
        source->table->reloadData();
        ui.settle();
        ASSERT_TRUE(choose("弓"));
        EXPECT_EQ(source->picking->gifts()[0]->item_goods_pooot(), 0);
        EXPECT_EQ(UiDriver::textOf(*row(0)->slot(1).label), LimitedGiftRow::kEmptySlotText);

        source->picking->setGifts(json(kGifts));
        source->table->reloadData();
        ui.settle();
        ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
        source->picking->setItemPool(json(R"([{"goodsid":"102","parentid":"900","goodsname":"盾"}])"));
        ASSERT_TRUE(choose("剑"));
        EXPECT_EQ(source->picking->gifts()[0]->item_goods_pooot(), 0);
    }
}

} // namespace

// The landscape screen's item-image call (no row sends it) hands the whole pool to the picker for
// the slot it names (the picker shows the gift's own items, even one already in a slot), or says
// the pool is empty; null pointers ask for nothing.
TEST_F(LimitedGiftPickingFlow, LandscapeItemImageCallOffersTheWholePool)
{
    landscape();
    open<GroupLandseCellTableViewCell>(GiftRowOrientation::Landscape);
    source->picking->xslbItemImageClick(nullptr, nullptr);
    EXPECT_FALSE(presented());

    ASSERT_TRUE(ui.tap(row(0)->slot(1).tile));
    ASSERT_TRUE(choose("剑"));
    int slot = 2, goodsid = 900;
    source->picking->xslbItemImageClick(&slot, &goodsid);
    ui.settle();
    EXPECT_EQ(source->picking->itempost(), 2);
    EXPECT_EQ(offered(), (std::vector<std::string> { "剑", "盾", "靴" }));
    ASSERT_TRUE(choose("靴"));
    EXPECT_EQ(UiDriver::textOf(*row(0)->slot(2).label), "靴");

    source->picking->setItemPool(json("[]"));
    source->picking->xslbItemImageClick(&slot, &goodsid);
    ui.settle();
    EXPECT_FALSE(presented());
    ASSERT_FALSE(shownToasts().empty());
    EXPECT_EQ(shownToasts().back().text, "没有更多可选道具！");
}
