// The video decoder on whatever a game downloads: the input is written to a file (the player
// opens regular files only), opened, decoded to its end, and decoded again after a seek back to
// its middle, its last picture converted to RGBA. A file that opens reports a picture size and
// a positive duration.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/media/VideoDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

const std::string& inputPath()
{
    static const std::string path = "/tmp/vesko-fuzz-video-" + std::to_string(::getpid());
    return path;
}

bool writeInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (!file)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeInput(data, size))
        return 0;
    platform::VideoDecoder decoder;
    bool opened = decoder.open(inputPath());
    ::unlink(inputPath().c_str());
    if (!opened)
        return 0;
    VESKO_FUZZ_CHECK(decoder.width() > 0 && decoder.height() > 0);
    VESKO_FUZZ_CHECK(decoder.duration() > 0);
    // A claimed duration is only read up to a minute of pictures.
    const double until = std::min(decoder.duration(), 60.0);
    decoder.decodeUntil(until);
    if (decoder.seek(until / 2))
        decoder.decodeUntil(until);
    // Pictures of up to a million pixels are converted (the player refuses larger ones too).
    const int64_t pixels = static_cast<int64_t>(decoder.width()) * decoder.height();
    if (pixels <= 1 << 20) {
        std::vector<uint8_t> rgba(static_cast<size_t>(pixels) * 4);
        decoder.readPicture(rgba.data());
    }
    return 0;
}
