/*
 * Table-checks PortraitLayout in two steps. It first checks which stored height table a screen
 * height picks and the log line that choice records. It then checks the frames the chosen table
 * gives single views at a given screen width. Frames mix sizes derived from the width with fixed
 * numbers from the table, and a view the table lacks has no frame.
 */
#include "sdk/pavilion/PortraitLayout.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using platform::Rect;
using V = PortraitView;

TEST(PortraitLayoutTest, HeightsChooseTheirTableOrTheNearestOne)
{
    struct Case {
        double height;
        int layout;
        std::string line;
    };
    // A listed height matches exactly and logs nothing. Any other height takes the nearest table,
    // limited to the smallest and largest ones, and logs a line. For example, 852 takes 844, and
    // 700 takes 667 (33 away versus 36). 617.5 is 49.5 from both 568 and 667, and the tie goes to
    // 568.
    const Case cases[] = {
        { 568, 568, "" },
        { 667, 667, "" },
        { 736, 736, "" },
        { 812, 812, "FOURSCREEN7" },
        { 844, 844, "" },
        { 896, 896, "" },
        { 926, 926, "" },
        { 852, 844, "FOURSCREEN10" },
        { 1024, 926, "FOURSCREEN10" },
        { 480, 568, "ONESCREEN" },
        { 1920, 926, "FOURSCREEN4" },
        { 700, 667, "FOURSCREEN10" },
        // Equally near two tables: the lower one.
        { 617.5, 568, "FOURSCREEN10" },
    };
    for (const Case& c : cases) {
        auto layout = PortraitLayout::forScreenHeight(c.height);
        EXPECT_EQ(layout.screenHeight(), c.layout) << c.height;
        EXPECT_EQ(layout.logLine(), c.line) << c.height;
    }
}

TEST(PortraitLayoutTest, FramesFollowTheScreenWidthAndTheHeightsTable)
{
    struct Case {
        double width;
        double height;
        V view;
        std::optional<Rect> frame;
    };
    // T is the tab width. zyg_flzp starts at T and zyg_zztq at 3T = 234.75. Its badge sits at
    // 234.75 + 78.25 − 15 = 298, flush with the tab's right edge. Panel widths are W − 80: 320
    // gives 240, 390 gives 310 and 428 gives 348.
    const Case cases[] = {
        // T = 78.25 at W 375.
        { 375, 667, V::zyg_btn, Rect(0, 0, 78.25, 48) },
        { 375, 667, V::zyg_flzp, Rect(78.25, 0, 78.25, 40) },
        { 375, 667, V::zyg_zztq, Rect(234.75, 0, 78.25, 40) },
        { 375, 667, V::zyg_zztq_hd, Rect(298, 0, 15, 15) },
        { 375, 667, V::zyg_title_stack, Rect(30, 78, 317, 38) },
        { 375, 667, V::zyg_btomm_root_title, Rect(30, 533, 295, 10) },
        { 375, 667, V::zyg_right_root_goods_num, Rect(0, 40, 46, 10) },
        // At 568 the wider buttons overlap their right neighbour by 2 points.
        { 320, 568, V::zyg_flzp, Rect(64.5, 0, 66.5, 40) },
        { 320, 568, V::zyg_view, Rect(40, 105, 240, 400) },
        { 320, 568, V::zyg_btomm_root_title, std::nullopt },
        // The count label that the gift tab fills is there at every height.
        { 320, 568, V::zyg_right_root_goods_num, Rect(0, 40, 46, 10) },
        { 414, 896, V::zyg_right_root_goods_num, Rect(0, 40, 46, 10) },
        { 375, 812, V::root_view, Rect(0, 80, 375, 582) },
        { 375, 812, V::zyg_back_Image, Rect(0, 732, 55, 55) },
        { 390, 844, V::zztq_view, Rect(40, 135, 310, 400) },
        { 428, 926, V::zztq_view, Rect(40, 135, 348, 400) },
        { 414, 736, V::zztq_view, Rect(40, 145, 334, 450) },
        { 414, 896, V::zztq_tableview, Rect(0, 0, 334, 450) },
        { 320, 568, V::cjzp_ysbj_img, Rect(175, -25, 70, 30) },
        { 428, 926, V::flzp_botome_xx_bj, Rect(-20, 255, 280, 220) },
    };
    for (const Case& c : cases) {
        auto frame = PortraitLayout::forScreenHeight(c.height).frame(c.view, c.width, c.height);
        // Presence is checked first: a view missing from the chosen table, like
        // zyg_btomm_root_title at 568, must yield nullopt.
        EXPECT_EQ(frame.has_value(), c.frame.has_value()) << c.height << " view " << static_cast<int>(c.view);
        if (frame && c.frame) {
            // On a mismatch the actual frame is printed as x,y,width,height, ready to paste into
            // the table.
            EXPECT_EQ(*frame, *c.frame)
                << c.height << " view " << static_cast<int>(c.view) << ": " << frame->x() << "," << frame->y()
                << "," << frame->width() << "," << frame->height();
        }
    }
}

} // namespace
