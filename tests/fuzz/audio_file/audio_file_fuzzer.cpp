// The sound file decoder on whatever a game downloads: the input is written to a file (the
// decoder opens regular files only), opened, read to its end in blocks and read again after a
// seek. Reads never return more than asked; a decoded file reports a usable format.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/media/AudioFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

const std::string& inputPath()
{
    static const std::string path = "/tmp/vesko-fuzz-audio-" + std::to_string(::getpid());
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

// Enough to cover every corpus file, little enough that a file claiming hours stays quick.
constexpr size_t kMaxFrames = 1 << 18;
constexpr size_t kBlockFrames = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeInput(data, size))
        return 0;
    auto file = platform::AudioFile::open(inputPath());
    // The open file stays readable; the name goes at once.
    ::unlink(inputPath().c_str());
    if (!file)
        return 0;
    VESKO_FUZZ_CHECK(file->channels() >= 1);
    VESKO_FUZZ_CHECK(file->sampleRate() > 0);
    VESKO_FUZZ_CHECK(file->lengthFrames() >= 0);

    const size_t channels = static_cast<size_t>(file->channels());
    std::vector<int16_t> block(kBlockFrames * channels);
    size_t total = 0;
    while (total < kMaxFrames) {
        size_t got = file->read(block.data(), kBlockFrames);
        VESKO_FUZZ_CHECK(got <= kBlockFrames);
        if (got == 0)
            break;
        total += got;
    }
    // A seek to a point picked from the input, then one block.
    const int64_t target = static_cast<int64_t>((size * 7919u) % (total + 1));
    if (file->seek(target)) {
        size_t got = file->read(block.data(), kBlockFrames);
        VESKO_FUZZ_CHECK(got <= kBlockFrames);
    }
    return 0;
}
