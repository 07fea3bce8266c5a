/*
 * A landscape gift-store controller with three tabs: limited-time, sponsorship and
 * purchase-limited. Each tab is a view holding a title bar, an info text and a list, which is a
 * table or a collection whose data source and delegate are this controller. viewDidLoad builds and
 * constrains the views, wires the taps, builds the tabs and requests the limited-time list;
 * selectTab then switches the visible tab and requests its list. Every request goes through send,
 * which drops replies once the screen is closed or its tab was left. Orders go through Biz; the
 * order-result notification refreshes the current tab, and close marks the screen closed, stops
 * observing and dismisses the presentation chain.
 */
#include "sdk/giftstore/screens/DiscountGiftLayout.h"

#include "platform/foundation/WallClock.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/Window.h"
#include "sdk/Biz.h"
#include "sdk/giftstore/cells/GroupLandseCellTableViewCell.h"
#include "sdk/giftstore/cells/MZzlbCellLandes.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/GiftStoreFlows.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"
#include "sdk/giftstore/screens/StorePresentation.h"

using giftstore::ActivityType;
using giftstore::displayText;
using platform::Color;
using platform::ConstraintMaker;
using platform::JsonValue;
using platform::LayoutAttribute;

namespace {

// Background of the selected tab button; every other button gets the unchecked image, both here in
// viewDidLoad and in selectTab.
constexpr const char* kCheckedTab = "gm_super_discount_common_button_checked.png";
constexpr const char* kUncheckedTab = "gm_super_discount_common_button_unchecked.png";
// Notification name observed from viewDidLoad until stopObservingOrders; each post is routed to
// creatOrderCallBack.
constexpr const char* kOrderResult = "creatOrderCallBack";
// Duration of the payment-failed and purchased toasts shown by creatOrderCallBack.
constexpr double kToastSeconds = 1;
// heightForRow returns this for the limited-time table; each row's title strip (25) and body (80)
// set in cellForRow take 105 of it.
constexpr double kLimitedRowHeight = 110;
// Returned for every table other than the limited-time one, which in practice is the
// purchase-limited table.
constexpr double kPurchaseLimitedRowHeight = 140;

// Title colour of the tab buttons that are not selected; the selected one is black.
Color unselectedTabTitle()
{
    return { 0.4, 0.6, 0.6, 1 };
}

// Fill of each tab's mark and underline: 110/255 ≈ 0.43 red, 217/255 ≈ 0.85 green, full blue,
// opaque.
Color titleAccent()
{
    return { 110 / 255.0, 217 / 255.0, 1.0, 1 };
}

// Every image of this screen is looked up through this one helper, with an empty second argument.
std::shared_ptr<platform::Image> image(const char* name)
{
    return giftstore::bundleImage(name, "");
}

// Each colour component of the claim button, drawn anew for every screen.
double randomComponent()
{
    // random32() % 256 gives 0 to 255, so the result runs from 0 to 1 inclusive; a draw of 128,
    // for example, gives about 0.502.
    return static_cast<double>(platform::random32() % 256) / 255.0;
}

} // namespace

DiscountGiftLayout::DiscountGiftLayout() = default;

DiscountGiftLayout::~DiscountGiftLayout()
{
    // Removes the notification observer if close or viewDidDisappear has not already done so; the
    // token is zeroed after the first removal, so a second call does nothing.
    stopObservingOrders();
}

std::weak_ptr<DiscountGiftLayout> DiscountGiftLayout::weakSelf()
{
    // shared_from_this requires that the controller is already owned by a std::shared_ptr; on one
    // that is not, it throws std::bad_weak_ptr. Every callback here captures this weak pointer, so
    // none of them keeps the screen alive.
    return std::static_pointer_cast<DiscountGiftLayout>(shared_from_this());
}

void DiscountGiftLayout::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    Views& v = m_views;
    auto windows = platform::applicationWindows();
    // The last application window, or null when the app has none.
    m_window = windows.empty() ? nullptr : windows.back();

    v.rootView = std::make_shared<platform::View>();
    v.rootViewImg = std::make_shared<platform::View>();
    v.XslbBtn = std::make_shared<platform::Button>();
    v.ZzlbBtn = std::make_shared<platform::Button>();
    v.XglbBtn = std::make_shared<platform::Button>();
    v.rootColse = std::make_shared<platform::ImageView>();
    v.TitleExperience = std::make_shared<platform::Label>();
    v.SdkxslbView = std::make_shared<platform::View>();
    v.SdkzzlbView = std::make_shared<platform::View>();
    v.SdkxglbView = std::make_shared<platform::View>();
    v.rootGiftImge = std::make_shared<platform::ImageView>();
    // The screen opens on the limited-time tab, matching the checked XslbBtn below and
    // buildTabView hiding the other two tab views.
    m_title_itempost = kLimitedTimeTab;
    giftstore::showLayerImage(*v.rootViewImg, "gm_super_discount_bg", "png");

    std::weak_ptr<DiscountGiftLayout> weak = weakSelf();
    // The token is kept so that stopObservingOrders can remove exactly this observer; a post that
    // arrives after the screen is gone finds the weak pointer empty and does nothing.
    m_orderObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kOrderResult, [weak](const platform::Notification& notification) {
            if (auto screen = weak.lock())
                screen->creatOrderCallBack(notification);
        });

    // Subviews added later are drawn on top, so the background goes first and the tab buttons,
    // close icon and title sit above it.
    for (const auto& child : std::initializer_list<std::shared_ptr<platform::View>> {
             v.rootViewImg, v.XslbBtn, v.ZzlbBtn, v.XglbBtn, v.rootColse, v.TitleExperience })
        v.rootView->addSubview(child);
    view()->addSubview(v.rootView);
    // The tab views live inside the background so they follow it, while the gift box is added to
    // the root view outside the panel.
    v.rootViewImg->addSubview(v.SdkzzlbView);
    v.rootViewImg->addSubview(v.SdkxglbView);
    v.rootViewImg->addSubview(v.SdkxslbView);
    view()->addSubview(v.rootGiftImge);

    platform::Size screen = giftstore::screenSize();
    double W = screen.width;
    double H = screen.height;
    // Screens wider than the smallest landscape phone keep the panel further from the edges.
    bool wide = W > 667;
    platform::makeConstraints(v.rootView, [&](ConstraintMaker& make) {
        // The panel is four fifths of the screen's width; on an 896-point-wide screen that is 896
        // - 179.2 = 716.8.
        make.width().equalTo(W - W / 5);
        make.height().equalTo(H);
        make.left().equalTo(wide ? 100 : 20);
        make.right().equalTo(wide ? -80 : -50);
    });
    platform::makeConstraints(v.rootViewImg, [&](ConstraintMaker& make) {
        make.width().equalTo(W - W / 5);
        make.height().equalTo(H);
        // The background sits 80 points in from the panel's left and 20 down from its top.
        make.left().equalTo(v.rootView, 80);
        make.right().equalTo(v.rootView, wide ? -20 : 0);
        make.top().equalTo(v.rootView, 20);
    });
    double buttonTop = 80;
    // Buttons are 60 high with tops 65 apart, so they land at 80, 145 and 210 with a 5-point gap
    // between them.
    for (const auto& button : { v.XslbBtn, v.ZzlbBtn, v.XglbBtn }) {
        platform::makeConstraints(button, [&](ConstraintMaker& make) {
            make.width().equalTo(120);
            make.height().equalTo(60);
            make.top().equalTo(v.rootView, buttonTop);
        });
        buttonTop += 65;
    }
    platform::makeConstraints(v.rootColse, [&](ConstraintMaker& make) {
        make.width().height().equalTo(45);
        make.right().equalTo(v.rootView, -10);
        make.top().equalTo(v.rootView, 30);
    });
    platform::makeConstraints(v.TitleExperience, [&](ConstraintMaker& make) {
        make.width().equalTo(W);
        make.height().equalTo(12);
        make.left().equalTo(v.rootViewImg, 30);
        make.top().equalTo(v.rootView, 50);
    });
    // All three tab views get the same constraints and overlap, so selectTab shows one tab by
    // hiding the other two.
    for (const auto& tabView : { v.SdkxslbView, v.SdkzzlbView, v.SdkxglbView }) {
        platform::makeConstraints(tabView, [&](ConstraintMaker& make) {
            make.width().equalTo(W);
            make.height().equalTo(H);
            make.left().equalTo(v.rootViewImg, 40);
            make.right().equalTo(v.rootView, -40);
            make.top().equalTo(v.rootViewImg, 60);
            make.bottom().equalTo(v.rootView, -5);
        });
    }
    // A 50-point square pinned to the bottom of the screen's view, its right edge 10 points past
    // the panel's right.
    platform::makeConstraints(v.rootGiftImge, [&](ConstraintMaker& make) {
        make.width().height().equalTo(50);
        make.right().equalTo(v.rootView, 10);
        make.bottom().equalTo(view(), 0);
    });

    v.rootGiftImge->setImage(image("gm_store_box.png"));
    v.rootGiftImge->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->rightgiftOnclick();
        }));
    v.rootGiftImge->setUserInteractionEnabled(true);
    v.rootGiftImge->setClipsToBounds(true);
    // Arial at 12 points when it can be loaded, otherwise the system font at the same size.
    v.TitleExperience->setFont(platform::Font::named("Arial", 12).value_or(platform::Font::system(12)));
    v.TitleExperience->setTextColor(Color::black());
    v.rootColse->setImage(image("gm_resource_reward_close.png"));
    v.rootColse->setUserInteractionEnabled(true);
    v.rootColse->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->choseImage();
        }));
    // Only XslbBtn starts selected, with the checked image and a black title; the other two use
    // the unchecked image and unselectedTabTitle.
    const std::pair<std::shared_ptr<platform::Button>, const char*> tabs[]
        = { { v.XslbBtn, "限时礼包" }, { v.ZzlbBtn, "赞助礼包" }, { v.XglbBtn, "限购礼包" } };
    for (const auto& [button, title] : tabs) {
        bool selected = button == v.XslbBtn;
        button->setTitle(title);
        button->titleLabel()->setFont(giftstore::boldFont(15));
        button->setBackgroundImage(image(selected ? kCheckedTab : kUncheckedTab));
        button->setTitleColor(selected ? Color::black() : unselectedTabTitle());
    }

    // The order matters: the limited-time tab creates m_picking and the title and info labels that
    // getHttpData's reply writes to, and initZzzlbView creates ZzlbLqBtn before buildTabView
    // places it. The other two lists are requested only when their tabs are selected.
    isButtonOnliction();
    initXslbView();
    getHttpData();
    initZzzlbView();
    initXglbView();
}

void DiscountGiftLayout::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    // Records that the screen was shown by another controller, so viewDidDisappear can tell a
    // dismissal from a disappearance while never presented.
    if (presentingViewController())
        m_presented = true;
}

void DiscountGiftLayout::viewDidDisappear(bool animated)
{
    platform::ViewController::viewDidDisappear(animated);
    // Taken down by someone else (the game, another store): it is closed all the same. A
    // full-screen controller over the store hides it too, but leaves it presented.
    if (m_presented && !presentingViewController() && !m_closed) {
        // Marking the screen closed makes send drop pending replies and makes the order and popup
        // callbacks do nothing.
        m_closed = true;
        stopObservingOrders();
    }
}

void DiscountGiftLayout::isButtonOnliction()
{
    // Same pointer as shared_from_this; the three buttons map to their tabs in order through the
    // XslbBtn_onclick, ZzlbBtn_onclick and XglbBtn_onclick handlers.
    auto self = weakSelf().lock();
    giftstore::connectTap(m_views.XslbBtn, self, &DiscountGiftLayout::XslbBtn_onclick);
    giftstore::connectTap(m_views.ZzlbBtn, self, &DiscountGiftLayout::ZzlbBtn_onclick);
    giftstore::connectTap(m_views.XglbBtn, self, &DiscountGiftLayout::XglbBtn_onclick);
}

// The three tab views share their build: a title bar (mark, title, underline), the info text
// under it and the list filling the rest.
void DiscountGiftLayout::buildTabView(
    const TabViews& tab, const std::shared_ptr<platform::View>& list, int tabNumber)
{
    Views& v = m_views;
    // TabViews holds pointers to m_views members, so this fills the screen's own slots; the tab
    // view itself must already exist.
    const std::shared_ptr<platform::View>& tabView = *tab.tabView;
    if (tabNumber != kLimitedTimeTab)
        tabView->setHidden(true);
    *tab.layout = std::make_shared<platform::View>();
    *tab.mark = std::make_shared<platform::View>();
    *tab.title = std::make_shared<platform::Label>();
    *tab.underline = std::make_shared<platform::Label>();
    *tab.info = std::make_shared<platform::Label>();
    // Taken only after the layout view was created just above.
    const auto& layout = *tab.layout;

    tabView->addSubview(layout);
    layout->addSubview(*tab.mark);
    layout->addSubview(*tab.title);
    layout->addSubview(*tab.underline);
    tabView->addSubview(*tab.info);
    tabView->addSubview(list);
    // Only the sponsorship tab carries a claim button in its title bar; initZzzlbView creates
    // ZzlbLqBtn before calling this.
    if (tabNumber == kSponsorshipTab)
        layout->addSubview(v.ZzlbLqBtn);

    double W = giftstore::screenSize().width;
    // A 40-point title bar across the top of the tab view.
    platform::makeConstraints(layout, [&](ConstraintMaker& make) {
        make.width().equalTo(W);
        make.height().equalTo(40);
        make.left().equalTo(tabView, 10);
        make.right().equalTo(v.rootView, -40);
        make.top().equalTo(tabView, 0);
    });
    platform::makeConstraints(*tab.mark, [&](ConstraintMaker& make) {
        make.width().equalTo(5);
        make.height().equalTo(30);
        make.top().equalTo(layout, 5);
    });
    platform::makeConstraints(*tab.title, [&](ConstraintMaker& make) {
        make.width().equalTo(W);
        make.height().equalTo(20);
        make.top().equalTo(layout, 10);
        make.left().equalTo(layout, 15);
    });
    // A 2-point bar 35 points below the bar's top, just under the title, which spans 10 to 30.
    platform::makeConstraints(*tab.underline, [&](ConstraintMaker& make) {
        make.width().equalTo(120);
        make.height().equalTo(2);
        make.top().equalTo(layout, 35);
        make.left().equalTo(layout, 10);
    });
    // The purchase-limited tab's info text follows the title bar, the others' its mark.
    std::shared_ptr<platform::View> above = tabNumber == kPurchaseLimitedTab ? layout : *tab.mark;
    // The info label has no height constraint; with numberOfLines set to 0 below, it grows with
    // its text and pushes the list down.
    platform::makeConstraints(*tab.info, [&](ConstraintMaker& make) {
        make.top().equalTo(platform::anchor(above, LayoutAttribute::Bottom), 10);
        make.left().equalTo(layout, 10);
        make.right().equalTo(layout, -10);
    });
    if (tabNumber == kSponsorshipTab) {
        platform::makeConstraints(v.ZzlbLqBtn, [&](ConstraintMaker& make) {
            make.width().equalTo(80);
            make.height().equalTo(30);
            make.right().equalTo(layout, -10);
        });
    }
    // The list fills the space from 5 points below the info text down to the tab view's bottom,
    // less 10 points on the limited-time tab and 5 on the others.
    platform::makeConstraints(list, [&](ConstraintMaker& make) {
        make.top().equalTo(platform::anchor(*tab.info, LayoutAttribute::Bottom), 5);
        make.right().equalTo(layout, -15);
        make.left().equalTo(layout, 10);
        make.bottom().equalTo(tabView, tabNumber == kLimitedTimeTab ? -10 : -5);
    });

    // Indexed by tabNumber - 1, so the arrays follow the tab numbering from one; each tab's reply
    // handler replaces both texts with the server's title and intro.
    static constexpr const char* kTitles[] = { "限时礼包", "赞助礼包", "限购礼包" };
    static constexpr const char* kInfos[] = { "限时礼包限时礼包限时礼包限时礼包限时礼包限时礼包限时礼",
        "限赞助礼包赞助礼包赞助礼包赞助礼包赞助礼包赞助礼包赞助礼包",
        "限购礼包限购礼包限购礼包限购礼包限购礼包限购礼包限购礼包限购礼包" };
    (*tab.title)->setText(kTitles[tabNumber - 1]);
    (*tab.info)->setText(kInfos[tabNumber - 1]);
    (*tab.info)->setFont(platform::Font::system(14));
    (*tab.info)->setNumberOfLines(0);
    (*tab.info)->setTextColor(Color::black());
    (*tab.title)->setFont(giftstore::boldFont(18));
    // The purchase-limited title keeps the label's default text colour.
    if (tabNumber != kPurchaseLimitedTab)
        (*tab.title)->setTextColor(Color::black());
    (*tab.mark)->setBackgroundColor(titleAccent());
    (*tab.underline)->setBackgroundColor(titleAccent());
}

void DiscountGiftLayout::initXslbView()
{
    Views& v = m_views;
    v.xslbTableView = std::make_shared<platform::TableView>();
    auto self = std::static_pointer_cast<DiscountGiftLayout>(shared_from_this());
    // The screen is both data source and delegate, held weakly; numberOfRows and cellForRow tell
    // the tables apart by address.
    v.xslbTableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    v.xslbTableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    // The identifier must match the dequeue in cellForRow, where a failed cast yields no row.
    v.xslbTableView->registerCellClass<GroupLandseCellTableViewCell>("mGroupCell");
    buildTabView(
        { &v.SdkxslbView, &v.titleLaytout, &v.titleRightView, &v.xslbTitle, &v.titleLinkView, &v.xslbInfo },
        v.xslbTableView, kLimitedTimeTab);
    v.xslbTableView->setSeparatorStyle(platform::SeparatorStyle::None);
    v.xslbTableView->setTableFooterView(std::make_shared<platform::View>());

    // m_picking fills the limited-time rows and collects the player's choice; its order handler
    // orders that choice and then closes the screen.
    m_picking = LimitedGiftPicking::create(GiftRowOrientation::Landscape, self);
    m_picking->setTableView(v.xslbTableView);
    std::weak_ptr<DiscountGiftLayout> weak = self;
    m_picking->setOrderHandler(
        [weak](const std::string& goodsid, const std::string& amount, const std::string& subids) {
            if (auto screen = weak.lock())
                screen->orderLimitedTimeGift(goodsid, amount, subids);
        });
}

void DiscountGiftLayout::initZzzlbView()
{
    Views& v = m_views;
    // Vertical items with 10 points between lines, no spacing between items and 5 points of inset
    // on each side; sizeForItem gives the item size.
    platform::CollectionViewFlowLayout flow;
    flow.scrollDirection = platform::ScrollDirection::Vertical;
    flow.minimumLineSpacing = 10;
    flow.minimumInteritemSpacing = 0;
    flow.sectionInset = { 5, 5, 5, 5 };

    // Created here because buildTabView adds it to the sponsorship title bar and constrains it.
    v.ZzlbLqBtn = std::make_shared<platform::Button>();
    platform::Size screen = giftstore::screenSize();
    // A starting frame from the screen size, for example 851 by 74 at (25, 190) on an 896-by-414
    // screen; buildTabView then constrains it.
    v.ZzzlbCollectionView = std::make_shared<platform::CollectionView>(
        platform::Rect(25, 190, screen.width - 45, screen.height - 340), flow);
    // Hidden until selectTab shows it with the sponsorship tab, on top of that tab view's own
    // hiding.
    v.ZzzlbCollectionView->setHidden(true);
    auto self = std::static_pointer_cast<DiscountGiftLayout>(shared_from_this());
    v.ZzzlbCollectionView->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
    v.ZzzlbCollectionView->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
    // Must match the identifier dequeued in cellForItem.
    v.ZzzlbCollectionView->registerCellClass<MZzlbCellLandes>("ZZLBCELL");
    buildTabView({ &v.SdkzzlbView, &v.ZzlbtitleLaytout, &v.ZzlbtitleRightView, &v.ZzlbxslbTitle,
                     &v.ZzlbtitleLinkView, &v.ZzlbxslbInfo },
        v.ZzzlbCollectionView, kSponsorshipTab);
    v.ZzzlbCollectionView->setBackgroundColor(Color::clear());

    // The title stays until applySponsorshipButton sets one from the server's buy and receive
    // state.
    v.ZzlbLqBtn->setTitle("购买领取");
    std::weak_ptr<DiscountGiftLayout> weak = self;
    v.ZzlbLqBtn->setTapAction([weak] {
        if (auto screen = weak.lock())
            screen->zzlbOnclick();
    });
    v.ZzlbLqBtn->titleLabel()->setFont(platform::Font::system(13));
    // Three independent draws, so the claim button's colour changes each time the screen loads.
    double red = randomComponent();
    double green = randomComponent();
    double blue = randomComponent();
    v.ZzlbLqBtn->setBackgroundColor({ red, green, blue, 1 });
    v.ZzlbLqBtn->layer().setCornerRadius(10);
    v.ZzlbLqBtn->setTitleColor(Color::white());
}

void DiscountGiftLayout::initXglbView()
{
    Views& v = m_views;
    v.XglbTableView = std::make_shared<platform::TableView>();
    auto self = std::static_pointer_cast<DiscountGiftLayout>(shared_from_this());
    v.XglbTableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    v.XglbTableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    // Must match the identifier dequeued for purchase-limited rows in cellForRow.
    v.XglbTableView->registerCellClass<XglbLandesCell>("xglbCell");
    buildTabView({ &v.SdkxglbView, &v.XglbtitleLaytout, &v.XglbtitleRightView, &v.XglbxslbTitle,
                     &v.XglbtitleLinkView, &v.XglbxslbInfo },
        v.XglbTableView, kPurchaseLimitedTab);
    v.XglbTableView->setBackgroundColor(Color::clear());
}

// Tabs.

void DiscountGiftLayout::XslbBtn_onclick()
{
    selectTab(kLimitedTimeTab);
}

void DiscountGiftLayout::ZzlbBtn_onclick()
{
    selectTab(kSponsorshipTab);
}

void DiscountGiftLayout::XglbBtn_onclick()
{
    selectTab(kPurchaseLimitedTab);
}

void DiscountGiftLayout::selectTab(int tab)
{
    Views& v = m_views;
    // Set first because send compares each reply's tab with it; replies to a tab that was left are
    // dropped.
    m_title_itempost = tab;
    const std::shared_ptr<platform::Button> buttons[] = { v.XslbBtn, v.ZzlbBtn, v.XglbBtn };
    const std::shared_ptr<platform::View> tabViews[] = { v.SdkxslbView, v.SdkzzlbView, v.SdkxglbView };
    for (int i = 0; i < 3; ++i)
        buttons[i]->setBackgroundImage(image(i + 1 == tab ? kCheckedTab : kUncheckedTab));
    // The limited-time list is requested again on every selection, including a reselection of the
    // same tab.
    if (tab == kLimitedTimeTab)
        getHttpData();
    for (int i = 0; i < 3; ++i)
        buttons[i]->setTitleColor(i + 1 == tab ? Color::black() : unselectedTabTitle());
    // The sponsorship collection is hidden separately from its tab view, so both follow the
    // selection.
    v.ZzzlbCollectionView->setHidden(tab != kSponsorshipTab);
    for (int i = 0; i < 3; ++i)
        tabViews[i]->setHidden(i + 1 != tab);
    // The other two lists are also fetched anew on every selection of their tabs.
    if (tab == kSponsorshipTab)
        getDataZzlb();
    else if (tab == kPurchaseLimitedTab)
        getdataxglb();
}

// Requests.

void DiscountGiftLayout::send(const giftstore::StoreRequest& request, std::optional<int> tab,
    std::function<void(DiscountGiftLayout&, const JsonValue& data)> handle)
{
    std::weak_ptr<DiscountGiftLayout> weak = weakSelf();
    // A reply reaches the handler only while the screen exists and is open. With a tab given, a
    // failure is shown through showRefusal and the reply is dropped if another tab is showing by
    // then; without a tab, as for claims, a failure is silent and the tab does not matter.
    giftstore::send(request, window().get(), [weak, tab, handle = std::move(handle)](const JsonValue& reply) {
        auto screen = weak.lock();
        if (!screen || screen->m_closed)
            return;
        // A list that arrives after its tab was left would fill a hidden tab and its gift box.
        if (tab && *tab != screen->m_title_itempost)
            return;
        if (auto data = giftstore::successfulData(reply))
            handle(*screen, *data);
        else if (tab)
            giftstore::showRefusal(reply);
    });
}

void DiscountGiftLayout::getHttpData()
{
    send(giftstore::activityRequest(ActivityType::LimitedTime), kLimitedTimeTab,
        [](DiscountGiftLayout& screen, const JsonValue& data) {
            Views& v = screen.m_views;
            // The activity id is kept for orderLimitedTimeGift, and the item pool is set before
            // reloadData so that rows configured by the reload see it.
            auto activity = giftstore::readLimitedTimeActivity(data);
            screen.m_picking->setGifts(activity.rootlist);
            screen.m_xslb_activity_id = activity.activityid;
            screen.m_hasgift = activity.hasgift;
            screen.showGiftBox();
            v.xslbTitle->setText(displayText(activity.headtitle));
            v.xslbInfo->setText(displayText(activity.intro));
            screen.m_picking->setItemPool(std::move(activity.sublist));
            v.xslbTableView->reloadData();
        });
}

void DiscountGiftLayout::getDataZzlb()
{
    send(giftstore::activityRequest(ActivityType::Sponsorship), kSponsorshipTab,
        [](DiscountGiftLayout& screen, const JsonValue& data) {
            Views& v = screen.m_views;
            auto activity = giftstore::readSponsorshipActivity(data);
            // The sponsorship activity id stored below is the one that claims and orders use.
            screen.m_zzlbItemdataArray = std::move(activity.sublist);
            v.ZzzlbCollectionView->reloadData();
            screen.m_zz_lb_activityid = activity.activityid;
            // Without a sponsorship gift the goods id, the price and the button stay as they were.
            if (activity.gift) {
                screen.m_zzlb_goodsid_pay = activity.gift->goodsid;
                screen.m_zz_price = activity.gift->price;
            }
            v.ZzlbxslbTitle->setText(displayText(activity.headtitle));
            v.ZzlbxslbInfo->setText(displayText(activity.intro));
            // Each tab's reply overwrites m_hasgift, so the gift box shows the state of the list
            // loaded last.
            screen.m_hasgift = activity.hasgift;
            screen.showGiftBox();
            if (activity.gift)
                screen.applySponsorshipButton(activity.gift->isbuy, activity.gift->isreceive);
        });
}

void DiscountGiftLayout::getdataxglb()
{
    send(giftstore::activityRequest(ActivityType::PurchaseLimited), kPurchaseLimitedTab,
        [](DiscountGiftLayout& screen, const JsonValue& data) {
            Views& v = screen.m_views;
            auto activity = giftstore::readPurchaseLimitedActivity(data);
            // Each entry is one activity row; cellForRow reads it by row index.
            screen.m_xglbmdataArray = std::move(activity.activityList);
            v.XglbxslbTitle->setText(displayText(activity.name));
            v.XglbxslbInfo->setText(displayText(activity.intro));
            v.XglbTableView->reloadData();
            screen.m_hasgift = activity.hasgift;
            screen.showGiftBox();
        });
}

void DiscountGiftLayout::getzzlbDatalingqu()
{
    // The claim follows whichever tab is shown when the reply arrives; on success, claimed opens
    // the reward popup.
    send(giftstore::receiveGiftRequest(m_zz_lb_activityid), std::nullopt,
        [](DiscountGiftLayout& screen, const JsonValue& data) { screen.claimed(data); });
}

void DiscountGiftLayout::receiveFreeGift(ActivityType type)
{
    // Same path as the sponsorship claim, for the free gift of the given activity type.
    send(giftstore::receiveFreeGiftRequest(type), std::nullopt,
        [](DiscountGiftLayout& screen, const JsonValue& data) { screen.claimed(data); });
}

void DiscountGiftLayout::claimed(const JsonValue& data)
{
    // Kept so that toPop can hand the claimed goods to the popup.
    m_PopDateArray = giftstore::claimedGoods(data);
    toPop(1);
}

void DiscountGiftLayout::showGiftBox()
{
    // The image and clipping both come from giftBoxLook, chosen by the last m_hasgift.
    auto look = giftstore::giftBoxLook(m_hasgift);
    m_views.rootGiftImge->setImage(image(look.image));
    m_views.rootGiftImge->setClipsToBounds(look.clipsToBounds);
}

void DiscountGiftLayout::applySponsorshipButton(int isbuy, int isreceive)
{
    auto state = giftstore::sponsorshipButtonState(GiftRowOrientation::Landscape, isbuy, isreceive);
    // Without a state for this buy and receive pair, the button and m_zzlb_is_pay keep their
    // earlier values.
    if (!state)
        return;
    m_views.ZzlbLqBtn->setTitle(state->title);
    m_views.ZzlbLqBtn->setEnabled(state->enabled);
    // Read by zzlbOnclick: 3 claims the gift, 1 orders it, and any other value makes the tap do
    // nothing.
    m_zzlb_is_pay = state->isPay;
}

// Controls.

void DiscountGiftLayout::zzlbOnclick()
{
    // State 3 claims the gift without paying for it.
    if (m_zzlb_is_pay == 3) {
        getzzlbDatalingqu();
        return;
    }
    if (m_zzlb_is_pay != 1)
        return;
    std::weak_ptr<DiscountGiftLayout> weak = weakSelf();
    giftstore::orderSponsorshipGift(
        m_zz_lb_activityid, m_zzlb_goodsid_pay, m_zz_price, window().get(), [weak](const JsonValue& reply) {
            // The order is on the server: it is paid for as the other gifts' orders are, also
            // when the player closed the store meanwhile. Only a free gift needs the screen,
            // to claim it and show what came.
            auto screen = weak.lock();
            bool open = screen && !screen->m_closed;
            // When the order came free, the gift is claimed directly instead of being paid for,
            // and only while the screen is open.
            if (giftstore::orderCameFree(reply)) {
                if (open)
                    screen->getzzlbDatalingqu();
                return;
            }
            // Paid orders go to Biz whether or not the screen is still open; the screen is then
            // closed if it still is.
            Biz::sharedInstance().giftPay(reply);
            if (open)
                screen->close();
        });
}

void DiscountGiftLayout::rightgiftOnclick()
{
    // Tabs that activityTypeOfTab does not map claim nothing.
    if (auto type = giftstore::activityTypeOfTab(m_title_itempost))
        receiveFreeGift(*type);
}

void DiscountGiftLayout::choseImage()
{
    close();
}

void DiscountGiftLayout::orderLimitedTimeGift(
    const std::string& goodsid, const std::string& amount, const std::string& subids)
{
    // The empty final argument passes no extra handler. The screen closes at once without waiting
    // for the reply, whose callback uses only Biz and so runs even after the screen is gone.
    Biz::sharedInstance().doGiftorider(m_xslb_activity_id, JsonValue(goodsid), JsonValue(amount),
        JsonValue(subids), window().get(),
        [](const JsonValue& reply) { Biz::sharedInstance().giftPay(reply); }, {});
    close();
}

void DiscountGiftLayout::xglbBuyItemClick(
    const std::string& activityId, const std::string& goodsid, const std::string& aomunt)
{
    // Called as the purchase-limited rows' delegate, with that row's own activity id; no sub-item
    // ids are sent, and the screen closes right after ordering.
    Biz::sharedInstance().doGiftorider(JsonValue(activityId), JsonValue(goodsid), JsonValue(aomunt),
        JsonValue(""), window().get(), [](const JsonValue& reply) { Biz::sharedInstance().giftPay(reply); },
        {});
    close();
}

// The reward popup and the order result.

void DiscountGiftLayout::toPop(int32_t type)
{
    auto popup = std::make_shared<PopLandesDialog>();
    // Only type 1 carries the claimed goods; any other type opens the popup without items.
    if (type == 1) {
        popup->setItemdataArray(m_PopDateArray);
        popup->setType(1);
    }
    // The screen acts as the popup's delegate and is held weakly, so poptransferData receives its
    // callback.
    popup->setDelegate(std::weak_ptr<PopLandesDialogDelegate>(weakSelf()));
    giftstore::presentOverCurrentContext(popup);
}

void DiscountGiftLayout::poptransferData(const std::string&)
{
    // After close the popup's callback reloads nothing; otherwise the current tab's list is
    // fetched again, whatever the argument.
    if (m_closed)
        return;
    switch (m_title_itempost) {
    case kLimitedTimeTab:
        getHttpData();
        break;
    case kSponsorshipTab:
        getDataZzlb();
        break;
    case kPurchaseLimitedTab:
        getdataxglb();
        break;
    default:
        break;
    }
}

void DiscountGiftLayout::creatOrderCallBack(const platform::Notification& notification)
{
    // The observer is removed on close, and this check also covers a post that is already in
    // flight.
    if (m_closed)
        return;
    // A failed payment shows a toast and leaves the lists as they are.
    if (giftstore::readOrderResult(notification.userInfo) == giftstore::OrderResult::PaymentFailed) {
        platform::showToast(kPaymentFailed, kToastSeconds);
        return;
    }
    switch (m_title_itempost) {
    case kLimitedTimeTab:
        getHttpData();
        platform::showToast(kPurchased, kToastSeconds);
        break;
    case kSponsorshipTab:
        // The sponsorship gift just paid for is claimed at once.
        getzzlbDatalingqu();
        break;
    case kPurchaseLimitedTab:
        platform::showToast(kPurchased, kToastSeconds);
        getdataxglb();
        break;
    default:
        break;
    }
}

void DiscountGiftLayout::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The observer is removed before dismissal so that no order result reaches a closing screen.
    stopObservingOrders();
    // Walks up the presentation chain and dismisses from its first controller; when a game
    // presents A and A presents this screen, the walk ends at the game.
    std::shared_ptr<platform::ViewController> first
        = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    while (auto presenter = first->presentingViewController())
        first = presenter;
    first->dismissViewController(true);
}

void DiscountGiftLayout::stopObservingOrders()
{
    // A token of 0 stands for no observer, so this runs only once across the destructor, close and
    // viewDidDisappear.
    if (m_orderObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_orderObserver);
    m_orderObserver = 0;
}

// Lists: each table answers for itself, so that a table reloaded while hidden never asks for
// rows of a kind it does not register.

int DiscountGiftLayout::numberOfRows(platform::TableView& table, int)
{
    // The section is ignored: the limited-time table counts the picked gifts, the purchase-limited
    // table its activities, and any other table has no rows.
    if (&table == m_views.xslbTableView.get())
        return static_cast<int>(m_picking->gifts().size());
    if (&table == m_views.XglbTableView.get())
        return static_cast<int>(m_xglbmdataArray.size());
    return 0;
}

std::shared_ptr<platform::TableViewCell> DiscountGiftLayout::cellForRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    Views& v = m_views;
    if (&table == v.xslbTableView.get()) {
        // A cell of another class yields no row.
        auto row = std::dynamic_pointer_cast<GroupLandseCellTableViewCell>(
            table.dequeueReusableCell("mGroupCell", path));
        if (!row)
            return nullptr;
        auto tableView = v.xslbTableView;
        // The title strip is 20 points narrower than the table and 25 high; the body takes the
        // full width and 80 points below it.
        platform::makeConstraints(row->title_bg_View(), [&](ConstraintMaker& make) {
            make.width().equalTo(platform::anchor(tableView, LayoutAttribute::Width), -20);
            make.height().equalTo(25);
        });
        platform::makeConstraints(row->body_bg_View(), [&](ConstraintMaker& make) {
            make.width().equalTo(platform::anchor(tableView, LayoutAttribute::Width));
            make.top().equalTo(platform::anchor(row->title_bg_View(), LayoutAttribute::Bottom));
            make.height().equalTo(80);
        });
        platform::makeConstraints(row->xslb_title_layout(), [&](ConstraintMaker& make) {
            make.width().equalTo(platform::anchor(tableView, LayoutAttribute::Width));
            make.top().equalTo(platform::anchor(row->title_bg_View(), LayoutAttribute::Top), 8);
            make.height().equalTo(10);
        });
        // m_picking fills the row's content from its row index.
        m_picking->configureRow(*row, path.row);
        return row;
    }
    if (&table != v.XglbTableView.get())
        return nullptr;
    auto row = std::dynamic_pointer_cast<XglbLandesCell>(table.dequeueReusableCell("xglbCell", path));
    // A failed cast or an index outside the activities returns the row as it is, possibly null and
    // unconfigured.
    if (!row || path.row < 0 || static_cast<size_t>(path.row) >= m_xglbmdataArray.size())
        return row;
    // Keeps the purchase-limited row configured last.
    m_mxglbCell = row;
    row->setBackgroundColor(Color::clear());
    auto titleBar = v.XglbtitleLaytout;
    // The row's views are aligned with the tab's title bar: 10 points in from its left and 15 from
    // its right.
    platform::makeConstraints(row->backView(), [&](ConstraintMaker& make) {
        make.width().equalTo(5);
        make.height().equalTo(130);
        make.right().equalTo(titleBar, -15);
        make.left().equalTo(titleBar, 10);
    });
    platform::makeConstraints(row->title_label(), [&](ConstraintMaker& make) {
        make.width().equalTo(5);
        make.height().equalTo(10);
        make.top().equalTo(5);
        make.right().equalTo(titleBar, -15);
        make.left().equalTo(titleBar, 10);
    });
    // An 80-by-35 pay button, 50 points below the top of the back view and 10 in from its right.
    platform::makeConstraints(row->Btnpay(), [&](ConstraintMaker& make) {
        make.width().equalTo(80);
        make.height().equalTo(35);
        make.right().equalTo(row->backView(), -10);
        make.top().equalTo(row->backView(), 50);
    });
    const JsonValue& activity = m_xglbmdataArray[static_cast<size_t>(path.row)];
    // A reused row scrolls back to the start before it takes the new activity's model and goods
    // list.
    row->setCollectionViewOffsetX(0);
    row->setXglbmodel(XglbModel::XglbWithDict(activity));
    row->setDelegate(std::weak_ptr<XglbLandesCellDelegate>(weakSelf()));
    row->setItemmodel(activity["goods_list"]);
    return row;
}

std::optional<double> DiscountGiftLayout::heightForRow(platform::TableView& table, const platform::IndexPath&)
{
    // Any table other than the limited-time one gets the purchase-limited height.
    return &table == m_views.xslbTableView.get() ? kLimitedRowHeight : kPurchaseLimitedRowHeight;
}

int DiscountGiftLayout::numberOfItems(platform::CollectionView& collection, int)
{
    // Only the sponsorship collection has items, one for each sponsorship entry.
    return &collection == m_views.ZzzlbCollectionView.get() ? static_cast<int>(m_zzlbItemdataArray.size())
                                                            : 0;
}

std::shared_ptr<platform::CollectionViewCell> DiscountGiftLayout::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<MZzlbCellLandes>(collection.dequeueReusableCell("ZZLBCELL", path));
    // An index outside the entries returns the cell unconfigured.
    if (cell && path.item() >= 0 && static_cast<size_t>(path.item()) < m_zzlbItemdataArray.size())
        cell->setZzlbmodel(
            GroupModel::groupModelWithDict(m_zzlbItemdataArray[static_cast<size_t>(path.item())]));
    return cell;
}

std::optional<platform::Size> DiscountGiftLayout::sizeForItem(
    platform::CollectionView&, const platform::IndexPath&)
{
    // A third of the tab's width, through single precision as the item size is kept.
    double side = static_cast<float>(m_views.SdkzzlbView->bounds().width() / 3);
    // A tab 600 points wide gives 200; one 500 wide gives 166.666… stored as the float 166.66667,
    // which widens to about 166.6666717.
    return platform::Size { side, side };
}
