/*
 * Shared machinery for the turntable tabs. `getData` posts the info request, and its reply handler
 * stores the prizes, the draw count and the activity id. It then calls the subclass hook
 * `didReceiveInfo` and lays at most eight prizes onto the disc in 45° sectors. `draw` hands a draw
 * request to the screen, while `play` posts the play request and on success shows the goods and
 * calls `didPlay`. Every reply reaches its wheel again by kind through the screen, and the
 * subclass supplies the paths, the activity type and the draw rule.
 */
#include "sdk/pavilion/TurntableWheel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/sys/SystemLog.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Layer.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/pavilion/PavilionScreen.h"
#include "sdk/pavilion/PavilionStyle.h"

using giftstore::displayText;
using platform::JsonValue;

namespace pavilion {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr size_t kSectors = 8;

// Where a prize's name and icon stand on the disc, and how the name looks.
struct SectorLook {
    platform::Point labelAnchor;
    platform::Color labelColor;
    platform::Point iconAnchor;
};

SectorLook sectorLook(PavilionOrientation orientation, WheelKind kind)
{
    if (orientation == PavilionOrientation::Portrait)
        return { { 0.5, 1.0 }, platform::Color::white(), { 0.5, 2.2 } };
    // In landscape, welfare labels sit slightly further out than super ones, with an anchor y of
    // 0.97 against 1.02.
    double labelAnchorY = kind == WheelKind::Welfare ? 0.97 : 1.02;
    return { { 0.5, labelAnchorY }, kBrown, { 0.5, 2.0 } };
}

} // namespace

int32_t spinAngleForDraw(uint32_t random)
{
    // The random value selects one of eight sector angles. For example, 1234 % 80 = 34, then 34 /
    // 10 = 3, giving 3 × 45 = 135°.
    return static_cast<int32_t>(random % 80 / 10) * 45;
}

platform::BasicAnimation spinAnimation(int32_t angleDegrees)
{
    platform::BasicAnimation spin("transform.rotation");
    // Computed in double precision and handed over as a float, as the platform's animation
    // values are.
    double radians = angleDegrees * kPi / 180 + 4 * 360 * kPi / 180;
    spin.toValue = static_cast<double>(static_cast<float>(radians));
    spin.duration = 3;
    spin.cumulative = true;
    spin.timingFunction = platform::TimingFunction::EaseOut;
    // Because the animation is cumulative and kept after it completes, the disc stays at the final
    // angle once the 3-second spin ends.
    spin.fillMode = platform::FillMode::Forwards;
    spin.removedOnCompletion = false;
    return spin;
}

std::string winListText(const JsonValue& winList)
{
    std::string text;
    for (const JsonValue& win : winList.items())
        text += displayText(win["title"]) + " \n";
    return text;
}

TurntableWheel::TurntableWheel(
    PavilionScreen& screen, WheelKind kind, PavilionOrientation orientation, WheelViews views)
    : m_screen(screen)
    , m_kind(kind)
    , m_orientation(orientation)
    , m_views(std::move(views))
{
}

TurntableWheel::~TurntableWheel() = default;

void TurntableWheel::post(std::string_view path, const JsonValue& parameters,
    std::function<void(TurntableWheel&, const JsonValue& reply)> handle)
{
    // The wheel is found again through the screen: a reply may outlive both.
    WheelKind kind = m_kind;
    m_screen.post(
        path, parameters, [kind, handle = std::move(handle)](PavilionScreen& screen, const JsonValue& reply) {
            // Replies that arrive after the screen has stopped showing are dropped.
            if (!screen.isShown())
                return;
            if (TurntableWheel* wheel = screen.wheel(kind))
                handle(*wheel, reply);
        });
}

void TurntableWheel::getData()
{
    JsonValue parameters = JsonValue::object();
    giftstore::addStoredValues(parameters, { "server_id" });
    parameters.set("acttype", activityType());
    post(infoPath(), parameters,
        [](TurntableWheel& wheel, const JsonValue& reply) { wheel.didReceiveInfoReply(reply); });
}

void TurntableWheel::didReceiveInfoReply(const JsonValue& reply)
{
    platform::systemLog(redactJson(reply).serialize());
    if (!giftstore::isSuccessfulReply(reply))
        return;
    const JsonValue& data = reply["data"];
    const JsonValue& prizes = data["prop_list"];
    // A `prop_list` that is not an array becomes an empty list, which leaves the disc with no
    // sectors.
    m_prizes = prizes.isArray() ? prizes : JsonValue::array();
    m_turntableNum = data["turntable_num"].intValue();
    m_activityId = data["activity_id"].intValue();
    std::string wins = winListText(data["win_list"]);
    if (m_views.wins)
        m_views.wins->setText(wins);
    if (m_orientation == PavilionOrientation::Landscape && m_kind == WheelKind::Super)
        platform::systemLog("--" + wins + "--");
    // The subclass hook runs after the wins text is set and before the count label and the prize
    // layout.
    didReceiveInfo(data);
    if (m_views.count)
        m_views.count->setText(std::to_string(m_turntableNum));
    layOutPrizes();
}

void TurntableWheel::layOutPrizes()
{
    // Each layout replaces the last one's sectors: refreshes would otherwise pile them up.
    for (const auto& view : m_sectorViews)
        view->removeFromSuperview();
    m_sectorViews.clear();
    // The old sectors are already gone at this point, so a wheel missing either view is left
    // empty.
    if (!m_views.disc || !m_views.background)
        return;

    // The wheel's size comes from layout (constraints in landscape); a reply can come before the
    // first layout pass, so that pass runs now rather than laying the prizes onto a wheel of size 0.
    std::shared_ptr<platform::View> top = m_views.background;
    // The loop climbs to the topmost ancestor so that the whole hierarchy gets laid out.
    while (auto above = top->superview())
        top = std::move(above);
    top->layoutIfNeeded();

    SectorLook look = sectorLook(m_orientation, m_kind);
    double H = m_views.background->frame().height();
    // The centre uses H on both axes, so the background is taken to be square, as in (160, 160)
    // for H = 320.
    platform::Point centre { H / 2, H / 2 };
    // A list of fewer than eight prizes fills only its own sectors.
    size_t count = std::min(m_prizes.size(), kSectors);
    for (size_t i = 0; i < count; ++i) {
        const JsonValue& prize = m_prizes[i];
        auto rotation = platform::AffineTransform::rotation(static_cast<double>(i) * kPi / 4);

        // As wide as the arc of a 45° sector at the rim, standing on the disc's centre.
        auto label = std::make_shared<platform::Label>(platform::Rect(0, 200, kPi * H / 8, 3 * H / 5 + 12));
        label->layer().setAnchorPoint(look.labelAnchor);
        label->setCenter(centre);
        label->setText(displayText(prize["goods_name"]));
        label->setTextColor(look.labelColor);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::boldSystem(12));
        label->setTransform(rotation);

        auto image = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 40, 40));
        platform::setImageFromUrl(image, displayText(prize["icon"]));
        image->setCenter(centre);
        // An anchor y of 2.2 on a 40-point icon places it between 88 and 48 points above the
        // centre before rotation. With the landscape value of 2.0 it spans 80 to 40 points.
        image->layer().setAnchorPoint(look.iconAnchor);
        image->setTransform(rotation);

        m_views.disc->addSubview(label);
        m_views.disc->addSubview(image);
        m_sectorViews.push_back(label);
        m_sectorViews.push_back(image);
    }
}

void TurntableWheel::draw(int32_t draws)
{
    // A tap while a wheel turns changes nothing: the running spin plays its own draws.
    if (m_screen.isAnimation())
        return;
    // The requested count is recorded on the screen even when the draw is then refused.
    m_screen.setPay_num(draws);
    if (mayDraw(draws))
        m_screen.getTurntable(draws, static_cast<int32_t>(m_kind));
    else
        m_screen.refuseDraw();
}

JsonValue TurntableWheel::playParameters(JsonValue playNum) const
{
    JsonValue parameters = JsonValue::object();
    giftstore::addStoredValues(parameters, { "server_id" });
    // The activity id is sent as a string, while `play_num` keeps whatever JSON type the caller
    // passes.
    parameters.set("activity_id", std::to_string(m_activityId));
    parameters.set("play_num", std::move(playNum));
    giftstore::addStoredValues(parameters,
        { "server_name", "role_id", "role_name", "role_balance", "role_level", "vip_level", "party_name" });
    return parameters;
}

void TurntableWheel::play(int32_t draws)
{
    post(playPath(), playParameters(JsonValue(std::to_string(draws))),
        [](TurntableWheel& wheel, const JsonValue& reply) {
            // For landscape welfare only the reply's `data` part is logged.
            bool dataOnly
                = wheel.m_orientation == PavilionOrientation::Landscape && wheel.m_kind == WheelKind::Welfare;
            platform::systemLog(redactJson(dataOnly ? reply["data"] : reply).serialize());
            if (!giftstore::isSuccessfulReply(reply))
                return;
            wheel.showGoods(reply);
            wheel.didPlay();
        });
}

void TurntableWheel::showGoods(const JsonValue& reply)
{
    // The goods list is stored on the screen before `toPop(2)` is called.
    m_screen.setZpDateArray(reply["data"]["goodslist"]);
    m_screen.toPop(2);
}

void TurntableWheel::showProbabilities()
{
    // The flag is true only for the landscape welfare wheel.
    m_screen.showPrizeProbabilities(
        m_prizes, m_orientation == PavilionOrientation::Landscape && m_kind == WheelKind::Welfare);
}

} // namespace pavilion
