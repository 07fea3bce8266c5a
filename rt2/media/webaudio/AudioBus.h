#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace vesko::webaudio {

// Frames in one render block (the render quantum).
constexpr int kRenderQuantum = 128;
// The graph mixes in mono or stereo: wider buffers play their first two channels.
constexpr int kMaxChannels = 2;

// The samples of one node output for one render block.
struct AudioBus {
    int channels { 1 };
    // Known to be all zeros (nodes skip work on silence).
    bool silent { true };
    std::array<std::array<float, kRenderQuantum>, kMaxChannels> data {};

    float* channel(int index) { return data[static_cast<size_t>(index)].data(); }
    const float* channel(int index) const { return data[static_cast<size_t>(index)].data(); }
    void clear(int channelCount)
    {
        channels = channelCount;
        silent = true;
        for (int c = 0; c < kMaxChannels; ++c)
            std::fill(data[static_cast<size_t>(c)].begin(), data[static_cast<size_t>(c)].end(), 0.0f);
    }
    // Adds `from` with the speaker rules: mono into stereo goes to both sides, stereo into
    // mono is the mean of the sides.
    void mixIn(const AudioBus& from)
    {
        if (from.silent)
            return;
        silent = false;
        for (int c = 0; c < channels; ++c) {
            float* out = channel(c);
            if (from.channels == channels) {
                const float* in = from.channel(c);
                for (int i = 0; i < kRenderQuantum; ++i)
                    out[i] += in[i];
            } else if (from.channels == 1) {
                const float* in = from.channel(0);
                for (int i = 0; i < kRenderQuantum; ++i)
                    out[i] += in[i];
            } else {
                const float* left = from.channel(0);
                const float* right = from.channel(1);
                for (int i = 0; i < kRenderQuantum; ++i)
                    out[i] += 0.5f * (left[i] + right[i]);
            }
        }
    }
};

} // namespace vesko::webaudio
