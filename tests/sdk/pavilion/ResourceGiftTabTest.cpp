/*
 * Tests the resource-gift tab of the pavilion in portrait and landscape against the fake server.
 * The fixture serves the list kList and answers each detail request through useDetail's handler.
 * That handler echoes the requested activity_id into detail() along with the flags and time left a
 * test chooses. openPortrait opens the portrait screen and settles both network and layout. The
 * tests follow the flow from list to first detail, the button and countdown each pair of flags
 * gives, the order, payment or claim after a tap, and how refused or empty replies leave the tab.
 */
#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/pavilion/ResourceGiftCells.h"
#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "tests/sdk/pavilion/PavilionTest.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::PavilionTest;
using vesko::test::UiDriver;

// Two activities with prices 30 and 6.5, enough to check the price texts and that only the first
// one's detail loads on opening.
constexpr const char* kList = R"({"code":1,"msg":"ok","data":{"list":[
    {"activity_id":11,"is_free":0,"logo":"https://icons.test/a.png","price":30,"title":"资源礼包A"},
    {"activity_id":12,"is_free":0,"logo":"https://icons.test/b.png","price":6.5,"title":"资源礼包B"}]}})";

// The detail of an activity, with its flags and the seconds left until its end.
std::string detail(int activity, int isBuy, int isReceive, int64_t secondsLeft)
{
    // The rootlist's goodsid 501 and price 30 become the screen's goods id and amount "30.000";
    // activity_intro and turntable_num are shown only by the landscape screen.
    return R"({"code":1,"msg":"ok","data":{"activity_id":)" + std::to_string(activity)
        + R"(,"rootlist":[{"goodsid":501,"goodsname":"金币","goodsnum":100,"icon":"https://icons.test/gold.png","price":30,"title":"金币礼包"}],)"
        + R"("sublist":[{"goodsname":"体力","goodsnum":5,"icon":"https://icons.test/power.png"},{"goodsname":"钻石","goodsnum":"8","icon":"https://icons.test/gem.png"}],)"
        + R"("end_time":)" + std::to_string(PavilionTest::kNow + secondsLeft) + R"(,"is_buy":)"
        + std::to_string(isBuy) + R"(,"is_receive":)" + std::to_string(isReceive)
        + R"(,"activity_intro":"每日可领","turntable_num":3}})";
}

class ResourceGiftTabTest : public PavilionTest {
protected:
    void SetUp() override
    {
        PavilionTest::SetUp();
        icons->serve("https://icons.test/a.png");
        icons->serve("https://icons.test/gold.png");
        reply("/v1/game/sourceActList", kList);
        // The default detail is unbought and unreceived, with 90,061 s = 1 day + 1 h + 1 min + 1 s
        // left.
        useDetail(0, 0, 90061);
    }

    void useDetail(int isBuy, int isReceive, int64_t secondsLeft)
    {
        // The handler reads activity_id from each request body, so choosing another activity
        // returns a detail with that id. Flags and seconds are captured by value, so a later
        // useDetail replaces this handler rather than changing it.
        server.setHandler("/v1/game/sourceActInfo", [=](const FakeMakerServer::Request& request) {
            return FakeMakerServer::json(
                detail(json(request.body)["activity_id"].intValue(), isBuy, isReceive, secondsLeft));
        });
    }

    std::shared_ptr<ResourcePavilion> openPortrait()
    {
        auto screen = open<ResourcePavilion>();
        settle();
        ui.settle();
        return screen;
    }
};

TEST_F(ResourceGiftTabTest, TheListAndTheFirstActivityFillThePortraitTab)
{
    auto screen = openPortrait();
    const auto& v = screen->views();
    // Opening sends exactly two requests, the list and then the first activity's detail, in that
    // order.
    EXPECT_EQ(paths(), (std::vector<std::string> { "/v1/game/sourceActList", "/v1/game/sourceActInfo" }));
    JsonValue list = lastBody("/v1/game/sourceActList");
    EXPECT_EQ(list, json(R"({"acttype":5,"server_id":"s1"})"));
    EXPECT_EQ(lastBody("/v1/game/sourceActInfo"), json(R"({"activity_id":11,"server_id":"s1"})"));

    auto rows = v.zyg_left_tableview->visibleCells();
    ASSERT_EQ(rows.size(), 2u);
    auto first = std::dynamic_pointer_cast<ZygLeftCell>(rows[0]);
    auto second = std::dynamic_pointer_cast<ZygLeftCell>(rows[1]);
    EXPECT_EQ(first->title_label()->text(), "资源礼包A");
    EXPECT_EQ(first->price_label()->text(), "30");
    EXPECT_EQ(second->price_label()->text(), "6.5");
    EXPECT_NE(first->icon_img()->image(), nullptr);
    // The first row is selected and shows the selected background; the second shows the unselected
    // one.
    EXPECT_EQ(v.zyg_left_tableview->indexPathForSelectedRow(), (platform::IndexPath { 0, 0 }));
    EXPECT_EQ(UiDriver::imageNameOf(*first->root_view()), "port_gm_resource_button_selected");
    EXPECT_EQ(UiDriver::imageNameOf(*second->root_view()), "port_gm_resource_button_unselected");

    EXPECT_EQ(v.zyg_right_root_title->text(), "金币");
    EXPECT_EQ(v.zyg_right_root_goods_num->text(), "100");
    // The gold icon is fetched only once.
    EXPECT_EQ(icons->calls("https://icons.test/gold.png"), 1);
    EXPECT_EQ(v.zyg_right_collection->numberOfItems(0), 2);
    auto goods = v.zyg_right_collection->visibleCells();
    ASSERT_EQ(goods.size(), 2u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<ZygRigthCellCollectionViewCell>(goods[1])->goods_num_label()->text(), "8");
    // The screen keeps the current order's fields as strings: id "11", goods id "501", and the
    // amount with three decimals.
    EXPECT_EQ(screen->zygxq_activity_id(), "11");
    EXPECT_EQ(screen->zygxq_goods_id(), "501");
    EXPECT_EQ(screen->zygxq_amount(), "30.000");

    // 90,061 seconds left: the first tick, at once, shows one second less.
    EXPECT_EQ(v.zyg_djs_label->text(), "倒计时:01天01小时01分00秒");
    EXPECT_FALSE(v.zyg_djs_label->isHidden());
    EXPECT_EQ(UiDriver::textOf(*v.zyg_btn_isbuy), "购买领取");
    ui.advance(1);
    EXPECT_EQ(v.zyg_djs_label->text(), "倒计时:01天01小时00分59秒");

    // Choosing the second activity loads its detail.
    ASSERT_TRUE(ui.tap(second));
    settle();
    EXPECT_EQ(lastBody("/v1/game/sourceActInfo")["activity_id"], JsonValue(12));
    EXPECT_EQ(screen->zygxq_activity_id(), "12");
}

// The button and the countdown label by the activity's flags and the time left, at the
// first tick.
TEST_F(ResourceGiftTabTest, PortraitButtonFollowsTheFlagsAndTheTimeLeft)
{
    // Each case opens a fresh screen with its own detail. It then checks the button's title,
    // whether the countdown label shows, whether the button takes touches, and its background
    // image.
    struct Case {
        int isBuy;
        int isReceive;
        int64_t secondsLeft;
        const char* title;
        bool labelShown;
        bool takesTouches;
        const char* background;
    };
    const Case cases[] = {
        { 0, 0, 3600, "购买领取", true, true, "gm_resource_button_bg.png" },
        { 1, 0, 3600, "一键领取", false, true, "gm_resource_button_bg.png" },
        { 1, 1, 3600, "已领取", false, false, "gm_resource_button_bg_normal.png" },
        { 1, 1, -50, "已领取", false, false, "gm_resource_button_bg_normal.png" },
        { 0, 0, -50, "一键领取", false, true, "gm_resource_button_bg.png" },
        // One second left ends at the first tick, which subtracts before it shows.
        { 0, 0, 1, "一键领取", false, true, "gm_resource_button_bg.png" },
        // A pair the server should not send keeps the button as built.
        { 0, 1, 3600, "购买", true, true, "gm_resource_button_bg.png" },
    };
    for (const Case& c : cases) {
        useDetail(c.isBuy, c.isReceive, c.secondsLeft);
        auto screen = openPortrait();
        const auto& button = *screen->views().zyg_btn_isbuy;
        SCOPED_TRACE(
            std::to_string(c.isBuy) + std::to_string(c.isReceive) + " " + std::to_string(c.secondsLeft));
        EXPECT_EQ(button.title(), c.title);
        EXPECT_EQ(screen->views().zyg_djs_label->isHidden(), !c.labelShown);
        EXPECT_EQ(button.isUserInteractionEnabled(), c.takesTouches);
        EXPECT_EQ(UiDriver::imageNameOf(button), c.background);
        // A timer runs only when more than one second is left, since the first tick already uses
        // up one second.
        EXPECT_EQ(screen->activeTimer() != nullptr, c.secondsLeft > 1);
        // Closing each screen stops its timer before the next case opens another.
        screen->choseImage();
    }
}

TEST_F(ResourceGiftTabTest, APaidPurchaseOrdersPaysAndClosesWithNoTimerLeft)
{
    reply("/v1/game/orderGift",
        R"({"code":1,"msg":"ok","data":{"is_free":0,"goods_id":"501","goods_name":"金币礼包",
        "orderid":"o-1","amount":30,"extra":"x","server_id":"s1","role_id":"r7"}})");
    auto screen = openPortrait();
    ASSERT_TRUE(screen->activeTimer());
    std::weak_ptr<ResourcePavilion> weak = screen;
    ASSERT_TRUE(ui.tap(screen->views().zyg_btn_isbuy));
    settle();

    JsonValue order = lastBody("/v1/game/orderGift");
    // Resource-gift orders send the id and amount as strings ("11", "30.000"), unlike the
    // privileges' numbers, with paytype 0.
    EXPECT_EQ(order["activityid"], JsonValue("11"));
    EXPECT_EQ(order["goods_id"], JsonValue("501"));
    EXPECT_EQ(order["amount"], JsonValue("30.000"));
    EXPECT_EQ(order["subids"], JsonValue(""));
    EXPECT_EQ(order["paytype"], JsonValue(0));
    expectRole(order);
    // The paid order (is_free 0) starts one payment, closes the pavilion and stops its countdown,
    // and no claim is sent.
    EXPECT_EQ(payments(), 1u);
    EXPECT_FALSE(pavilionShown());
    EXPECT_FALSE(screen->hasRunningCountdown());
    EXPECT_TRUE(requestsTo("/v1/game/receiveSourceGift").empty());
    // Dropping the test's reference frees the screen, so nothing else still holds it after
    // closing.
    screen.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ResourceGiftTabTest, ABoughtGiftIsClaimedWithoutAnOrder)
{
    // Bought but not received, so the tap claims directly.
    useDetail(1, 0, 3600);
    reply("/v1/game/receiveSourceGift",
        R"({"code":1,"msg":"ok","data":{"goodslist":[{"goodsname":"金币","goodsnum":100}]}})");
    auto screen = openPortrait();
    ASSERT_TRUE(ui.tap(screen->views().zyg_btn_isbuy));
    settle();
    EXPECT_TRUE(requestsTo("/v1/game/orderGift").empty());
    JsonValue claim = lastBody("/v1/game/receiveSourceGift");
    EXPECT_EQ(claim["activityid"], JsonValue("11"));
    expectRole(claim);
    // The claimed goods are kept in PopgiftDateArray for the reward popup.
    EXPECT_EQ(screen->PopgiftDateArray()[0]["goodsname"], JsonValue("金币"));
    // The claim refreshes the tab: the list and the first activity again.
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 2u);
}

TEST_F(ResourceGiftTabTest, AFreeGiftIsClaimedAtOnceAndThePavilionStays)
{
    // is_free given as the string "1" still counts as free: the claim follows, no payment starts,
    // and the pavilion stays open.
    reply("/v1/game/orderGift", R"({"code":1,"msg":"ok","data":{"is_free":"1"}})");
    reply("/v1/game/receiveSourceGift", R"({"code":1,"msg":"ok","data":{"goodslist":[]}})");
    auto screen = openPortrait();
    ASSERT_TRUE(ui.tap(screen->views().zyg_btn_isbuy));
    settle();
    EXPECT_EQ(requestsTo("/v1/game/receiveSourceGift").size(), 1u);
    EXPECT_EQ(payments(), 0u);
    EXPECT_TRUE(pavilionShown());
}

TEST_F(ResourceGiftTabTest, RefusedRepliesAndEmptyListsChangeNothing)
{
    // code 0 is a refusal: its list is not stored and no detail is asked for.
    reply("/v1/game/sourceActList", R"({"code":0,"msg":"no","data":{"list":[{"activity_id":1}]}})");
    auto screen = openPortrait();
    EXPECT_EQ(screen->zygleftDataArray().size(), 0u);
    EXPECT_TRUE(requestsTo("/v1/game/sourceActInfo").empty());

    // An empty list and a detail without goods: nothing to show, nothing read past the end.
    reply("/v1/game/sourceActList", R"({"code":"1","data":{"list":[]}})");
    // code "1" as a string is accepted, but an empty list has no first activity to ask about.
    screen->getZygData();
    settle();
    EXPECT_TRUE(requestsTo("/v1/game/sourceActInfo").empty());
    // An empty rootlist and a non-numeric end_time: the title stays empty, the goods id falls back
    // to "0", and the countdown stays hidden.
    reply("/v1/game/sourceActInfo", R"({"code":1,"data":{"activity_id":5,"rootlist":[],"end_time":"soon"}})");
    screen->getZygInfoData(JsonValue(5), 0);
    settle();
    EXPECT_EQ(screen->views().zyg_right_root_title->text(), "");
    EXPECT_EQ(screen->zygxq_goods_id(), "0");
    EXPECT_TRUE(screen->views().zyg_djs_label->isHidden());
}

TEST_F(ResourceGiftTabTest, TheLandscapeTabShowsTheGiftAsTexts)
{
    // Landscape with a bought but unreceived gift.
    useScreen(375, 667, true);
    useDetail(1, 0, 3600);
    auto screen = open<ResourcePavilionView>();
    settle();
    ui.settle();
    const auto& v = screen->views();
    // Landscape shows the claim title for a bought gift, and never runs a countdown.
    EXPECT_EQ(UiDriver::textOf(*v.ZygBtnPay), "一键领取");
    EXPECT_EQ(v.title_vip_jy->text(), "每日可领");
    EXPECT_EQ(v.zyg_info_title->text(), "金币礼包");
    // Each text is the goods' title or name, "*", the count and a trailing space, joined with no
    // separator.
    EXPECT_EQ(v.zyg_info_ljlq_info->text(), "金币礼包*100 ");
    EXPECT_EQ(v.zyg_info_mrlq_info->text(), "体力*5 钻石*8 ");
    EXPECT_EQ(v.title_zyg_zp_num->text(), "领取后，每日福利转盘次数*3 ");
    EXPECT_EQ(screen->zygxq_activity_id(), "11");
    EXPECT_EQ(screen->zygxq_amount(), "30.000");
    EXPECT_FALSE(screen->hasRunningCountdown());

    auto items = v.ZygrightCollection->visibleCells();
    ASSERT_EQ(items.size(), 2u);
    auto item = std::dynamic_pointer_cast<ZyglandesLeftCell>(items[1]);
    EXPECT_EQ(item->good_pric()->text(), "6.5元");
    EXPECT_EQ(item->Title_label()->text(), "资源礼包B");
    // Landscape items are laid out 95 by 95.
    EXPECT_EQ(v.ZygrightCollection->frameForItem({ 0, 1 }).size, (platform::Size { 95, 95 }));

    // A finger going down on an item loads its detail.
    ASSERT_TRUE(ui.tap(item));
    settle();
    EXPECT_EQ(lastBody("/v1/game/sourceActInfo")["activity_id"], JsonValue(12));
    EXPECT_EQ(screen->zygxq_activity_id(), "12");

    // Before any detail the button reads the first price.
    useDetail(0, 1, 3600);
    // Flags 0 and 1 leave the button as built, so after the list reloads it keeps the text made
    // from the first price, 30, even once the detail has arrived.
    reply("/v1/game/sourceActList", kList);
    screen->getZygData();
    settle();
    EXPECT_EQ(UiDriver::textOf(*v.ZygBtnPay), "30元购买");
}

} // namespace
