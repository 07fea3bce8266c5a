#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/ViewController.h"
#include "sdk/giftstore/cells/XglbLandesCell.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/screens/RewardPopups.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
class Window;
} // namespace platform

class LimitedGiftPicking;

// The landscape gift store: a framed panel over the game with a column of three tab buttons on
// its left (limited-time, sponsorship and purchase-limited gifts), one tab view per tab with a
// title bar, an info text and its list, a close mark at the panel's top right and a gift box at
// the screen's bottom right that claims the open tab's free gift. Laid out by constraints on
// the screen's size, with wider insets on screens wider than 667 points.
//
// Each tab loads its activity when it opens. A reply reaches the screen only while it is open
// and, for an activity list, only while its tab is still the open one; a claim opens the
// reward popup whatever tab is open. The item slots of the limited-time rows are filled
// through `LimitedGiftPicking`. Buying hands the order to the channel's payment and closes the
// store, except a sponsorship order the server marks as free, which is claimed at once. The
// payment's result ("creatOrderCallBack") shows a toast or refreshes the open tab. Closing, or
// being taken down by anything else, stops everything: later replies, order replies and order
// results are dropped. The screen keeps no timer.
class DiscountGiftLayout : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public platform::CollectionViewDataSource,
                           public platform::CollectionViewDelegate,
                           public XglbLandesCellDelegate,
                           public PopLandesDialogDelegate {
public:
    // The tabs, as `title_itempost` numbers them.
    static constexpr int kLimitedTimeTab = 1;
    static constexpr int kSponsorshipTab = 2;
    static constexpr int kPurchaseLimitedTab = 3;

    static constexpr const char* kPaymentFailed = "玩家充值失败";
    static constexpr const char* kPurchased = "购买成功，请到邮件查收！";

    struct Views {
        std::shared_ptr<platform::View> rootView, rootViewImg;
        std::shared_ptr<platform::Button> XslbBtn, ZzlbBtn, XglbBtn;
        std::shared_ptr<platform::ImageView> rootColse, rootGiftImge;
        std::shared_ptr<platform::Label> TitleExperience;
        std::shared_ptr<platform::View> SdkxslbView, SdkzzlbView, SdkxglbView;

        std::shared_ptr<platform::View> titleLaytout, titleRightView;
        std::shared_ptr<platform::Label> xslbTitle, titleLinkView, xslbInfo;
        std::shared_ptr<platform::TableView> xslbTableView;

        std::shared_ptr<platform::View> ZzlbtitleLaytout, ZzlbtitleRightView;
        std::shared_ptr<platform::Label> ZzlbxslbTitle, ZzlbtitleLinkView, ZzlbxslbInfo;
        std::shared_ptr<platform::Button> ZzlbLqBtn;
        std::shared_ptr<platform::CollectionView> ZzzlbCollectionView;

        std::shared_ptr<platform::View> XglbtitleLaytout, XglbtitleRightView;
        std::shared_ptr<platform::Label> XglbxslbTitle, XglbtitleLinkView, XglbxslbInfo;
        std::shared_ptr<platform::TableView> XglbTableView;
    };

    DiscountGiftLayout();
    ~DiscountGiftLayout() override;

    const Views& views() const { return m_views; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void isButtonOnliction();
    void initXslbView();
    void initZzzlbView();
    void initXglbView();

    // Tabs.
    void XslbBtn_onclick();
    void ZzlbBtn_onclick();
    void XglbBtn_onclick();

    // Requests: the three activities, the sponsorship claim and the open tab's free gift.
    void getHttpData();
    void getDataZzlb();
    void getdataxglb();
    void getzzlbDatalingqu();
    void receiveFreeGift(giftstore::ActivityType type);

    // Controls: the sponsorship button, the gift box and the close mark.
    void zzlbOnclick();
    void rightgiftOnclick();
    void choseImage();

    void xglbBuyItemClick(
        const std::string& activityId, const std::string& goodsid, const std::string& aomunt) override;
    void poptransferData(const std::string& text) override;
    // Shows the goods of the last claim in the reward popup (type 1).
    void toPop(int32_t type);
    // The payment's result: its userInfo "code" 1 is a failed payment.
    void creatOrderCallBack(const platform::Notification& notification);

    // Each table answers with its own rows: the limited-time gifts or the purchase-limited
    // activities, whatever tab is open.
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    int numberOfItems(platform::CollectionView& collection, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;
    std::optional<platform::Size> sizeForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;

    // State.
    int title_itempost() const { return m_title_itempost; }
    int zzlb_is_pay() const { return m_zzlb_is_pay; }
    int hasgift() const { return m_hasgift; }
    // Ids and the price keep the JSON type the server sent them in.
    const platform::JsonValue& xslb_activity_id() const { return m_xslb_activity_id; }
    const platform::JsonValue& zz_lb_activityid() const { return m_zz_lb_activityid; }
    const platform::JsonValue& zzlb_goodsid_pay() const { return m_zzlb_goodsid_pay; }
    const platform::JsonValue& zz_price() const { return m_zz_price; }
    const platform::JsonValue& zzlbItemdataArray() const { return m_zzlbItemdataArray; }
    const platform::JsonValue& xglbmdataArray() const { return m_xglbmdataArray; }
    const platform::JsonValue& PopDateArray() const { return m_PopDateArray; }
    const LimitedGiftPicking& picking() const { return *m_picking; }
    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    // The purchase-limited row configured last.
    std::shared_ptr<XglbLandesCell> mxglbCell() const { return m_mxglbCell.lock(); }
    // False once the store was closed or taken down: it then ignores replies and order results.
    bool isOpen() const { return !m_closed; }

private:
    struct TabViews {
        std::shared_ptr<platform::View>* tabView;
        std::shared_ptr<platform::View>* layout;
        std::shared_ptr<platform::View>* mark;
        std::shared_ptr<platform::Label>* title;
        std::shared_ptr<platform::Label>* underline;
        std::shared_ptr<platform::Label>* info;
    };

    std::weak_ptr<DiscountGiftLayout> weakSelf();
    void buildTabView(const TabViews& tab, const std::shared_ptr<platform::View>& list, int tabNumber);
    void selectTab(int tab);
    void showGiftBox();
    void applySponsorshipButton(int isbuy, int isreceive);
    // Sends a store request; `handle` runs with a successful reply's "data" only while the
    // store is open and, when `tab` is given, while that tab is still the open one.
    void send(const giftstore::StoreRequest& request, std::optional<int> tab,
        std::function<void(DiscountGiftLayout&, const platform::JsonValue& data)> handle);
    // The goods of a successful claim, shown in the reward popup.
    void claimed(const platform::JsonValue& data);
    // Orders a limited-time gift whose three slots are filled; the store closes at once.
    void orderLimitedTimeGift(
        const std::string& goodsid, const std::string& amount, const std::string& subids);
    // Ends the store's work and dismisses it with everything presented over it.
    void close();
    void stopObservingOrders();

    Views m_views;
    std::shared_ptr<LimitedGiftPicking> m_picking;
    std::weak_ptr<platform::Window> m_window;
    std::weak_ptr<XglbLandesCell> m_mxglbCell;
    platform::ObserverToken m_orderObserver { 0 };
    bool m_presented { false };
    bool m_closed { false };

    int m_title_itempost { kLimitedTimeTab };
    int m_zzlb_is_pay { 0 };
    int m_hasgift { 0 };
    platform::JsonValue m_xslb_activity_id;
    platform::JsonValue m_zz_lb_activityid;
    platform::JsonValue m_zzlb_goodsid_pay;
    platform::JsonValue m_zz_price;
    platform::JsonValue m_zzlbItemdataArray { platform::JsonValue::array() };
    platform::JsonValue m_xglbmdataArray { platform::JsonValue::array() };
    platform::JsonValue m_PopDateArray { platform::JsonValue::array() };
};
