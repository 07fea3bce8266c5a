#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/GroupCell.h"
#include "sdk/giftstore/cells/GroupLandseCellTableViewCell.h"
#include "sdk/giftstore/cells/JFLabel.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

struct SelectMenu {
    int goodsid;
    long row;
    int column;
    int64_t ids[3];
};

struct Buy {
    std::string labels[3];
    std::string subids;
    std::string goodsid;
    std::string amount;
};

// The part of a store screen that its limited-time table needs: the gift records, the rows,
// and what the rows report. Row and delegate types are those of one orientation.
template <typename Row, typename Delegate> class TestScreen : public TableViewDataSource, public Delegate {
public:
    std::shared_ptr<TableView> table;
    std::vector<std::shared_ptr<GroupModel>> gifts;
    std::vector<SelectMenu> menus;
    std::vector<Buy> buys;
    std::weak_ptr<TestScreen> self;

    static std::shared_ptr<TestScreen> make(double width)
    {
        auto screen = std::make_shared<TestScreen>();
        screen->self = screen;
        screen->table = std::make_shared<TableView>(Rect { 0, 0, width, 300 });
        screen->table->setRowHeight(110);
        screen->table->template registerCellClass<Row>("mGroupCell");
        screen->table->setDataSource(screen);
        return screen;
    }

    int numberOfRows(TableView&, int) override { return static_cast<int>(gifts.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tableView, const IndexPath& path) override
    {
        auto row = std::dynamic_pointer_cast<Row>(tableView.dequeueReusableCell("mGroupCell", path));
        row->setDelegate(self);
        row->setTableView(table);
        row->setModel(gifts.at(static_cast<size_t>(path.row)));
        return row;
    }

    void showSelectMenu(
        Row&, int goodsid, long row, int column, int64_t id1, int64_t id2, int64_t id3) override
    {
        menus.push_back({ goodsid, row, column, { id1, id2, id3 } });
    }
    void invoiceRecordsListCellBtnClick(Button&, const std::string& l1, const std::string& l2,
        const std::string& l3, const std::string& subids, const std::string& goodsid,
        const std::string& amount) override
    {
        buys.push_back({ { l1, l2, l3 }, subids, goodsid, amount });
    }

    // What the screens do with a picker's choice: write it into the gift's record and reload.
    void pick(size_t row, int slot, const char* itemJson)
    {
        auto item = GroupModel::groupModelWithDict(json(itemJson));
        auto& gift = gifts.at(row);
        gift->setItem_goods_id(item->goodsid());
        gift->setItem_goods_ico(item->icon());
        gift->setItem_goods_name(item->goodsname());
        gift->setItem_goods_num(item->goodsnum());
        gift->setItem_goods_pooot(slot);
        table->reloadData();
    }

    std::shared_ptr<Row> rowAt(int index) const
    {
        return std::dynamic_pointer_cast<Row>(table->cellForRow({ 0, index }));
    }
};

using PortraitScreen = TestScreen<GroupCell, GroupCellDelegate>;
using LandscapeScreen = TestScreen<GroupLandseCellTableViewCell, GroupLandseCellTableDelegate>;

class LimitedGiftRows : public vesko::test::GiftRowsTest {
protected:
    std::shared_ptr<GroupModel> gift(const char* extra = "")
    {
        std::string text = std::string(R"({"goodsid":"900","goodsname":"宝箱","goodsnum":1,"icon":")")
            + kRootIcon + R"(","price":"6.5","title":"限时礼包")" + extra + "}";
        return GroupModel::groupModelWithDict(json(text));
    }

    static constexpr const char* kRootIcon = "http://icons.test/root.png";
    static constexpr const char* kSword
        = R"({"goodsid":"101","goodsname":"剑","goodsnum":2,"icon":"http://icons.test/101.png"})";
    static constexpr const char* kShield
        = R"({"goodsid":"102","goodsname":"盾","goodsnum":"3","icon":"http://icons.test/102.png"})";
};

TEST_F(LimitedGiftRows, PortraitRowLayoutAtScale2)
{
    icons.serve(kRootIcon);
    auto screen = PortraitScreen::make(375);
    screen->gifts = { gift() };
    auto window = show(screen->table);
    auto row = screen->rowAt(0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*row), "giftstore/group_cell.txt"));
}

TEST_F(LimitedGiftRows, LandscapeRowLayoutAtScale2)
{
    landscape();
    icons.serve(kRootIcon);
    icons.serve("http://icons.test/101.png");
    auto screen = LandscapeScreen::make(622);
    screen->gifts = { gift(R"(,"item_goods_pooot":2,"item_goods_id":"101","item_goods_name":"剑",)"
                           R"("item_goods_num":2,"item_goods_ico":"http://icons.test/101.png")") };
    auto window = show(screen->table);
    auto row = screen->rowAt(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(UiDriver::textOf(*row->xslb_title_layout()), "限时礼包");
    // The buy button hangs 10 inside the row's right edge, 20 below the body's top.
    EXPECT_EQ(row->xslb_item_button()->frame(), (Rect { 622 - 10 - 80, 20, 80, 40 }));
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*row), "giftstore/group_landse_cell.txt"));
}

TEST_F(LimitedGiftRows, PriceGivesTheButtonTitleAndTheAmount)
{
    struct Case {
        const char* price;
        const char* title;
        const char* amount;
    };
    const Case cases[] = {
        { R"("6.5")", "6元购买", "6.50" },
        { R"("30")", "30元购买", "30.00" },
        { "19.9", "19元购买", "19.90" },
        { R"("abc")", "0元购买", "0.00" },
        { "null", "0元购买", "0.00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        auto screen = PortraitScreen::make(375);
        screen->gifts = { GroupModel::groupModelWithDict(
            json(std::string(R"({"goodsid":900,"price":)") + c.price + "}")) };
        auto window = show(screen->table);
        auto row = screen->rowAt(0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->xslb_item_button()->title(), c.title);
        ASSERT_TRUE(ui.tap(row->xslb_item_button()));
        ASSERT_EQ(screen->buys.size(), 1u);
        const Buy& buy = screen->buys[0];
        EXPECT_EQ(buy.amount, c.amount);
        EXPECT_EQ(buy.goodsid, "900");
        // Nothing picked: three placeholders and no ids; the screen refuses such a buy.
        EXPECT_EQ(buy.subids, "[0,0,0]");
        for (const std::string& label : buy.labels)
            EXPECT_EQ(label, "道具");
    }
}

TEST_F(LimitedGiftRows, PicksFillTheirSlotsAndTravelWithTheBuy)
{
    icons.serve("http://icons.test/101.png");
    icons.serve("http://icons.test/102.png");
    auto screen = PortraitScreen::make(375);
    screen->gifts = { gift(), gift(R"(,"goodsid":"901")") };
    auto window = show(screen->table);
    auto row = screen->rowAt(0);
    ASSERT_TRUE(row);

    // The user taps slot 3 of the first gift: the screen hears the gift, the row and the slot.
    ASSERT_TRUE(ui.tap(row->slot(3).tile));
    ASSERT_EQ(screen->menus.size(), 1u);
    EXPECT_EQ(screen->menus[0].goodsid, 900);
    EXPECT_EQ(screen->menus[0].row, 0);
    EXPECT_EQ(screen->menus[0].column, 3);

    screen->pick(0, 1, kSword);
    ui.settle();
    ASSERT_EQ(screen->rowAt(0), row) << "the row on screen keeps its cell across the reload";
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).label), "剑");
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).count), "2");
    EXPECT_EQ(UiDriver::imageNameOf(*row->slot(1).tile), "gm_store_prop_bg.png");
    EXPECT_EQ(UiDriver::imageNameOf(*row->slot(1).icon), "http://icons.test/101.png");
    EXPECT_EQ(row->s_goodsid_01(), 101);

    // A second pick goes into slot 2; slot 1 keeps the first.
    screen->pick(0, 2, kShield);
    ui.settle();
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).label), "剑");
    EXPECT_EQ(UiDriver::textOf(*row->slot(2).label), "盾");
    EXPECT_EQ(UiDriver::imageNameOf(*row->slot(3).tile), "gm_store_prop_normal_bg.png");

    // A tap on a filled slot's icon lands on its tile (the icon takes no touches) and reports
    // the ids picked so far.
    Rect icon = UiDriver::frameInWindow(*row->slot(2).icon);
    ASSERT_TRUE(ui.tapAt({ icon.x() + icon.width() / 2, icon.y() + icon.height() / 2 }));
    ASSERT_EQ(screen->menus.size(), 2u);
    EXPECT_EQ(screen->menus[1].column, 2);
    EXPECT_EQ(screen->menus[1].ids[0], 101);
    EXPECT_EQ(screen->menus[1].ids[1], 102);
    EXPECT_EQ(screen->menus[1].ids[2], 0);

    // The root item, the plus sign and a slot's name take no taps that reach the screen.
    for (auto view : std::vector<std::shared_ptr<View>> {
             row->xslb_left_img_bj(), row->xslb_item_jiahao(), row->slot(1).label }) {
        Rect frame = UiDriver::frameInWindow(*view);
        ui.tapAt({ frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 });
    }
    EXPECT_EQ(screen->menus.size(), 2u);

    ASSERT_TRUE(ui.tap(row->xslb_item_button()));
    ASSERT_EQ(screen->buys.size(), 1u);
    EXPECT_EQ(screen->buys[0].subids, "[101,102,0]");
    EXPECT_EQ(screen->buys[0].labels[0], "剑");
    EXPECT_EQ(screen->buys[0].labels[1], "盾");
    EXPECT_EQ(screen->buys[0].labels[2], "道具");

    // The second row reports its own index.
    ASSERT_TRUE(ui.tap(screen->rowAt(1)->slot(1).tile));
    EXPECT_EQ(screen->menus.back().row, 1);
    EXPECT_EQ(screen->menus.back().goodsid, 901);
}

TEST_F(LimitedGiftRows, ARowShowingAnotherGiftDropsThePicksOfTheLast)
{
    auto screen = PortraitScreen::make(375);
    screen->gifts = { gift() };
    auto window = show(screen->table);
    auto row = screen->rowAt(0);
    screen->pick(0, 1, kSword);
    ui.settle();
    ASSERT_EQ(row->s_goodsid_01(), 101);

    // The same row object now shows another gift whose record carries a pick for slot 2: the
    // sword picked for the first gift must not be bought with the second.
    auto other
        = gift(R"(,"goodsid":"901","item_goods_pooot":2,"item_goods_id":"102","item_goods_name":"盾")");
    row->setModel(other);
    EXPECT_EQ(row->s_goodsid_01(), 0);
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).label), "道具");
    EXPECT_EQ(row->s_goodsid_02(), 102);
    ASSERT_TRUE(ui.tap(row->xslb_item_button()));
    EXPECT_EQ(screen->buys.back().subids, "[0,102,0]");

    // A record of the same gift without a pick (the list was loaded again) empties every slot.
    row->setModel(gift(R"(,"goodsid":"901")"));
    EXPECT_EQ(row->s_goodsid_02(), 0);
    EXPECT_EQ(UiDriver::textOf(*row->slot(2).count), "");
}

TEST_F(LimitedGiftRows, IconsAreFetchedOncePerAssignmentAndMissingValuesShowNothing)
{
    icons.serve(kRootIcon);
    auto row = std::make_shared<GroupCell>("mGroupCell");
    row->setModel(gift());
    EXPECT_EQ(icons.calls(kRootIcon), 1);
    EXPECT_EQ(UiDriver::imageNameOf(*row->xslb_left_img()), kRootIcon);
    EXPECT_EQ(UiDriver::textOf(*row->xslb_root_num()), "1");
    EXPECT_EQ(UiDriver::textOf(*row->xslb_root_title()), "宝箱");
    EXPECT_EQ(row->xslb_root_title()->verticalAlignment(), JFLabel::Top);

    // A record without icon, name or count: no fetch, empty texts rather than "(null)".
    row->setModel(GroupModel::groupModelWithDict(json(R"({"goodsid":"900","item_goods_pooot":1})")));
    EXPECT_EQ(icons.totalCalls(), 1);
    EXPECT_EQ(UiDriver::textOf(*row->xslb_root_num()), "");
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).label), "");
    EXPECT_EQ(UiDriver::imageNameOf(*row->xslb_left_img()), "");

    // A row that is not in a table cannot tell the screen which gift a slot belongs to.
    row->xslb_item01_onclick();
    EXPECT_TRUE(log.contains("not in its table"));
}

} // namespace
