#include "sdk/giftstore/screens/DiscountGiftBagLayout.h"

#include <array>
#include <cmath>

using platform::Rect;

namespace {

// What changes between the full rows; the rest is the same on every height. "Less" values are
// subtracted from the screen's height H.
struct FullRow {
    int height;
    const char* logText;
    double tabBarY;
    double titleX, titleY, titleFontSize;
    double panelY, panelHeightLess;
    double giftBoxYLess;
    double tableY, tableHeightLess;
    double gridY, gridHeightLess;
    double infoY;
    double counterY;
    double trackYLess;
    std::optional<double> progressYLess;
    double buyY;
};

// clang-format off
constexpr std::array<FullRow, 7> kFullRows { {
    //  H    log             bar  title x, y, font  panel     box  table     grid      info counter track progress     buy
    { 568, "",              50,  30, 7,  17,  100, 200, 130, 190, 340, 190, 340, 150, 150, 160, std::nullopt, 130 },
    { 667, "THREESCREEN",   60,  30, 7,  17,  100, 200, 130, 200, 340, 190, 340, 150, 150, 160, 155,          130 },
    { 736, "FOURSCREEN9",   50,  30, 7,  17,  100, 200, 130, 205, 340, 205, 340, 160, 150, 160, 145,          130 },
    { 812, "FOURSCREEN7",   100, 30, 15, 20,  150, 250, 130, 255, 400, 255, 400, 210, 200, 140, std::nullopt, 190 },
    { 844, "FOURSCREEN6",   50,  30, 15, 17,  100, 200, 130, 220, 360, 220, 360, 170, 150, 160, std::nullopt, 130 },
    { 896, "FOURSCREEN8",   90,  40, 15, 17,  140, 300, 190, 260, 450, 260, 450, 210, 190, 200, std::nullopt, 130 },
    { 926, "",              50,  30, 15, 17,  100, 200, 130, 220, 360, 220, 360, 175, 150, 160, std::nullopt, 130 },
} };
// clang-format on

// Heights that have a log line of their own but no row.
struct LogOnlyRow {
    int height;
    const char* logText;
};

constexpr std::array<LogOnlyRow, 6> kLogOnlyRows { {
    { 480, "ONESCREEN" },
    { 960, "FOURSCREENt1" },
    { 1104, "FOURSCREEN" },
    { 1134, "FOURSCREEN3" },
    { 1136, "FOURSCREENt2" },
    { 1920, "FOURSCREEN4" },
} };

} // namespace

DiscountGiftBagLayout DiscountGiftBagLayout::forScreen(double W, double H)
{
    DiscountGiftBagLayout layout;
    // A height the store was drawn for has its own row; any other height (most phones of today
    // among them) gets the row of the nearest height it knows, and its own log line.
    const FullRow* chosen = nullptr;
    double best = INFINITY;
    for (const FullRow& row : kFullRows) {
        double distance = std::fabs(row.height - H);
        if (distance < best) {
            best = distance;
            chosen = &row;
        }
    }
    const FullRow& row = *chosen;
    if (row.height == H) {
        layout.logText = row.logText;
    } else {
        layout.logText = "FOURSCREEN10";
        for (const LogOnlyRow& named : kLogOnlyRows) {
            if (H == named.height)
                layout.logText = named.logText;
        }
    }
    layout.tabBar = Rect(20, row.tabBarY, W - 40, 50);
    layout.panel = Rect(0, row.panelY, W, H - row.panelHeightLess);
    layout.panelTitle = Rect(row.titleX, row.titleY, W, 50);
    layout.panelTitleFontSize = row.titleFontSize;
    layout.giftBox = Rect(W - 80, H - row.giftBoxYLess, 80, 80);
    layout.table = Rect(25, row.tableY, W - 45, H - row.tableHeightLess);
    layout.grid = Rect(25, row.gridY, W - 45, H - row.gridHeightLess);
    layout.infoLabel = Rect(30, row.infoY, W - 45, 50);
    layout.counter = Rect(W - 155, row.counterY, 120, 30);
    layout.progressTrack = Rect(20, H - row.trackYLess, W - 40, 30);
    if (row.progressYLess)
        layout.progressBar = Rect(32, H - *row.progressYLess, W - 64, 13);
    layout.buyButton = Rect(W - 120, row.buyY, 100, 30);
    return layout;
}
