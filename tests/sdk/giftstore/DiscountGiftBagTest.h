#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/Biz.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

namespace vesko::test {

// The activity replies of the four tabs: two limited-time gifts with a pool of four items (three
// of the first gift's, one of the second's), a sponsorship gift of two goods, two
// purchase-limited activities and three recharge tiles (the second one cannot be tapped).
inline constexpr const char* kLimitedTimeReply = R"({"code":1,"msg":"ok","data":{
    "headtitle":"限时特惠","intro":"每天刷新","hasgift":1,"activityid":"31",
    "rootlist":[{"goodsid":"100","goodsname":"宝箱","goodsnum":1,"icon":"https://icons.test/box.png","price":"6"},
                {"goodsid":"200","goodsname":"金箱","goodsnum":2,"icon":"https://icons.test/box.png","price":"30.5"}],
    "sublist":[{"parentid":"100","goodsid":"101","goodsname":"体力","goodsnum":5,"icon":"https://icons.test/item.png"},
               {"parentid":"100","goodsid":"102","goodsname":"钻石","goodsnum":"8","icon":"https://icons.test/item.png"},
               {"parentid":"100","goodsid":"103","goodsname":"金币","goodsnum":50,"icon":"https://icons.test/item.png"},
               {"parentid":"200","goodsid":"201","goodsname":"木材","goodsnum":9,"icon":"https://icons.test/item.png"}]}})";

inline std::string sponsorshipReply(int isbuy, int isreceive)
{
    return R"({"code":1,"msg":"ok","data":{"headtitle":"赞助","intro":"买一次领七天","hasgift":0,"activityid":"41",
        "rootlist":[{"isbuy":)"
        + std::to_string(isbuy) + R"(,"isreceive":)" + std::to_string(isreceive)
        + R"(,"goodsid":"400","price":"68"}],
        "sublist":[{"goodsid":"401","goodsname":"皮肤","goodsnum":1,"icon":"https://icons.test/item.png"},
                   {"goodsid":"402","goodsname":"坐骑","goodsnum":1,"icon":"https://icons.test/item.png"}]}})";
}

inline constexpr const char* kPurchaseLimitedReply = R"({"code":1,"msg":"ok","data":{
    "name":"限购","intro":"每人限购一次","is_receive":1,
    "activity_list":[{"activity_id":51,"headtitle":"周卡","endtime":1714651200,"price":"12","root_goods_id":"500",
                      "goods_list":[{"goodsid":"501","goodsname":"体力","goodsnum":5,"icon":"https://icons.test/item.png"}]},
                     {"activity_id":52,"headtitle":"月卡","endtime":1714651200,"price":30,"root_goods_id":"600",
                      "goods_list":[]}]}})";

inline std::string infiniteRechargeReply(int clickNum)
{
    return R"({"code":1,"msg":"ok","data":{"activity_id":61,"hasgift":0,"intro":"点击充值档位","click_num":)"
        + std::to_string(clickNum) + R"(,
        "show":[{"click":1,"num":1,"id":71,"price":6},{"click":0,"num":1,"id":72,"price":30},
                {"click":"1","num":1,"id":"73","price":"98"}]}})";
}

// A portrait gift store over a game, against the fake maker server: a stored role, the
// channel's payments held, the bundle's placeholder pictures, icons answered without the
// network, and the wall clock pinned to the virtual run loop (2024-05-01 12:00 UTC, the device
// eight hours ahead). Every tab's activity has a reply.
class DiscountGiftBagTest : public GiftStoreServerTest {
protected:
    static constexpr int64_t kNow = 1714564800;

    void SetUp() override
    {
        GiftStoreServerTest::SetUp();
        storeRole();
        platform::TimeZone::setCurrent(platform::TimeZone::fixed(8 * 3600));
        platform::setWallClockEpoch(static_cast<double>(kNow));
        platform::ChannelSDK::shared().reset();
        platform::ChannelSDK::Outcomes outcomes;
        outcomes.delivery = platform::ChannelSDK::Delivery::Held;
        platform::ChannelSDK::shared().setOutcomes(outcomes);
        platform::ChannelSDK::shared().initWithConfig({}, nullptr, platform::JsonValue());
        platform::ChannelSDK::shared().deliverHeld(platform::ChannelSDK::Event::Init);
        platform::clearToasts();
        icons->serve("https://icons.test/box.png");
        icons->serve("https://icons.test/item.png");
        reply("/v1/game/timeactinfo", kLimitedTimeReply);
        reply("/v1/game/sponsoractinfo", sponsorshipReply(0, 0));
        reply("/v1/game/purchaseLimitActList", kPurchaseLimitedReply);
        reply("/v1/game/infinitepayactivity", infiniteRechargeReply(3));
    }

    void TearDown() override
    {
        settle();
        Biz::sharedInstance().setWindow(nullptr);
        if (game)
            game->dismissViewController(false);
        game.reset();
        icons.reset();
        platform::ChannelSDK::shared().reset();
        platform::TimeZone::setCurrent(std::nullopt);
        GiftStoreServerTest::TearDown();
    }

    // Opens the store as the SDK's entry does: its view dimmed (which builds it and sends the
    // first request), then presented over the game's root controller.
    std::shared_ptr<DiscountGiftBag> open()
    {
        if (!game) {
            game = showRootController();
        }
        auto store = std::make_shared<DiscountGiftBag>();
        store->view()->setBackgroundColor(platform::Color::black(0.5));
        store->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
        EXPECT_TRUE(game->presentViewController(store, true));
        return store;
    }

    // Runs until every request sent so far, and those their replies send, is answered and
    // handled, then lays the views out.
    void settle()
    {
        if (!env)
            return;
        ASSERT_TRUE(env->answerPendingRequests()) << "requests still pending after 10 s";
        ui.settle();
    }

    void reply(const std::string& path, const std::string& body)
    {
        server.setReply(path, FakeMakerServer::json(body));
    }
    size_t requestsTo(const std::string& path) const
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }
    platform::JsonValue lastBody(const std::string& path) const
    {
        auto request = server.lastRequest(path);
        EXPECT_TRUE(request) << path;
        if (request) {
            EXPECT_EQ(request->problem, "") << path;
        }
        return request ? json(request->body) : platform::JsonValue();
    }

    bool storeShown() const { return game && game->presentedViewController() != nullptr; }
    // The controller on top of the store, if any.
    std::shared_ptr<platform::ViewController> above(const DiscountGiftBag& store) const
    {
        return store.presentedViewController();
    }
    size_t payments() const { return platform::ChannelSDK::shared().callsNamed("pay").size(); }

    std::unique_ptr<CountingImageFetcher> icons = std::make_unique<CountingImageFetcher>();
    UiDriver ui;
    std::shared_ptr<platform::ViewController> game;
};

} // namespace vesko::test
