#pragma once

#include "sdk/pavilion/TurntableWheel.h"

// The welfare turntable (tab 2): draws the server counts for the player. The portrait buttons
// let a draw through with one draw left, five draws included; the landscape ones need as many
// draws as they ask for. After each play the wheel is asked for once more.
class WelfareTurntable : public pavilion::TurntableWheel {
public:
    WelfareTurntable(
        PavilionScreen& screen, pavilion::PavilionOrientation orientation, pavilion::WheelViews views);

protected:
    const char* infoPath() const override { return "/v1/game/welfareTurntableActInfo?"; }
    int32_t activityType() const override { return 4; }
    const char* playPath() const override { return "/v1/game/welfareTurntablePlay?"; }
    bool mayDraw(int32_t draws) const override;
    void didPlay() override;
};
