#pragma once

#include <memory>

#include "sdk/pavilion/PavilionScreen.h"

namespace platform {
class Button;
class CollectionView;
class ImageView;
class Label;
class TableView;
class View;
} // namespace platform

// The landscape resource pavilion: a panel over the game with a column of four tab buttons on
// its left, the activity-introduction and daily-turntable-count lines above the content, and
// one content area per tab; a close icon at the top right. Laid out by constraints on the
// screen's size, with wider insets on screens wider than 667 points. It starts no timer and
// observes no notification.
class ResourcePavilionView : public PavilionScreen {
public:
    ResourcePavilionView() = default;

    struct Views {
        std::shared_ptr<platform::View> rootView, rootViewImg;
        std::shared_ptr<platform::ImageView> rootColse;
        std::shared_ptr<platform::Button> ZygBtn, FlzpBtn, CjzpBtn, ZztqpBtn;
        // The containers of tabs 1, 3 and 4 are plain buttons, that of tab 2 a plain view.
        std::shared_ptr<platform::View> rootZygView, rootFlzpView, rootCjzpView, rootZztqView;
        std::shared_ptr<platform::Label> title_vip_jy, title_zyg_zp_num;

        std::shared_ptr<platform::View> ZygleftView, ZygrightView;
        std::shared_ptr<platform::CollectionView> ZygrightCollection;
        std::shared_ptr<platform::Button> ZygBtnPay;
        std::shared_ptr<platform::Label> zyg_info_title;
        std::shared_ptr<platform::ImageView> zyg_info_img;
        std::shared_ptr<platform::Label> zyg_info_ljlq, zyg_info_ljlq_info, zyg_info_mrlq, zyg_info_mrlq_info;

        // The two turntable tabs build the same views.
        struct Turntable {
            std::shared_ptr<platform::ImageView> zp_bg, bs_d, gz, ysbj_img, ysbj_key, botome_xx_bj;
            std::shared_ptr<platform::Label> ysbj_key_num_label, hjxx_label;
            std::shared_ptr<platform::Button> w_lc, d_lc;
        };
        Turntable flzp, cjzp;

        std::shared_ptr<platform::TableView> zztq_tableview;
    };
    const Views& views() const { return m_views; }
    const platform::JsonValue& zygRightDataInfoArray() const { return m_zygRightDataInfoArray; }

    void viewDidLoad() override;
    void isButtonOnliction();
    void ZygBtn_onclick();
    void FlzpBtn_onclick();
    void CjzpBtn_onclick();
    void ZztqpBtn_onclick();
    void initZygView();
    void initFlzpView();
    void initCjzpView();
    void initZztView();

    // The super turntable's draw buttons.
    void cjzp_d_lc_onclick();
    void cjzp_w_lc_onclick();
    void refuseDraw() override;

    // The privileges table.
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    // The resource-gift list.
    int numberOfItems(platform::CollectionView& collection, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;
    std::optional<platform::Size> sizeForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;
    void didHighlightItem(platform::CollectionView& collection, const platform::IndexPath& path) override;

protected:
    void didReceiveZygList(const platform::JsonValue& data) override;
    void didReceiveZygInfo(const platform::JsonValue& activityId, const platform::JsonValue& data) override;
    std::shared_ptr<RewardPopup> makeRewardPopup() const override;
    std::shared_ptr<platform::TableView> privilegesTable() const override { return m_views.zztq_tableview; }
    void constrainPrivilegeRow(ZztqCell& row) override;

private:
    void buildTurntable(
        Views::Turntable& turntable, const std::shared_ptr<platform::View>& container, bool welfare);
    void openTab(int32_t tab);
    void connectTurntables();

    Views m_views;
    platform::JsonValue m_zygRightDataInfoArray;
};
