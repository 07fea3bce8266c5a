// Sound: decoding a three-minute mp3 through the runtime's decoder against libav's own decoding
// of the same file in the same run (goal: at most 1.2 times its time), and the CPU share of
// OpenAL's mixer thread with every pool source playing on the null device.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioOutput.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "tests/support/media/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// A folder of the run's files, removed when the program ends.
struct BenchDir {
    std::string path;
    // Names the folder after the process id, so two runs at once get different folders.
    BenchDir()
        : path(std::filesystem::temp_directory_path() / ("vesko-media-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~BenchDir()
    {
        // The error_code overload of remove_all reports a failure instead of throwing it out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& benchDir()
{
    // A function-local static is built on the first call and destroyed at program exit, so the
    // run's files last the whole run and are removed together.
    static const BenchDir dir;
    return dir.path;
}

const std::string& threeMinuteMp3()
{
    // Encodes only on the first call. A failed encode is only printed, and the path is returned
    // anyway.
    static const std::string path = [] {
        std::string file = benchDir() + "/three-minutes.mp3";
        // 44100 Hz, two channels, 180 seconds: 180 × 44100 = 7,938,000 frames are expected.
        if (!vesko::test::encodeAudio(file, vesko::test::AudioKind::Mp3, 44100, 2, 180.0))
            std::fprintf(stderr, "could not encode %s\n", file.c_str());
        return file;
    }();
    return path;
}

// The runtime's decoder: interleaved 16-bit samples, block by block, as the stream thread reads.
int64_t decodeWithAudioFile(const std::string& path)
{
    auto file = platform::AudioFile::open(path);
    if (!file)
        return 0;
    // Room for 4410 frames, a tenth of a second at 44100 Hz, times the channel count. For stereo
    // that is 8820 int16 values.
    std::vector<int16_t> block(4410 * static_cast<size_t>(file->channels()));
    int64_t frames = 0;
    size_t got;
    // read is asked for up to 4410 frames, and its results are summed as frames. The loop ends on
    // the first read that returns 0.
    while ((got = file->read(block.data(), 4410)) > 0)
        frames += static_cast<int64_t>(got);
    return frames;
}

// libav alone: demux and decode to the codec's own sample format, nothing converted.
int64_t decodeWithLibav(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    // Fills in the streams' codec parameters, which are copied into the decoder context below.
    avformat_find_stream_info(format, nullptr);
    const AVCodec* decoder = nullptr;
    // Returns the audio stream's index and sets decoder to the codec that decodes it.
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    // Keeps libav's decoding on one thread.
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    // Takes every frame the decoder has ready. nb_samples counts samples per channel, so the total
    // is in frames, as in decodeWithAudioFile.
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            frames += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    // Packets of other streams are skipped. Every packet is unreferenced before the next read
    // reuses it.
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(codec, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into draining, so the final drain collects the frames it
    // still holds.
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

void BM_DecodeThreeMinuteMp3(benchmark::State& state)
{
    // Encoding happens here on first use, before the timed loop begins.
    const std::string& path = threeMinuteMp3();
    double ours = 0;
    double theirs = 0;
    int64_t frames = 0;
    // Both decoders run back to back in each iteration, so both see the same machine load.
    for (auto _ : state) {
        auto start = Clock::now();
        frames = decodeWithAudioFile(path);
        auto middle = Clock::now();
        benchmark::DoNotOptimize(decodeWithLibav(path));
        auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["libav_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    // The runtime's time over libav's, e.g. 120 ms over 100 ms gives 1.2. It stays 0 when libav's
    // time is 0.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
// Three iterations: the times are averages over three decodes each, and frames comes from the last
// one.
BENCHMARK(BM_DecodeThreeMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

// CPU seconds of each of the process's threads (utime + stime from /proc).
std::map<int, double> threadCpuSeconds()
{
    std::map<int, double> result;
    // Clock ticks per second, e.g. 100: then 250 ticks of utime plus stime give 2.5 seconds.
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Each entry of /proc/self/task is one thread, named by its thread id.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Searches for the last ')', because the thread's name, written in parentheses, may itself
        // contain spaces or ')'.
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::vector<std::string> fields;
        // Skips ") " so that field [0] is the state.
        size_t at = close + 2;
        while (at < text.size()) {
            size_t space = text.find(' ', at);
            fields.push_back(text.substr(at, space - at));
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        // Fields after the name: state is [0], utime [11], stime [12].
        if (fields.size() > 12)
            result[std::stoi(entry.path().filename())]
                = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    }
    // Threads that ended between the calls are missing from the later map.
    return result;
}

void BM_TwentyFourSourcesOnTheNullDevice(benchmark::State& state)
{
    platform::AudioOutput::useSystemDevice();
    // In the app's temporary folder: sounds load only from the game's roots.
    std::filesystem::create_directories(platform::Paths::tmp());
    const std::string sound = platform::Paths::tmp() + "/vesko-bench-five-seconds.wav";
    // Mono, 44100 × 5 samples: five seconds of sound.
    vesko::test::writeWav(sound, 44100, 1, 44100 * 5);
    vesko::MediaSystem media(vesko::RunMode::Web);
    media.init();
    // Kept so that sourcesInUse can be read after the loop.
    auto& engine = *static_cast<vesko::OpenALAudioEngine*>(media.engine());
    std::vector<vesko::ObjectRef<vesko::NativeAudio>> sounds;
    // One sound for each source in the pool. Looping keeps every one playing through the whole
    // measurement.
    for (int i = 0; i < vesko::OpenALAudioEngine::kSourcePoolSize; ++i) {
        auto audio = vesko::ObjectRef<vesko::NativeAudio>::adopt(new vesko::NativeAudio());
        audio->setLoop(true);
        audio->load(sound);
        sounds.push_back(std::move(audio));
    }
    media.update(0);
    media.update(0);
    for (auto& audio : sounds)
        audio->play();

    double share = 0;
    double processShare = 0;
    for (auto _ : state) {
        auto before = threadCpuSeconds();
        auto start = Clock::now();
        // Frames at 60 Hz for two seconds, as the runtime would run them.
        while (Clock::now() - start < std::chrono::seconds(2)) {
            media.update(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // Measured after the loop, so wall is a little over two seconds and includes the last
        // update.
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        auto after = threadCpuSeconds();
        // The mixer is the busiest thread other than this one.
        double busiest = 0;
        double total = 0;
        const int self = static_cast<int>(::gettid());
        for (const auto& [tid, seconds] : after) {
            // A thread that appeared during the loop counts from zero.
            double used = seconds - (before.count(tid) ? before[tid] : 0);
            total += used;
            if (tid != self)
                busiest = std::max(busiest, used);
        }
        // E.g. 0.3 CPU seconds over 2.0 wall seconds gives a share of 0.15.
        share = busiest / wall;
        processShare = total / wall;
    }
    state.counters["sources_playing"] = engine.sourcesInUse();
    state.counters["mixer_cpu_share"] = share;
    state.counters["process_cpu_share"] = processShare;
    // Releases the sounds before their file is deleted.
    sounds.clear();
    std::filesystem::remove(sound);
}
BENCHMARK(BM_TwentyFourSourcesOnTheNullDevice)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
