/*
 * Decodes sound-file bytes to planar floats at a target rate. The bytes are written to a temporary
 * file that platform::AudioFile opens. It reads interleaved 16-bit chunks, splits them into
 * channels scaled to [-1, 1) and resamples each channel linearly. The temporary file lives only
 * for the call: its destructor unlinks it whether decoding succeeds or fails.
 */
#include "rt2/media/webaudio/AudioDecoder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/media/AudioFile.h"
#include "rt2/media/webaudio/AudioNodes.h"

namespace vesko::webaudio {

namespace {

// The decoder reads files: the bytes go into a private temporary file that only this process
// can read, removed once decoded.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::vector<uint8_t>& bytes)
    {
        std::error_code ignored;
        std::string pattern
            = (std::filesystem::temp_directory_path(ignored) / "vesko-decode-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkstemp fills in the XXXXXX in place and creates a file only its owner can read; on
        // failure the path stays empty and ok() stays false.
        int fd = mkstemp(name.data());
        if (fd < 0)
            return;
        size_t written = 0;
        while (written < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
            // A short write continues from where it stopped; an error or a zero ends the loop and
            // leaves ok() false, but the path is still kept so the file is removed.
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        close(fd);
        m_path = name.data();
        m_ok = written == bytes.size();
    }
    ~TemporaryFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_ok { false };
};

} // namespace

std::vector<float> resampleLinear(const std::vector<float>& samples, double fromRate, double toRate)
{
    if (samples.empty() || fromRate <= 0 || toRate <= 0 || fromRate == toRate)
        return samples;
    // step is input samples per output sample: 44100 to 22050 Hz gives 2, so 4 samples give ceil(4
    // / 2) = 2 outputs, taken at positions 0 and 2.
    const double step = fromRate / toRate;
    const size_t length = static_cast<size_t>(std::ceil(static_cast<double>(samples.size()) / step));
    std::vector<float> out(length);
    const size_t last = samples.size() - 1;
    for (size_t i = 0; i < length; ++i) {
        double position = static_cast<double>(i) * step;
        size_t index = std::min(static_cast<size_t>(position), last);
        // Clamping next to the last index holds the end flat when upsampling: from 22050 to 44100
        // Hz, position 3.5 of 4 samples repeats sample 3.
        size_t next = std::min(index + 1, last);
        double fraction = position - static_cast<double>(index);
        out[i] = static_cast<float>(samples[index] + (samples[next] - samples[index]) * fraction);
    }
    return out;
}

std::shared_ptr<AudioBufferData> decodeAudioBytes(
    const std::vector<uint8_t>& bytes, double sampleRate, std::string& error, size_t maxFrames)
{
    if (bytes.empty()) {
        error = "no audio data";
        return nullptr;
    }
    TemporaryFile file(bytes);
    if (!file.ok()) {
        error = "the audio data could not be stored for decoding";
        return nullptr;
    }
    std::unique_ptr<platform::AudioFile> audio = platform::AudioFile::open(file.path());
    if (!audio || audio->channels() <= 0 || audio->sampleRate() <= 0) {
        error = "Unable to decode audio data";
        return nullptr;
    }
    const int channels = audio->channels();
    const double fileRate = audio->sampleRate();
    auto data = std::make_shared<AudioBufferData>();
    data->channels.resize(static_cast<size_t>(channels));
    // Room for 4096 frames of interleaved 16-bit samples per read.
    std::vector<int16_t> chunk(4096 * static_cast<size_t>(channels));
    size_t frames = 0;
    // A limit on the file's frames too, before resampling can multiply them.
    const double limit = static_cast<double>(maxFrames) * std::max(1.0, fileRate / sampleRate);
    while (size_t read = audio->read(chunk.data(), 4096)) {
        frames += read;
        if (static_cast<double>(frames) > limit) {
            error = "the decoded audio is too long";
            return nullptr;
        }
        for (int c = 0; c < channels; ++c) {
            std::vector<float>& out = data->channels[static_cast<size_t>(c)];
            for (size_t i = 0; i < read; ++i)
                out.push_back(chunk[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f);
        }
    }
    // A file that opens but yields no frames counts as undecodable, so channels[0] below is never
    // empty.
    if (frames == 0) {
        error = "Unable to decode audio data";
        return nullptr;
    }
    for (std::vector<float>& channel : data->channels)
        channel = resampleLinear(channel, fileRate, sampleRate);
    data->sampleRate = sampleRate;
    data->length = data->channels[0].size();
    return data;
}

} // namespace vesko::webaudio
