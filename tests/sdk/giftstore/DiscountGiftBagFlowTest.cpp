/*
 * Runs the four-tab discount gift store against a fake server, tapping its views as a player
 * would. Each tab asks the server for its activity when shown and switches the table, collection,
 * pay button, gift box and progress views; replies for a tab already left are dropped. Purchases
 * send one order request and either start the channel's payment or claim a free gift, and a gift
 * box tap claims the open tab's free gift. The infinite recharge tab runs a confirm dialog, a
 * per-second countdown and a timed tapping period. Closing the store or having it dismissed stops
 * its timers, and releasing it removes its observers.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/giftstore/cells/GoodsCell.h"
#include "sdk/giftstore/cells/GroupCell.h"
#include "sdk/giftstore/cells/HWProgressView.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/screens/CountDownViewController.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "sdk/giftstore/screens/GetPropsViewController.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/giftstore/screens/XslbAdditemPopViewController.h"
#include "sdk/giftstore/screens/wxdcAddTimeViewController.h"
#include "tests/sdk/giftstore/DiscountGiftBagTest.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::UiDriver;

// Every purchase path posts to this order endpoint; the tests read its last request body.
constexpr const char* kOrderPath = "/v1/game/orderGift";
// One claimed item in the reply, so a reward popup built from it lists exactly one entry.
constexpr const char* kClaimReply
    = R"({"code":1,"msg":"ok","data":{"goodslist":[{"goodsname":"金币","goodsnum":100,"icon":"https://icons.test/item.png"}]}})";

class DiscountGiftBagFlow : public vesko::test::DiscountGiftBagTest {
protected:
    // Settling after opening lets the first tab's activity reply arrive before the test reads the
    // views.
    std::shared_ptr<DiscountGiftBag> openAndLoad()
    {
        auto store = open();
        settle();
        return store;
    }

    // Tabs are numbered 1 to 4 in the button order mInit, mlogin, mupRole, mGift; settling after
    // the tap lets that tab's reply be applied.
    void tapTab(const DiscountGiftBag& store, int tab)
    {
        const auto& v = store.views();
        const std::shared_ptr<platform::Button> tabs[] = { v.mInit, v.mlogin, v.mupRole, v.mGift };
        ASSERT_TRUE(ui.tap(tabs[tab - 1]));
        settle();
    }

    // Sends the order result as a notification; 0 makes the open tab react, 1 makes it do nothing,
    // as the order-results test shows.
    void postOrderResult(int code)
    {
        JsonValue info = JsonValue::object();
        info.set("code", code);
        platform::NotificationCenter::defaultCenter().post(
            StatisticsSDKAPI::kCreatOrderCallBack, nullptr, info);
        settle();
    }

    // dynamic_pointer_cast yields null when the row holds another cell type, so asserting the
    // result also checks the type.
    template <typename Row> std::shared_ptr<Row> row(const DiscountGiftBag& store, int index)
    {
        return std::dynamic_pointer_cast<Row>(store.views().mTableview->cellForRow({ 0, index }));
    }

    std::shared_ptr<platform::CollectionViewCell> tile(const DiscountGiftBag& store, int index)
    {
        return store.views().mCollectionView->cellForItem({ 0, index });
    }

    // Picks the candidate of that name in the open item picker.
    ::testing::AssertionResult choose(const DiscountGiftBag& store, const std::string& name)
    {
        auto picker
            = std::dynamic_pointer_cast<XslbAdditemPopViewController>(store.presentedViewController());
        if (!picker)
            return ::testing::AssertionFailure() << "no picker open";
        ui.settle();
        for (auto& cell : ui.findAllOf<GoodsCell>(picker->view().get())) {
            if (UiDriver::textOf(*cell->title_View()) == name) {
                auto tapped = ui.tap(cell->Image_View());
                ui.settle();
                return tapped;
            }
        }
        return ::testing::AssertionFailure() << "no candidate " << name;
    }
};

TEST_F(DiscountGiftBagFlow, TabsSwitchTheirViewsAndLoadTheirActivity)
{
    auto store = openAndLoad();
    const auto& v = store->views();
    // The first tab loads at opening with acttype 1 and the server id the environment provides.
    EXPECT_EQ(lastBody("/v1/game/timeactinfo"), json(R"({"acttype":1,"server_id":"s1"})"));
    EXPECT_EQ(v.zklb_title_label->text(), "限时特惠");
    EXPECT_EQ(v.xslb_info_label->text(), "每天刷新");
    EXPECT_EQ(store->xslb_activity_id(), JsonValue("31"));
    EXPECT_EQ(v.mTableview->numberOfRows(0), 2);

    tapTab(*store, 2);
    EXPECT_EQ(lastBody("/v1/game/sponsoractinfo"), json(R"({"acttype":2,"server_id":"s1"})"));
    EXPECT_TRUE(v.mInit->isSelected());
    EXPECT_TRUE(v.mlogin->isSelected());
    EXPECT_EQ(UiDriver::imageNameOf(*v.mInit), "port_gm_super_discount_common_button_unchecked.png");
    EXPECT_TRUE(v.mTableview->isHidden());
    EXPECT_FALSE(v.mCollectionView->isHidden());
    EXPECT_EQ(UiDriver::imageNameOf(*v.mCollectionView), "port_gm_store_small_bg.png");
    EXPECT_EQ(v.mCollectionView->numberOfItems(0), 2);
    EXPECT_FALSE(v.zzlb_btn_pay->isHidden());
    EXPECT_EQ(UiDriver::textOf(*v.zzlb_btn_pay), "购买");
    EXPECT_EQ(store->zzlb_is_pay(), 1);
    EXPECT_EQ(UiDriver::imageNameOf(*v.mGiftRig), "gm_store_box1.png");
    EXPECT_FALSE(v.mGiftRig->clipsToBounds());

    tapTab(*store, 3);
    EXPECT_EQ(lastBody("/v1/game/purchaseLimitActList"), json(R"({"acttype":10,"server_id":"s1"})"));
    EXPECT_FALSE(v.mlogin->isSelected());
    EXPECT_TRUE(v.mupRole->isSelected());
    EXPECT_TRUE(v.zzlb_btn_pay->isHidden());
    EXPECT_EQ(v.zklb_title_label->text(), "限购");
    ASSERT_TRUE(row<XglbCellTableViewCell>(*store, 1));
    EXPECT_EQ(store->mxglbCell(), row<XglbCellTableViewCell>(*store, 1));
    // The second row on the purchase-limited tab is laid out 140 tall.
    EXPECT_EQ(v.mTableview->rectForRow({ 0, 1 }).height(), 140);
    EXPECT_EQ(UiDriver::imageNameOf(*v.mGiftRig), "gm_store_box.png");

    tapTab(*store, 4);
    EXPECT_EQ(lastBody("/v1/game/infinitepayactivity"),
        json(
            R"({"act_type":11,"activity_id":99999,"game_id":"1001","online_time":11,"role_id":"r9","server_id":"s1"})"));
    EXPECT_TRUE(v.mGift->isSelected());
    EXPECT_FALSE(v.mupRole->isSelected());
    EXPECT_EQ(v.zklb_title_label->text(), "无限刷充");
    EXPECT_EQ(v.wxsc_t_num->text(), "3");
    EXPECT_FALSE(v.wxsc_rig_view->isHidden());
    EXPECT_FALSE(v.progressView->isHidden());
    EXPECT_FALSE(v.progress_bj_view->isHidden());
    EXPECT_EQ(UiDriver::imageNameOf(*v.zklb_xglb_bj), "port_gm_store_bg2.png");
    EXPECT_EQ(UiDriver::imageNameOf(*v.mCollectionView), "");
    EXPECT_EQ(store->mActivity_id(), JsonValue(61));
    ASSERT_TRUE(std::dynamic_pointer_cast<WxscCell>(tile(*store, 2)));

    tapTab(*store, 1);
    EXPECT_FALSE(v.mInit->isSelected());
    EXPECT_FALSE(v.mGift->isSelected());
    EXPECT_TRUE(v.wxsc_rig_view->isHidden());
    EXPECT_TRUE(v.progressView->isHidden());
    EXPECT_EQ(UiDriver::imageNameOf(*v.zklb_xglb_bj), "port_gm_store_bg.png");
    EXPECT_TRUE(row<GroupCell>(*store, 0));
    // Coming back to the first tab asks again: two requests, one at opening and one now, so every
    // visit reloads.
    EXPECT_EQ(requestsTo("/v1/game/timeactinfo"), 2u);
}

TEST_F(DiscountGiftBagFlow, RepliesForATabLeftBehindAreDroppedAndListsAnswerForThemselves)
{
    auto store = openAndLoad();
    const auto& v = store->views();
    // The sponsorship reply arrives after the player went on to the purchase-limited tab.
    auto late = FakeMakerServer::json(vesko::test::sponsorshipReply(1, 0));
    late.delaySeconds = 0.3;
    server.setReply("/v1/game/sponsoractinfo", late);
    ASSERT_TRUE(ui.tap(v.mlogin));
    ASSERT_TRUE(ui.tap(v.mupRole));
    settle();
    // One request was sent and its reply dropped: the purchase-limited tab shows no sponsorship
    // purchase state, items or pay button.
    EXPECT_EQ(requestsTo("/v1/game/sponsoractinfo"), 1u);
    EXPECT_EQ(v.zklb_title_label->text(), "限购");
    EXPECT_EQ(store->zzlb_is_pay(), 0);
    EXPECT_EQ(store->zzlbItemdataArray().size(), 0u);
    EXPECT_TRUE(v.zzlb_btn_pay->isHidden());

    // The hidden table keeps answering with the list it shows, whatever tab is open, and no
    // other table gets its rows.
    tapTab(*store, 2);
    // The store answers for each table by the object asked about: the hidden table still reports
    // its two purchase-limited rows while the sponsorship tab is open, and a table it does not own
    // gets none.
    EXPECT_EQ(store->numberOfRows(*v.mTableview, 0), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<XglbCellTableViewCell>(store->cellForRow(*v.mTableview, { 0, 0 })));
    platform::TableView stranger;
    EXPECT_EQ(store->numberOfRows(stranger, 0), 0);
    EXPECT_EQ(store->cellForRow(stranger, { 0, 0 }), nullptr);

    // Refusals: the purchase-limited tab hides its table and the gift box; the recharge tab
    // keeps its tiles.
    reply("/v1/game/purchaseLimitActList", R"({"code":0,"msg":"closed"})");
    tapTab(*store, 3);
    EXPECT_TRUE(v.mTableview->isHidden());
    EXPECT_TRUE(v.mGiftRig->isHidden());
    tapTab(*store, 4);
    // A code given as text "0" also counts as a refusal; the tab is loaded once normally and then
    // refused, and its three tiles stay.
    reply("/v1/game/infinitepayactivity", R"({"code":"0"})");
    tapTab(*store, 4);
    EXPECT_TRUE(v.mGiftRig->isHidden());
    EXPECT_EQ(v.mCollectionView->numberOfItems(0), 3);
}

// A tab whose activity the server refuses shows its own name and no intro, not the tab before's
// header, and the player reads the server's reason.
TEST_F(DiscountGiftBagFlow, ARefusedTabShowsItsOwnHeaderAndTheReason)
{
    auto store = openAndLoad();
    const auto& v = store->views();
    ASSERT_EQ(v.zklb_title_label->text(), "限时特惠");
    ASSERT_FALSE(v.xslb_info_label->text().empty());
    struct Case {
        int tab;
        const char* path;
        const char* title;
    } cases[] = {
        { 3, "/v1/game/purchaseLimitActList", "限购礼包" },
        { 2, "/v1/game/sponsoractinfo", "赞助礼包" },
        { 4, "/v1/game/infinitepayactivity", "无限刷充" },
        { 1, "/v1/game/timeactinfo", "限时礼包" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Cleared for each case, so the single toast counted belongs to this tab's refusal.
        platform::clearToasts();
        reply(c.path, R"({"code":0,"msg":"活动已结束"})");
        tapTab(*store, c.tab);
        EXPECT_EQ(v.zklb_title_label->text(), c.title);
        EXPECT_EQ(v.xslb_info_label->text(), "");
        ASSERT_EQ(platform::shownToasts().size(), 1u);
        EXPECT_EQ(platform::shownToasts()[0].text, "活动已结束");
    }
    // The last case refuses the first tab, which also leaves the table hidden.
    EXPECT_TRUE(v.mTableview->isHidden());
}

TEST_F(DiscountGiftBagFlow, ThreePickedItemsBuyTheGiftAndTheStoreClosesAtOnce)
{
    auto store = openAndLoad();
    auto gift = row<GroupCell>(*store, 0);
    ASSERT_TRUE(gift);
    // Tapping a slot's tile opens the item picker for that slot.
    ASSERT_TRUE(ui.tap(gift->slot(1).tile));
    ASSERT_TRUE(choose(*store, "钻石"));
    EXPECT_EQ(UiDriver::textOf(*row<GroupCell>(*store, 0)->slot(1).label), "钻石");

    // A slot still empty: the store says so and orders nothing.
    ASSERT_TRUE(ui.tap(gift->xslb_item_button()));
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(store->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "必须选择三个道具");
    ASSERT_TRUE(alert->pressAction("取消"));
    EXPECT_EQ(requestsTo(kOrderPath), 0u);

    ASSERT_TRUE(ui.tap(gift->slot(2).tile));
    ASSERT_TRUE(choose(*store, "体力"));
    ASSERT_TRUE(ui.tap(gift->slot(3).tile));
    ASSERT_TRUE(choose(*store, "金币"));
    ASSERT_TRUE(ui.tap(gift->xslb_item_button()));
    // The store closes as soon as buy is tapped, before the order reply has come.
    EXPECT_FALSE(storeShown());
    EXPECT_FALSE(store->isOpen());
    settle();
    auto body = lastBody(kOrderPath);
    EXPECT_EQ(body["activityid"], JsonValue("31"));
    EXPECT_EQ(body["goods_id"], JsonValue("100"));
    EXPECT_EQ(body["amount"], JsonValue("6.00"));
    // The picked items' ids travel as a JSON array written as text, one per slot.
    EXPECT_EQ(body["subids"], JsonValue("[102,101,103]"));
    EXPECT_EQ(body["role_id"], JsonValue("r9"));
    // The order's reply starts the payment though the store has gone.
    EXPECT_EQ(payments(), 1u);
}

TEST_F(DiscountGiftBagFlow, APurchaseLimitedBuyOrdersItsRowAndCloses)
{
    auto store = openAndLoad();
    tapTab(*store, 3);
    auto weekly = row<XglbCellTableViewCell>(*store, 0);
    ASSERT_TRUE(weekly);
    ASSERT_TRUE(ui.tap(weekly->Btnpay()));
    EXPECT_FALSE(storeShown());
    settle();
    auto body = lastBody(kOrderPath);
    EXPECT_EQ(body["activityid"], JsonValue("51"));
    EXPECT_EQ(body["goods_id"], JsonValue("500"));
    EXPECT_EQ(body["amount"], JsonValue("12"));
    // A purchase-limited row has no picked items, so subids is empty.
    EXPECT_EQ(body["subids"], JsonValue(""));
    EXPECT_EQ(payments(), 1u);
}

TEST_F(DiscountGiftBagFlow, TheSponsorshipButtonBuysClaimsOrRests)
{
    reply("/v1/game/receiveGift", kClaimReply);
    // Bought but not claimed: the tap claims without an order, into the reward popup.
    reply("/v1/game/sponsoractinfo", vesko::test::sponsorshipReply(1, 0));
    auto store = openAndLoad();
    tapTab(*store, 2);
    const auto& v = store->views();
    EXPECT_EQ(UiDriver::textOf(*v.zzlb_btn_pay), "一键领取");
    ASSERT_TRUE(ui.tap(v.zzlb_btn_pay));
    settle();
    EXPECT_EQ(requestsTo(kOrderPath), 0u);
    auto claim = lastBody("/v1/game/receiveGift");
    // The claim carries the activity id and the role's channel uid and party name.
    EXPECT_EQ(claim["activityid"], JsonValue("41"));
    EXPECT_EQ(claim["chl_uid"], JsonValue("u77"));
    EXPECT_EQ(claim["party_name"], JsonValue("Blue"));
    auto popup = std::dynamic_pointer_cast<PopDialog>(store->presentedViewController());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->type(), 1);
    EXPECT_EQ(popup->ItemdataArray().size(), 1u);
    popup->dismissViewController(false);

    // Claimed: the button takes no taps.
    reply("/v1/game/sponsoractinfo", vesko::test::sponsorshipReply(1, 1));
    tapTab(*store, 2);
    EXPECT_EQ(UiDriver::textOf(*v.zzlb_btn_pay), "已领取");
    EXPECT_FALSE(v.zzlb_btn_pay->isEnabled());
    // Calling the handler directly skips the disabled button, and still no claim request goes out,
    // so the handler itself checks the claimed state.
    store->zzlbOnclick();
    settle();
    EXPECT_EQ(requestsTo("/v1/game/receiveGift"), 1u);

    // Not bought: an order; a free one is claimed at once and the store stays open.
    reply("/v1/game/sponsoractinfo", vesko::test::sponsorshipReply(0, 0));
    tapTab(*store, 2);
    // is_free given as the text "1" counts as free: the gift is claimed at once, nothing is paid
    // and the store stays open.
    reply(kOrderPath, R"({"code":1,"msg":"ok","data":{"is_free":"1"}})");
    ASSERT_TRUE(ui.tap(v.zzlb_btn_pay));
    settle();
    auto order = lastBody(kOrderPath);
    EXPECT_EQ(order["activityid"], JsonValue("41"));
    EXPECT_EQ(order["goods_id"], JsonValue("400"));
    EXPECT_EQ(order["amount"], JsonValue("68"));
    EXPECT_EQ(order["subids"], JsonValue(""));
    EXPECT_EQ(requestsTo("/v1/game/receiveGift"), 2u);
    EXPECT_TRUE(storeShown());
    EXPECT_EQ(payments(), 0u);
    ASSERT_TRUE(std::dynamic_pointer_cast<PopDialog>(store->presentedViewController()));
    store->presentedViewController()->dismissViewController(false);

    // A paid one goes to the channel's payment, and the store closes.
    reply(kOrderPath, R"({"code":1,"msg":"ok","data":{"is_free":0,"orderid":"o-1","amount":"68"}})");
    ASSERT_TRUE(ui.tap(v.zzlb_btn_pay));
    settle();
    EXPECT_EQ(payments(), 1u);
    EXPECT_FALSE(storeShown());
}

TEST_F(DiscountGiftBagFlow, TheGiftBoxClaimsTheOpenTabsFreeGiftAndClosingThePopupReloadsTheTab)
{
    reply("/v1/game/receiveFreeGift", kClaimReply);
    auto store = openAndLoad();
    const char* activityPaths[] = { "/v1/game/timeactinfo", "/v1/game/sponsoractinfo",
        "/v1/game/purchaseLimitActList", "/v1/game/infinitepayactivity" };
    // The free-gift claim carries the open tab's activity type: 1, 2, 10 and 11 for tabs 1 to 4,
    // as in each tab's activity request.
    const int types[] = { 1, 2, 10, 11 };
    for (int tab = 1; tab <= 4; ++tab) {
        SCOPED_TRACE(tab);
        tapTab(*store, tab);
        ASSERT_TRUE(ui.tap(store->views().mGiftRig));
        settle();
        auto body = lastBody("/v1/game/receiveFreeGift");
        EXPECT_EQ(body["acttype"], JsonValue(types[tab - 1]));
        EXPECT_EQ(body["role_name"], JsonValue("Hero"));
        auto popup = std::dynamic_pointer_cast<PopDialog>(store->presentedViewController());
        ASSERT_TRUE(popup);
        // PopDateArray holds the claimed items shown in the popup, one from the claim reply.
        EXPECT_EQ(store->PopDateArray().size(), 1u);
        size_t before = requestsTo(activityPaths[tab - 1]);
        // The title takes no touches of its own: the tap lands on the panel.
        platform::Rect title = UiDriver::frameInWindow(*popup->root_title());
        ASSERT_TRUE(ui.tapAt({ title.x() + title.width() / 2, title.y() + title.height() / 2 }));
        settle();
        EXPECT_FALSE(store->presentedViewController());
        EXPECT_EQ(requestsTo(activityPaths[tab - 1]), before + 1);
    }
    // A refused claim shows nothing.
    reply("/v1/game/receiveFreeGift", R"({"code":0,"msg":"no"})");
    ASSERT_TRUE(ui.tap(store->views().mGiftRig));
    settle();
    EXPECT_FALSE(store->presentedViewController());
}

TEST_F(DiscountGiftBagFlow, OrderResultsReloadTheOpenTabAndSayItOnTheListTabs)
{
    auto store = openAndLoad();
    struct Case {
        int tab;
        const char* path;
        bool reloads;
        bool toast;
    } cases[] = {
        { 1, "/v1/game/timeactinfo", true, true },
        { 2, "/v1/game/sponsoractinfo", true, false },
        { 3, "/v1/game/purchaseLimitActList", true, true },
        { 4, "/v1/game/infinitepayactivity", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        tapTab(*store, c.tab);
        platform::clearToasts();
        size_t before = requestsTo(c.path);
        size_t all = server.requestCount();
        // Result 1 sends no request and shows no toast on any tab.
        postOrderResult(1);
        EXPECT_EQ(server.requestCount(), all);
        EXPECT_TRUE(platform::shownToasts().empty());
        // Result 0 reloads the first three tabs only; the time-limited and purchase-limited tabs
        // also show a one-second toast.
        postOrderResult(0);
        EXPECT_EQ(requestsTo(c.path), before + (c.reloads ? 1 : 0));
        ASSERT_EQ(platform::shownToasts().size(), c.toast ? 1u : 0u);
        if (c.toast) {
            EXPECT_EQ(platform::shownToasts()[0].text, "购买成功，请到邮件查收！");
            EXPECT_EQ(platform::shownToasts()[0].duration, 1);
        }
    }
}

TEST_F(DiscountGiftBagFlow, TheRechargeCountdownAndTappingPeriod)
{
    reply("/v1/game/useinfinitepayactivityclick", R"({"code":1,"msg":"ok","data":{"display_goods_num":30}})");
    auto store = openAndLoad();
    tapTab(*store, 4);
    const auto& v = store->views();

    // A tile that cannot be tapped does nothing; the others bounce, then ask to confirm.
    ASSERT_TRUE(ui.tap(tile(*store, 1)));
    ui.advance(0.3);
    EXPECT_FALSE(store->presentedViewController());
    ASSERT_TRUE(ui.tap(tile(*store, 0)));
    // The tap first bounces the tile; 0.1 s in it is scaled near 1.2, and the confirm dialog comes
    // only once the bounce ends, by 0.25 s.
    EXPECT_FALSE(store->presentedViewController()) << "the bounce comes first";
    ui.advance(0.1);
    EXPECT_NEAR(tile(*store, 0)->layer().presentationValue("transform.scale"), 1.2, 0.05);
    ui.advance(0.15);
    auto confirm = std::dynamic_pointer_cast<CountDownViewController>(store->presentedViewController());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(store->click_id(), "71");
    ASSERT_TRUE(ui.tap(confirm->btn_determine()));
    EXPECT_FALSE(store->presentedViewController());
    // Confirming starts the countdown timer; the short advance lets its first step show.
    EXPECT_TRUE(store->hasRunningTimer());
    ui.advance(0.01);

    // The countdown: a digit a second; taps meanwhile only bounce.
    EXPECT_EQ(store->mWxdcPost(), DiscountGiftBag::kCountingOrDone);
    // The countdown shows digits 0 to 5, one a second, so the tapping period starts six seconds
    // after confirming.
    for (int digit = 0; digit <= 5; ++digit) {
        SCOPED_TRACE(digit);
        EXPECT_FALSE(v.djs_img->isHidden());
        EXPECT_EQ(UiDriver::imageNameOf(*v.djs_img), "gm_store_wxsc_" + std::to_string(digit) + ".png");
        // A tap during the countdown bounces and records that tile's id, 73, but opens nothing;
        // 0.3 + 0.7 keeps the step at one second.
        if (digit == 2) {
            ASSERT_TRUE(ui.tap(tile(*store, 2)));
            ui.advance(0.3);
            EXPECT_FALSE(store->presentedViewController());
            EXPECT_EQ(store->click_id(), "73");
            ui.advance(0.7);
        } else {
            ui.advance(1);
        }
    }
    // The tapping period: every tap counts 0.02 on the bar.
    EXPECT_EQ(store->mWxdcPost(), DiscountGiftBag::kTapping);
    EXPECT_TRUE(v.djs_img->isHidden());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ui.tap(tile(*store, 0)));
    // 0.45 s lets the three bounces finish; each counted tap shows the tapping background.
    ui.advance(0.45);
    EXPECT_FALSE(v.djs_bj_img->isHidden());
    EXPECT_EQ(store->monclikc_num(), 3);
    // 3 taps + 47 calls = 50, and 50 × 0.02 fills the bar to 1.0.
    for (int i = 0; i < 47; ++i)
        store->bjbtn();
    ui.advance(0.25);
    EXPECT_EQ(store->monclikc_num(), 50);
    EXPECT_NEAR(v.progressView->progress(), 1.0, 1e-9);

    // Five seconds after it began the period ends in the reward dialog with the count.
    size_t before = requestsTo("/v1/game/infinitepayactivity");
    // The period began about 0.7 s before (0.45 + 0.25), so 4.2 more is 4.9 s with no dialog yet,
    // and 0.2 more passes 5 s.
    ui.advance(4.2);
    EXPECT_FALSE(store->presentedViewController());
    ui.advance(0.2);
    auto reward = std::dynamic_pointer_cast<GetPropsViewController>(store->presentedViewController());
    ASSERT_TRUE(reward);
    // The reward carries the count as text and the id of the confirmed tile, 71, not the later
    // tapped 73.
    EXPECT_EQ(reward->click_num(), "50");
    EXPECT_EQ(reward->click_id(), "71");
    EXPECT_EQ(reward->activity_id(), JsonValue(61));
    // Ending the period resets the count and the bar, hides its views and stops the timer.
    EXPECT_EQ(store->monclikc_num(), 0);
    EXPECT_EQ(v.progressView->progress(), 0);
    EXPECT_TRUE(v.progressView->isHidden());
    EXPECT_TRUE(v.djs_bj_img->isHidden());
    EXPECT_FALSE(store->hasRunningTimer());
    // The dialog's reward reloads the tab (its reply may have come while the clock moved).
    settle();
    EXPECT_EQ(requestsTo("/v1/game/infinitepayactivity"), before + 1);
    reward->dismissViewController(false);

    // One period per opening: later taps only bounce.
    ASSERT_TRUE(ui.tap(tile(*store, 0)));
    ui.advance(0.3);
    EXPECT_FALSE(store->presentedViewController());
    EXPECT_EQ(store->mWxdcPost(), DiscountGiftBag::kCountingOrDone);
}

TEST_F(DiscountGiftBagFlow, WithoutTapsLeftTheTilesAndThePlusOpenTheAddTimeDialog)
{
    // The argument is the taps left; with none, a tile tap opens the add-time dialog instead of a
    // confirm.
    reply("/v1/game/infinitepayactivity", vesko::test::infiniteRechargeReply(0));
    auto store = openAndLoad();
    tapTab(*store, 4);
    ASSERT_TRUE(ui.tap(tile(*store, 0)));
    ui.advance(0.3);
    auto dialog = std::dynamic_pointer_cast<wxdcAddTimeViewController>(store->presentedViewController());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->activity_id(), JsonValue(61));
    dialog->dismissViewController(false);
    settle();
    ASSERT_TRUE(ui.tap(store->views().wxsc_rig_right_img));
    EXPECT_TRUE(std::dynamic_pointer_cast<wxdcAddTimeViewController>(store->presentedViewController()));
    store->presentedViewController()->dismissViewController(false);
    settle();

    // The dialogs' notifications reload the tab; other texts do not.
    size_t before = requestsTo("/v1/game/infinitepayactivity");
    reply("/v1/game/infinitepayactivity", vesko::test::infiniteRechargeReply(4));
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the texts "wxdc" and "wxdclqdj" reload the tab; any other text on this notification is
    // ignored.
    center.postText("wxscNotificationname", "other");
    settle();
    EXPECT_EQ(requestsTo("/v1/game/infinitepayactivity"), before);
    center.postText("wxscNotificationname", "wxdc");
    settle();
    // The reload applied the new reply, so the count reads 4.
    EXPECT_EQ(store->views().wxsc_t_num->text(), "4");
    center.postText("wxscNotificationname", "wxdclqdj");
    settle();
    EXPECT_EQ(requestsTo("/v1/game/infinitepayactivity"), before + 2);
}

// A sponsorship order is on the server once its reply comes: closed or not, the store starts
// its payment, as for the other gifts; a free one is left for the next visit to claim.
TEST_F(DiscountGiftBagFlow, ASponsorshipOrderAnsweredAfterClosingIsStillPaid)
{
    reply("/v1/game/sponsoractinfo", vesko::test::sponsorshipReply(0, 0));
    struct Case {
        const char* body;
        bool free;
    } cases[] = {
        { R"({"code":1,"msg":"ok","data":{"is_free":0,"orderid":"o-7","amount":"68"}})", false },
        { R"({"code":1,"msg":"ok","data":{"is_free":"1"}})", true },
    };
    // Each case opens a fresh store and counts payments from what is already there.
    for (const auto& [body, free] : cases) {
        SCOPED_TRACE(body);
        size_t paid = payments();
        auto store = openAndLoad();
        tapTab(*store, 2);
        auto late = FakeMakerServer::json(body);
        late.delaySeconds = 0.3;
        server.setReply(kOrderPath, late);
        ASSERT_TRUE(ui.tap(store->views().zzlb_btn_pay));
        // Closing at once lets the delayed order reply arrive only after the store is gone.
        ASSERT_TRUE(ui.tap(store->views().zklb_back_Image));
        EXPECT_FALSE(storeShown());
        settle();
        // The paid reply still starts payment; the free one claims nothing and is left for a later
        // visit.
        EXPECT_EQ(payments(), paid + (free ? 0 : 1));
        EXPECT_EQ(requestsTo("/v1/game/receiveGift"), 0u);
        EXPECT_FALSE(storeShown());
    }
}

TEST_F(DiscountGiftBagFlow, ClosingLeavesNothingRunningAndNothingDelivered)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    size_t observers = center.observerCount();
    auto store = openAndLoad();
    // An open store adds two observers to the default center.
    EXPECT_EQ(center.observerCount(), observers + 2);
    tapTab(*store, 4);
    ASSERT_TRUE(ui.tap(tile(*store, 0)));
    ui.advance(0.3);
    auto confirm = std::dynamic_pointer_cast<CountDownViewController>(store->presentedViewController());
    ASSERT_TRUE(confirm);
    // Calling the confirm handler directly starts the countdown as a tap on confirm would.
    confirm->determineBtnOnclick();
    ui.advance(2);
    ASSERT_TRUE(store->hasRunningTimer());

    // A reply on its way when the store closes.
    auto late = FakeMakerServer::json(vesko::test::infiniteRechargeReply(9));
    late.delaySeconds = 0.3;
    server.setReply("/v1/game/infinitepayactivity", late);
    // Starts a reload whose reply comes 0.3 s later, after the store is closed.
    center.postText("wxscNotificationname", "wxdc");
    ASSERT_TRUE(ui.tap(store->views().zklb_back_Image));
    EXPECT_FALSE(storeShown());
    EXPECT_FALSE(store->hasRunningTimer());
    // Nothing stays scheduled once closed, and the count still reads 3, so the late reply was not
    // applied.
    EXPECT_TRUE(ui.runUntilIdle(5));
    settle();
    EXPECT_EQ(store->views().wxsc_t_num->text(), "3");

    // Closed and let go: the store is gone with its observers.
    std::weak_ptr<DiscountGiftBag> weak = store;
    store.reset();
    // An expired weak pointer means nothing else held the store, and the observer count is back to
    // where it started.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(center.observerCount(), observers);
    size_t requests = server.requestCount();
    postOrderResult(0);
    center.postText("wxscNotificationname", "wxdc");
    settle();
    // With the store gone, an order result or a reload text sends no request.
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(DiscountGiftBagFlow, DismissedFromOutsideTheStoreStopsToo)
{
    auto store = openAndLoad();
    tapTab(*store, 4);
    // Calling countdownClick(1) directly starts the countdown without the confirm dialog.
    store->countdownClick(1);
    ui.advance(0.5);
    ASSERT_TRUE(store->hasRunningTimer());
    // The fixture's game controller dismisses what it presents; the store sees this as closing and
    // stops its timer.
    game->dismissViewController(false);
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(store->hasRunningTimer());
    EXPECT_TRUE(ui.runUntilIdle(5));
}

} // namespace
