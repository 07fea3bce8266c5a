// decodeAudioData's decoder on whatever a page hands it: the bytes decoded and resampled to a
// context rate taken from the first byte (so the resampler sees rates above, below and equal to
// the file's). A decoded buffer has channels of its stated length with finite samples in range.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rt2/media/webaudio/AudioDecoder.h"
#include "rt2/media/webaudio/AudioNodes.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr double kRates[] = { 8000, 22050, 44100, 48000, 96000 };
    const double rate = kRates[data[0] % 5];
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::string error;
    // Few frames: a file that claims hours stops early with an error.
    auto buffer = vesko::webaudio::decodeAudioBytes(bytes, rate, error, 1 << 17);
    if (!buffer) {
        VESKO_FUZZ_CHECK(!error.empty());
        return 0;
    }
    VESKO_FUZZ_CHECK(buffer->sampleRate == rate);
    VESKO_FUZZ_CHECK(!buffer->channels.empty() && buffer->length > 0);
    for (const std::vector<float>& channel : buffer->channels) {
        VESKO_FUZZ_CHECK(channel.size() == buffer->length);
        for (float sample : channel)
            VESKO_FUZZ_CHECK(std::isfinite(sample) && sample >= -1.0f && sample <= 1.0f);
    }
    return 0;
}
