#pragma once

#include "platform/ui/layout/Geometry.h"

// Where the game view may lie on the screen: the whole screen, or the part outside the
// cutout (notch) when the host does not want the game under it. Also keeps the process-wide
// record of the screen's portrait size and cutout that the device information reports.
// Main thread only.
class ScreenAdapter {
public:
    // The safe rectangle starts as the main screen's bounds.
    ScreenAdapter();

    // Recomputes the safe rectangle from the screen, its orientation and the first window's
    // safe-area insets; true when it changed.
    bool updateSafeRect(bool useCutout);
    // The safe rectangle intersected with `rect`, or `rect` itself when they do not meet.
    platform::Rect intersect(const platform::Rect& rect) const;
    const platform::Rect& safeRect() const { return m_safeRect; }

    // The process-wide cutout record (written by updateSafeRect).
    static bool hasCutout();
    static double getCutoutWidth() { return 0; }
    static double getCutoutHeight();
    static double getPhysicalScreenWidth();
    static double getPhysicalScreenHeight();
    // Test isolation: forgets the record.
    static void resetRecord();

private:
    platform::Rect m_safeRect;
};
