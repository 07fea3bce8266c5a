/*
 * Works out where the game view may lie: the main screen's bounds, trimmed by the notch-side
 * safe-area inset unless the host asks to draw under the cutout. Each update also writes the
 * process-wide screen record through the sys_ functions. The static getters only read that record
 * back, so they reflect the last updateSafeRect.
 */
#include "rt2/iOS/ScreenAdapter.h"

#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/SysDevice.h"

ScreenAdapter::ScreenAdapter()
    : m_safeRect(platform::Screen::main().bounds())
{
}

bool ScreenAdapter::updateSafeRect(bool useCutout)
{
    platform::Screen& screen = platform::Screen::main();
    platform::Rect rect = screen.bounds();
    platform::InterfaceOrientation orientation = screen.orientation();
    bool portrait = orientation == platform::InterfaceOrientation::Portrait
        || orientation == platform::InterfaceOrientation::PortraitUpsideDown;

    // The one record of the screen and its cutout, which the system information reports too.
    const bool recorded = vesko::sys_hasScreenLayout();
    // Once a record exists, its portrait size is reused, so a later rotation does not swap it.
    // Before that, the sides of the bounds are swapped in landscape: landscape bounds of 844x390
    // give a portrait width of 390 and a height of 844.
    const double portraitWidth
        = recorded ? vesko::sys_getPhysicalScreenWidth() : (portrait ? rect.width() : rect.height());
    const double portraitHeight
        = recorded ? vesko::sys_getPhysicalScreenHeight() : (portrait ? rect.height() : rect.width());
    bool hasCutout = vesko::sys_hasCutout();
    double cutoutHeight = vesko::sys_getCutoutHeight();

    platform::EdgeInsets insets;
    if (std::shared_ptr<platform::Window> window = platform::firstWindow())
        insets = window->safeAreaInsets();
    // A bottom inset (the home indicator) is what marks a device with a cutout.
    if (insets.bottom > 0) {
        double inset = 0;
        bool known = true;
        // The orientation picks which inset lies on the notch side: top in portrait, left for
        // LandscapeRight, right for LandscapeLeft. Any other orientation leaves the rectangle and
        // the cutout values untouched.
        if (portrait)
            inset = insets.top;
        else if (orientation == platform::InterfaceOrientation::LandscapeRight)
            inset = insets.left;
        else if (orientation == platform::InterfaceOrientation::LandscapeLeft)
            inset = insets.right;
        else
            known = false;
        if (known) {
            // With useCutout, the rectangle stays full-screen and the inset is recorded as the
            // cutout height. Otherwise the rectangle is trimmed: portrait bounds 0,0,390,844 with
            // a top inset of 47 become 0,47,390,797.
            if (useCutout) {
                hasCutout = true;
                cutoutHeight = inset;
            } else if (portrait) {
                rect.origin.y += inset;
                rect.size.height -= inset;
            } else if (orientation == platform::InterfaceOrientation::LandscapeRight) {
                rect.origin.x += inset;
                rect.size.width -= inset;
            } else {
                // The notch is on the right here, so only the width shrinks and the origin stays.
                rect.size.width -= inset;
            }
        }
    }

    // The record is rewritten on every call, even when the rectangle turns out unchanged.
    vesko::sys_recordScreenLayout(portraitWidth, portraitHeight, hasCutout, cutoutHeight);

    if (rect == m_safeRect)
        return false;
    m_safeRect = rect;
    return true;
}

platform::Rect ScreenAdapter::intersect(const platform::Rect& rect) const
{
    // A rectangle that does not meet the safe area is returned whole, never as an empty
    // intersection.
    if (!m_safeRect.intersects(rect))
        return rect;
    return m_safeRect.intersection(rect);
}

bool ScreenAdapter::hasCutout()
{
    return vesko::sys_hasCutout();
}

double ScreenAdapter::getCutoutHeight()
{
    return vesko::sys_getCutoutHeight();
}

double ScreenAdapter::getPhysicalScreenWidth()
{
    return vesko::sys_getPhysicalScreenWidth();
}

double ScreenAdapter::getPhysicalScreenHeight()
{
    return vesko::sys_getPhysicalScreenHeight();
}

void ScreenAdapter::resetRecord()
{
    vesko::sys_forgetScreenLayout();
}
