#include "platform/ui/views/Animation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/views/View.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

using namespace platform;

namespace {

class Animations : public vesko::test::UiTest {
protected:
    vesko::test::SteppedRunLoop loop;
    std::shared_ptr<View> disc = std::make_shared<View>(Rect { 0, 0, 200, 200 });
    std::vector<std::pair<std::string, bool>> stops;

    // A spin as the turntables make it: no start value, ease-out, held at its end.
    BasicAnimation spin(double turns, std::string name)
    {
        BasicAnimation animation("transform.rotation");
        animation.toValue = turns * 2 * M_PI;
        animation.duration = 3;
        animation.timingFunction = TimingFunction::EaseOut;
        animation.fillMode = FillMode::Forwards;
        animation.removedOnCompletion = false;
        animation.cumulative = true;
        animation.onStop = [this, name](const BasicAnimation&, bool finished) {
            stops.push_back({ name, finished });
        };
        return animation;
    }
};

TEST(TimingFunctions, CurvesMatchTheirShape)
{
    struct Case {
        TimingFunction function;
        double at;
        double expected;
    };
    // Ease-out runs ahead early; ease-in lags; the symmetric curve passes the middle.
    std::vector<Case> cases {
        { TimingFunction::Linear, 0.25, 0.25 },
        { TimingFunction::EaseOut, 0.5, 0.6 },
        { TimingFunction::EaseIn, 0.5, 0.4 },
        { TimingFunction::EaseInEaseOut, 0.5, 0.5 },
    };
    for (const auto& c : cases) {
        double value = applyTiming(c.function, c.at);
        if (c.function == TimingFunction::EaseOut)
            EXPECT_GT(value, c.expected);
        else if (c.function == TimingFunction::EaseIn)
            EXPECT_LT(value, c.expected);
        else
            EXPECT_NEAR(value, c.expected, 1e-9);
        EXPECT_EQ(applyTiming(c.function, 0), 0);
        EXPECT_EQ(applyTiming(c.function, 1), 1);
        EXPECT_EQ(applyTiming(c.function, std::nan("")), 0);
    }
    // Repeatable to the last bit: a second run gives the same value.
    EXPECT_EQ(applyTiming(TimingFunction::EaseOut, 0.3), applyTiming(TimingFunction::EaseOut, 0.3));
}

TEST_F(Animations, APresentationRunsOnTheClockAndHoldsItsEnd)
{
    disc->layer().addAnimation(spin(4, "first"), "rotationAnimation");
    EXPECT_EQ(disc->layer().presentationValue("transform.rotation"), 0);
    loop.advance(1.5);
    double halfway = disc->layer().presentationValue("transform.rotation");
    EXPECT_GT(halfway, 4 * M_PI); // ease-out: past half of the eight pi by half time
    EXPECT_LT(halfway, 8 * M_PI);
    EXPECT_TRUE(stops.empty());

    loop.advance(1.5);
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>> { { "first", true } }));
    // Filled forwards and kept: the disc stays turned, while the layer's own value never moved.
    EXPECT_DOUBLE_EQ(disc->layer().presentationValue("transform.rotation"), 8 * M_PI);
    EXPECT_EQ(disc->layer().modelValue("transform.rotation"), 0);
    EXPECT_EQ(disc->layer().animationKeys(), std::vector<std::string> { "rotationAnimation" });

    // The next spin under the same key starts from what shows and replaces the held one,
    // which had already finished and says nothing more.
    disc->layer().addAnimation(spin(5, "second"), "rotationAnimation");
    EXPECT_DOUBLE_EQ(disc->layer().presentationValue("transform.rotation"), 8 * M_PI);
    loop.advance(3);
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>> { { "first", true }, { "second", true } }));
    EXPECT_DOUBLE_EQ(disc->layer().presentationValue("transform.rotation"), 10 * M_PI);
}

TEST_F(Animations, ReplacedOrRemovedAnimationsStopUnfinished)
{
    disc->layer().addAnimation(spin(4, "first"), "spin");
    loop.advance(1);
    disc->layer().addAnimation(spin(4, "replacement"), "spin");
    loop.advance(0.5);
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>> { { "first", false } }));

    BasicAnimation fade("opacity");
    fade.fromValue = 1;
    fade.toValue = 0;
    fade.duration = 1;
    fade.timingFunction = TimingFunction::Linear;
    fade.onStop = [this](const BasicAnimation&, bool finished) { stops.push_back({ "fade", finished }); };
    disc->layer().addAnimation(fade, "");
    loop.advance(0.25);
    EXPECT_DOUBLE_EQ(disc->layer().presentationValue("opacity"), 0.75);

    disc->layer().removeAllAnimations();
    loop.advance(5);
    EXPECT_EQ(stops,
        (std::vector<std::pair<std::string, bool>> {
            { "first", false }, { "replacement", false }, { "fade", false } }));
    EXPECT_TRUE(disc->layer().animationKeys().empty());
    EXPECT_EQ(disc->layer().presentationValue("transform.rotation"), 0);
    EXPECT_EQ(disc->layer().presentationValue("opacity"), 1);
}

TEST_F(Animations, AnimationsThatEndAreRemovedUnlessKept)
{
    BasicAnimation move("position.x");
    move.byValue = 50;
    move.duration = 0; // the default quarter second
    disc->layer().addAnimation(move, "move");
    EXPECT_EQ(disc->layer().animationForKey("move")->duration, 0.25);
    loop.advance(0.25);
    EXPECT_TRUE(disc->layer().animationKeys().empty());
    EXPECT_EQ(disc->layer().presentationValue("position.x"), 100); // back to the model value

    vesko::test::LogCapture log;
    disc->layer().addAnimation(BasicAnimation("bounds.size"), "unknown");
    BasicAnimation broken("opacity");
    broken.toValue = std::numeric_limits<double>::infinity();
    disc->layer().addAnimation(broken, "broken");
    EXPECT_TRUE(disc->layer().animationKeys().empty());
    EXPECT_EQ(log.count("refused an animation"), 2u);

    // A layer that goes away takes its animations with it; nothing fires later.
    disc->layer().addAnimation(spin(1, "orphan"), "spin");
    disc.reset();
    loop.advance(5);
    EXPECT_TRUE(stops.empty());
}

} // namespace
