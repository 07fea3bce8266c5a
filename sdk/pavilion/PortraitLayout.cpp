/*
 * Gives each view of the portrait pavilion a frame for the device's screen height. Every length is
 * a LayoutLength, a constant plus multiples of the screen width and height, so one rule scales
 * with the device. The 667 table holds a full rule for each view; every other table lists only the
 * fields that differ, or marks a view absent. forScreenHeight picks a table, by exact height or
 * else the nearest one, together with a log line, and frame then merges the chosen table's fields
 * over the reference rule and evaluates them at the screen size it is given.
 */
#include "sdk/pavilion/PortraitLayout.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using V = PortraitView;

// A fixed length, the same on every screen: pt(55) gives 55 whatever W and H are.
constexpr LayoutLength pt(double value)
{
    // The fields run constant, width factor, height factor, the order byW, byH and tabs fill as
    // well.
    return { value, 0, 0 };
}
// k * W + c.
constexpr LayoutLength byW(double k, double c = 0)
{
    return { c, k, 0 };
}
// k * H + c.
constexpr LayoutLength byH(double k, double c = 0)
{
    // On a 667-point height, byH(1, -90) gives 667 - 90 = 577, the reference root_view height.
    return { c, 0, k };
}
// n tab widths + c, with T = W / 4 - 15.5.
constexpr LayoutLength tabs(double n, double c = 0)
{
    // Expands to n * (W / 4 - 15.5) + c. On a 375-point width T is 93.75 - 15.5 = 78.25, so
    // tabs(3) places the fourth tab at 234.75, and tabs(1, -15) with width 15 puts a 15-point
    // badge flush with the first tab's right edge. The small screen's tabs(1, 2) widens each tab
    // by 2 while the x values stay the reference ones, so neighbouring tabs overlap by 2 points.
    return { c - 15.5 * n, 0.25 * n, 0 };
}

// The reference layout: every view of the screen. The other heights list what differs.
constexpr FrameRule k667[] = {
    { .view = V::root_view, .x = pt(0), .y = pt(20), .width = byW(1), .height = byH(1, -90) },
    { .view = V::zyg_back_Image, .x = pt(0), .y = byH(1, -60), .width = pt(55), .height = pt(55) },
    { .view = V::zyg_title_img, .x = pt(20), .y = pt(14), .width = byW(0.5), .height = pt(80) },
    { .view = V::zyg_title_stack, .x = pt(30), .y = pt(78), .width = byW(1, -58), .height = pt(38) },
    { .view = V::zyg_btn, .x = pt(0), .y = pt(0), .width = tabs(1), .height = pt(48) },
    { .view = V::zyg_flzp, .x = tabs(1), .y = pt(0), .width = tabs(1), .height = pt(40) },
    { .view = V::zyg_cjzp, .x = tabs(2), .y = pt(0), .width = tabs(1), .height = pt(40) },
    { .view = V::zyg_zztq, .x = tabs(3), .y = pt(0), .width = tabs(1), .height = pt(40) },
    { .view = V::zyg_zyg_hd, .x = tabs(1, -15), .y = pt(0), .width = pt(15), .height = pt(15) },
    { .view = V::zyg_flzp_hd, .x = tabs(2, -15), .y = pt(0), .width = pt(15), .height = pt(15) },
    { .view = V::zyg_cjzp_hd, .x = tabs(3, -15), .y = pt(0), .width = pt(15), .height = pt(15) },
    { .view = V::zyg_zztq_hd, .x = tabs(4, -15), .y = pt(0), .width = pt(15), .height = pt(15) },
    { .view = V::zyg_btomm_root_title, .x = pt(30), .y = pt(533), .width = byW(1, -80), .height = pt(10) },
    { .view = V::zyg_right_root_goods_num, .x = pt(0), .y = pt(40), .width = pt(46), .height = pt(10) },
    { .view = V::zyg_view, .x = pt(40), .y = pt(125), .width = byW(1, -80), .height = pt(400) },
    { .view = V::zyg_left_view, .x = pt(0), .y = pt(0), .width = pt(100), .height = pt(400) },
    { .view = V::zyg_left_tableview, .x = pt(4), .y = pt(0), .width = pt(92), .height = pt(350) },
    { .view = V::zyg_right_view, .x = pt(100), .y = pt(0), .width = byW(1, -176), .height = pt(300) },
    { .view = V::zyg_ljlq_label, .x = pt(80), .y = pt(10), .width = pt(100), .height = pt(15) },
    { .view = V::zyg_mrlq_label, .x = pt(80), .y = pt(112), .width = pt(100), .height = pt(15) },
    { .view = V::zyg_right_root_view, .x = pt(80), .y = pt(35), .width = pt(50), .height = pt(50) },
    { .view = V::zyg_right_root_image, .x = pt(2), .y = pt(2), .width = pt(46), .height = pt(46) },
    { .view = V::zyg_right_root_title, .x = pt(80), .y = pt(90), .width = pt(60), .height = pt(15) },
    { .view = V::zyg_djs_label, .x = pt(110), .y = pt(310), .width = byW(0.5, -20), .height = pt(15) },
    { .view = V::zyg_btn_isbuy, .x = pt(110), .y = pt(330), .width = byW(0.5, -20), .height = pt(45) },
    { .view = V::zyg_right_collection, .x = pt(33), .y = pt(135), .width = byW(0.5, -35), .height = pt(140) },
    { .view = V::zztq_view, .x = pt(40), .y = pt(125), .width = byW(1, -80), .height = pt(400) },
    { .view = V::zztq_tableview, .x = pt(0), .y = pt(0), .width = byW(1, -80), .height = pt(400) },
    { .view = V::flzp_view, .x = pt(40), .y = pt(125), .width = byW(1, -80), .height = pt(400) },
    { .view = V::flzp_zp_bg, .x = pt(-20), .y = pt(-20), .width = pt(300), .height = pt(300) },
    { .view = V::flzp_zxyt_bg, .x = pt(95), .y = pt(95), .width = pt(70), .height = pt(70) },
    { .view = V::flzp_zxyt_xiao_bg, .x = pt(115), .y = pt(115), .width = pt(30), .height = pt(30) },
    { .view = V::flzp_zxyt_zhizhen_bg, .x = pt(85), .y = pt(10), .width = pt(90), .height = pt(130) },
    { .view = V::flzp_bs_d, .x = pt(-20), .y = pt(-20), .width = pt(300), .height = pt(300) },
    { .view = V::flzp_zsz_img, .x = pt(115), .y = pt(75), .width = pt(30), .height = pt(70) },
    { .view = V::flzp_ysbj_img, .x = byW(1, -145), .y = pt(0), .width = pt(70), .height = pt(30) },
    { .view = V::flzp_ysbj_key, .x = pt(5), .y = pt(5), .width = pt(20), .height = pt(20) },
    { .view = V::flzp_ysbj_key_num_label, .x = pt(20), .y = pt(5), .width = pt(50), .height = pt(20) },
    { .view = V::flzp_botome_xx_bj, .x = pt(-25), .y = pt(235), .width = pt(250), .height = pt(180) },
    { .view = V::flzp_btn_o, .x = pt(210), .y = pt(290), .width = pt(80), .height = pt(35) },
    { .view = V::flzp_btn_w, .x = pt(210), .y = pt(345), .width = pt(80), .height = pt(35) },
    { .view = V::flzp_hjxx_label, .x = pt(35), .y = pt(35), .width = pt(180), .height = pt(120) },
    { .view = V::cjzp_view, .x = pt(40), .y = pt(125), .width = byW(1, -80), .height = pt(400) },
    { .view = V::cjzp_zp_bg, .x = pt(-20), .y = pt(-20), .width = pt(300), .height = pt(300) },
    { .view = V::cjzp_zxyt_bg, .x = pt(95), .y = pt(95), .width = pt(70), .height = pt(70) },
    { .view = V::cjzp_zxyt_xiao_bg, .x = pt(115), .y = pt(115), .width = pt(30), .height = pt(30) },
    { .view = V::cjzp_zxyt_zhizhen_bg, .x = pt(85), .y = pt(10), .width = pt(90), .height = pt(130) },
    { .view = V::cjzp_bs_d, .x = pt(-20), .y = pt(-20), .width = pt(300), .height = pt(300) },
    { .view = V::cjzp_zsz_img, .x = pt(115), .y = pt(75), .width = pt(30), .height = pt(70) },
    { .view = V::cjzp_ysbj_img, .x = byW(1, -145), .y = pt(0), .width = pt(70), .height = pt(30) },
    { .view = V::cjzp_ysbj_key, .x = pt(5), .y = pt(5), .width = pt(20), .height = pt(20) },
    { .view = V::cjzp_ysbj_key_num_label, .x = pt(20), .y = pt(5), .width = pt(50), .height = pt(20) },
    { .view = V::cjzp_botome_xx_bj, .x = pt(-25), .y = pt(235), .width = pt(250), .height = pt(180) },
    { .view = V::cjzp_btn_o, .x = pt(210), .y = pt(290), .width = pt(80), .height = pt(35) },
    { .view = V::cjzp_btn_w, .x = pt(210), .y = pt(345), .width = pt(80), .height = pt(35) },
    { .view = V::cjzp_jdtbj, .x = byW(1, -105), .y = pt(100), .width = pt(15), .height = pt(160) },
    { .view = V::cjzp_jdt, .x = pt(2), .y = pt(0), .width = pt(11), .height = pt(160) },
    { .view = V::cjzp_bx_img, .x = byW(1, -150), .y = pt(200), .width = pt(80), .height = pt(80) },
    { .view = V::cjzp_bx_label, .x = byW(1, -177), .y = pt(160), .width = pt(160), .height = pt(15) },
    { .view = V::cjzp_bx_hd, .x = pt(60), .y = pt(20), .width = pt(15), .height = pt(15) },
    { .view = V::cjzp_hjxx_label, .x = pt(35), .y = pt(35), .width = pt(180), .height = pt(120) },
};

// The small screen: shorter tab row and panels, smaller wheels, no footnote.
constexpr FrameRule k568[] = {
    { .view = V::zyg_title_img, .y = pt(0) },
    { .view = V::zyg_title_stack, .x = pt(25), .y = pt(58), .width = byW(1, -20), .height = pt(35) },
    { .view = V::zyg_btn, .width = tabs(1, 2) },
    { .view = V::zyg_flzp, .width = tabs(1, 2) },
    { .view = V::zyg_cjzp, .width = tabs(1, 2) },
    { .view = V::zyg_zztq, .width = tabs(1, 2) },
    { .view = V::zyg_btomm_root_title, .absent = true },
    { .view = V::zyg_view, .y = pt(105) },
    { .view = V::zyg_left_view, .x = pt(-10), .height = pt(330) },
    { .view = V::zyg_left_tableview, .x = pt(-6), .height = pt(330) },
    { .view = V::zyg_right_view, .x = pt(90), .width = byW(1, -156) },
    { .view = V::zyg_djs_label, .y = pt(290) },
    { .view = V::zyg_btn_isbuy, .y = pt(310), .height = pt(30) },
    { .view = V::zyg_right_collection, .x = pt(0) },
    { .view = V::zztq_view, .y = pt(105), .height = pt(330) },
    { .view = V::zztq_tableview, .height = pt(330) },
    { .view = V::flzp_zp_bg, .y = pt(-40), .width = pt(230), .height = pt(230) },
    { .view = V::flzp_zxyt_bg, .x = pt(70), .y = pt(55), .width = pt(50), .height = pt(50) },
    { .view = V::flzp_zxyt_xiao_bg, .x = pt(75), .y = pt(65) },
    { .view = V::flzp_zxyt_zhizhen_bg, .x = pt(60), .y = pt(-10), .width = pt(70), .height = pt(90) },
    { .view = V::flzp_bs_d, .y = pt(-40), .width = pt(230), .height = pt(230) },
    { .view = V::flzp_zsz_img, .x = pt(80), .y = pt(35) },
    { .view = V::flzp_ysbj_img, .x = byW(1, -135), .y = pt(-25) },
    { .view = V::flzp_botome_xx_bj, .y = pt(155), .width = pt(220), .height = pt(170) },
    { .view = V::flzp_btn_o, .x = pt(180), .y = pt(200), .width = pt(70) },
    { .view = V::flzp_btn_w, .x = pt(180), .y = pt(245), .width = pt(70) },
    { .view = V::flzp_hjxx_label, .width = pt(160) },
    { .view = V::cjzp_zp_bg, .y = pt(-40), .width = pt(230), .height = pt(230) },
    { .view = V::cjzp_zxyt_bg, .x = pt(70), .y = pt(55), .width = pt(50), .height = pt(50) },
    { .view = V::cjzp_zxyt_xiao_bg, .x = pt(75), .y = pt(65) },
    { .view = V::cjzp_zxyt_zhizhen_bg, .x = pt(60), .y = pt(-10), .width = pt(70), .height = pt(90) },
    { .view = V::cjzp_bs_d, .y = pt(-40), .width = pt(230), .height = pt(230) },
    { .view = V::cjzp_zsz_img, .x = pt(80), .y = pt(35) },
    { .view = V::cjzp_ysbj_img, .y = pt(-25) },
    { .view = V::cjzp_botome_xx_bj, .y = pt(155), .width = pt(220), .height = pt(170) },
    { .view = V::cjzp_btn_o, .x = pt(180), .y = pt(220), .width = pt(70) },
    { .view = V::cjzp_btn_w, .x = pt(180), .y = pt(270), .width = pt(70) },
    { .view = V::cjzp_jdtbj, .y = pt(20) },
    { .view = V::cjzp_bx_img, .y = pt(120) },
    { .view = V::cjzp_bx_label, .y = pt(85) },
    { .view = V::cjzp_hjxx_label, .width = pt(160) },
};

// As in every table but the reference, a rule overrides field by field: zyg_title_img lists only
// y, so on this screen it sits at y 20 with the reference x 20, width W / 2 and height 80.
constexpr FrameRule k736[] = {
    { .view = V::zyg_title_img, .y = pt(20) },
    { .view = V::zyg_title_stack, .y = pt(90), .height = pt(45) },
    { .view = V::zyg_btomm_root_title, .y = pt(595) },
    { .view = V::zyg_view, .y = pt(140) },
    { .view = V::zyg_right_collection, .x = pt(0) },
    { .view = V::zztq_view, .y = pt(145), .height = pt(450) },
    { .view = V::zztq_tableview, .height = pt(450) },
    { .view = V::flzp_view, .y = pt(145) },
    { .view = V::flzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::flzp_ysbj_key, .y = pt(10) },
    { .view = V::flzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::flzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(260), .height = pt(190) },
    { .view = V::flzp_btn_o, .x = pt(240), .y = pt(310) },
    { .view = V::flzp_btn_w, .x = pt(240), .y = pt(355) },
    { .view = V::flzp_hjxx_label, .width = pt(190) },
    { .view = V::cjzp_view, .y = pt(145) },
    { .view = V::cjzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::cjzp_ysbj_key, .y = pt(10) },
    { .view = V::cjzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::cjzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(260), .height = pt(190) },
    { .view = V::cjzp_btn_o, .x = pt(240), .y = pt(310) },
    { .view = V::cjzp_btn_w, .x = pt(240), .y = pt(355) },
    { .view = V::cjzp_jdtbj, .x = byW(1, -125) },
    { .view = V::cjzp_bx_img, .x = byW(1, -165) },
    { .view = V::cjzp_bx_label, .x = byW(1, -198) },
    { .view = V::cjzp_bx_hd, .x = pt(50) },
    { .view = V::cjzp_hjxx_label, .width = pt(190) },
};

// root_view starts at y 80 and ends 150 above the bottom: on an 812-point height it is 812 - 230 =
// 582 tall, where the reference rule would give 722; zyg_back_Image sits at 812 - 80 = 732.
constexpr FrameRule k812[] = {
    { .view = V::root_view, .y = pt(80), .height = byH(1, -230) },
    { .view = V::zyg_back_Image, .y = byH(1, -80) },
    { .view = V::zyg_title_img, .y = pt(16) },
    { .view = V::zyg_title_stack, .y = pt(80), .height = pt(45) },
    { .view = V::zyg_btomm_root_title, .y = pt(535) },
    { .view = V::zyg_view, .y = pt(130) },
    { .view = V::zyg_right_collection, .x = pt(30) },
};

// Keeps the root and back-button rules of k812 and moves the panels of all four tabs down; on an
// 844-point height root_view is 614 tall.
constexpr FrameRule k844[] = {
    { .view = V::root_view, .y = pt(80), .height = byH(1, -230) },
    { .view = V::zyg_back_Image, .y = byH(1, -80) },
    { .view = V::zyg_title_img, .y = pt(16) },
    { .view = V::zyg_title_stack, .y = pt(86), .height = pt(45) },
    { .view = V::zyg_btomm_root_title, .y = pt(565) },
    { .view = V::zyg_view, .y = pt(145) },
    { .view = V::zyg_right_collection, .x = pt(30) },
    { .view = V::zztq_view, .y = pt(135) },
    { .view = V::flzp_view, .y = pt(145) },
    { .view = V::cjzp_view, .y = pt(145) },
};

// The root rules of k812 combined with the turntable overrides of k736, and privilege panels 450
// tall as on the 736 screen.
constexpr FrameRule k896[] = {
    { .view = V::root_view, .y = pt(80), .height = byH(1, -230) },
    { .view = V::zyg_back_Image, .y = byH(1, -80) },
    { .view = V::zyg_title_img, .y = pt(20) },
    { .view = V::zyg_title_stack, .y = pt(94), .height = pt(45) },
    { .view = V::zyg_btomm_root_title, .y = pt(615) },
    { .view = V::zyg_view, .y = pt(150) },
    { .view = V::zyg_right_collection, .x = pt(40) },
    { .view = V::zztq_view, .y = pt(145), .height = pt(450) },
    { .view = V::zztq_tableview, .height = pt(450) },
    { .view = V::flzp_view, .y = pt(145) },
    { .view = V::flzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::flzp_ysbj_key, .y = pt(10) },
    { .view = V::flzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::flzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(260), .height = pt(190) },
    { .view = V::flzp_btn_o, .x = pt(240), .y = pt(310) },
    { .view = V::flzp_btn_w, .x = pt(240), .y = pt(355) },
    { .view = V::flzp_hjxx_label, .width = pt(190) },
    { .view = V::cjzp_view, .y = pt(145) },
    { .view = V::cjzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::cjzp_ysbj_key, .y = pt(10) },
    { .view = V::cjzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::cjzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(260), .height = pt(190) },
    { .view = V::cjzp_btn_o, .x = pt(240), .y = pt(310) },
    { .view = V::cjzp_btn_w, .x = pt(240), .y = pt(355) },
    { .view = V::cjzp_jdtbj, .x = byW(1, -125) },
    { .view = V::cjzp_bx_img, .x = byW(1, -165) },
    { .view = V::cjzp_bx_label, .x = byW(1, -198) },
    { .view = V::cjzp_bx_hd, .x = pt(50) },
    { .view = V::cjzp_hjxx_label, .width = pt(190) },
};

// The tallest screen: the widest win lists.
constexpr FrameRule k926[] = {
    { .view = V::root_view, .y = pt(80), .height = byH(1, -230) },
    { .view = V::zyg_back_Image, .y = byH(1, -80) },
    { .view = V::zyg_title_img, .y = pt(26) },
    { .view = V::zyg_title_stack, .y = pt(100), .height = pt(45) },
    { .view = V::zyg_btomm_root_title, .y = pt(643) },
    { .view = V::zyg_view, .y = pt(155) },
    { .view = V::zyg_right_collection, .x = pt(45) },
    { .view = V::zztq_view, .y = pt(135) },
    { .view = V::flzp_view, .y = pt(155) },
    { .view = V::flzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::flzp_ysbj_key, .y = pt(10) },
    { .view = V::flzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::flzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(280), .height = pt(220) },
    { .view = V::flzp_btn_o, .x = pt(250), .y = pt(310) },
    { .view = V::flzp_btn_w, .x = pt(250), .y = pt(355) },
    { .view = V::flzp_hjxx_label, .width = pt(210) },
    { .view = V::cjzp_view, .y = pt(155) },
    { .view = V::cjzp_ysbj_img, .x = byW(1, -165), .width = pt(85), .height = pt(40) },
    { .view = V::cjzp_ysbj_key, .y = pt(10) },
    { .view = V::cjzp_ysbj_key_num_label, .y = pt(10), .width = pt(65) },
    { .view = V::cjzp_botome_xx_bj, .x = pt(-20), .y = pt(255), .width = pt(280), .height = pt(220) },
    { .view = V::cjzp_btn_o, .x = pt(250), .y = pt(310) },
    { .view = V::cjzp_btn_w, .x = pt(250), .y = pt(355) },
    { .view = V::cjzp_jdtbj, .x = byW(1, -125) },
    { .view = V::cjzp_bx_img, .x = byW(1, -165) },
    { .view = V::cjzp_bx_label, .x = byW(1, -198) },
    { .view = V::cjzp_bx_hd, .x = pt(50) },
    { .view = V::cjzp_hjxx_label, .width = pt(210) },
};

// Searched by exact screen height in forScreenHeight. Kept in ascending order: on a tie for the
// nearest height the first, smaller one wins, and kReference takes its entry by index.
constexpr PortraitLayoutTable kTables[] = {
    { 568, k568 },
    { 667, k667 },
    { 736, k736 },
    { 812, k812 },
    { 844, k844 },
    { 896, k896 },
    { 926, k926 },
};
// The same heights as kTables, in the same order; listedHeights reports only these, so a table
// added to kTables needs its height here too.
constexpr std::array<int, 7> kHeights = { 568, 667, 736, 812, 844, 896, 926 };
// Index 1 must stay the 667 table: frame reads every field a table does not override from here, so
// each view needs a full rule in k667, and a view missing from it gets no frame on any screen.
constexpr const PortraitLayoutTable& kReference = kTables[1];

// The lines the screen writes for the heights it knows by name; every other height without a
// layout writes "FOURSCREEN10".
struct NamedHeight {
    int height;
    const char* line;
};
// Matched by exact height, apart from the tables: 812 gets both the k812 layout and its own line,
// 667 gets k667 and an empty line, and 480 gets the nearest layout, k568, with the line ONESCREEN.
constexpr NamedHeight kLogLines[] = {
    { 480, "ONESCREEN" },
    { 1104, "FOURSCREEN" },
    { 960, "FOURSCREENt1" },
    { 1136, "FOURSCREENt2" },
    { 1134, "FOURSCREEN3" },
    { 1920, "FOURSCREEN4" },
    { 812, "FOURSCREEN7" },
};

// A linear scan in which the first rule naming the view wins; nullptr when the table does not
// mention it, as the per-height tables leave out most views.
const FrameRule* findRule(const PortraitLayoutTable& table, PortraitView view)
{
    for (const FrameRule& rule : table.rules) {
        if (rule.view == view)
            return &rule;
    }
    return nullptr;
}

} // namespace

std::span<const int> PortraitLayout::listedHeights()
{
    // A span over the constant array, valid for the whole run of the program.
    return kHeights;
}

PortraitLayout PortraitLayout::forScreenHeight(double height)
{
    // Example: a 700-point height matches no table and no named line, so it logs FOURSCREEN10 and
    // takes k667, 33 away against 36 for k736.
    const PortraitLayoutTable* chosen = nullptr;
    for (const PortraitLayoutTable& table : kTables) {
        // An exact comparison of the whole-number table height with the double: 667.0 picks k667,
        // while 667.5 falls through to the nearest-height search.
        if (table.screenHeight == height)
            chosen = &table;
    }
    std::string line;
    for (const NamedHeight& named : kLogLines) {
        if (named.height == height)
            line = named.line;
    }
    // The default line is set only when no table matched, so a known height without a named line
    // keeps an empty line.
    if (!chosen) {
        if (line.empty())
            line = "FOURSCREEN10";
        // A device this table does not know still gets a whole screen: the layout of the
        // nearest height it knows.
        chosen = &kReference;
        // Starting at infinity lets the first finite distance win. A NaN or infinite height never
        // compares less and keeps kReference; the strict < keeps the earlier, smaller height on a
        // tie, so 701.5 chooses k667.
        double best = INFINITY;
        for (const PortraitLayoutTable& table : kTables) {
            double distance = std::fabs(table.screenHeight - height);
            if (distance < best) {
                best = distance;
                chosen = &table;
            }
        }
    }
    return PortraitLayout(chosen, std::move(line));
}

std::optional<platform::Rect> PortraitLayout::frame(
    PortraitView view, double screenWidth, double screenHeight) const
{
    // No frame when the reference has no rule for the view, or when the chosen table marks it
    // absent, as k568 does with zyg_btomm_root_title.
    const FrameRule* base = findRule(kReference, view);
    if (!base)
        return std::nullopt;
    const FrameRule* own = findRule(*m_table, view);
    if (own && own->absent)
        return std::nullopt;
    auto field = [&](const std::optional<LayoutLength> FrameRule::*member) {
        // Per field: the chosen table's value when its rule sets that field, else the reference's,
        // which sets all four. On an 812 screen zyg_back_Image takes y from k812 and x, width and
        // height 0, 55 and 55 from k667.
        const LayoutLength& length = own && (own->*member) ? *(own->*member) : *(base->*member);
        // Evaluated at the screen size the caller passes, not the table's height: on a 700-point
        // screen laid out with k667, root_view is 700 - 90 = 610 tall.
        return length.at(screenWidth, screenHeight);
    };
    return platform::Rect(
        field(&FrameRule::x), field(&FrameRule::y), field(&FrameRule::width), field(&FrameRule::height));
}
