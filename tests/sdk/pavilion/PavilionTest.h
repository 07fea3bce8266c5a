#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/WallClock.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/Biz.h"
#include "sdk/PreservationData.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

namespace vesko::test {

inline platform::JsonValue json(std::string_view text)
{
    auto value = platform::JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(platform::JsonValue());
}

// A pavilion over a game on the default device: the fake maker server with the SDK set up
// around it, a stored role, the bundle's placeholder pictures, icons answered without the
// network, the device's zone eight hours ahead of UTC and its clock pinned to the virtual
// run loop. Screens open as the app shell opens them: dimmed (which loads them) and presented
// over the game's root controller.
class PavilionTest : public ::testing::Test {
public:
    // 2024-05-01 12:00:00 UTC.
    static constexpr int64_t kNow = 1714564800;

protected:
    void SetUp() override
    {
        resetScreen();
        ASSERT_TRUE(server.start());
        env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
        m_previousBundle = platform::Bundle::main().resourcePath();
        platform::Bundle::main().setResourcePath(VESKO_BUNDLE_IMAGES_DIR);
        platform::TimeZone::setCurrent(platform::TimeZone::fixed(8 * 3600));
        platform::setWallClockEpoch(static_cast<double>(kNow));
        platform::ChannelSDK::shared().reset();
        platform::ChannelSDK::Outcomes outcomes;
        outcomes.delivery = platform::ChannelSDK::Delivery::Held;
        platform::ChannelSDK::shared().setOutcomes(outcomes);
        platform::ChannelSDK::shared().initWithConfig({}, nullptr, platform::JsonValue());
        platform::ChannelSDK::shared().deliverHeld(platform::ChannelSDK::Event::Init);
        for (const auto& [key, value] : std::vector<std::pair<const char*, platform::JsonValue>> {
                 { "server_id", "s1" }, { "uid", "u42" }, { "server_name", "一服" }, { "role_id", "r7" },
                 { "role_name", "hero" }, { "role_balance", "10" }, { "role_level", "30" },
                 { "vip_level", "2" }, { "party_name", "guild" } })
            PreservationData::saveNSStringValueWith(value, key);
    }

    void TearDown() override
    {
        settle();
        // The gift order keeps the last window it saw; nothing of this test may stay shown.
        Biz::sharedInstance().setWindow(nullptr);
        if (game)
            game->dismissViewController(false);
        icons.reset();
        platform::ChannelSDK::shared().reset();
        platform::TimeZone::setCurrent(std::nullopt);
        platform::Bundle::main().setResourcePath(m_previousBundle);
        env.reset();
        resetScreen();
    }

    // A device of the given portrait size, optionally turned to landscape.
    static void useScreen(double width, double height, bool landscape = false)
    {
        platform::DeviceInfo info;
        info.screenWidth = width;
        info.screenHeight = height;
        platform::setDeviceInfo(info);
        platform::resetViewLayerForTesting();
        if (landscape)
            platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    }

    // The game's window and root controller.
    std::shared_ptr<platform::ViewController> showGame()
    {
        auto window = platform::Window::create();
        game = std::make_shared<platform::ViewController>();
        window->setRootViewController(game);
        window->makeKeyAndVisible();
        gameWindow = window;
        return game;
    }

    template <typename Screen> std::shared_ptr<Screen> open()
    {
        if (!game)
            showGame();
        auto screen = std::make_shared<Screen>();
        screen->view()->setBackgroundColor(platform::Color::black(0.5));
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
        EXPECT_TRUE(game->presentViewController(screen, true, [] {}));
        return screen;
    }

    // Runs until every request sent so far, and those their replies send, is answered and
    // handled.
    void settle()
    {
        if (!env)
            return;
        ASSERT_TRUE(env->answerPendingRequests()) << "requests still pending after 10 s";
    }

    // The requests that reached the server on this path ("/v1/game/..."), in order.
    std::vector<FakeMakerServer::Request> requestsTo(const std::string& path) const
    {
        std::vector<FakeMakerServer::Request> out;
        for (auto& request : server.requests()) {
            if (request.path == path)
                out.push_back(request);
        }
        return out;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (auto& request : server.requests())
            out.push_back(request.path);
        return out;
    }

    void reply(const std::string& path, const std::string& body)
    {
        server.setReply(path, FakeMakerServer::json(body));
    }
    // The body of the last request on the path.
    platform::JsonValue lastBody(const std::string& path) const
    {
        auto request = server.lastRequest(path);
        EXPECT_TRUE(request) << path;
        if (request) {
            EXPECT_EQ(request->problem, "") << path;
        }
        return request ? json(request->body) : platform::JsonValue();
    }
    // The role every claim and order sends, as stored.
    static void expectRole(const platform::JsonValue& body)
    {
        EXPECT_EQ(body["chl_uid"], platform::JsonValue("u42"));
        EXPECT_EQ(body["server_id"], platform::JsonValue("s1"));
        EXPECT_EQ(body["server_name"], platform::JsonValue("一服"));
        EXPECT_EQ(body["role_id"], platform::JsonValue("r7"));
        EXPECT_EQ(body["role_name"], platform::JsonValue("hero"));
        EXPECT_EQ(body["role_balance"], platform::JsonValue("10"));
        EXPECT_EQ(body["role_level"], platform::JsonValue("30"));
        EXPECT_EQ(body["vip_level"], platform::JsonValue("2"));
        EXPECT_EQ(body["party_name"], platform::JsonValue("guild"));
    }
    // Whether the pavilion (or anything) is still presented over the game.
    bool pavilionShown() const { return game && game->presentedViewController() != nullptr; }
    size_t payments() const { return platform::ChannelSDK::shared().callsNamed("pay").size(); }

    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> env;
    std::unique_ptr<CountingImageFetcher> icons = std::make_unique<CountingImageFetcher>();
    UiDriver ui;
    std::shared_ptr<platform::ViewController> game;
    std::shared_ptr<platform::Window> gameWindow;

private:
    static void resetScreen()
    {
        platform::setDeviceInfo(platform::DeviceInfo {});
        platform::resetViewLayerForTesting();
    }

    std::string m_previousBundle;
};

} // namespace vesko::test
