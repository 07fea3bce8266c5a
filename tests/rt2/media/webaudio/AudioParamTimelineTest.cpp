/*
 * Checks the automation timeline by scheduling events, rendering blocks of 128 frames at a 1000 Hz
 * rate and comparing chosen frames with hand-computed values. The table test builds a fresh
 * timeline for each case, with default 0.5 and range -10 to 10, so no case sees another's events.
 * The other two tests drive one timeline through back-to-back render calls, because render's
 * return value, the value attribute and events scheduled in the past all depend on which block was
 * rendered last.
 */
#include "rt2/media/webaudio/AudioParamTimeline.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vesko::webaudio {
namespace {

using Type = AudioParamTimeline::EventType;
constexpr double kRate = 1000; // one frame per millisecond keeps the times readable
// Range wide enough that clamping never changes a value in the tests that use it.
constexpr float kBig = 1e30f;

// Renders `blocks` blocks of 128 frames from time 0 and returns every value.
std::vector<float> renderBlocks(AudioParamTimeline& timeline, int blocks)
{
    // Sized for every block up front; block b writes at offset b*128 and starts at time
    // b*128/kRate, so block 2 starts at 0.256 s, which is frame 256.
    std::vector<float> values(static_cast<size_t>(blocks) * 128);
    for (int b = 0; b < blocks; ++b)
        timeline.render(b * 128 / kRate, kRate, 128, values.data() + b * 128);
    return values;
}

// One table row: a name for the trace, a callback that schedules events on the fresh timeline, and
// the frames checked after three blocks.
struct Case {
    const char* name;
    std::function<void(AudioParamTimeline&)> schedule;
    std::vector<std::pair<int, double>> expected; // frame, value
};

TEST(AudioParamTimelineTest, AutomationValuesAtFrames)
{
    const std::vector<Case> cases = {
        { "linear ramp reaches its value at the block edge",
            [](AudioParamTimeline& t) {
                t.schedule(Type::SetValue, 0, 0, 0, 0);
                // The ramp ends at 0.128 s, frame 128, so frame 64 is halfway at 0.5 and frame 127
                // is 127/128.
                t.schedule(Type::LinearRamp, 0.128, 1, 0, 0);
            },
            { { 0, 0 }, { 64, 0.5 }, { 127, 127.0 / 128 }, { 128, 1 }, { 255, 1 } } },
        { "exponential ramp is geometric",
            [](AudioParamTimeline& t) {
                t.schedule(Type::SetValue, 0, 0.01f, 0, 0);
                // Over 100 frames from 0.01 to 1, frame 50 sits at 0.01 * 100^0.5 = 0.1, not at
                // the linear midpoint.
                t.schedule(Type::ExponentialRamp, 0.1, 1, 0, 0);
            },
            { { 0, 0.01 }, { 50, 0.1 }, { 100, 1 }, { 200, 1 } } },
        { "exponential ramp from zero holds until its end",
            [](AudioParamTimeline& t) {
                // A ratio from zero has no geometric path, so the expected values stay 0 through
                // frame 99 and jump at frame 100.
                t.schedule(Type::SetValue, 0, 0, 0, 0);
                t.schedule(Type::ExponentialRamp, 0.1, 1, 0, 0);
            },
            { { 50, 0 }, { 99, 0 }, { 100, 1 } } },
        { "setTarget approaches with its time constant",
            [](AudioParamTimeline& t) { t.schedule(Type::SetTarget, 0.01, 0, 0.01, 0); },
            { { 0, 0.5 }, { 10, 0.5 }, { 20, 0.5 * std::exp(-1.0) }, { 40, 0.5 * std::exp(-3.0) } } },
        { "a ramp with nothing before it starts where and when it was scheduled",
            [](AudioParamTimeline& t) { t.schedule(Type::LinearRamp, 0.1, 1.5, 0, 0); },
            { { 0, 0.5 }, { 50, 1.0 }, { 100, 1.5 } } },
        { "events at one time apply in the order they came",
            [](AudioParamTimeline& t) {
                // Both events fall on frame 50; the later call wins with 3, and frame 49 still has
                // the default 0.5.
                t.schedule(Type::SetValue, 0.05, 2, 0, 0);
                t.schedule(Type::SetValue, 0.05, 3, 0, 0);
            },
            { { 49, 0.5 }, { 50, 3 } } },
        { "a ramp after a target curve starts from the curve's start",
            [](AudioParamTimeline& t) {
                // The ramp is expected to start from the default 0.5 at time 0, so frame 50 is
                // 0.25.
                t.schedule(Type::SetTarget, 0, 1, 0.01, 0);
                t.schedule(Type::LinearRamp, 0.1, 0, 0, 0);
            },
            { { 0, 0.5 }, { 50, 0.25 }, { 100, 0 } } },
        { "cancelled events leave the value they had reached",
            [](AudioParamTimeline& t) {
                t.schedule(Type::SetValue, 0.05, 2, 0, 0);
                t.schedule(Type::SetValue, 0.2, 4, 0, 0);
                // Cancelling from 0.1 removes only the 0.2 event, so 2 holds through frame 250.
                t.cancelScheduledValues(0.1);
            },
            { { 60, 2 }, { 250, 2 } } },
        { "values are clamped to the nominal range",
            [](AudioParamTimeline& t) { t.schedule(Type::SetValue, 0.01, 50, 0, 0); },
            { { 0, 0.5 }, { 10, 10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clamp case schedules 50 and expects 10, the top of this range.
        AudioParamTimeline timeline(0.5f, -10, 10);
        c.schedule(timeline);
        // Three blocks give 384 frames, enough for frame 250, the highest one checked.
        std::vector<float> values = renderBlocks(timeline, 3);
        for (const auto& [frame, value] : c.expected)
            EXPECT_NEAR(values[static_cast<size_t>(frame)], value, 1e-5) << "frame " << frame;
    }
}

TEST(AudioParamTimelineTest, ConstantBlocksAndTheValueAttribute)
{
    AudioParamTimeline timeline(1, -kBig, kBig);
    float block[128];
    // With no events the block is constant and render returns true.
    EXPECT_TRUE(timeline.render(0, kRate, 128, block));
    // The second argument is the current time; the later render at 0.128 already sees the new
    // value.
    timeline.setValue(0.25f, 0.128);
    EXPECT_EQ(timeline.value(), 0.25f);
    EXPECT_TRUE(timeline.render(0.128, kRate, 128, block));
    EXPECT_EQ(block[0], 0.25f);

    // A ramp makes the block vary; the value attribute follows the block's first value.
    timeline.schedule(Type::LinearRamp, 0.512, 1.25f, 0, 0.256);
    // The ramp runs from 0.25 at 0.256 to 1.25 at 0.512, so the block varies and render returns
    // false. The next block starts at 0.25 + 1.0 * 128/256 = 0.75.
    EXPECT_FALSE(timeline.render(0.256, kRate, 128, block));
    EXPECT_NEAR(timeline.value(), 0.25f, 1e-6);
    EXPECT_TRUE(timeline.render(0.384, kRate, 128, block) == false);
    EXPECT_NEAR(timeline.value(), 0.75f, 1e-6);
    // Setting the value while events are scheduled lands at the given time.
    timeline.setValue(3, 0.6);
    timeline.render(0.512, kRate, 128, block);
    EXPECT_EQ(block[0], 1.25f);
    timeline.render(0.64, kRate, 128, block);
    EXPECT_EQ(block[0], 3.0f);
}

TEST(AudioParamTimelineTest, EventInThePastAppliesAtTheNextBlock)
{
    AudioParamTimeline timeline(0, -kBig, kBig);
    float block[128];
    // Eight blocks advance the timeline's current time to 1.024.
    for (int b = 0; b < 8; ++b)
        timeline.render(b * 0.128, kRate, 128, block);
    // Time 0 lies before the current time 1.024; the event is expected on the first frame of the
    // next block.
    timeline.schedule(Type::SetValue, 0, 7, 0, 1.024);
    timeline.render(1.024, kRate, 128, block);
    EXPECT_EQ(block[0], 7.0f);

    // cancelAndHold keeps the ramp's value at the cancel time.
    timeline.schedule(Type::SetValue, 1.152, 7, 0, 1.152);
    timeline.schedule(Type::LinearRamp, 1.152 + 0.1, 17, 0, 1.152);
    // The ramp goes from 7 to 17 over 100 frames and is cancelled halfway, so the held value is
    // 12.
    timeline.cancelAndHold(1.152 + 0.05);
    std::vector<float> values(256);
    timeline.render(1.152, kRate, 128, values.data());
    timeline.render(1.28, kRate, 128, values.data() + 128);
    EXPECT_NEAR(values[25], 7 + 10 * (25.0 / 100), 1e-4); // the ramp runs on to the held value
    // Frame 200 lies after the cancel point, so it keeps the held 12.
    EXPECT_NEAR(values[200], 12, 1e-4);
}

} // namespace
} // namespace vesko::webaudio
