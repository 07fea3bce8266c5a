// The account login screen: its layout, its checks and what a reply of the maker server does.

#include "app/Login.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/TextField.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/Window.h"
#include "sdk/PreservationData.h"
#include "sdk/StatisticsSDKAPI.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::SdkTestEnvironment;

constexpr const char* kTestAccount = "veskoplay12345";

// Parses text the test knows to be JSON. Text that fails to parse records a non-fatal failure
// naming the text and yields a default JsonValue, so the comparison that uses it fails instead of
// crashing.
JsonValue json(std::string_view text)
{
    auto value = JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JsonValue());
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be listening before the environment is built, because the environment is
        // given the server's base address.
        ASSERT_TRUE(server.start());
        env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
        // The settings are changed and applied before the screen is created, so the screen's
        // fields can take the account from them.
        SDKSettings settings = SDKSettings::current();
        settings.loginTestAccount = kTestAccount;
        env->setSettings(settings);
        // Clears any presentations left over from a previous test, so this test's chain starts
        // from nothing.
        platform::resetViewLayerForTesting();
        // Makes randomness repeatable: each call adds 85 to a shared counter, so the calls return
        // 85, 170, 255 and so on. The previous source is kept so TearDown can restore it.
        auto next = std::make_shared<uint32_t>(0);
        previousRandom = platform::setRandomSource([next] { return *next += 85; });
        // Records the userInfo of every login callback notification. Tests wait for this vector to
        // become non-empty.
        observer = platform::NotificationCenter::defaultCenter().addObserver(StatisticsSDKAPI::kLoginCallBack,
            [this](const platform::Notification& n) { posted.push_back(n.userInfo); });

        // The screen as a host would show it: over another screen presented from the root.
        window = platform::Window::create();
        // Builds the chain root, then middle, then login. The dismissal checks depend on this:
        // whatever root presents shows how far the login screen closed the chain.
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        middle = std::make_shared<platform::ViewController>();
        root->presentViewController(middle, false);
        login = std::make_shared<Login>();
        middle->presentViewController(login, false);
        // Lets the presentations finish before any test looks at the layout or the fields.
        ui.settle();
    }
    void TearDown() override
    {
        // The observer's callback captures this, so it is removed before the fixture goes away.
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        platform::setRandomSource(previousRandom);
        platform::clearToasts();
        platform::resetViewLayerForTesting();
        // The environment is released last, after the view layer no longer holds the screens.
        env.reset();
    }

    // Taps the button and waits for the request's outcome.
    void tapLoginAndWait(const std::function<bool()>& done)
    {
        // A fatal assertion here only returns from this helper. The calling test keeps running and
        // reports the failure afterwards.
        ASSERT_TRUE(ui.tap(login->BtnLogin()));
        ASSERT_TRUE(env->loop().waitFor(done, 5));
    }
    std::shared_ptr<platform::AlertController> shownAlert() const
    {
        // Null when nothing is presented or when the presented controller is not an alert.
        return std::dynamic_pointer_cast<platform::AlertController>(login->presentedViewController());
    }

    // Members are initialised in declaration order, so the server exists before SetUp creates env.
    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> env;
    std::function<uint32_t()> previousRandom;
    platform::ObserverToken observer {};
    std::vector<JsonValue> posted;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::ViewController> middle;
    std::shared_ptr<Login> login;
    vesko::test::UiDriver ui;
};

TEST_F(LoginTest, TheScreenIsLaidOutFromTheScreenSizeWithTheSettingsAccountInBothFields)
{
    // The dumped view tree must match the stored golden text, so any change to the layout means
    // updating that file.
    EXPECT_TRUE(
        vesko::test::UiDriver::matchesGolden(vesko::test::UiDriver::dump(*login->view()), "app/login.txt"));
    EXPECT_EQ(login->UsernameField()->text(), kTestAccount);
    EXPECT_EQ(login->PasswrodField()->text(), kTestAccount);
    EXPECT_TRUE(login->PasswrodField()->isSecureTextEntry());
}

TEST_F(LoginTest, EmptyFieldsShowOneAlertAndSendNothing)
{
    login->UsernameField()->setText("");
    login->PasswrodField()->setText("");
    ASSERT_TRUE(ui.tap(login->BtnLogin()));
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_EQ(shownAlert()->title(), "提示");
    EXPECT_EQ(shownAlert()->message(), "用户名不能为空");
    ASSERT_EQ(shownAlert()->actions().size(), 1u);
    EXPECT_EQ(shownAlert()->actions()[0]->title(), "取消");
    EXPECT_TRUE(shownAlert()->pressAction("取消"));
    EXPECT_EQ(login->presentedViewController(), nullptr);

    login->UsernameField()->setText("a");
    ASSERT_TRUE(ui.tap(login->BtnLogin()));
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_EQ(shownAlert()->message(), "密码不能为空");
    // The predicate is never true, so this only runs the loop for 0.1. That gives any stray
    // request time to reach the server before it is counted.
    env->loop().waitFor([] { return false; }, 0.1);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LoginTest, AnAcceptedLoginIsPostedStoredAndClosesTheChainWithoutLoggingSecrets)
{
    server.setReply("/v1/user/login",
        FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"uid":7,"token":"tok-secret","username":"u",)"
                              R"("time":5,"nickname":"n"}})"));
    // The capture must exist before the tap so it sees the lines logged for this request.
    vesko::test::LogCapture log;
    tapLoginAndWait([&] { return !posted.empty(); });

    auto request = server.lastRequest("/v1/user/login");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->problem, "");
    // Compared as parsed JSON, so key order and spacing in the body do not matter.
    EXPECT_EQ(json(request->body), json(R"({"username":"veskoplay12345","passwd":"veskoplay12345"})"));
    ASSERT_EQ(posted.size(), 1u);
    // The posted info has the reply's data fields lifted up beside code and msg.
    EXPECT_EQ(posted[0],
        json(R"({"code":1,"msg":"ok","uid":7,"token":"tok-secret","username":"u","time":5,"nickname":"n"})"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kUid), JsonValue("7"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("tok-secret"));
    ASSERT_EQ(platform::shownToasts().size(), 1u);
    EXPECT_EQ(platform::shownToasts()[0].text, "登陆成功！");
    EXPECT_EQ(platform::shownToasts()[0].duration, 1.0);
    // Both middle and login are gone, so the whole chain above root was closed.
    EXPECT_EQ(root->presentedViewController(), nullptr) << "everything above the root is dismissed";

    EXPECT_TRUE(log.contains("DENGL"));
    EXPECT_TRUE(log.contains("callbackinfo=="));
    EXPECT_FALSE(log.contains("tok-secret"));
    EXPECT_FALSE(log.contains(kTestAccount));
}

TEST_F(LoginTest, ARefusedLoginIsPostedAsItCameStoresNothingAndCloses)
{
    // Here code is the string "0", not a number, and the post must repeat the reply unchanged.
    server.setReply("/v1/user/login", FakeMakerServer::json(R"({"code":"0","msg":"bad password"})"));
    tapLoginAndWait([&] { return !posted.empty(); });
    EXPECT_EQ(posted[0], json(R"({"code":"0","msg":"bad password"})"));
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kUid));
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kToken));
    EXPECT_TRUE(platform::shownToasts().empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(LoginTest, ANetworkFailureLeavesTheScreenOpenAndPostsNothing)
{
    FakeMakerServer::Reply failure;
    failure.status = 500;
    server.setReply("/v1/user/login", failure);
    vesko::test::LogCapture log;
    // A failed request posts nothing, so the wait is on the log line instead.
    tapLoginAndWait([&] { return log.contains("LOGIN--"); });
    // An extra short run of the loop, so that a late post would still be caught by the next check.
    env->loop().waitFor([] { return false; }, 0.1);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(middle->presentedViewController(), login);
}

TEST_F(LoginTest, AUserNameOfOneSpaceIsSentAndArrivesEmpty)
{
    // Only the user name is changed; the password field still holds the account. The request
    // reaches the server with an empty name.
    login->UsernameField()->setText(" ");
    tapLoginAndWait([&] { return !posted.empty(); });
    EXPECT_EQ(json(server.lastRequest("/v1/user/login")->body)["username"], JsonValue(""));
}

} // namespace
