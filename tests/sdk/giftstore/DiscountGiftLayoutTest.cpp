/*
 * Drives the landscape gift store screen through a fake maker server and a UI driver. It checks
 * the store's layouts against golden dumps, the requests each tab and button sends, and the toasts
 * and popups that follow. It also checks that closing the store leaves no observer, timer or
 * pending callback behind. The fixture fixes the clock, time zone, random source, icons and
 * channel results, and answers every activity endpoint with canned JSON; a test overrides single
 * replies before the request goes out. Most tests open the store, tap a tab or button, then call
 * settle() so that requests are answered and layout is done before anything is checked.
 */
#include "sdk/giftstore/screens/DiscountGiftLayout.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/Biz.h"
#include "sdk/giftstore/cells/GoodsCell.h"
#include "sdk/giftstore/cells/GroupLandseCellTableViewCell.h"
#include "sdk/giftstore/cells/MZzlbCellLandes.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/giftstore/screens/XslbAdditemLandes.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/pictures/ScreenPicture.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

// Paths the fake server answers. The first three are loaded by the three tabs, with acttype 1, 2
// and 10 in the tests below; the other three take claims, free-gift claims and orders.
constexpr const char* kTimeActInfo = "/v1/game/timeactinfo";
constexpr const char* kSponsorActInfo = "/v1/game/sponsoractinfo";
constexpr const char* kPurchaseLimitActList = "/v1/game/purchaseLimitActList";
constexpr const char* kReceiveGift = "/v1/game/receiveGift";
constexpr const char* kReceiveFreeGift = "/v1/game/receiveFreeGift";
constexpr const char* kOrderGift = "/v1/game/orderGift";

// Two limited-time gifts, 900 with three items of its own and 901 with one.
constexpr const char* kLimitedTime = R"({"code":"1","msg":"ok","data":{
    "headtitle":"限时活动","intro":"每日限时","hasgift":1,"activityid":"71",
    "rootlist":[{"goodsid":"900","goodsname":"宝箱","goodsnum":1,"price":"6.5","icon":"http://icons/900"},
                {"goodsid":"901","goodsname":"礼盒","goodsnum":2,"price":"30","icon":"http://icons/901"}],
    "sublist":[{"goodsid":"101","parentid":"900","goodsname":"剑","goodsnum":1,"icon":"http://icons/101"},
               {"goodsid":"201","parentid":"901","goodsname":"弓","goodsnum":1,"icon":"http://icons/201"},
               {"goodsid":"102","parentid":"900","goodsname":"盾","goodsnum":2,"icon":"http://icons/102"},
               {"goodsid":"103","parentid":"900","goodsname":"靴","goodsnum":3,"icon":"http://icons/103"}]}})";

// Builds a sponsorship reply around the caller's rootlist, whose isbuy and isreceive fields set
// the claim button. Its code is the number 1 where the other replies send the string "1", and its
// two sublist items become the two sponsorship cells.
std::string sponsorship(const std::string& rootlist)
{
    return R"({"code":1,"msg":"ok","data":{"headtitle":"赞助活动","intro":"赞助说明","hasgift":0,
        "activityid":"82","rootlist":)"
        + rootlist
        + R"(,"sublist":[{"goodsid":"301","goodsname":"金币","goodsnum":100,"icon":"http://icons/301"},
        {"goodsid":"302","goodsname":"钻石","goodsnum":5,"icon":"http://icons/302"}]}})";
}

// A single purchase-limited activity, 93, with root gift 950 at price 12, giving the tab's only
// row; the order tests expect these values back in the order body.
constexpr const char* kPurchaseLimited
    = R"({"code":"1","msg":"ok","data":{"name":"限购活动","intro":"限购说明",
    "is_receive":1,"activity_list":[{"activity_id":93,"headtitle":"周末限购","endtime":1714651200000,
    "price":12,"root_goods_id":"950","goods_list":[{"goodsid":"401","goodsname":"药水","goodsnum":3,
    "icon":"http://icons/401"}]}]}})";

// One claimed item, so the reward popup built from this reply holds exactly one entry.
constexpr const char* kClaimReply = R"({"code":"1","msg":"ok","data":{"goodslist":[
    {"goodsid":"301","goodsname":"金币","goodsnum":"100","icon":"http://icons/301"}]}})";

// The landscape store over a game on the fake maker server: a stored role, every activity
// answered, icons without the network, the channel's results held, and a fixed random source
// so that the claim button's colour repeats.
class DiscountGiftLayoutTest : public vesko::test::GiftStoreServerTest {
protected:
    void SetUp() override
    {
        GiftStoreServerTest::SetUp();
        // UTC and a fixed wall-clock epoch keep time-dependent text, such as the purchase-limited
        // row's time left, the same on every run.
        platform::TimeZone::setCurrent(platform::TimeZone::utc());
        platform::setWallClockEpoch(1714564800);
        // The source is copied on every draw: its count lives outside it.
        m_previousRandom = platform::setRandomSource([this] { return m_draws += 60; });
        // The shared channel is reset and told to hold deliveries, so each pay call is recorded
        // for payments() without a result coming back; order results are posted by hand through
        // postOrderResult.
        platform::ChannelSDK::shared().reset();
        platform::ChannelSDK::Outcomes outcomes;
        outcomes.delivery = platform::ChannelSDK::Delivery::Held;
        platform::ChannelSDK::shared().setOutcomes(outcomes);
        platform::clearToasts();
        // The stored role supplies the server_id, chl_uid and role_name that the request bodies
        // below are checked for.
        storeRole();
        // Every icon URL in the canned replies is served locally, so image loads finish inside
        // settle().
        for (const char* id : { "900", "901", "101", "102", "103", "201", "301", "302", "401" })
            icons.serve(std::string("http://icons/") + id);
        // Defaults for every endpoint; a test changes one with reply() or server.setReply before
        // the tap that sends the request.
        reply(kTimeActInfo, kLimitedTime);
        reply(kSponsorActInfo, sponsorship(R"([{"isbuy":0,"isreceive":0,"goodsid":"820","price":"18"}])"));
        reply(kPurchaseLimitActList, kPurchaseLimited);
        reply(kReceiveGift, kClaimReply);
        reply(kReceiveFreeGift, kClaimReply);
        reply(kOrderGift, R"({"code":"1","msg":"ok","data":{"orderid":"o1","amount":"6.50"}})");
    }
    void TearDown() override
    {
        // Pending requests are answered first, while the store and game still exist. Then the
        // game's presented controllers are dismissed without animation, and the globals SetUp
        // changed are restored.
        settle();
        Biz::sharedInstance().setWindow(nullptr);
        if (game)
            game->dismissViewController(false);
        ui.runUntilIdle();
        platform::clearToasts();
        platform::ChannelSDK::shared().reset();
        platform::setRandomSource(m_previousRandom);
        platform::TimeZone::setCurrent(std::nullopt);
        GiftStoreServerTest::TearDown();
    }

    // A landscape device of the given portrait size.
    static void useLandscape(double width, double height)
    {
        // The size given is the portrait one; after turning to LandscapeRight the golden names
        // below put the height first, so a 375 by 667 device is named 667x375.
        useScreen(width, height);
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    }

    // Opens the store as the store entry does: dimmed (which builds it) and presented over the
    // game's root controller; then its first request is answered.
    std::shared_ptr<DiscountGiftLayout> open()
    {
        // The game controller is kept across calls; a test that opens the store again for another
        // device or case first sets game to null, so a fresh root is shown.
        if (!game)
            game = showRootController();
        auto screen = std::make_shared<DiscountGiftLayout>();
        // The half-black background with the OverCurrentContext style leaves the game visible,
        // dimmed, behind the store.
        screen->view()->setBackgroundColor(platform::Color::black(0.5));
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
        // Presented with animation and an empty completion; the expectation fails if the game
        // refuses the presentation.
        EXPECT_TRUE(game->presentViewController(screen, true, [] {}));
        // settle() answers the limited-time request the store sends on opening, so callers find
        // its list already loaded.
        settle();
        return screen;
    }

    void reply(const std::string& path, const std::string& body)
    {
        server.setReply(path, FakeMakerServer::json(body));
    }

    // Runs until every request sent so far, and those their replies send, is answered and
    // handled, with the layout done.
    void settle()
    {
        env->answerPendingRequests();
        ui.settle();
    }

    size_t requestsTo(const std::string& path) const { return bodiesAt(path).size(); }
    // Returns the last body sent to the path; when none was sent it fails the test and returns an
    // empty value.
    JsonValue lastBody(const std::string& path) const
    {
        auto bodies = bodiesAt(path);
        EXPECT_FALSE(bodies.empty()) << path;
        return bodies.empty() ? JsonValue() : bodies.back();
    }
    std::vector<std::string> toastTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& toast : platform::shownToasts())
            texts.push_back(toast.text);
        return texts;
    }
    // Posts the order callback the store observes. In OrderResultsPerTab a code of 0 is handled as
    // a paid order and 1 as a failed one.
    static void postOrderResult(int code)
    {
        JsonValue info = JsonValue::object();
        info.set("code", code);
        platform::NotificationCenter::defaultCenter().post("creatOrderCallBack", nullptr, info);
    }
    // True while the game presents any controller at all.
    bool storeShown() const { return game && game->presentedViewController() != nullptr; }
    std::shared_ptr<platform::ViewController> topmost() const
    {
        return game ? game->topmostPresentedViewController() : nullptr;
    }
    size_t payments() const { return platform::ChannelSDK::shared().callsNamed("pay").size(); }

    // The limited-time table's row at the index in section 0, or null when that cell is not a
    // GroupLandseCellTableViewCell.
    std::shared_ptr<GroupLandseCellTableViewCell> limitedRow(
        const DiscountGiftLayout& screen, int index) const
    {
        return std::dynamic_pointer_cast<GroupLandseCellTableViewCell>(
            screen.views().xslbTableView->cellForRow({ 0, index }));
    }

    // Picks the named candidate for a slot of the first limited-time row.
    ::testing::AssertionResult pick(const DiscountGiftLayout& screen, int slot, const std::string& name)
    {
        // Each step reports its own failure: no row, a failed tap on the slot, no picker on top,
        // or no candidate with that title. On success the chosen cell's image is tapped and the UI
        // runs until idle, so the row shows the choice.
        auto row = limitedRow(screen, 0);
        if (!row)
            return ::testing::AssertionFailure() << "no first row";
        if (auto tapped = ui.tap(row->slot(slot).tile); !tapped)
            return tapped;
        auto picker = std::dynamic_pointer_cast<XslbAdditemLandes>(topmost());
        if (!picker)
            return ::testing::AssertionFailure() << "no picker for slot " << slot;
        for (auto& cell : ui.findAllOf<GoodsCell>(picker->view().get())) {
            if (UiDriver::textOf(*cell->title_View()) == name) {
                auto result = ui.tap(cell->Image_View());
                ui.runUntilIdle();
                return result;
            }
        }
        return ::testing::AssertionFailure() << "no candidate " << name;
    }

    vesko::test::CountingImageFetcher icons;
    UiDriver ui;
    std::shared_ptr<platform::ViewController> game;

private:
    // The random source SetUp replaced, restored in TearDown.
    std::function<uint32_t()> m_previousRandom;
    // Starts at 0 and grows by 60 on each draw.
    uint32_t m_draws { 0 };
};

// Every tab of the store on the narrowest and a wide landscape phone, whole, view by view.
TEST_F(DiscountGiftLayoutTest, GoldenLayoutsOfEveryTab)
{
    vesko::test::CompositorTextMeasure measure;
    struct Device {
        double width;
        double height;
        double panelLeft;
    };
    // panelLeft is where the store's panel starts on each device: 20 on the 375-wide phone, 100 on
    // the 414-wide one.
    for (Device device : { Device { 375, 667, 20 }, Device { 414, 896, 100 } }) {
        useLandscape(device.width, device.height);
        // A fresh game controller for each device, so the store is laid out for the screen just
        // set.
        game = nullptr;
        auto screen = open();
        const auto& v = screen->views();
        EXPECT_EQ(v.rootView->frame().x(), device.panelLeft);
        // The gift box belongs to the screen, not to the panel, and stands out past its right.
        EXPECT_EQ(v.rootGiftImge->superviewPointer(), screen->view().get());
        EXPECT_GT(v.rootGiftImge->frame().maxX(), v.rootView->frame().maxX());

        // For the first device this gives "667x375".
        std::string size = std::to_string(static_cast<int>(device.height)) + "x"
            + std::to_string(static_cast<int>(device.width));
        const std::pair<std::shared_ptr<platform::Button>, const char*> tabs[]
            = { { v.XslbBtn, "limited" }, { v.ZzlbBtn, "sponsorship" }, { v.XglbBtn, "purchase_limited" } };
        // The limited-time tab last again, as it shows after a round of the tabs.
        for (const auto& [button, name] : tabs) {
            ASSERT_TRUE(ui.tap(button));
            settle();
            // For example, the sponsorship tab on the first device compares against
            // giftstore/discount_gift_layout_sponsorship_667x375.txt.
            const std::string golden = "giftstore/discount_gift_layout_" + std::string(name) + "_" + size;
            EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->view()), golden + ".txt"));
            // Pictures are compared only on the narrow device; the wide one is checked by its dump
            // alone.
            if (device.width == 375) {
                EXPECT_TRUE(vesko::test::screenMatchesPicture(golden + ".png"));
            }
        }
        // Closed through its close button before the next device, so each pass starts with no
        // store shown.
        ASSERT_TRUE(ui.tap(v.rootColse));
        ui.runUntilIdle();
    }
}

// The purchase-limited row's panel is as wide as the table, far narrower than the screen: its
// time left must still show inside it, over the buy button the screen moved to its right end.
TEST_F(DiscountGiftLayoutTest, ThePurchaseLimitedTimeLeftShowsAboveTheBuyButton)
{
    for (auto [width, height] : { std::pair { 375.0, 667.0 }, { 414.0, 896.0 } }) {
        useLandscape(width, height);
        game = nullptr;
        auto screen = open();
        ASSERT_TRUE(ui.tap(screen->views().XglbBtn));
        settle();
        auto row = screen->mxglbCell();
        ASSERT_TRUE(row);
        platform::Rect time = row->end_time()->frame();
        platform::Rect button = row->Btnpay()->frame();
        // The time label shares the button's left edge, and its bottom sits 5 points above the
        // button's top.
        EXPECT_EQ(time.x(), button.x()) << height;
        EXPECT_EQ(time.maxY() + 5, button.y()) << height;
        // The text's natural width, measured in a 1000-wide, 15-high box, must fit inside the row
        // panel from the label's left edge.
        double textWidth = row->end_time()->sizeThatFits({ 1000, 15 }).width;
        EXPECT_GT(textWidth, 0);
        EXPECT_LE(time.x() + textWidth, row->backView()->bounds().width()) << height;
        ASSERT_TRUE(ui.tap(screen->views().rootColse));
        ui.runUntilIdle();
    }
}

TEST_F(DiscountGiftLayoutTest, OpensOnTheLimitedTimeTabWithItsPlaceholdersUntilTheReplyArrives)
{
    useLandscape(375, 667);
    // The limited-time list is refused with code "0", so the tab keeps its built-in title and
    // checked button image; only the request and the opening state are checked.
    server.setReply(kTimeActInfo, FakeMakerServer::json(R"({"code":"0","msg":"closed"})"));
    auto screen = open();
    const auto& v = screen->views();
    // The store starts on tab 1, the limited-time one, with the other two panels and the
    // sponsorship grid hidden.
    EXPECT_EQ(screen->title_itempost(), 1);
    EXPECT_FALSE(v.SdkxslbView->isHidden());
    EXPECT_TRUE(v.SdkzzlbView->isHidden());
    EXPECT_TRUE(v.SdkxglbView->isHidden());
    EXPECT_TRUE(v.ZzzlbCollectionView->isHidden());
    EXPECT_EQ(UiDriver::textOf(*v.xslbTitle), "限时礼包");
    EXPECT_EQ(UiDriver::imageNameOf(*v.XslbBtn), "gm_super_discount_common_button_checked.png");
    // The opening request carries the stored role's server_id and acttype 1.
    EXPECT_EQ(lastBody(kTimeActInfo), json(R"({"server_id":"s1","acttype":1})"));
    // Three draws, red, green and blue, of the random source.
    EXPECT_EQ(v.ZzlbLqBtn->backgroundColor(), (platform::Color { 60 / 255.0, 120 / 255.0, 180 / 255.0, 1 }));
}

TEST_F(DiscountGiftLayoutTest, TabsLoadTheirActivitiesAndShowThem)
{
    useLandscape(375, 667);
    auto screen = open();
    const auto& v = screen->views();
    EXPECT_EQ(UiDriver::textOf(*v.xslbTitle), "限时活动");
    EXPECT_EQ(UiDriver::textOf(*v.xslbInfo), "每日限时");
    EXPECT_EQ(v.xslbTableView->visibleCells().size(), 2u);
    EXPECT_EQ(UiDriver::imageNameOf(*v.rootGiftImge), "gm_store_box.png");

    ASSERT_TRUE(ui.tap(v.ZzlbBtn));
    settle();
    EXPECT_EQ(lastBody(kSponsorActInfo), json(R"({"server_id":"s1","acttype":2})"));
    EXPECT_FALSE(v.ZzzlbCollectionView->isHidden());
    EXPECT_TRUE(v.SdkxslbView->isHidden());
    EXPECT_EQ(UiDriver::textOf(*v.ZzlbxslbTitle), "赞助活动");
    EXPECT_EQ(ui.findAllOf<MZzlbCellLandes>(v.ZzzlbCollectionView.get()).size(), 2u);
    EXPECT_EQ(UiDriver::imageNameOf(*v.rootGiftImge), "gm_store_box1.png");
    // The chosen tab's title turns black, while the others take the colour 0.4, 0.6, 0.6.
    EXPECT_EQ(v.ZzlbBtn->currentTitleColor(), platform::Color::black());
    EXPECT_EQ(v.XslbBtn->currentTitleColor(), (platform::Color { 0.4, 0.6, 0.6, 1 }));

    ASSERT_TRUE(ui.tap(v.XglbBtn));
    settle();
    EXPECT_EQ(lastBody(kPurchaseLimitActList), json(R"({"server_id":"s1","acttype":10})"));
    EXPECT_TRUE(v.ZzzlbCollectionView->isHidden());
    EXPECT_EQ(UiDriver::textOf(*v.XglbxslbTitle), "限购活动");
    ASSERT_EQ(v.XglbTableView->visibleCells().size(), 1u);
    // mxglbCell is the purchase-limited table's single visible cell.
    EXPECT_EQ(screen->mxglbCell(), v.XglbTableView->visibleCells()[0]);
    EXPECT_EQ(UiDriver::imageNameOf(*v.rootGiftImge), "gm_store_box.png");

    // The limited-time table, reloaded while hidden, still lists its own gifts in its own rows.
    v.xslbTableView->reloadData();
    ui.settle();
    auto rows = v.xslbTableView->visibleCells();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<GroupLandseCellTableViewCell>(rows[0]));
    // Limited-time rows are 110 high and purchase-limited rows 140.
    EXPECT_EQ(v.xslbTableView->rectForRow({ 0, 0 }).height(), 110);
    EXPECT_EQ(v.XglbTableView->rectForRow({ 0, 0 }).height(), 140);
}

TEST_F(DiscountGiftLayoutTest, AListThatArrivesAfterItsTabWasLeftIsDropped)
{
    useLandscape(375, 667);
    auto screen = open();
    const auto& v = screen->views();
    // The sponsorship reply comes back only once the purchase-limited tab is open.
    auto late = FakeMakerServer::json(sponsorship(R"([{"isbuy":0,"isreceive":0}])"));
    // The one-second delay keeps the sponsorship reply unanswered until after the tap on the next
    // tab.
    late.delaySeconds = 1;
    server.setReply(kSponsorActInfo, late);
    ASSERT_TRUE(ui.tap(v.ZzlbBtn));
    ASSERT_TRUE(ui.tap(v.XglbBtn));
    settle();
    // The request was sent, yet its reply is dropped: the sponsorship title keeps its default,
    // zzlb_is_pay stays 0 and no item reaches the sponsorship list.
    EXPECT_EQ(requestsTo(kSponsorActInfo), 1u);
    EXPECT_EQ(UiDriver::textOf(*v.ZzlbxslbTitle), "赞助礼包");
    EXPECT_EQ(screen->zzlb_is_pay(), 0);
    EXPECT_EQ(screen->zzlbItemdataArray().size(), 0u);
    EXPECT_EQ(UiDriver::textOf(*v.XglbxslbTitle), "限购活动");
    // The gift box follows the open tab's activity.
    EXPECT_EQ(UiDriver::imageNameOf(*v.rootGiftImge), "gm_store_box.png");
}

// The landscape store gives each tab its own header; a refused tab tells the player why.
TEST_F(DiscountGiftLayoutTest, ARefusedTabSaysWhy)
{
    useLandscape(375, 667);
    auto screen = open();
    // The store's opening reply is settled and its toasts cleared, so the refused tab's toast is
    // the only one counted.
    settle();
    platform::clearToasts();
    reply(kSponsorActInfo, R"({"code":0,"msg":"活动已结束"})");
    ASSERT_TRUE(ui.tap(screen->views().ZzlbBtn));
    settle();
    ASSERT_EQ(platform::shownToasts().size(), 1u);
    EXPECT_EQ(platform::shownToasts()[0].text, "活动已结束");
    // The server's msg is shown as it came, for a duration of 1.
    EXPECT_EQ(platform::shownToasts()[0].duration, 1);
}

TEST_F(DiscountGiftLayoutTest, TheSponsorshipButtonFollowsBoughtAndClaimed)
{
    useLandscape(375, 667);
    auto screen = open();
    const auto& v = screen->views();
    struct Case {
        const char* rootlist;
        const char* title;
        bool enabled;
        int state;
    };
    // Each case follows the one before: "unchanged" keeps what it left.
    for (const Case& c : { Case { R"([{"isbuy":0,"isreceive":0}])", "购买领取", true, 1 },
             Case { R"([{"isbuy":"1","isreceive":"1"}])", "已领取", false, 2 },
             Case { R"([{"isbuy":1,"isreceive":0}])", "一键领取", true, 3 },
             Case { R"([{"isbuy":0,"isreceive":1}])", "已领取", false, 3 },
             Case { R"([{"isbuy":1,"isreceive":0}])", "一键领取", true, 3 },
             Case { R"([{"isbuy":2,"isreceive":0}])", "一键领取", true, 3 },
             Case { R"([])", "一键领取", true, 3 } }) {
        reply(kSponsorActInfo, sponsorship(c.rootlist));
        // Each tap on the tab reloads its list, so the reply set just before is the one applied.
        ASSERT_TRUE(ui.tap(v.ZzlbBtn));
        settle();
        EXPECT_EQ(UiDriver::textOf(*v.ZzlbLqBtn), c.title) << c.rootlist;
        EXPECT_EQ(v.ZzlbLqBtn->isEnabled(), c.enabled) << c.rootlist;
        EXPECT_EQ(screen->zzlb_is_pay(), c.state) << c.rootlist;
    }
}

TEST_F(DiscountGiftLayoutTest, PickingThreeItemsOrdersTheGiftAndClosesAtOnce)
{
    useLandscape(375, 667);
    auto screen = open();
    auto row = limitedRow(*screen, 0);
    ASSERT_TRUE(row);

    // A buy with empty slots is refused in a toast.
    ASSERT_TRUE(ui.tap(row->xslb_item_button()));
    // With the slots empty, buy only toasts and no order request goes out.
    EXPECT_EQ(toastTexts(), std::vector<std::string> { "必须选择三个道具！" });
    EXPECT_EQ(requestsTo(kOrderGift), 0u);

    // Slots 1 and 2 take items 102 and 101 of gift 900, which leaves 103 as the only choice for
    // slot 3.
    ASSERT_TRUE(pick(*screen, 1, "盾"));
    ASSERT_TRUE(pick(*screen, 2, "剑"));
    // The third slot is offered only the gift's item that no slot holds.
    ASSERT_TRUE(ui.tap(limitedRow(*screen, 0)->slot(3).tile));
    auto picker = std::dynamic_pointer_cast<XslbAdditemLandes>(topmost());
    ASSERT_TRUE(picker);
    auto offered = ui.findAllOf<GoodsCell>(picker->view().get());
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(UiDriver::textOf(*offered[0]->title_View()), "靴");
    ASSERT_TRUE(ui.tap(offered[0]->Image_View()));
    ui.runUntilIdle();
    // The row is looked up again before its labels are read.
    row = limitedRow(*screen, 0);
    EXPECT_EQ(UiDriver::textOf(*row->slot(1).label), "盾");
    EXPECT_EQ(UiDriver::textOf(*row->slot(3).label), "靴");

    // With nothing left to choose, a toast says so.
    ASSERT_TRUE(ui.tap(row->slot(1).tile));
    EXPECT_EQ(toastTexts().back(), "没有更多可选道具！");

    ASSERT_TRUE(ui.tap(row->xslb_item_button()));
    // The store counts as closed as soon as buy is tapped, before the UI runs again.
    EXPECT_TRUE(screen->isOpen() == false);
    ui.runUntilIdle();
    EXPECT_FALSE(storeShown()) << "the store closes before the order's reply";
    settle();
    JsonValue order = lastBody(kOrderGift);
    EXPECT_EQ(order["activityid"], JsonValue("71"));
    EXPECT_EQ(order["goods_id"], JsonValue("900"));
    EXPECT_EQ(order["amount"], JsonValue("6.50"));
    // subids lists the slots' item ids in slot order, 102, 101, 103, and the gift's price 6.5 goes
    // out as "6.50".
    EXPECT_EQ(order["subids"], JsonValue("[102,101,103]"));
    EXPECT_EQ(payments(), 1u) << "the order still goes on to the payment";
}

TEST_F(DiscountGiftLayoutTest, APurchaseLimitedGiftIsOrderedAndTheStoreCloses)
{
    useLandscape(375, 667);
    auto screen = open();
    ASSERT_TRUE(ui.tap(screen->views().XglbBtn));
    settle();
    auto row = screen->mxglbCell();
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui.tap(row->Btnpay()));
    ui.runUntilIdle();
    EXPECT_FALSE(storeShown());
    settle();
    JsonValue order = lastBody(kOrderGift);
    EXPECT_EQ(order["activityid"], JsonValue("93"));
    EXPECT_EQ(order["goods_id"], JsonValue("950"));
    EXPECT_EQ(order["amount"], JsonValue("12"));
    // A purchase-limited gift has no picked items, so subids is empty, and its price 12 goes out
    // as "12".
    EXPECT_EQ(order["subids"], JsonValue(""));
    EXPECT_EQ(payments(), 1u);
}

TEST_F(DiscountGiftLayoutTest, SponsorshipOrdersAreClaimedWhenFreeAndPaidOtherwise)
{
    useLandscape(375, 667);
    auto screen = open();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.ZzlbBtn));
    settle();
    // State 1 comes from the default reply's unbought, unclaimed rootlist.
    ASSERT_EQ(screen->zzlb_is_pay(), 1);

    // Free: the claim goes out and its goods show in the reward popup; the store stays.
    reply(kOrderGift, R"({"code":"1","msg":"ok","data":{"is_free":1}})");
    ASSERT_TRUE(ui.tap(v.ZzlbLqBtn));
    settle();
    // The order carries activity 82 and goods 820 at price 18 from the sponsorship reply; with
    // is_free 1 a claim to receiveGift follows and no payment starts.
    JsonValue order = lastBody(kOrderGift);
    EXPECT_EQ(order["activityid"], JsonValue("82"));
    EXPECT_EQ(order["goods_id"], JsonValue("820"));
    EXPECT_EQ(order["amount"], JsonValue("18"));
    JsonValue claim = lastBody(kReceiveGift);
    EXPECT_EQ(claim["activityid"], JsonValue("82"));
    EXPECT_EQ(claim["chl_uid"], JsonValue("u77"));
    EXPECT_EQ(claim["role_name"], JsonValue("Hero"));
    auto popup = std::dynamic_pointer_cast<PopLandesDialog>(topmost());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->ItemdataArray().size(), 1u);
    EXPECT_EQ(payments(), 0u);

    // Closing the popup reloads the open tab.
    ASSERT_TRUE(ui.tap(popup->root_view()));
    settle();
    ui.runUntilIdle();
    // The second sponsorship request is the reload after the popup closed, and the store is on top
    // again.
    EXPECT_EQ(requestsTo(kSponsorActInfo), 2u);
    EXPECT_EQ(topmost(), screen);

    // Not free: the payment starts and the store closes.
    reply(kOrderGift, R"({"code":"1","msg":"ok","data":{"is_free":0,"orderid":"o2"}})");
    ASSERT_TRUE(ui.tap(v.ZzlbLqBtn));
    settle();
    ui.runUntilIdle();
    EXPECT_EQ(payments(), 1u);
    EXPECT_FALSE(storeShown());
    // Only the free order led to a claim; the paid one went to the channel instead.
    EXPECT_EQ(requestsTo(kReceiveGift), 1u);
}

TEST_F(DiscountGiftLayoutTest, ABoughtSponsorshipIsClaimedWithoutAnOrder)
{
    useLandscape(375, 667);
    // With isbuy 1 the claim button claims straight away: receiveGift is called and orderGift is
    // not.
    reply(kSponsorActInfo, sponsorship(R"([{"isbuy":1,"isreceive":0,"goodsid":"820","price":"18"}])"));
    auto screen = open();
    ASSERT_TRUE(ui.tap(screen->views().ZzlbBtn));
    settle();
    ASSERT_TRUE(ui.tap(screen->views().ZzlbLqBtn));
    settle();
    EXPECT_EQ(requestsTo(kOrderGift), 0u);
    EXPECT_EQ(requestsTo(kReceiveGift), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PopLandesDialog>(topmost()));
}

TEST_F(DiscountGiftLayoutTest, TheGiftBoxClaimsTheOpenTabsFreeGift)
{
    useLandscape(375, 667);
    // hasgift 0 and empty lists, yet the box still sends its claim.
    server.setReply(kTimeActInfo,
        FakeMakerServer::json(R"({"code":"1","data":{"hasgift":0,"rootlist":[],"sublist":[]}})"));
    auto screen = open();
    const auto& v = screen->views();
    struct Case {
        std::shared_ptr<platform::Button> tab;
        int acttype;
    };
    // Also while the box shows there is nothing to claim: the server decides.
    for (const Case& c : { Case { v.XslbBtn, 1 }, Case { v.ZzlbBtn, 2 }, Case { v.XglbBtn, 10 } }) {
        ASSERT_TRUE(ui.tap(c.tab));
        settle();
        ASSERT_TRUE(ui.tap(v.rootGiftImge));
        settle();
        // The claim names the open tab's acttype: 1, 2 and 10 in turn.
        EXPECT_EQ(lastBody(kReceiveFreeGift)["acttype"], JsonValue(c.acttype));
        // Type 1 is the popup kind the free-gift claim opens on every tab.
        auto popup = std::dynamic_pointer_cast<PopLandesDialog>(topmost());
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->type(), 1);
        ASSERT_TRUE(ui.tap(popup->root_view()));
        settle();
        ui.runUntilIdle();
    }
    EXPECT_EQ(lastBody(kReceiveFreeGift)["server_name"], JsonValue("North"));
    // Each popup's close reloaded its tab: once on opening the tab, once after the popup.
    EXPECT_EQ(requestsTo(kSponsorActInfo), 2u);
    EXPECT_EQ(requestsTo(kPurchaseLimitActList), 2u);
}

TEST_F(DiscountGiftLayoutTest, OrderResultsPerTab)
{
    useLandscape(375, 667);
    struct Case {
        int tab;
        int code;
        std::vector<std::string> toasts;
        const char* reloads;
        bool popup;
    };
    // Code 1 toasts the failure on either of its tabs without sending a request. Code 0 reloads
    // the limited-time or purchase-limited list with a success toast, while on the sponsorship tab
    // it sends a claim and opens the reward popup without a toast.
    const Case cases[] = {
        { 1, 1, { "玩家充值失败" }, nullptr, false },
        { 2, 1, { "玩家充值失败" }, nullptr, false },
        { 1, 0, { "购买成功，请到邮件查收！" }, kTimeActInfo, false },
        { 2, 0, {}, kReceiveGift, true },
        { 3, 0, { "购买成功，请到邮件查收！" }, kPurchaseLimitActList, false },
    };
    for (const Case& c : cases) {
        // Each case opens on a fresh game controller and dismisses it at the end.
        game = nullptr;
        auto screen = open();
        const std::shared_ptr<platform::Button> tabs[]
            = { screen->views().XslbBtn, screen->views().ZzlbBtn, screen->views().XglbBtn };
        ASSERT_TRUE(ui.tap(tabs[c.tab - 1]));
        settle();
        platform::clearToasts();
        // Counted after the tab's own load, so only what the order result sends is compared.
        size_t before = server.requestCount();
        postOrderResult(c.code);
        settle();
        EXPECT_EQ(toastTexts(), c.toasts) << c.tab << " " << c.code;
        if (c.reloads) {
            EXPECT_EQ(server.requestCount(), before + 1);
            EXPECT_EQ(server.requests().back().path, c.reloads);
        } else {
            EXPECT_EQ(server.requestCount(), before) << c.tab << " " << c.code;
        }
        EXPECT_EQ(std::dynamic_pointer_cast<PopLandesDialog>(topmost()) != nullptr, c.popup);
        game->dismissViewController(false);
        ui.runUntilIdle();
    }
}

TEST_F(DiscountGiftLayoutTest, ClosingLeavesNothingRunning)
{
    useLandscape(375, 667);
    auto screen = open();
    std::weak_ptr<DiscountGiftLayout> weak = screen;
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.ZzlbBtn));
    settle();
    ASSERT_EQ(screen->zzlb_is_pay(), 1);
    // A sponsorship order, a claim and the tab's list are on their way when the store closes:
    // their replies wait a second, so that none arrives while the taps run.
    auto late = [&](const char* path, std::string body) {
        auto answer = FakeMakerServer::json(std::move(body));
        answer.delaySeconds = 1;
        server.setReply(path, answer);
    };
    late(kSponsorActInfo, sponsorship(R"([{"isbuy":1,"isreceive":1}])"));
    late(kOrderGift, R"({"code":"1","msg":"ok","data":{"is_free":0,"orderid":"o3"}})");
    late(kReceiveFreeGift, kClaimReply);
    // In order: the claim button on an unbought sponsorship, which orders, then the gift box,
    // which claims a free gift, then the tab again, a second list request, and finally close.
    ASSERT_TRUE(ui.tap(v.ZzlbLqBtn));
    ASSERT_TRUE(ui.tap(v.rootGiftImge));
    ASSERT_TRUE(ui.tap(v.ZzlbBtn));
    ASSERT_TRUE(ui.tap(v.rootColse));
    settle();
    EXPECT_TRUE(ui.runUntilIdle(5)) << "no timer is left";
    EXPECT_FALSE(storeShown());
    // Each request still goes out once and the late order's payment starts, but neither the late
    // list nor the late claim changes the closed store.
    EXPECT_EQ(requestsTo(kOrderGift), 1u);
    EXPECT_EQ(requestsTo(kReceiveFreeGift), 1u);
    EXPECT_EQ(requestsTo(kSponsorActInfo), 2u);
    EXPECT_EQ(screen->zzlb_is_pay(), 1) << "the late list changed nothing";
    EXPECT_EQ(topmost(), game) << "no popup for the late claim";
    EXPECT_EQ(payments(), 1u) << "the late order is paid, as the other gifts' orders are";
    EXPECT_EQ(requestsTo(kReceiveGift), 0u);

    // An order result no longer reaches the closed store, nor the destroyed one.
    size_t before = server.requestCount();
    postOrderResult(0);
    // Releasing the last strong reference destroys the store, as the weak pointer shows, so the
    // second result finds no observer.
    screen.reset();
    EXPECT_TRUE(weak.expired()) << "nothing pending holds the store";
    postOrderResult(1);
    settle();
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_TRUE(platform::shownToasts().empty());
}

TEST_F(DiscountGiftLayoutTest, AStoreTakenDownByTheGameIsClosed)
{
    useLandscape(375, 667);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Observers counted before opening, so the checks below compare against this baseline.
    size_t observers = center.observerCount();
    auto screen = open();
    // Opening adds exactly one observer to the default center.
    EXPECT_EQ(center.observerCount(), observers + 1);
    // Taken down by the game rather than closed: it is closed all the same.
    game->dismissViewController(false);
    ui.runUntilIdle();
    // Dismissal alone marks the store closed and removes its observer, before the store is
    // released.
    EXPECT_FALSE(screen->isOpen());
    EXPECT_EQ(center.observerCount(), observers);
    std::weak_ptr<DiscountGiftLayout> weak = screen;
    screen.reset();
    ASSERT_TRUE(weak.expired());
    EXPECT_EQ(center.observerCount(), observers);

    // Built but never shown (its presentation refused), it stops observing when it goes.
    auto unshown = std::make_shared<DiscountGiftLayout>();
    // Loading the view adds the observer, even with no presentation.
    unshown->view();
    EXPECT_EQ(center.observerCount(), observers + 1);
    unshown.reset();
    EXPECT_EQ(center.observerCount(), observers);
    settle();
}

} // namespace
