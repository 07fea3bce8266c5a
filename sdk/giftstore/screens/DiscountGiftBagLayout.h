#pragma once

#include <optional>
#include <string>

#include "platform/ui/layout/Geometry.h"

// The frames of the portrait gift store, from the row of the screen's height among the heights
// the store was drawn for, or of the nearest of them for any other height. Every row places
// every view of the screen. All frames are in points, in the screen's view, except the panel
// title's, which is in the panel.
struct DiscountGiftBagLayout {
    // The line the screen writes to the system log for its height; empty for none.
    std::string logText;

    platform::Rect tabBar;
    platform::Rect panel;
    platform::Rect panelTitle;
    double panelTitleFontSize { 17 };
    platform::Rect giftBox;
    platform::Rect table;
    platform::Rect grid;
    platform::Rect infoLabel;
    platform::Rect counter;
    platform::Rect progressTrack;
    // Only the 667- and 736-point rows have a progress bar.
    std::optional<platform::Rect> progressBar;
    std::optional<platform::Rect> buyButton;

    static DiscountGiftBagLayout forScreen(double width, double height);
};
