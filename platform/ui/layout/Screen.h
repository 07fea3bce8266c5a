#pragma once

#include <array>
#include <optional>

#include "platform/ui/layout/Geometry.h"

namespace platform {

// The interface orientation, which is also the status bar's. Numbered as the system numbers
// them where callers pass numbers (3 is landscape left, 4 landscape right).
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
};

bool isLandscape(InterfaceOrientation orientation);

// The device's screen. Its size, scale and safe-area insets come from the device settings
// (`deviceInfo()`, given for portrait), read when the screen is first used and again by
// `applyDeviceSettings`; hosts and tests may change them. The bounds follow the
// orientation: width and height swap in landscape. Main thread only.
class Screen {
public:
    static Screen& main();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Bounds in points at the origin, in the current orientation.
    Rect bounds() const;
    double scale() const { return m_scale; }
    // The backing store's scale; the same as `scale` on this platform.
    double nativeScale() const { return m_scale; }
    InterfaceOrientation orientation() const { return m_orientation; }
    // The insets of the current orientation.
    EdgeInsets safeAreaInsets() const { return insetsFor(m_orientation); }

    // A new orientation swaps the bounds between portrait and landscape, moves the safe area
    // with the device, resizes every window that covered the whole screen, tells the views
    // whose safe-area insets changed, and posts the application's status-bar-frame change
    // notification. Unknown is refused.
    void setOrientation(InterfaceOrientation orientation);
    // The portrait size in points; values that are not positive and finite are refused.
    void setPortraitSize(Size size);
    void setScale(double scale);
    // Insets of one orientation. Orientations without insets of their own take the portrait
    // insets turned with the device (the notch edge of a portrait top inset is on the left in
    // landscape right and on the right in landscape left).
    void setSafeAreaInsets(InterfaceOrientation orientation, const EdgeInsets& insets);

    // Back to the device settings in portrait, without notifications.
    void applyDeviceSettings();

private:
    Screen();

    EdgeInsets insetsFor(InterfaceOrientation orientation) const;
    // Windows that covered `oldBounds` take the new bounds; views hear about new insets.
    void screenDidChange(const Rect& oldBounds);

    Size m_portraitSize;
    double m_scale { 1 };
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
    std::array<std::optional<EdgeInsets>, 5> m_insets;
};

} // namespace platform
