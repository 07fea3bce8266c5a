/*
 * Answers the script API's device questions on iOS: fixed brand and platform names, model and
 * system text from the platform's device info, orientation from the main screen, and screen and
 * notch sizes. The root view writes its layout into one function-static record; until it does, the
 * size getters fall back to the device's screen size and the cutout reads as none.
 */
#include "rt2/core/SysDevice.h"

#include <cstdio>
#include <mutex>
#include <random>

#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/Screen.h"

namespace vesko {

namespace {

// What the root view recorded; main thread only.
struct ScreenLayoutRecord {
    bool recorded = false;
    double width = 0;
    double height = 0;
    bool hasCutout = false;
    double cutoutHeight = 0;
};

ScreenLayoutRecord& screenLayout()
{
    // One record shared by every getter and the recorder; it has no lock, so all of them run on
    // the main thread.
    static ScreenLayoutRecord record;
    return record;
}

std::string makeUuid()
{
    std::random_device source;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& value : b)
        value = static_cast<unsigned char>(byte(source));
    b[6] = (b[6] & 0x0F) | 0x40; // version 4
    b[8] = (b[8] & 0x3F) | 0x80; // RFC 4122 variant
    char text[37];
    // Upper-case hex in 8-4-4-4-12 groups: 36 characters plus the NUL that text[37] holds.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace

std::string sys_getDeviceBrand()
{
    return "Apple";
}

std::string sys_getDeviceModel()
{
    return platform::deviceInfo().model;
}

std::string sys_getPlatformName()
{
    return "ios";
}

std::string sys_getSystemName()
{
    const auto& device = platform::deviceInfo();
    return device.systemName + " " + device.systemVersion;
}

int sys_getScreenOrientation()
{
    switch (platform::Screen::main().orientation()) {
    case platform::InterfaceOrientation::LandscapeLeft:
        return 3;
    case platform::InterfaceOrientation::LandscapeRight:
        return 1;
    default:
        return 0;
    }
}

double sys_getPhysicalScreenWidth()
{
    const auto& record = screenLayout();
    // The record wins once recorded, even when the recorded width is 0.
    return record.recorded ? record.width : platform::deviceInfo().screenWidth;
}

double sys_getPhysicalScreenHeight()
{
    const auto& record = screenLayout();
    return record.recorded ? record.height : platform::deviceInfo().screenHeight;
}

bool sys_hasCutout()
{
    return screenLayout().hasCutout;
}

double sys_getCutoutWidth()
{
    return 0;
}

double sys_getCutoutHeight()
{
    return screenLayout().cutoutHeight;
}

void sys_recordScreenLayout(double portraitWidth, double portraitHeight, bool hasCutout, double cutoutHeight)
{
    // Without a cutout the height is stored as 0, whatever the caller passed.
    screenLayout() = { true, portraitWidth, portraitHeight, hasCutout, hasCutout ? cutoutHeight : 0 };
}

bool sys_hasScreenLayout()
{
    return screenLayout().recorded;
}

void sys_forgetScreenLayout()
{
    // Back to the default record, so recorded is false and the getters read the device info again.
    screenLayout() = ScreenLayoutRecord();
}

void sys_addIdfv(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    // Made on the first call and kept for the process, so every object gets the same text; it is
    // made even when the object passed is not a JSON object.
    static const std::string idfv = makeUuid();
    if (!object.IsObject())
        return;
    // This rapidjson Value constructor copies the text into the allocator.
    object.AddMember("idfv", rapidjson::Value(idfv.c_str(), allocator), allocator);
}

} // namespace vesko
