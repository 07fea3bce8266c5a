#include "platform/media/AudioFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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

struct EncodedCase {
    const char* name;
    AudioKind kind;
    int channels;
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
    ASSERT_TRUE(vesko::test::encodeAudio(path, kind.kind, 44100, kind.channels, 1.0));
    auto audio = AudioFile::open(path);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate(), 44100);
    EXPECT_EQ(audio->channels(), kind.channels);
    EXPECT_NEAR(static_cast<double>(audio->lengthFrames()), 44100.0, 44100.0 * 0.1);

    std::vector<int16_t> samples(4096 * 2);
    std::vector<int16_t> all;
    size_t got;
    while ((got = audio->read(samples.data(), 4096)) > 0)
        all.insert(all.end(), samples.begin(), samples.begin() + static_cast<long>(got) * kind.channels);
    const size_t decoded = all.size() / static_cast<size_t>(kind.channels);
    EXPECT_NEAR(static_cast<double>(decoded), 44100.0, 44100.0 * 0.1);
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
        EncodedCase { "aiff", AudioKind::Aiff, 2 }, EncodedCase { "caf", AudioKind::Caf, 1 }),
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
    ASSERT_TRUE(vesko::test::encodeVideo(file("clip.mp4"), 32, 16, 5, 0.5));
    struct Restore {
        ~Restore() { platform::setLibavLibraryNamesForTesting({}); }
    } restore;
    platform::setLibavLibraryNamesForTesting({ "libavutil.so.0-none", "libswresample.so.0-none",
        "libswscale.so.0-none", "libavcodec.so.0-none", "libavformat.so.0-none" });
    EXPECT_EQ(platform::libav(), nullptr);
    AudioFile::OpenError error = AudioFile::OpenError::None;
    EXPECT_FALSE(AudioFile::open(file("real.wav"), &error));
    EXPECT_EQ(error, AudioFile::OpenError::NoDecoder);
    EXPECT_FALSE(AudioFile::open(file("missing.wav"), &error));
    EXPECT_EQ(error, AudioFile::OpenError::NotARegularFile);
    EXPECT_STREQ(AudioFile::canPlayType("audio/wav"), "");
    EXPECT_FALSE(platform::VideoDecoder().open(file("clip.mp4")));

    platform::setLibavLibraryNamesForTesting({});
    auto audio = AudioFile::open(file("real.wav"), &error);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->lengthFrames(), 800);
    EXPECT_STREQ(AudioFile::canPlayType("audio/wav"), "maybe");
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
