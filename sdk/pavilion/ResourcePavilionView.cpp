/*
 * Builds the resource pavilion's view tree, switches between its four tabs, and feeds the
 * resource-gift collection and the privileges table from server replies. viewDidLoad creates the
 * panel, tab buttons and four content containers, then calls the init methods that fill each
 * container; connectTurntables then hands the turntable views to the two wheel objects. Tab taps
 * all go through openTab, which restyles the buttons, shows one container and asks for that tab's
 * data. Replies come back through didReceiveZygList and didReceiveZygInfo, which store JSON in
 * members that the collection data-source methods later read.
 */
#include "sdk/pavilion/ResourcePavilionView.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/pavilion/PavilionStyle.h"
#include "sdk/pavilion/ResourceGiftCells.h"
#include "sdk/pavilion/SuperTurntable.h"
#include "sdk/pavilion/WelfareTurntable.h"

using giftstore::displayText;
using platform::Color;
using platform::ConstraintMaker;
using platform::JsonValue;
using platform::LayoutAttribute;
using platform::TextAlignment;

namespace {

// The open tab's background; openTab and viewDidLoad pick between this name and
// kOtherTabBackground by whether a tab is open.
constexpr const char* kOpenTabBackground = "gm_resource_page_button_unselected.png";
constexpr const char* kOtherTabBackground = "gm_resource_page_button_selected.png";

// Shared look for the buy button and the draw buttons: a bold title in pavilion brown over the
// common button background image.
void styleButton(platform::Button& button, const std::string& title, double fontSize)
{
    button.setTitle(title);
    button.titleLabel()->setFont(pavilion::helveticaBold(fontSize));
    button.setTitleColor(pavilion::kBrown);
    button.setBackgroundImage(pavilion::bundleImage("gm_resource_button_bg.png"));
}

// Size of the main screen's bounds; every size-dependent layout in this file is computed from it
// rather than from the view's own frame.
platform::Size screenSize()
{
    return platform::Screen::main().bounds().size;
}

} // namespace

// Callers must run this once, after the base class, because every other method here reaches into
// m_views and expects the views it creates.
void ResourcePavilionView::viewDidLoad()
{
    PavilionScreen::viewDidLoad();
    Views& v = m_views;
    v.rootView = std::make_shared<platform::View>();
    v.rootViewImg = std::make_shared<platform::View>();
    v.rootColse = std::make_shared<platform::ImageView>();
    v.ZygBtn = std::make_shared<platform::Button>();
    v.FlzpBtn = std::make_shared<platform::Button>();
    v.CjzpBtn = std::make_shared<platform::Button>();
    v.ZztqpBtn = std::make_shared<platform::Button>();
    takeLastWindow();
    v.rootZygView = std::make_shared<platform::Button>();
    v.rootFlzpView = std::make_shared<platform::View>();
    v.rootCjzpView = std::make_shared<platform::Button>();
    v.rootZztqView = std::make_shared<platform::Button>();
    v.title_vip_jy = std::make_shared<platform::Label>();
    v.title_zyg_zp_num = std::make_shared<platform::Label>();
    platform::systemLog("ziyuange");
    pavilion::setLayerImage(*v.rootViewImg, "gm_resource_bg");

    // The background view goes in first, so the buttons and containers added after it are drawn
    // above it.
    v.rootView->addSubview(v.rootViewImg);
    view()->addSubview(v.rootView);
    for (const auto& child : std::initializer_list<std::shared_ptr<platform::View>> { v.rootColse, v.ZygBtn,
             v.FlzpBtn, v.CjzpBtn, v.ZztqpBtn, v.rootZygView, v.rootFlzpView, v.rootCjzpView, v.rootZztqView,
             v.title_zyg_zp_num, v.title_vip_jy })
        v.rootView->addSubview(child);

    pavilion::styleLabel(*v.title_vip_jy, pavilion::helveticaBold(12), Color::black());
    pavilion::styleLabel(*v.title_zyg_zp_num, pavilion::helveticaBold(12), Color::red());

    platform::Size screen = screenSize();
    double W = screen.width;
    double H = screen.height;
    // Wide screens keep the panel further from the edges.
    double leftInset = W > 667 ? 100 : 20;
    double rightInset = W > 667 ? 80 : 50;
    // The panel spans two thirds of the screen width. For example W = 896 gives a width of about
    // 597 with insets 100 and 80; W = 667 is not over 667, so the insets are 20 and 50.
    platform::makeConstraints(v.rootView, [&](ConstraintMaker& make) {
        make.width().equalTo(W - W / 3);
        make.height().equalTo(H);
        make.left().equalTo(leftInset);
        make.right().equalTo(-rightInset);
    });
    platform::makeConstraints(v.rootViewImg, [&](ConstraintMaker& make) {
        make.width().equalTo(W - W / 3);
        make.height().equalTo(H);
        make.left().equalTo(v.rootView, 10);
        make.right().equalTo(v.rootView, 0);
        make.top().equalTo(v.rootView, 20);
    });
    platform::makeConstraints(v.rootColse, [&](ConstraintMaker& make) {
        make.width().height().equalTo(45);
        make.right().equalTo(v.rootView, -30);
        make.top().equalTo(v.rootView, 30);
    });
    platform::makeConstraints(v.ZygBtn, [&](ConstraintMaker& make) {
        make.width().equalTo(120);
        make.height().equalTo(55);
        make.top().equalTo(v.rootView, 90);
    });
    v.title_zyg_zp_num->setHidden(false);
    // The other three tab buttons stack under ZygBtn, which sits at 90: they get tops 150, 210 and
    // 270, each 60 below the last, leaving 5 points between 55-point buttons.
    double top = 150;
    for (const auto& button : { v.FlzpBtn, v.CjzpBtn, v.ZztqpBtn }) {
        platform::makeConstraints(button, [&](ConstraintMaker& make) {
            make.width().equalTo(120);
            make.height().equalTo(55);
            make.top().equalTo(v.rootView, top);
        });
        top += 60;
    }
    // The activity intro label hangs just above the first tab, and title_zyg_zp_num sits 10 points
    // below it; openTab keeps the second one visible only on tab 1.
    platform::makeConstraints(v.title_vip_jy, [&](ConstraintMaker& make) {
        make.width().equalTo(platform::anchor(v.rootView, LayoutAttribute::Width));
        make.height().equalTo(15);
        make.left().equalTo(platform::anchor(v.ZygBtn, LayoutAttribute::Right), -10);
        make.bottom().equalTo(platform::anchor(v.ZygBtn, LayoutAttribute::Top), -5);
    });
    platform::makeConstraints(v.title_zyg_zp_num, [&](ConstraintMaker& make) {
        make.width().equalTo(platform::anchor(v.rootView, LayoutAttribute::Width));
        make.height().equalTo(15);
        make.left().equalTo(platform::anchor(v.ZygBtn, LayoutAttribute::Right), -3);
        make.top().equalTo(platform::anchor(v.title_vip_jy, LayoutAttribute::Bottom), 10);
    });

    const char* titles[] = { "资源阁", "福利转盘", "超级转盘", "赞助特权" };
    int index = 0;
    // Index 0 is the first tab, which starts open, so only ZygBtn gets the open background and
    // black title; the rest get the other background and grey-green.
    for (const auto& button : { v.ZygBtn, v.FlzpBtn, v.CjzpBtn, v.ZztqpBtn }) {
        button->setTitle(titles[index]);
        button->titleLabel()->setFont(pavilion::helveticaBold(15));
        bool open = index == 0;
        button->setBackgroundImage(pavilion::bundleImage(open ? kOpenTabBackground : kOtherTabBackground));
        button->setTitleColor(open ? Color::black() : pavilion::kGreyGreen);
        ++index;
    }

    // All four content areas share the same frame rules, offset 110 and 90 from the background and
    // inset from the panel, so switching tabs only toggles visibility.
    for (const auto& container : { v.rootZygView, v.rootFlzpView, v.rootCjzpView, v.rootZztqView }) {
        platform::makeConstraints(container, [&](ConstraintMaker& make) {
            make.width().equalTo(W);
            make.height().equalTo(H);
            make.left().equalTo(v.rootViewImg, 110);
            make.top().equalTo(v.rootViewImg, 90);
            make.right().equalTo(v.rootView, -85);
            make.bottom().equalTo(v.rootView, -15);
        });
    }

    // Tabs are numbered from 1; this sets by hand the same state openTab(1) would, without its
    // data request, since getZygData runs below once the views exist.
    setItemCrity(1);
    v.rootZygView->setHidden(false);
    v.rootFlzpView->setHidden(true);
    v.rootCjzpView->setHidden(true);
    v.rootZztqView->setHidden(true);

    v.rootColse->setImage(pavilion::bundleImage("gm_resource_reward_close.png"));
    v.rootColse->setUserInteractionEnabled(true);
    // The tap closure holds only a weak pointer, so the recognizer does not keep the screen alive,
    // and a tap after the screen is gone does nothing.
    std::weak_ptr<ResourcePavilionView> weak
        = std::static_pointer_cast<ResourcePavilionView>(shared_from_this());
    v.rootColse->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->choseImage();
        }));

    // Order matters: initZygView creates the collection and buy button that the gift replies write
    // to, so it precedes getZygData, and connectTurntables must follow both turntable builds
    // because it passes their views and buttons on.
    initZygView();
    initFlzpView();
    isButtonOnliction();
    getZygData();
    initCjzpView();
    initZztView();
    connectTurntables();
}

void ResourcePavilionView::connectTurntables()
{
    Views& v = m_views;
    using pavilion::PavilionOrientation;
    // Both wheels are built in landscape orientation; the welfare wheel gets the welfare tab's
    // wheel, disc, key-count and win-list views, the super wheel gets the super tab's.
    setTurntables(
        std::make_unique<WelfareTurntable>(*this, PavilionOrientation::Landscape,
            pavilion::WheelViews { v.flzp.zp_bg, v.flzp.bs_d, v.flzp.ysbj_key_num_label, v.flzp.hjxx_label }),
        std::make_unique<SuperTurntable>(*this, PavilionOrientation::Landscape,
            pavilion::WheelViews {
                v.cjzp.zp_bg, v.cjzp.bs_d, v.cjzp.ysbj_key_num_label, v.cjzp.hjxx_label }));

    // Taps call member functions on this screen; the question-mark image of each turntable opens
    // its own help handler.
    auto self = std::static_pointer_cast<ResourcePavilionView>(shared_from_this());
    giftstore::connectTap(v.flzp.d_lc, self, &ResourcePavilionView::Flzp_o_onclick);
    giftstore::connectTap(v.flzp.w_lc, self, &ResourcePavilionView::Flzp_w_onclick);
    giftstore::connectTap(v.cjzp.d_lc, self, &ResourcePavilionView::cjzp_d_lc_onclick);
    giftstore::connectTap(v.cjzp.w_lc, self, &ResourcePavilionView::cjzp_w_lc_onclick);
    giftstore::connectTapGesture(v.flzp.gz, self, &ResourcePavilionView::flzp_wenhao);
    giftstore::connectTapGesture(v.cjzp.gz, self, &ResourcePavilionView::cjzp_wenhao);
}

void ResourcePavilionView::cjzp_d_lc_onclick()
{
    // When there is no super turntable the tap does nothing; otherwise one tap draws once.
    if (auto* wheel = superTurntable())
        wheel->draw(1);
}

void ResourcePavilionView::cjzp_w_lc_onclick()
{
    // Same as the single draw, but asks the super turntable for five draws.
    if (auto* wheel = superTurntable())
        wheel->draw(5);
}

void ResourcePavilionView::refuseDraw()
{
    // Shown in place of a draw: a short toast, with no alert or buttons.
    platform::showToast("抽奖次数不足！", 1);
}

void ResourcePavilionView::isButtonOnliction()
{
    // Wires each tab button to its handler; each handler only forwards a fixed tab number to
    // openTab.
    auto self = std::static_pointer_cast<ResourcePavilionView>(shared_from_this());
    giftstore::connectTap(m_views.ZygBtn, self, &ResourcePavilionView::ZygBtn_onclick);
    giftstore::connectTap(m_views.FlzpBtn, self, &ResourcePavilionView::FlzpBtn_onclick);
    giftstore::connectTap(m_views.CjzpBtn, self, &ResourcePavilionView::CjzpBtn_onclick);
    giftstore::connectTap(m_views.ZztqpBtn, self, &ResourcePavilionView::ZztqpBtn_onclick);
}

void ResourcePavilionView::initZygView()
{
    Views& v = m_views;
    v.ZygleftView = std::make_shared<platform::View>();
    v.ZygrightView = std::make_shared<platform::View>();
    v.ZygBtnPay = std::make_shared<platform::Button>();
    v.zyg_info_title = std::make_shared<platform::Label>();
    v.zyg_info_img = std::make_shared<platform::ImageView>();
    v.zyg_info_mrlq = std::make_shared<platform::Label>();
    v.zyg_info_ljlq = std::make_shared<platform::Label>();
    v.zyg_info_ljlq_info = std::make_shared<platform::Label>();
    v.zyg_info_mrlq_info = std::make_shared<platform::Label>();
    pavilion::setLayerImage(*v.rootZygView, "gm_resource_cjzp_bg");
    v.title_zyg_zp_num->setHidden(false);

    // With 95 by 95 items, 5-point section insets and no spacing between items, a 200-point-wide
    // collection fits exactly two items per row: 5 + 95 + 95 + 5 = 200.
    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::ScrollDirection::Vertical;
    layout.minimumLineSpacing = 5;
    layout.minimumInteritemSpacing = 0;
    layout.sectionInset = { 5, 5, 5, 5 };

    v.rootZygView->addSubview(v.ZygleftView);
    v.rootZygView->addSubview(v.ZygrightView);
    v.ZygleftView->addSubview(v.ZygBtnPay);
    for (const auto& child : std::initializer_list<std::shared_ptr<platform::View>> { v.zyg_info_title,
             v.zyg_info_img, v.zyg_info_mrlq, v.zyg_info_ljlq, v.zyg_info_ljlq_info, v.zyg_info_mrlq_info })
        v.ZygrightView->addSubview(child);
    platform::Size screen = screenSize();
    // The initial frame comes from the screen, e.g. 896 by 414 gives (25, 190, 851, 74); the
    // constraints set below then give the width and height.
    v.ZygrightCollection = std::make_shared<platform::CollectionView>(
        platform::Rect(25, 190, screen.width - 45, screen.height - 340), layout);
    auto self = std::static_pointer_cast<ResourcePavilionView>(shared_from_this());
    // This screen is both the data source and the delegate through weak pointers, so the
    // collection does not keep the screen alive.
    v.ZygrightCollection->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
    v.ZygrightCollection->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
    v.ZygleftView->addSubview(v.ZygrightCollection);

    platform::makeConstraints(v.ZygleftView, [&](ConstraintMaker& make) {
        make.width().equalTo(200);
        make.height().equalTo(v.rootZygView);
        make.left().equalTo(v.rootZygView, 0);
    });
    platform::makeConstraints(v.ZygrightView, [&](ConstraintMaker& make) {
        make.top().right().bottom().equalTo(v.rootZygView);
        make.left().equalTo(platform::anchor(v.ZygleftView, LayoutAttribute::Right));
    });
    platform::makeConstraints(v.ZygrightCollection, [&](ConstraintMaker& make) {
        make.width().equalTo(200);
        make.height().equalTo(v.rootZygView, -40);
        make.left().equalTo(v.rootZygView);
    });
    platform::makeConstraints(v.ZygBtnPay, [&](ConstraintMaker& make) {
        make.width().equalTo(200);
        make.height().equalTo(35);
        make.bottom().equalTo(v.ZygleftView, -5);
        make.left().equalTo(v.ZygleftView, 5);
        make.right().equalTo(v.ZygleftView, -5);
    });
    platform::makeConstraints(v.zyg_info_title, [&](ConstraintMaker& make) {
        make.top().equalTo(v.ZygrightView, 16);
        make.height().equalTo(15);
        make.left().equalTo(v.ZygrightView, 60);
        make.right().equalTo(v.ZygrightView, -40);
    });
    platform::makeConstraints(v.zyg_info_img, [&](ConstraintMaker& make) {
        make.top().equalTo(v.zyg_info_title, 36);
        make.width().equalTo(65);
        make.height().equalTo(45);
        make.left().equalTo(v.ZygrightView, 70);
        make.right().equalTo(v.ZygrightView, -50);
    });
    struct Line {
        std::shared_ptr<platform::Label> label;
        std::shared_ptr<platform::View> below;
        double gap;
        double height;
        double left;
        double right;
    };
    // Each row hangs below the view before it by the given gap, giving the chain image, immediate
    // caption, immediate goods, daily caption, daily goods; the last is 40 tall so its goods can
    // wrap.
    for (const Line& line : { Line { v.zyg_info_ljlq, v.zyg_info_img, 40, 15, 0, -40 },
             Line { v.zyg_info_ljlq_info, v.zyg_info_ljlq, 2, 15, 27, -20 },
             Line { v.zyg_info_mrlq, v.zyg_info_ljlq_info, 5, 15, 0, -40 },
             Line { v.zyg_info_mrlq_info, v.zyg_info_mrlq, 2, 40, 27, -10 } }) {
        platform::makeConstraints(line.label, [&](ConstraintMaker& make) {
            make.top().equalTo(platform::anchor(line.below, LayoutAttribute::Bottom), line.gap);
            make.height().equalTo(line.height);
            make.left().equalTo(v.ZygrightView, line.left);
            make.right().equalTo(v.ZygrightView, line.right);
        });
    }

    v.ZygrightCollection->setBackgroundColor(Color::clear());
    styleButton(*v.ZygBtnPay, "购买", 12);
    std::weak_ptr<ResourcePavilionView> weak = self;
    // The buy button calls zyglqOnclick through a weak pointer, so a tap after the screen is
    // released is ignored.
    v.ZygBtnPay->setTapAction([weak] {
        if (auto screen = weak.lock())
            screen->zyglqOnclick();
    });
    pavilion::styleLabel(*v.zyg_info_title, pavilion::helveticaBold(14), pavilion::kBrown);
    v.zyg_info_title->setTextAlignment(TextAlignment::Center);
    for (const auto& caption :
        { std::pair { v.zyg_info_ljlq, "立即领取" }, std::pair { v.zyg_info_mrlq, "每日领取" } }) {
        pavilion::styleLabel(*caption.first, pavilion::helveticaBold(14), Color::red(), caption.second);
        caption.first->setTextAlignment(TextAlignment::Center);
    }
    for (const auto& info : { v.zyg_info_ljlq_info, v.zyg_info_mrlq_info }) {
        pavilion::styleLabel(*info, pavilion::helveticaBold(10), pavilion::kBrown);
        info->setTextAlignment(TextAlignment::Left);
    }
    // Zero lines lets the daily goods text wrap inside its 40-point height.
    v.zyg_info_mrlq_info->setNumberOfLines(0);
    // The identifier must match the one cellForItem dequeues, or the cast there yields no cell.
    v.ZygrightCollection->registerCellClass<ZyglandesLeftCell>("ZYGLEFTBCELL");
    platform::systemLog(std::to_string(static_cast<int>(v.rootZygView->bounds().width())) + "----");
}

void ResourcePavilionView::initFlzpView()
{
    // The welfare and super tabs share one builder; the flag picks the welfare wheel sizes and
    // artwork.
    buildTurntable(m_views.flzp, m_views.rootFlzpView, true);
}

void ResourcePavilionView::initCjzpView()
{
    buildTurntable(m_views.cjzp, m_views.rootCjzpView, false);
}

// The wheel and its disc stand out over the container's top-left edge; the right-hand strip
// holds the key badge with the draw count, the win list and the two draw buttons. The
// turntables bring the prizes and the buttons' actions.
void ResourcePavilionView::buildTurntable(
    Views::Turntable& t, const std::shared_ptr<platform::View>& container, bool welfare)
{
    pavilion::setLayerImage(*container, "gm_resource_cjzp_bg");
    t.zp_bg = std::make_shared<platform::ImageView>();
    t.bs_d = std::make_shared<platform::ImageView>();
    t.gz = std::make_shared<platform::ImageView>();
    t.ysbj_img = std::make_shared<platform::ImageView>();
    t.ysbj_key = std::make_shared<platform::ImageView>();
    t.botome_xx_bj = std::make_shared<platform::ImageView>();
    t.ysbj_key_num_label = std::make_shared<platform::Label>();
    t.hjxx_label = std::make_shared<platform::Label>();
    t.w_lc = std::make_shared<platform::Button>();
    t.d_lc = std::make_shared<platform::Button>();
    for (const auto& child :
        std::initializer_list<std::shared_ptr<platform::View>> { t.zp_bg, t.bs_d, t.gz, t.ysbj_img })
        container->addSubview(child);
    t.ysbj_img->addSubview(t.ysbj_key);
    t.ysbj_img->addSubview(t.ysbj_key_num_label);
    container->addSubview(t.botome_xx_bj);
    container->addSubview(t.w_lc);
    container->addSubview(t.d_lc);
    t.botome_xx_bj->addSubview(t.hjxx_label);

    // The welfare wheel is 280 with a 270 disc and is raised 15 points; the super wheel and disc
    // are both 250 and sit at the container's top.
    double wheel = welfare ? 280 : 250;
    double disc = welfare ? 270 : 250;
    double wheelTop = welfare ? -15 : 0;
    platform::makeConstraints(t.zp_bg, [&](ConstraintMaker& make) {
        make.width().height().equalTo(wheel);
        make.top().equalTo(container, wheelTop);
        make.left().equalTo(container, -12);
    });
    platform::makeConstraints(t.bs_d, [&](ConstraintMaker& make) {
        make.width().height().equalTo(disc);
        make.top().equalTo(container, wheelTop);
        make.left().equalTo(container, -12);
    });
    platform::makeConstraints(t.gz, [](ConstraintMaker& make) { make.width().height().equalTo(30); });
    platform::makeConstraints(t.ysbj_img, [&](ConstraintMaker& make) {
        make.top().equalTo(container, 4);
        make.left().equalTo(platform::anchor(t.zp_bg, LayoutAttribute::Right), -24);
        make.right().equalTo(container, -4);
        make.height().equalTo(40);
    });
    platform::makeConstraints(t.ysbj_key, [&](ConstraintMaker& make) {
        make.width().height().equalTo(30);
        make.top().equalTo(t.ysbj_img, 5);
        make.left().equalTo(t.ysbj_img, 10);
    });
    platform::makeConstraints(t.ysbj_key_num_label, [&](ConstraintMaker& make) {
        make.top().equalTo(container, 15);
        make.left().equalTo(platform::anchor(t.ysbj_key, LayoutAttribute::Right), 5);
        make.right().equalTo(container, -4);
        make.height().equalTo(15);
    });
    // The win-list panel runs from 20 points above the key badge's bottom (badge at 4 with height
    // 40, so from 24) down to 2 points below the single-draw button's top.
    platform::makeConstraints(t.botome_xx_bj, [&](ConstraintMaker& make) {
        make.top().equalTo(platform::anchor(t.ysbj_img, LayoutAttribute::Bottom), -20);
        make.left().equalTo(platform::anchor(t.zp_bg, LayoutAttribute::Right), -34);
        make.right().equalTo(container, 10);
        make.bottom().equalTo(platform::anchor(t.d_lc, LayoutAttribute::Top), 2);
    });
    platform::makeConstraints(t.hjxx_label, [&](ConstraintMaker& make) {
        make.top().equalTo(t.botome_xx_bj, 18);
        make.left().equalTo(t.botome_xx_bj, 25);
        make.right().equalTo(t.botome_xx_bj, -15);
        make.bottom().equalTo(t.botome_xx_bj, -10);
    });
    // The two draw buttons stack from the bottom up: five draws 2 points above the container's
    // bottom, a single draw 2 points above that.
    platform::makeConstraints(t.d_lc, [&](ConstraintMaker& make) {
        make.left().equalTo(platform::anchor(t.ysbj_key, LayoutAttribute::Right), -30);
        make.right().equalTo(container, -4);
        make.height().equalTo(40);
        make.bottom().equalTo(platform::anchor(t.w_lc, LayoutAttribute::Top), -2);
    });
    platform::makeConstraints(t.w_lc, [&](ConstraintMaker& make) {
        make.left().equalTo(platform::anchor(t.ysbj_key, LayoutAttribute::Right), -30);
        make.right().equalTo(container, -4);
        make.height().equalTo(40);
        make.bottom().equalTo(container, -2);
    });

    t.zp_bg->setImage(
        pavilion::bundleImage(welfare ? "gm_resource_lottery_bg.png" : "gm_resource_super_lottery_bg.png"));
    t.bs_d->setImage(pavilion::bundleImage("zp_flzpd.png"));
    t.gz->setImage(pavilion::bundleImage("wenhao.png"));
    t.gz->setUserInteractionEnabled(true);
    t.ysbj_img->setImage(pavilion::bundleImage("gm_resource_key_bg.png"));
    t.ysbj_key->setImage(pavilion::bundleImage("gm_resource_key.png"));
    // The draw count starts at "0" until the turntable writes its own value.
    pavilion::styleLabel(*t.ysbj_key_num_label, pavilion::helveticaBold(15), pavilion::kBrown, "0");
    t.ysbj_key_num_label->setTextAlignment(TextAlignment::Center);
    t.botome_xx_bj->setImage(pavilion::bundleImage("gm_resource_item_bg.png"));
    pavilion::styleLabel(*t.hjxx_label, pavilion::helveticaBold(8), pavilion::kBrown);
    // Word wrapping with unlimited lines lets the win list grow within its panel.
    t.hjxx_label->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    t.hjxx_label->setNumberOfLines(0);
    styleButton(*t.d_lc, "单抽", 12);
    styleButton(*t.w_lc, "五连抽", 12);
}

void ResourcePavilionView::initZztView()
{
    Views& v = m_views;
    v.zztq_tableview = std::make_shared<platform::TableView>();
    v.rootZztqView->addSubview(v.zztq_tableview);
    // The privileges table fills its container, with no separators and a clear background so the
    // container's art shows through.
    platform::makeConstraints(
        v.zztq_tableview, [&](ConstraintMaker& make) { make.width().height().equalTo(v.rootZztqView); });
    v.zztq_tableview->setSeparatorStyle(platform::SeparatorStyle::None);
    v.zztq_tableview->setTableFooterView(std::make_shared<platform::View>());
    v.zztq_tableview->setBackgroundColor(Color::clear());
    auto self = std::static_pointer_cast<ResourcePavilionView>(shared_from_this());
    v.zztq_tableview->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    v.zztq_tableview->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    // The registered identifier must be the one used when privilege rows are dequeued.
    v.zztq_tableview->registerCellClass<ZztqLandsCell>("zztqcell");
}

// Tabs.

void ResourcePavilionView::ZygBtn_onclick()
{
    openTab(1);
}

void ResourcePavilionView::FlzpBtn_onclick()
{
    openTab(2);
}

void ResourcePavilionView::CjzpBtn_onclick()
{
    openTab(3);
}

void ResourcePavilionView::ZztqpBtn_onclick()
{
    openTab(4);
}

// Takes a tab number from 1 to 4; button and container index i stand for tab i + 1. For tab 3, the
// super turntable button and container are open, the rest closed, the turntable count label
// hidden, and getCjzpData runs.
void ResourcePavilionView::openTab(int32_t tab)
{
    Views& v = m_views;
    const std::shared_ptr<platform::Button> buttons[] = { v.ZygBtn, v.FlzpBtn, v.CjzpBtn, v.ZztqpBtn };
    const std::shared_ptr<platform::View> containers[]
        = { v.rootZygView, v.rootFlzpView, v.rootCjzpView, v.rootZztqView };
    for (int i = 0; i < 4; ++i) {
        bool open = i + 1 == tab;
        buttons[i]->setBackgroundImage(
            pavilion::bundleImage(open ? kOpenTabBackground : kOtherTabBackground));
        buttons[i]->setTitleColor(open ? Color::black() : pavilion::kGreyGreen);
    }
    // Only the privileges tab loads its data before setItemCrity; the other tabs load theirs after
    // the containers are shown.
    if (tab == 4)
        getzztqData();
    setItemCrity(tab);
    for (int i = 0; i < 4; ++i)
        containers[i]->setHidden(i + 1 != tab);
    v.title_zyg_zp_num->setHidden(tab != 1);
    if (tab == 1)
        getZygData();
    else if (tab == 2)
        getflzpData();
    else if (tab == 3)
        getCjzpData();
}

// Resource gifts.

void ResourcePavilionView::didReceiveZygList(const JsonValue& data)
{
    // Replaces the whole gift list on each reply; a missing or non-array "list" leaves an empty
    // array, so the collection shows nothing.
    platform::systemLog(data.description() + "+++++");
    const JsonValue& list = data["list"];
    m_zygleftDataArray = list.isArray() ? list : JsonValue::array();
    const JsonValue& first = m_zygleftDataArray[0];
    // Only when the first entry is an object does it set the buy title from its price and request
    // its details; otherwise both are skipped.
    if (first.isObject())
        m_views.ZygBtnPay->setTitle(displayText(first["price"]) + "元购买");
    // Reloaded after the array is replaced, since numberOfItems and cellForItem read
    // m_zygleftDataArray.
    m_views.ZygrightCollection->reloadData();
    if (first.isObject())
        getZygInfoData(first["activity_id"], 0);
}

void ResourcePavilionView::didReceiveZygInfo(const JsonValue& activityId, const JsonValue& data)
{
    Views& v = m_views;
    // The first "rootlist" entry drives the title, the icon and the immediate-reward line, as its
    // title, "*" and goodsnum followed by a space.
    m_zygDic = data;
    m_zygleftDataInfoArray = data["rootlist"];
    const JsonValue& sublist = data["sublist"];
    m_zygRightDataInfoArray = sublist.isArray() ? sublist : JsonValue::array();
    v.title_vip_jy->setText(displayText(data["activity_intro"]));
    const JsonValue& root = m_zygleftDataInfoArray[0];
    v.zyg_info_title->setText(displayText(root["title"]));
    v.zyg_info_ljlq_info->setText(displayText(root["title"]) + "*" + displayText(root["goodsnum"]) + " ");
    m_zygxq_activity_id = displayText(activityId);
    takeOrderValues(root);
    // A non-object root gives an empty URL for the icon.
    platform::setImageFromUrl(v.zyg_info_img, root.isObject() ? displayText(root["icon"]) : std::string());
    std::string daily;
    // Joins each "sublist" entry as name*count plus a space; for goods A with 3 and B with 5 this
    // gives "A*3 B*5 ". A non-array sublist is swapped for an empty array, so the line is then
    // empty.
    for (const JsonValue& goods : m_zygRightDataInfoArray.items())
        daily += displayText(goods["goodsname"]) + "*" + displayText(goods["goodsnum"]) + " ";
    v.zyg_info_mrlq_info->setText(daily);
    // The buy button changes only when giftButtonState returns a state for the buy and receive
    // flags; otherwise it keeps its look.
    if (auto state
        = pavilion::giftButtonState(data["is_buy"].intValue(), data["is_receive"].intValue(), true))
        pavilion::applyGiftButtonState(*v.ZygBtnPay, *state);
    v.title_zyg_zp_num->setText("领取后，每日福利转盘次数*" + displayText(data["turntable_num"]) + " ");
}

// The privileges table and the resource-gift list.

int ResourcePavilionView::numberOfRows(platform::TableView& table, int)
{
    // Only the privileges table has rows; any other table gets zero and, in cellForRow, no cell.
    return &table == m_views.zztq_tableview.get() ? privilegeRowCount() : 0;
}

std::shared_ptr<platform::TableViewCell> ResourcePavilionView::cellForRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    return &table == m_views.zztq_tableview.get() ? privilegeRow(table, path) : nullptr;
}

std::optional<double> ResourcePavilionView::heightForRow(platform::TableView&, const platform::IndexPath&)
{
    // Every table gets the same row height, whichever asks.
    return kPrivilegeRowHeight;
}

void ResourcePavilionView::constrainPrivilegeRow(ZztqCell& row)
{
    auto container = m_views.rootZztqView;
    // A privilege row spans the container's width and is 135 tall; its 40-tall buy button sits 47
    // from the top, so about centered, as (135 - 40) / 2 = 47.5, and 10 points from the right.
    platform::makeConstraints(row.root_view(), [&](ConstraintMaker& make) {
        make.width().equalTo(platform::anchor(container, LayoutAttribute::Width));
        make.height().equalTo(135);
    });
    auto background = row.root_view();
    platform::makeConstraints(row.btn_isbug(), [&](ConstraintMaker& make) {
        make.width().equalTo(120);
        make.height().equalTo(40);
        make.top().equalTo(background, 47);
        make.right().equalTo(background, -10);
    });
}

int ResourcePavilionView::numberOfItems(platform::CollectionView& collection, int)
{
    // Counts come from the gift list that didReceiveZygList last stored; other collections report
    // none.
    return &collection == m_views.ZygrightCollection.get() ? static_cast<int>(m_zygleftDataArray.size()) : 0;
}

std::shared_ptr<platform::CollectionViewCell> ResourcePavilionView::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    // A reused cell of another type leaves the cast empty, and the method then returns no cell.
    auto cell
        = std::dynamic_pointer_cast<ZyglandesLeftCell>(collection.dequeueReusableCell("ZYGLEFTBCELL", path));
    if (cell)
        cell->setZyglbmodel(GroupModel(m_zygleftDataArray[static_cast<size_t>(path.item())]));
    return cell;
}

std::optional<platform::Size> ResourcePavilionView::sizeForItem(
    platform::CollectionView&, const platform::IndexPath&)
{
    // Every item is 95 square, matching the two-per-row fit of the flow layout.
    return platform::Size { 95, 95 };
}

void ResourcePavilionView::didHighlightItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    // Highlighting a gift, not only selecting it, asks for that gift's details with its activity
    // id and index.
    if (&collection != m_views.ZygrightCollection.get())
        return;
    getZygInfoData(m_zygleftDataArray[static_cast<size_t>(path.item())]["activity_id"], path.item());
}

std::shared_ptr<RewardPopup> ResourcePavilionView::makeRewardPopup() const
{
    // Each call builds a new dialog of this screen's type for reward results.
    return std::make_shared<PopLandesDialog>();
}
