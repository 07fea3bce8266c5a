// The portrait gift store's construction: its views, their looks and frames, and the state it
// opens in. What the store does with them is in DiscountGiftBagActions.cpp.

#include "sdk/giftstore/screens/DiscountGiftBag.h"

#include "platform/foundation/DispatchTimer.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/layout/StackView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Window.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/giftstore/cells/GroupCell.h"
#include "sdk/giftstore/cells/HWProgressView.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/DiscountGiftBagLayout.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"

using platform::Color;
using platform::Rect;

namespace {

// buildTabs uses these as the normal and selected backgrounds; for the first tab the two are
// swapped.
constexpr const char* kCheckedTab = "port_gm_store_common_button_checked.png";
constexpr const char* kUncheckedTab = "port_gm_super_discount_common_button_unchecked.png";

// Every view helper here skips null views.
void setImage(const std::shared_ptr<platform::ImageView>& view, const char* name)
{
    if (view)
        view->setImage(platform::Image::named(name));
}

// A tap on an image view runs `action` on the screen while it exists.
void onTap(const std::shared_ptr<platform::ImageView>& view, std::weak_ptr<DiscountGiftBag> screen,
    void (DiscountGiftBag::*action)())
{
    // Interaction is enabled before the recognizer is added. The callback holds the screen only
    // weakly, so the view never keeps the screen alive.
    if (!view)
        return;
    view->setUserInteractionEnabled(true);
    view->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [screen = std::move(screen), action](platform::GestureRecognizer&) {
            if (auto self = screen.lock())
                (self.get()->*action)();
        }));
}

} // namespace

DiscountGiftBag::DiscountGiftBag() = default;

// Timers are stopped so no tick reaches a half-destroyed screen. A zero token means the observer
// was never added.
DiscountGiftBag::~DiscountGiftBag()
{
    stopTimers();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    if (m_orderObserver)
        center.removeObserver(m_orderObserver);
    if (m_wxscObserver)
        center.removeObserver(m_wxscObserver);
}

std::weak_ptr<DiscountGiftBag> DiscountGiftBag::weakSelf()
{
    // shared_from_this needs a shared_ptr owner; without one it throws std::bad_weak_ptr.
    return std::static_pointer_cast<DiscountGiftBag>(shared_from_this());
}

void DiscountGiftBag::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    // The order-result observer is added before any view is built, and it reaches the screen only
    // while the screen still exists.
    m_orderObserver = platform::NotificationCenter::defaultCenter().addObserver(
        StatisticsSDKAPI::kCreatOrderCallBack, [weak](const platform::Notification& notification) {
            if (auto screen = weak.lock())
                screen->creatOrderCallBack(notification);
        });
    addlabel();
}

void DiscountGiftBag::addlabel()
{
    // The last application window, or null when there is none. Requests later receive
    // window().get() and may get a null window.
    auto windows = platform::applicationWindows();
    m_window = windows.empty() ? nullptr : windows.back();
    // The store opens on the limited-time tab. This matches the first request in buildTree, so
    // that reply passes requestActivity's tab check.
    m_title_itempost = kLimitedTimeTab;
    // openTab shows the first image as the panel background for tabs 1–3 and the second for the
    // infinite-recharge tab.
    m_image = giftstore::bundleImage("port_gm_store_bg", "png");
    m_imagetow = giftstore::bundleImage("port_gm_store_bg2", "png");

    // Limited-time orders picked in the rows come back through the order handler to
    // orderLimitedTimeGift.
    m_picking = LimitedGiftPicking::create(
        GiftRowOrientation::Portrait, std::static_pointer_cast<platform::ViewController>(shared_from_this()));
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    m_picking->setOrderHandler(
        [weak](const std::string& goodsid, const std::string& amount, const std::string& subids) {
            if (auto screen = weak.lock())
                screen->orderLimitedTimeGift(goodsid, amount, subids);
        });

    // The order matters. styleViews needs the views from buildViews and the tab cells from
    // buildTabs, and it also needs m_picking. buildTree adds what these made and sends the first
    // request.
    platform::Size screen = giftstore::screenSize();
    buildViews(screen.width, screen.height);
    buildTabs(screen.width);
    styleViews();
    buildTree();

    std::weak_ptr<DiscountGiftBag> observer = weakSelf();
    // This notification is filtered later in wxdcnotification by its object text.
    m_wxscObserver = platform::NotificationCenter::defaultCenter().addObserver(
        "wxscNotificationname", [observer](const platform::Notification& notification) {
            if (auto self = observer.lock())
                self->wxdcnotification(notification);
        });
    // The banner gets its image here but stays hidden until bjbtn shows it.
    setImage(m_views.djs_bj_img, "gm_store_wxsc_lj_logo.png");
}

void DiscountGiftBag::buildViews(double W, double H)
{
    Views& v = m_views;
    DiscountGiftBagLayout layout = DiscountGiftBagLayout::forScreen(W, H);
    // The layout row may carry a log line, and it may or may not provide frames for the buy button
    // and the progress bar. Without those frames, the two views stay null.
    if (!layout.logText.empty())
        platform::systemLog(layout.logText);
    if (layout.buyButton)
        v.zzlb_btn_pay = std::make_shared<platform::Button>(*layout.buyButton);
    // The back image is a 55-point square 5 points above the screen's bottom-left corner.
    v.zklb_back_Image = std::make_shared<platform::ImageView>(Rect(0, H - 60, 55, 55));
    v.containerView = std::make_shared<platform::StackView>(layout.tabBar);
    v.zklb_xglb_bj = std::make_shared<platform::View>(layout.panel);
    v.zklb_title_label = std::make_shared<platform::Label>(layout.panelTitle);
    v.zklb_title_label->setFont(platform::Font::system(layout.panelTitleFontSize));
    v.mGiftRig = std::make_shared<platform::ImageView>(layout.giftBox);
    v.mTableview = std::make_shared<platform::TableView>(layout.table);

    platform::CollectionViewFlowLayout grid;
    grid.scrollDirection = platform::ScrollDirection::Vertical;
    grid.minimumLineSpacing = 10;
    grid.minimumInteritemSpacing = 3;
    grid.sectionInset = { 5, 5, 5, 5 };
    // Tiles are (W − 65)/2 wide; on a 375-point screen that gives 155×150.
    grid.itemSize = { (W - 65) / 2, 150 };
    v.mCollectionView = std::make_shared<platform::CollectionView>(layout.grid, grid);

    v.xslb_info_label = std::make_shared<platform::Label>(layout.infoLabel);
    v.wxsc_rig_view = std::make_shared<platform::View>(layout.counter);
    // These frames are relative to the counter view. The 120-wide number label runs between the
    // left image (0–35) and the right image (95–130).
    v.wxsc_bg_img = std::make_shared<platform::ImageView>(Rect(12, 1, 108, 30));
    v.wxsc_rig_left_img = std::make_shared<platform::ImageView>(Rect(0, 0, 35, 35));
    v.wxsc_rig_right_img = std::make_shared<platform::ImageView>(Rect(95, 0, 35, 35));
    v.wxsc_t_num = std::make_shared<platform::Label>(Rect(7, 0, 120, 35));
    // The countdown image is centred horizontally; with W = 375 it starts at x = 152.5, at half
    // the screen's height.
    v.djs_img = std::make_shared<platform::ImageView>(Rect(W / 2 - 35, H / 2, 70, 70));
    v.djs_bj_img = std::make_shared<platform::ImageView>(Rect(40, 160, 150, 50));
    v.progress_bj_view = std::make_shared<platform::View>(layout.progressTrack);
    if (layout.progressBar)
        v.progressView = std::make_shared<HWProgressView>(*layout.progressBar);
}

void DiscountGiftBag::buildTabs(double W)
{
    Views& v = m_views;
    // The references point into m_views, so the loop stores each created view in its field.
    struct Tab {
        std::shared_ptr<platform::View>& cell;
        std::shared_ptr<platform::Button>& button;
        std::shared_ptr<platform::ImageView>& redPoint;
        const char* title;
        const char* normal;
        const char* selected;
        void (DiscountGiftBag::*action)();
    };
    // The first tab's backgrounds are the others' swapped: while no button is selected it looks
    // current, and selecting it marks it as not current.
    Tab tabs[] = {
        { v.mTitle_xsli_View, v.mInit, v.mTitle_xsli_img_View, "限时礼包", kCheckedTab, kUncheckedTab,
            &DiscountGiftBag::xslbBtnOnclick },
        { v.mTitle_zzlb_View, v.mlogin, v.mTitle_zzlb_img_View, "赞助礼包", kUncheckedTab, kCheckedTab,
            &DiscountGiftBag::zzlbBtnOnclick },
        { v.mTitle_xglb_View, v.mupRole, v.mTitle_xglb_img_View, "限购礼包", kUncheckedTab, kCheckedTab,
            &DiscountGiftBag::xglbBtnOnclick },
        { v.mTitle_wxsc_View, v.mGift, v.mTitle_wxsc_img_View, "无限刷充", kUncheckedTab, kCheckedTab,
            &DiscountGiftBag::wxscBtnOnclick },
    };
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    for (Tab& tab : tabs) {
        // The width is logged once, truncated to an int, when the loop reaches the fourth tab.
        if (&tab == &tabs[3])
            platform::systemLog("kd= " + std::to_string(static_cast<int>(W)));
        // Each cell is a quarter of the width and its button is 10 narrower. With W = 375 the cell
        // is 93.75 wide and the 15-point red point spans x 68.75–83.75, ending at the button's
        // right edge.
        tab.cell = std::make_shared<platform::View>(Rect(0, 0, W / 4, 50));
        tab.button = std::make_shared<platform::Button>(Rect(0, 0, W / 4 - 10, 50));
        tab.button->setTitle(tab.title);
        tab.button->titleLabel()->setFont(giftstore::boldFont(14));
        tab.button->setTitleColor(giftstore::titleColor());
        tab.button->setBackgroundImage(platform::Image::named(tab.normal));
        tab.button->setBackgroundImage(
            platform::Image::named(tab.selected), platform::ControlState::Selected);
        tab.button->setContentEdgeInsets({ 10, 0, 0, 0 });
        tab.button->setSelected(false);
        // Each tab's tap calls its own handler on the screen while the screen exists.
        tab.button->setTapAction([weak, action = tab.action] {
            if (auto screen = weak.lock())
                (screen.get()->*action)();
        });
        tab.redPoint = std::make_shared<platform::ImageView>(Rect(W / 4 - 25, 10, 15, 15));
        tab.redPoint->setImage(platform::Image::named("gm_store_red_point.png"));
        tab.redPoint->setClipsToBounds(true);
        tab.cell->addSubview(tab.button);
        tab.cell->addSubview(tab.redPoint);
    }
}

void DiscountGiftBag::styleViews()
{
    Views& v = m_views;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    // The strong pointer is used only to make the weak data-source and delegate pointers below.
    auto self = std::static_pointer_cast<DiscountGiftBag>(shared_from_this());

    setImage(v.zklb_back_Image, "port_gm_resource_back.png");
    onTap(v.zklb_back_Image, weak, &DiscountGiftBag::choseImage);

    if (v.zzlb_btn_pay) {
        v.zzlb_btn_pay->setTitle("购买");
        v.zzlb_btn_pay->titleLabel()->setFont(giftstore::boldFont(12));
        v.zzlb_btn_pay->setBackgroundImage(platform::Image::named("gm_resource_button_bg.png"));
        v.zzlb_btn_pay->setTitleColor(giftstore::titleColor());
        v.zzlb_btn_pay->setTapAction([weak] {
            if (auto screen = weak.lock())
                screen->zzlbOnclick();
        });
        // The buy button stays hidden until the sponsorship tab is opened.
        v.zzlb_btn_pay->setHidden(true);
    }
    if (!v.containerView)
        return;

    v.containerView->setAxis(platform::LayoutAxis::Horizontal);
    v.containerView->setDistribution(platform::StackDistribution::FillEqually);
    v.containerView->setSpacing(10);
    v.containerView->setAlignment(platform::StackAlignment::Fill);

    // The panel opens with the first background; openTab later swaps it for the infinite-recharge
    // tab.
    v.zklb_xglb_bj->layer().setContents(m_image);
    v.zklb_xglb_bj->setBackgroundColor(Color::white(0.1));
    v.zklb_title_label->setTextColor(Color::black());
    v.zklb_title_label->setNumberOfLines(0);
    v.xslb_info_label->setFont(platform::Font::system(14));
    v.xslb_info_label->setTextColor(Color::black());
    v.xslb_info_label->setNumberOfLines(0);

    v.mTableview->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    v.mTableview->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    // cellForRow dequeues these two identifiers: group cells for limited-time rows and xglb cells
    // for purchase-limited rows.
    v.mTableview->registerCellClass<GroupCell>("mGroupCell");
    v.mTableview->registerCellClass<XglbCellTableViewCell>("xglbCell");
    v.mTableview->setSeparatorStyle(platform::SeparatorStyle::None);
    v.mTableview->setTableFooterView(std::make_shared<platform::View>(Rect()));
    v.mTableview->setBackgroundColor(Color::clear());
    // The picking object gets the table whose rows it configures.
    m_picking->setTableView(v.mTableview);

    v.mCollectionView->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
    v.mCollectionView->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
    v.mCollectionView->registerCellClass<ZzlbCell>("ZZLBCELL");
    v.mCollectionView->registerCellClass<WxscCell>("WXSCELL");
    // The grid starts hidden; openTab shows it for the sponsorship and infinite-recharge tabs.
    v.mCollectionView->setHidden(true);

    v.wxsc_rig_view->setHidden(true);
    setImage(v.wxsc_bg_img, "gm_super_discount_dropdown_chose.png");
    setImage(v.wxsc_rig_left_img, "gm_store_wxsc_add_logo.png");
    setImage(v.wxsc_rig_right_img, "gm_store_wxsc_add.png");
    // The right counter image opens the add-time dialog.
    onTap(v.wxsc_rig_right_img, weak, &DiscountGiftBag::wxdcaddtiemImage);
    v.wxsc_t_num->setFont(giftstore::boldFont(20));
    v.wxsc_t_num->setTextAlignment(platform::TextAlignment::Center);
    v.wxsc_t_num->setTextColor(giftstore::titleColor());
    // counterValue parses this text. While it reads "0", tapping a tile opens the add-time dialog
    // instead of the countdown.
    v.wxsc_t_num->setText("0");

    // The countdown image, banner, track and bar start hidden; openTab and countdownTick show
    // them.
    v.djs_img->setHidden(true);
    v.djs_bj_img->setHidden(true);
    giftstore::showLayerImage(*v.progress_bj_view, "gm_store_wxsc_progress_bg", "png");
    v.progress_bj_view->setHidden(true);
    if (v.progressView) {
        v.progressView->setProgerStokeWidth(1);
        v.progressView->setProgerssBackgroundColor(Color::clear());
        v.progressView->setProgerssColor(Color::rgb255(248, 213, 96));
        v.progressView->setProgerssStokeBackgroundColor(Color::clear());
        v.progressView->setHidden(true);
    }

    setImage(v.mGiftRig, "gm_store_box.png");
    // The gift box claims the free gift of whichever tab is open when it is tapped.
    onTap(v.mGiftRig, weak, &DiscountGiftBag::rightgiftOnclick);
    v.mGiftRig->setClipsToBounds(true);
}

void DiscountGiftBag::buildTree()
{
    Views& v = m_views;
    auto root = view();
    // Adding order sets the stacking: the back image is lowest, and the countdown image, banner
    // and progress views, added last, lie above the lists.
    giftstore::addSubviews(root, { v.zklb_back_Image });
    if (v.containerView) {
        root->addSubview(v.containerView);
        for (const auto& cell :
            { v.mTitle_xsli_View, v.mTitle_zzlb_View, v.mTitle_xglb_View, v.mTitle_wxsc_View })
            v.containerView->addArrangedSubview(cell);
    }
    giftstore::addSubviews(root, { v.zklb_xglb_bj });
    giftstore::addSubviews(v.zklb_xglb_bj, { v.zklb_title_label });
    giftstore::addSubviews(
        root, { v.mGiftRig, v.mCollectionView, v.mTableview, v.zzlb_btn_pay, v.wxsc_rig_view });
    giftstore::addSubviews(
        v.wxsc_rig_view, { v.wxsc_bg_img, v.wxsc_rig_left_img, v.wxsc_rig_right_img, v.wxsc_t_num });
    giftstore::addSubviews(root, { v.xslb_info_label });
    if (v.wxsc_rig_view)
        v.wxsc_rig_view->setHidden(true);
    // The first request goes out before the countdown views are added to the tree.
    getXshdData();
    giftstore::addSubviews(root, { v.djs_bj_img, v.djs_img, v.progress_bj_view, v.progressView });
}
