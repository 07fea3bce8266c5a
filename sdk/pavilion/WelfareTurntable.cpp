/*
 * Supplies the welfare wheel's draw checks and its follow-up after a play to the shared turntable
 * base.
 */
#include "sdk/pavilion/WelfareTurntable.h"

using pavilion::PavilionOrientation;

WelfareTurntable::WelfareTurntable(
    PavilionScreen& screen, PavilionOrientation orientation, pavilion::WheelViews views)
    : TurntableWheel(screen, pavilion::WheelKind::Welfare, orientation, std::move(views))
{
}

bool WelfareTurntable::mayDraw(int32_t draws) const
{
    if (orientation() == PavilionOrientation::Portrait)
        return turntableNum() >= 1;
    // In landscape, asking for five draws with four left is refused here.
    return turntableNum() >= draws;
}

void WelfareTurntable::didPlay()
{
    getData();
}
