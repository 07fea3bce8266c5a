/*
 * Tests the shared ChannelSDK by setting its results through Outcomes and watching the
 * notifications it posts. Results are posted on the main loop, so the checks come after
 * loop.drain(). Posts records every post from the time the fixture is built. SetUp and TearDown
 * reset the singleton so that outcomes, held results and the call log never carry over from one
 * test to the next. Held delivery keeps results until the test calls deliverHeld.
 * Outcomes::fromJson reads a settings block and names any field it rejects.
 */
#include "platform/channel/ChannelSDK.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "tests/support/SteppedRunLoop.h"

namespace {

using platform::ChannelSDK;
using platform::JsonValue;

// Records the channel's notifications for the lifetime of the object.
class Posts {
public:
    Posts()
    {
        for (const char* name : { ChannelSDK::kInitFinishedNotification, ChannelSDK::kLoginResultNotification,
                 ChannelSDK::kLogoutResultNotification, ChannelSDK::kRechargeResultNotification }) {
            // The lambda captures this, so each token is kept and removed in ~Posts; without that,
            // a later post would push into a destroyed vector.
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& n) { seen.push_back(n); }));
        }
    }
    ~Posts()
    {
        for (auto token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    std::vector<platform::Notification> seen;

private:
    std::vector<platform::ObserverToken> m_tokens;
};

class ChannelSDKTest : public ::testing::Test {
protected:
    // Resetting in SetUp as well as TearDown means no test depends on the state an earlier test
    // left behind.
    void SetUp() override { ChannelSDK::shared().reset(); }
    void TearDown() override { ChannelSDK::shared().reset(); }

    ChannelSDK& channel = ChannelSDK::shared();
    vesko::test::SteppedRunLoop loop;
    Posts posts;
};

// A default Outcomes delivers each result once the loop drains. The call log keeps the calls in
// the order they were made.
TEST_F(ChannelSDKTest, AutomaticResultsArriveAfterTheCallOnTheMainLoop)
{
    ChannelSDK::Outcomes outcomes;
    outcomes.userId = "u-7";
    outcomes.userToken = "tok";
    channel.setOutcomes(outcomes);
    // The first config field is logged under "productKey" in the call's arguments, which the last
    // check reads.
    channel.initWithConfig({ "12345678", "code" }, nullptr, JsonValue::object());
    EXPECT_TRUE(posts.seen.empty()); // never from inside the call
    loop.drain();
    ASSERT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(posts.seen[0].name, ChannelSDK::kInitFinishedNotification);
    EXPECT_EQ(posts.seen[0].userInfo["error"], JsonValue(0));

    // The login result carries outcomes.userToken, and userId() then reports outcomes.userId.
    EXPECT_EQ(channel.login(), 0);
    loop.drain();
    ASSERT_EQ(posts.seen.size(), 2u);
    EXPECT_EQ(posts.seen[1].userInfo["user_token"], JsonValue("tok"));
    EXPECT_EQ(channel.userId(), "u-7");

    // The recharge result echoes gameOrderId as "cpOrderId" and adds an "orderId" of its own that
    // is not empty.
    ChannelSDK::OrderInfo order;
    order.gameOrderId = "88";
    EXPECT_EQ(channel.pay(order, {}), 0);
    loop.drain();
    ASSERT_EQ(posts.seen.size(), 3u);
    EXPECT_EQ(posts.seen[2].userInfo["cpOrderId"], JsonValue("88"));
    EXPECT_FALSE(posts.seen[2].userInfo["orderId"].asString().empty());

    channel.logout();
    loop.drain();
    EXPECT_EQ(posts.seen.back().name, ChannelSDK::kLogoutResultNotification);
    EXPECT_EQ(channel.userId(), "");

    std::vector<std::string> names;
    for (const auto& call : channel.calls())
        names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string> { "init", "login", "pay", "logout" }));
    EXPECT_EQ(channel.calls()[0].arguments["productKey"], JsonValue("12345678"));
}

// deliverHeld posts straight away, with no drain needed: the size check after it passes before any
// drain. It returns false when no result of that event is waiting.
TEST_F(ChannelSDKTest, HeldResultsWaitForTheTestAndMayTakeAnotherCode)
{
    ChannelSDK::Outcomes outcomes;
    outcomes.delivery = ChannelSDK::Delivery::Held;
    channel.setOutcomes(outcomes);
    channel.initWithConfig({}, nullptr, JsonValue());
    EXPECT_TRUE(channel.deliverHeld(ChannelSDK::Event::Init));
    ChannelSDK::OrderInfo order;
    order.gameOrderId = "1";
    channel.pay(order, {});
    order.gameOrderId = "2";
    channel.pay(order, {});
    // Only the init result, released by deliverHeld, has been posted; both pay results are still
    // held.
    loop.drain();
    EXPECT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(channel.heldCount(), 2u);

    EXPECT_FALSE(channel.deliverHeld(ChannelSDK::Event::Login));
    // The code given takes the place of payResult: kPayCancelled arrives as error -401.
    EXPECT_TRUE(channel.deliverHeld(ChannelSDK::Event::Recharge, ChannelSDK::kPayCancelled));
    ASSERT_EQ(posts.seen.size(), 2u);
    EXPECT_EQ(posts.seen[1].userInfo["error"], JsonValue(-401));
    EXPECT_EQ(posts.seen[1].userInfo["cpOrderId"], JsonValue("1")); // the earliest first
    EXPECT_EQ(channel.heldCount(), 1u);
}

TEST_F(ChannelSDKTest, RefusalsAndUninitialisedCallsPostNothing)
{
    // Before a successful init the channel refuses to log in or to pay.
    EXPECT_NE(channel.login(), 0);
    EXPECT_NE(channel.pay({}, {}), 0);

    ChannelSDK::Outcomes outcomes;
    // A non-zero initResult is posted as the error and leaves the channel uninitialised, so login
    // is still refused.
    outcomes.initResult = 3;
    channel.setOutcomes(outcomes);
    channel.initWithConfig({}, nullptr, JsonValue());
    loop.drain();
    ASSERT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(posts.seen[0].userInfo["error"], JsonValue(3));
    EXPECT_FALSE(channel.isInitialised());
    EXPECT_NE(channel.login(), 0);

    outcomes.initResult = 0;
    // loginAnswer and payAnswer become the return values; a non-zero answer posts no result, so
    // only the second init is added.
    outcomes.loginAnswer = 5;
    outcomes.payAnswer = 6;
    channel.setOutcomes(outcomes);
    channel.initWithConfig({}, nullptr, JsonValue());
    EXPECT_EQ(channel.login(), 5);
    EXPECT_EQ(channel.pay({}, {}), 6);
    loop.drain();
    EXPECT_EQ(posts.seen.size(), 2u); // the second init only

    // A reset drops results that were queued before it.
    channel.initWithConfig({}, nullptr, JsonValue());
    // reset comes after the call and before the drain, so the queued init result is dropped.
    channel.reset();
    loop.drain();
    EXPECT_EQ(posts.seen.size(), 2u);
}

// Known keys are read, an unknown key is ignored, and any key left out keeps its default, as
// loginResult 0 shows.
TEST(ChannelOutcomes, SettingsBlocks)
{
    std::string error;
    auto outcomes = ChannelSDK::Outcomes::fromJson(*JsonValue::parse(
        R"({"delivery":"held","channelType":9999,"userId":"u","config":{"customchl":"c1"},"payResult":-400,)"
        R"("orientationMask":2,"unknown":true})"));
    ASSERT_TRUE(outcomes);
    EXPECT_EQ(outcomes->delivery, ChannelSDK::Delivery::Held);
    EXPECT_EQ(outcomes->channelType, 9999);
    EXPECT_EQ(outcomes->userId, "u");
    EXPECT_EQ(outcomes->config.at("customchl"), "c1");
    EXPECT_EQ(outcomes->payResult, -400);
    EXPECT_EQ(outcomes->orientationMask, 2);
    EXPECT_EQ(outcomes->loginResult, 0);

    struct Bad {
        const char* block;
        const char* reason;
    };
    // Each block must fail, and the error text must contain its reason: a string where a number
    // belongs, a fraction, 4294967296 (out of 32-bit range), or a non-string config value.
    const Bad bad[] = {
        { "[]", "not an object" },
        { R"({"delivery":"later"})", "delivery" },
        { R"({"channelType":"1"})", "channelType" },
        { R"({"payResult":1.5})", "payResult" },
        { R"({"initResult":4294967296})", "initResult" },
        { R"({"userToken":7})", "userToken" },
        { R"({"config":{"customchl":1}})", "customchl" },
        { R"({"config":"x"})", "config" },
    };
    for (const Bad& entry : bad) {
        // Clearing the error stops a reason left over from an earlier block from satisfying the
        // find.
        error.clear();
        EXPECT_FALSE(ChannelSDK::Outcomes::fromJson(*JsonValue::parse(entry.block), &error)) << entry.block;
        EXPECT_NE(error.find(entry.reason), std::string::npos) << entry.block << ": " << error;
    }
}

} // namespace
