#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/ui/AppWindows.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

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

} // namespace vesko::test
