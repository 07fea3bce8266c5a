/*
 * Keeps the main screen's portrait size, scale, current orientation and optional per-orientation
 * safe-area insets, seeded from the device info when first used. Setters validate their input and
 * log and ignore bad values. Size and orientation changes go through `screenDidChange`, which
 * resizes windows that filled the old bounds and makes every application window recheck its safe
 * area. Orientations without their own insets derive them by rotating the portrait insets.
 */
#include "platform/ui/layout/Screen.h"

#include <cmath>

#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

bool validInsets(const EdgeInsets& insets)
{
    for (double value : { insets.top, insets.left, insets.bottom, insets.right }) {
        if (!std::isfinite(value) || value < 0)
            return false;
    }
    return true;
}

size_t indexOf(InterfaceOrientation orientation)
{
    return static_cast<size_t>(orientation);
}

} // namespace

bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft
        || orientation == InterfaceOrientation::LandscapeRight;
}

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Screen::Screen()
{
    applyDeviceSettings();
}

void Screen::applyDeviceSettings()
{
    const DeviceInfo& info = deviceInfo();
    m_portraitSize = { info.screenWidth, info.screenHeight };
    m_scale = info.scale;
    m_orientation = InterfaceOrientation::Portrait;
    m_insets = {};
    // Clearing every slot first means other orientations derive their insets from portrait until
    // they are set.
    m_insets[indexOf(InterfaceOrientation::Portrait)]
        = EdgeInsets { info.safeArea.top, info.safeArea.left, info.safeArea.bottom, info.safeArea.right };
}

Rect Screen::bounds() const
{
    // Landscape swaps the portrait sides: a 390×844 portrait size gives 844×390 bounds.
    if (isLandscape(m_orientation))
        return { 0, 0, m_portraitSize.height, m_portraitSize.width };
    return { 0, 0, m_portraitSize.width, m_portraitSize.height };
}

EdgeInsets Screen::insetsFor(InterfaceOrientation orientation) const
{
    if (const auto& own = m_insets[indexOf(orientation)])
        return *own;
    // Rotation example: portrait insets top 47, left 0, bottom 34, right 0 become top 0, left 47,
    // bottom 0, right 34 for LandscapeRight.
    EdgeInsets p = m_insets[indexOf(InterfaceOrientation::Portrait)].value_or(EdgeInsets {});
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        return { p.bottom, p.right, p.top, p.left };
    case InterfaceOrientation::LandscapeRight:
        // The device turned left: its top edge is now on the left.
        return { p.right, p.top, p.left, p.bottom };
    case InterfaceOrientation::LandscapeLeft:
        // The device turned right: its top edge is now on the right.
        return { p.left, p.bottom, p.right, p.top };
    default:
        return p;
    }
}

void Screen::setOrientation(InterfaceOrientation orientation)
{
    // Only indices 1 through 4 are accepted, the same range `setSafeAreaInsets` checks.
    if (indexOf(orientation) < 1 || indexOf(orientation) > 4) {
        uiLog("refused screen orientation %d", static_cast<int>(orientation));
        return;
    }
    if (orientation == m_orientation)
        return;
    // The old bounds must be taken before the change, so `screenDidChange` can find the windows
    // that filled them.
    Rect oldBounds = bounds();
    m_orientation = orientation;
    screenDidChange(oldBounds);
    NotificationCenter::defaultCenter().post(Application::didChangeStatusBarFrameNotification);
}

void Screen::setPortraitSize(Size size)
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) {
        uiLog("refused screen size %gx%g", size.width, size.height);
        return;
    }
    if (size == m_portraitSize)
        return;
    Rect oldBounds = bounds();
    m_portraitSize = size;
    screenDidChange(oldBounds);
}

void Screen::setScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        uiLog("refused screen scale %g", scale);
        return;
    }
    m_scale = scale;
}

void Screen::setSafeAreaInsets(InterfaceOrientation orientation, const EdgeInsets& insets)
{
    if (indexOf(orientation) < 1 || indexOf(orientation) > 4 || !validInsets(insets)) {
        uiLog("refused safe-area insets for orientation %d", static_cast<int>(orientation));
        return;
    }
    m_insets[indexOf(orientation)] = insets;
    // The current bounds are passed as the old ones, so no window is resized; only the safe-area
    // notifications run.
    screenDidChange(bounds());
}

void Screen::screenDidChange(const Rect& oldBounds)
{
    Rect newBounds = bounds();
    auto windows = applicationWindows();
    if (newBounds != oldBounds) {
        for (auto& window : windows) {
            // Only windows that exactly filled the old screen follow it; windows with any other
            // frame keep it.
            if (window->frame() == oldBounds)
                window->setFrame(newBounds);
        }
    }
    for (auto& window : windows)
        window->notifySafeAreaChanges();
}

} // namespace platform
