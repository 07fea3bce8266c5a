#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/ui/layout/Geometry.h"

// The frames of the portrait pavilion: one table per supported screen height, kept as data.
// Every view of the screen has a name here; the table of a height gives each view's frame in
// its container, as a function of the screen's width W (and of a tab button's width
// T = (W - 62) / 4).
enum class PortraitView {
    root_view,
    zyg_back_Image,
    zyg_title_img,
    zyg_title_stack,
    zyg_btn,
    zyg_flzp,
    zyg_cjzp,
    zyg_zztq,
    zyg_zyg_hd,
    zyg_flzp_hd,
    zyg_cjzp_hd,
    zyg_zztq_hd,
    zyg_btomm_root_title,
    zyg_right_root_goods_num,
    zyg_view,
    zyg_left_view,
    zyg_left_tableview,
    zyg_right_view,
    zyg_ljlq_label,
    zyg_mrlq_label,
    zyg_right_root_view,
    zyg_right_root_image,
    zyg_right_root_title,
    zyg_djs_label,
    zyg_btn_isbuy,
    zyg_right_collection,
    zztq_view,
    zztq_tableview,
    flzp_view,
    flzp_zp_bg,
    flzp_zxyt_bg,
    flzp_zxyt_xiao_bg,
    flzp_zxyt_zhizhen_bg,
    flzp_bs_d,
    flzp_zsz_img,
    flzp_ysbj_img,
    flzp_ysbj_key,
    flzp_ysbj_key_num_label,
    flzp_botome_xx_bj,
    flzp_btn_o,
    flzp_btn_w,
    flzp_hjxx_label,
    cjzp_view,
    cjzp_zp_bg,
    cjzp_zxyt_bg,
    cjzp_zxyt_xiao_bg,
    cjzp_zxyt_zhizhen_bg,
    cjzp_bs_d,
    cjzp_zsz_img,
    cjzp_ysbj_img,
    cjzp_ysbj_key,
    cjzp_ysbj_key_num_label,
    cjzp_botome_xx_bj,
    cjzp_btn_o,
    cjzp_btn_w,
    cjzp_jdtbj,
    cjzp_jdt,
    cjzp_bx_img,
    cjzp_bx_label,
    cjzp_bx_hd,
    cjzp_hjxx_label,
    Count
};

// A length: constant + perWidth * W + perHeight * H.
struct LayoutLength {
    double constant { 0 };
    double perWidth { 0 };
    double perHeight { 0 };

    double at(double width, double height) const { return constant + perWidth * width + perHeight * height; }
};

// One view's entry in a height's table: the fields it sets (the others are those of the 667
// table), or that the height has no such view.
struct FrameRule {
    PortraitView view;
    std::optional<LayoutLength> x {};
    std::optional<LayoutLength> y {};
    std::optional<LayoutLength> width {};
    std::optional<LayoutLength> height {};
    bool absent { false };
};

struct PortraitLayoutTable {
    int screenHeight;
    std::span<const FrameRule> rules;
};

// The layout chosen for a screen height.
class PortraitLayout {
public:
    // The heights that have a table.
    static std::span<const int> listedHeights();
    // The table of the height, or of the nearest listed height for one that has none (the
    // lower one of two equally near). `logLine` is the line the screen writes for the height,
    // empty when it writes none.
    static PortraitLayout forScreenHeight(double height);

    int screenHeight() const { return m_table->screenHeight; }
    const std::string& logLine() const { return m_logLine; }
    // The view's frame in its container on a screen of this size; null when this height has
    // no such view.
    std::optional<platform::Rect> frame(PortraitView view, double screenWidth, double screenHeight) const;

private:
    explicit PortraitLayout(const PortraitLayoutTable* table, std::string logLine)
        : m_table(table)
        , m_logLine(std::move(logLine))
    {
    }

    const PortraitLayoutTable* m_table;
    std::string m_logLine;
};
