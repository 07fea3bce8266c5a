#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/ViewController.h"
#include "sdk/giftstore/cells/XglbCellTableViewCell.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/screens/CountDownViewController.h"
#include "sdk/giftstore/screens/RewardPopups.h"

namespace platform {
class Button;
class DispatchTimerSource;
class Image;
class ImageView;
class Label;
class StackView;
class View;
class Window;
} // namespace platform

class HWProgressView;
class LimitedGiftPicking;
class XglbCellTableViewCell;

// The portrait gift store: four tabs (limited-time gifts, sponsorship gifts, purchase-limited
// gifts, infinite recharge) over a panel that shows the open tab's list, a back image that
// closes the store and a gift box that claims the open tab's free gift. Its views take the
// frames of the screen height's row (DiscountGiftBagLayout) and are built once, when the view
// loads; the limited-time tab's list is asked for at once.
//
// Each tab asks the maker server for its activity; a reply fills the tab only while that tab is
// still open, and nothing reaches the screen once it has closed (claims still open the reward
// popup while the store is open, whatever tab shows). Buying hands the gift order to the
// channel's payment and closes the store; the payment's result ("creatOrderCallBack") reloads
// the open tab. The infinite-recharge tab runs a countdown and a five-second tapping period
// on timers that stop when the store closes.
class DiscountGiftBag : public platform::ViewController,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate,
                        public platform::CollectionViewDataSource,
                        public platform::CollectionViewDelegate,
                        public XglbCellTableViewCellDelegate,
                        public PopDialogDelegate,
                        public CountDownDelegate {
public:
    static constexpr const char* kPurchaseToast = "购买成功，请到邮件查收！";
    // Tab numbers, as `title_itempost` holds them.
    static constexpr int kLimitedTimeTab = 1;
    static constexpr int kSponsorshipTab = 2;
    static constexpr int kPurchaseLimitedTab = 3;
    static constexpr int kInfiniteRechargeTab = 4;
    // The phases of the tapping game.
    static constexpr int kIdle = 0;
    static constexpr int kTapping = 1;
    static constexpr int kCountingOrDone = 5;

    DiscountGiftBag();
    ~DiscountGiftBag() override;

    // The screen's views. A height without a full layout row leaves most of them null; every
    // use of a view goes through a null check.
    struct Views {
        std::shared_ptr<platform::ImageView> zklb_back_Image;
        std::shared_ptr<platform::StackView> containerView;
        std::shared_ptr<platform::View> mTitle_xsli_View, mTitle_zzlb_View, mTitle_xglb_View,
            mTitle_wxsc_View;
        std::shared_ptr<platform::Button> mInit, mlogin, mupRole, mGift;
        std::shared_ptr<platform::ImageView> mTitle_xsli_img_View, mTitle_zzlb_img_View, mTitle_xglb_img_View,
            mTitle_wxsc_img_View;
        std::shared_ptr<platform::View> zklb_xglb_bj;
        std::shared_ptr<platform::Label> zklb_title_label;
        std::shared_ptr<platform::Label> xslb_info_label;
        std::shared_ptr<platform::TableView> mTableview;
        std::shared_ptr<platform::CollectionView> mCollectionView;
        std::shared_ptr<platform::Button> zzlb_btn_pay;
        std::shared_ptr<platform::View> wxsc_rig_view;
        std::shared_ptr<platform::ImageView> wxsc_bg_img, wxsc_rig_left_img, wxsc_rig_right_img;
        std::shared_ptr<platform::Label> wxsc_t_num;
        std::shared_ptr<platform::ImageView> djs_img;
        std::shared_ptr<platform::ImageView> djs_bj_img;
        std::shared_ptr<platform::View> progress_bj_view;
        std::shared_ptr<HWProgressView> progressView;
        std::shared_ptr<platform::ImageView> mGiftRig;
    };
    const Views& views() const { return m_views; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Builds the views of the screen's height and asks for the limited-time tab.
    void addlabel();

    // Tabs.
    void xslbBtnOnclick();
    void zzlbBtnOnclick();
    void xglbBtnOnclick();
    void wxscBtnOnclick();

    // The activity requests of the four tabs.
    void getXshdData();
    void getZzlbData();
    void getXglbData();
    void getWxscData();

    // Buying and claiming.
    void zzlbOnclick();
    void rightgiftOnclick();
    void xglbBuyItemClick(
        const std::string& activityId, const std::string& goodsid, const std::string& aomunt) override;
    void poptransferData(const std::string& text) override;
    void creatOrderCallBack(const platform::Notification& notification);

    // The infinite-recharge tab.
    void countdownClick(int flag) override;
    void wxdcaddtiemImage();
    void wxdcnotification(const platform::Notification& notification);
    // One counted tap of the tapping period.
    void bjbtn();

    // Closes the store and everything shown over it.
    void choseImage();

    // The state the tabs keep.
    int32_t title_itempost() const { return m_title_itempost; }
    int32_t hasgift() const { return m_hasgift; }
    const platform::JsonValue& xslb_activity_id() const { return m_xslb_activity_id; }
    const platform::JsonValue& zz_lb_activityid() const { return m_zz_lb_activityid; }
    const platform::JsonValue& zzlb_goodsid_pay() const { return m_zzlb_goodsid_pay; }
    const platform::JsonValue& zz_price() const { return m_zz_price; }
    int32_t zzlb_is_pay() const { return m_zzlb_is_pay; }
    const platform::JsonValue& zzlbItemdataArray() const { return m_zzlbItemdataArray; }
    const platform::JsonValue& xglbmdataArray() const { return m_xglbmdataArray; }
    const platform::JsonValue& mActivity_id() const { return m_mActivity_id; }
    const platform::JsonValue& wxscdataArray() const { return m_wxscdataArray; }
    const std::string& click_id() const { return m_click_id; }
    int32_t mWxdcPost() const { return m_mWxdcPost; }
    int32_t monclikc_num() const { return m_monclikc_num; }
    const platform::JsonValue& PopDateArray() const { return m_PopDateArray; }
    std::shared_ptr<XglbCellTableViewCell> mxglbCell() const { return m_mxglbCell.lock(); }
    const std::shared_ptr<platform::Image>& image() const { return m_image; }
    const std::shared_ptr<platform::Image>& imagetow() const { return m_imagetow; }
    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    // The limited-time rows and the item choice they share with the landscape store.
    LimitedGiftPicking& picking() const { return *m_picking; }

    // Whether the store still takes replies and notifications: from building until it closes.
    bool isOpen() const { return !m_closed; }
    // Whether the countdown or the tapping period is running.
    bool hasRunningTimer() const;

    // The list and the grid. Each answers by the view that asks and the list that view shows.
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    int numberOfItems(platform::CollectionView& collection, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;
    void didSelectItem(platform::CollectionView& collection, const platform::IndexPath& path) override;

private:
    // Which of the tabs' lists a list view shows.
    enum class TableList { LimitedTime, PurchaseLimited };
    enum class GridList { Sponsorship, InfiniteRecharge };

    std::weak_ptr<DiscountGiftBag> weakSelf();
    void buildViews(double width, double height);
    void buildTabs(double width);
    void styleViews();
    void buildTree();

    void openTab(int tab);
    // Sends a tab's activity request; the reply is applied only while that tab is open.
    void requestActivity(int tab);
    void applyActivityReply(int tab, const platform::JsonValue& reply);
    void applyLimitedTime(const platform::JsonValue& data);
    void applySponsorship(const platform::JsonValue& data);
    void applyPurchaseLimited(const platform::JsonValue& data);
    void applyInfiniteRecharge(const platform::JsonValue& data);
    void showGiftBox();

    void claimSponsorshipGift();
    void receiveFreeGift(giftstore::ActivityType type);
    void claimed(const platform::JsonValue& reply);
    void toPop();
    void orderLimitedTimeGift(
        const std::string& goodsid, const std::string& amount, const std::string& subids);

    int counterValue() const;
    void towxdc();
    void startCountdown();
    void countdownTick();
    void startTappingPeriod();
    void tappingTick();
    void stopTimers();
    // Stops everything the store runs and lets the bottom of the presentation chain dismiss
    // what it presents.
    void close();

    Views m_views;
    std::shared_ptr<LimitedGiftPicking> m_picking;
    std::weak_ptr<platform::Window> m_window;
    std::shared_ptr<platform::Image> m_image;
    std::shared_ptr<platform::Image> m_imagetow;
    platform::ObserverToken m_orderObserver { 0 };
    platform::ObserverToken m_wxscObserver { 0 };
    bool m_closed { false };
    bool m_presented { false };

    int32_t m_title_itempost { kLimitedTimeTab };
    int32_t m_hasgift { 0 };
    TableList m_tableList { TableList::LimitedTime };
    GridList m_gridList { GridList::Sponsorship };
    platform::JsonValue m_xslb_activity_id;
    platform::JsonValue m_zz_lb_activityid;
    platform::JsonValue m_zzlb_goodsid_pay;
    platform::JsonValue m_zz_price;
    int32_t m_zzlb_is_pay { 0 };
    platform::JsonValue m_zzlbItemdataArray { platform::JsonValue::array() };
    platform::JsonValue m_xglbmdataArray { platform::JsonValue::array() };
    std::weak_ptr<XglbCellTableViewCell> m_mxglbCell;
    platform::JsonValue m_mActivity_id;
    platform::JsonValue m_wxscdataArray { platform::JsonValue::array() };
    std::string m_click_id;
    int32_t m_mWxdcPost { kIdle };
    int32_t m_monclikc_num { 0 };
    platform::JsonValue m_PopDateArray { platform::JsonValue::array() };

    std::shared_ptr<platform::DispatchTimerSource> m_countdownTimer;
    int m_countdownLeft { 0 };
    std::shared_ptr<platform::DispatchTimerSource> m_tappingTimer;
    int m_tappingLeft { 0 };
};
