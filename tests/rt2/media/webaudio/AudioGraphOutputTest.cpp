#include <gtest/gtest.h>
#include <vector>

#include "platform/media/AudioOutput.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "rt2/media/webaudio/AudioGraph.h"
#include "rt2/media/webaudio/AudioNodes.h"
#include "rt2/media/webaudio/ScriptAudioGraph.h"
#include "tests/rt2/media/MediaTestBase.h"

namespace vesko::test {
namespace {

// A graph's output on the loopback device: its clock runs while the device mixes, and stands
// while the context is suspended or the engine paused (background, interruption).
class AudioGraphOutputTest : public MediaTestBase {
protected:
    // Mixes `frames` frames of the device in queue-sized steps, refilling after each.
    std::vector<float> mix(webaudio::ScriptAudioGraph& graph, size_t frames)
    {
        std::vector<float> out(frames * 2);
        for (size_t at = 0; at < frames; at += 512) {
            platform::AudioOutput::render(out.data() + at * 2, std::min<size_t>(512, frames - at));
            graph.refillOutput();
        }
        return out;
    }
};

TEST_F(AudioGraphOutputTest, ClockFollowsTheDeviceAndStandsWhilePaused)
{
    startMedia();
    auto* graph = new webaudio::ScriptAudioGraph(0, 2, false);
    EXPECT_EQ(graph->graph().sampleRate(), 44100);
    {
        auto lock = graph->graph().lock();
        int osc = graph->graph().createNode(webaudio::NodeKind::Oscillator);
        graph->graph().connect(osc, webaudio::AudioGraph::kDestinationId);
        static_cast<webaudio::OscillatorNode*>(graph->graph().node(osc))->start(0);
    }
    // The device opens on the engine's thread; the graph's thread fills its queue once it is up.
    std::vector<float> out;
    for (int i = 0; i < 200 && graph->graph().currentTime() == 0; ++i)
        out = mix(*graph, 512);
    ASSERT_GT(graph->graph().currentTime(), 0);
    out = mix(*graph, 4096);
    double heard = 0;
    for (float sample : out)
        heard = std::max(heard, static_cast<double>(std::abs(sample)));
    EXPECT_GT(heard, 0.9) << "the oscillator reaches the device";

    // The engine pauses: the graph's time stands (what was queued is dropped).
    engine().pause();
    double paused = graph->graph().currentTime();
    mix(*graph, 4096);
    EXPECT_EQ(graph->graph().currentTime(), paused);
    engine().resume();
    mix(*graph, 4096);
    EXPECT_GT(graph->graph().currentTime(), paused);

    // A suspended context stands as well.
    graph->setRunning(false);
    mix(*graph, 1024);
    double suspended = graph->graph().currentTime();
    mix(*graph, 4096);
    EXPECT_EQ(graph->graph().currentTime(), suspended);
    graph->setRunning(true);
    mix(*graph, 4096);
    EXPECT_GT(graph->graph().currentTime(), suspended);

    // The engine going first detaches the output; the graph is let go of afterwards.
    stopMedia();
    graph->release();
}

} // namespace
} // namespace vesko::test
