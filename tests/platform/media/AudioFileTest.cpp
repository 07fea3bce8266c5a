#include "platform/media/AudioFile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/media/LibavLibrary.h"
#include "platform/media/VideoDecoder.h"
#include "tests/support/TempHome.h"
#include "tests/support/media/MediaFixtures.h"

namespace {

using platform::AudioFile;
using vesko::test::AudioKind;

class AudioFileTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_home.path() + "/" + name; }

    vesko::test::TempHome m_home;
};

// Every sample says where it is: frame number (wrapped) on the left, its negation on the right.
int16_t rampSample(int64_t frame, int channel)
{
    int16_t value = static_cast<int16_t>(frame % 30000);
    return channel == 0 ? value : static_cast<int16_t>(-value);
}

void put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A RIFF wave file: `tag` as the format (or as the extensible format's sub-format), then
// `between` (whole chunks), then the data chunk stating `dataSize` (the data's own by default).
std::string waveFile(uint16_t tag, int channels, int rate, int bits, const std::string& data,
    bool extensible = false, const std::string& between = {}, int64_t dataSize = -1)
{
    std::string format;
    put16(format, extensible ? 0xFFFE : tag);
    put16(format, static_cast<uint32_t>(channels));
    put32(format, static_cast<uint32_t>(rate));
    put32(format, static_cast<uint32_t>(rate * channels * bits / 8));
    put16(format, static_cast<uint32_t>(channels * bits / 8));
    put16(format, static_cast<uint32_t>(bits));
    if (extensible) {
        put16(format, 22);
        put16(format, static_cast<uint32_t>(bits));
        put32(format, 0);
        put16(format, tag);
        format += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVEfmt ";
    put32(body, static_cast<uint32_t>(format.size()));
    body += format + between + "data";
    put32(body, static_cast<uint32_t>(dataSize < 0 ? static_cast<int64_t>(data.size()) : dataSize));
    body += data;
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string floatBytes(float value)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &value, 4);
    return out;
}

std::string doubleBytes(double value)
{
    std::string out(8, '\0');
    std::memcpy(out.data(), &value, 8);
    return out;
}

TEST_F(AudioFileTest, WavDecodesSampleExactAndSeeksToTheFrame)
{
    const int64_t frames = 100000;
    ASSERT_TRUE(vesko::test::writeWav(file("ramp.wav"), 22050, 2, frames, rampSample));
    auto audio = AudioFile::open(file("ramp.wav"));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate(), 22050);
    EXPECT_EQ(audio->channels(), 2);
    EXPECT_EQ(audio->lengthFrames(), frames);

    // Reads across the decoder's packet seams, in odd-sized pieces.
    std::vector<int16_t> all;
    std::vector<int16_t> piece(2 * 777);
    size_t got;
    while ((got = audio->read(piece.data(), 777)) > 0)
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<long>(got * 2));
    ASSERT_EQ(all.size(), static_cast<size_t>(frames * 2));
    for (int64_t frame = 0; frame < frames; frame += 997) {
        ASSERT_EQ(all[static_cast<size_t>(frame * 2)], rampSample(frame, 0)) << frame;
        ASSERT_EQ(all[static_cast<size_t>(frame * 2 + 1)], rampSample(frame, 1)) << frame;
    }

    for (int64_t target : { int64_t { 12345 }, int64_t { 3 }, int64_t { 99999 }, int64_t { 50000 } }) {
        ASSERT_TRUE(audio->seek(target));
        int16_t pair[2] {};
        ASSERT_EQ(audio->read(pair, 1), 1u) << target;
        EXPECT_EQ(pair[0], rampSample(target, 0)) << target;
        EXPECT_EQ(pair[1], rampSample(target, 1)) << target;
    }
    // Past the end: nothing more to read.
    ASSERT_TRUE(audio->seek(frames + 10));
    int16_t pair[2] {};
    EXPECT_EQ(audio->read(pair, 1), 0u);
}

// Hides the codec libraries while it lives: what opens then was read natively.
struct WithoutCodecLibraries {
    WithoutCodecLibraries()
    {
        platform::setLibavLibraryNamesForTesting({ "libavutil.so.0-none", "libswresample.so.0-none",
            "libswscale.so.0-none", "libavcodec.so.0-none", "libavformat.so.0-none" });
    }
    ~WithoutCodecLibraries() { platform::setLibavLibraryNamesForTesting({}); }
};

struct WaveCase {
    const char* name;
    uint16_t tag;
    int bits;
    bool extensible;
    std::string data; // mono samples
    std::vector<int16_t> expected;
};

// Every sample encoding read without the codec libraries, at its extremes, converted as the
// libraries' resampler converts: integers keep their top 16 bits, floats scale by 32768 and clip.
TEST_F(AudioFileTest, WaveEncodingsConvertToSixteenBits)
{
    WithoutCodecLibraries native;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WaveCase cases[] = {
        { "u8", 1, 8, false, std::string("\x00\x80\xFF\x81", 4), { -32768, 0, 32512, 256 } },
        { "s16", 1, 16, false, std::string("\x00\x80\xFF\x7F\x01\x00\xFF\xFF", 8), { -32768, 32767, 1, -1 } },
        { "s24", 1, 24, false, std::string("\x00\x00\x80\xFF\xFF\x7F\xFF\x34\x12\xFF\xFF\xFF", 12),
            { -32768, 32767, 0x1234, -1 } },
        { "s24-extensible", 1, 24, true, std::string("\x00\x00\x80\xFF\xFF\x7F", 6), { -32768, 32767 } },
        { "s32", 1, 32, false, std::string("\x00\x00\x00\x80\xFF\xFF\xFF\x7F\x00\x00\x34\x12", 12),
            { -32768, 32767, 0x1234 } },
        { "f32", 3, 32, false,
            floatBytes(-1.0f) + floatBytes(0.5f) + floatBytes(1.0f) + floatBytes(-2.5f) + floatBytes(nan)
                + floatBytes(0.25f / 32768.0f * 3.0f),
            { -32768, 16384, 32767, -32768, 0, 1 } },
        { "f32-extensible", 3, 32, true, floatBytes(0.5f) + floatBytes(-0.5f), { 16384, -16384 } },
        { "f64", 3, 64, false, doubleBytes(-1.0) + doubleBytes(0.25) + doubleBytes(7.0),
            { -32768, 8192, 32767 } },
    };
    for (const WaveCase& wave : cases) {
        SCOPED_TRACE(wave.name);
        const std::string path = file(std::string(wave.name) + ".wav");
        writeFile(path, waveFile(wave.tag, 1, 11025, wave.bits, wave.data, wave.extensible));
        auto audio = AudioFile::open(path);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sampleRate(), 11025);
        EXPECT_EQ(audio->channels(), 1);
        ASSERT_EQ(audio->lengthFrames(), static_cast<int64_t>(wave.expected.size()));
        std::vector<int16_t> samples(16);
        ASSERT_EQ(audio->read(samples.data(), 16), wave.expected.size());
        samples.resize(wave.expected.size());
        EXPECT_EQ(samples, wave.expected);
    }
}

// Files as they come from tools and cut downloads: chunks before the data (odd-sized, padded),
// a data size past the end or left unset, a cut frame at the end, a seek and reads after it.
TEST_F(AudioFileTest, WaveChunksAndSizesAsFoundInTheWild)
{
    std::string stereo;
    for (int frame = 0; frame < 100; ++frame) {
        put16(stereo, static_cast<uint32_t>(frame));
        put16(stereo, static_cast<uint32_t>(-frame));
    }
    std::string list = "LIST";
    put32(list, 5);
    list += std::string("INFOx", 5) + '\0';
    struct Case {
        const char* name;
        std::string bytes;
        int64_t frames;
    };
    const Case cases[] = {
        { "list", waveFile(1, 2, 8000, 16, stereo, false, list), 100 },
        { "past-end", waveFile(1, 2, 8000, 16, stereo, false, {}, 1 << 20), 100 },
        { "unset", waveFile(1, 2, 8000, 16, stereo, false, {}, 0xFFFFFFFF), 100 },
        { "cut-frame", waveFile(1, 2, 8000, 16, stereo + "\x01\x02", false, {}, 1 << 20), 100 },
    };
    for (const Case& wave : cases) {
        SCOPED_TRACE(wave.name);
        WithoutCodecLibraries native;
        const std::string path = file(std::string(wave.name) + ".wav");
        writeFile(path, wave.bytes);
        auto audio = AudioFile::open(path);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->channels(), 2);
        EXPECT_EQ(audio->lengthFrames(), wave.frames);
        ASSERT_TRUE(audio->seek(97));
        int16_t out[8] {};
        ASSERT_EQ(audio->read(out, 4), 3u);
        EXPECT_EQ(out[0], 97);
        EXPECT_EQ(out[1], -97);
        EXPECT_EQ(out[4], 99);
        EXPECT_EQ(audio->read(out, 4), 0u);
        ASSERT_TRUE(audio->seek(0));
        EXPECT_EQ(audio->read(out, 1), 1u);
        EXPECT_EQ(out[0], 0);
    }
    // No format, no data, a format too short: the codec libraries refuse them as well.
    std::string noData = "RIFF";
    put32(noData, 4);
    noData += "WAVE";
    std::string shortFormat = waveFile(1, 1, 8000, 16, "\x01\x00");
    shortFormat[16] = 8;
    for (const std::string& bytes : { noData, shortFormat }) {
        writeFile(file("broken.wav"), bytes);
        EXPECT_FALSE(AudioFile::open(file("broken.wav")));
    }
}

struct EncodedCase {
    const char* name;
    AudioKind kind;
    int channels;
    int sampleRate = 44100;
};

void PrintTo(const EncodedCase& kind, std::ostream* out)
{
    *out << kind.name;
}

class EncodedAudioTest : public AudioFileTest, public ::testing::WithParamInterface<EncodedCase> { };

// Each listed kind opens with its own rate and channels and decodes to about its length (the
// compressed kinds add an encoder delay of a few milliseconds).
TEST_P(EncodedAudioTest, DecodesToItsLength)
{
    const EncodedCase& kind = GetParam();
    const std::string path = file(std::string("tone.") + kind.name);
    const double rate = kind.sampleRate;
    ASSERT_TRUE(vesko::test::encodeAudio(path, kind.kind, kind.sampleRate, kind.channels, 1.0));
    auto audio = AudioFile::open(path);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate(), rate);
    EXPECT_EQ(audio->channels(), kind.channels);
    EXPECT_NEAR(static_cast<double>(audio->lengthFrames()), rate, rate * 0.1);

    std::vector<int16_t> samples(4096 * 2);
    std::vector<int16_t> all;
    size_t got;
    while ((got = audio->read(samples.data(), 4096)) > 0)
        all.insert(all.end(), samples.begin(), samples.begin() + static_cast<long>(got) * kind.channels);
    const size_t decoded = all.size() / static_cast<size_t>(kind.channels);
    EXPECT_NEAR(static_cast<double>(decoded), rate, rate * 0.1);
    // The tone is there at its level (the root mean square of a sine of 16000 is 11314), away
    // from the encoders' ramps at both ends.
    double sum = 0;
    const size_t from = all.size() / 4, to = all.size() * 3 / 4;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(all[i]) * all[i];
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(to - from)), 11314, 1000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EncodedAudioTest,
    ::testing::Values(EncodedCase { "mp3", AudioKind::Mp3, 2 }, EncodedCase { "m4a", AudioKind::M4a, 1 },
        EncodedCase { "aiff", AudioKind::Aiff, 2 }, EncodedCase { "caf", AudioKind::Caf, 1 },
        EncodedCase { "ogg", AudioKind::OggVorbis, 2 }, EncodedCase { "webm", AudioKind::WebmOpus, 2, 48000 },
        EncodedCase { "flac", AudioKind::Flac, 1 }),
    [](const ::testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

// An mp3 may change between mono and stereo from one frame to the next (two files joined, say):
// every frame decodes in the file's first channel count, and the whole sound is there.
TEST_F(AudioFileTest, Mp3ThatChangesItsChannelsDecodesToItsEnd)
{
    const std::string first = file("first.mp3"), second = file("second.mp3"), joined = file("joined.mp3");
    for (const int channels : { 1, 2 }) {
        ASSERT_TRUE(vesko::test::encodeAudio(first, AudioKind::Mp3, 44100, channels, 0.5));
        ASSERT_TRUE(vesko::test::encodeAudio(second, AudioKind::Mp3, 44100, 3 - channels, 0.5));
        {
            std::ofstream out(joined, std::ios::binary | std::ios::trunc);
            out << std::ifstream(first, std::ios::binary).rdbuf()
                << std::ifstream(second, std::ios::binary).rdbuf();
        }
        auto audio = AudioFile::open(joined);
        ASSERT_TRUE(audio) << channels;
        EXPECT_EQ(audio->channels(), channels);
        std::vector<int16_t> samples(4096 * 2);
        size_t decoded = 0, got;
        while ((got = audio->read(samples.data(), 4096)) > 0)
            decoded += got;
        EXPECT_NEAR(static_cast<double>(decoded), 44100.0, 44100.0 * 0.1) << channels;
    }
}

// The codec libraries are opened on first use; when they are not there, every sound and video
// fails to open with a clear reason, and a later open finds them again once they are.
TEST_F(AudioFileTest, WithoutTheCodecLibrariesNothingOpensAndNothingCrashes)
{
    ASSERT_TRUE(vesko::test::writeWav(file("real.wav"), 8000, 1, 800));
    writeFile(file("mulaw.wav"), waveFile(7, 1, 8000, 8, std::string(800, '\x55')));
    ASSERT_TRUE(vesko::test::encodeVideo(file("clip.mp4"), 32, 16, 5, 0.5));
    auto native = std::make_unique<WithoutCodecLibraries>();
    EXPECT_EQ(platform::libav(), nullptr);
    AudioFile::OpenError error = AudioFile::OpenError::None;
    // A wave file of plain samples needs none of them; a mu-law one does.
    auto plain = AudioFile::open(file("real.wav"), &error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->lengthFrames(), 800);
    EXPECT_STREQ(AudioFile::canPlayType("audio/wav"), "maybe");
    EXPECT_FALSE(AudioFile::open(file("mulaw.wav"), &error));
    EXPECT_EQ(error, AudioFile::OpenError::NoDecoder);
    EXPECT_FALSE(AudioFile::open(file("missing.wav"), &error));
    EXPECT_EQ(error, AudioFile::OpenError::NotARegularFile);
    EXPECT_STREQ(AudioFile::canPlayType("audio/mpeg"), "");
    EXPECT_FALSE(platform::VideoDecoder().open(file("clip.mp4")));

    native.reset();
    auto audio = AudioFile::open(file("mulaw.wav"), &error);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->lengthFrames(), 800);
    EXPECT_STREQ(AudioFile::canPlayType("audio/mpeg"), "probably");
    EXPECT_TRUE(platform::VideoDecoder().open(file("clip.mp4")));
}

// What a game may hand over that is not a local sound file of the listed kinds.
TEST_F(AudioFileTest, RefusesWhatIsNotALocalSoundFile)
{
    std::filesystem::create_directory(file("folder.mp3"));
    std::ofstream(file("text.mp3")) << "this is not a sound";
    std::ofstream(file("empty.wav"));
    // A playlist would make the demuxer fetch from the network.
    std::ofstream(file("list.m3u8"))
        << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.mp3\n";
    ASSERT_TRUE(vesko::test::writeWav(file("real.wav"), 8000, 1, 800));
    std::string ogg = file("sound.ogg");
    std::ofstream(ogg) << "OggS";
    ::symlink("/dev/zero", file("zero.wav").c_str());

    struct Refusal {
        std::string path;
        AudioFile::OpenError error;
    };
    const Refusal refusals[] = {
        { file("missing.wav"), AudioFile::OpenError::NotARegularFile },
        { file("folder.mp3"), AudioFile::OpenError::NotARegularFile },
        { file("zero.wav"), AudioFile::OpenError::NotARegularFile },
        { "", AudioFile::OpenError::NotARegularFile },
        { file("text.mp3"), AudioFile::OpenError::UnknownFormat },
        { file("empty.wav"), AudioFile::OpenError::UnknownFormat },
        { file("list.m3u8"), AudioFile::OpenError::UnknownFormat },
        { ogg, AudioFile::OpenError::UnknownFormat },
        { "http://127.0.0.1:9/real.wav", AudioFile::OpenError::NotARegularFile },
    };
    for (const Refusal& refusal : refusals) {
        AudioFile::OpenError error = AudioFile::OpenError::None;
        EXPECT_FALSE(AudioFile::open(refusal.path, &error)) << refusal.path;
        EXPECT_EQ(error, refusal.error) << refusal.path;
    }
    EXPECT_TRUE(AudioFile::open(file("real.wav")));
}

} // namespace
