/*
 * Tests the privileges tab of the portrait and landscape pavilion screens against a fake server
 * and a virtual clock. The fixture answers the privilege-list request with three entries built by
 * privilege() and privilegeList(). openPrivileges then opens a screen, lets its first requests
 * finish, taps the privileges tab, and settles both the network and the layout so the table's rows
 * exist before a test reads them. The tests cover the rows' texts and countdowns, and the order,
 * payment or claim that follows a tap. They also check that countdown timers stop on reuse and on
 * closing, and that late replies fill only their own table.
 */
#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/pavilion/ResourceGiftCells.h"
#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "sdk/pavilion/ZztqCell.h"
#include "sdk/pavilion/ZztqModel.h"
#include "tests/sdk/pavilion/PavilionTest.h"
#include "tests/support/PumpUntil.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::PavilionTest;
using vesko::test::UiDriver;

// Builds one privilege's JSON. end_time is PavilionTest::kNow plus secondsLeft, so the countdown
// starts from a known value. The goods id "301x" and the string count "8" make the cell and the
// order read numbers out of text; the order later sends goods_id "301".
std::string privilege(int id, int isBuy, int isReceive, int64_t secondsLeft)
{
    return R"({"activity_id":)" + std::to_string(id) + R"(,"end_time":)"
        + std::to_string(PavilionTest::kNow + secondsLeft) + R"(,"is_buy":)" + std::to_string(isBuy)
        + R"(,"is_receive":)" + std::to_string(isReceive)
        + R"(,"title":"特权","rootlist":[{"goodsname":"金币","goodsnum":100,"icon":"https://icons.test/gold.png","price":6,"goodsid":"301x"}],)"
        + R"("sublist":[{"goodsname":"体力","goodsnum":5},{"goodsname":"钻石","goodsnum":"8"}]})";
}

// Three privileges: one to buy with 125 seconds left, one bought and received, and an entry
// without its privilege.
std::string privilegeList()
{
    // Entry 9 carries no activity_info at all, so its row must still show its own title while
    // having nothing to buy.
    return R"({"code":1,"msg":"ok","data":{"list":[{"activity_id":7,"title":"周卡","activity_info":)"
        + privilege(7, 0, 0, 125) + R"(},{"activity_id":8,"title":"月卡","activity_info":)"
        + privilege(8, 1, 1, 3600) + R"(},{"activity_id":9,"title":"坏数据"}]}})";
}

// Serves the gold icon so goods pictures load without a real network, and answers every
// privilege-list request with privilegeList() unless a test sets another reply.
class PrivilegesTabTest : public PavilionTest {
protected:
    void SetUp() override
    {
        PavilionTest::SetUp();
        icons->serve("https://icons.test/gold.png");
        reply("/v1/game/privilegeActList", privilegeList());
    }

    // Works for both screens: ResourcePavilion's tab action is zztqBtnOnclick and
    // ResourcePavilionView's is ZztqpBtn_onclick. if constexpr picks the call at compile time, so
    // the branch for the other type is never instantiated.
    template <typename Screen> std::shared_ptr<Screen> openPrivileges()
    {
        auto screen = open<Screen>();
        // Lets the opening requests finish before switching tabs, so their replies cannot arrive
        // after the switch and disturb it.
        settle();
        if constexpr (std::is_same_v<Screen, ResourcePavilion>)
            screen->zztqBtnOnclick();
        else
            screen->ZztqpBtn_onclick();
        // settle() delivers the privilege-list reply; ui.settle() then lays out the table so
        // cellForRow returns built cells.
        settle();
        ui.settle();
        return screen;
    }

    // Yields null when the row is not built or is not a ZztqCell, which is why callers check it
    // with ASSERT_TRUE before use.
    static std::shared_ptr<ZztqCell> row(const platform::TableView& table, int index)
    {
        return std::dynamic_pointer_cast<ZztqCell>(table.cellForRow({ 0, index }));
    }
};

// Checks the request body, the rows' texts and a countdown that moves only when the virtual clock
// is advanced.
TEST_F(PrivilegesTabTest, RowsShowTheirGoodsAndCountDownOnTheVirtualClock)
{
    auto screen = openPrivileges<ResourcePavilion>();
    auto& table = *screen->views().zztq_tableview;
    EXPECT_EQ(lastBody("/v1/game/privilegeActList"), json(R"({"acttype":13,"server_id":"s1"})"));
    ASSERT_EQ(table.numberOfRows(0), 3);
    // Row 1 starts at y 140, so each privilege row is 140 points high.
    EXPECT_EQ(table.rectForRow({ 0, 1 }).y(), 140);

    auto buy = row(table, 0);
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->title_label()->text(), "周卡");
    EXPECT_EQ(buy->goodsname_label()->text(), "金币");
    // The root goods and each sublist entry are written as name, "x", two spaces, count and a
    // space; sublist entries each end in a newline, and the string count "8" shows like the number
    // 5 does.
    EXPECT_EQ(buy->root_goodsname_label()->text(), "金币x  100 ");
    EXPECT_EQ(buy->sublist_goodsname_label()->text(), "体力x  5 \n钻石x  8 \n");
    EXPECT_NE(buy->goods_icon()->image(), nullptr);
    // 125 seconds left; the first tick runs at once and subtracts one second before showing, so
    // 124 s = 2 min 4 s.
    EXPECT_EQ(buy->djs_label()->text(), "00天00时02分04秒");
    EXPECT_FALSE(buy->djs_label()->isHidden());
    EXPECT_EQ(buy->btn_isbug()->title(), "购买领取");
    // One virtual second later the label reads 123 s, proving the row's timer ticks on the virtual
    // clock.
    ui.advance(1);
    EXPECT_EQ(buy->djs_label()->text(), "00天00时02分03秒");

    auto received = row(table, 1);
    // The bought and received row: disabled button, normal background, refused tap, and a hidden
    // countdown even though an hour is left.
    EXPECT_EQ(received->btn_isbug()->title(), "已领取");
    EXPECT_FALSE(received->btn_isbug()->isUserInteractionEnabled());
    EXPECT_TRUE(received->djs_label()->isHidden());
    EXPECT_EQ(UiDriver::imageNameOf(*received->btn_isbug()), "gm_resource_button_bg_normal.png");
    EXPECT_FALSE(ui.tap(received->btn_isbug()));

    // An entry without its privilege has nothing to buy.
    auto broken = row(table, 2);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->title_label()->text(), "坏数据");
    EXPECT_TRUE(broken->btn_isbug()->isHidden());

    // The end: the label empties, the timer stops, an unbought privilege can still be claimed.
    ui.advance(124);
    // The two advances add up to 1 + 124 = 125 seconds, the whole time left, so the row has
    // reached its end time.
    EXPECT_EQ(buy->djs_label()->text(), "");
    EXPECT_EQ(buy->btn_isbug()->title(), "一键领取");
    EXPECT_EQ(buy->activeTimer(), nullptr);
}

// A free order (is_free "1") skips payment and goes straight to the claim; the claim reply's code
// "1" as a string still counts as success.
TEST_F(PrivilegesTabTest, BuyingAFreePrivilegeClaimsItIntoThePopup)
{
    reply("/v1/game/orderGift", R"({"code":1,"msg":"ok","data":{"is_free":"1"}})");
    reply("/v1/game/receivePrivilegeGift",
        R"({"code":"1","msg":"ok","data":{"goodslist":[{"goodsname":"金币","goodsnum":"100","icon":"https://icons.test/gold.png"}]}})");
    auto screen = openPrivileges<ResourcePavilion>();
    ASSERT_TRUE(ui.tap(row(*screen->views().zztq_tableview, 0)->btn_isbug()));
    settle();

    JsonValue order = lastBody("/v1/game/orderGift");
    // Privilege orders send the id as the number 7, the goods id as the leading digits of "301x",
    // the rootlist price 6 as amount, and an empty subids.
    EXPECT_EQ(order["activityid"], JsonValue(7));
    EXPECT_EQ(order["goods_id"], JsonValue("301"));
    EXPECT_EQ(order["amount"], JsonValue(6));
    EXPECT_EQ(order["subids"], JsonValue(""));
    JsonValue claim = lastBody("/v1/game/receivePrivilegeGift");
    EXPECT_EQ(claim["activityid"], JsonValue(7));
    expectRole(claim);
    // No payment is started for a free gift.
    EXPECT_EQ(payments(), 0u);

    // The popup shows the goods over the pavilion; the list behind it is asked for again.
    auto popup = std::dynamic_pointer_cast<PopDialog>(screen->presentedViewController());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->type(), 1);
    EXPECT_EQ(popup->ItemdataArray().size(), 1u);
    // Two list requests: one on opening and one refresh after the claim.
    EXPECT_EQ(requestsTo("/v1/game/privilegeActList").size(), 2u);
    ui.settle();
    EXPECT_TRUE(ui.findByText("奖励道具"));
    EXPECT_TRUE(ui.findByText("100"));

    // The popup closes itself on a tap and leaves the pavilion; the close image closes all.
    platform::Rect title = UiDriver::frameInWindow(*popup->root_title());
    // Taps the centre of the popup's title, a point inside the popup, to close it.
    ASSERT_TRUE(ui.tapAt({ title.x() + title.width() / 2, title.y() + title.height() / 2 }));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(pavilionShown());
    // toPop(1) shows the popup again, so the close image can be tested while something is
    // presented over the pavilion.
    screen->toPop(1);
    ASSERT_TRUE(screen->presentedViewController());
    screen->choseImage();
    EXPECT_FALSE(pavilionShown());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// Landscape on a 375 by 667 screen; privilege 7 is unbought and privilege 8 is bought but not
// received, both with 600 s left.
TEST_F(PrivilegesTabTest, PaidAndBoughtPrivilegesInLandscape)
{
    useScreen(375, 667, true);
    reply("/v1/game/privilegeActList",
        R"({"code":1,"data":{"list":[{"activity_id":7,"title":"周卡","activity_info":)"
            + privilege(7, 0, 0, 600) + R"(},{"activity_id":8,"title":"月卡","activity_info":)"
            + privilege(8, 1, 0, 600) + "}]}}");
    reply("/v1/game/orderGift", R"({"code":1,"msg":"ok","data":{"is_free":0,"orderid":"o-9","amount":6}})");
    reply("/v1/game/receivePrivilegeGift", R"({"code":1,"data":{"goodslist":[]}})");
    auto screen = openPrivileges<ResourcePavilionView>();
    auto& table = *screen->views().zztq_tableview;

    // The rows are as wide as the tab's container, their button at its right.
    auto bought = row(table, 1);
    ASSERT_TRUE(bought);
    // The button is 120 wide and sits 130 from the right edge, leaving a 10-point margin, at y 47
    // and 40 high.
    EXPECT_EQ(bought->root_view()->frame().width(), screen->views().rootZztqView->bounds().width());
    EXPECT_EQ(bought->btn_isbug()->frame(),
        platform::Rect(bought->root_view()->bounds().width() - 130, 47, 120, 40));
    EXPECT_EQ(bought->btn_isbug()->title(), "一键领取");
    ASSERT_TRUE(ui.tap(bought->btn_isbug()));
    settle();
    // A bought privilege is claimed directly: no order is sent, and the claim names activity 8.
    EXPECT_TRUE(requestsTo("/v1/game/orderGift").empty());
    EXPECT_EQ(lastBody("/v1/game/receivePrivilegeGift")["activityid"], JsonValue(8));
    // Landscape shows its reward in a PopLandesDialog; it is dismissed next so the row below can
    // be tapped.
    EXPECT_TRUE(std::dynamic_pointer_cast<PopLandesDialog>(screen->presentedViewController()));
    screen->dismissViewController(false);
    // The claim asked for the list again: its rows come back with the next layout.
    settle();
    ui.settle();
    ASSERT_TRUE(row(table, 0));
    // Row 0 is still unbought, and its order reply has is_free 0, so the tap starts one payment
    // and closes the pavilion, which stops every countdown.
    ASSERT_TRUE(ui.tap(row(table, 0)->btn_isbug()));
    settle();
    EXPECT_EQ(payments(), 1u);
    EXPECT_FALSE(pavilionShown());
    EXPECT_FALSE(screen->hasRunningCountdown());
}

TEST_F(PrivilegesTabTest, RowCountdownsStopOnReuseAndWithTheScreen)
{
    // Reconfiguring a row stops the countdown of its earlier privilege first.
    useScreen(375, 667);
    auto cell = std::make_shared<ZztqCell>("zztqcell");
    cell->setMZztqdate(ZztqModel::ZztqDict(json(privilege(1, 0, 0, 600))));
    auto first = cell->activeTimer();
    // Configuring a cell starts its countdown at once, with no table or screen around it.
    ASSERT_TRUE(first && first->isValid());
    cell->setMZztqdate(ZztqModel::ZztqDict(json(privilege(2, 0, 0, 900))));
    // The second configuration invalidates the first timer, so two timers never tick into one
    // label.
    EXPECT_FALSE(first->isValid());
    // 900 s less the first tick's second is 899 s = 14 min 59 s.
    EXPECT_EQ(cell->djs_label()->text(), "00天00时14分59秒");
    cell->prepareForReuse();
    EXPECT_EQ(cell->activeTimer(), nullptr);
    // A whole-second end time far in the future keeps every second (no float rounding).
    cell->setMZztqdate(ZztqModel::ZztqDict(json(privilege(3, 0, 0, 86400 * 100 + 61))));
    // 8,640,061 s less one is 100 days and 60 s, and the day count grows past two digits.
    EXPECT_EQ(cell->djs_label()->text(), "100天00时01分00秒");
    cell.reset();

    auto screen = openPrivileges<ResourcePavilion>();
    auto& table = *screen->views().zztq_tableview;
    auto firstRow = row(table, 0);
    auto timer = firstRow->activeTimer();
    ASSERT_TRUE(timer);
    // reloadData reconfigures the visible row: its old timer is stopped and the same row gets a
    // new one.
    table.reloadData();
    ui.settle();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(firstRow->activeTimer());

    std::weak_ptr<ResourcePavilion> weak = screen;
    // Dismissing through game and dropping the last reference frees the screen, so no row timer
    // keeps it alive, and the run loop then goes idle.
    game->dismissViewController(false);
    screen.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(ui.runUntilIdle(5));
}

// Tables answer for themselves: a reply that arrives after the player changed tabs fills its
// own table, never the one on show.
TEST_F(PrivilegesTabTest, RepliesDelayedPastATabSwitchFillOnlyTheirOwnTable)
{
    reply("/v1/game/sourceActList",
        R"({"code":1,"data":{"list":[{"activity_id":11,"price":30,"title":"A"}]}})");
    // The privilege list answers 0.3 s late, so it lands after the switch back to the resource
    // gifts on the next lines.
    auto delayed = FakeMakerServer::json(privilegeList());
    delayed.delaySeconds = 0.3;
    server.setReply("/v1/game/privilegeActList", delayed);
    auto screen = open<ResourcePavilion>();
    settle();
    screen->zztqBtnOnclick();
    screen->zygBtnOnclick();
    settle();
    ui.settle();
    const auto& v = screen->views();
    // The resource-gift tab is the one open (itemCrity 1), yet each table holds its own rows: 1
    // gift row and the 3 privilege rows.
    EXPECT_EQ(screen->itemCrity(), 1);
    EXPECT_EQ(v.zyg_left_tableview->numberOfRows(0), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZygLeftCell>(v.zyg_left_tableview->cellForRow({ 0, 0 })));
    EXPECT_EQ(v.zztq_tableview->numberOfRows(0), 3);

    // The other way round: the resource gifts arrive while the privileges show.
    auto slowList = FakeMakerServer::json(
        R"({"code":1,"data":{"list":[{"activity_id":11},{"activity_id":12},{"activity_id":13},{"activity_id":14}]}})");
    // Now the gift list is the slow reply, with four entries, so it arrives while the privileges
    // show.
    slowList.delaySeconds = 0.3;
    server.setReply("/v1/game/sourceActList", slowList);
    screen->zygBtnOnclick();
    screen->zztqBtnOnclick();
    settle();
    ui.settle();
    EXPECT_EQ(v.zztq_tableview->numberOfRows(0), 3);
    EXPECT_EQ(v.zyg_left_tableview->numberOfRows(0), 4);
    // Every visible privilege cell is still a ZztqCell: the late gift reply put no gift rows into
    // this table.
    for (const auto& cell : v.zztq_tableview->visibleCells())
        EXPECT_TRUE(std::dynamic_pointer_cast<ZztqCell>(cell));

    // A screen closed before its reply arrives is simply gone.
    screen->zztqBtnOnclick();
    // A privilege request is still pending when the screen closes; after that reply is delivered,
    // the screen is freed anyway.
    std::weak_ptr<ResourcePavilion> weak = screen;
    screen->choseImage();
    screen.reset();
    settle();
    EXPECT_TRUE(weak.expired());
}

// The whole way over HTTP: replies and the goods' pictures come from the fake maker server.
TEST_F(PrivilegesTabTest, EndToEndWithIconsServedOverHttp)
{
    // Dropping icons leaves every picture to come from the fake server over HTTP.
    icons.reset();
    std::string icon = server.iconUrl("gold");
    reply("/v1/game/sourceActList",
        R"({"code":1,"data":{"list":[{"activity_id":11,"price":30,"title":"A","logo":")" + server.iconUrl("a")
            + R"("}]}})");
    // is_buy 1 and is_receive 0 make the gift claimable without an order, so the tap below goes to
    // receiveSourceGift.
    reply("/v1/game/sourceActInfo",
        R"({"code":1,"data":{"activity_id":11,"rootlist":[{"goodsid":1,"price":30,"goodsname":"金币","goodsnum":1,"icon":")"
            + icon + R"("}],"sublist":[{"goodsname":"体力","goodsnum":2,"icon":")" + server.iconUrl("power")
            + R"("}],"end_time":)" + std::to_string(kNow + 60) + R"(,"is_buy":1,"is_receive":0}})");
    reply("/v1/game/receiveSourceGift",
        R"({"code":1,"data":{"goodslist":[{"goodsname":"金币","goodsnum":1,"icon":")" + icon + R"("}]}})");
    auto screen = open<ResourcePavilion>();
    settle();
    ui.settle();
    const auto& v = screen->views();
    auto activity = std::dynamic_pointer_cast<ZygLeftCell>(v.zyg_left_tableview->cellForRow({ 0, 0 }));
    auto goods = std::dynamic_pointer_cast<ZygRigthCellCollectionViewCell>(
        v.zyg_right_collection->cellForItem({ 0, 0 }));
    ASSERT_TRUE(activity && goods);
    // The pictures come off the main thread, each once its bytes have arrived.
    ASSERT_TRUE(vesko::test::pumpUntil(
        [&] {
            return activity->icon_img()->image() && v.zyg_right_root_image->image()
                && goods->img_view()->image();
        },
        [&] { ui.settle(); }));
    EXPECT_EQ(activity->icon_img()->imageName(), server.iconUrl("a"));
    // The root picture decoded into real pixels, not just a name.
    EXPECT_GT(v.zyg_right_root_image->image()->pixelWidth(), 0);

    ASSERT_TRUE(ui.tap(v.zyg_btn_isbuy));
    settle();
    ui.settle();
    auto popup = std::dynamic_pointer_cast<PopDialog>(screen->presentedViewController());
    ASSERT_TRUE(popup);
    // The claimed goods' picture was fetched for the gift already: the popup shows it at once.
    auto tiles = ui.findAllOf<platform::ImageView>(popup->collectionView().get());
    // Searches every image view in the popup's collection for one named by the gold icon URL.
    bool shown = false;
    for (const auto& tile : tiles)
        shown = shown || tile->imageName() == icon;
    EXPECT_TRUE(shown);
}

} // namespace
