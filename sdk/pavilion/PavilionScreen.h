#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/ViewController.h"
#include "sdk/pavilion/TurntableWheel.h"
#include "sdk/pavilion/ZztqCell.h"

namespace platform {
class Window;
} // namespace platform

class RewardPopup;
class SuperTurntable;
class WelfareTurntable;
class ZztqModel;

// What the portrait and the landscape resource pavilion share: the open tab, the resource-gift
// and privilege requests with the state their replies leave, buying and claiming, the reward
// popup and closing. Each orientation builds its own views and shows the replies in them.
//
// Replies come back on the main thread, possibly after the screen has closed or switched tabs:
// they reach the screen only while it exists, and each fills only the views of its own tab.
// Nothing the screen starts outlives it: its timers and the privilege rows' countdowns stop
// when it closes, when a purchase hands over to the payment, and when it is destroyed.
//
// The two turntables share one spin: while either wheel turns, no draw starts another. A spin
// plays the wheel that turned when it ends, whichever tab is open by then; closing the
// pavilion removes it without a play, and the turntables' replies that arrive after closing
// are dropped.
class PavilionScreen : public platform::ViewController,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate,
                       public platform::CollectionViewDataSource,
                       public platform::CollectionViewDelegate,
                       public ZztqCellDelegate {
public:
    ~PavilionScreen() override;

    // The open tab: 1 resource gifts, 2 welfare turntable, 3 super turntable, 4 privileges.
    int32_t itemCrity() const { return m_itemCrity; }

    // Resource gifts.
    void getZygData();
    void getZygInfoData(const platform::JsonValue& activityId, int indes);
    void zyglqOnclick();
    void receiveSourceGift();

    // The welfare turntable (tab 2).
    void getflzpData();
    void setFlzp();
    void Flzp_o_onclick();
    void Flzp_w_onclick();
    void welfareTurntablePlay(int32_t draws);
    void flzp_wenhao();
    // The super turntable (tab 3).
    void getCjzpData();
    void setcjzp();
    void superTurntablePlay(int32_t draws);
    void cjzp_wenhao();

    // Spins a wheel (1 welfare, 2 super; any other value turns nothing) to a random sector,
    // unless a spin runs. `draws` is what the spin's play will ask for.
    void getTurntable(int32_t draws, int32_t clicktype);
    int32_t pay_num() const { return m_pay_num; }
    void setPay_num(int32_t draws) { m_pay_num = draws; }
    // The angle, in degrees, of the sector the last spin stopped on.
    int32_t circleAngle() const { return m_circleAngle; }
    bool isAnimation() const { return m_isAnimation; }
    static constexpr const char* kWelfareSpinKey = "rotationAnimation";
    static constexpr const char* kSuperSpinKey = "rotationAnimation2";

    WelfareTurntable* welfareTurntable() const { return m_welfare.get(); }
    SuperTurntable* superTurntable() const { return m_super.get(); }
    pavilion::TurntableWheel* wheel(pavilion::WheelKind kind) const;
    // Opens the prize-probability dialog over everything, with a turntable's prizes.
    void showPrizeProbabilities(const platform::JsonValue& prizes, bool logTap);
    // Too few draws for a draw button: the orientation says so its own way.
    virtual void refuseDraw() = 0;
    // Whether the pavilion is presented (it is closed once it no longer is).
    bool isShown() const { return presentingViewController() != nullptr; }
    // Whether the pavilion was shown and has gone since, by whatever way it left (its close
    // control, a payment, the probability dialog, the game): its timers have stopped and
    // replies that come later change nothing.
    bool isClosed() const { return m_closed; }
    void viewDidDisappear(bool animated) override;

    // Sponsorship privileges.
    void getzztqData();
    void zztqItemImageClick(const std::shared_ptr<ZztqModel>& model) override;
    void ReceivePrivilegeGif(const platform::JsonValue& activityId);

    // Shows the goods just received (type 1: the last claim's, else the last play's) in the
    // reward popup, then refreshes the open tab.
    void toPop(int32_t type);
    // Closes the pavilion and everything presented over it.
    void choseImage();

    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    const platform::JsonValue& zygleftDataArray() const { return m_zygleftDataArray; }
    const platform::JsonValue& zygleftDataInfoArray() const { return m_zygleftDataInfoArray; }
    const platform::JsonValue& zygDic() const { return m_zygDic; }
    const std::string& zygxq_activity_id() const { return m_zygxq_activity_id; }
    const std::string& zygxq_goods_id() const { return m_zygxq_goods_id; }
    const std::string& zygxq_amount() const { return m_zygxq_amount; }
    const platform::JsonValue& listdata() const { return m_listdata; }
    const platform::JsonValue& mZztqDateArray() const { return m_mZztqDateArray; }
    const platform::JsonValue& PopgiftDateArray() const { return m_PopgiftDateArray; }
    const platform::JsonValue& zpDateArray() const { return m_zpDateArray; }
    void setZpDateArray(platform::JsonValue goods) { m_zpDateArray = std::move(goods); }
    // The privilege row configured last.
    std::shared_ptr<ZztqCell> zztqcell() const { return m_zztqcell.lock(); }
    // Whether any countdown of the screen or of its privilege rows is running.
    virtual bool hasRunningCountdown() const;

protected:
    PavilionScreen();

    // The orientation hands over its turntables once it has built their views.
    void setTurntables(std::unique_ptr<WelfareTurntable> welfare, std::unique_ptr<SuperTurntable> super);

    // The orientation's handling of a successful list or detail reply of the resource gifts.
    virtual void didReceiveZygList(const platform::JsonValue& data) = 0;
    virtual void didReceiveZygInfo(const platform::JsonValue& activityId, const platform::JsonValue& data)
        = 0;
    // The orientation's reward popup, not yet shown.
    virtual std::shared_ptr<RewardPopup> makeRewardPopup() const = 0;
    virtual std::shared_ptr<platform::TableView> privilegesTable() const = 0;
    // The landscape screen sizes each privilege row to its table.
    virtual void constrainPrivilegeRow(ZztqCell& row) { }
    // Stops the screen's own timers (the privilege rows' stop with them).
    virtual void stopCountdowns();

    // Takes the application's last window, the view argument of every request.
    void takeLastWindow();
    void setItemCrity(int32_t tab) { m_itemCrity = tab; }

    // The privileges table's answers.
    int privilegeRowCount() const;
    std::shared_ptr<platform::TableViewCell> privilegeRow(
        platform::TableView& table, const platform::IndexPath& path);
    static constexpr double kPrivilegeRowHeight = 140;

    // After the gift order hands over to the channel's payment: the pavilion closes.
    void payAndClose(const platform::JsonValue& orderReply);
    // The first controller of the presentation chain dismisses everything above it.
    void dismissWholeChain();

    // The goods id and the amount of an order for the gift's main item: the id in decimal, the
    // price with three decimals (30 gives 30.000, 100000.01 gives 100000.010).
    void takeOrderValues(const platform::JsonValue& mainItem);

    std::weak_ptr<PavilionScreen> weakScreen();
    // Stops the privilege rows' countdowns (when their tab is left).
    void stopPrivilegeCountdowns();
    // Sends a request; `handle` gets the reply later, only while the screen exists and has
    // not closed.
    void post(std::string_view path, const platform::JsonValue& parameters,
        std::function<void(PavilionScreen&, const platform::JsonValue& reply)> handle,
        std::function<void()> failed = {});

    platform::JsonValue m_zygleftDataArray;
    platform::JsonValue m_zygleftDataInfoArray;
    platform::JsonValue m_zygDic;
    std::string m_zygxq_activity_id;
    std::string m_zygxq_goods_id;
    std::string m_zygxq_amount;

private:
    friend class pavilion::TurntableWheel;

    void animationDidStop(uint64_t spin, bool finished);
    // Removes a running spin without its play.
    void cancelSpin();

    // Held weakly: the window's root controller presents this screen.
    std::weak_ptr<platform::Window> m_window;
    int32_t m_itemCrity { 1 };
    bool m_closed { false };
    platform::JsonValue m_listdata;
    platform::JsonValue m_mZztqDateArray;
    platform::JsonValue m_PopgiftDateArray;
    platform::JsonValue m_zpDateArray;
    std::weak_ptr<ZztqCell> m_zztqcell;
    // Every privilege row the screen configured, so that their countdowns stop with it.
    std::vector<std::weak_ptr<ZztqCell>> m_rows;

    std::unique_ptr<WelfareTurntable> m_welfare;
    std::unique_ptr<SuperTurntable> m_super;
    int32_t m_pay_num { 0 };
    int32_t m_circleAngle { 0 };
    bool m_isAnimation { false };
    // The running spin (0 for none) and the wheel it turns.
    uint64_t m_spin { 0 };
    uint64_t m_lastSpin { 0 };
    pavilion::WheelKind m_spinningWheel { pavilion::WheelKind::Welfare };
};
