#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesko {

// The device controls vesko_native reaches: screen brightness, the general pasteboard, the
// battery and the idle timer. The platform layer has no stand-in for these yet, so the
// runtime keeps them here; a host or a test sets what the device reports. Main thread only.
struct DeviceControls {
    enum class BatteryState { Unknown, Unplugged, Charging, Full };

    float brightness { 0.5f }; // 0..1
    bool hasPasteboard { true };
    // The pasteboard's text; none when it holds no strings.
    std::optional<std::string> pasteboardText;
    // 0..1, or -1 when unknown (battery monitoring off or no battery).
    float batteryLevel { -1.0f };
    BatteryState batteryState { BatteryState::Unknown };
    bool batteryMonitoring { false };
    bool idleTimerDisabled { false };
};

DeviceControls& deviceControls();

// The device's model name as the system reports it ("iPhone", "iPad", "iPod touch"), from its
// hardware machine name ("iPhone10,4", "iPad8,1", ...).
std::string deviceModelName(std::string_view machine);
// Whether the user interface is the tablet one (an iPad).
bool isPadIdiom(std::string_view machine);

} // namespace vesko
