/*
 * Specialises the shared turntable wheel for the super turntable, adding the reward chest. The
 * base class fetches the activity info, and its `didReceiveInfo` hook here updates the chest: the
 * label, the red dot, and the bar's height in its track. A tap on the chest goes through
 * `openChest`, which checks the red dot and then posts the claim. A successful claim shows the
 * goods and calls `getData` again, so the chest and the draw count are refreshed. In landscape
 * there is no chest bar, so only the draw gate in `mayDraw` differs from the base wheel.
 */
#include "sdk/pavilion/SuperTurntable.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/pavilion/PavilionScreen.h"

using pavilion::PavilionOrientation;
using platform::JsonValue;

namespace {

constexpr int64_t kTrackHeight = 160;

} // namespace

SuperTurntable::SuperTurntable(
    PavilionScreen& screen, PavilionOrientation orientation, pavilion::WheelViews views, ChestViews chest)
    : TurntableWheel(screen, pavilion::WheelKind::Super, orientation, std::move(views))
    , m_chest(std::move(chest))
{
}

bool SuperTurntable::mayDraw(int32_t draws) const
{
    // The portrait buttons leave the count to the server.
    return orientation() == PavilionOrientation::Portrait || turntableNum() >= draws;
}

int32_t SuperTurntable::chestBarOffset(int32_t target, int32_t played)
{
    // Worked example: target 3 with played 1 gives perPlay 160/3 = 53 and offset 160 - 53 = 107.
    if (played >= target)
        return 0;
    // Whole points per play, as the bar has always moved; wide enough for any count.
    int64_t perPlay = target == 0 ? 0 : kTrackHeight / target;
    int64_t offset = kTrackHeight - perPlay * played;
    // A negative played count can push the offset past the track height, for example target 4 with
    // played -1 gives 200. Such values collapse to 0, the same as a full bar.
    return offset > kTrackHeight ? 0 : static_cast<int32_t>(offset);
}

void SuperTurntable::didReceiveInfo(const JsonValue& data)
{
    // Without a bar, which is always the case in landscape, the label and red dot are left
    // untouched too.
    if (!m_chest.bar)
        return;
    int32_t target = data["current_target_num"].intValue();
    int32_t played = data["total_played_num"].intValue();
    if (m_chest.label)
        m_chest.label->setText(std::to_string(target) + " / " + std::to_string(played));
    if (m_chest.redDot)
        m_chest.redDot->setHidden(played < target);
    platform::Rect frame = m_chest.bar->frame();
    frame.origin.y = chestBarOffset(target, played);
    m_chest.bar->setFrame(frame);
}

void SuperTurntable::openChest()
{
    // A missing red dot counts as not full, so this branch always shows the toast.
    if (!m_chest.redDot || m_chest.redDot->isHidden()) {
        platform::showToast("宝箱能量未满", 1);
        return;
    }
    reveiveSuperCumulativeReward();
}

void SuperTurntable::reveiveSuperCumulativeReward()
{
    // The play count is sent as the JSON number 1, unlike the string that `play` sends. On success
    // the info is fetched again so the bar and count reflect the claim.
    post("/v1/game/reveiveSuperCumulativeReward?", playParameters(JsonValue(1)),
        [](TurntableWheel& wheel, const JsonValue& reply) {
            platform::systemLog(redactJson(reply).serialize());
            if (!giftstore::isSuccessfulReply(reply))
                return;
            wheel.showGoods(reply);
            wheel.getData();
        });
}
