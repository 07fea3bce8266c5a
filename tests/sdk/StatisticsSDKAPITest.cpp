/*
 * Drives StatisticsSDKAPI end to end against a FakeMakerServer and the shared ChannelSDK fake. It
 * checks the maker-server requests, the notifications the SDK posts, and what it keeps in
 * PreservationData and the user defaults. The fixture starts the server, builds a
 * SdkTestEnvironment on its address, clears the channel fake and injects a reachable network
 * before creating the API; TearDown undoes this in reverse. Most tests follow the chain start,
 * channel init, maker-server init, login, then role report, order and payment. They wait on the
 * environment's loop, whose advance() moves the clock so timed retries and polls fire without real
 * delays.
 */
#include "sdk/StatisticsSDKAPI.h"

#include <gtest/gtest.h>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/reachability/Reachability.h"
#include "sdk/NetworkReachabilityManager.h"
#include "sdk/PreservationData.h"
#include "sdk/ZSUserData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::ChannelSDK;
using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::LogCapture;
using vesko::test::SdkTestEnvironment;

// A parse failure is reported with its text and yields a null value, so the comparison that uses
// it fails instead of the test stopping on an empty optional.
JsonValue json(std::string_view text)
{
    auto value = JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JsonValue());
}

// The maker SDK's notifications, in the order they were posted.
class Notifications {
public:
    // Each observer captures this, so an instance must stay in place while subscribed; the
    // destructor removes every observer before the members go away.
    Notifications()
    {
        for (const char* name : { StatisticsSDKAPI::kInitCallBack, StatisticsSDKAPI::kLoginCallBack,
                 StatisticsSDKAPI::kLogoutCallBack, StatisticsSDKAPI::kSubmitUserInfoSuccess,
                 StatisticsSDKAPI::kCreatOrderCallBack, StatisticsSDKAPI::kCheckOrderIdCallBack }) {
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& n) { seen.push_back(n); }));
        }
    }
    ~Notifications()
    {
        for (auto token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Keeps the posting order, so index 0 is the first post of that name.
    std::vector<platform::Notification> named(std::string_view name) const
    {
        std::vector<platform::Notification> out;
        for (const auto& n : seen) {
            if (n.name == name)
                out.push_back(n);
        }
        return out;
    }
    std::vector<platform::Notification> seen;

private:
    std::vector<platform::ObserverToken> m_tokens;
};

class StatisticsSDKAPITest : public ::testing::Test {
protected:
    // The server must be running before the environment, which takes its base address; the channel
    // fake is cleared so outcomes and recorded calls of an earlier test do not carry over.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
        channel().reset();
        // Injected before the API exists, so reachability checks from the first call on see a
        // reachable network.
        platform::Reachability::injectFlags(platform::kReachabilityReachable);
        api = std::make_unique<StatisticsSDKAPI>();
    }
    void TearDown() override
    {
        // The API goes first, while the channel fake and the environment it uses still exist.
        api.reset();
        channel().reset();
        platform::Reachability::clearInjectedFlags();
        env.reset();
    }

    static ChannelSDK& channel() { return ChannelSDK::shared(); }

    void start()
    {
        // The last argument is the channel key the fake server also holds; "3692" is the game id
        // that the end-to-end test's init reply and stored kGameId repeat.
        api->applicationDidFinishLaunchingWithOptionsDornKeyDornCodeGameidChennleId(
            nullptr, JsonValue::object(), "12345678", "0123", "3692", SdkTestEnvironment::kChannelKey);
    }

    // Runs the loop until the predicate holds, giving up after 5 seconds.
    bool waitFor(const std::function<bool()>& predicate) { return env->loop().waitFor(predicate, 5); }
    // Lets late replies and posts arrive, so that a test can tell that nothing more came.
    void settle()
    {
        // The predicate never holds, so this always runs the full 0.1 seconds.
        env->loop().waitFor([] { return false; }, 0.1);
    }

    size_t requestsTo(std::string_view path) const
    {
        size_t n = 0;
        for (const auto& request : server.requests())
            n += request.path == path;
        return n;
    }

    // Fails when the path was never requested or the fake server recorded a problem with the
    // request; otherwise returns the last body parsed as JSON.
    JsonValue body(std::string_view path) const
    {
        auto request = server.lastRequest(path);
        EXPECT_TRUE(request) << path;
        EXPECT_EQ(request ? request->problem : "", "") << path;
        return request ? json(request->body) : JsonValue();
    }

    // Start, channel init, maker-server init and channel login, up to "loginCallBack".
    void startAndLogIn()
    {
        // Login is started only once initCallBack has been posted, so the login request follows a
        // finished registration.
        start();
        ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kInitCallBack).empty(); }));
        api->sdkLogin();
        ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kLoginCallBack).empty(); }));
    }

    // The role values of a "reportRole" as the app shell hands them over.
    static JsonValue role()
    {
        // Mixes numbers and text for fields of the same kind and puts spaces in the names; some
        // consumers later keep the spaces and others strip them.
        return json(R"({"type":1,"server_id":"s1","server_name":"Server One","role_id":77,"role_name":"a b",)"
                    R"("role_level":"12","vip_level":3,"party_name":"P","role_balance":"0","chl_uid":"c1"})");
    }

    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> env;
    std::unique_ptr<StatisticsSDKAPI> api;
    // Declared last, so it is destroyed first and its observers are removed before the rest of the
    // fixture.
    Notifications notes;
};

TEST_F(StatisticsSDKAPITest, StartInitLoginRoleReportAndPayEndToEnd)
{
    LogCapture log;
    server.setReply("/v1/game/init",
        FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"time":17,"gameid":"3692"}})"));
    server.setReply("/v1/user/channelLogin",
        FakeMakerServer::json(
            R"({"code":"1","msg":"ok","data":{"uid":123,"token":"maker-tok-9","username":"n"}})"));
    server.setReply("/v1/order/createOrder",
        FakeMakerServer::json(R"({"code":"1","msg":"ok","data":{"orderid":88,"amount":"6.5","extra":"x",)"
                              R"("goods_id":"g1","goods_name":"Gems","server_name":"S","role_name":"R",)"
                              R"("server_id":"s1","role_id":"77","role_balance":"0","vip_level":3,)"
                              R"("role_level":"12","party_name":"P"}})"));
    // The channel login yields these ids, and the config entry becomes the "customchl" value of
    // later requests.
    ChannelSDK::Outcomes outcomes;
    outcomes.userId = "chan-42";
    outcomes.userToken = "chan-tok-5";
    outcomes.config["customchl"] = "cc";
    channel().setOutcomes(outcomes);

    startAndLogIn();
    ASSERT_EQ(requestsTo("/v1/game/init"), 1u);
    // The empty launch options go out serialized as the text "{}" under "info".
    EXPECT_EQ(body("/v1/game/init"), json(R"({"info":"{}"})"));
    auto init = notes.named(StatisticsSDKAPI::kInitCallBack);
    // The fields of "data" are copied to the top level, next to the full reply.
    EXPECT_EQ(init[0].userInfo,
        json(R"({"time":17,"gameid":"3692","code":1,"msg":"ok","data":{"time":17,"gameid":"3692"}})"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kGameId), JsonValue("3692"));
    // Reachable without the WWAN flag is stored as "WIFI".
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode), JsonValue("WIFI"));

    // The channel login became a maker-server login; its token and uid were stored, the
    // token in its own store only.
    EXPECT_EQ(body("/v1/user/channelLogin"),
        json(
            R"({"chl_appid":"test-channel-key","chl_uid":"chan-42","chl_token":"chan-tok-5","customchl":"cc"})"));
    auto login = notes.named(StatisticsSDKAPI::kLoginCallBack);
    EXPECT_EQ(
        login[0].userInfo, json(R"({"code":"1","msg":"ok","uid":123,"token":"maker-tok-9","username":"n"})"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("maker-tok-9"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kUid), JsonValue("123"));
    EXPECT_EQ(
        PreservationData::loadNSStringValueWithKey(PreservationData::kChannelUid), JsonValue("chan-42"));
    EXPECT_FALSE(platform::UserDefaults::standard().has(PreservationData::kToken));
    EXPECT_FALSE(platform::Keychain::copy(PreservationData::secureService(), PreservationData::kToken));
    // QZUid answers with the channel's user id, not the maker-server uid 123.
    EXPECT_EQ(api->QZUid(), "chan-42");

    // The next request carries the new token in its public parameters.
    api->doRoleReport(role());
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kSubmitUserInfoSuccess).empty(); }));
    EXPECT_EQ(server.lastRequest("/v1/game/upRole")->query["token"], "maker-tok-9");
    // The channel number "1" and the channel config's "cc" appear in the public parameters of the
    // next request.
    EXPECT_EQ(server.lastRequest("/v1/game/upRole")->query["schl"], "1");
    EXPECT_EQ(server.lastRequest("/v1/game/upRole")->query["customchl"], "cc");

    JsonValue order = json(R"({"chl_uid":"from-game","cp_orderid":"c9","amount":6,"goods_id":"g1"})");
    api->doCreateOrderNo(order);
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kCreatOrderCallBack).empty(); }));
    // The game's own chl_uid is replaced by the stored channel uid.
    EXPECT_EQ(body("/v1/order/createOrder")["chl_uid"], JsonValue("chan-42"));
    auto pay = channel().callsNamed("pay");
    ASSERT_EQ(pay.size(), 1u);
    // The pay order takes the order id and goods name from the reply but the amount 6 from the
    // game's order, as a number with a fraction; the reply's "extra" becomes extraParams.
    EXPECT_EQ(pay[0].arguments["order"],
        json(R"({"goodsId":"g1","productName":"Gems","gameOrderId":"88","count":1,"amount":6.0,)"
             R"("callbackUrl":"","extraParams":"x"})"));
    // Numeric role values are handed to the channel as text.
    EXPECT_EQ(pay[0].arguments["role"]["vipLevel"], JsonValue("3"));
    auto paid = notes.named(StatisticsSDKAPI::kCreatOrderCallBack);
    // The channel's payment result is posted as code 0 with the reply's amount and the game's
    // cp_orderid; cpOrderID is the maker-server order id.
    EXPECT_EQ(paid[0].userInfo["code"], JsonValue(0));
    EXPECT_EQ(paid[0].userInfo["amount"], JsonValue("6.5"));
    EXPECT_EQ(paid[0].userInfo["cp_orderid"], JsonValue("c9"));
    EXPECT_EQ(paid[0].userInfo["cpOrderID"], JsonValue("88"));

    // Neither token reached the log.
    EXPECT_GT(log.lines().size(), 0u);
    EXPECT_EQ(log.count("maker-tok-9"), 0u);
    EXPECT_EQ(log.count("chan-tok-5"), 0u);
}

TEST_F(StatisticsSDKAPITest, FirstUseClearsTheFlagsOfAnEarlierRun)
{
    auto& defaults = platform::UserDefaults::standard();
    // The fixture's API already exists, so the second instance below shows that construction
    // itself removes the flags.
    defaults.setBool("isInit", true);
    defaults.setBool("isLogin", true);
    StatisticsSDKAPI fresh;
    EXPECT_FALSE(defaults.has("isInit"));
    EXPECT_FALSE(defaults.has("isLogin"));
}

TEST_F(StatisticsSDKAPITest, AnOfflineStartRegistersAgainWhenTheNetworkReturns)
{
    // With no reachability flags the device is offline.
    platform::Reachability::injectFlags(0);
    start();
    // Init is still sent once while offline, the offline network-mode text is stored, and the
    // reachability monitor is left running.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/init") == 1; }));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode), JsonValue("无服务"));
    EXPECT_TRUE(NetworkReachabilityManager::sharedManager().isMonitoring());

    // Reachable over WWAN is stored as "4G"; the second registration succeeds and stops the
    // monitor.
    platform::Reachability::injectFlags(platform::kReachabilityReachable | platform::kReachabilityIsWWAN);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/init") == 2; }));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode), JsonValue("4G"));
    EXPECT_FALSE(NetworkReachabilityManager::sharedManager().isMonitoring());

    // Registered: later changes send nothing.
    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    settle();
    EXPECT_EQ(requestsTo("/v1/game/init"), 2u);
    // The last init request is still the one sent with "4G".
    EXPECT_EQ(server.lastRequest("/v1/game/init")->query["net"], "4G");
}

// The maker server is down at start while the network looks reachable: the registration is
// tried again, each wait twice the one before, until the server answers; then no more.
TEST_F(StatisticsSDKAPITest, ARegistrationTheServerDidNotAnswerIsTriedAgainWithBackoff)
{
    int failuresLeft = 3;
    // The first three requests fail with 503; the fourth gets the default reply.
    server.setHandler("/v1/game/init", [&failuresLeft](const FakeMakerServer::Request&) {
        FakeMakerServer::Reply reply;
        if (failuresLeft > 0) {
            --failuresLeft;
            reply.status = 503;
            reply.body = "down";
        }
        return reply;
    });
    start();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/init") == 1; }));
    settle();
    // The network looks reachable, so the retries come from the timer, not from the monitor.
    EXPECT_FALSE(NetworkReachabilityManager::sharedManager().isMonitoring());
    EXPECT_TRUE(notes.named(StatisticsSDKAPI::kInitCallBack).empty());
    // 2 s, then 4 s, then 8 s.
    for (const auto& step : { std::pair { 1.9, 1u }, { 0.1, 2u }, { 3.9, 2u }, { 0.1, 3u }, { 8.0, 4u } }) {
        const double wait = step.first;
        const unsigned requests = step.second;
        env->loop().advance(wait);
        ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/init") == requests; })) << requests;
        settle();
        EXPECT_EQ(requestsTo("/v1/game/init"), requests);
    }
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kInitCallBack).empty(); }));
    // Five minutes later there is still no fifth request and only one initCallBack.
    env->loop().advance(300);
    settle();
    EXPECT_EQ(requestsTo("/v1/game/init"), 4u);
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kInitCallBack).size(), 1u);
}

TEST_F(StatisticsSDKAPITest, WithNotFirstSetTheRegistrationGoesAtOnceWithTheStoredNetworkMode)
{
    // With notFirst set, the registration does not wait for the network.
    platform::UserDefaults::standard().setBool("notFirst", true);
    PreservationData::saveNSStringValueWith("4G", PreservationData::kNetMode);
    platform::Reachability::injectFlags(0);
    start();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/init") == 1; }));
    // The request uses the stored "4G" even though the flags say offline.
    EXPECT_EQ(server.lastRequest("/v1/game/init")->query["net"], "4G");
    // The monitor only keeps the mode up to date from now on.
    settle();
    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    ASSERT_TRUE(waitFor([] {
        return PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode) == JsonValue("WIFI");
    }));
    // The monitor updated the stored mode to WIFI, but no second init went out.
    settle();
    EXPECT_EQ(requestsTo("/v1/game/init"), 1u);
}

TEST_F(StatisticsSDKAPITest, ChannelErrorsStopTheChain)
{
    // A failed channel init: no registration with the maker server, no "initCallBack".
    ChannelSDK::Outcomes outcomes;
    outcomes.initResult = -1;
    channel().setOutcomes(outcomes);
    start();
    settle();
    // No request reached the server, and no notification of any of the six names was posted.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(notes.seen.empty());

    // A failed channel login: no maker-server login, nothing stored.
    outcomes.initResult = 0;
    outcomes.loginResult = 7;
    channel().setOutcomes(outcomes);
    // Initializes the channel fake directly, so that sdkLogin reaches the channel's login, which
    // now fails with 7.
    channel().initWithConfig({}, nullptr, JsonValue());
    api->sdkLogin();
    settle();
    EXPECT_EQ(requestsTo("/v1/user/channelLogin"), 0u);
    EXPECT_TRUE(notes.named(StatisticsSDKAPI::kLoginCallBack).empty());
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kChannelUid));

    // A channel that refuses to show its login is only logged.
    LogCapture log;
    outcomes.loginAnswer = 2;
    channel().setOutcomes(outcomes);
    // No loop wait follows, so the refusal is logged within sdkLogin itself.
    api->sdkLogin();
    EXPECT_TRUE(log.contains("登陆失败！"));
}

TEST_F(StatisticsSDKAPITest, LoginRepliesOtherThanOnePostButStoreNothing)
{
    server.setReply("/v1/user/channelLogin",
        FakeMakerServer::json(R"({"code":"0","msg":"no","data":{"uid":5,"token":"t5"}})"));
    PreservationData::saveNSStringValueWith("old-token", PreservationData::kToken);
    startAndLogIn();
    auto login = notes.named(StatisticsSDKAPI::kLoginCallBack);
    ASSERT_EQ(login.size(), 1u);
    // The notification carries the reply fields and the flattened data even when code is "0".
    EXPECT_EQ(login[0].userInfo, json(R"({"code":"0","msg":"no","uid":5,"token":"t5"})"));
    // The earlier token stays, and no uid is stored.
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("old-token"));
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kUid));

    // On success the notification goes out before the store changes.
    server.setReply("/v1/user/channelLogin",
        FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"uid":6,"token":"t6"}})"));
    // The observer reads the stored token at posting time; its value shows whether storing has
    // happened yet.
    std::optional<JsonValue> tokenSeenByObserver;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        StatisticsSDKAPI::kLoginCallBack, [&](const platform::Notification&) {
            tokenSeenByObserver = PreservationData::loadNSStringValueWithKey(PreservationData::kToken);
        });
    api->sdkLogin();
    ASSERT_TRUE(waitFor([&] { return notes.named(StatisticsSDKAPI::kLoginCallBack).size() == 2; }));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(tokenSeenByObserver, JsonValue("old-token"));
    // Code 1 given as a number is accepted like the text "1", and the new token is stored after
    // the post.
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("t6"));
}

TEST_F(StatisticsSDKAPITest, LogoutIsReportedOnlyAfterTheChannelLoggedOut)
{
    ChannelSDK::Outcomes outcomes;
    // Held delivery keeps channel events until deliverHeld releases them.
    outcomes.delivery = ChannelSDK::Delivery::Held;
    channel().setOutcomes(outcomes);
    start();
    api->sdkLoginOut();
    // sdkLoginOut by itself posts nothing; the post waits for the channel's logout event.
    EXPECT_TRUE(notes.named(StatisticsSDKAPI::kLogoutCallBack).empty());
    ASSERT_TRUE(channel().deliverHeld(ChannelSDK::Event::Logout));
    auto logout = notes.named(StatisticsSDKAPI::kLogoutCallBack);
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].userInfo, json(R"({"code":"1","msg":"Success"})"));
}

TEST_F(StatisticsSDKAPITest, RoleReportStoresTheValuesUpdatesTheChannelAndReports)
{
    startAndLogIn();
    LogCapture log;
    server.setReply("/v1/game/upRole", FakeMakerServer::json(R"({"code":"0","msg":"bad role"})"));
    JsonValue values = role();
    api->doRoleReport(values);
    // Stored and given to the channel before the server answers, whatever it answers.
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey("role_name"), JsonValue("a b"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey("role_id"), JsonValue(77));
    // The API's own role info has the spaces stripped from the name, while the store and the
    // channel keep "a b".
    EXPECT_EQ(api->info()->roleName, "ab");
    auto update = channel().callsNamed("updateRole");
    ASSERT_EQ(update.size(), 1u);
    // A "type" of 1 counts as a new role.
    EXPECT_EQ(update[0].arguments["isCreate"], JsonValue(true));
    EXPECT_EQ(update[0].arguments["role"]["roleName"], JsonValue("a b"));
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kSubmitUserInfoSuccess).empty(); }));
    // A refusing reply is still posted under kSubmitUserInfoSuccess, with the reply as it came,
    // and the failure is logged with its message.
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kSubmitUserInfoSuccess)[0].userInfo,
        json(R"({"code":"0","msg":"bad role"})"));
    EXPECT_TRUE(log.contains("sumbitUserInfo fail-----bad role"));

    // A later report without a party removes the stored one; "type" 2 is not a new role.
    server.setReply("/v1/game/upRole", FakeMakerServer::json(R"({"code":1,"msg":"ok"})"));
    values.erase("party_name");
    values.set("type", 2);
    api->doRoleReport(values);
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey("party_name"));
    EXPECT_EQ(channel().callsNamed("updateRole")[1].arguments["isCreate"], JsonValue(false));
    ASSERT_TRUE(waitFor([&] { return notes.named(StatisticsSDKAPI::kSubmitUserInfoSuccess).size() == 2; }));
    JsonValue success = notes.named(StatisticsSDKAPI::kSubmitUserInfoSuccess)[1].userInfo;
    EXPECT_EQ(success["code"], JsonValue(1));
    // The success post adds the stripped role info under "Userinfo"; the request body is stripped
    // too, so "Server One" is sent as "ServerOne".
    EXPECT_EQ(success["Userinfo"]["roleName"], JsonValue("ab"));
    EXPECT_EQ(body("/v1/game/upRole")["server_name"], JsonValue("ServerOne"));
}

TEST_F(StatisticsSDKAPITest, ARefusedOrderIsAFailedPurchaseAndNeverReachesTheChannel)
{
    startAndLogIn();
    server.setReply("/v1/order/createOrder", FakeMakerServer::json(R"({"code":"0","msg":"m"})"));
    api->doCreateOrderNo(json(R"({"cp_orderid":"c1","amount":6})"));
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kCreatOrderCallBack).empty(); }));
    // A refused order posts code 1, keeps the server's message and moves the server's code to
    // server_code.
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kCreatOrderCallBack)[0].userInfo,
        json(R"({"code":1,"msg":"m","server_code":"0"})"));
    EXPECT_TRUE(channel().callsNamed("pay").empty());

    // A request that gets no reply posts nothing.
    server.setReply("/v1/order/createOrder", FakeMakerServer::Reply { 500, "text/plain", "down", 0 });
    api->doCreateOrderNo(json(R"({"cp_orderid":"c2"})"));
    // An HTTP 500 counts as no reply: the request is made, but no second post follows.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/order/createOrder") == 2; }));
    settle();
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kCreatOrderCallBack).size(), 1u);
}

TEST_F(StatisticsSDKAPITest, ChannelPaymentResultsBecomeOrderNotifications)
{
    ChannelSDK::Outcomes outcomes;
    outcomes.delivery = ChannelSDK::Delivery::Held;
    // With this channel type the pay order names the product "productlist.name" instead of the
    // goods id from the reply.
    outcomes.channelType = StatisticsSDKAPI::kProductListChannelType;
    channel().setOutcomes(outcomes);
    start();
    // Init is held as well, so it is released by hand before the registration can happen.
    ASSERT_TRUE(channel().deliverHeld(ChannelSDK::Event::Init));
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kInitCallBack).empty(); }));
    server.setReply("/v1/order/createOrder",
        FakeMakerServer::json(
            R"({"code":"1","msg":"ok","data":{"orderid":88,"amount":"6.5","goods_id":"g1"}})"));

    struct Case {
        int channelResult;
        const char* expected; // null: nothing is posted
    };
    // Result 0 posts code 0 with the game's cp_orderid; cancelled and failed post code 1 without
    // it; -1 and 1 post nothing. orderID is the channel's own id from its result.
    const Case cases[] = {
        { 0, R"({"orderID":"SIM1","cpOrderID":"88","amount":"6.5","cp_orderid":"c9","code":0})" },
        { ChannelSDK::kPayCancelled, R"({"orderID":"SIM2","cpOrderID":"88","amount":"6.5","code":1})" },
        { ChannelSDK::kPayFailed, R"({"orderID":"SIM3","cpOrderID":"88","amount":"6.5","code":1})" },
        { -1, nullptr },
        { 1, nullptr },
    };
    size_t pays = 0;
    for (const Case& c : cases) {
        // Cleared each round, so posted holds only this round's notifications.
        notes.seen.clear();
        api->doCreateOrderNo(json(R"({"cp_orderid":"c9"})"));
        // Pay calls are counted across rounds, so each round waits for exactly one new call before
        // delivering its result.
        ASSERT_TRUE(waitFor([&] { return channel().callsNamed("pay").size() == pays + 1; }));
        ++pays;
        EXPECT_EQ(
            channel().callsNamed("pay").back().arguments["order"]["goodsId"], JsonValue("productlist.name"));
        ASSERT_TRUE(channel().deliverHeld(ChannelSDK::Event::Recharge, c.channelResult));
        auto posted = notes.named(StatisticsSDKAPI::kCreatOrderCallBack);
        if (!c.expected) {
            EXPECT_TRUE(posted.empty()) << c.channelResult;
            continue;
        }
        ASSERT_EQ(posted.size(), 1u) << c.channelResult;
        EXPECT_EQ(posted[0].userInfo, json(c.expected)) << c.channelResult;
    }
}

TEST_F(StatisticsSDKAPITest, AResultWithoutAnOrderOfThisProcessCarriesNoOrderFields)
{
    // Called directly, with no order from this API, so only the result's orderId, cpOrderId and
    // error appear, as orderID, cpOrderID and code.
    api->ostraRechargeResult({ "", nullptr, json(R"({"error":0,"orderId":"o","cpOrderId":"p"})"), "" });
    auto posted = notes.named(StatisticsSDKAPI::kCreatOrderCallBack);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo, json(R"({"orderID":"o","cpOrderID":"p","code":0})"));
}

TEST_F(StatisticsSDKAPITest, TheFacadesGiftOrderSendsTheStoredRoleWithTheFixedOrderId)
{
    // The stored uid and vip_level become chl_uid and vip_level; the activity id stays text, the
    // goods id and amount stay numbers, paytype is 0 and cp_orderid is a constant.
    PreservationData::saveNSStringValueWith("123", PreservationData::kUid);
    PreservationData::saveNSStringValueWith(4, "vip_level");
    api->doGiftorider("5", 9, 6.5);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/v1/game/orderGift") == 1; }));
    EXPECT_EQ(body("/v1/game/orderGift"),
        json(R"({"chl_uid":"123","activityid":"5","paytype":0,"vip_level":4,"cp_orderid":1661409166119,)"
             R"("goods_id":9,"amount":6.5})"));
}

TEST_F(StatisticsSDKAPITest, TheOrderPollStopsAtAFinalStatusOrAfterTheEleventhCheck)
{
    LogCapture log;
    int answers = 0;
    // Every check answers status 1, which never ends the poll.
    server.setHandler("/v1/order/checkOrder", [&answers](const FakeMakerServer::Request&) {
        ++answers;
        return FakeMakerServer::json(R"({"code":1,"msg":"wait","data":{"status":1,"orderid":"o1"}})");
    });
    start();
    ASSERT_TRUE(waitFor([&] { return !notes.named(StatisticsSDKAPI::kInitCallBack).empty(); }));

    // Starts the poll for "o1"; each round below then advances the clock by 5 s.
    api->runcheckTaskWith("o1", 0, 0);
    // Fourteen rounds show that the checks stop: from round 11 on, the expected count stays at 11.
    for (int round = 0; round < 14; ++round) {
        // Every answer is handled before the next check is due: the poll decides on the count of
        // checks sent when the answer arrives.
        const size_t checks = static_cast<size_t>(std::min(round + 1, 11));
        ASSERT_TRUE(waitFor([&] {
            return requestsTo("/v1/order/checkOrder") == checks && log.count("onCheckOrder succ") == checks;
        }));
        env->loop().advance(5);
    }
    settle();
    // The checkOrder body holds only the order id.
    EXPECT_EQ(requestsTo("/v1/order/checkOrder"), 11u);
    EXPECT_EQ(body("/v1/order/checkOrder"), json(R"({"orderid":"o1"})"));
    // One notice after the tenth unfinished answer.
    auto notices = notes.named(StatisticsSDKAPI::kCheckOrderIdCallBack);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].userInfo, json(R"({"code":1,"msg":"wait"})"));

    // A final status ends the poll at once and resets the counter.
    server.setReply("/v1/order/checkOrder",
        FakeMakerServer::json(R"({"code":1,"msg":"done","data":{"status":"3","orderid":"o2"}})"));
    api->doCheckOrderinWith("o2");
    ASSERT_TRUE(waitFor([&] { return notes.named(StatisticsSDKAPI::kCheckOrderIdCallBack).size() == 2; }));
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kCheckOrderIdCallBack)[1].userInfo,
        json(R"({"code":1,"msg":"done","orderid":"o2","status":"3"})"));
    EXPECT_EQ(api->i(), 0);
    EXPECT_TRUE(api->TerminatePolling());

    // A request without a reply.
    server.setReply("/v1/order/checkOrder", FakeMakerServer::Reply { 502, "text/plain", "", 0 });
    api->doCheckOrderinWith("o3");
    // A 502 reply posts a failure notice with the text code "404" and a fixed message.
    ASSERT_TRUE(waitFor([&] { return notes.named(StatisticsSDKAPI::kCheckOrderIdCallBack).size() == 3; }));
    EXPECT_EQ(notes.named(StatisticsSDKAPI::kCheckOrderIdCallBack)[2].userInfo,
        json(R"({"code":"404","msg":"请求失败"})"));
}

TEST_F(StatisticsSDKAPITest, LifeCycleAndSystemCallsReachTheChannel)
{
    start();
    api->applicationWillResignActive(nullptr);
    api->applicationDidEnterBackground(nullptr);
    api->applicationWillEnterForeground(nullptr);
    api->applicationDidBecomeActive(nullptr);
    api->applicationWillTerminate(nullptr);
    api->applicationDidRegisterForRemoteNotificationsWithDeviceToken(nullptr, "abc");
    api->applicationDidFailToRegisterForRemoteNotificationsWithError(nullptr, "no");
    // The facade answers yes whatever the channel says.
    EXPECT_TRUE(api->applicationHandleOpenURL(nullptr, "app://a"));
    EXPECT_TRUE(api->applicationOpenURLSourceApplicationAnnotation(nullptr, "app://b", "src", JsonValue()));
    EXPECT_TRUE(api->applicationOpenURLOptions(nullptr, "app://c", JsonValue::object()));
    EXPECT_TRUE(api->applicationContinueUserActivityRestorationHandler(nullptr, JsonValue(), nullptr));
    // Each lifecycle and system call was forwarded exactly once; the continue-activity call is
    // recorded under a shorter name.
    for (const char* name : { "applicationWillResignActive", "applicationDidEnterBackground",
             "applicationWillEnterForeground", "applicationDidBecomeActive", "applicationWillTerminate",
             "applicationDidRegisterForRemoteNotificationsWithDeviceToken",
             "applicationDidFailToRegisterForRemoteNotificationsWithError", "applicationHandleOpenURL",
             "applicationOpenURLSourceApplicationAnnotation", "applicationOpenURLOptions",
             "applicationContinueUserActivity" })
        EXPECT_EQ(channel().callsNamed(name).size(), 1u) << name;

    // Only two channel types decide the orientations; the channel is asked every time.
    struct Case {
        int channelType;
        long expected;
    };
    // Types 711 and 39 return the channel's mask 2; any other type gives a fixed 30, including the
    // unknown 9999.
    for (const Case& c : { Case { 1, 30 }, Case { 711, 2 }, Case { 39, 2 }, Case { 9999, 30 } }) {
        ChannelSDK::Outcomes outcomes = channel().outcomes();
        outcomes.channelType = c.channelType;
        outcomes.orientationMask = 2;
        channel().setOutcomes(outcomes);
        EXPECT_EQ(api->applicationSupportedInterfaceOrientationsForWindow(nullptr, nullptr), c.expected)
            << c.channelType;
    }
    EXPECT_EQ(channel().callsNamed("applicationSupportedInterfaceOrientationsForWindow").size(), 4u);
}

TEST_F(StatisticsSDKAPITest, TheChannelBlockOfTheSettingsChoosesTheOutcomes)
{
    SDKSettings settings = SDKSettings::current();
    // The settings' channel block sets the fake's outcomes when start runs.
    settings.channel = json(R"({"delivery":"held","userId":"from-settings"})");
    env->setSettings(settings);
    start();
    EXPECT_EQ(channel().outcomes().delivery, ChannelSDK::Delivery::Held);
    EXPECT_EQ(channel().outcomes().userId, "from-settings");
    // With held delivery the init event waits, so exactly one event is held.
    EXPECT_EQ(channel().heldCount(), 1u);

    // A broken block is not used and says why.
    LogCapture log;
    channel().reset();
    // A number where text is expected makes the whole block unused, so delivery stays Automatic
    // and the log names the field.
    settings.channel = json(R"({"delivery":7})");
    env->setSettings(settings);
    start();
    EXPECT_EQ(channel().outcomes().delivery, ChannelSDK::Delivery::Automatic);
    EXPECT_TRUE(log.contains("\"delivery\" is not a text"));
}

} // namespace
