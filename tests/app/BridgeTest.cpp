// The game's bridge through the real runtime: a page calls the shell's names, the shell talks to
// the fake maker server and the channel stand-in, and the page hears "goToLogin", "reloadWin"
// and "sendToJS" back.

#include <algorithm>
#include <gtest/gtest.h>

#include "app/AppShellSettings.h"
#include "app/ApplicationMain.h"
#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "sdk/StoreScreens.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "sdk/giftstore/screens/DiscountGiftLayout.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "tests/app/AppShellFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using platform::ChannelSDK;
using platform::JsonValue;
using vesko::test::FakeMakerServer;

// A failed parse records a non-fatal failure naming the text and returns a default JsonValue, so
// the comparisons that follow fail visibly instead of crashing.
JsonValue json(std::string_view text)
{
    auto value = JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JsonValue());
}

class BridgeTest : public vesko::test::AppShellFixture {
protected:
    void SetUp() override
    {
        AppShellFixture::SetUp();
        // Every bridge test starts with an accepted init and an accepted channel login with uid
        // 123 and token maker-tok-9; the channel SDK is set to log in as "chan-42". Tests that
        // need other replies override them before launching.
        server.setReply("/v1/game/init",
            FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"time":17,"gameid":"3692",)"
                                  R"("enable_activity":1,"enable_source":"s"}})"));
        server.setReply("/v1/user/channelLogin",
            FakeMakerServer::json(R"({"code":"1","msg":"ok","data":{"uid":123,"token":"maker-tok-9"}})"));
        ChannelSDK::Outcomes outcomes;
        outcomes.userId = "chan-42";
        ChannelSDK::shared().setOutcomes(outcomes);
    }

    // Expects that a request to path was recorded with an empty problem string, then parses its
    // body; with no request it returns a default JsonValue after the failure.
    JsonValue lastBody(std::string_view path) const
    {
        auto request = server.lastRequest(path);
        EXPECT_TRUE(request) << path;
        EXPECT_EQ(request ? request->problem : "", "") << path;
        return request ? json(request->body) : JsonValue();
    }
    // Counts the calls of that name recorded on the shared channel SDK.
    static size_t channelCalls(std::string_view name) { return ChannelSDK::shared().callsNamed(name).size(); }
};

TEST_F(BridgeTest, AGameRunsItsSessionThroughTheBridge)
{
    vesko::test::LogCapture log;
    launchAndLoad();

    // The maker SDK starts; the login finishes before the game is ready, so it waits.
    gameCalls("initSdk", "");
    // needToCallVeskoLogin turning true shows that the login finished but is held, because the
    // game has not yet declared itself ready.
    ASSERT_TRUE(pumpUntil([&] { return delegate->needToCallVeskoLogin(); }));
    EXPECT_EQ(requestsTo("/v1/game/init"), 1u);
    EXPECT_EQ(lastBody("/v1/user/channelLogin")["chl_uid"], JsonValue("chan-42"));
    // settle gives a wrongly delivered goToLogin time to arrive, so the empty check below is
    // meaningful.
    settle();
    EXPECT_TRUE(receivedValues("goToLogin").empty());

    // The ready call releases the held login. The payload joins channelLogin's uid and token with
    // init's enable_activity and enable_source, renamed show_activity and show_source.
    gameCalls("veskoIsReady", "1");
    ASSERT_TRUE(pumpUntil([&] { return !receivedValues("goToLogin").empty(); }));
    EXPECT_EQ(json(receivedValues("goToLogin")[0]),
        json(R"({"uid":123,"token":"maker-tok-9","params":{"show_activity":1,"show_source":"s"}})"));

    // Messages come back with the prefix, also an empty one.
    gameCalls("sendToNative", "hi there");
    gameCalls("sendToNative", "");
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("sendToJS").size() == 2; }));
    EXPECT_EQ(receivedValues("sendToJS")[0], "Native get message: hi there");
    EXPECT_EQ(receivedValues("sendToJS")[1], "Native get message: ");

    // A role report reaches the channel and the server with the balance the shell fixes.
    gameCalls("reportRole",
        R"({"type":1,"server_id":"s1","server_name":"S","role_id":77,"role_name":"R","role_level":"12",)"
        R"("role_vip_level":3,"role_balance":"999"})");
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/v1/game/upRole") == 1; }));
    JsonValue role = lastBody("/v1/game/upRole");
    // The game's role_balance "999" is replaced by "0", role_vip_level becomes vip_level, and
    // role_id passes through unchanged.
    EXPECT_EQ(role["role_balance"], JsonValue("0"));
    EXPECT_EQ(role["vip_level"], JsonValue(3));
    EXPECT_EQ(role["role_id"], JsonValue(77));
    EXPECT_FALSE(role.contains("role_vip_level"));
    EXPECT_EQ(channelCalls("updateRole"), 1u);

    // A payment: the order is created and handed to the channel; nothing goes back to the game.
    server.setReply("/v1/order/createOrder",
        FakeMakerServer::json(R"({"code":"1","msg":"ok","data":{"orderid":88,"amount":"6","extra":"c9",)"
                              R"("goods_id":"g1","goods_name":"Gems"}})"));
    // The count is taken before paying so that, after settle, it proves that the pay flow sent
    // nothing back to the page.
    const size_t receivedBefore = received.size();
    gameCalls("pay", R"({"uid":"u1","cp_orderid":"c9","amount":6,"goods_id":"g1","goods_name":"Gems"})");
    ASSERT_TRUE(pumpUntil([&] { return channelCalls("pay") == 1; }));
    JsonValue order = lastBody("/v1/order/createOrder");
    EXPECT_EQ(order["chl_uid"], JsonValue("chan-42")) << "the channel's user, not the game's";
    EXPECT_EQ(order["extra"], JsonValue("c9"));
    EXPECT_EQ(order["goods_desc"], JsonValue("Gems"));
    settle();
    EXPECT_EQ(received.size(), receivedBefore);

    // A new login: the game reloads once the channel has logged out, then hears the new login at once.
    gameCalls("repeatLogin", "");
    // Waiting for the second goToLogin covers the whole sequence: channel logout, reloadWin, and a
    // second channel login.
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("goToLogin").size() == 2; }));
    ASSERT_EQ(receivedValues("reloadWin"), std::vector<std::string> { "" });
    // The reloadWin entry must be immediately followed by goToLogin, so no other message can come
    // between the reload and the new login.
    auto reload
        = std::find(received.begin(), received.end(), std::pair<std::string, std::string>("reloadWin", ""));
    EXPECT_EQ((reload + 1)->first, "goToLogin");
    EXPECT_EQ(channelCalls("logout"), 1u);
    EXPECT_EQ(channelCalls("login"), 2u);

    // Leaving the game only sends the app to the background: the runtime is paused, not gone.
    gameCalls("exitGame", "");
    ASSERT_TRUE(pumpUntil(
        [&] { return platform::Application::shared().state() == platform::ApplicationState::Background; }));
    auto player = VeskoNativePlayer_ios::existingInstance();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getContext(), nullptr);
    // The context is paused exactly once and still exists, so leaving only backgrounds the
    // runtime.
    EXPECT_EQ(player->getContext()->pauseCount(), 1);

    EXPECT_TRUE(log.contains("login game: "));
    EXPECT_FALSE(log.contains("maker-tok-9")) << "the login token is never logged";
}

// A game that calls "initSdk" again and again starts the SDK once: one init, one login, however
// many calls came while the start ran; a call after it hears the login it already has.
TEST_F(BridgeTest, RepeatedInitSdkStartsTheSdkOnce)
{
    launchAndLoad();
    // Ready comes first, so the login is delivered as soon as the start finishes instead of being
    // held.
    gameCalls("veskoIsReady", "1");
    for (int i = 0; i < 10; ++i)
        gameCalls("initSdk", "");
    // Ten calls made while the start is still running give one goToLogin, one init request and one
    // channel login.
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("goToLogin").size() == 1; }));
    settle();
    EXPECT_EQ(requestsTo("/v1/game/init"), 1u);
    EXPECT_EQ(requestsTo("/v1/user/channelLogin"), 1u);
    EXPECT_EQ(channelCalls("login"), 1u);
    EXPECT_EQ(receivedValues("goToLogin").size(), 1u);

    // Once started, each initSdk replays the stored login: five calls give five more goToLogin
    // messages, six in total, with no new requests, and the last one equals the first.
    for (int i = 0; i < 5; ++i)
        gameCalls("initSdk", "");
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("goToLogin").size() == 6; }));
    settle();
    EXPECT_EQ(requestsTo("/v1/game/init"), 1u);
    EXPECT_EQ(requestsTo("/v1/user/channelLogin"), 1u);
    EXPECT_EQ(receivedValues("goToLogin").size(), 6u);
    EXPECT_EQ(json(receivedValues("goToLogin")[5]), json(receivedValues("goToLogin")[0]));

    // A logout and new login still go through once.
    gameCalls("repeatLogin", "");
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("goToLogin").size() == 7; }));
    settle();
    EXPECT_EQ(requestsTo("/v1/user/channelLogin"), 2u);
    EXPECT_EQ(receivedValues("reloadWin").size(), 1u);
}

// The shell's own bridge lines mask the same secrets as the SDK's; the game still gets its
// values whole.
TEST_F(BridgeTest, BridgeLogLinesNeverShowASecret)
{
    vesko::test::LogCapture log;
    launchAndLoad();
    // Secrets travel three ways: a JSON value for sendToNative, an "@onState" call carrying a
    // password, and an initSdk value written as key=value.
    gameCalls("sendToNative", R"({"token":"tok-Z","note":"hi"})");
    gameCalls("@onState", R"({"state":"x","password":"pw-Y"})");
    gameCalls("initSdk", "token=tok-X");
    ASSERT_TRUE(pumpUntil([&] { return receivedValues("sendToJS").size() == 1; }));
    // The game gets the token unmasked; only the log copy is masked, and that copy is
    // re-serialized, so its keys appear in a different order.
    EXPECT_EQ(receivedValues("sendToJS")[0], R"(Native get message: {"token":"tok-Z","note":"hi"})");
    // Pumps until the masked initSdk line shows up, so all three calls have been logged before the
    // secrets are searched for.
    ASSERT_TRUE(pumpUntil([&] { return log.contains("initSdk: token=***"); }));
    for (const char* secret : { "tok-Z", "pw-Y", "tok-X" })
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(log.contains(R"(Native get message: {"note":"hi","token":"***"})"));
}

TEST_F(BridgeTest, OnlyAnAcceptedLoginWithItsUidAndTokenReachesTheGame)
{
    // The channel login is refused with code "0", so no goToLogin may reach the game.
    server.setReply("/v1/user/channelLogin", FakeMakerServer::json(R"({"code":"0","msg":"refused"})"));
    vesko::test::LogCapture log;
    launchAndLoad();
    gameCalls("veskoIsReady", "");
    gameCalls("initSdk", "");
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/v1/user/channelLogin") == 1; }));
    // The server's answer is handled some frames after the request reached it.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("login failed: code 0, msg refused"); }));

    // Accepted but without a token: still not a login the game can use.
    JsonValue userInfo = json(R"({"code":"1","msg":"ok","uid":5})");
    // A login callback posted straight to the notification center, with code "1" and a uid but no
    // token, must not reach the game, must not mark a login as pending, and must leave loginCon
    // empty.
    platform::NotificationCenter::defaultCenter().post(StatisticsSDKAPI::kLoginCallBack, nullptr, userInfo);
    settle();
    EXPECT_TRUE(receivedValues("goToLogin").empty());
    EXPECT_FALSE(delegate->needToCallVeskoLogin());
    EXPECT_EQ(delegate->loginCon(), "");
}

TEST_F(BridgeTest, PaymentAndRoleJsonBecomeTheMakerSdksDictionaries)
{
    // Order mapping: uid becomes chl_uid, cp_orderid is copied into extra, role_vip_level becomes
    // vip_level, goods_name is copied into goods_desc, and role_balance "0", coin "0" and an empty
    // party_name are added.
    EXPECT_EQ(AppDelegate::orderDictionary(
                  json(R"({"uid":"u1","cp_orderid":"c9","amount":6,"role_vip_level":3,"goods_name":"g"})")),
        json(R"({"chl_uid":"u1","cp_orderid":"c9","extra":"c9","amount":6,"vip_level":3,"goods_name":"g",)"
             R"("goods_desc":"g","role_balance":"0","coin":"0","party_name":""})"));
    // Role mapping: role_balance is forced to "0" even when it is "77", a null role_vip_level
    // becomes a null vip_level, and other keys pass through.
    EXPECT_EQ(AppDelegate::roleDictionary(json(R"({"type":2,"role_balance":"77","role_vip_level":null,)"
                                               R"("friendlist":[1,2],"party_roleid":"p"})")),
        json(R"({"type":2,"role_balance":"0","vip_level":null,"friendlist":[1,2],"party_roleid":"p"})"));

    // What the game sends when it is not a JSON object gives the constant entries only.
    for (const char* text : { "not json", "[1,2]", "", "7" }) {
        // Text that fails to parse, or parses to an array or a number, is replaced with an empty
        // object, so only the constant entries remain.
        auto game = JsonValue::parse(text).value_or(JsonValue());
        if (!game.isObject())
            game = JsonValue::object();
        EXPECT_EQ(
            AppDelegate::orderDictionary(game), json(R"({"role_balance":"0","coin":"0","party_name":""})"));
        EXPECT_EQ(AppDelegate::roleDictionary(game), json(R"({"role_balance":"0"})"));
    }
}

TEST_F(BridgeTest, UnparseablePaymentAndRoleRequestsAreStillSent)
{
    launchAndLoad();
    // Broken JSON and a non-object array still produce both requests, carrying only the constant
    // entries.
    gameCalls("pay", "{broken");
    gameCalls("reportRole", "[1]");
    ASSERT_TRUE(pumpUntil(
        [&] { return requestsTo("/v1/order/createOrder") == 1 && requestsTo("/v1/game/upRole") == 1; }));
    EXPECT_EQ(lastBody("/v1/game/upRole"), json(R"({"role_balance":"0"})"));
    EXPECT_EQ(lastBody("/v1/order/createOrder")["coin"], JsonValue("0"));
}

TEST_F(BridgeTest, TheStoreCallsAskForTheVariantOfTheCurrentOrientation)
{
    std::vector<std::pair<StoreScreen, StoreScreenVariant>> asked;
    for (StoreScreen screen : { StoreScreen::GiftStore, StoreScreen::ResourcePavilion }) {
        // Each factory records which screen asked for which variant and returns a plain view
        // controller, so no real store is built.
        setStoreScreenFactory(screen, [&asked, screen](StoreScreenVariant variant) {
            asked.emplace_back(screen, variant);
            return std::make_shared<platform::ViewController>();
        });
    }
    launchAndLoad();
    // The orientation changes after launch and before each call, so the variant follows the
    // orientation at call time.
    platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    gameCalls("sponsorshipGift", "ignored");
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 1; }));
    platform::Screen::main().setOrientation(platform::InterfaceOrientation::Portrait);
    gameCalls("turntableGift", "");
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2; }));
    // Both factories are cleared so that the next test does not inherit these recording ones.
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);

    EXPECT_EQ(asked[0], std::make_pair(StoreScreen::GiftStore, StoreScreenVariant::Landscape));
    EXPECT_EQ(asked[1], std::make_pair(StoreScreen::ResourcePavilion, StoreScreenVariant::Portrait));
    auto root = delegate->window()->rootViewController();
    // The first store stays presented, and nothing is stacked on it by the second call.
    ASSERT_NE(root->presentedViewController(), nullptr) << "the gift store is shown over the game";
    EXPECT_EQ(root->presentedViewController()->presentedViewController(), nullptr)
        << "the pavilion is refused while the gift store is shown";
}

TEST_F(BridgeTest, TurntableGiftOpensTheResourcePavilionOfTheOrientation)
{
    // Real store screens are registered here, unlike the recording factories above.
    installStoreScreens();
    launchAndLoad();
    platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    gameCalls("turntableGift", "");
    auto root = delegate->window()->rootViewController();
    ASSERT_TRUE(pumpUntil([&] { return root->presentedViewController() != nullptr; }));
    EXPECT_NE(std::dynamic_pointer_cast<ResourcePavilionView>(root->presentedViewController()), nullptr);
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
}

TEST_F(BridgeTest, SponsorshipGiftOpensThePortraitGiftStoreOverTheGame)
{
    installStoreScreens();
    launchAndLoad();
    gameCalls("sponsorshipGift", "");
    auto root = delegate->window()->rootViewController();
    ASSERT_TRUE(pumpUntil([&] { return root->presentedViewController() != nullptr; }));
    // In the default orientation the gift store is a DiscountGiftBag, presented over the current
    // context and opened on its first tab.
    auto store = std::dynamic_pointer_cast<DiscountGiftBag>(root->presentedViewController());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->modalPresentationStyle(), platform::ModalPresentationStyle::OverCurrentContext);
    EXPECT_EQ(store->title_itempost(), 1);
    // The store asks for its first tab as it opens.
    EXPECT_TRUE(pumpUntil([&] { return requestsTo("/v1/game/timeactinfo") == 1; }));
    // choseImage dismisses the store at once, with no pumping needed before the check.
    store->choseImage();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
}

TEST_F(BridgeTest, SponsorshipGiftInLandscapeOpensTheLandscapeGiftStore)
{
    installStoreScreens();
    launchAndLoad();
    platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    gameCalls("sponsorshipGift", "");
    auto root = delegate->window()->rootViewController();
    ASSERT_TRUE(pumpUntil([&] { return root->presentedViewController() != nullptr; }));
    // In landscape the gift store is the DiscountGiftLayout screen instead of DiscountGiftBag.
    EXPECT_NE(std::dynamic_pointer_cast<DiscountGiftLayout>(root->presentedViewController()), nullptr);
    // The store loads its first tab as it opens.
    EXPECT_TRUE(pumpUntil([&] { return requestsTo("/v1/game/timeactinfo") == 1; }));
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
}

// The runner's screen setting: wider than tall is landscape for the shell, the SDK and the
// stores; taller than wide stays portrait.
TEST_F(BridgeTest, AWiderThanTallScreenSettingOpensTheLandscapeStores)
{
    std::string error;
    // The setting is width x height @ scale; 667x375 is wider than tall, so the screen turns
    // landscape with bounds 0,0,667,375 and scale 2.
    ASSERT_TRUE(applyScreenSetting("667x375@2", error)) << error;
    EXPECT_TRUE(platform::isLandscape(platform::Screen::main().orientation()));
    EXPECT_EQ(platform::Screen::main().bounds(), (platform::Rect { 0, 0, 667, 375 }));
    EXPECT_EQ(platform::Screen::main().scale(), 2);
    installStoreScreens();
    vesko::test::LogCapture log;
    launchAndLoad();
    // The window takes the screen's bounds as set before launch.
    EXPECT_EQ(delegate->window()->bounds(), (platform::Rect { 0, 0, 667, 375 }));
    gameCalls("sponsorshipGift", "");
    auto root = delegate->window()->rootViewController();
    ASSERT_TRUE(pumpUntil([&] { return root->presentedViewController() != nullptr; }));
    EXPECT_NE(std::dynamic_pointer_cast<DiscountGiftLayout>(root->presentedViewController()), nullptr);
    // The log holds one orientation's marker and never the other's, so no part of the flow chose
    // the opposite orientation.
    EXPECT_TRUE(log.contains("横屏"));
    EXPECT_FALSE(log.contains("竖屏"));
    // The gift store is dismissed without animation so that the pavilion can be presented over the
    // game rather than refused.
    root->presentedViewController()->dismissViewController(false);
    gameCalls("turntableGift", "");
    ASSERT_TRUE(pumpUntil([&] { return root->presentedViewController() != nullptr; }));
    EXPECT_NE(std::dynamic_pointer_cast<ResourcePavilionView>(root->presentedViewController()), nullptr);
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);

    // A taller-than-wide setting returns the screen to portrait, so later tests do not start in
    // landscape.
    ASSERT_TRUE(applyScreenSetting("375x667@3", error)) << error;
    EXPECT_FALSE(platform::isLandscape(platform::Screen::main().orientation()));
    EXPECT_EQ(platform::Screen::main().bounds(), (platform::Rect { 0, 0, 375, 667 }));
    platform::Screen::main().applyDeviceSettings();
}

} // namespace

// A mini-game's one-shot calls that reach the shell's native screens: each is answered once,
// through the screen the user sees (the toast, the dialog and its buttons, the action sheet),
// and a type the shell does not implement fails with the call's name.
TEST_F(BridgeTest, MiniGameDialogsAnswerEveryHostObject)
{
    pages.routes().Get("/dialogs.html", [](const httplib::Request&, httplib::Response& response) {
        std::string page = kGamePage;
        // The route adds an RTObjMsg function before the closing script tag, so the page reports
        // each host-object reply back to the test.
        page.insert(page.find("</script>"), "function RTObjMsg(value) { report('RTObjMsg', value); }\n");
        response.set_content(page, "text/html");
    });
    ASSERT_TRUE(launch("/dialogs.html"));
    ASSERT_TRUE(pumpUntil([&] { return pageLoaded; }));
    // The data is inserted raw and must be valid JSON: create(1, "ShowToast@", d) sends
    // {"type":"ShowToast@","obj":1,"data":d}.
    auto create = [&](int obj, const std::string& type, const std::string& data) {
        gameCalls("RTObjCreate",
            R"({"type":")" + type + R"(","obj":)" + std::to_string(obj) + R"(,"data":)" + data + "}");
    };
    // Waits until at least count replies have arrived, so each check can index the reply it just
    // caused.
    auto answered
        = [&](size_t count) { return pumpUntil([&] { return receivedValues("RTObjMsg").size() >= count; }); };
    // Returns the topmost presented alert, or null when there is no window, no root, or the top
    // controller is not an alert.
    auto presented = [&]() -> std::shared_ptr<platform::AlertController> {
        auto root = delegate->window() ? delegate->window()->rootViewController() : nullptr;
        return root
            ? std::dynamic_pointer_cast<platform::AlertController>(root->topmostPresentedViewController())
            : nullptr;
    };

    create(1, "ShowToast@", R"({"title":"Saved","icon":"success","duration":800})");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(json(receivedValues("RTObjMsg")[0]),
        json(R"({"obj":1,"cmd":"success","data":{"errMsg":"showToast:ok"}})"));
    ASSERT_EQ(platform::visibleToasts().size(), 1u);
    EXPECT_EQ(platform::visibleToasts()[0].text, "Saved");
    // The 800 in duration becomes 0.8 on the toast.
    EXPECT_DOUBLE_EQ(platform::visibleToasts()[0].duration, 0.8);
    create(2, "HideToast@", "{}");
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(platform::visibleToasts().empty());

    // Loading is shown as a toast too and is cleared by its own hide call.
    create(3, "ShowLoading@", R"({"title":"Loading"})");
    ASSERT_TRUE(answered(3));
    ASSERT_EQ(platform::visibleToasts().size(), 1u);
    EXPECT_EQ(platform::visibleToasts()[0].text, "Loading");
    create(4, "HideLoading@", "{}");
    ASSERT_TRUE(answered(4));
    EXPECT_TRUE(platform::visibleToasts().empty());

    create(5, "ShowModal@", R"({"title":"Quit?","content":"Progress is kept.","confirmText":"Yes"})");
    ASSERT_TRUE(pumpUntil([&] { return presented() != nullptr; }));
    auto modal = presented();
    EXPECT_EQ(modal->title(), "Quit?");
    EXPECT_EQ(modal->message(), "Progress is kept.");
    // confirmText "Yes" gives two actions: a cancel action with its own title comes first, and
    // pressing "Yes" answers confirm true and cancel false.
    ASSERT_EQ(modal->actions().size(), 2u);
    EXPECT_EQ(modal->actions()[0]->title(), "取消");
    ASSERT_TRUE(modal->pressAction("Yes"));
    ASSERT_TRUE(answered(5));
    EXPECT_EQ(json(receivedValues("RTObjMsg")[4]),
        json(R"({"obj":5,"cmd":"success","data":{"confirm":true,"cancel":false,"errMsg":"showModal:ok"}})"));

    create(6, "ShowModal@", R"({"title":"Note","content":"Only one button.","showCancel":false})");
    ASSERT_TRUE(pumpUntil([&] { return presented() != nullptr; }));
    // showCancel false leaves a single action, carrying the default confirm title since none was
    // given.
    ASSERT_EQ(presented()->actions().size(), 1u);
    ASSERT_TRUE(presented()->pressAction("确定"));
    ASSERT_TRUE(answered(6));

    create(7, "ShowActionSheet@", R"({"itemList":["Red","Green","Blue"]})");
    ASSERT_TRUE(pumpUntil([&] { return presented() != nullptr; }));
    EXPECT_EQ(presented()->preferredStyle(), platform::AlertStyle::ActionSheet);
    ASSERT_TRUE(presented()->pressAction("Green"));
    ASSERT_TRUE(answered(7));
    // tapIndex is zero-based, so "Green", the second item, answers 1.
    EXPECT_EQ(json(receivedValues("RTObjMsg")[6]),
        json(R"({"obj":7,"cmd":"success","data":{"tapIndex":1,"errMsg":"showActionSheet:ok"}})"));
    create(8, "ShowActionSheet@", R"({"itemList":["Only"]})");
    ASSERT_TRUE(pumpUntil([&] { return presented() != nullptr; }));
    // Pressing the sheet's cancel action answers "fail cancel" rather than success.
    ASSERT_TRUE(presented()->pressAction("取消"));
    ASSERT_TRUE(answered(8));
    EXPECT_EQ(json(receivedValues("RTObjMsg")[7]),
        json(R"({"obj":8,"cmd":"fail","data":{"errMsg":"showActionSheet:fail cancel"}})"));

    // Wrong input and types the shell has no screen for fail at once; nothing is left open.
    create(9, "ShowActionSheet@", R"({"itemList":[]})");
    create(10, "OpenCard@", "{}");
    // A value that is not JSON carries no obj and gets no reply, which is why ten replies complete
    // the count after ten creates.
    gameCalls("RTObjCreate", "not json");
    ASSERT_TRUE(answered(10));
    EXPECT_EQ(json(receivedValues("RTObjMsg")[8])["cmd"], JsonValue("fail"));
    EXPECT_EQ(json(receivedValues("RTObjMsg")[9]),
        json(R"({"obj":10,"cmd":"fail","data":{"errMsg":"openCard:fail not supported"}})"));
    // settle gives any eleventh reply time to arrive, and no alert may be left presented.
    settle();
    EXPECT_EQ(receivedValues("RTObjMsg").size(), 10u);
    EXPECT_EQ(presented(), nullptr);
}
