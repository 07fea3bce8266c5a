#pragma once

#include <memory>

#include "sdk/pavilion/TurntableWheel.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

// The super turntable (tab 3). In portrait its plays also fill a reward chest: a bar rising in
// its track up to the target number of plays, and a red dot on the chest once the target is
// reached, when a tap on the chest claims its goods. The portrait draw buttons ask the server
// whatever the count; the landscape ones need as many draws as they ask for.
class SuperTurntable : public pavilion::TurntableWheel {
public:
    // The portrait chest; the landscape tab has none.
    struct ChestViews {
        std::shared_ptr<platform::View> track;
        std::shared_ptr<platform::View> bar;
        std::shared_ptr<platform::ImageView> chest;
        std::shared_ptr<platform::ImageView> redDot;
        std::shared_ptr<platform::Label> label;
    };

    SuperTurntable(PavilionScreen& screen, pavilion::PavilionOrientation orientation,
        pavilion::WheelViews views, ChestViews chest = {});

    // The top of the bar in its 160-point track for a target of `target` plays of which
    // `played` are made: lower as plays add up, 0 (full) once the target is reached.
    static int32_t chestBarOffset(int32_t target, int32_t played);

    // The chest's tap: claims the chest when it is full, else says it is not.
    void openChest();
    void reveiveSuperCumulativeReward();

protected:
    const char* infoPath() const override { return "/v1/game/superTurntableActInfo?"; }
    int32_t activityType() const override { return 12; }
    const char* playPath() const override { return "/v1/game/superTurntablePlay?"; }
    bool mayDraw(int32_t draws) const override;
    void didReceiveInfo(const platform::JsonValue& data) override;

private:
    ChestViews m_chest;
};
