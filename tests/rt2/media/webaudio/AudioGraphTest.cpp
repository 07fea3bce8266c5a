/*
 * Checks the Web Audio graph by rendering it block by block with no device and comparing each
 * output sample with a value worked out by hand. Each test builds its own AudioGraph, creates
 * nodes, wires them to the destination, sets param timelines or properties, starts buffer sources
 * and renders. The output is interleaved stereo, and the tests take a block to be 128 frames.
 * makeBuffer and sine build one-channel buffers, renderBlocks writes consecutive blocks into one
 * vector, and channelRms measures the level of one side.
 */
#include "rt2/media/webaudio/AudioGraph.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "rt2/media/webaudio/AudioNodes.h"
#include "rt2/media/webaudio/ScriptNodes.h"

namespace vesko::webaudio {
namespace {

constexpr double kPi = 3.14159265358979323846;
using Type = AudioParamTimeline::EventType;

// Builds a single-channel buffer whose sample i is sample(i), with length frames at rate.
std::shared_ptr<AudioBufferData> makeBuffer(
    double rate, size_t length, const std::function<float(size_t)>& sample)
{
    auto buffer = std::make_shared<AudioBufferData>();
    buffer->sampleRate = rate;
    buffer->length = length;
    buffer->channels.emplace_back(length);
    for (size_t i = 0; i < length; ++i)
        buffer->channels[0][i] = sample(i);
    return buffer;
}

// At 441 Hz and 44100 Hz, one period is exactly 100 samples.
std::shared_ptr<AudioBufferData> sine(double frequency, double rate, size_t length)
{
    return makeBuffer(
        rate, length, [=](size_t i) { return static_cast<float>(std::sin(2 * kPi * frequency * i / rate)); });
}

// Interleaved stereo frames of `blocks` blocks.
std::vector<float> renderBlocks(AudioGraph& graph, int blocks)
{
    std::vector<float> out(static_cast<size_t>(blocks) * kRenderQuantum * 2);
    for (int b = 0; b < blocks; ++b)
        graph.render(out.data() + static_cast<size_t>(b) * kRenderQuantum * 2);
    return out;
}

// Has no clamp: the range [from, to) must be non-empty and within the frames rendered.
double channelRms(const std::vector<float>& frames, int channel, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += frames[i * 2 + static_cast<size_t>(channel)] * frames[i * 2 + static_cast<size_t>(channel)];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Valid only for ids created as NodeKind::BufferSource.
BufferSourceNode* source(AudioGraph& graph, int id)
{
    return static_cast<BufferSourceNode*>(graph.node(id));
}

TEST(AudioGraphTest, GainAndStereoPannerScaleASineSampleBySample)
{
    AudioGraph graph(44100, 2);
    auto buffer = sine(441, 44100, 44100);
    int src = graph.createNode(NodeKind::BufferSource);
    int gain = graph.createNode(NodeKind::Gain);
    int pan = graph.createNode(NodeKind::StereoPanner);
    ASSERT_TRUE(graph.connect(src, gain));
    ASSERT_TRUE(graph.connect(gain, pan));
    ASSERT_TRUE(graph.connect(pan, AudioGraph::kDestinationId));
    graph.node(gain)->param(GainNode::Gain)->timeline.setValue(0.5f, 0);
    // The mono input panned at 0.5 sits at x = (0.5 + 1) / 2 = 0.75. That gives a left gain of
    // 0.5·cos(0.375π) ≈ 0.191 and a right gain of 0.5·sin(0.375π) ≈ 0.462.
    graph.node(pan)->param(StereoPannerNode::Pan)->timeline.setValue(0.5f, 0);
    source(graph, src)->setBuffer(buffer);
    source(graph, src)->startAt(0, 0, -1);
    std::vector<float> out = renderBlocks(graph, 8);
    const double left = 0.5 * std::cos(0.75 * kPi / 2);
    const double right = 0.5 * std::sin(0.75 * kPi / 2);
    for (size_t i = 0; i < 8 * kRenderQuantum; ++i) {
        ASSERT_NEAR(out[i * 2], left * buffer->channels[0][i], 1e-6) << i;
        ASSERT_NEAR(out[i * 2 + 1], right * buffer->channels[0][i], 1e-6) << i;
    }
    // The RMS of a sine of amplitude A is A/√2. 1000 frames are 10 whole periods at 441 Hz, so the
    // estimate has no partial cycle.
    EXPECT_NEAR(channelRms(out, 0, 0, 1000), left / std::sqrt(2.0), 1e-3);
}

TEST(AudioGraphTest, StereoPannerMovesAStereoInputAcross)
{
    AudioGraph graph(8000, 2);
    auto buffer = std::make_shared<AudioBufferData>();
    buffer->sampleRate = 8000;
    buffer->length = 256;
    buffer->channels = { std::vector<float>(256, 0.25f), std::vector<float>(256, 0.5f) };
    int src = graph.createNode(NodeKind::BufferSource);
    int pan = graph.createNode(NodeKind::StereoPanner);
    graph.connect(src, pan);
    graph.connect(pan, AudioGraph::kDestinationId);
    graph.node(pan)->param(0)->timeline.setValue(-1, 0);
    source(graph, src)->setBuffer(buffer);
    source(graph, src)->startAt(0, 0, -1);
    std::vector<float> out = renderBlocks(graph, 1);
    // Fully left: the right side joins the left one.
    EXPECT_NEAR(out[0], 0.75f, 1e-6);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);

    // A pan automated within the block is applied frame by frame (here from -1 to 1).
    AudioGraph moving(8000, 2);
    int mono = moving.createNode(NodeKind::BufferSource);
    int panner = moving.createNode(NodeKind::StereoPanner);
    moving.connect(mono, panner);
    moving.connect(panner, AudioGraph::kDestinationId);
    auto& automation = moving.node(panner)->param(0)->timeline;
    automation.schedule(AudioParamTimeline::EventType::SetValue, 0, -1, 0, 0);
    // The ramp reaches 1 at 128/8000 s, which is frame 128, so frame i has a pan of −1 + 2i/128.
    automation.schedule(AudioParamTimeline::EventType::LinearRamp, 128 / 8000.0, 1, 0, 0);
    source(moving, mono)->setBuffer(makeBuffer(8000, 256, [](size_t) { return 1.0f; }));
    source(moving, mono)->startAt(0, 0, -1);
    out = renderBlocks(moving, 1);
    for (size_t i : { 0, 32, 64, 127 }) {
        // Equal-power mono pan: at i = 64, the pan is 0, so x = 0.5 and both sides are cos(π/4) ≈
        // 0.707.
        double x = ((-1 + 2 * static_cast<double>(i) / 128) + 1) / 2;
        EXPECT_NEAR(out[i * 2], std::cos(x * kPi / 2), 1e-5) << i;
        EXPECT_NEAR(out[i * 2 + 1], std::sin(x * kPi / 2), 1e-5) << i;
    }
}

// Buffers whose sample i is i + 1, so an output value tells which sample played.
struct SourceCase {
    const char* name;
    double bufferRate;
    std::function<void(BufferSourceNode&)> setUp;
    // A value of 0 means silence, because no buffer sample is 0.
    std::vector<std::pair<size_t, float>> expected; // graph frame, value
    bool ends; // within the 4 blocks rendered
};

TEST(AudioGraphTest, BufferSourcePlaysTheRightSamplesAtTheRightFrames)
{
    // In the first case the start is at frame 100 with an offset of 10 samples, so frame 100 plays
    // sample 10, whose value is 11. The 90 samples that are left end at frame 189, and frame 190
    // is silent.
    const std::vector<SourceCase> cases = {
        { "start time and offset", 8000,
            [](BufferSourceNode& s) { s.startAt(100 / 8000.0, 10 / 8000.0, -1); },
            { { 99, 0 }, { 100, 11 }, { 101, 12 }, { 189, 100 }, { 190, 0 } }, true },
        { "playback rate 2", 8000,
            [](BufferSourceNode& s) {
                // Frame i reads sample 2i, whose value is 2i + 1. Frame 49 reads sample 98 (value
                // 99), and frame 50 would read sample 100, past the 100-sample buffer.
                s.param(BufferSourceNode::PlaybackRate)->timeline.setValue(2, 0);
                s.startAt(0, 0, -1);
            },
            { { 0, 1 }, { 1, 3 }, { 49, 99 }, { 50, 0 } }, true },
        { "detune 1200 cents is an octave up", 8000,
            [](BufferSourceNode& s) {
                // 2^(1200/1200) = 2, so this is the same speed as a playback rate of 2.
                s.param(BufferSourceNode::Detune)->timeline.setValue(1200, 0);
                s.startAt(0, 0, -1);
            },
            { { 1, 3 }, { 10, 21 } }, true },
        { "a buffer at half the rate is interpolated", 4000, [](BufferSourceNode& s) { s.startAt(0, 0, -1); },
            { { 0, 1 }, { 1, 1.5f }, { 2, 2 }, { 199, 100 }, { 200, 0 } }, true },
        { "loop points wrap the position", 8000,
            [](BufferSourceNode& s) {
                // Samples 20 to 39 repeat every 20 frames. Frame 39 is sample 39 (value 40), frame
                // 40 wraps to sample 20 (value 21), and frame 500 is 480 frames after 20, a whole
                // number of loops, so it is also 21.
                s.setProperty(BufferSourceNode::Loop, 1);
                s.setProperty(BufferSourceNode::LoopStart, 20 / 8000.0);
                s.setProperty(BufferSourceNode::LoopEnd, 40 / 8000.0);
                s.startAt(0, 0, -1);
            },
            { { 39, 40 }, { 40, 21 }, { 59, 40 }, { 60, 21 }, { 500, 21 } }, false },
        { "a loop without points loops the whole buffer", 8000,
            [](BufferSourceNode& s) {
                // Frame 100 wraps to sample 0 (value 1), and frame 250 is sample 50 (value 51).
                s.setProperty(BufferSourceNode::Loop, 1);
                s.startAt(0, 0, -1);
            },
            { { 99, 100 }, { 100, 1 }, { 250, 51 } }, false },
        { "duration cuts the sound", 8000, [](BufferSourceNode& s) { s.startAt(0, 0, 10 / 8000.0); },
            { { 9, 10 }, { 10, 0 } }, true },
        { "stop ends it at its frame", 8000,
            [](BufferSourceNode& s) {
                s.setProperty(BufferSourceNode::Loop, 1);
                s.startAt(0, 0, -1);
                // Frame 299 is sample 299 mod 100 = 99 (value 100), and the sound is silent from
                // frame 300 on.
                s.stop(300 / 8000.0);
            },
            { { 299, 100 }, { 300, 0 } }, true },
        { "a stop before the start never sounds", 8000,
            [](BufferSourceNode& s) {
                // No sample is heard, yet the case still expects the source to be reported as
                // ended.
                s.startAt(20 / 8000.0, 0, -1);
                s.stop(10 / 8000.0);
            },
            { { 20, 0 }, { 30, 0 } }, true },
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Four blocks are 512 frames, which reaches frame 500 of the loop case.
        AudioGraph graph(8000, 2);
        int src = graph.createNode(NodeKind::BufferSource);
        graph.connect(src, AudioGraph::kDestinationId);
        // In the half-rate case, each sample of the 4000 Hz buffer spans two frames of the 8000 Hz
        // graph: frame 1 lies halfway between 1 and 2, giving 1.5, and the 100 samples last 200
        // frames. In the duration case, 10/8000 s stops the sound after frame 9.
        source(graph, src)->setBuffer(makeBuffer(c.bufferRate, 100, [](size_t i) {
            return static_cast<float>(i + 1);
        }));
        c.setUp(*source(graph, src));
        std::vector<float> out = renderBlocks(graph, 4);
        for (const auto& [frame, value] : c.expected) {
            EXPECT_NEAR(out[frame * 2], value, 1e-4) << "frame " << frame;
            EXPECT_EQ(out[frame * 2], out[frame * 2 + 1]) << "mono reaches both sides";
        }
        std::vector<int> ended = graph.takeEndedSources();
        // The looping cases are never reported within 512 frames, and every other case is reported
        // exactly once.
        EXPECT_EQ(ended, c.ends ? std::vector<int> { src } : std::vector<int> {});
    }
}

TEST(AudioGraphTest, SourceEndsOnceEvenWhenNothingPullsIt)
{
    AudioGraph graph(8000, 2);
    int src = graph.createNode(NodeKind::BufferSource);
    // 200 frames: the end falls in the second block, and the source is not connected to anything.
    source(graph, src)->setBuffer(makeBuffer(8000, 200, [](size_t) { return 1.0f; }));
    EXPECT_TRUE(source(graph, src)->startAt(0, 0, -1));
    EXPECT_FALSE(source(graph, src)->startAt(0, 0, -1)) << "a second start is refused";
    renderBlocks(graph, 1);
    // One block is only 128 frames, so the source is still playing.
    EXPECT_TRUE(graph.takeEndedSources().empty());
    renderBlocks(graph, 2);
    EXPECT_EQ(graph.takeEndedSources(), std::vector<int> { src });
    renderBlocks(graph, 2);
    // Taking the ended sources empties the list, so an ended source is never reported twice.
    EXPECT_TRUE(graph.takeEndedSources().empty());
}

TEST(AudioGraphTest, ConnectionsRefuseCyclesAndReleasedNodesGoWhenSilent)
{
    AudioGraph graph(8000, 2);
    int a = graph.createNode(NodeKind::Gain);
    int b = graph.createNode(NodeKind::Gain);
    EXPECT_TRUE(graph.connect(a, b));
    // b → a would close the loop a → b → a.
    EXPECT_FALSE(graph.connect(b, a));
    EXPECT_FALSE(graph.connect(a, a));
    // The destination has no output to connect.
    EXPECT_FALSE(graph.connect(AudioGraph::kDestinationId, a));
    // 999 is not a node of this graph.
    EXPECT_FALSE(graph.connect(a, 999));
    EXPECT_FALSE(graph.connectParam(b, a, 0)) << "through a param is a cycle too";
    EXPECT_TRUE(graph.disconnect(a, b));
    // The link is already gone, so the second disconnect reports false.
    EXPECT_FALSE(graph.disconnect(a, b));

    // A sound played through a gain made for it: both go once it ended and the script let go.
    int src = graph.createNode(NodeKind::BufferSource);
    int gain = graph.createNode(NodeKind::Gain);
    int kept = graph.createNode(NodeKind::Gain);
    graph.connect(src, gain);
    graph.connect(gain, kept);
    graph.connect(kept, AudioGraph::kDestinationId);
    source(graph, src)->setBuffer(makeBuffer(8000, 300, [](size_t) { return 1.0f; }));
    source(graph, src)->startAt(0, 0, -1);
    // The source is 300 frames long, longer than one block, so releasing it removes nothing yet.
    graph.releaseNode(src);
    graph.releaseNode(gain);
    renderBlocks(graph, 1);
    EXPECT_NE(graph.node(src), nullptr) << "still playing";
    renderBlocks(graph, 3);
    // After 512 frames the source has ended, and the released source and gain are both removed.
    EXPECT_EQ(graph.node(src), nullptr);
    EXPECT_EQ(graph.node(gain), nullptr);
    ASSERT_NE(graph.node(kept), nullptr) << "the script still holds it";
    // Removing gain also removed its link into kept.
    EXPECT_TRUE(graph.node(kept)->inputs.empty());
    EXPECT_EQ(graph.takeEndedSources(), std::vector<int> { src });
}

TEST(AudioGraphTest, ParamTakesAudioRateModulation)
{
    // A constant 0.25 added to a gain of 0.5 through its param.
    AudioGraph graph(8000, 2);
    int carrier = graph.createNode(NodeKind::BufferSource);
    int modulator = graph.createNode(NodeKind::BufferSource);
    int gain = graph.createNode(NodeKind::Gain);
    graph.connect(carrier, gain);
    graph.connect(gain, AudioGraph::kDestinationId);
    ASSERT_TRUE(graph.connectParam(modulator, gain, GainNode::Gain));
    graph.node(gain)->param(GainNode::Gain)->timeline.setValue(0.5f, 0);
    source(graph, carrier)->setBuffer(makeBuffer(8000, 512, [](size_t) { return 1.0f; }));
    source(graph, modulator)->setBuffer(makeBuffer(8000, 512, [](size_t) { return 0.25f; }));
    source(graph, carrier)->startAt(0, 0, -1);
    // The modulator starts at 64/8000 s, which is frame 64.
    source(graph, modulator)->startAt(64 / 8000.0, 0, -1);
    std::vector<float> out = renderBlocks(graph, 1);
    EXPECT_FLOAT_EQ(out[63 * 2], 0.5f);
    // From frame 64, the param is 0.5 + 0.25, so the output is 1 × 0.75.
    EXPECT_FLOAT_EQ(out[64 * 2], 0.75f);
}

TEST(AudioGraphTest, PannerPlacesAMonoSourceAroundTheListener)
{
    struct Case {
        const char* name;
        int model;
        float x, y, z;
        double left, right;
    };
    // cos(π/4) ≈ 0.707, the equal-power share of each side for a centred source.
    const double half = std::cos(kPi / 4);
    // The expected gains fit a reference distance of 1 and a rolloff of 1. Inverse at distance 2
    // gives 1/(1 + (2 − 1)) = 0.5. Linear with a maximum of 3 gives 1 − (2 − 1)/(3 − 1) = 0.5.
    // Exponential at 4 gives 4^−1 = 0.25. A distance of 0 or 1 keeps full level.
    const std::vector<Case> cases = {
        { "to the right at the reference distance", PannerNode::Inverse, 1, 0, 0, 0, 1 },
        { "to the left", PannerNode::Inverse, -1, 0, 0, 1, 0 },
        { "ahead at twice the distance, inverse", PannerNode::Inverse, 0, 0, -2, 0.5 * half, 0.5 * half },
        { "behind is panned as ahead", PannerNode::Inverse, 0, 0, 1, half, half },
        { "linear at half the range", PannerNode::Linear, 0, 0, -2, 0.5 * half, 0.5 * half },
        { "exponential", PannerNode::Exponential, 0, 0, -4, 0.25 * half, 0.25 * half },
        { "on the listener", PannerNode::Inverse, 0, 0, 0, half, half },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioGraph graph(8000, 2);
        int src = graph.createNode(NodeKind::BufferSource);
        int panner = graph.createNode(NodeKind::Panner);
        graph.connect(src, panner);
        graph.connect(panner, AudioGraph::kDestinationId);
        AudioNode* p = graph.node(panner);
        p->setProperty(PannerNode::DistanceModel, c.model);
        p->setProperty(PannerNode::MaxDistance, 3);
        p->param(PannerNode::PositionX)->timeline.setValue(c.x, 0);
        p->param(PannerNode::PositionY)->timeline.setValue(c.y, 0);
        p->param(PannerNode::PositionZ)->timeline.setValue(c.z, 0);
        source(graph, src)->setBuffer(makeBuffer(8000, 256, [](size_t) { return 1.0f; }));
        source(graph, src)->startAt(0, 0, -1);
        std::vector<float> out = renderBlocks(graph, 1);
        // Frame 5, well after the start at 0.
        EXPECT_NEAR(out[10], c.left, 1e-5);
        EXPECT_NEAR(out[11], c.right, 1e-5);
    }

    // The listener turned to face +x hears a source at +x ahead; a cone facing away dims it.
    AudioGraph graph(8000, 2);
    graph.listenerParam(3)->timeline.setValue(1, 0);
    graph.listenerParam(5)->timeline.setValue(0, 0);
    int src = graph.createNode(NodeKind::BufferSource);
    int panner = graph.createNode(NodeKind::Panner);
    graph.connect(src, panner);
    graph.connect(panner, AudioGraph::kDestinationId);
    AudioNode* p = graph.node(panner);
    p->param(PannerNode::PositionX)->timeline.setValue(1, 0);
    // The source at +x points along +x, away from the listener, so the angle is 180°. That is past
    // the outer half-angle of 90°, and it gets the full outer gain of 0.5, centred.
    p->setProperty(PannerNode::ConeInnerAngle, 90);
    p->setProperty(PannerNode::ConeOuterAngle, 180);
    p->setProperty(PannerNode::ConeOuterGain, 0.5);
    source(graph, src)->setBuffer(makeBuffer(8000, 256, [](size_t) { return 1.0f; }));
    source(graph, src)->startAt(0, 0, -1);
    std::vector<float> out = renderBlocks(graph, 1);
    EXPECT_NEAR(out[0], 0.5 * half, 1e-5) << "orientation (1,0,0) points away from the listener";
    EXPECT_NEAR(out[1], 0.5 * half, 1e-5);
}

TEST(AudioGraphTest, BiquadResponseMatchesTheFilteredSine)
{
    struct Case {
        const char* name;
        int type;
        double frequency, q, gain;
        double probe; // Hz
        double magnitude; // expected |H|, NaN: only compare with the rendered level
    };
    // NaN marks cases whose magnitude is only checked against the rendered level.
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        { "lowpass at its cutoff with Q 0 dB", BiquadFilterNode::Lowpass, 1000, 0, 0, 1000, 1.0 },
        { "lowpass two octaves up", BiquadFilterNode::Lowpass, 1000, 0, 0, 4000, nan },
        { "highpass at its cutoff", BiquadFilterNode::Highpass, 1000, 0, 0, 1000, 1.0 },
        { "bandpass at its centre", BiquadFilterNode::Bandpass, 2000, 1, 0, 2000, 1.0 },
        { "notch at its centre", BiquadFilterNode::Notch, 2000, 1, 0, 2000, 0.0 },
        { "peaking +6 dB", BiquadFilterNode::Peaking, 2000, 1, 6, 2000, std::pow(10.0, 6.0 / 20) },
        { "lowshelf +6 dB far below", BiquadFilterNode::Lowshelf, 2000, 1, 6, 50, nan },
        { "allpass keeps the level", BiquadFilterNode::Allpass, 2000, 1, 0, 700, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioGraph graph(44100, 2);
        int src = graph.createNode(NodeKind::BufferSource);
        int filter = graph.createNode(NodeKind::BiquadFilter);
        graph.connect(src, filter);
        graph.connect(filter, AudioGraph::kDestinationId);
        AudioNode* f = graph.node(filter);
        f->setProperty(BiquadFilterNode::Type, c.type);
        f->param(BiquadFilterNode::Frequency)->timeline.setValue(static_cast<float>(c.frequency), 0);
        f->param(BiquadFilterNode::Q)->timeline.setValue(static_cast<float>(c.q), 0);
        f->param(BiquadFilterNode::Gain)->timeline.setValue(static_cast<float>(c.gain), 0);
        source(graph, src)->setBuffer(sine(c.probe, 44100, 44100));
        source(graph, src)->startAt(0, 0, -1);
        // 100 blocks are 12800 frames of the probe sine.
        std::vector<float> out = renderBlocks(graph, 100);
        float frequency = static_cast<float>(c.probe);
        float magnitude = 0;
        float phase = 0;
        static_cast<BiquadFilterNode*>(f)->frequencyResponse(&frequency, &magnitude, &phase, 1);
        if (!std::isnan(c.magnitude)) {
            EXPECT_NEAR(magnitude, c.magnitude, 1e-3);
        }
        // The level after the filter has settled is the response's magnitude.
        double level = channelRms(out, 0, 6400, 12800) * std::sqrt(2.0);
        // The tolerance is 1% of the larger of 1 and |H|, plus 0.002. For the +6 dB peak (≈ 1.995)
        // it is about 0.022.
        EXPECT_NEAR(level, magnitude, 0.01 * std::max(1.0f, magnitude) + 2e-3);
    }
    AudioGraph graph(44100, 2);
    int filter = graph.createNode(NodeKind::BiquadFilter);
    // Both probes lie outside 0 to 22050 Hz, the range below half of the 44100 Hz rate.
    const float probes[] = { -1, 30000 };
    float magnitude[2];
    float phase[2];
    static_cast<BiquadFilterNode*>(graph.node(filter))->frequencyResponse(probes, magnitude, phase, 2);
    EXPECT_TRUE(std::isnan(magnitude[0]) && std::isnan(magnitude[1]) && std::isnan(phase[1]));
}

TEST(AudioGraphTest, CompressorCurveAndReduction)
{
    // threshold -24, knee 30, ratio 12 (the defaults).
    EXPECT_DOUBLE_EQ(DynamicsCompressorNode::curve(-60, -24, 30, 12), -60);
    // Above the knee: −24 + (0 + 24)/12 = −22.
    EXPECT_DOUBLE_EQ(DynamicsCompressorNode::curve(0, -24, 30, 12), -22);
    // In the knee: x + (1/12 − 1)(x + 24 + 15)²/60, with (15)²/60 = 3.75, giving about −27.44.
    EXPECT_NEAR(DynamicsCompressorNode::curve(-24, -24, 30, 12), -24 - (11.0 / 12) * 225 / 60, 1e-9);
    // With no knee: −20 + (−10 + 20)/2 = −15.
    EXPECT_DOUBLE_EQ(DynamicsCompressorNode::curve(-10, -20, 0, 2), -15);

    AudioGraph graph(44100, 2);
    int src = graph.createNode(NodeKind::BufferSource);
    int compressor = graph.createNode(NodeKind::DynamicsCompressor);
    graph.connect(src, compressor);
    graph.connect(compressor, AudioGraph::kDestinationId);
    source(graph, src)->setBuffer(sine(440, 44100, 44100));
    source(graph, src)->startAt(0, 0, -1);
    std::vector<float> out = renderBlocks(graph, 100);
    // A full-scale peak maps to −22 dB by the curve, and the test asks that the reported reduction
    // lie between −23 and −15 dB.
    double reduction = graph.node(compressor)->property(DynamicsCompressorNode::Reduction);
    EXPECT_LT(reduction, -15);
    EXPECT_GT(reduction, -23);
    double level = channelRms(out, 0, 6400, 12800) * std::sqrt(2.0);
    EXPECT_LT(level, 0.9) << "a full-scale sine comes out quieter";
    EXPECT_GT(level, 0.1);
}

TEST(AudioGraphTest, AnalyserFindsTheSineAndKeepsTheSamples)
{
    AudioGraph graph(44100, 2);
    int src = graph.createNode(NodeKind::BufferSource);
    int analyser = graph.createNode(NodeKind::Analyser);
    graph.connect(src, analyser);
    // Not connected onwards: analysers listen anyway.
    const double frequency = 64 * 44100.0 / 2048;
    auto buffer = sine(frequency, 44100, 44100);
    source(graph, src)->setBuffer(buffer);
    source(graph, src)->startAt(0, 0, -1);
    // 32 blocks are 4096 frames, more than the 2048 the analyser keeps.
    renderBlocks(graph, 32);
    auto* node = static_cast<AnalyserNode*>(graph.node(analyser));
    std::vector<float> spectrum(1024);
    node->floatFrequencyData(spectrum.data(), spectrum.size());
    size_t peak = static_cast<size_t>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    EXPECT_EQ(peak, 64u);
    std::vector<uint8_t> bytes(1024);
    node->byteFrequencyData(bytes.data(), bytes.size());
    // The peak bin is at the top of the byte scale, and a bin far from it is at the bottom.
    EXPECT_EQ(bytes[64], 255);
    EXPECT_EQ(bytes[500], 0);
    std::vector<float> wave(2048);
    node->floatTimeDomainData(wave.data(), wave.size());
    // The window holds the last 2048 frames: wave[2047] is frame 4095 and wave[0] is frame 2048.
    EXPECT_EQ(wave[2047], buffer->channels[0][32 * 128 - 1]);
    EXPECT_EQ(wave[0], buffer->channels[0][32 * 128 - 2048]);
}

TEST(AudioGraphTest, OscillatorShapes)
{
    AudioGraph graph(8000, 2);
    int osc = graph.createNode(NodeKind::Oscillator);
    graph.connect(osc, AudioGraph::kDestinationId);
    auto* node = static_cast<OscillatorNode*>(graph.node(osc));
    node->param(OscillatorNode::Frequency)->timeline.setValue(1000, 0);
    node->setProperty(OscillatorNode::Type, OscillatorNode::Square);
    node->start(0);
    std::vector<float> out = renderBlocks(graph, 1);
    // 1000 Hz at 8000 Hz is 8 frames a period: 4 high, 4 low, then high again at frame 8.
    const float square[] = { 1, 1, 1, 1, -1, -1, -1, -1, 1 };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(out[i * 2], square[i]) << i;
}

// A script processor's answer is heard when its half of the double buffer comes round again;
// an answer that comes once that half began playing is dropped, and the half is silent.
TEST(AudioGraphTest, ScriptProcessorAnswersAreHeardOneBufferLaterOrNotAtAll)
{
    AudioGraph graph(44100, 2);
    // 0 means refused: a size of 100 here, and no channels on the next line.
    EXPECT_EQ(graph.createScriptProcessor(100, 1, 1), 0);
    EXPECT_EQ(graph.createScriptProcessor(256, 0, 0), 0);
    int id = graph.createScriptProcessor(256, 1, 1);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(graph.connect(id, AudioGraph::kDestinationId));
    auto* node = static_cast<ScriptProcessorNode*>(graph.node(id));
    const std::vector<float> ones(256, 1.0f);
    const std::vector<float> twos(256, 2.0f);

    // Two blocks are 256 frames, one half of the double buffer, which raises one event.
    std::vector<float> out = renderBlocks(graph, 2);
    std::vector<ScriptProcessEvent> events = graph.takeScriptProcessEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].playbackTime, (128.0 + 256) / 44100);
    EXPECT_TRUE(graph.takeScriptProcessPending());
    // The answer comes in time, so it is accepted.
    EXPECT_TRUE(node->deliver(events[0].serial, { ones.data() }));

    out = renderBlocks(graph, 2); // the other half, never answered: silence
    EXPECT_EQ(channelRms(out, 0, 0, 256), 0);
    events = graph.takeScriptProcessEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(node->deliver(events[0].serial, { twos.data() }));

    // The third pair of blocks plays the half answered first.
    out = renderBlocks(graph, 2); // the first answer
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[255 * 2 + 1], 1.0f);
    // This event is left unanswered.
    std::vector<ScriptProcessEvent> unanswered = graph.takeScriptProcessEvents();
    ASSERT_EQ(unanswered.size(), 1u);

    out = renderBlocks(graph, 2); // the second
    EXPECT_EQ(out[0], 2.0f);
    graph.takeScriptProcessEvents();

    out = renderBlocks(graph, 1); // the half whose answer is missing has begun: too late for it
    EXPECT_EQ(channelRms(out, 0, 0, 128), 0);
    // Its half has already begun, so the answer is refused.
    EXPECT_FALSE(node->deliver(unanswered[0].serial, { ones.data() }));
    out = renderBlocks(graph, 1);
    // The other block of that half stays silent too.
    EXPECT_EQ(channelRms(out, 0, 0, 128), 0);
}

} // namespace
} // namespace vesko::webaudio
