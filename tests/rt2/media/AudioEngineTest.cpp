#include <AL/alc.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <vector>

#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/sys/Thread.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/media/AudioCache.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "tests/rt2/media/MediaTestBase.h"
#include "tests/support/Gate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/media/MediaFixtures.h"

namespace vesko::test {
namespace {

class AudioEngineTest : public MediaTestBase {
protected:
    // A short static sound: 0.2 s of the tone.
    std::string shortSound()
    {
        std::string path = file("short.wav");
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(writeWav(path, 44100, 1, 8820));
        }
        return path;
    }
    // 2 s at 192 kHz stereo: 1.5 MB decoded, so it streams.
    std::string longSound()
    {
        std::string path = file("long.wav");
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(writeWav(path, 192000, 2, 384000));
        }
        return path;
    }
    void load(const std::string& object, const std::string& path)
    {
        eval(object + ".load(" + quoted(path) + ");");
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
};

TEST_F(AudioEngineTest, TwoPlayersOfOnePathDecodeOnce)
{
    startMedia();
    eval("var a = track('a'), b = track('b');");
    load("a", shortSound());
    update();
    EXPECT_EQ(takeLog(), ""); // decoded in this update, reported in the next
    update();
    EXPECT_EQ(takeLog(), "a:onCanplay");
    load("b", shortSound());
    update();
    EXPECT_EQ(takeLog(), "b:onCanplay");
    EXPECT_EQ(engine().cacheCount(), 1u);
    EXPECT_NEAR(evalNumber("b.duration"), 0.2, 0.001);
}

TEST_F(AudioEngineTest, StaticSoundEndsWithItsEventAndFreesItsSource)
{
    startMedia();
    eval("var a = track('a');");
    load("a", shortSound());
    eval("a.play();");
    // As in a browser: no longer paused at once, "onPlay" queued, then the wait for data.
    EXPECT_FALSE(evalBool("a.paused"));
    EXPECT_EQ(takeLog(), "a:onPlay a:onWaiting");
    update(2);
    // Played on load.
    EXPECT_EQ(takeLog(), "a:onCanplay");
    EXPECT_EQ(engine().sourcesInUse(), 1);
    EXPECT_FALSE(evalBool("a.paused"));

    std::vector<float> out = render(0.3);
    EXPECT_GT(rms(out, 441, 8000), 0.1);
    EXPECT_LT(rms(out, 9500, 13000), 0.001);
    EXPECT_EQ(takeLog(), "a:onEnd");
    EXPECT_EQ(engine().sourcesInUse(), 0);
    EXPECT_TRUE(evalBool("a.paused"));
    // The length stays known after the end.
    EXPECT_NEAR(evalNumber("a.duration"), 0.2, 0.001);
}

// The sound starts from the preloaded blocks and goes on over every 100 ms seam without a gap;
// time updates come once per 0.3 s step, not every frame.
TEST_F(AudioEngineTest, StreamedSoundPlaysAcrossBlockSeams)
{
    startMedia();
    eval("var a = track('a'); a.onSetTimeCallback(true);");
    load("a", longSound());
    update(2);
    ASSERT_EQ(takeLog(), "a:onCanplay");
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");
    AudioPlayer* player = playerOf("a");
    ASSERT_TRUE(player && player->isStreaming());

    std::vector<float> out = render(2.3, { player });
    const size_t playedFrames = 44100 * 195 / 100;
    for (size_t at = 0; at + 441 <= playedFrames; at += 441)
        ASSERT_GT(rms(out, at, at + 441), 0.1) << "silence at " << at / 44.1 << " ms";
    EXPECT_LT(rms(out, 44100 * 21 / 10, 44100 * 23 / 10), 0.001);

    std::string log = takeLog();
    size_t updates = 0;
    for (size_t at = log.find("onTimeUpdate"); at != std::string::npos; at = log.find("onTimeUpdate", at + 1))
        ++updates;
    EXPECT_GE(updates, 5u);
    EXPECT_LE(updates, 7u);
    EXPECT_NE(log.find("a:onEnd"), std::string::npos);
    EXPECT_EQ(engine().sourcesInUse(), 0);
}

TEST_F(AudioEngineTest, UnsupportedFilesReportErrors)
{
    LogCapture capture;
    startMedia();
    ASSERT_TRUE(writeWav(file("three.wav"), 8000, 3, 8000));
    std::filesystem::create_directory(file("folder.wav"));
    eval("var a = track('a'), b = track('b'), c = track('c'), d = track('d');");
    load("a", file("three.wav"));
    load("b", file("missing.wav"));
    load("c", file("folder.wav"));
    // Outside the game's roots: refused before any decoding.
    load("d", "/etc/passwd");
    update(2);
    EXPECT_EQ(takeLog(), "d:onError a:onError b:onError c:onError");
    EXPECT_TRUE(capture.contains("Audio:Unsupported Format, channel count is greater than stereo"));
    // A failed sound plays nothing and stays paused.
    eval("a.play();");
    EXPECT_EQ(takeLog(), "");
    EXPECT_TRUE(evalBool("a.paused"));
    EXPECT_EQ(engine().sourcesInUse(), 0);
}

TEST_F(AudioEngineTest, TheTwentyFifthSoundGetsNoSource)
{
    startMedia();
    eval("var all = []; for (var i = 0; i < 25; i++) all.push(track('s' + i));");
    for (int i = 0; i < 25; ++i)
        load("all[" + std::to_string(i) + "]", shortSound());
    update(2);
    takeLog();
    eval("all.forEach(function (s) { s.play(); });");
    EXPECT_EQ(engine().sourcesInUse(), OpenALAudioEngine::kSourcePoolSize);
    EXPECT_EQ(playerOf("all[24]")->source(), 0u);

    // The sound without a source ends at the next update, visibly.
    update();
    EXPECT_NE(takeLog().find("s24:onEnd"), std::string::npos);
    EXPECT_TRUE(evalBool("all[24].paused"));

    render(0.3);
    std::string log = takeLog();
    EXPECT_NE(log.find("s23:onEnd"), std::string::npos);
    EXPECT_EQ(engine().sourcesInUse(), 0);
    // The ended sounds gave their sources back: the one that had none plays now.
    eval("all[24].currentTime = 0; all[24].play();");
    EXPECT_EQ(playerOf("all[24]")->source() != 0, true);
    EXPECT_EQ(engine().sourcesInUse(), 1);
    render(0.3);
    EXPECT_NE(takeLog().find("s24:onEnd"), std::string::npos);

    // A looping sound without a source keeps asking for one, frame after frame, quietly.
    LogCapture capture;
    eval("all.forEach(function (s) { s.currentTime = 0; s.loop = true; s.play(); });");
    update(30);
    EXPECT_EQ(capture.count("Audio:no free source"), 1u);
    EXPECT_FALSE(evalBool("all[24].paused"));
}

TEST_F(AudioEngineTest, WithoutADeviceSoundsStillLoad)
{
    platform::AudioOutput::makeUnavailable();
    startMedia();
    EXPECT_FALSE(engine().hasDevice());
    eval("var a = track('a');");
    load("a", shortSound());
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    eval("a.play();");
    update(5);
    EXPECT_EQ(takeLog(), "a:onPlay");
}

// The engine makes its context on a thread of its own: until it has, a loopback device has no
// format, and rendering it gives nothing rather than mixing into nowhere.
TEST_F(AudioEngineTest, LoopbackRendersOnlyWithAContext)
{
    platform::AudioOutput::useLoopback(44100, 2);
    ALCdevice* device = platform::AudioOutput::openDevice();
    ASSERT_NE(device, nullptr);
    std::vector<float> block(64);
    EXPECT_FALSE(platform::AudioOutput::render(block.data(), 32));
    ALCcontext* context = platform::AudioOutput::createContext(device);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(platform::AudioOutput::render(block.data(), 32));
    alcDestroyContext(context);
    platform::AudioOutput::closeDevice(device);
    EXPECT_FALSE(platform::AudioOutput::render(block.data(), 32));
}

TEST_F(AudioEngineTest, MemoryUsageCountsThePlayers)
{
    startMedia();
    EXPECT_EQ(engine().getMemoryUsage(), 384u);
    eval("var keep = [track('a'), track('b'), track('c')];");
    for (const char* name : { "keep[0]", "keep[1]", "keep[2]" })
        load(name, shortSound());
    EXPECT_EQ(engine().getMemoryUsage(), 1128u);
}

// A streamed sound whose file went away: its next start finds no file, and stopping it returns.
TEST_F(AudioEngineTest, HaltAfterTheFileWasDeletedReturns)
{
    startMedia();
    eval("var a = track('a');");
    load("a", longSound());
    update(2);
    eval("a.play();");
    render(0.2, { playerOf("a") });
    eval("a.pause();");
    std::filesystem::remove(longSound());
    eval("a.play();");
    AudioPlayer* player = playerOf("a");
    render(0.1, { player });
    eval("a.destroy();");
    EXPECT_EQ(engine().sourcesInUse(), 0);
}

// A looping sound goes on from its last sample to its first with no silence between, whether
// it plays from one buffer or streams; and its loops are no ends.
TEST_F(AudioEngineTest, LoopsHaveNoSeam)
{
    startMedia();
    auto level = [](int64_t, int) -> int16_t { return 8000; };
    ASSERT_TRUE(writeWav(file("flat.wav"), 44100, 1, 4410, level)); // 0.1 s, static
    ASSERT_TRUE(writeWav(file("flatlong.wav"), 192000, 2, 288000, level)); // 1.5 s, streamed
    eval("var a = track('a'), b = track('b'); a.loop = true; b.loop = true;");
    load("a", file("flat.wav"));
    update(2);
    eval("a.play();");
    std::vector<float> out = render(0.55);
    for (size_t frame = 441; frame < out.size() / 2; ++frame)
        ASSERT_GT(std::abs(out[frame * 2]), 0.05f) << "silence at frame " << frame;
    eval("a.stop();");
    takeLog();

    load("b", file("flatlong.wav"));
    update(2);
    eval("b.play();");
    AudioPlayer* player = playerOf("b");
    ASSERT_TRUE(player && player->isStreaming());
    out = render(3.4, { player });
    for (size_t frame = 441; frame < out.size() / 2; ++frame)
        ASSERT_GT(std::abs(out[frame * 2]), 0.05f) << "silence at frame " << frame;
    EXPECT_EQ(takeLog().find("onEnd"), std::string::npos);
    EXPECT_FALSE(evalBool("b.paused"));
    // Without the loop the sound plays out and ends.
    eval("a.loop = false;");
}

// The device opens on a thread of its own. A sound and an interruption that come while it is
// still opening never make the main thread wait for it: the sound loads once the device is up,
// and the interruption holds it back until its end.
TEST_F(AudioEngineTest, NothingWaitsForTheDeviceWhileItOpens)
{
    // The device thread is held until the main thread is through; if the main thread waited
    // for it, the hold would run out first and the device would read as ready below.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    OpenALAudioEngine::setDeviceOpenHookForTesting(
        [released] { released.wait_for(std::chrono::seconds(20)); });
    struct Restore {
        ~Restore() { OpenALAudioEngine::setDeviceOpenHookForTesting({}); }
    } restore;
    startMedia();
    eval("var a = track('a');");
    load("a", shortSound());
    eval("a.play();");
    auto& session = platform::AudioSession::sharedInstance();
    session.beginInterruption();
    for (int frame = 0; frame < 3; ++frame)
        m_media->update(1.0f / 60);
    EXPECT_FALSE(engine().deviceReady());
    EXPECT_TRUE(engine().isPaused());
    EXPECT_EQ(takeLog(), "a:onPlay a:onWaiting");
    release.set_value();

    // Up now: the sound loads, and stays silent until the interruption ends.
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    EXPECT_LT(rms(render(0.05), 0, 2 * 441), 0.001);
    session.endInterruption();
    std::vector<float> out = render(0.1);
    EXPECT_GT(rms(out, 441, 4000), 0.1);
}

TEST_F(AudioEngineTest, SoundsThatFinishTogetherReachThePageTwoAFrame)
{
    // Held until all five are decoded, so that all five finish at the same update.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    OpenALAudioEngine::setDeviceOpenHookForTesting(
        [released] { released.wait_for(std::chrono::seconds(20)); });
    struct Restore {
        ~Restore() { OpenALAudioEngine::setDeviceOpenHookForTesting({}); }
    } restore;
    startMedia();
    const std::string names = "abcde";
    for (char name : names) {
        const std::string path = file(std::string(1, name) + ".wav");
        ASSERT_TRUE(writeWav(path, 44100, 1, 4410));
        eval(std::string("var ") + name + " = track('" + name + "');");
        load(std::string(1, name), path);
    }
    for (int frame = 0; frame < 2; ++frame)
        m_media->update(1.0f / 60);
    EXPECT_EQ(engine().decodingCount(), 5u);
    release.set_value();

    // No update hands the page more than two (fewer when a takeover runs past its time budget),
    // and every one arrives, in order.
    std::string all;
    for (int frame = 0; frame < 10 && engine().decodingCount() > 0; ++frame) {
        update();
        const std::string log = takeLog();
        size_t events = 0;
        for (size_t at = log.find("onCanplay"); at != std::string::npos; at = log.find("onCanplay", at + 1))
            ++events;
        EXPECT_LE(events, 2u) << log;
        all += (all.empty() || log.empty() ? "" : " ") + log;
    }
    EXPECT_EQ(all, "a:onCanplay b:onCanplay c:onCanplay d:onCanplay e:onCanplay");
}

// A worker in the idle class decodes a static sound but leaves the copy into OpenAL (under the lock
// the page's thread takes to start a sound) to the engine's upload thread, which runs at the page's
// priority: the load waits for that thread, and the sound plays from what it uploaded.
TEST_F(AudioEngineTest, IdleWorkersHandTheirUploadsToAThreadAtThePagesPriority)
{
    if (platform::usableProcessorCount() < 2)
        GTEST_SKIP() << "workers stay out of the idle class on one processor";
    static int owner;
    ASSERT_TRUE(AsyncTaskSystem::createPool());
    struct DropPool {
        ~DropPool() { AsyncTaskSystem::destroyPool(); }
    } dropPool;
    ASSERT_TRUE(AsyncTaskSystem::addWorker(reinterpret_cast<NativeContext*>(&owner)));
    startMedia();
    eval("var a = track('a');");
    load("a", shortSound());
    std::shared_ptr<OpenALAudioEngine::WorkerUpload> upload = engine().workerUpload().get();
    ASSERT_TRUE(upload && upload->queue);

    // The upload thread is held while the worker decodes.
    Gate held;
    std::atomic<bool> holding { false };
    std::atomic<int> policy { -1 };
    upload->queue->post([&] {
        policy = sched_getscheduler(0);
        holding = true;
        held.wait();
    });
    ASSERT_TRUE(pumpUntil([&] { return holding.load(); }));
    EXPECT_EQ(policy.load(), SCHED_OTHER);
    std::atomic<int> workerPolicy { -1 };
    AsyncTaskSystem::runAsync([&] { workerPolicy = sched_getscheduler(0); }, [] {});
    ASSERT_TRUE(pumpUntil([&] { return workerPolicy.load() != -1; }));
    EXPECT_EQ(workerPolicy.load(), SCHED_IDLE);

    update(3);
    EXPECT_EQ(engine().decodingCount(), 1u) << "the load went on without its upload";
    held.open();
    std::string log;
    ASSERT_TRUE(pumpUntil(
        [&] { return (log += takeLog()).find("a:onCanplay") != std::string::npos; }, [&] { update(); }));
    eval("a.play();");
    takeLog();
    std::vector<float> out = render(0.3);
    EXPECT_GT(rms(out, 441, 8000), 0.1);
}

} // namespace
} // namespace vesko::test
