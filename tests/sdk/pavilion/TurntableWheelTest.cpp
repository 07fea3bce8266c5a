/*
 * Checks the pure helpers behind the turntables, with no screen involved. It covers which sector a
 * random draw picks, the spin animation a sector gets, the win-list and probability texts, and the
 * chest bar's offset. Each test compares exact outputs, including for empty, malformed and extreme
 * inputs.
 */
#include "sdk/pavilion/TurntableWheel.h"

#include <gtest/gtest.h>
#include <map>

#include "sdk/pavilion/PrizeProbabilityDialog.h"
#include "sdk/pavilion/SuperTurntable.h"
#include "tests/sdk/pavilion/PavilionTest.h"

namespace {

using vesko::test::json;

TEST(TurntableWheelTest, EachSectorTakesTenOfEightyDraws)
{
    struct Case {
        uint32_t random;
        int32_t angle;
    };
    // The expected angles agree with (random mod 80) / 10 choosing a 45° sector. For example,
    // 4294967295 leaves 15 after mod 80, which is sector 1, 45°, and 80 wraps back to 0.
    for (Case c : { Case { 0, 0 }, Case { 9, 0 }, Case { 10, 45 }, Case { 69, 270 }, Case { 70, 315 },
             Case { 79, 315 }, Case { 80, 0 }, Case { 4294967295u, 45 } })
        EXPECT_EQ(pavilion::spinAngleForDraw(c.random), c.angle) << c.random;

    // Over one full period, 0 to 79, there must be eight angles, each a multiple of 45° and each
    // drawn ten times.
    std::map<int32_t, int> perAngle;
    for (uint32_t r = 0; r < 80; ++r)
        ++perAngle[pavilion::spinAngleForDraw(r)];
    ASSERT_EQ(perAngle.size(), 8u);
    for (auto [angle, draws] : perAngle) {
        EXPECT_EQ(angle % 45, 0);
        EXPECT_EQ(draws, 10) << angle;
    }
}

TEST(TurntableWheelTest, ASpinTurnsFourTimesToItsSectorFromWhereTheDiscStands)
{
    platform::BasicAnimation spin = pavilion::spinAnimation(45);
    EXPECT_EQ(spin.keyPath(), "transform.rotation");
    ASSERT_TRUE(spin.toValue);
    // (45 + 1440)·π/180, handed over in single precision.
    EXPECT_NEAR(*spin.toValue, 25.91814, 1e-5);
    // The value must survive a round trip through float unchanged, so it was already rounded to
    // single precision.
    EXPECT_EQ(*spin.toValue, static_cast<double>(static_cast<float>(*spin.toValue)));
    EXPECT_FALSE(spin.fromValue);
    EXPECT_EQ(spin.duration, 3);
    EXPECT_EQ(spin.timingFunction, platform::TimingFunction::EaseOut);
    EXPECT_EQ(spin.fillMode, platform::FillMode::Forwards);
    EXPECT_FALSE(spin.removedOnCompletion);
}

TEST(TurntableWheelTest, WinListHasOneLinePerTitle)
{
    EXPECT_EQ(pavilion::winListText(json("[]")), "");
    EXPECT_EQ(
        pavilion::winListText(json(R"([{"title":"甲"},{"title":"乙"},{"title":3}])")), "甲 \n乙 \n3 \n");
    // Entries without a title still take their line; a list that is no list shows nothing.
    EXPECT_EQ(pavilion::winListText(json(R"([{}])")), " \n");
    EXPECT_EQ(pavilion::winListText(json(R"({"title":"x"})")), "");
}

TEST(TurntableWheelTest, ChestBarRisesWithThePlaysAndIsFullAtTheTarget)
{
    struct Case {
        int32_t target;
        int32_t played;
        int32_t offset;
    };
    // The bar sits at 160 with nothing played and at 0 from the target on. A zero target or a
    // negative count also gives 0, and one play short of a large target still gives 160.
    for (Case c : { Case { 10, 3, 112 }, Case { 7, 3, 94 }, Case { 7, 7, 0 }, Case { 0, 0, 0 },
             Case { 5, 9, 0 }, Case { 10, 0, 160 }, Case { 10, -1, 0 }, Case { 1000, 999, 160 },
             Case { 2, INT32_MIN, 0 }, Case { INT32_MAX, INT32_MAX - 1, 160 } })
        EXPECT_EQ(SuperTurntable::chestBarOffset(c.target, c.played), c.offset)
            << c.target << " / " << c.played;
}

TEST(TurntableWheelTest, ProbabilityListShowsNameAndProbabilityAsSent)
{
    EXPECT_EQ(PizViewController::listText(json("[]")), "");
    EXPECT_EQ(PizViewController::listText(
                  json(R"([{"goods_name":"A","probability":"1%"},{"goods_name":"B","probability":"2%"}])")),
        "A       1% \nB       2% \n");
    // Numeric names and probabilities print as numbers. An empty entry still yields its padding
    // and trailing space, eight spaces in all.
    EXPECT_EQ(PizViewController::listText(json(R"([{"goods_name":7,"probability":12.5},{}])")),
        "7       12.5 \n        \n");
}

} // namespace
