// Web Audio's render cost: 32 looping voices, each through its own gain and stereo panner, as
// the audio graph renders them block by block, against a plain C++ loop that mixes the same
// buffers with the same gains and pans in the same run. Goal: the graph costs at most 5% of one
// core (the rendered seconds against the processor seconds spent on them).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "rt2/media/webaudio/AudioGraph.h"
#include "rt2/media/webaudio/AudioNodes.h"

namespace {

using vesko::webaudio::AudioBufferData;
using vesko::webaudio::AudioGraph;
using vesko::webaudio::kRenderQuantum;
using vesko::webaudio::NodeKind;

constexpr int kVoices = 32;
constexpr double kRate = 44100;
constexpr double kSeconds = 10; // rendered per iteration
constexpr double kPi = 3.14159265358979323846;

// The processor time of this thread: what "a share of one core" counts, whatever else the
// machine runs at the time.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<double> graphSamples;
std::vector<double> loopSamples;

// One second of stereo sound per voice, at a pitch of its own.
std::vector<std::shared_ptr<AudioBufferData>> voiceBuffers()
{
    std::vector<std::shared_ptr<AudioBufferData>> buffers;
    for (int v = 0; v < kVoices; ++v) {
        auto buffer = std::make_shared<AudioBufferData>();
        buffer->sampleRate = kRate;
        buffer->length = static_cast<size_t>(kRate);
        for (int c = 0; c < 2; ++c) {
            buffer->channels.emplace_back(buffer->length);
            for (size_t i = 0; i < buffer->length; ++i)
                buffer->channels.back()[i]
                    = static_cast<float>(0.1 * std::sin(2 * kPi * (220 + 10 * v) * i / kRate));
        }
        buffers.push_back(buffer);
    }
    return buffers;
}

float voiceGain(int v)
{
    return 0.2f + 0.02f * static_cast<float>(v);
}

float voicePan(int v)
{
    return -1.0f + 2.0f * static_cast<float>(v) / (kVoices - 1);
}

void BM_GraphVoices(benchmark::State& state)
{
    auto buffers = voiceBuffers();
    AudioGraph graph(kRate, 2);
    for (int v = 0; v < kVoices; ++v) {
        int source = graph.createNode(NodeKind::BufferSource);
        int gain = graph.createNode(NodeKind::Gain);
        int pan = graph.createNode(NodeKind::StereoPanner);
        graph.connect(source, gain);
        graph.connect(gain, pan);
        graph.connect(pan, AudioGraph::kDestinationId);
        graph.node(gain)->param(0)->timeline.setValue(voiceGain(v), 0);
        graph.node(pan)->param(0)->timeline.setValue(voicePan(v), 0);
        auto* node = static_cast<vesko::webaudio::BufferSourceNode*>(graph.node(source));
        node->setBuffer(buffers[static_cast<size_t>(v)]);
        node->setProperty(vesko::webaudio::BufferSourceNode::Loop, 1);
        node->startAt(0, 0, -1);
    }
    std::vector<float> out(kRenderQuantum * 2);
    const int blocks = static_cast<int>(kSeconds * kRate / kRenderQuantum);
    for (auto _ : state) {
        double begin = threadSeconds();
        for (int b = 0; b < blocks; ++b)
            graph.render(out.data());
        benchmark::DoNotOptimize(out.data());
        graphSamples.push_back(threadSeconds() - begin);
    }
}
BENCHMARK(BM_GraphVoices)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: the same voices mixed by one loop, gains and equal-power pans computed once.
void BM_PlainLoopVoices(benchmark::State& state)
{
    auto buffers = voiceBuffers();
    std::vector<float> leftGain(kVoices), rightGain(kVoices), crossLeft(kVoices), crossRight(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        float pan = voicePan(v);
        double x = pan <= 0 ? pan + 1 : pan;
        float g = voiceGain(v);
        float cosine = static_cast<float>(std::cos(x * kPi / 2));
        float sine = static_cast<float>(std::sin(x * kPi / 2));
        if (pan <= 0) {
            leftGain[v] = g;
            crossLeft[v] = g * cosine; // right into left
            rightGain[v] = g * sine;
            crossRight[v] = 0;
        } else {
            leftGain[v] = g * cosine;
            crossLeft[v] = 0;
            rightGain[v] = g;
            crossRight[v] = g * sine; // left into right
        }
    }
    std::vector<float> out(kRenderQuantum * 2);
    std::vector<size_t> position(kVoices, 0);
    const int blocks = static_cast<int>(kSeconds * kRate / kRenderQuantum);
    for (auto _ : state) {
        double begin = threadSeconds();
        for (int b = 0; b < blocks; ++b) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kVoices; ++v) {
                const AudioBufferData& buffer = *buffers[static_cast<size_t>(v)];
                const float* l = buffer.channels[0].data();
                const float* r = buffer.channels[1].data();
                size_t p = position[static_cast<size_t>(v)];
                for (int i = 0; i < kRenderQuantum; ++i) {
                    out[i * 2] += l[p] * leftGain[v] + r[p] * crossLeft[v];
                    out[i * 2 + 1] += r[p] * rightGain[v] + l[p] * crossRight[v];
                    if (++p == buffer.length)
                        p = 0;
                }
                position[static_cast<size_t>(v)] = p;
            }
        }
        benchmark::DoNotOptimize(out.data());
        loopSamples.push_back(threadSeconds() - begin);
    }
}
BENCHMARK(BM_PlainLoopVoices)->Unit(benchmark::kMillisecond)->Iterations(5);

void summary()
{
    double graph = vesko::bench::median(graphSamples);
    double loop = vesko::bench::median(loopSamples);
    if (graph <= 0 || loop <= 0)
        return;
    double share = graph / kSeconds * 100;
    std::printf(
        "32 voices through gain and stereo panner: %.2f%% of one core (plain loop %.2f%%), %.2f times the "
        "plain loop; goal at most 5%%: %s\n",
        share, loop / kSeconds * 100, graph / loop, share <= 5 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
