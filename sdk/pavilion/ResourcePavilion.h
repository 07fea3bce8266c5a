#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/pavilion/PavilionScreen.h"
#include "sdk/pavilion/PortraitLayout.h"

namespace platform {
class Button;
class CollectionView;
class ImageView;
class Label;
class StackView;
class TableView;
class Timer;
class View;
} // namespace platform

class HCCountdown;

// The portrait resource pavilion: a panel over the game with a row of four tabs under a title
// picture, one content area per tab (only the open one shows), a back image in the
// bottom-left corner that closes the screen, and a footnote. Its views take the frames of the
// layout table of the screen's height (PortraitLayout). It refreshes the open tab's list
// when an order result ("creatOrderCallBack") arrives.
class ResourcePavilion : public PavilionScreen {
public:
    ResourcePavilion();
    ~ResourcePavilion() override;

    // Every view of the screen. The footnote is missing on the smallest screens.
    struct Views {
        std::shared_ptr<platform::View> root_view;
        std::shared_ptr<platform::ImageView> zyg_back_Image;
        std::shared_ptr<platform::ImageView> zyg_title_img;
        std::shared_ptr<platform::StackView> zyg_title_stack;
        std::shared_ptr<platform::Button> zyg_btn, zyg_flzp, zyg_cjzp, zyg_zztq;
        std::shared_ptr<platform::ImageView> zyg_zyg_hd, zyg_flzp_hd, zyg_cjzp_hd, zyg_zztq_hd;
        std::shared_ptr<platform::Label> zyg_btomm_root_title;
        std::shared_ptr<platform::View> zyg_view, flzp_view, cjzp_view, zztq_view;

        std::shared_ptr<platform::View> zyg_left_view, zyg_right_view;
        std::shared_ptr<platform::TableView> zyg_left_tableview;
        std::shared_ptr<platform::Label> zyg_ljlq_label, zyg_mrlq_label;
        std::shared_ptr<platform::View> zyg_right_root_view;
        std::shared_ptr<platform::ImageView> zyg_right_root_image;
        std::shared_ptr<platform::Label> zyg_right_root_goods_num, zyg_right_root_title;
        std::shared_ptr<platform::CollectionView> zyg_right_collection;
        std::shared_ptr<platform::Label> zyg_djs_label;
        std::shared_ptr<platform::Button> zyg_btn_isbuy;

        // The two turntable tabs build the same views.
        struct Turntable {
            std::shared_ptr<platform::ImageView> zp_bg, bs_d, zsz_img, zxyt_zhizhen_bg, zxyt_bg, zxyt_xiao_bg;
            std::shared_ptr<platform::ImageView> ysbj_img, ysbj_key, botome_xx_bj, wenhao;
            std::shared_ptr<platform::Label> ysbj_key_num_label, hjxx_label;
            std::shared_ptr<platform::Button> btn_o, btn_w;
        };
        Turntable flzp, cjzp;
        std::shared_ptr<platform::View> cjzp_jdtbj, cjzp_jdt;
        std::shared_ptr<platform::ImageView> cjzp_bx_img, cjzp_bx_hd;
        std::shared_ptr<platform::Label> cjzp_bx_label;

        std::shared_ptr<platform::TableView> zztq_tableview;
    };
    const Views& views() const { return m_views; }

    void viewDidLoad() override;

    // The tab buttons' actions.
    void zygBtnOnclick();
    void flzpBtnOnclick();
    void cjzpBtnOnclick();
    void zztqBtnOnclick();
    void creatOrderCallBack(const platform::Notification& notification);

    // The super turntable's draw buttons and its reward chest.
    void cjzp_o_onclick();
    void cjzp_w_onclick();
    void cjzp_bx();
    void reveiveSuperCumulativeReward();
    // An alert titled "提示" with the message and one "取消" button.
    void showAlertControllerWithMessage(const std::string& message);
    void refuseDraw() override;

    // One tick of the resource-gift countdown.
    void activeCountDownAction();
    std::shared_ptr<platform::Timer> activeTimer() const { return m_activeTimer.lock(); }
    int64_t secondsCountDown() const { return m_secondsCountDown; }
    const platform::JsonValue& zygleftDataInfosublistArray() const { return m_zygleftDataInfosublistArray; }
    bool hasRunningCountdown() const override;
    // The layout the screen was built with.
    int layoutHeight() const { return m_layoutHeight; }

    // Tables and the daily-goods collection. Each answers the table that asks.
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
    int numberOfItems(platform::CollectionView& collection, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;

protected:
    void didReceiveZygList(const platform::JsonValue& data) override;
    void didReceiveZygInfo(const platform::JsonValue& activityId, const platform::JsonValue& data) override;
    std::shared_ptr<RewardPopup> makeRewardPopup() const override;
    std::shared_ptr<platform::TableView> privilegesTable() const override { return m_views.zztq_tableview; }
    void stopCountdowns() override;

private:
    void createViews(const PortraitLayout& layout, double width, double height);
    void styleViews();
    void buildTree();
    void connectTurntables();
    void openTab(int32_t tab);
    void startCountdown(const platform::JsonValue& endTime);
    void stopResourceCountdown();

    Views m_views;
    int m_layoutHeight { 0 };
    platform::ObserverToken m_orderObserver { 0 };
    platform::JsonValue m_zygleftDataInfosublistArray;
    std::unique_ptr<HCCountdown> m_countdown;
    std::weak_ptr<platform::Timer> m_activeTimer;
    int64_t m_secondsCountDown { 0 };
};
