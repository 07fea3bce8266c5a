/*
 * Tests the gift-order path against a fake server that records every body the SDK posts. The tests
 * check which stored role fields and which arguments go into an order, which replies reach the
 * success block, and how an accepted reply becomes a channel payment. The fixture starts the
 * server and builds the test environment around its address. It then resets the shared channel SDK
 * with deliveries held and releases only the init event, so later results such as a recharge stay
 * queued. order() sends one request and runs the loop until it is answered; bodies() parses every
 * recorded request.
 */
#include "sdk/Biz.h"

#include <gtest/gtest.h>

#include "platform/channel/ChannelSDK.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/StatisticsSDKAPI.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::ChannelSDK;
using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::SdkTestEnvironment;

// Parses text a test expects to be valid JSON; a parse failure is reported against the test and
// yields an empty JsonValue, so the comparison that follows fails instead of crashing.
JsonValue json(std::string_view text)
{
    auto value = JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JsonValue());
}

class BizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
        // Reset before configuring so that calls recorded by an earlier test cannot show up in
        // callsNamed.
        ChannelSDK::shared().reset();
        ChannelSDK::Outcomes outcomes;
        outcomes.delivery = ChannelSDK::Delivery::Held;
        // With delivery Held, results wait until deliverHeld names them, so only Init is released
        // here and a later pay result stays counted in heldCount.
        ChannelSDK::shared().setOutcomes(outcomes);
        ChannelSDK::shared().initWithConfig({}, nullptr, JsonValue());
        ChannelSDK::shared().deliverHeld(ChannelSDK::Event::Init);
    }
    void TearDown() override
    {
        ChannelSDK::shared().reset();
        env.reset();
    }

    struct Outcome {
        int successes = 0;
        int failures = 0;
        JsonValue reply;
    };

    // Orders a gift and waits until the server has answered and the reply was handled.
    std::shared_ptr<Outcome> order(
        const JsonValue& activity, const JsonValue& goods, const JsonValue& amount, const JsonValue& subids)
    {
        auto outcome = std::make_shared<Outcome>();
        // Taken before sending, so done() needs a request newer than any earlier order in the same
        // test.
        size_t before = server.requestCount();
        Biz::sharedInstance().doGiftorider(
            activity, goods, amount, subids, nullptr,
            [outcome](const JsonValue& reply) {
                ++outcome->successes;
                outcome->reply = reply;
            },
            [outcome](const JsonValue&) { ++outcome->failures; });
        // The reply is in once the client has nothing pending; neither that nor the server's count
        // wakes the main loop, so poll.
        auto done = [&] {
            return server.requestCount() > before && QZNetWorkManager::shareManager().pendingCount() == 0;
        };
        // At most 500 waits of 0.01 s, about five seconds, before the EXPECT below reports the
        // hang.
        for (int i = 0; i < 500 && !done(); ++i)
            env->loop().waitFor(done, 0.01);
        // Runs callbacks already queued, so the success or failure block has run before the
        // outcome is read.
        env->loop().drain();
        EXPECT_TRUE(done());
        return outcome;
    }

    std::vector<JsonValue> bodies() const
    {
        std::vector<JsonValue> out;
        for (const auto& request : server.requests()) {
            // Every recorded request must carry an empty problem text from the fake server.
            EXPECT_EQ(request.problem, "");
            out.push_back(json(request.body));
        }
        return out;
    }

    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> env;
};

TEST_F(BizTest, GiftOrdersSendTheStoredRoleAndTheArgumentsAsGiven)
{
    // Before any role report: no role keys, and the order still goes out.
    order("5", 9, "6", "");
    // Role fields saved under these keys are read back when the next order is built; "a b" arrives
    // as "ab" because the compact JSON drops spaces from text values.
    PreservationData::saveNSStringValueWith("123", PreservationData::kUid);
    PreservationData::saveNSStringValueWith("s1", "server_id");
    PreservationData::saveNSStringValueWith(77, "role_id");
    PreservationData::saveNSStringValueWith("a b", "role_name");
    order(5, "g2", 12.5, json("[1,2,3]"));

    auto sent = bodies();
    ASSERT_EQ(sent.size(), 2u);
    // The first order has no chl_uid or role keys, and each argument keeps its JSON type: "5"
    // stays text and 9 stays a number.
    EXPECT_EQ(sent[0],
        json(
            R"({"activityid":"5","paytype":0,"cp_orderid":1661409166119,"goods_id":9,"subids":"","amount":"6"})"));
    // The stored role_id 77 goes out as a number, and the array of subids is sent as an array, not
    // as text.
    EXPECT_EQ(sent[1],
        json(R"({"chl_uid":"123","activityid":5,"paytype":0,"server_id":"s1","role_id":77,"role_name":"ab",)"
             R"("cp_orderid":1661409166119,"goods_id":"g2","subids":[1,2,3],"amount":12.5})"));
    // The order id is the same integer every time, never a text.
    EXPECT_NE(server.requests()[1].body.find("\"cp_orderid\":1661409166119"), std::string::npos);
}

TEST_F(BizTest, OnlyASuccessfulReplyReachesTheScreenAndItsPaymentIsWholeUnits)
{
    // A code of "0" is a refusal; neither block runs for it, and neither runs for the HTTP 500
    // below.
    server.setReply("/v1/game/orderGift", FakeMakerServer::json(R"({"code":"0","msg":"sold out"})"));
    auto refused = order(1, 2, 3, "");
    EXPECT_EQ(refused->successes + refused->failures, 0);

    server.setReply("/v1/game/orderGift", FakeMakerServer::Reply { 500, "text/plain", "down", 0 });
    auto failed = order(1, 2, 3, "");
    EXPECT_EQ(failed->successes + failed->failures, 0);

    server.setReply("/v1/game/orderGift",
        FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"orderid":4401,"amount":"12.8","extra":7,)"
                              R"("goods_id":"g3","goods_name":"Chest","role_name":"R","vip_level":2}})"));
    auto accepted = order(1, 2, 3, "");
    ASSERT_EQ(accepted->successes, 1);
    EXPECT_EQ(accepted->failures, 0);

    // giftPay builds the order from the reply's data: amount "12.8" is paid as 12.0, orderid 4401
    // becomes the text "4401", extra 7 becomes "7", and vip_level 2 becomes "2".
    Biz::sharedInstance().giftPay(accepted->reply);
    auto pay = ChannelSDK::shared().callsNamed("pay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].arguments["order"],
        json(R"({"goodsId":"g3","productName":"Chest","gameOrderId":"4401","count":1,"amount":12.0,)"
             R"("callbackUrl":"","extraParams":"7"})"));
    EXPECT_EQ(pay[0].arguments["role"]["roleName"], JsonValue("R"));
    EXPECT_EQ(pay[0].arguments["role"]["vipLevel"], JsonValue("2"));
    EXPECT_EQ(pay[0].arguments["role"]["serverName"], JsonValue(""));
    // The recharge result is one of the held deliveries set up in SetUp, so it is still waiting
    // here.
    EXPECT_EQ(ChannelSDK::shared().heldCount(), 1u); // the recharge result waits
}

} // namespace
