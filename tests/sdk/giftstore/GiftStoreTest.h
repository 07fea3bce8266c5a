#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace vesko::test {

inline platform::JsonValue json(std::string_view text)
{
    auto value = platform::JsonValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(platform::JsonValue());
}

// Every gift store test starts from the default device (375 x 667 points at scale 2) in
// portrait with no windows, and loads the bundle's pictures from the generated placeholders.
class GiftStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        m_previousBundle = platform::Bundle::main().resourcePath();
        platform::Bundle::main().setResourcePath(VESKO_BUNDLE_IMAGES_DIR);
    }
    void TearDown() override
    {
        platform::Bundle::main().setResourcePath(m_previousBundle);
        reset();
    }

    // A key window whose root controller is the screen that presents the store's dialogs.
    std::shared_ptr<platform::ViewController> showRootController()
    {
        auto window = platform::Window::create();
        auto root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        m_window = window;
        return root;
    }

    static void useScreen(double width, double height)
    {
        platform::DeviceInfo info;
        info.screenWidth = width;
        info.screenHeight = height;
        platform::setDeviceInfo(info);
        platform::resetViewLayerForTesting();
    }

    std::shared_ptr<platform::Window> m_window;

private:
    static void reset()
    {
        platform::setDeviceInfo(platform::DeviceInfo {});
        platform::resetViewLayerForTesting();
    }

    std::string m_previousBundle;
};

// A gift store test that talks to the fake maker server, on the SDK test environment (a fresh
// home, the virtual clock), and records the store's "wxscNotificationname" posts.
class GiftStoreServerTest : public GiftStoreTest {
protected:
    void SetUp() override
    {
        GiftStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
        m_observer = platform::NotificationCenter::defaultCenter().addObserver("wxscNotificationname",
            [this](const platform::Notification& note) { posted.push_back(note.objectText); });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
        env.reset();
        GiftStoreTest::TearDown();
    }

    // Stores every role value and the account, as a role report and a login would.
    static void storeRole()
    {
        const std::pair<const char*, platform::JsonValue> values[]
            = { { "server_id", "s1" }, { "server_name", "North" }, { "role_id", "r9" },
                  { "role_name", "Hero" }, { "role_balance", "50" }, { "role_level", "12" },
                  { "vip_level", "3" }, { "party_name", "Blue" }, { "game_id", "1001" }, { "uid", "u77" } };
        for (const auto& [key, value] : values)
            PreservationData::saveNSStringValueWith(value, key);
    }

    // Waits until the server has seen `count` requests in all and every reply has come back,
    // then runs what the replies posted to the main thread.
    bool waitForRequests(size_t count)
    {
        auto done = [&] {
            return server.requestCount() >= count && QZNetWorkManager::shareManager().pendingCount() == 0;
        };
        // Neither the server's count nor the client's bookkeeping wakes the main loop, so poll.
        for (int i = 0; i < 1000 && !done(); ++i)
            env->loop().waitFor(done, 0.01);
        env->loop().drain();
        return done();
    }

    // The bodies the server received at `path` (without its "?"), every check passed.
    std::vector<platform::JsonValue> bodiesAt(const std::string& path) const
    {
        std::vector<platform::JsonValue> out;
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.problem, "") << request.path;
            if (request.path == path)
                out.push_back(json(request.body));
        }
        return out;
    }

    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> env;
    std::vector<std::string> posted;

private:
    platform::ObserverToken m_observer = 0;
};

} // namespace vesko::test
