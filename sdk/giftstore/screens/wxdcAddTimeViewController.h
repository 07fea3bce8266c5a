#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/giftstore/records/GiftModels.h"

class timer;
class WxscLinkCell;

// Told when a ladder row's button is tapped, with the row's tier value (not its row number).
class WxscLinkDelegate {
public:
    virtual ~WxscLinkDelegate() = default;
    virtual void wxscLinkCell(WxscLinkCell& cell, long index) = 0;
};

// One tier of the ladder: its title and a state button (claimed, not reached, or claimable).
class WxscLinkCell : public platform::TableViewCell {
public:
    explicit WxscLinkCell(std::string reuseIdentifier = {});

    const std::shared_ptr<WxscAddLinkModel>& Mdate() const { return m_Mdate; }
    void setMdate(std::shared_ptr<WxscAddLinkModel> model);
    std::shared_ptr<WxscLinkDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WxscLinkDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<platform::View>& root_View() const { return m_root_View; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title_label; }
    const std::shared_ptr<platform::Button>& onlistutic() const { return m_onlistutic; }
    int32_t val() const { return m_val; }

    void addonlickBtnOnclick();

private:
    std::shared_ptr<WxscAddLinkModel> m_Mdate;
    std::weak_ptr<WxscLinkDelegate> m_delegate;
    std::shared_ptr<platform::View> m_root_View;
    std::shared_ptr<platform::Label> m_title_label;
    std::shared_ptr<platform::Button> m_onlistutic;
    int32_t m_val = 0;
};

// The infinite-recharge reward ladder: two tabs, rewards for time online ("在线获得", tab 1,
// the start) and for the amount recharged ("充值获得", tab 2), each listing its tiers; one tier
// is claimed with its button, every claimable tier of the tab with "一键领取". A successful
// claim reloads the tab and posts "wxscNotificationname" with "wxdc" for the store.
//
// Replies are applied only while the dialog shows and only to the tab they were asked for; a
// claim sends its value under the key of the tab whose rows are shown. Set `activity_id` before
// the view loads.
class wxdcAddTimeViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public WxscLinkDelegate {
public:
    static constexpr const char* kCellIdentifier = "mWXLIll";
    static constexpr const char* kNotificationName = "wxscNotificationname";
    static constexpr const char* kNotificationObject = "wxdc";
    static constexpr const char* kOnlineTimePath = "/v1/game/infinitepayactivityonlinetime?";
    static constexpr const char* kCumulativeAmountPath = "/v1/game/infinitepayactivitycumulativeamount?";
    static constexpr const char* kAddClickPath = "/v1/game/addinfinitepayactivityclick?";
    static constexpr const char* kAddAllClickPath = "/v1/game/addallinfinitepayactivityclick?";

    wxdcAddTimeViewController();

    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_root_back_img; }
    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    const std::shared_ptr<platform::Label>& title_zxhd_label() const { return m_title_zxhd_label; }
    const std::shared_ptr<platform::Label>& title_czgd_label() const { return m_title_czgd_label; }
    const std::shared_ptr<platform::View>& title_zxhd_view() const { return m_title_zxhd_view; }
    const std::shared_ptr<platform::View>& title_czhd_view() const { return m_title_czhd_view; }
    const std::shared_ptr<platform::TableView>& mTableview() const { return m_mTableview; }
    const std::shared_ptr<platform::Button>& onBtn() const { return m_onBtn; }

    // The infinite-recharge activity id as the store received it (text or number).
    const platform::JsonValue& activity_id() const { return m_activity_id; }
    void setActivity_id(platform::JsonValue value) { m_activity_id = std::move(value); }
    // The recharge total of the last recharge-tab reply, as decimal text; null before one.
    const std::optional<std::string>& sum_amount() const { return m_sum_amount; }
    const platform::JsonValue& wxdcLinkArray() const { return m_wxdcLinkArray; }
    // The tab shown: 1 online, 2 recharge.
    int addOnclick() const { return m_addOnclick; }

    void viewDidLoad() override;

    // User actions.
    void labelzxhd();
    void labelczhd();
    void yjlqOnclick();
    void chose_item_Image();
    void wxscLinkCell(WxscLinkCell& cell, long index) override;

    // Requests.
    void getZxhqdata();
    void getczhdData();
    void addClicknum(int tab, long cumulative);
    void getalldata();

    // The time online in whole minutes, at least 1, as sent.
    static int onlineMinutes();

    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> heightForRow(platform::TableView&, const platform::IndexPath&) override
    {
        return 40;
    }

private:
    void buildView();
    // The five parameters every request carries.
    platform::JsonValue commonBody() const;
    void requestTab(int tab);
    void applyTabReply(int tab, const platform::JsonValue& data);
    // The tab whose rows are shown (the one asked for when none are yet): its key names a claim's
    // value.
    int claimTab() const { return m_rowsTab != 0 ? m_rowsTab : m_addOnclick; }
    void sendClaim(const char* path, platform::JsonValue body, const char* failureLogPrefix);
    void claimSucceeded();

    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::ImageView> m_root_back_img;
    // Weak: the window holds the controllers it shows.
    std::weak_ptr<platform::Window> m_window;
    std::shared_ptr<platform::Label> m_title_zxhd_label;
    std::shared_ptr<platform::Label> m_title_czgd_label;
    std::shared_ptr<platform::View> m_title_zxhd_view;
    std::shared_ptr<platform::View> m_title_czhd_view;
    std::shared_ptr<platform::TableView> m_mTableview;
    timer* m_mTime = nullptr;
    std::shared_ptr<platform::Button> m_onBtn;
    platform::JsonValue m_activity_id;
    std::optional<std::string> m_sum_amount;
    platform::JsonValue m_wxdcLinkArray;
    int m_addOnclick = 1;
    int m_rowsTab = 0;
};
