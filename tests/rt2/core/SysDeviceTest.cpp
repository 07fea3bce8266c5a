/*
 * Checks the sys_ device queries against device settings installed with platform::setDeviceInfo,
 * and checks that layout recorded from the root view overrides the settings' screen size and
 * cutout. It also maps interface orientations to numeric codes and checks that the vendor
 * identifier added to a JSON object is a well-formed UUID that stays the same within a process.
 */
#include "rt2/core/SysDevice.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <regex>
#include <string>

#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/Screen.h"

namespace vesko {
namespace {

TEST(SysDevice, ReportsTheDeviceSettings)
{
    // Device info is process-wide, so the original is saved and restored at the end.
    platform::DeviceInfo saved = platform::deviceInfo();
    platform::DeviceInfo device = saved;
    device.model = "iPhone12,1";
    device.systemName = "iOS";
    device.systemVersion = "15.4.1";
    device.screenWidth = 414;
    device.screenHeight = 896;
    platform::setDeviceInfo(device);

    EXPECT_EQ(sys_getDeviceBrand(), "Apple");
    EXPECT_EQ(sys_getPlatformName(), "ios");
    EXPECT_EQ(sys_getDeviceModel(), "iPhone12,1");
    // The system name joins name and version with a space.
    EXPECT_EQ(sys_getSystemName(), "iOS 15.4.1");
    EXPECT_EQ(sys_getCutoutWidth(), 0);

    // What the root view records replaces the settings' portrait size.
    sys_recordScreenLayout(375, 812, true, 44);
    EXPECT_EQ(sys_getPhysicalScreenWidth(), 375);
    EXPECT_EQ(sys_getPhysicalScreenHeight(), 812);
    EXPECT_TRUE(sys_hasCutout());
    EXPECT_EQ(sys_getCutoutHeight(), 44);
    // Without a cutout the height reads 0, even though 20 is passed.
    sys_recordScreenLayout(375, 667, false, 20);
    EXPECT_FALSE(sys_hasCutout());
    EXPECT_EQ(sys_getCutoutHeight(), 0);

    platform::setDeviceInfo(saved);
}

TEST(SysDevice, OrientationFollowsTheStatusBar)
{
    auto& screen = platform::Screen::main();
    struct Case {
        platform::InterfaceOrientation orientation;
        int expected;
    };
    // Left landscape maps to 3, right landscape to 1, and both portrait orientations to 0.
    const Case cases[] = {
        { platform::InterfaceOrientation::LandscapeLeft, 3 },
        { platform::InterfaceOrientation::LandscapeRight, 1 },
        { platform::InterfaceOrientation::PortraitUpsideDown, 0 },
        { platform::InterfaceOrientation::Portrait, 0 },
    };
    for (const auto& c : cases) {
        screen.setOrientation(c.orientation);
        EXPECT_EQ(sys_getScreenOrientation(), c.expected) << static_cast<int>(c.orientation);
    }
    // Puts the shared screen back to its settings-derived state for later tests.
    screen.applyDeviceSettings();
}

TEST(SysDevice, AddsOneVendorIdentifierPerProcess)
{
    rapidjson::Document first(rapidjson::kObjectType);
    sys_addIdfv(first, first.GetAllocator());
    ASSERT_TRUE(first.HasMember("idfv"));
    std::string idfv = first["idfv"].GetString();
    // Uppercase hex in UUID layout, with version digit 4 and a variant digit of 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(
        idfv, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << idfv;

    rapidjson::Document second(rapidjson::kObjectType);
    sys_addIdfv(second, second.GetAllocator());
    // A second object gets the same identifier.
    EXPECT_EQ(idfv, second["idfv"].GetString());
}

} // namespace
} // namespace vesko
