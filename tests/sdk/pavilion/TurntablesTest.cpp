/*
 * Drives the portrait and landscape pavilion screens against a fake server, a fake clock and a
 * fixed random source. A typical path: open the screen, tap a wheel's tab to fetch its info, tap a
 * draw button, let the three-second spin run, then see the play request, the goods popup and the
 * info refresh that follow. The fixture's random source picks the sector, while the reply helpers
 * build the info and goods bodies each test registers per path. Tests read requests back by path
 * to check bodies, counts and order.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

#include "platform/foundation/WallClock.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/StoreScreens.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/pavilion/PrizeProbabilityDialog.h"
#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "sdk/pavilion/SuperTurntable.h"
#include "sdk/pavilion/WelfareTurntable.h"
#include "tests/sdk/pavilion/PavilionTest.h"
#include "tests/support/Gate.h"
#include "tests/support/PumpUntil.h"

namespace {

using platform::JsonValue;
using vesko::test::json;
using vesko::test::PavilionTest;
using vesko::test::UiDriver;

constexpr double kPi = std::numbers::pi;
// These are the exact paths the fake server is given replies for and that requestsTo, lastBody and
// paths report.
constexpr const char* kWelfareInfo = "/v1/game/welfareTurntableActInfo";
constexpr const char* kWelfarePlay = "/v1/game/welfareTurntablePlay";
constexpr const char* kSuperInfo = "/v1/game/superTurntableActInfo";
constexpr const char* kSuperPlay = "/v1/game/superTurntablePlay";
constexpr const char* kChestClaim = "/v1/game/reveiveSuperCumulativeReward";

// Each prize gets its own icon URL, so icons->calls can count fetches per prize.
std::string iconUrl(int i)
{
    return "https://icons.test/prize" + std::to_string(i) + ".png";
}

std::string prizeList(int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ",";
        // Prize i is named 奖品i, has probability (i+1)% as a string and goods_id i. A comma goes
        // before every entry except the first.
        out += R"({"goods_name":"奖品)" + std::to_string(i) + R"(","icon":")" + iconUrl(i)
            + R"(","probability":")" + std::to_string(i + 1) + R"(%","goods_id":)" + std::to_string(i) + "}";
    }
    return out + "]";
}

// An info reply of either wheel; the chest's counts are read in portrait only.
std::string info(int draws, int prizes, const std::string& extra = "")
{
    // activity_id is sent as the string "77" and read back by activityId() as 77. extra is spliced
    // inside data, so it must start with a comma. The two win_list titles become the win-list
    // label text.
    return R"({"code":1,"msg":"ok","data":{"activity_id":"77","turntable_num":)" + std::to_string(draws)
        + R"(,"prop_list":)" + prizeList(prizes)
        + R"(,"win_list":[{"title":"甲抽中金币"},{"title":"乙抽中钻石"}])" + extra + "}}";
}

std::string goods(const std::string& name, const std::string& count)
{
    // Unlike info, code here is the string "1". The single goods entry gives the name and count
    // that tests look for in the popup.
    return R"({"code":"1","msg":"ok","data":{"goodslist":[{"goods_name":")" + name + R"(","goods_num":")"
        + count + R"(","icon":"https://icons.test/goods.png"}]}})";
}

// Where a point of a sector view lies on the disc, as the user sees it.
platform::Point onDisc(const platform::View& view, platform::Point inView)
{
    return view.layer().toSuperlayer(inView);
}

// The middle of a view on the screen.
platform::Point middleOf(const platform::View& view)
{
    // These are window coordinates, so tapAt on the result lands on the view's centre.
    platform::Rect frame = UiDriver::frameInWindow(view);
    return { frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 };
}

class TurntablesTest : public PavilionTest {
protected:
    void SetUp() override
    {
        PavilionTest::SetUp();
        // All ten icon URLs are served, which covers the ten-prize list used in landscape.
        for (int i = 0; i < 10; ++i)
            icons->serve(iconUrl(i));
        // Every draw bumps draws and returns nextRandom. The old source is kept so TearDown can
        // restore it.
        m_previousRandom = platform::setRandomSource([this] {
            ++draws;
            return nextRandom;
        });
        // Toasts are cleared so each test counts only its own.
        platform::clearToasts();
        // Default play replies: welfare pays 金币 ×100 and super pays 钻石 ×8, and tests find these
        // texts on screen.
        reply(kWelfarePlay, goods("金币", "100"));
        reply(kSuperPlay, goods("钻石", "8"));
    }

    void TearDown() override
    {
        // The random source is restored before the base fixture tears down.
        platform::setRandomSource(m_previousRandom);
        platform::clearToasts();
        PavilionTest::TearDown();
    }

    // The popup over the pavilion, with the goods it shows.
    std::shared_ptr<RewardPopup> popup(const platform::ViewController& screen) const
    {
        // The result is null when nothing, or something other than a RewardPopup, is presented, so
        // tests can assert on it.
        return std::dynamic_pointer_cast<RewardPopup>(screen.presentedViewController());
    }

    static double spinAt(const platform::View& disc)
    {
        // The presentation value is the rotation as currently animated, so it follows the spin
        // mid-flight rather than jumping to the end.
        return disc.layer().presentationValue("transform.rotation");
    }

    // The default of 10 draws sector 1, so a spin ends at 45°.
    uint32_t nextRandom { 10 };
    int draws { 0 };

private:
    std::function<uint32_t()> m_previousRandom;
};

TEST_F(TurntablesTest, WelfareWheelSpinsThreeSecondsThenPlaysIntoThePopup)
{
    reply(kWelfareInfo, info(3, 8));
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    // Opening the pavilion fetches no welfare info; that waits for the tab tap.
    EXPECT_EQ(v.flzp.ysbj_key_num_label->text(), "0");
    EXPECT_TRUE(requestsTo(kWelfareInfo).empty());
    ASSERT_TRUE(ui.tap(v.zyg_flzp));
    settle();
    ui.settle();

    // The welfare info request carries acttype 4, and the super wheel's carries 12.
    EXPECT_EQ(lastBody(kWelfareInfo), json(R"({"acttype":4,"server_id":"s1"})"));
    EXPECT_EQ(v.flzp.ysbj_key_num_label->text(), "3");
    EXPECT_EQ(v.flzp.hjxx_label->text(), "甲抽中金币 \n乙抽中钻石 \n");
    auto* welfare = screen->welfareTurntable();
    EXPECT_EQ(welfare->activityId(), 77);
    const auto& sectors = welfare->sectorViews();
    // Eight prizes give sixteen views: prize i's label at index 2i and its icon at 2i+1.
    ASSERT_EQ(sectors.size(), 16u);

    // Sector i points i·45° clockwise from the top: its name stands on the disc's centre and
    // reaches out to the rim, its icon's centre lies 68 points out.
    double H = v.flzp.zp_bg->frame().height();
    platform::Point centre { H / 2, H / 2 };
    for (int i : { 0, 2, 5 }) {
        auto label = std::dynamic_pointer_cast<platform::Label>(sectors[2 * i]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->superview(), v.flzp.bs_d);
        EXPECT_EQ(label->text(), "奖品" + std::to_string(i));
        EXPECT_EQ(label->textColor(), platform::Color::white());
        // The label width is one eighth of the circumference of a disc of diameter H.
        EXPECT_NEAR(label->bounds().width(), kPi * H / 8, 1e-9);
        double angle = i * kPi / 4;
        double reach = 3 * H / 5 + 12;
        // The label's bottom middle, reach points down, maps onto the disc's centre, and its top
        // middle lies reach out along the sector. Screen y grows downward, so the top is at (cx +
        // r·sin θ, cy − r·cos θ). For i = 2, θ is 90°, giving (cx + reach, cy).
        platform::Point foot = onDisc(*label, { label->bounds().width() / 2, reach });
        platform::Point tip = onDisc(*label, { label->bounds().width() / 2, 0 });
        EXPECT_NEAR(foot.x, centre.x, 1e-9);
        EXPECT_NEAR(foot.y, centre.y, 1e-9);
        EXPECT_NEAR(tip.x, centre.x + reach * std::sin(angle), 1e-9) << i;
        EXPECT_NEAR(tip.y, centre.y - reach * std::cos(angle), 1e-9) << i;

        auto icon = std::dynamic_pointer_cast<platform::ImageView>(sectors[2 * i + 1]);
        ASSERT_TRUE(icon && icon->image());
        // The icon's point (20, 20) lies 68 points out along the same sector angle.
        platform::Point middle = onDisc(*icon, { 20, 20 });
        EXPECT_NEAR(middle.x, centre.x + 68 * std::sin(angle), 1e-9) << i;
        EXPECT_NEAR(middle.y, centre.y - 68 * std::cos(angle), 1e-9) << i;
    }

    // Five draws: the disc eases out over three seconds to four turns and 45°.
    ASSERT_TRUE(ui.tap(v.flzp.btn_w));
    EXPECT_TRUE(screen->isAnimation());
    EXPECT_EQ(screen->pay_num(), 5);
    // With nextRandom at 10 the chosen sector is 45°, and the spin starts at once on the tap.
    EXPECT_EQ(screen->circleAngle(), 45);
    const auto* spin = v.flzp.bs_d->layer().animationForKey(ResourcePavilion::kWelfareSpinKey);
    ASSERT_TRUE(spin);
    double end = *spin->toValue;
    EXPECT_NEAR(end, 25.91814, 1e-5);
    // At time zero the presentation rotation is still 0.
    EXPECT_EQ(spinAt(*v.flzp.bs_d), 0);
    ui.advance(1.5);
    // Halfway through in time, the disc has turned the eased fraction of the way, and with
    // ease-out that is more than half.
    EXPECT_NEAR(
        spinAt(*v.flzp.bs_d), end * platform::applyTiming(platform::TimingFunction::EaseOut, 0.5), 1e-9);
    EXPECT_GT(spinAt(*v.flzp.bs_d), end / 2);

    // A tap during the spin changes nothing: no second spin, the running one keeps its draws.
    ASSERT_TRUE(ui.tap(v.flzp.btn_o));
    EXPECT_EQ(screen->pay_num(), 5);
    EXPECT_EQ(draws, 1);
    // At 2.9 s no play has been sent and the disc has not yet arrived.
    ui.advance(1.4);
    settle();
    EXPECT_TRUE(requestsTo(kWelfarePlay).empty());
    EXPECT_LT(spinAt(*v.flzp.bs_d), end);

    // At exactly 3 s the animation is over and the disc sits at its end angle. Only then is the
    // play sent.
    ui.advance(0.1);
    EXPECT_FALSE(screen->isAnimation());
    EXPECT_DOUBLE_EQ(spinAt(*v.flzp.bs_d), end);
    settle();
    ASSERT_EQ(requestsTo(kWelfarePlay).size(), 1u);
    // Every value goes out as a string, activity_id and play_num included, together with the
    // server and role fields.
    EXPECT_EQ(lastBody(kWelfarePlay),
        json(
            R"({"server_id":"s1","activity_id":"77","play_num":"5","server_name":"一服","role_id":"r7",)"
            R"("role_name":"hero","role_balance":"10","role_level":"30","vip_level":"2","party_name":"guild"})"));

    // The goods show over the pavilion; the wheel is asked for twice, and still has one set
    // of sectors whose icons were fetched once.
    auto shown = popup(*screen);
    ASSERT_TRUE(std::dynamic_pointer_cast<PopDialog>(shown));
    EXPECT_EQ(shown->type(), 2);
    // The popup shows the goods list that the pavilion stored from the play reply.
    EXPECT_EQ(shown->ItemdataArray(), screen->zpDateArray());
    ui.settle();
    EXPECT_TRUE(ui.findByText("金币"));
    EXPECT_TRUE(ui.findByText("100"));
    // Three welfare info requests: one from the tab tap and two after the play. The refreshed
    // layout still holds sixteen sector views, and none of the eight icons was fetched a second
    // time.
    EXPECT_EQ(requestsTo(kWelfareInfo).size(), 3u);
    EXPECT_EQ(welfare->sectorViews().size(), 16u);
    EXPECT_EQ(v.flzp.bs_d->subviews().size(), 16u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(icons->calls(iconUrl(i)), 1) << i;
    // The disc rests at its sector until the next spin, which starts from there.
    ui.advance(10);
    EXPECT_DOUBLE_EQ(spinAt(*v.flzp.bs_d), end);
}

TEST_F(TurntablesTest, DrawButtonsCheckTheDrawsLeftByOrientation)
{
    enum class Refusal { None, Alert, Toast };
    struct Case {
        bool landscape;
        pavilion::WheelKind wheel;
        int drawsLeft;
        int draws;
        Refusal refusal;
    };
    using pavilion::WheelKind;
    // In portrait, the welfare wheel refuses with an alert only when no draws are left, even if
    // five are asked with three left. The super wheel never refuses. In landscape, both wheels
    // refuse with a toast whenever fewer draws are left than asked, for example four left with
    // five asked.
    const Case cases[] = {
        { false, WheelKind::Welfare, 0, 1, Refusal::Alert },
        { false, WheelKind::Welfare, 3, 5, Refusal::None },
        { false, WheelKind::Super, 0, 5, Refusal::None },
        { true, WheelKind::Welfare, 3, 5, Refusal::Toast },
        { true, WheelKind::Welfare, 1, 1, Refusal::None },
        { true, WheelKind::Super, 4, 5, Refusal::Toast },
        { true, WheelKind::Super, 0, 1, Refusal::Toast },
        { true, WheelKind::Super, 5, 5, Refusal::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.landscape ? "landscape " : "portrait ")
                                        << (c.wheel == WheelKind::Welfare ? "welfare " : "super ")
                                        << c.drawsLeft << " left, " << c.draws << " asked");
        bool welfare = c.wheel == WheelKind::Welfare;
        reply(welfare ? kWelfareInfo : kSuperInfo, info(c.drawsLeft, 8));
        useScreen(375, 667, c.landscape);
        game = nullptr;
        platform::clearToasts();
        // Requests pile up across cases, so the play count is taken before each press.
        size_t plays = requestsTo(welfare ? kWelfarePlay : kSuperPlay).size();

        std::shared_ptr<PavilionScreen> screen;
        std::function<void()> press;
        if (c.landscape) {
            auto landscape = open<ResourcePavilionView>();
            screen = landscape;
            // The tab is opened through its handler directly; d_lc and w_lc are the one-draw and
            // five-draw buttons.
            welfare ? landscape->FlzpBtn_onclick() : landscape->CjzpBtn_onclick();
            const auto& t = welfare ? landscape->views().flzp : landscape->views().cjzp;
            auto button = c.draws == 1 ? t.d_lc : t.w_lc;
            press = [this, button] { ASSERT_TRUE(ui.tap(button)); };
        } else {
            auto portrait = open<ResourcePavilion>();
            screen = portrait;
            welfare ? portrait->flzpBtnOnclick() : portrait->cjzpBtnOnclick();
            const auto& t = welfare ? portrait->views().flzp : portrait->views().cjzp;
            // In portrait, btn_o draws once and btn_w draws five times.
            auto button = c.draws == 1 ? t.btn_o : t.btn_w;
            press = [this, button] { ASSERT_TRUE(ui.tap(button)); };
        }
        settle();
        ui.settle();
        press();
        // The draws are taken before the check, also when it refuses.
        EXPECT_EQ(screen->pay_num(), c.draws);
        EXPECT_EQ(screen->isAnimation(), c.refusal == Refusal::None);

        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
        EXPECT_EQ(alert != nullptr, c.refusal == Refusal::Alert);
        if (alert) {
            EXPECT_EQ(alert->title(), "提示");
            EXPECT_EQ(alert->message(), "当前抽奖次数不足");
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), "取消");
            EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::Default);
            EXPECT_TRUE(alert->pressAction("取消"));
        }
        const auto& toasts = platform::shownToasts();
        EXPECT_EQ(toasts.size(), c.refusal == Refusal::Toast ? 1u : 0u);
        if (!toasts.empty()) {
            EXPECT_EQ(toasts[0].text, "抽奖次数不足！");
            EXPECT_EQ(toasts[0].duration, 1);
        }

        // Three seconds is one full spin. A play follows only when nothing refused, and play_num
        // is sent as a string.
        ui.advance(3);
        settle();
        auto sent = requestsTo(welfare ? kWelfarePlay : kSuperPlay);
        ASSERT_EQ(sent.size(), plays + (c.refusal == Refusal::None ? 1 : 0));
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(json(sent.back().body)["play_num"], JsonValue(std::to_string(c.draws)));
        }
        // choseImage closes the pavilion, so the next case opens a fresh one.
        screen->choseImage();
        settle();
    }
}

TEST_F(TurntablesTest, SuperChestFillsWithPlaysAndPaysOutWhenFull)
{
    // total_played_num arrives as a string here; the label shows target, then played.
    reply(kSuperInfo, info(0, 8, R"(,"current_target_num":10,"total_played_num":"3")"));
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.zyg_cjzp));
    settle();
    ui.settle();
    EXPECT_EQ(lastBody(kSuperInfo), json(R"({"acttype":12,"server_id":"s1"})"));
    EXPECT_EQ(v.cjzp_bx_label->text(), "10 / 3");
    // The bar's y is the offset chestBarOffset gives for 10 and 3, 112, and the bar is 160 tall.
    // The badge stays hidden while the chest is short of its target.
    EXPECT_EQ(v.cjzp_jdt->frame(), platform::Rect(2, 112, 11, 160));
    EXPECT_TRUE(v.cjzp_bx_hd->isHidden());
    EXPECT_EQ(v.cjzp.ysbj_key_num_label->text(), "0");
    EXPECT_EQ(screen->superTurntable()->sectorViews().size(), 16u);

    // Not full: the chest says so and asks nothing.
    ASSERT_TRUE(ui.tap(v.cjzp_bx_img));
    ASSERT_EQ(platform::shownToasts().size(), 1u);
    EXPECT_EQ(platform::shownToasts()[0].text, "宝箱能量未满");
    EXPECT_EQ(platform::shownToasts()[0].duration, 1);
    settle();
    EXPECT_TRUE(requestsTo(kChestClaim).empty());

    // A portrait super draw asks the server whatever the count; one refresh follows the play.
    nextRandom = 79;
    ASSERT_TRUE(ui.tap(v.cjzp.btn_o));
    EXPECT_EQ(screen->circleAngle(), 315);
    ASSERT_TRUE(v.cjzp.bs_d->layer().animationForKey(ResourcePavilion::kSuperSpinKey));
    EXPECT_FALSE(v.flzp.bs_d->layer().animationForKey(ResourcePavilion::kWelfareSpinKey));
    // The reply is swapped before the spin ends, so the refresh after the play reads 7 of 7.
    reply(kSuperInfo, info(0, 8, R"(,"current_target_num":7,"total_played_num":7)"));
    ui.advance(3);
    settle();
    EXPECT_EQ(json(server.lastRequest(kSuperPlay)->body)["play_num"], JsonValue("1"));
    ASSERT_TRUE(popup(*screen));
    EXPECT_EQ(popup(*screen)->ItemdataArray()[0]["goods_name"], JsonValue("钻石"));
    // Two super info requests: the tab tap and one refresh after the play.
    EXPECT_EQ(requestsTo(kSuperInfo).size(), 2u);
    // This closes the popup, leaving the pavilion with the refreshed chest.
    popup(*screen)->chose_item_Image();

    // The refresh reached the target: the bar is full and the chest pays out on a tap.
    EXPECT_EQ(v.cjzp_bx_label->text(), "7 / 7");
    // At the target the bar's offset is 0 and the badge shows.
    EXPECT_EQ(v.cjzp_jdt->frame().y(), 0);
    EXPECT_FALSE(v.cjzp_bx_hd->isHidden());
    // These replies are set up before the tap: the claim pays 宝箱礼包, and the refresh after it
    // raises the target to 14.
    reply(kChestClaim, goods("宝箱礼包", "1"));
    reply(kSuperInfo, info(0, 8, R"(,"current_target_num":14,"total_played_num":7)"));
    ASSERT_TRUE(ui.tap(v.cjzp_bx_img));
    settle();
    JsonValue claim = lastBody(kChestClaim);
    // The claim sends play_num as the number 1, unlike the play request's string.
    EXPECT_EQ(claim["play_num"], JsonValue(1));
    EXPECT_EQ(claim["activity_id"], JsonValue("77"));
    EXPECT_EQ(claim["role_name"], JsonValue("hero"));
    EXPECT_FALSE(claim.contains("chl_uid"));
    ASSERT_TRUE(popup(*screen));
    EXPECT_EQ(popup(*screen)->type(), 2);
    EXPECT_EQ(popup(*screen)->ItemdataArray()[0]["goods_name"], JsonValue("宝箱礼包"));
    // The popup's refresh of the open tab, then the chest's own.
    EXPECT_EQ(requestsTo(kSuperInfo).size(), 4u);
    EXPECT_EQ(v.cjzp_bx_label->text(), "14 / 7");
    // With 7 of 14 played the offset is 83, and the badge hides again.
    EXPECT_EQ(v.cjzp_jdt->frame().y(), 83);
    EXPECT_TRUE(v.cjzp_bx_hd->isHidden());
}

// The wheel that turned plays when its spin ends, even after a switch to the other wheel's tab,
// and the pavilion refreshes the tab that is open.
TEST_F(TurntablesTest, ATabSwitchDuringASpinPlaysTheWheelThatTurned)
{
    // The wheels get different draw counts, so the label shows which wheel's info reached it.
    reply(kWelfareInfo, info(2, 8));
    reply(kSuperInfo, info(9, 8));
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.zyg_flzp));
    settle();
    ASSERT_TRUE(ui.tap(v.flzp.btn_o));
    ui.advance(1);
    // The tab is switched one second into the welfare spin.
    ASSERT_TRUE(ui.tap(v.zyg_cjzp));
    settle();
    EXPECT_EQ(screen->itemCrity(), 3);
    // Hidden, the welfare disc still turns, and the super buttons wait for it.
    EXPECT_GT(spinAt(*v.flzp.bs_d), 0);
    // While the welfare disc turns, the super five-draw tap neither starts a spin nor changes
    // pay_num from 1.
    ASSERT_TRUE(ui.tap(v.cjzp.btn_w));
    EXPECT_EQ(screen->pay_num(), 1);
    // Two more seconds make three in all, so the welfare spin ends.
    ui.advance(2);
    settle();

    // Only the welfare wheel plays, with one draw, and its goods fill the popup.
    EXPECT_EQ(requestsTo(kWelfarePlay).size(), 1u);
    EXPECT_TRUE(requestsTo(kSuperPlay).empty());
    EXPECT_EQ(json(server.lastRequest(kWelfarePlay)->body)["play_num"], JsonValue("1"));
    ASSERT_TRUE(popup(*screen));
    EXPECT_EQ(popup(*screen)->ItemdataArray()[0]["goods_name"], JsonValue("金币"));
    // Each wheel's info was asked for twice. The open tab's label holds the super wheel's nine
    // draws.
    EXPECT_EQ(requestsTo(kSuperInfo).size(), 2u);
    EXPECT_EQ(requestsTo(kWelfareInfo).size(), 2u);
    EXPECT_EQ(v.cjzp.ysbj_key_num_label->text(), "9");
}

TEST_F(TurntablesTest, ClosingThePavilionDropsTheSpinAndLaterReplies)
{
    reply(kWelfareInfo, info(2, 8));
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    // The tab handler is called directly here, without a tap.
    screen->flzpBtnOnclick();
    settle();

    // Closed during the spin: the disc stops and nothing plays.
    ASSERT_TRUE(ui.tap(v.flzp.btn_o));
    ui.advance(1);
    // Going back mid-spin closes the pavilion and removes the spin animation at once.
    ASSERT_TRUE(ui.tap(v.zyg_back_Image));
    EXPECT_FALSE(pavilionShown());
    EXPECT_FALSE(screen->isAnimation());
    EXPECT_FALSE(v.flzp.bs_d->layer().animationForKey(ResourcePavilion::kWelfareSpinKey));
    // Five seconds is well past the spin's end, yet no play goes out.
    ui.advance(5);
    settle();
    EXPECT_TRUE(requestsTo(kWelfarePlay).empty());

    // Closed while the play's reply is on its way: no popup, no refresh.
    screen = open<ResourcePavilion>();
    settle();
    screen->flzpBtnOnclick();
    settle();
    // Info requests are counted here, so no refresh after the held play can slip by.
    size_t infos = requestsTo(kWelfareInfo).size();
    // The play's reply is held at the server until the pavilion has closed: on a busy machine
    // it could otherwise arrive while the clock moves.
    auto held = std::make_shared<vesko::test::Gate>();
    // The gate opens on scope exit, so a failing ASSERT cannot leave the server's handler blocked.
    struct Release {
        std::shared_ptr<vesko::test::Gate> gate;
        ~Release() { gate->open(); }
    } release { held };
    // The play handler waits on the gate before replying.
    server.setHandler(kWelfarePlay, [held](const vesko::test::FakeMakerServer::Request&) {
        held->wait();
        return vesko::test::FakeMakerServer::json(goods("金币", "100"));
    });
    screen->Flzp_o_onclick();
    ui.advance(3);
    // This waits until the server has received the play request, so the request is known to be in
    // flight.
    ASSERT_TRUE(
        vesko::test::pumpUntil([&] { return requestsTo(kWelfarePlay).size() == 1; }, [&] { ui.settle(); }));
    // The pavilion closes first, and only then is the reply released.
    screen->choseImage();
    held->open();
    settle();
    EXPECT_EQ(requestsTo(kWelfarePlay).size(), 1u);
    EXPECT_FALSE(pavilionShown());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(requestsTo(kWelfareInfo).size(), infos);
    // A null list shows that the late reply was not stored.
    EXPECT_TRUE(screen->zpDateArray().isNull());

    // Closed from the probability dialog during a spin: its end plays nothing either.
    screen = open<ResourcePavilion>();
    settle();
    screen->flzpBtnOnclick();
    settle();
    screen->Flzp_o_onclick();
    ui.advance(1);
    // The probability dialog opens one second into a new spin, and its tap closes the pavilion
    // too.
    screen->flzp_wenhao();
    auto dialog = std::dynamic_pointer_cast<PizViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    dialog->tapGesture();
    EXPECT_FALSE(pavilionShown());
    ui.advance(2);
    settle();
    EXPECT_FALSE(screen->isAnimation());
    // The only play is still the one from the previous part.
    EXPECT_EQ(requestsTo(kWelfarePlay).size(), 1u);
}

// A refused reply leaves the wheel as it was and shows nothing.
TEST_F(TurntablesTest, RefusedRepliesChangeNothing)
{
    // Code 0 refuses the reply, so its nine draws and its prize are never applied.
    reply(
        kWelfareInfo, R"({"code":0,"msg":"no","data":{"turntable_num":9,"prop_list":[{"goods_name":"x"}]}})");
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    screen->flzpBtnOnclick();
    settle();
    EXPECT_EQ(v.flzp.ysbj_key_num_label->text(), "0");
    EXPECT_TRUE(screen->welfareTurntable()->sectorViews().empty());

    reply(kWelfareInfo, info(1, 8));
    // A play reply with code "0" is refused.
    reply(kWelfarePlay, R"({"code":"0","msg":"次数不足","data":{"goodslist":[{"goods_name":"金币"}]}})");
    screen->flzpBtnOnclick();
    settle();
    screen->Flzp_o_onclick();
    ui.advance(3);
    settle();
    // The play was sent but brought no popup and stored nothing. Two info requests means no
    // refresh followed the refused play.
    EXPECT_EQ(requestsTo(kWelfarePlay).size(), 1u);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->zpDateArray().isNull());
    EXPECT_EQ(requestsTo(kWelfareInfo).size(), 2u);
    // The disc still rests at the end of the 45° spin.
    EXPECT_DOUBLE_EQ(spinAt(*v.flzp.bs_d), *pavilion::spinAnimation(45).toValue);
}

// The landscape wheels: fewer than eight prizes fill only their sectors, a longer list shows
// its first eight, and refreshes replace the sectors rather than pile them up.
TEST_F(TurntablesTest, LandscapeWheelsLayOutWhatTheListHolds)
{
    useScreen(375, 667, true);
    // Three prizes give six views, so index 4 is the label of prize 2.
    reply(kWelfareInfo, info(5, 3));
    auto screen = open<ResourcePavilionView>();
    settle();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.FlzpBtn));
    settle();
    ui.settle();
    const auto& welfare = *screen->welfareTurntable();
    ASSERT_EQ(welfare.sectorViews().size(), 6u);
    EXPECT_EQ(v.flzp.bs_d->subviews().size(), 6u);
    auto label = std::dynamic_pointer_cast<platform::Label>(welfare.sectorViews()[4]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "奖品2");
    // Landscape labels are brown rather than portrait's white, and their anchor sits at 0.97 of
    // the height.
    EXPECT_EQ(label->textColor(), platform::Color::rgb255(132, 53, 21));
    EXPECT_EQ(label->layer().anchorPoint(), (platform::Point { 0.5, 0.97 }));
    double H = v.flzp.zp_bg->frame().height();
    EXPECT_EQ(H, 280);
    // Index 5 is prize 2's icon, at 90°, so its middle lies 60 points right of the centre.
    platform::Point middle = onDisc(*welfare.sectorViews()[5], { 20, 20 });
    EXPECT_NEAR(middle.x, H / 2 + 60, 1e-9);
    EXPECT_NEAR(middle.y, H / 2, 1e-9);

    // Prizes laid out while a layout pass is still due (a reply before the first pass) go onto
    // the wheel at its laid-out size.
    v.flzp.zp_bg->setFrame({ 0, 0, 0, 0 });
    v.flzp.zp_bg->superview()->setNeedsLayout();
    screen->welfareTurntable()->layOutPrizes();
    EXPECT_EQ(v.flzp.zp_bg->frame().height(), 280);
    platform::Size labelSize = welfare.sectorViews()[4]->bounds().size;
    // After layout, each label is π·280/8 wide, about 110 points, and 180 tall.
    EXPECT_DOUBLE_EQ(labelSize.width, std::numbers::pi * 280 / 8);
    EXPECT_DOUBLE_EQ(labelSize.height, 180);

    reply(kWelfareInfo, info(5, 10));
    // Two fetches in a row must still leave one set of sectors.
    screen->getflzpData();
    screen->getflzpData();
    settle();
    // All ten prizes are kept, but only the first eight get sectors, so index 14 is prize 7's
    // label.
    EXPECT_EQ(welfare.prizes().size(), 10u);
    EXPECT_EQ(welfare.sectorViews().size(), 16u);
    EXPECT_EQ(v.flzp.bs_d->subviews().size(), 16u);
    EXPECT_EQ(UiDriver::textOf(*welfare.sectorViews()[14]), "奖品7");
    // Over the whole test, icons 0 to 7 were each fetched once, the three laid out earlier
    // included, and icons 8 and 9 never.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(icons->calls(iconUrl(i)), i < 8 ? 1 : 0) << i;

    // The question mark lists every prize, the ones off the wheel too.
    ASSERT_TRUE(ui.tap(v.flzp.gz));
    auto dialog = std::dynamic_pointer_cast<PizViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    // The dialog's text matches listText for the full ten-prize list.
    EXPECT_EQ(dialog->piz_info()->text(), PizViewController::listText(json(prizeList(10))));
    dialog->tapGesture();
    EXPECT_FALSE(pavilionShown());
}

TEST_F(TurntablesTest, LandscapeSuperWheelHasNoChest)
{
    useScreen(375, 667, true);
    // A landscape super info with chest counts still shows no chest label.
    reply(kSuperInfo, info(1, 8, R"(,"current_target_num":10,"total_played_num":3)"));
    auto screen = open<ResourcePavilionView>();
    settle();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.CjzpBtn));
    settle();
    EXPECT_EQ(v.cjzp.ysbj_key_num_label->text(), "1");
    EXPECT_EQ(v.cjzp.hjxx_label->text(), "甲抽中金币 \n乙抽中钻石 \n");
    EXPECT_FALSE(ui.findByText("10 / 3"));
    auto label = screen->superTurntable()->sectorViews()[0];
    // Super sector labels are anchored at 1.02, below their bottom edge.
    EXPECT_EQ(label->layer().anchorPoint(), (platform::Point { 0.5, 1.02 }));
}

// The prize list of the question mark, over everything; a tap anywhere on it goes straight
// back to the game.
TEST_F(TurntablesTest, ProbabilityDialogListsThePrizesAndClosesEverything)
{
    reply(kWelfareInfo,
        R"({"code":1,"data":{"activity_id":1,"turntable_num":1,"prop_list":[{"goods_name":"A","probability":"1%"},{"goods_name":"B","probability":"2%"}]}})");
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    ASSERT_TRUE(ui.tap(v.zyg_flzp));
    settle();
    ui.settle();
    // The wheel's views lie in front of the question mark but take no touches.
    ASSERT_TRUE(ui.tap(v.flzp.wenhao));
    auto dialog = std::dynamic_pointer_cast<PizViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->modalPresentationStyle(), platform::ModalPresentationStyle::OverCurrentContext);
    EXPECT_EQ(dialog->view()->backgroundColor(), platform::Color::black(0.5));
    ui.settle();
    EXPECT_EQ(dialog->piz_title()->text(), "奖品概率公示");
    EXPECT_EQ(dialog->piz_info()->text(), "A       1% \nB       2% \n");
    EXPECT_EQ(dialog->piz_info()->textColor(), platform::Color::rgb255(132, 53, 21));
    // The 350×400 background is centred on the 375×667 screen: (375 − 350) / 2 = 12.5 and (667 −
    // 400) / 2 = 133.5.
    EXPECT_EQ(UiDriver::frameInWindow(*dialog->rootView_bg_img()), platform::Rect(12.5, 133.5, 350, 400));
    EXPECT_EQ(dialog->piz_title()->frame(), platform::Rect(0, 70, 350, 18));
    EXPECT_EQ(dialog->piz_info()->frame(), platform::Rect(0, 90, 350, 200));

    // The labels take no touches of their own: the dialog's tap sees them.
    ASSERT_TRUE(ui.tapAt(middleOf(*dialog->piz_info())));
    EXPECT_FALSE(pavilionShown());
    // The dialog is no longer presented, and the pavilion has closed with it.
    EXPECT_EQ(dialog->presentingViewController(), nullptr);

    // An empty list: the title over no lines.
    reply(kSuperInfo, R"({"code":1,"data":{"prop_list":[]}})");
    screen = open<ResourcePavilion>();
    settle();
    screen->cjzpBtnOnclick();
    settle();
    screen->cjzp_wenhao();
    dialog = std::dynamic_pointer_cast<PizViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->piz_info()->text(), "");
    EXPECT_EQ(dialog->piz_title()->text(), "奖品概率公示");
}

// As the game opens it: the SDK's store entry shows the pavilion, and a player turns both wheels,
// closes each popup, and leaves through the probability dialog.
TEST_F(TurntablesTest, WholePavilionWithBothWheels)
{
    // The store screen is built by variant, landscape or portrait. The factory is cleared right
    // after the call so it does not outlive this test.
    setStoreScreenFactory(StoreScreen::ResourcePavilion,
        [](StoreScreenVariant variant) -> std::shared_ptr<platform::ViewController> {
            if (variant == StoreScreenVariant::Landscape)
                return std::make_shared<ResourcePavilionView>();
            return std::make_shared<ResourcePavilion>();
        });
    reply(kWelfareInfo, info(1, 8));
    reply(kSuperInfo, info(5, 8, R"(,"current_target_num":2,"total_played_num":1)"));
    showGame();
    // The pavilion comes up as the game's presented screen, in its portrait form.
    StatisticsSDKAPI::sharedInstance().doResourcePavilion();
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
    auto screen = std::dynamic_pointer_cast<ResourcePavilion>(game->presentedViewController());
    ASSERT_TRUE(screen);
    settle();
    ui.settle();
    const auto& v = screen->views();

    ASSERT_TRUE(ui.tap(v.zyg_flzp));
    settle();
    ui.settle();
    ASSERT_TRUE(ui.tap(v.flzp.btn_w));
    ui.advance(3);
    settle();
    ui.settle();
    ASSERT_TRUE(ui.findByText("金币"));
    // Tapping the popup's title closes it.
    ASSERT_TRUE(ui.tapAt(middleOf(*popup(*screen)->root_title())));
    EXPECT_FALSE(popup(*screen));

    // The super reply is replaced before its tab opens: four draws left and the chest at its
    // target of 2.
    reply(kSuperInfo, info(4, 8, R"(,"current_target_num":2,"total_played_num":2)"));
    // A draw of 35 gives sector 3, 135°.
    nextRandom = 35;
    ASSERT_TRUE(ui.tap(v.zyg_cjzp));
    settle();
    ui.settle();
    ASSERT_TRUE(ui.tap(v.cjzp.btn_o));
    ui.advance(3);
    settle();
    ui.settle();
    EXPECT_EQ(screen->circleAngle(), 135);
    ASSERT_TRUE(ui.findByText("钻石"));
    ASSERT_TRUE(ui.tapAt(middleOf(*popup(*screen)->root_title())));
    // The chest badge shows, and the label has the four draws left.
    EXPECT_FALSE(v.cjzp_bx_hd->isHidden());
    EXPECT_EQ(v.cjzp.ysbj_key_num_label->text(), "4");

    ASSERT_TRUE(ui.tap(v.cjzp.wenhao));
    ui.settle();
    auto title = ui.findByText("奖品概率公示");
    ASSERT_TRUE(title);
    // Tapping the dialog's title closes the pavilion as well.
    ASSERT_TRUE(ui.tapAt(middleOf(*title)));
    EXPECT_FALSE(pavilionShown());

    // Opening the pavilion first fetches its activity list. Then come welfare info, play and two
    // welfare refreshes, followed by super info, play and one refresh.
    EXPECT_EQ(paths(),
        (std::vector<std::string> { "/v1/game/sourceActList", kWelfareInfo, kWelfarePlay, kWelfareInfo,
            kWelfareInfo, kSuperInfo, kSuperPlay, kSuperInfo }));
}

} // namespace
