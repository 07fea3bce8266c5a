/*
 * Sends each store request through `giftstore::send` to the fake maker server and compares the
 * JSON bodies the server received against expected text. The server fixture supplies the server,
 * the stored role values, the wait that polls until the request count is reached and the replies
 * have run, and the collection of bodies by path. The tests cover bodies built with and without
 * stored role values, which reply codes yield data, and how each gift order formats its fields.
 */
#include "sdk/giftstore/records/GiftStoreRequests.h"

#include <gtest/gtest.h>

#include "tests/sdk/giftstore/GiftStoreTest.h"

namespace {

using giftstore::ActivityType;
using platform::JsonValue;
using vesko::test::json;

// Adds one helper that sends a request and hands back whatever its success handler received.
class GiftStoreRequests : public vesko::test::GiftStoreServerTest {
protected:
    // Sends and returns the reply the success handler saw (null when none came).
    JsonValue sendAndWait(const giftstore::StoreRequest& request)
    {
        // The reply lives behind a shared pointer that the handler captures by copy. It stays null
        // when the handler never runs, as with a failed transfer.
        auto reply = std::make_shared<JsonValue>();
        // The server counts every request of the test, so the wait target is one past the count
        // before this send.
        size_t before = server.requestCount();
        giftstore::send(request, nullptr, [reply](const JsonValue& value) { *reply = value; });
        // The wait covers both the server seeing the request and the client's reply being
        // delivered on the main loop. The reply is read only after that.
        EXPECT_TRUE(waitForRequests(before + 1));
        return *reply;
    }
};

// `path` is the server-side path without the "?" suffix, and `body` is the expected body as JSON
// text.
struct BodyCase {
    giftstore::StoreRequest request;
    const char* path;
    const char* body;
};

TEST_F(GiftStoreRequests, WithoutARoleOnlyTheComputedParametersGo)
{
    // With nothing stored, each body holds only the fields the builder computes. The infinite
    // recharge requests add their fixed act_type, online_time and activity id, and a null activity
    // id is left out of the click request. Every path appears once in this table, which the
    // one-body check below relies on.
    BodyCase cases[] = {
        { giftstore::activityRequest(ActivityType::LimitedTime), "/v1/game/timeactinfo", R"({"acttype":1})" },
        { giftstore::activityRequest(ActivityType::Sponsorship), "/v1/game/sponsoractinfo",
            R"({"acttype":2})" },
        { giftstore::activityRequest(ActivityType::PurchaseLimited), "/v1/game/purchaseLimitActList",
            R"({"acttype":10})" },
        { giftstore::activityRequest(ActivityType::InfiniteRecharge), "/v1/game/infinitepayactivity",
            R"({"act_type":11,"online_time":11,"activity_id":99999})" },
        { giftstore::receiveGiftRequest(json(R"("42")")), "/v1/game/receiveGift", R"({"activityid":"42"})" },
        { giftstore::receiveFreeGiftRequest(ActivityType::PurchaseLimited), "/v1/game/receiveFreeGift",
            R"({"acttype":10})" },
        { giftstore::useInfinitePayActivityClickRequest(JsonValue(), "3", "17"),
            "/v1/game/useinfinitepayactivityclick",
            R"({"act_type":11,"online_time":111,"click_id":"3","click_num":"17"})" },
    };
    for (const auto& c : cases) {
        // The built path carries a trailing "?", which the server reports without.
        EXPECT_EQ(c.request.path, std::string(c.path) + "?");
        sendAndWait(c.request);
        // Bodies collect across the whole test, so exactly one per path means no case sent to
        // another case's path.
        auto bodies = bodiesAt(c.path);
        ASSERT_EQ(bodies.size(), 1u) << c.path;
        EXPECT_EQ(bodies[0], json(c.body)) << c.path;
    }
}

TEST_F(GiftStoreRequests, StoredValuesAreReadWhenEachRequestIsBuilt)
{
    // The role values are stored before the requests below are built, so each builder must read
    // storage when it is called.
    storeRole();
    // Each request takes only its own subset of stored values. The limited-time request takes
    // server_id only, the recharge requests take server, game and role ids, and the gift claims
    // take the full role set plus "chl_uid" from the stored "uid".
    BodyCase cases[] = {
        { giftstore::activityRequest(ActivityType::LimitedTime), "/v1/game/timeactinfo",
            R"({"server_id":"s1","acttype":1})" },
        { giftstore::activityRequest(ActivityType::InfiniteRecharge), "/v1/game/infinitepayactivity",
            R"({"server_id":"s1","game_id":"1001","role_id":"r9","act_type":11,"online_time":11,"activity_id":99999})" },
        // The sponsorship activity id goes as decimal text, whatever form it came in.
        { giftstore::receiveGiftRequest(JsonValue(42.0)), "/v1/game/receiveGift",
            R"({"server_id":"s1","server_name":"North","role_id":"r9","role_name":"Hero","role_balance":"50",)"
            R"("role_level":"12","vip_level":"3","party_name":"Blue","activityid":"42","chl_uid":"u77"})" },
        { giftstore::receiveFreeGiftRequest(ActivityType::InfiniteRecharge), "/v1/game/receiveFreeGift",
            R"({"server_id":"s1","server_name":"North","role_id":"r9","role_name":"Hero","role_balance":"50",)"
            R"("role_level":"12","vip_level":"3","party_name":"Blue","acttype":11})" },
        // The real activity id, as received.
        { giftstore::useInfinitePayActivityClickRequest(JsonValue(5021), "3", "17"),
            "/v1/game/useinfinitepayactivityclick",
            R"({"server_id":"s1","game_id":"1001","role_id":"r9","act_type":11,"online_time":111,)"
            R"("activity_id":5021,"click_id":"3","click_num":"17"})" },
    };
    for (const auto& c : cases) {
        sendAndWait(c.request);
        auto bodies = bodiesAt(c.path);
        ASSERT_EQ(bodies.size(), 1u) << c.path;
        EXPECT_EQ(bodies[0], json(c.body)) << c.path;
    }
    // A value that goes away is left out of the next request.
    PreservationData::removeNSStringValueWithKey("server_id");
    // After server_id is removed, the sponsorship body is back to its computed field alone.
    sendAndWait(giftstore::activityRequest(ActivityType::Sponsorship));
    EXPECT_EQ(bodiesAt("/v1/game/sponsoractinfo").at(0), json(R"({"acttype":2})"));
}

TEST_F(GiftStoreRequests, OnlyCodeOneCarriesData)
{
    // Code 1 counts as success as the number or as text, while "0" with a message and -1 do not.
    struct Case {
        const char* reply;
        bool successful;
    } cases[] = {
        { R"({"code":1,"msg":"ok","data":{"goodslist":[]}})", true },
        { R"({"code":"1","data":{"goodslist":[]}})", true },
        { R"({"code":"0","msg":"已领取","data":{"goodslist":[]}})", false },
        { R"({"code":-1,"msg":"bad sign"})", false },
    };
    for (const auto& c : cases) {
        // Each case replaces the reply for the path before its own send.
        server.setReply("/v1/game/receiveFreeGift", vesko::test::FakeMakerServer::json(c.reply));
        JsonValue reply = sendAndWait(giftstore::receiveFreeGiftRequest(ActivityType::LimitedTime));
        // `successfulData` hands back the "data" object only for a successful code.
        auto data = giftstore::successfulData(reply);
        EXPECT_EQ(data.has_value(), c.successful) << c.reply;
        // An empty goods list is still a successful claim.
        if (data) {
            EXPECT_TRUE((*data)["goodslist"].isArray());
        }
    }
    // A failed transfer reaches no handler.
    server.setReply(
        "/v1/game/receiveFreeGift", vesko::test::FakeMakerServer::Reply { 500, "text/plain", "down", 0 });
    // The helper's reply is still null because no handler wrote it.
    EXPECT_TRUE(sendAndWait(giftstore::receiveFreeGiftRequest(ActivityType::LimitedTime)).isNull());
}

TEST_F(GiftStoreRequests, GiftOrdersFormatTheirFieldsPerBuyButton)
{
    // One counter shared by all three orders' success handlers.
    auto orders = std::make_shared<int>(0);
    auto count = [orders](const JsonValue&) { ++*orders; };
    // The limited-time order keeps the numeric activity id 7. It formats the amount 30.5 as
    // "30.50" and sends the sub ids as the text "[11,0,13]".
    giftstore::orderLimitedTimeGift(json("7"), json(R"("301")"), json("30.5"), { 11, 0, 13 }, nullptr, count);
    // The counts are cumulative, 1 then 2 then 3, so the orders reach the server one after another
    // and their bodies come back in this order.
    ASSERT_TRUE(waitForRequests(1));
    // The sponsorship order turns the text "8.0" into "8", keeps the amount text "98" as given,
    // and sends empty sub ids.
    giftstore::orderSponsorshipGift(json(R"("8.0")"), json("302"), json(R"("98")"), nullptr, count);
    ASSERT_TRUE(waitForRequests(2));
    // The purchase-limited order sends the integer 9 as the text "9" and the number 6 as "6".
    giftstore::orderPurchaseLimitedGift(9, json(R"("303")"), json("6"), nullptr, count);
    ASSERT_TRUE(waitForRequests(3));

    auto bodies = bodiesAt("/v1/game/orderGift");
    ASSERT_EQ(bodies.size(), 3u);
    const char* expected[] = {
        (R"({"activityid":7,"paytype":0,"cp_orderid":1661409166119,"goods_id":"301","amount":"30.50",)"
         R"("subids":"[11,0,13]"})"),
        R"({"activityid":"8","paytype":0,"cp_orderid":1661409166119,"goods_id":"302","amount":"98","subids":""})",
        R"({"activityid":"9","paytype":0,"cp_orderid":1661409166119,"goods_id":"303","amount":"6","subids":""})",
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i], json(expected[i])) << i;
    // Each order's success handler ran exactly once.
    EXPECT_EQ(*orders, 3);
}

} // namespace
