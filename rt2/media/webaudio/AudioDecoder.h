#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesko::webaudio {

struct AudioBufferData;

// decodeAudioData's work: the bytes of a sound file (any format the sound decoder reads) to
// planar float samples resampled to `sampleRate`. Runs on any thread. Null with `error` set when
// the bytes are not a sound the decoder reads, or decode to more than `maxFrames` frames.
std::shared_ptr<AudioBufferData> decodeAudioBytes(const std::vector<uint8_t>& bytes, double sampleRate,
    std::string& error, size_t maxFrames = 48000u * 60 * 30);

// Linear resampling of one channel from `fromRate` to `toRate`.
std::vector<float> resampleLinear(const std::vector<float>& samples, double fromRate, double toRate);

} // namespace vesko::webaudio
