/*
 * Tests the process-wide device description: its built-in defaults, a JSON settings file that
 * changes only the keys it names, rejection of a bad file as a whole, and direct setting by tests.
 * The fixture resets the description before each test, and resets it and clears the
 * development-build flag after, since both are global and would otherwise leak into the next test.
 */
#include "platform/sys/DeviceInfo.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

namespace {

// Restores the device a test changed.
class DeviceInfoTest : public testing::Test {
protected:
    // A default-constructed DeviceInfo brings back the built-in values, so each test starts from
    // the portrait phone checked below.
    void SetUp() override { platform::setDeviceInfo({}); }
    void TearDown() override
    {
        platform::setDeviceInfo({});
        platform::setDevelopmentBuild(false);
    }

    std::string settingsFile(const std::string& text)
    {
        std::string path = m_home.path() + "/device.json";
        // The loop over bad settings writes many texts to this one path, so each write truncates
        // and the file holds only its own text.
        std::ofstream(path, std::ios::trunc) << text;
        return path;
    }

    // Directory the settings file is written into.
    vesko::test::TempHome m_home;
};

} // namespace

TEST_F(DeviceInfoTest, DefaultsDescribeAPortraitPhone)
{
    const auto& info = platform::deviceInfo();
    EXPECT_EQ(info.screenWidth, 375);
    EXPECT_EQ(info.screenHeight, 667);
    EXPECT_EQ(info.scale, 2);
    EXPECT_EQ(info.systemName, "iOS");
    EXPECT_FALSE(info.model.empty());
    EXPECT_FALSE(info.systemVersion.empty());
    EXPECT_EQ(info.language, "en");
    EXPECT_EQ(info.safeArea.bottom, 0);
    EXPECT_FALSE(platform::isDevelopmentBuild());
}

TEST_F(DeviceInfoTest, SettingsFileOverridesWhatItNames)
{
    ASSERT_TRUE(platform::loadDeviceSettings(settingsFile(R"({
        "model": "iPhone14,2", "systemVersion": "17.1", "language": "zh-Hans",
        "screen": {"width": 390, "height": 844, "scale": 3},
        "safeArea": {"top": 47, "bottom": 34},
        "developmentBuild": true})")));
    const auto& info = platform::deviceInfo();
    EXPECT_EQ(info.model, "iPhone14,2");
    EXPECT_EQ(info.systemName, "iOS"); // not named: unchanged
    EXPECT_EQ(info.systemVersion, "17.1");
    EXPECT_EQ(info.language, "zh-Hans");
    EXPECT_EQ(info.screenWidth, 390);
    EXPECT_EQ(info.screenHeight, 844);
    EXPECT_EQ(info.scale, 3);
    EXPECT_EQ(info.safeArea.top, 47);
    EXPECT_EQ(info.safeArea.bottom, 34);
    // A side the file does not name keeps its default of zero.
    EXPECT_EQ(info.safeArea.left, 0);
    EXPECT_TRUE(platform::isDevelopmentBuild());
}

TEST_F(DeviceInfoTest, BadSettingsChangeNothing)
{
    // Each text breaks one rule: a wrong type, an empty string, a size of zero or below, a number
    // as text, an array for an object, a negative or out-of-range inset, a non-boolean flag, a
    // top-level array, or cut-off JSON.
    const char* bad[] = {
        R"({"model": 5})",
        R"({"model": ""})",
        R"({"screen": {"width": 0}})",
        R"({"screen": {"scale": -2}})",
        R"({"screen": {"height": "667"}})",
        R"({"screen": [375, 667]})",
        R"({"safeArea": {"top": -1}})",
        R"({"safeArea": {"left": 1e400}})",
        R"({"developmentBuild": 1})",
        R"({"language": "de", "screen": {"width": -1}})", // nothing applied, not even "language"
        R"(["model"])",
        R"({"model": "iPhone")",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        vesko::test::LogCapture capture;
        EXPECT_FALSE(platform::loadDeviceSettings(settingsFile(text)));
        EXPECT_TRUE(capture.contains("ignored"));
        // These are the defaults, so a rejected file left every value as it was.
        EXPECT_EQ(platform::deviceInfo().language, "en");
        EXPECT_EQ(platform::deviceInfo().screenWidth, 375);
        EXPECT_EQ(platform::deviceInfo().scale, 2);
        EXPECT_FALSE(platform::isDevelopmentBuild());
    }
    vesko::test::LogCapture capture;
    // A file that cannot be read logs its own message, not the one for a rejected file.
    EXPECT_FALSE(platform::loadDeviceSettings(m_home.path() + "/missing.json"));
    EXPECT_TRUE(capture.contains("cannot read"));
}

TEST_F(DeviceInfoTest, TestsSetValuesDirectly)
{
    // Only the fields set here differ from the defaults.
    platform::DeviceInfo info;
    info.screenWidth = 414;
    info.safeArea.top = 44;
    platform::setDeviceInfo(info);
    platform::setDevelopmentBuild(true);
    EXPECT_EQ(platform::deviceInfo().screenWidth, 414);
    EXPECT_EQ(platform::deviceInfo().safeArea.top, 44);
    EXPECT_TRUE(platform::isDevelopmentBuild());
}
