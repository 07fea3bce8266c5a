/*
 * Runs the portrait resource pavilion: a four-tab screen with resource gifts, a welfare turntable,
 * a super turntable and sponsor privileges. viewDidLoad creates every view from the PortraitLayout
 * table nearest the screen height, styles them, assembles the tree and hands the wheel views to
 * WelfareTurntable and SuperTurntable. itemCrity holds the open tab, numbered 1 to 4. openTab
 * switches buttons and containers, stops the countdowns of closed tabs and requests the open tab's
 * data. The gift tab's data arrives in two replies: the activity list, then the chosen activity's
 * detail, which fills the right panel and starts a one-second countdown. The screen is data source
 * and delegate for both tables and the goods collection, and tells them apart by pointer.
 */
#include "sdk/pavilion/ResourcePavilion.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/layout/StackView.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/RewardPopups.h"
#include "sdk/pavilion/HCCountdown.h"
#include "sdk/pavilion/PavilionStyle.h"
#include "sdk/pavilion/ResourceGiftCells.h"
#include "sdk/pavilion/SuperTurntable.h"
#include "sdk/pavilion/WelfareTurntable.h"
#include "sdk/pavilion/ZygLeftModel.h"

using giftstore::displayText;
using platform::Color;
using platform::JsonValue;
using platform::Rect;
using platform::TextAlignment;
using V = PortraitView;

namespace {

// openTab swaps the tab buttons between these two backgrounds.
constexpr const char* kSelectedTab = "port_gm_resource_top_button_selected_.png";
constexpr const char* kUnselectedTab = "port_gm_resource_top_button_unselected.png";

// Shared by the tab, buy and draw buttons: a brown bold title over a bundled background image.
void styleButton(platform::Button& button, const std::string& title, double fontSize, const char* background)
{
    button.setTitle(title);
    button.titleLabel()->setFont(pavilion::helveticaBold(fontSize));
    button.setTitleColor(pavilion::kBrown);
    button.setBackgroundImage(pavilion::bundleImage(background));
}

// A view missing from the chosen height's table stays null after createViews, so setting an image
// on it is skipped rather than dereferenced.
void setImage(const std::shared_ptr<platform::ImageView>& view, const char* name)
{
    if (view)
        view->setImage(pavilion::bundleImage(name));
}

} // namespace

ResourcePavilion::ResourcePavilion() = default;

// The observer token is removed so the closure is not called after the screen is gone. The timer's
// closure would also invalidate itself on its next tick once the screen is gone.
ResourcePavilion::~ResourcePavilion()
{
    if (m_orderObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_orderObserver);
    stopResourceCountdown();
}

void ResourcePavilion::viewDidLoad()
{
    PavilionScreen::viewDidLoad();
    takeLastWindow();
    // The weak capture keeps the notification center from holding the screen alive; the observer
    // is removed in the destructor.
    std::weak_ptr<ResourcePavilion> weak = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
    m_orderObserver = platform::NotificationCenter::defaultCenter().addObserver(
        StatisticsSDKAPI::kCreatOrderCallBack, [weak](const platform::Notification& notification) {
            if (auto screen = weak.lock())
                screen->creatOrderCallBack(notification);
        });
    // The screen opens on the resource-gift tab, so itemCrity is 1 before any reply or order
    // notification is read.
    setItemCrity(1);

    platform::Rect screen = platform::Screen::main().bounds();
    // For a height without its own table, this takes the nearest listed table.
    auto layout = PortraitLayout::forScreenHeight(screen.height());
    m_layoutHeight = layout.screenHeight();
    // A height with a table of its own writes its line after the views (only 812 has one);
    // the others write theirs instead of a layout, then take the nearest table's.
    bool logAfterViews = m_layoutHeight == screen.height();
    if (!logAfterViews && !layout.logLine().empty())
        platform::systemLog(layout.logLine());
    // The views are created first, because styleViews, buildTree and connectTurntables all read
    // them.
    createViews(layout, screen.width(), screen.height());
    if (logAfterViews && !layout.logLine().empty())
        platform::systemLog(layout.logLine());

    styleViews();
    // Together with cjzp_view, hidden in createViews, this leaves only the resource-gift container
    // visible, matching tab 1.
    m_views.zztq_view->setHidden(true);
    m_views.flzp_view->setHidden(true);
    // These identifiers must match the ones used by dequeueReusableCell in cellForRow and
    // cellForItem, or those casts yield null.
    m_views.zyg_left_tableview->registerCellClass<ZygLeftCell>("zygleftcell");
    m_views.zztq_tableview->registerCellClass<ZztqCell>("zztqcell");
    m_views.zyg_right_collection->registerCellClass<ZygRigthCellCollectionViewCell>("zyg_rigth_cell");
    buildTree();
    connectTurntables();
    // Requests the activity list. Its reply, didReceiveZygList, then requests the first activity's
    // detail.
    getZygData();
    // Added after buildTree; the goods-number label, added after the image, is drawn above it.
    giftstore::addSubviews(m_views.zyg_right_root_view, { m_views.zyg_right_root_image });
    giftstore::addSubviews(m_views.zztq_view, { m_views.zztq_tableview });
    giftstore::addSubviews(m_views.zyg_right_root_view, { m_views.zyg_right_root_goods_num });
}

void ResourcePavilion::createViews(const PortraitLayout& layout, double width, double height)
{
    // A generic lambda: T is deduced from the member pointer. It creates the view with the table's
    // frame, or leaves the pointer untouched when this height has no such view.
    auto make = [&]<typename T>(V id, std::shared_ptr<T>& out) {
        if (auto frame = layout.frame(id, width, height))
            out = std::make_shared<T>(*frame);
    };
    Views& v = m_views;
    make(V::root_view, v.root_view);
    make(V::zyg_back_Image, v.zyg_back_Image);
    make(V::zyg_title_img, v.zyg_title_img);
    make(V::zyg_title_stack, v.zyg_title_stack);
    make(V::zyg_btn, v.zyg_btn);
    make(V::zyg_flzp, v.zyg_flzp);
    make(V::zyg_cjzp, v.zyg_cjzp);
    make(V::zyg_zztq, v.zyg_zztq);
    make(V::zyg_zyg_hd, v.zyg_zyg_hd);
    make(V::zyg_flzp_hd, v.zyg_flzp_hd);
    make(V::zyg_cjzp_hd, v.zyg_cjzp_hd);
    make(V::zyg_zztq_hd, v.zyg_zztq_hd);
    make(V::zyg_btomm_root_title, v.zyg_btomm_root_title);
    make(V::zyg_right_root_goods_num, v.zyg_right_root_goods_num);
    make(V::zyg_view, v.zyg_view);
    make(V::zyg_left_view, v.zyg_left_view);
    make(V::zyg_left_tableview, v.zyg_left_tableview);
    make(V::zyg_right_view, v.zyg_right_view);
    make(V::zyg_ljlq_label, v.zyg_ljlq_label);
    make(V::zyg_mrlq_label, v.zyg_mrlq_label);
    make(V::zyg_right_root_view, v.zyg_right_root_view);
    make(V::zyg_right_root_image, v.zyg_right_root_image);
    make(V::zyg_right_root_title, v.zyg_right_root_title);
    make(V::zyg_djs_label, v.zyg_djs_label);
    make(V::zyg_btn_isbuy, v.zyg_btn_isbuy);

    platform::CollectionViewFlowLayout goodsLayout;
    goodsLayout.scrollDirection = platform::ScrollDirection::Vertical;
    goodsLayout.minimumLineSpacing = 30;
    goodsLayout.minimumInteritemSpacing = 3;
    goodsLayout.sectionInset = { 5, 5, 5, 5 };
    // Three goods fit across the right panel. For W = 375 this gives (125 - 35) / 2 = 45, so items
    // are 45 x 40.
    goodsLayout.itemSize = { (width / 3 - 35) / 2, 40 };
    // The collection is built apart from the others because its constructor also needs the flow
    // layout.
    if (auto frame = layout.frame(V::zyg_right_collection, width, height))
        v.zyg_right_collection = std::make_shared<platform::CollectionView>(*frame, goodsLayout);

    make(V::zztq_view, v.zztq_view);
    make(V::zztq_tableview, v.zztq_tableview);
    make(V::flzp_view, v.flzp_view);
    make(V::cjzp_view, v.cjzp_view);
    v.cjzp_view->setHidden(true);

    // Holds one wheel's thirteen view ids, so one lambda can build both wheels into their own
    // Views::Turntable.
    struct TurntableIds {
        V zp_bg, zxyt_bg, zxyt_xiao_bg, zxyt_zhizhen_bg, bs_d, zsz_img, ysbj_img, ysbj_key,
            ysbj_key_num_label, botome_xx_bj, btn_o, btn_w, hjxx_label;
    };
    auto makeTurntable = [&](Views::Turntable& t, const TurntableIds& ids) {
        make(ids.zp_bg, t.zp_bg);
        make(ids.zxyt_bg, t.zxyt_bg);
        make(ids.zxyt_xiao_bg, t.zxyt_xiao_bg);
        make(ids.zxyt_zhizhen_bg, t.zxyt_zhizhen_bg);
        make(ids.bs_d, t.bs_d);
        make(ids.zsz_img, t.zsz_img);
        make(ids.ysbj_img, t.ysbj_img);
        make(ids.ysbj_key, t.ysbj_key);
        make(ids.ysbj_key_num_label, t.ysbj_key_num_label);
        make(ids.botome_xx_bj, t.botome_xx_bj);
        make(ids.btn_o, t.btn_o);
        make(ids.btn_w, t.btn_w);
        make(ids.hjxx_label, t.hjxx_label);
    };
    makeTurntable(v.flzp,
        { V::flzp_zp_bg, V::flzp_zxyt_bg, V::flzp_zxyt_xiao_bg, V::flzp_zxyt_zhizhen_bg, V::flzp_bs_d,
            V::flzp_zsz_img, V::flzp_ysbj_img, V::flzp_ysbj_key, V::flzp_ysbj_key_num_label,
            V::flzp_botome_xx_bj, V::flzp_btn_o, V::flzp_btn_w, V::flzp_hjxx_label });
    makeTurntable(v.cjzp,
        { V::cjzp_zp_bg, V::cjzp_zxyt_bg, V::cjzp_zxyt_xiao_bg, V::cjzp_zxyt_zhizhen_bg, V::cjzp_bs_d,
            V::cjzp_zsz_img, V::cjzp_ysbj_img, V::cjzp_ysbj_key, V::cjzp_ysbj_key_num_label,
            V::cjzp_botome_xx_bj, V::cjzp_btn_o, V::cjzp_btn_w, V::cjzp_hjxx_label });
    make(V::cjzp_jdtbj, v.cjzp_jdtbj);
    make(V::cjzp_jdt, v.cjzp_jdt);
    make(V::cjzp_bx_img, v.cjzp_bx_img);
    make(V::cjzp_bx_label, v.cjzp_bx_label);
    make(V::cjzp_bx_hd, v.cjzp_bx_hd);

    // The question marks of the two wheels sit in their containers' top-left corners, behind
    // the wheels' other views.
    for (auto [icon, container] :
        { std::pair { &v.flzp.wenhao, v.flzp_view }, std::pair { &v.cjzp.wenhao, v.cjzp_view } }) {
        *icon = std::make_shared<platform::ImageView>();
        (*icon)->setImage(pavilion::bundleImage("wenhao"));
        (*icon)->setUserInteractionEnabled(true);
        // Added to its container before buildTree adds the wheel's other views, which is why those
        // views end up in front of it.
        container->addSubview(*icon);
        platform::makeConstraints(*icon, [](platform::ConstraintMaker& make) {
            make.left().top().equalTo(2);
            make.width().height().equalTo(30);
        });
    }
}

void ResourcePavilion::styleViews()
{
    Views& v = m_views;
    pavilion::setLayerImage(*v.root_view, "port_gm_resource_bg");
    setImage(v.zyg_back_Image, "port_gm_resource_back.png");
    v.zyg_back_Image->setUserInteractionEnabled(true);
    // This one weak pointer is shared by every closure below, so no control keeps the screen
    // alive.
    std::weak_ptr<ResourcePavilion> weak = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
    v.zyg_back_Image->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->choseImage();
        }));
    setImage(v.zyg_title_img, "gm_resource_cjsc.png");
    v.zyg_title_stack->setAxis(platform::LayoutAxis::Horizontal);
    v.zyg_title_stack->setDistribution(platform::StackDistribution::FillEqually);
    v.zyg_title_stack->setSpacing(10);
    v.zyg_title_stack->setAlignment(platform::StackAlignment::Fill);

    // Holds a reference to the member button and a member-function pointer, so one loop can style
    // each tab and bind its action.
    struct Tab {
        std::shared_ptr<platform::Button>& button;
        const char* title;
        void (ResourcePavilion::*action)();
    };
    Tab tabs[] = {
        { v.zyg_btn, "资源阁", &ResourcePavilion::zygBtnOnclick },
        { v.zyg_flzp, "福利转盘", &ResourcePavilion::flzpBtnOnclick },
        { v.zyg_cjzp, "超级转盘", &ResourcePavilion::cjzpBtnOnclick },
        { v.zyg_zztq, "赞助特权", &ResourcePavilion::zztqBtnOnclick },
    };
    for (const Tab& tab : tabs) {
        // The resource tab is found by pointer. It starts selected with a -10 top inset, the same
        // look openTab gives an open tab.
        bool first = tab.button == v.zyg_btn;
        styleButton(*tab.button, tab.title, 14, first ? kSelectedTab : kUnselectedTab);
        if (first)
            tab.button->setContentEdgeInsets({ -10, 0, 0, 0 });
        // The member-function pointer is captured by value and called through ->* on the locked
        // screen.
        tab.button->setTapAction([weak, action = tab.action] {
            if (auto screen = weak.lock())
                (screen.get()->*action)();
        });
    }
    for (const auto& dot : { v.zyg_zyg_hd, v.zyg_flzp_hd, v.zyg_cjzp_hd, v.zyg_zztq_hd })
        setImage(dot, "gm_store_red_point.png");
    // The bottom notice is absent on some heights, so it is styled only when it exists.
    if (v.zyg_btomm_root_title) {
        pavilion::styleLabel(*v.zyg_btomm_root_title, pavilion::helveticaBold(10), pavilion::kCrimson,
            "充值购买不激活线上线下活动，同时不获取VIP经验!");
        v.zyg_btomm_root_title->setTextAlignment(TextAlignment::Center);
    }

    // The resource gift tab.
    pavilion::setLayerImage(*v.zyg_left_view, "port_gm_resource_zyg_left_bg");
    pavilion::setLayerImage(*v.zyg_right_view, "port_gm_resource_zyg_right_bg");
    // No separators and an empty footer keep the list from drawing lines or empty rows below the
    // last cell. The screen is passed as a weak pointer, so the tables do not own it.
    for (const auto& table : { v.zyg_left_tableview, v.zztq_tableview }) {
        table->setSeparatorStyle(platform::SeparatorStyle::None);
        table->setTableFooterView(std::make_shared<platform::View>());
        table->setBackgroundColor(Color::clear());
        auto self = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    }
    v.zyg_left_tableview->setUserInteractionEnabled(true);
    pavilion::styleLabel(*v.zyg_ljlq_label, platform::Font::system(14), pavilion::kBrown, "立即领取");
    pavilion::styleLabel(*v.zyg_mrlq_label, platform::Font::system(14), pavilion::kBrown, "每日领取");
    pavilion::setLayerImage(*v.zyg_right_root_view, "gm_store_prop_bg");
    pavilion::styleLabel(*v.zyg_right_root_goods_num, pavilion::helveticaBold(8), pavilion::kCrimson);
    v.zyg_right_root_goods_num->setTextAlignment(TextAlignment::Right);
    pavilion::styleLabel(*v.zyg_right_root_title, platform::Font::system(11), Color::black());
    v.zyg_right_collection->setBackgroundColor(Color::clear());
    {
        auto self = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
        v.zyg_right_collection->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
        v.zyg_right_collection->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
    }
    pavilion::styleLabel(*v.zyg_djs_label, platform::Font::system(12), Color::red(), "倒计时：");
    v.zyg_djs_label->setTextAlignment(TextAlignment::Left);
    // On the narrowest phones the countdown needs more than its half of the screen: it shrinks.
    v.zyg_djs_label->setAdjustsFontSizeToFitWidth(true);
    v.zyg_djs_label->setMinimumScaleFactor(0.5);
    // The buy button starts with the "购买" title; each countdown tick restyles it through
    // applyGiftButtonState.
    styleButton(*v.zyg_btn_isbuy, "购买", 12, "gm_resource_button_bg.png");
    v.zyg_btn_isbuy->setTapAction([weak] {
        if (auto screen = weak.lock())
            screen->zyglqOnclick();
    });

    // The turntable tabs: their wheels, keys and draw buttons; the turntables bring their
    // prizes and actions.
    for (auto [t, wheel] : { std::pair { &v.flzp, "gm_resource_lottery_bg.png" },
             std::pair { &v.cjzp, "gm_resource_super_lottery_bg.png" } }) {
        setImage(t->zp_bg, wheel);
        setImage(t->zsz_img, "gm_resource_pointer.png");
        setImage(t->zxyt_zhizhen_bg, "gm_resource_chose_bg.png");
        setImage(t->zxyt_bg, "gm_resource_lottery_center_bg2.png");
        setImage(t->zxyt_xiao_bg, "gm06.png");
        t->zxyt_xiao_bg->setUserInteractionEnabled(true);
        setImage(t->bs_d, "zp_flzpd.png");
        setImage(t->ysbj_img, "gm_resource_key_bg.png");
        setImage(t->ysbj_key, "gm_resource_key.png");
        // The key count reads "0" until the turntable fills it.
        pavilion::styleLabel(*t->ysbj_key_num_label, pavilion::helveticaBold(14), pavilion::kBrown, "0");
        t->ysbj_key_num_label->setTextAlignment(TextAlignment::Center);
        setImage(t->botome_xx_bj, "gm_resource_item_bg.png");
        pavilion::styleLabel(*t->hjxx_label, pavilion::helveticaBold(10), pavilion::kBrown);
        t->hjxx_label->setLineBreakMode(platform::LineBreakMode::WordWrapping);
        t->hjxx_label->setNumberOfLines(0);
        styleButton(*t->btn_o, "点击单抽", 12, "gm_resource_button_bg.png");
        styleButton(*t->btn_w, "点击五连抽", 12, "gm_resource_button_bg.png");
    }
    // The pink track and the cyan fill share an 8-point radius. Clipping rounds their corners, and
    // since the fill is the track's subview, the track's clipping also trims it.
    v.cjzp_jdtbj->setBackgroundColor(pavilion::kPink);
    v.cjzp_jdtbj->setCornerRadius(8);
    v.cjzp_jdtbj->setClipsToBounds(true);
    v.cjzp_jdt->setBackgroundColor(pavilion::kCyan);
    v.cjzp_jdt->setCornerRadius(8);
    v.cjzp_jdt->setClipsToBounds(true);
    setImage(v.cjzp_bx_img, "gm_bx_qz.png");
    v.cjzp_bx_img->setUserInteractionEnabled(true);
    setImage(v.cjzp_bx_hd, "gm_store_red_point.png");
    pavilion::styleLabel(*v.cjzp_bx_label, pavilion::helveticaBold(14), pavilion::kBrown);
    v.cjzp_bx_label->setTextAlignment(TextAlignment::Center);
    // A quarter turn, pi / 2 radians, makes the chest label read vertically.
    v.cjzp_bx_label->setTransform(platform::AffineTransform::rotation(M_PI / 2));
}

void ResourcePavilion::buildTree()
{
    Views& v = m_views;
    // The stacking follows the order views are added: each later one is drawn above the earlier
    // ones, so the back button stays above the root view.
    giftstore::addSubviews(view(), { v.root_view, v.zyg_back_Image });
    giftstore::addSubviews(v.root_view, { v.zyg_title_img, v.zyg_title_stack });
    giftstore::addSubviews(v.zyg_title_stack,
        { v.zyg_btn, v.zyg_flzp, v.zyg_cjzp, v.zyg_zztq, v.zyg_zyg_hd, v.zyg_flzp_hd, v.zyg_cjzp_hd,
            v.zyg_zztq_hd });
    giftstore::addSubviews(v.root_view, { v.zyg_view, v.zztq_view, v.flzp_view });
    giftstore::addSubviews(v.flzp_view,
        { v.flzp.zp_bg, v.flzp.zsz_img, v.flzp.zxyt_zhizhen_bg, v.flzp.zxyt_bg, v.flzp.zxyt_xiao_bg,
            v.flzp.bs_d, v.flzp.ysbj_img });
    giftstore::addSubviews(v.flzp.ysbj_img, { v.flzp.ysbj_key, v.flzp.ysbj_key_num_label });
    giftstore::addSubviews(v.flzp_view, { v.flzp.botome_xx_bj, v.flzp.btn_w, v.flzp.btn_o });
    giftstore::addSubviews(v.flzp.botome_xx_bj, { v.flzp.hjxx_label });
    giftstore::addSubviews(v.root_view, { v.cjzp_view });
    giftstore::addSubviews(v.cjzp_view,
        { v.cjzp.zp_bg, v.cjzp.zsz_img, v.cjzp.zxyt_zhizhen_bg, v.cjzp.zxyt_bg, v.cjzp.zxyt_xiao_bg,
            v.cjzp.bs_d, v.cjzp.ysbj_img });
    giftstore::addSubviews(v.cjzp.ysbj_img, { v.cjzp.ysbj_key, v.cjzp.ysbj_key_num_label });
    // The progress fill goes inside its track so the track's clipping and rounded corners apply to
    // it.
    giftstore::addSubviews(v.cjzp_view, { v.cjzp.botome_xx_bj, v.cjzp.btn_o, v.cjzp.btn_w, v.cjzp_jdtbj });
    giftstore::addSubviews(v.cjzp_jdtbj, { v.cjzp_jdt });
    giftstore::addSubviews(v.cjzp_view, { v.cjzp_bx_img, v.cjzp_bx_label });
    giftstore::addSubviews(v.cjzp_bx_img, { v.cjzp_bx_hd });
    giftstore::addSubviews(v.cjzp.botome_xx_bj, { v.cjzp.hjxx_label });
    giftstore::addSubviews(v.zyg_view, { v.zyg_left_view, v.zyg_right_view });
    giftstore::addSubviews(v.zyg_right_view,
        { v.zyg_ljlq_label, v.zyg_mrlq_label, v.zyg_right_root_view, v.zyg_right_root_title });
    // The left table is added after both panel backgrounds, so it is drawn above them.
    giftstore::addSubviews(v.zyg_view, { v.zyg_left_tableview });
    giftstore::addSubviews(v.zyg_right_view, { v.zyg_right_collection });
    giftstore::addSubviews(v.zyg_view, { v.zyg_djs_label, v.zyg_btn_isbuy });
    giftstore::addSubviews(v.root_view, { v.zyg_btomm_root_title });
}

void ResourcePavilion::connectTurntables()
{
    Views& v = m_views;
    using pavilion::PavilionOrientation;
    // Each turntable gets only the views it updates. The super turntable also gets the chest views
    // for its progress bar and chest.
    setTurntables(
        std::make_unique<WelfareTurntable>(*this, PavilionOrientation::Portrait,
            pavilion::WheelViews { v.flzp.zp_bg, v.flzp.bs_d, v.flzp.ysbj_key_num_label, v.flzp.hjxx_label }),
        std::make_unique<SuperTurntable>(*this, PavilionOrientation::Portrait,
            pavilion::WheelViews { v.cjzp.zp_bg, v.cjzp.bs_d, v.cjzp.ysbj_key_num_label, v.cjzp.hjxx_label },
            SuperTurntable::ChestViews {
                v.cjzp_jdtbj, v.cjzp_jdt, v.cjzp_bx_img, v.cjzp_bx_hd, v.cjzp_bx_label }));

    auto self = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
    giftstore::connectTap(v.flzp.btn_o, self, &ResourcePavilion::Flzp_o_onclick);
    giftstore::connectTap(v.flzp.btn_w, self, &ResourcePavilion::Flzp_w_onclick);
    giftstore::connectTap(v.cjzp.btn_o, self, &ResourcePavilion::cjzp_o_onclick);
    giftstore::connectTap(v.cjzp.btn_w, self, &ResourcePavilion::cjzp_w_onclick);
    giftstore::connectTapGesture(v.flzp.wenhao, self, &ResourcePavilion::flzp_wenhao);
    giftstore::connectTapGesture(v.cjzp.wenhao, self, &ResourcePavilion::cjzp_wenhao);
    giftstore::connectTapGesture(v.cjzp_bx_img, self, &ResourcePavilion::cjzp_bx);
}

void ResourcePavilion::cjzp_o_onclick()
{
    // There is nothing to draw on until a super turntable has been set.
    if (auto* wheel = superTurntable())
        wheel->draw(1);
}

void ResourcePavilion::cjzp_w_onclick()
{
    // The five-draw button asks the wheel for five draws in one call.
    if (auto* wheel = superTurntable())
        wheel->draw(5);
}

void ResourcePavilion::cjzp_bx()
{
    if (auto* wheel = superTurntable())
        wheel->openChest();
}

void ResourcePavilion::reveiveSuperCumulativeReward()
{
    if (auto* wheel = superTurntable())
        wheel->reveiveSuperCumulativeReward();
}

// The alert has a single cancel action, which only closes it.
void ResourcePavilion::showAlertControllerWithMessage(const std::string& message)
{
    auto alert = std::make_shared<platform::AlertController>("提示", message);
    alert->addAction(std::make_shared<platform::AlertAction>("取消", platform::AlertActionStyle::Default));
    presentViewController(alert, true);
}

void ResourcePavilion::refuseDraw()
{
    // Used when a draw is asked for with too few draws left.
    showAlertControllerWithMessage("当前抽奖次数不足");
}

// Tabs.

void ResourcePavilion::zygBtnOnclick()
{
    openTab(1);
}

void ResourcePavilion::flzpBtnOnclick()
{
    openTab(2);
}

void ResourcePavilion::cjzpBtnOnclick()
{
    openTab(3);
}

void ResourcePavilion::zztqBtnOnclick()
{
    m_views.zyg_left_tableview->setHidden(false);
    openTab(4);
}

// tab must be 1 to 4, because buttons[tab - 1] is indexed below. Each call both switches the
// screen and requests the tab's data again.
void ResourcePavilion::openTab(int32_t tab)
{
    Views& v = m_views;
    if (tab == 1)
        getZygData();
    setItemCrity(tab);
    if (tab == 2)
        getflzpData();

    const std::shared_ptr<platform::Button> buttons[] = { v.zyg_btn, v.zyg_flzp, v.zyg_cjzp, v.zyg_zztq };
    const std::shared_ptr<platform::View> containers[]
        = { v.zyg_view, v.flzp_view, v.cjzp_view, v.zztq_view };
    // Only the open tab gets the selected background and the -10 top inset that lifts its title.
    for (int i = 0; i < 4; ++i) {
        bool open = i + 1 == tab;
        buttons[i]->setBackgroundImage(pavilion::bundleImage(open ? kSelectedTab : kUnselectedTab));
        buttons[i]->setContentEdgeInsets(
            open ? platform::EdgeInsets { -10, 0, 0, 0 } : platform::EdgeInsets {});
    }
    // The open tab's button reaches lower than the others: all hang from the top of the row.
    for (const auto& button : buttons) {
        Rect bounds = button->bounds();
        // With tab 1 open the resource button is 48 high and the others 40; with tab 3 open the
        // super button is 48 and the others 38.
        bounds.size.height = button == buttons[tab - 1] ? 48 : (tab == 1 ? 40 : 38);
        button->setBounds(bounds);
    }
    for (const auto& button : buttons) {
        Rect frame = button->frame();
        frame.origin.y = 0;
        button->setFrame(frame);
    }
    // Exactly one container is shown: the one at index tab - 1.
    for (int i = 0; i < 4; ++i)
        containers[i]->setHidden(i + 1 != tab);

    // Timers of the tabs being left are stopped, so no closed tab keeps ticking.
    if (tab != 1)
        stopResourceCountdown();
    if (tab != 4)
        stopPrivilegeCountdowns();
    if (tab == 3) {
        // Only when a privilege row exists does it get isTime 2 and a table reload, before the
        // super wheel's data is requested.
        if (auto row = zztqcell()) {
            row->setIsTime(2);
            v.zztq_tableview->reloadData();
        }
        getCjzpData();
    }
    if (tab == 4)
        getzztqData();
}

void ResourcePavilion::creatOrderCallBack(const platform::Notification&)
{
    // An order refreshes only the tab that sells through orders and is open; tabs 2 and 3 ignore
    // it.
    if (itemCrity() == 1)
        getZygData();
    else if (itemCrity() == 4)
        getzztqData();
}

// Resource gifts.

void ResourcePavilion::didReceiveZygList(const JsonValue& data)
{
    const JsonValue& list = data["list"];
    // A missing or non-array list becomes empty, so the table shows no rows and no detail is
    // requested.
    m_zygleftDataArray = list.isArray() ? list : JsonValue::array();
    if (m_zygleftDataArray.size() > 0)
        getZygInfoData(m_zygleftDataArray[0]["activity_id"], 0);
    m_views.zyg_left_tableview->reloadData();
}

void ResourcePavilion::didReceiveZygInfo(const JsonValue&, const JsonValue& data)
{
    Views& v = m_views;
    // Kept whole so each countdown tick can read is_buy and is_receive from it.
    m_zygDic = data;
    m_zygxq_activity_id = std::to_string(data["activity_id"].intValue());
    m_zygleftDataInfoArray = data["rootlist"];
    // The first root item supplies the order values, the title, the picture and the count shown on
    // the right.
    const JsonValue& root = m_zygleftDataInfoArray[0];
    takeOrderValues(root);
    const JsonValue& sublist = data["sublist"];
    m_zygleftDataInfosublistArray = sublist.isArray() ? sublist : JsonValue::array();
    v.zyg_right_root_title->setText(displayText(root["goodsname"]));
    platform::setImageFromUrl(
        v.zyg_right_root_image, root.isObject() ? displayText(root["icon"]) : std::string());
    v.zyg_right_collection->reloadData();
    v.zyg_right_root_goods_num->setText(std::to_string(root["goodsnum"].intValue()));
    // The countdown runs only while its tab is open: a reply that comes after the player left
    // the tab fills the views and starts nothing.
    if (itemCrity() == 1)
        startCountdown(data["end_time"]);
}

void ResourcePavilion::startCountdown(const JsonValue& endTime)
{
    m_countdown = std::make_unique<HCCountdown>();
    m_countdown->destoryTimer();
    // The end time is read whole: a float would round present-day timestamps to 128 seconds.
    m_secondsCountDown = secondsUntilDeadline(endTime.longLongValue());
    // Any earlier timer is stopped, so at most one resource countdown ticks at a time.
    stopResourceCountdown();
    std::weak_ptr<ResourcePavilion> weak = std::static_pointer_cast<ResourcePavilion>(shared_from_this());
    // The closure holds the screen weakly and invalidates its own timer once the screen is gone.
    auto timer = platform::Timer::scheduled(1.0, platform::Repeats::Yes, [weak](platform::Timer& timer) {
        if (auto screen = weak.lock())
            screen->activeCountDownAction();
        else
            timer.invalidate();
    });
    // Kept as a weak reference; stopResourceCountdown and hasRunningCountdown lock it to reach the
    // timer.
    m_activeTimer = timer;
    // Firing at once shows the countdown and the button state without waiting a second. That first
    // tick already decrements: 3 seconds left shows as 2.
    timer->fire();
}

void ResourcePavilion::activeCountDownAction()
{
    platform::systemLog("daois");
    // The count is decremented before it is shown, so a count of 1 becomes 0 on this tick.
    int64_t left = --m_secondsCountDown;
    std::string text = countdownText(left, "倒计时:%@天%@小时%@分%@秒");
    platform::systemLog("使用NSTimer来实现 活动倒计时: " + text);
    int isBuy = m_zygDic["is_buy"].intValue();
    int isReceive = m_zygDic["is_receive"].intValue();
    platform::systemLog(std::to_string(isBuy));

    bool timeLeft = left > 0;
    auto& label = *m_views.zyg_djs_label;
    // While time remains, the label shows the days, hours, minutes and seconds. At zero or below,
    // the label is cleared and hidden and the timer stops.
    if (timeLeft) {
        label.setText(text);
        label.setHidden(false);
    } else {
        label.setText("");
        label.setHidden(true);
        stopResourceCountdown();
    }
    auto state = pavilion::giftButtonState(isBuy, isReceive, timeLeft);
    // When giftButtonState gives no state, the button and the label's visibility are left as they
    // were.
    if (!state)
        return;
    if (timeLeft)
        label.setHidden(*state != pavilion::GiftButtonState::Buy);
    pavilion::applyGiftButtonState(*m_views.zyg_btn_isbuy, *state);
}

void ResourcePavilion::stopResourceCountdown()
{
    // Does nothing when no timer was started or it is already gone, so it can be called at any
    // time.
    if (auto timer = m_activeTimer.lock())
        timer->invalidate();
    m_activeTimer.reset();
}

void ResourcePavilion::stopCountdowns()
{
    stopResourceCountdown();
    PavilionScreen::stopCountdowns();
}

bool ResourcePavilion::hasRunningCountdown() const
{
    auto timer = m_activeTimer.lock();
    // Reports a countdown when this screen's resource timer is still valid or the base screen has
    // one running.
    return (timer && timer->isValid()) || PavilionScreen::hasRunningCountdown();
}

// Tables and collection.

int ResourcePavilion::numberOfRows(platform::TableView& table, int)
{
    // The tables are told apart by pointer; any other table gets no rows.
    if (&table == m_views.zyg_left_tableview.get()) {
        platform::systemLog(std::to_string(m_zygleftDataArray.size()));
        return static_cast<int>(m_zygleftDataArray.size());
    }
    if (&table == m_views.zztq_tableview.get())
        return privilegeRowCount();
    return 0;
}

std::optional<double> ResourcePavilion::heightForRow(platform::TableView& table, const platform::IndexPath&)
{
    // 100 points fits the 95-point root of ZygLeftCell at its 3-point offset.
    if (&table == m_views.zyg_left_tableview.get())
        return 100;
    if (&table == m_views.zztq_tableview.get())
        return kPrivilegeRowHeight;
    return 0;
}

std::shared_ptr<platform::TableViewCell> ResourcePavilion::cellForRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    if (&table == m_views.zztq_tableview.get())
        return privilegeRow(table, path);
    if (&table != m_views.zyg_left_tableview.get())
        return nullptr;
    auto cell = std::dynamic_pointer_cast<ZygLeftCell>(table.dequeueReusableCell("zygleftcell", path));
    if (!cell)
        return nullptr;
    // Each row builds its model from the matching dictionary of the list reply.
    cell->setMdate(*ZygLeftModel::ZygLeftDict(m_zygleftDataArray[static_cast<size_t>(path.row)]));
    cell->setBackgroundColor(Color::clear());
    // The first activity is the one whose detail the list reply loaded: it shows as selected
    // after every reload.
    table.selectRow({ 0, 0 });
    return cell;
}

void ResourcePavilion::didSelectRow(platform::TableView& table, const platform::IndexPath& path)
{
    if (&table != m_views.zyg_left_tableview.get())
        return;
    // The row number is recorded on the visible cell, if any, before the detail request.
    if (auto cell = std::dynamic_pointer_cast<ZygLeftCell>(table.cellForRow(path)))
        cell->setZygpson(path.row);
    platform::systemLog(std::to_string(path.row));
    // Requests the chosen activity's detail; its reply refills the right panel and restarts the
    // countdown while tab 1 is open.
    getZygInfoData(m_zygleftDataArray[static_cast<size_t>(path.row)]["activity_id"], path.row);
}

int ResourcePavilion::numberOfItems(platform::CollectionView& collection, int)
{
    if (&collection != m_views.zyg_right_collection.get())
        return 0;
    // One item per entry of the detail reply's sublist.
    return static_cast<int>(m_zygleftDataInfosublistArray.size());
}

std::shared_ptr<platform::CollectionViewCell> ResourcePavilion::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<ZygRigthCellCollectionViewCell>(
        collection.dequeueReusableCell("zyg_rigth_cell", path));
    // When the dequeued cell is not a goods cell, the cast gives null and null is returned.
    if (cell)
        cell->setZygRightMode(GroupModel(m_zygleftDataInfosublistArray[static_cast<size_t>(path.item())]));
    return cell;
}

std::shared_ptr<RewardPopup> ResourcePavilion::makeRewardPopup() const
{
    // The popup this screen shows for rewards is a PopDialog.
    return std::make_shared<PopDialog>();
}
