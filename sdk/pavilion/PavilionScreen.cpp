/*
 * Drives the pavilion screen's four tabs, told apart by m_itemCrity: resource gifts (1), the
 * welfare and super turntables (2 and 3), and sponsorship privileges (4). Every server call goes
 * through post, which holds the screen weakly and drops replies once the screen is gone or closed.
 * Buying claims at once when the order reply marks the item free; otherwise it hands the order to
 * payment and dismisses the whole presented chain. A successful claim shows the reward popup and
 * reloads the open tab. The turntables are owned objects the screen forwards to, while the spin
 * animation stays here behind a per-spin token.
 */
#include "sdk/pavilion/PavilionScreen.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Timer.h"
#include "platform/foundation/WallClock.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/Layer.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/Biz.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/giftstore/screens/StorePresentation.h"
#include "sdk/pavilion/PrizeProbabilityDialog.h"
#include "sdk/pavilion/SuperTurntable.h"
#include "sdk/pavilion/WelfareTurntable.h"
#include "sdk/pavilion/ZztqModel.h"

using platform::JsonValue;

namespace {

// Sent as "acttype" by the list request of each tab.
constexpr int32_t kResourceGiftActivityType = 5;
constexpr int32_t kPrivilegeActivityType = 13;

// A claim sends the activity, the player and the role the game last reported.
JsonValue claimParameters(const JsonValue& activityId)
{
    JsonValue parameters = JsonValue::object();
    giftstore::addIfPresent(parameters, "activityid", activityId);
    // The player id is added only when one is stored.
    if (auto uid = PreservationData::loadNSStringValueWithKey(PreservationData::kUid))
        parameters.set("chl_uid", *uid);
    giftstore::addRoleFields(parameters);
    return parameters;
}

// The list requests of the two tabs: the server and the activity type.
JsonValue listParameters(int32_t activityType)
{
    JsonValue parameters = JsonValue::object();
    giftstore::addStoredValues(parameters, { "server_id" });
    parameters.set("acttype", activityType);
    return parameters;
}

void logReply(const JsonValue& reply)
{
    platform::systemLog(redactJson(reply).serialize());
}

} // namespace

PavilionScreen::PavilionScreen() = default;

PavilionScreen::~PavilionScreen()
{
    stopPrivilegeCountdowns();
}

std::weak_ptr<PavilionScreen> PavilionScreen::weakScreen()
{
    // shared_from_this needs the screen to be held by a shared_ptr already, so requests and spins
    // only work on a screen created that way.
    return std::static_pointer_cast<PavilionScreen>(shared_from_this());
}

void PavilionScreen::takeLastWindow()
{
    auto windows = platform::applicationWindows();
    // The last application window, or null when there is none; requests are tied to it.
    m_window = windows.empty() ? nullptr : windows.back();
}

void PavilionScreen::post(std::string_view path, const JsonValue& parameters,
    std::function<void(PavilionScreen&, const JsonValue& reply)> handle, std::function<void()> failed)
{
    // Both callbacks lock the screen first, so a reply for a screen that was freed or closed runs
    // nothing; the failure callback is optional.
    std::weak_ptr<PavilionScreen> weak = weakScreen();
    QZNetWorkManager::shareManager().post(
        path, parameters, window().get(),
        [weak, handle = std::move(handle)](const JsonValue& reply) {
            auto screen = weak.lock();
            if (screen && !screen->m_closed)
                handle(*screen, reply);
        },
        [weak, failed = std::move(failed)](const std::optional<JsonValue>&) {
            auto screen = weak.lock();
            if (failed && screen && !screen->m_closed)
                failed();
        });
}

void PavilionScreen::viewDidDisappear(bool animated)
{
    platform::ViewController::viewDidDisappear(animated);
    // Gone from the screen, not just covered: nothing of it runs on.
    if (isShown())
        return;
    // Set once and never cleared: from here on, post drops every reply, and privilegeRow keeps
    // newly laid-out rows still.
    m_closed = true;
    cancelSpin();
    stopCountdowns();
}

// Resource gifts.

void PavilionScreen::getZygData()
{
    post("/v1/game/sourceActList?", listParameters(kResourceGiftActivityType),
        [](PavilionScreen& screen, const JsonValue& reply) {
            logReply(reply);
            if (!giftstore::isSuccessfulReply(reply))
                return;
            screen.didReceiveZygList(reply["data"]);
        });
}

void PavilionScreen::getZygInfoData(const JsonValue& activityId, int)
{
    JsonValue parameters = JsonValue::object();
    giftstore::addStoredValues(parameters, { "server_id" });
    giftstore::addIfPresent(parameters, "activity_id", activityId);
    // The id asked for is captured, so the details are filed under it rather than under whatever
    // the screen holds when the reply comes.
    post("/v1/game/sourceActInfo?", parameters, [activityId](PavilionScreen& screen, const JsonValue& reply) {
        logReply(reply);
        if (!giftstore::isSuccessfulReply(reply))
            return;
        screen.didReceiveZygInfo(activityId, reply["data"]);
    });
}

void PavilionScreen::takeOrderValues(const JsonValue& mainItem)
{
    m_zygxq_goods_id = std::to_string(mainItem["goodsid"].intValue());
    char amount[64];
    // Read whole, not through a float, which would change the cents of prices above 16,384.
    std::snprintf(amount, sizeof amount, "%.3f", mainItem["price"].doubleValue());
    m_zygxq_amount = amount;
}

void PavilionScreen::zyglqOnclick()
{
    // An item already bought is claimed straight away, with no order placed.
    if (m_zygDic["is_buy"].intValue() != 0) {
        receiveSourceGift();
        return;
    }
    std::weak_ptr<PavilionScreen> weak = weakScreen();
    // The order's failure callback does nothing on this screen's side.
    Biz::sharedInstance().doGiftorider(
        JsonValue(m_zygxq_activity_id), JsonValue(m_zygxq_goods_id), JsonValue(m_zygxq_amount), JsonValue(""),
        window().get(),
        [weak](const JsonValue& reply) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (giftstore::displayText(reply["data"]["is_free"]) == "1")
                screen->receiveSourceGift();
            else
                screen->payAndClose(reply);
        },
        [](const JsonValue&) {});
}

void PavilionScreen::receiveSourceGift()
{
    post("/v1/game/receiveSourceGift?", claimParameters(JsonValue(m_zygxq_activity_id)),
        [](PavilionScreen& screen, const JsonValue& reply) {
            logReply(reply);
            if (!giftstore::isSuccessfulReply(reply))
                return;
            // The claimed goods feed the type-1 popup, and the open tab then reloads behind it.
            screen.m_PopgiftDateArray = reply["data"]["goodslist"];
            screen.toPop(1);
        });
}

// Sponsorship privileges.

void PavilionScreen::getzztqData()
{
    post("/v1/game/privilegeActList?", listParameters(kPrivilegeActivityType),
        [](PavilionScreen& screen, const JsonValue& reply) {
            logReply(reply);
            if (!giftstore::isSuccessfulReply(reply))
                return;
            const JsonValue& list = reply["data"]["list"];
            // A list that is not an array becomes empty. m_listdata and m_mZztqDateArray stay
            // parallel, with entry i of one holding the activity_info of entry i of the other, and
            // privilegeRow reads both at the same row.
            screen.m_listdata = list.isArray() ? list : JsonValue::array();
            JsonValue records = JsonValue::array();
            for (const JsonValue& entry : screen.m_listdata.items())
                records.push(entry["activity_info"]);
            screen.m_mZztqDateArray = std::move(records);
            if (auto table = screen.privilegesTable())
                table->reloadData();
        });
}

void PavilionScreen::zztqItemImageClick(const std::shared_ptr<ZztqModel>& model)
{
    if (!model)
        return;
    // Only the first goods entry of the privilege is ordered; its price is sent as the JSON value
    // it is, not as formatted text.
    const JsonValue& root = model->rootlist()[0];
    platform::systemLog("---99--" + root.description());
    if (model->is_buy().intValue() != 0) {
        ReceivePrivilegeGif(model->activity_id());
        return;
    }
    // Buying needs the privilege's goods: without them there is nothing to order.
    if (!root.isObject())
        return;
    JsonValue activityId = model->activity_id();
    std::weak_ptr<PavilionScreen> weak = weakScreen();
    Biz::sharedInstance().doGiftorider(
        activityId, JsonValue(std::to_string(root["goodsid"].intValue())), root["price"], JsonValue(""),
        window().get(),
        [weak, activityId](const JsonValue& reply) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (giftstore::displayText(reply["data"]["is_free"]) == "1")
                screen->ReceivePrivilegeGif(activityId);
            else
                screen->payAndClose(reply);
        },
        [](const JsonValue&) {});
}

void PavilionScreen::ReceivePrivilegeGif(const JsonValue& activityId)
{
    post(
        "/v1/game/receivePrivilegeGift?", claimParameters(activityId),
        [](PavilionScreen& screen, const JsonValue& reply) {
            logReply(reply);
            if (!giftstore::isSuccessfulReply(reply))
                return;
            screen.m_PopgiftDateArray = reply["data"]["goodslist"];
            screen.toPop(1);
        },
        [] { platform::systemLog("---(null)"); });
}

int PavilionScreen::privilegeRowCount() const
{
    return static_cast<int>(m_mZztqDateArray.size());
}

std::shared_ptr<platform::TableViewCell> PavilionScreen::privilegeRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    auto row = std::dynamic_pointer_cast<ZztqCell>(table.dequeueReusableCell("zztqcell", path));
    // A cell of another type, or a row outside the list, comes back without data.
    if (!row || path.row < 0 || path.row >= privilegeRowCount())
        return row;
    m_zztqcell = row;
    // Expired rows are pruned, and a row is added only once, so stopPrivilegeCountdowns reaches
    // each live row exactly once.
    std::erase_if(m_rows, [](const std::weak_ptr<ZztqCell>& known) { return known.expired(); });
    if (std::none_of(m_rows.begin(), m_rows.end(), [&](const auto& known) { return known.lock() == row; }))
        m_rows.push_back(row);

    const JsonValue& info = m_mZztqDateArray[static_cast<size_t>(path.row)];
    // An entry that is not an object gives the row a null model.
    row->setMZztqdate(info.isObject() ? ZztqModel::ZztqDict(info) : nullptr);
    // The rows count down only while their tab is open on a screen still shown: rows laid out
    // for a list that came after the player left the tab show the time left and stay still.
    if (m_itemCrity != 4 || m_closed)
        row->stopCountdown();
    const JsonValue& entry = m_listdata[static_cast<size_t>(path.row)];
    row->getDataroot(entry["activity_id"], entry["logo"], entry["price"], entry["title"]);
    row->setSelectionStyle(platform::CellSelectionStyle::None);
    row->setBackgroundColor(platform::Color::clear());
    // Each row holds the screen weakly as its delegate.
    row->setDelegate(
        std::weak_ptr<ZztqCellDelegate>(std::static_pointer_cast<PavilionScreen>(shared_from_this())));
    constrainPrivilegeRow(*row);
    return row;
}

// The reward popup and closing.

void PavilionScreen::toPop(int32_t type)
{
    // The popup has no delegate: the tab behind it refreshes right away instead.
    auto popup = makeRewardPopup();
    // Type 1 shows the claimed goods; any other type shows the turntable prizes in m_zpDateArray.
    if (type == 1) {
        popup->setItemdataArray(m_PopgiftDateArray);
        popup->setType(1);
    } else {
        popup->setType(2);
        popup->setItemdataArray(m_zpDateArray);
    }
    giftstore::presentOverCurrentContext(popup);
    // The open tab reloads; with no tab set, nothing does.
    switch (m_itemCrity) {
    case 1:
        getZygData();
        break;
    case 2:
        getflzpData();
        break;
    case 3:
        getCjzpData();
        break;
    case 4:
        getzztqData();
        break;
    default:
        break;
    }
}

void PavilionScreen::choseImage()
{
    stopCountdowns();
    dismissWholeChain();
}

void PavilionScreen::payAndClose(const JsonValue& orderReply)
{
    // The order goes to payment before the screens close.
    Biz::sharedInstance().giftPay(orderReply);
    stopCountdowns();
    dismissWholeChain();
}

void PavilionScreen::dismissWholeChain()
{
    // The spin is cancelled first, so its stop callback plays nothing once the screens are gone.
    cancelSpin();
    std::shared_ptr<platform::ViewController> first
        = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    // Climbs to the first presenter; dismissing it also removes every screen above it, this one
    // included.
    while (auto presenter = first->presentingViewController())
        first = presenter;
    first->dismissViewController(true);
}

void PavilionScreen::stopCountdowns()
{
    stopPrivilegeCountdowns();
}

void PavilionScreen::stopPrivilegeCountdowns()
{
    for (const auto& weak : m_rows) {
        if (auto row = weak.lock())
            row->stopCountdown();
    }
}

bool PavilionScreen::hasRunningCountdown() const
{
    // Only rows still alive whose timer is valid count as running.
    return std::any_of(m_rows.begin(), m_rows.end(), [](const std::weak_ptr<ZztqCell>& weak) {
        auto row = weak.lock();
        return row && row->activeTimer() && row->activeTimer()->isValid();
    });
}

// The turntables.

void PavilionScreen::setTurntables(
    std::unique_ptr<WelfareTurntable> welfare, std::unique_ptr<SuperTurntable> super)
{
    m_welfare = std::move(welfare);
    m_super = std::move(super);
}

// Any kind other than Welfare gives the super wheel.
pavilion::TurntableWheel* PavilionScreen::wheel(pavilion::WheelKind kind) const
{
    if (kind == pavilion::WheelKind::Welfare)
        return m_welfare.get();
    return m_super.get();
}

// Each turntable call here does nothing while its turntable is not set.
void PavilionScreen::getflzpData()
{
    if (m_welfare)
        m_welfare->getData();
}

void PavilionScreen::setFlzp()
{
    if (m_welfare)
        m_welfare->layOutPrizes();
}

void PavilionScreen::Flzp_o_onclick()
{
    if (m_welfare)
        m_welfare->draw(1);
}

void PavilionScreen::Flzp_w_onclick()
{
    if (m_welfare)
        m_welfare->draw(5);
}

void PavilionScreen::welfareTurntablePlay(int32_t draws)
{
    if (m_welfare)
        m_welfare->play(draws);
}

void PavilionScreen::flzp_wenhao()
{
    if (m_welfare)
        m_welfare->showProbabilities();
}

void PavilionScreen::getCjzpData()
{
    if (m_super)
        m_super->getData();
}

void PavilionScreen::setcjzp()
{
    if (m_super)
        m_super->layOutPrizes();
}

void PavilionScreen::superTurntablePlay(int32_t draws)
{
    if (m_super)
        m_super->play(draws);
}

void PavilionScreen::cjzp_wenhao()
{
    if (m_super)
        m_super->showProbabilities();
}

void PavilionScreen::getTurntable(int32_t, int32_t clicktype)
{
    if (m_isAnimation)
        return;
    // The angle is picked and logged before clicktype is checked, so an unknown type still changes
    // m_circleAngle.
    m_circleAngle = pavilion::spinAngleForDraw(platform::random32());
    platform::systemLog("turnAngle = " + std::to_string(m_circleAngle));
    if (clicktype != 1 && clicktype != 2)
        return;
    // clicktype is cast straight to WheelKind, so 1 and 2 must be the enum values of the two
    // wheels.
    auto kind = static_cast<pavilion::WheelKind>(clicktype);
    pavilion::TurntableWheel* spun = wheel(kind);
    if (!spun || !spun->views().disc)
        return;

    // Each spin gets a new non-zero number, the first being 1; m_spin of 0 means no spin is
    // running.
    uint64_t spin = ++m_lastSpin;
    platform::BasicAnimation animation = pavilion::spinAnimation(m_circleAngle);
    std::weak_ptr<PavilionScreen> weak = weakScreen();
    // The stop callback holds the screen weakly and passes its spin number, so only the latest
    // spin is acted on.
    animation.onStop = [weak, spin](const platform::BasicAnimation&, bool finished) {
        if (auto screen = weak.lock())
            screen->animationDidStop(spin, finished);
    };
    // Each wheel has its own key, and cancelSpin removes the animation by that same key.
    spun->views().disc->layer().addAnimation(
        animation, kind == pavilion::WheelKind::Welfare ? kWelfareSpinKey : kSuperSpinKey);
    m_spin = spin;
    m_spinningWheel = kind;
    m_isAnimation = true;
}

void PavilionScreen::animationDidStop(uint64_t spin, bool)
{
    // A spin removed on closing, or replaced, plays nothing.
    if (spin != m_spin)
        return;
    // Cleared before playing, so a new spin may start at once.
    m_spin = 0;
    m_isAnimation = false;
    // A screen no longer shown plays no draw.
    if (!isShown())
        return;
    // The wheel that turned plays, whichever tab is open now.
    if (m_spinningWheel == pavilion::WheelKind::Welfare)
        welfareTurntablePlay(m_pay_num);
    else
        superTurntablePlay(m_pay_num);
}

void PavilionScreen::cancelSpin()
{
    // m_spin is zeroed before the animation is removed, so the stop callback it fires no longer
    // matches and plays nothing.
    if (!m_spin)
        return;
    m_spin = 0;
    m_isAnimation = false;
    if (auto* spun = wheel(m_spinningWheel); spun && spun->views().disc)
        spun->views().disc->layer().removeAnimation(
            m_spinningWheel == pavilion::WheelKind::Welfare ? kWelfareSpinKey : kSuperSpinKey);
}

void PavilionScreen::showPrizeProbabilities(const JsonValue& prizes, bool logTap)
{
    auto dialog = std::make_shared<PizViewController>();
    // The dialog writes its list when its view loads: the prizes go first.
    dialog->setPiz_start(prizes);
    if (logTap)
        platform::systemLog("点击了问号");
    auto windows = platform::applicationWindows();
    // The dialog is shown above the topmost screen of the last window's root, not above this
    // screen.
    auto root = windows.empty() ? nullptr : windows.back()->rootViewController();
    if (!root) {
        platform::systemLog("pavilion: no window to show the prize probabilities in");
        return;
    }
    auto presenter = root->topmostPresentedViewController();
    dialog->view()->setBackgroundColor(platform::Color::black(0.5));
    dialog->setModalPresentationStyle(platform::ModalPresentationStyle::OverCurrentContext);
    presenter->presentViewController(dialog, true, [] {});
}
