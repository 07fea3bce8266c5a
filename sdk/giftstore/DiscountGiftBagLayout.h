#pragma once

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

// The frames of the portrait gift store, chosen by an exact match of the screen's height
// against the heights the store was drawn for. A full row places every view of the screen; a
// few heights only have a log line and build nothing but the back image and the tab buttons;
// every other height builds the sponsorship buy button alone, which stays hidden. All frames
// are in points, in the screen's view, except the panel title's, which is in the panel.
struct DiscountGiftBagLayout {
    enum class Kind { Full, LogOnly, BuyButtonOnly };

    Kind kind { Kind::BuyButtonOnly };
    // The line the screen writes to the system log for its height; empty for none.
    std::string logText;

    // Full rows only.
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
    // Full rows and the catch-all row.
    std::optional<platform::Rect> buyButton;

    static DiscountGiftBagLayout forScreen(double width, double height);
};
