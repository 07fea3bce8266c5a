#pragma once

#include <string>

namespace platform {

// What the device reports about itself. A host presents itself as a particular device with a
// settings file (loadDeviceSettings; $VESKO_DEVICE_SETTINGS is read on first use); tests set
// the values directly. Set them before other threads read them.
struct DeviceInfo {
    std::string model = "iPhone10,4"; // the hardware machine name
    std::string systemName = "iOS";
    std::string systemVersion = "16.7";
    std::string language = "en";
    double screenWidth = 375; // points, portrait
    double screenHeight = 667;
    double scale = 2;
    struct {
        double top = 20;
        double left = 0;
        double bottom = 0;
        double right = 0;
    } safeArea;
};

const DeviceInfo& deviceInfo();
void setDeviceInfo(DeviceInfo info);

// Reads a settings file: a JSON object whose members, all optional, override the current
// values:
//   {"model": "iPhone10,4", "systemName": "iOS", "systemVersion": "16.7", "language": "en",
//    "screen": {"width": 375, "height": 667, "scale": 2},
//    "safeArea": {"top": 20, "left": 0, "bottom": 0, "right": 0},
//    "developmentBuild": false}
// A file that cannot be read, is not such an object, or holds a value of the wrong type or
// out of range (sizes and scale above 0, insets not negative) changes nothing: the reason is
// logged and false returned.
bool loadDeviceSettings(const std::string& path);

// Whether this is a development build of the app (a setting, off by default).
bool isDevelopmentBuild();
void setDevelopmentBuild(bool on);

} // namespace platform
