/*
 * Tests the purchase-limited gift rows in both orientations through a small table screen. The
 * screen sets up each dequeued row the way a store screen does and records every buy the row
 * reports to its delegate. Each activity is built as JSON whose end time lies three days, four
 * hours and fifteen minutes after the wall-clock epoch pinned in SetUp, so the remaining-time text
 * is predictable. The tests check golden layout dumps, icon fetch counts, the static countdown
 * helpers, the arguments passed on tap-to-buy, and that a reused row starts its item strip again
 * from the first item.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/WallClock.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/XglbCellTableViewCell.h"
#include "sdk/giftstore/cells/XglbItemColl.h"
#include "sdk/giftstore/cells/XglbLandesCell.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

// 2030-01-01 00:00:00 UTC.
constexpr int64_t kNow = 1893456000;

// One buy callback as the row reported it, with all three arguments kept as the strings that were
// passed.
struct BuyCall {
    std::string activity;
    std::string goods;
    std::string amount;
};

// The purchase-limited table of a store screen, configured as the screens configure it.
template <typename Row, typename Delegate> class TestScreen : public TableViewDataSource, public Delegate {
public:
    // Holds the rows. Its data source is this screen, which answers from activities by row index.
    std::shared_ptr<TableView> table;
    JsonValue activities = JsonValue::array();
    std::vector<BuyCall> buys;
    // A weak reference to this screen, filled in by make. cellForRow hands it to each row as the
    // row's delegate, so it stays empty for a screen built any other way.
    std::weak_ptr<TestScreen> self;

    // Width follows the orientation (375 in portrait, 622 in landscape). The height is a fixed 300
    // and rows are 140 high, so two rows (280 points) both fit on screen. The Row class is
    // registered under "xglbCell" before the data source is set, because cellForRow dequeues that
    // identifier.
    static std::shared_ptr<TestScreen> make(double width)
    {
        auto screen = std::make_shared<TestScreen>();
        // Set before the table exists, so every row that cellForRow configures gets a live
        // delegate reference.
        screen->self = screen;
        screen->table = std::make_shared<TableView>(Rect { 0, 0, width, 300 });
        screen->table->setRowHeight(140);
        screen->table->template registerCellClass<Row>("xglbCell");
        screen->table->setDataSource(screen);
        return screen;
    }

    // One row per activity in the JSON array. The section argument is ignored because there is
    // only section 0.
    int numberOfRows(TableView&, int) override { return static_cast<int>(activities.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tableView, const IndexPath& path) override
    {
        // The cast yields null if the dequeued cell is not a Row, but registration in make ties
        // the identifier to Row.
        auto row = std::dynamic_pointer_cast<Row>(tableView.dequeueReusableCell("xglbCell", path));
        const JsonValue& activity = activities[static_cast<size_t>(path.row)];
        row->setBackgroundColor(Color::clear());
        // Resets the row's remembered strip offset before new items arrive. The reuse test relies
        // on this: a row scrolled to 140 must show its next activity's items from 0.
        row->setCollectionViewOffsetX(0);
        // The same activity object feeds both the row's model (title, price, end time) and,
        // through goods_list, the item strip.
        row->setXglbmodel(XglbModel::XglbWithDict(activity));
        row->setDelegate(self);
        row->setItemmodel(activity["goods_list"]);
        return row;
    }

    // Stores the arguments unchanged, so tests can compare them with the exact strings the row
    // built.
    void xglbBuyItemClick(
        const std::string& activity, const std::string& goods, const std::string& amount) override
    {
        buys.push_back({ activity, goods, amount });
    }

    // Reads section 0. The result is null when that row is not loaded or is not a Row.
    std::shared_ptr<Row> rowAt(int index) const
    {
        return std::dynamic_pointer_cast<Row>(table->cellForRow({ 0, index }));
    }
};

using PortraitScreen = TestScreen<XglbCellTableViewCell, XglbCellTableViewCellDelegate>;
using LandscapeScreen = TestScreen<XglbLandesCell, XglbLandesCellDelegate>;

// Builds a JSON array of count goods. Item i gets goodsid 100+i, name prefix+i, goodsnum i+1 as a
// number, and an icon URL named prefix+i. For example, goodsList(2) yields ids 100 and 101, names
// item0 and item1, and the icons item0.png and item1.png that the portrait test serves. A count of
// 0 gives "[]".
std::string goodsList(int count, const char* prefix = "item")
{
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        // A comma goes only between entries, never before the first.
        if (i)
            out += ',';
        out += R"({"goodsid":")" + std::to_string(100 + i) + R"(","goodsname":")" + prefix + std::to_string(i)
            + R"(","goodsnum":)" + std::to_string(i + 1) + R"(,"icon":"http://icons.test/)" + prefix
            + std::to_string(i) + R"(.png"})";
    }
    return out + "]";
}

// Builds one activity with price 6, root_goods_id "900" and an end time in seconds, then inserts
// extra after endtime. A key repeated in extra comes later in the text, and the tests expect that
// later value to be used: a price of 19.9 becomes amount "19", and an endtime given in
// milliseconds replaces the one in seconds.
JsonValue activity(int id, const std::string& extra, int items = 2, const char* prefix = "item")
{
    return json(R"({"activity_id":)" + std::to_string(id) + R"(,"headtitle":"限购 )" + std::to_string(id)
        + R"(","price":6,"root_goods_id":"900","endtime":)"
        + std::to_string(kNow + 3 * 86400 + 4 * 3600 + 15 * 60) + extra + R"(,"goods_list":)"
        + goodsList(items, prefix) + "}");
}

// Returns the names shown in the row's strip, in visibleCells order. It takes the
// LimitedPurchaseRow base so either row type can be passed. Each visible cell is assumed to be an
// XglbItemColl.
std::vector<std::string> stripNames(const LimitedPurchaseRow& row)
{
    std::vector<std::string> names;
    for (const auto& cell : row.collectionView()->visibleCells())
        names.push_back(UiDriver::textOf(*std::dynamic_pointer_cast<XglbItemColl>(cell)->goodnamelabel()));
    return names;
}

class LimitedPurchaseRows : public vesko::test::GiftRowsTest {
protected:
    void SetUp() override
    {
        GiftRowsTest::SetUp();
        // Pins the wall clock to kNow after the base setup, so getNowTimeTimestamp3 and every
        // row's countdown read from the same fixed instant.
        platform::setWallClockEpoch(static_cast<double>(kNow));
    }
};

TEST_F(LimitedPurchaseRows, PortraitLayoutAtScale2)
{
    // Serves only the two icons that activity(7, "") refers to. The final check expects exactly
    // one fetch for the first one.
    for (const char* url : { "http://icons.test/item0.png", "http://icons.test/item1.png" })
        icons.serve(url);
    auto screen = PortraitScreen::make(375);
    screen->activities.push(activity(7, ""));
    // The returned window is kept for the rest of the test so the table stays shown.
    auto window = show(screen->table);
    ASSERT_TRUE(screen->rowAt(0));
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->rowAt(0)), "giftstore/xglb_cell.txt"));
    EXPECT_EQ(icons.calls("http://icons.test/item0.png"), 1) << "one fetch per item shown";
}

TEST_F(LimitedPurchaseRows, LandscapeLayoutAtScale2)
{
    landscape();
    auto screen = LandscapeScreen::make(622);
    screen->activities.push(activity(7, ""));
    auto window = show(screen->table);
    ASSERT_TRUE(screen->rowAt(0));
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->rowAt(0)), "giftstore/xglb_landes_cell.txt"));
}

TEST_F(LimitedPurchaseRows, RemainingTimeCountsDownToTheEndInEitherUnit)
{
    // 3*86400 + 4*3600 + 15*60 + 59 = 274559 seconds. The trailing 59 seconds are dropped from the
    // text, so the expected text still shows 15 minutes.
    const int64_t span = 3 * 86400 + 4 * 3600 + 15 * 60 + 59;
    struct Case {
        std::string end;
        std::string now;
        const char* text;
    };
    // The end and now values are given in seconds or milliseconds in different combinations. All
    // three first cases read the same text, including an end 999 ms past the span, so getHour
    // brings both values to one unit and cuts off partial minutes.
    const Case cases[] = {
        { std::to_string(kNow + span), std::to_string(kNow * 1000), "3天4小时15分" },
        { std::to_string((kNow + span) * 1000 + 999), std::to_string(kNow * 1000), "3天4小时15分" },
        { std::to_string(kNow + span), std::to_string(kNow), "3天4小时15分" },
        // Past the end the text stays at zero instead of counting up.
        { std::to_string(kNow - 3600), std::to_string(kNow * 1000), "0天0小时0分" },
        { "abc", std::to_string(kNow * 1000), "0天0小时0分" },
        // Every day counts, also beyond a month or a year.
        { std::to_string(kNow + 40 * 86400), std::to_string(kNow * 1000), "40天0小时0分" },
        { std::to_string(kNow + 400 * 86400 + 3660), std::to_string(kNow * 1000), "400天1小时1分" },
        // Milliseconds of 19 digits read exactly (a double would round the last ones away).
        { "9223372036854775807", std::to_string(kNow * 1000), "0天0小时0分" },
        { "99999999999999999999", "", "0天0小时0分" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitedPurchaseRow::getHour(c.end, c.now), c.text) << c.end << " from " << c.now;

    // With the epoch at kNow, the helper returns kNow*1000. After the loop advances 1.75 s it
    // returns (kNow+1)*1000, because the 0.75 s fraction is truncated to whole seconds.
    EXPECT_EQ(LimitedPurchaseRow::getNowTimeTimestamp3(), kNow * 1000);
    loop.advance(1.75);
    EXPECT_EQ(LimitedPurchaseRow::getNowTimeTimestamp3(), (kNow + 1) * 1000) << "whole seconds";
    // getHour logs the full difference for the first cases, including the 59 seconds that the
    // displayed text leaves out.
    EXPECT_TRUE(log.contains("差值3天,4小时15分59秒"));
}

TEST_F(LimitedPurchaseRows, ARowShowsTheTimeLeftOnceAndBuysWithWholeAmounts)
{
    auto screen = PortraitScreen::make(375);
    // The first activity overrides the price to 19.9, sets a non-numeric root_goods_id and has
    // zero items. The second overrides the end time to 90 s ahead, given in milliseconds.
    screen->activities.push(activity(7, R"(,"price":19.9,"root_goods_id":"abc")", 0));
    screen->activities.push(activity(8, R"(,"endtime":)" + std::to_string((kNow + 90) * 1000)));
    auto window = show(screen->table);
    auto first = screen->rowAt(0);
    auto second = screen->rowAt(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(UiDriver::textOf(*first->end_time()), "3天4小时15分");
    // 90 s is 1 minute with 30 s left over, and the leftover seconds are dropped.
    EXPECT_EQ(UiDriver::textOf(*second->end_time()), "0天0小时1分");
    EXPECT_EQ(UiDriver::textOf(*first->title_label()), "限购 7");
    // With zero goods the strip shows no cells.
    EXPECT_TRUE(first->collectionView()->visibleCells().empty());

    // No timer: the text stays as computed, even past the end.
    ui.advance(120);
    EXPECT_EQ(UiDriver::textOf(*second->end_time()), "0天0小时1分");

    // Each row's pay button passes its activity id, its root goods id and a whole amount. The
    // non-numeric "abc" is passed as goods "0", 19.9 becomes "19", and the second row passes "900"
    // and "6" unchanged.
    ASSERT_TRUE(ui.tap(first->Btnpay()));
    ASSERT_TRUE(ui.tap(second->Btnpay()));
    ASSERT_EQ(screen->buys.size(), 2u);
    EXPECT_EQ(screen->buys[0].activity, "7");
    EXPECT_EQ(screen->buys[0].goods, "0");
    EXPECT_EQ(screen->buys[0].amount, "19");
    EXPECT_EQ(screen->buys[1].activity, "8");
    EXPECT_EQ(screen->buys[1].goods, "900");
    EXPECT_EQ(screen->buys[1].amount, "6");
    EXPECT_TRUE(log.contains("限购礼包 7"));
}

TEST_F(LimitedPurchaseRows, AReusedRowShowsItsNewItemsFromTheStart)
{
    auto screen = LandscapeScreen::make(622);
    screen->activities.push(activity(7, "", 8, "a"));
    auto window = show(screen->table);
    auto row = screen->rowAt(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(stripNames(*row).front(), "a0");

    // The user scrolls the strip; the row remembers where.
    row->collectionView()->setContentOffset({ 140, 0 });
    EXPECT_EQ(row->collectionViewOffsetX(), 140);

    // The same row shows another activity: its own items, from the first one.
    screen->activities = JsonValue::array();
    // Replacing the activities and reloading makes the table configure the same row object again,
    // as the next check confirms.
    screen->activities.push(activity(9, "", 3, "b"));
    screen->table->reloadData();
    ui.settle();
    ASSERT_EQ(screen->rowAt(0), row);
    EXPECT_EQ(row->collectionView()->contentOffset().x, 0);
    EXPECT_EQ(stripNames(*row), (std::vector<std::string> { "b0", "b1", "b2" }));
    EXPECT_EQ(UiDriver::textOf(*row->title_label()), "限购 9");

    // Items that are not objects, or a list that is not a list, show empty cells or nothing.
    row->setItemmodel(json(R"([1,"x",null])"));
    ui.settle();
    EXPECT_EQ(stripNames(*row), (std::vector<std::string> { "", "", "" }));
    // An object instead of an array leaves the strip with no cells at all.
    row->setItemmodel(json(R"({"goodsname":"x"})"));
    ui.settle();
    EXPECT_TRUE(row->collectionView()->visibleCells().empty());
}

} // namespace
