#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/AppState.h"
#include "platform/media/AudioSession.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "tests/rt2/media/MediaTestBase.h"
#include "tests/support/media/MediaFixtures.h"

namespace vesko::test {
namespace {

// The script audio object's events in the orders games rely on. The sound is 1 s long, so that
// it is still playing while the steps happen.
class NativeAudioTest : public MediaTestBase {
protected:
    void startWithSound(RunMode mode = RunMode::Web)
    {
        startMedia(mode);
        ASSERT_TRUE(writeWav(file("one.wav"), 44100, 1, 44100));
        eval("var path = '" + file("one.wav") + "';");
    }
    // Loads `name` and waits for its "onCanplay".
    void loaded(const std::string& name)
    {
        eval("var " + name + " = track('" + name + "'); " + name + ".load(path);");
        update(2);
        ASSERT_EQ(takeLog(), name + ":onCanplay");
    }
};

// The zero crossings per second of the left channel over frames [from, to) of a render: twice
// the frequency of a tone.
double crossingsPerSecond(const std::vector<float>& out, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t frame = from + 1; frame < to; ++frame)
        crossings += (out[frame * 2 - 2] < 0) != (out[frame * 2] < 0) ? 1 : 0;
    return crossings * 44100.0 / static_cast<double>(to - from);
}

// The playback rate plays the sound faster and higher, set before the load or while it plays:
// the 440 Hz tone is heard at the rate's multiple and the 1 s sound ends in 1 s / rate. A rate
// of 0 holds it where it is.
TEST_F(NativeAudioTest, PlaybackRateChangesSpeedAndPitch)
{
    startWithSound();
    // The pitch follows the rate with preservesPitch off (the next test keeps it).
    eval("var a = track('a'); a.preservesPitch = false; a.playbackRate = 2; a.load(path);");
    update(2);
    ASSERT_EQ(takeLog(), "a:onCanplay");
    EXPECT_EQ(evalNumber("a.playbackRate"), 2);
    eval("a.play();");
    std::vector<float> out = render(0.2);
    EXPECT_NEAR(crossingsPerSecond(out, 441, 8000), 1760, 40);
    eval("a.playbackRate = 0.5;");
    out = render(0.2);
    EXPECT_NEAR(crossingsPerSecond(out, 441, 8000), 440, 20);
    eval("a.playbackRate = 0;");
    const double held = evalNumber("a.currentTime");
    render(0.1);
    EXPECT_NEAR(evalNumber("a.currentTime"), held, 0.001);
    // The rest (about 0.5 s of sound at 2 times) ends within 0.3 s.
    eval("a.playbackRate = 2;");
    takeLog();
    render(0.3);
    EXPECT_EQ(takeLog(), "a:onEnd");
}

// With preservesPitch on (as a sound starts), a rate other than 1 plays the sound faster at its
// own pitch, and turning it off lets the pitch follow the rate.
TEST_F(NativeAudioTest, PlaybackRateKeepsThePitchWhilePreservesPitchIsOn)
{
    startWithSound();
    eval("var a = track('a'); a.loop = true; a.load(path);");
    update(2);
    ASSERT_EQ(takeLog(), "a:onCanplay");
    EXPECT_TRUE(evalBool("a.preservesPitch"));
    eval("a.playbackRate = 2; a.play();");
    render(0.1);
    EXPECT_NEAR(crossingsPerSecond(render(0.3), 441, 8000), 880, 40);
    eval("a.playbackRate = 0.5;");
    render(0.1);
    EXPECT_NEAR(crossingsPerSecond(render(0.3), 441, 8000), 880, 40);
    eval("a.preservesPitch = false;");
    render(0.1);
    EXPECT_NEAR(crossingsPerSecond(render(0.3), 441, 8000), 440, 20);
}

TEST_F(NativeAudioTest, PlayPauseSeekAndStop)
{
    startWithSound();
    loaded("a");
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");
    render(0.25);
    // The static sound's position comes from its source.
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.25, 0.02);

    eval("a.pause();");
    EXPECT_EQ(takeLog(), "a:onPause");
    EXPECT_EQ(engine().sourcesInUse(), 0);
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");
    // Resumed where it was paused.
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.25, 0.02);

    eval("a.currentTime = 0.5;");
    EXPECT_EQ(takeLog(), "a:onSeeking a:onWaiting a:onSeeked a:onCanplay");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.5, 0.001);

    eval("a.stop();");
    EXPECT_EQ(takeLog(), "a:onStop a:onSeeking a:onSeeked a:onCanplay");
    EXPECT_TRUE(evalBool("a.paused"));
    // A stopped (or paused) sound is not stopped again.
    eval("a.stop(); a.pause();");
    EXPECT_EQ(takeLog(), "");
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0, 0.001);

    // With autoplay, a stop starts the sound again at once.
    eval("a.autoplay = true; a.stop();");
    EXPECT_EQ(takeLog(), "a:onStop a:onSeeking a:onSeeked a:onCanplay a:onPlay");
    EXPECT_FALSE(evalBool("a.paused"));
}

// The audio engine, and with it the device, comes with the first sound: audio objects that
// were only made, or played without a sound, open nothing. An engine made while the
// application is paused starts paused.
TEST_F(NativeAudioTest, TheDeviceOpensWithTheFirstSound)
{
    startWithSound(RunMode::Package);
    eval("var idle = track('idle'); idle.play(); idle.pause();");
    takeLog();
    EXPECT_EQ(m_media->madeEngine(), nullptr);

    m_media->pause();
    eval("var a = track('a'); a.load(path);");
    ASSERT_NE(m_media->madeEngine(), nullptr);
    EXPECT_TRUE(engine().isPaused());
    EXPECT_TRUE(engine().hasDevice());
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    // Paused in the package mode: play waits for the resume.
    eval("a.play();");
    EXPECT_EQ(takeLog(), "");
    m_media->resume();
    EXPECT_FALSE(engine().isPaused());
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");
    EXPECT_EQ(engine().sourcesInUse(), 1);
}

TEST_F(NativeAudioTest, PlayAfterASeekWhilePausedStartsWhereTheSeekWent)
{
    startWithSound();
    loaded("a");
    eval("a.play();");
    render(0.25);
    eval("a.pause(); a.currentTime = 0.1;");
    EXPECT_EQ(takeLog(), "a:onPlay a:onPause a:onSeeking a:onSeeked");
    eval("a.play();");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.1, 0.02);
    render(0.1);
    eval("a.pause(); a.currentTime = 0;");
    eval("a.play();");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0, 0.02);
}

TEST_F(NativeAudioTest, ValuesBeforeAndAfterLoading)
{
    startWithSound();
    eval("var a = track('a'); a.currentTime = 5; a.volume = 0.5;");
    // Before a load the values are only kept, and read back as set.
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(evalNumber("a.volume"), 0.5);
    EXPECT_EQ(evalNumber("a.buffered"), 0);
    eval("a.load(path);");
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    EXPECT_EQ(evalNumber("a.volume"), 0.5);
    eval("a.currentTime = 0.5;");
    EXPECT_EQ(takeLog(), "a:onSeeking a:onSeeked");
    eval("a.play();");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.5, 0.001);
    EXPECT_EQ(evalNumber("a.volume"), 0.5);
    EXPECT_EQ(playerOf("a")->gain(), 0.5f);
    eval("a.volume = NaN;");
    EXPECT_EQ(evalNumber("a.volume"), 0);
    EXPECT_EQ(evalNumber("a.buffered"), 0);
    // A later volume wins over the one set before loading, also across plays.
    eval("a.volume = 0.25; a.pause(); a.play();");
    EXPECT_EQ(playerOf("a")->gain(), 0.25f);
}

TEST_F(NativeAudioTest, LoopRestartsWithoutPlayAndAReloadDropsTheOldSound)
{
    startWithSound();
    loaded("a");
    eval("a.loop = true; a.play();");
    takeLog();
    render(1.1);
    // A loop is no end.
    EXPECT_EQ(takeLog(), "");
    EXPECT_FALSE(evalBool("a.paused"));
    EXPECT_EQ(engine().sourcesInUse(), 1);

    // A new load while playing: no "onEnd" or "onStop" for the old sound.
    eval("a.load(path);");
    update(1);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    EXPECT_TRUE(evalBool("a.paused"));
    EXPECT_EQ(engine().sourcesInUse(), 0);
}

// Handlers that destroy or reload their own object, or another one, while events are being
// delivered (checked by AddressSanitizer).
TEST_F(NativeAudioTest, HandlersMayDestroyOrReloadAudioObjects)
{
    startWithSound();
    eval(R"JS(
        var b = track('b');
        var a = track('a', {
            onCanplay: function (self) { self.destroy(); b.destroy(); },
        });
        var c = track('c', { onCanplay: function (self) { self.load(path); } });
        var d = track('d', { onEnd: function (self) { self.destroy(); } });
        var e = track('e', { onEnd: function (self) { self.load(path); self.play(); } });
        [a, b, c, d, e].forEach(function (s) { s.load(path); });
    )JS");
    update(2);
    std::string log = takeLog();
    EXPECT_NE(log.find("a:onCanplay"), std::string::npos);
    EXPECT_EQ(log.find("b:onCanplay"), std::string::npos);
    eval("d.play(); e.play();");
    render(1.1);
    update(3);
    log = takeLog();
    EXPECT_NE(log.find("d:onEnd"), std::string::npos);
    EXPECT_NE(log.find("e:onEnd"), std::string::npos);
    EXPECT_NE(log.find("e:onPlay e:onWaiting"), std::string::npos);
    eval("a = b = c = d = e = null;");
    engine().update(0);

    // A destroyed object lets go of its handlers whether or not it ever loaded: none runs again,
    // and nothing keeps the object and its handlers alive.
    eval("var f = track('f'); var g = track('g'); g.load(path); g.abort(); f.destroy(); g.destroy();"
         "f.play(); g.play();");
    update(1);
    log = takeLog();
    EXPECT_EQ(log.find("f:"), std::string::npos) << log;
    EXPECT_EQ(log.find("g:"), std::string::npos) << log;
}

TEST_F(NativeAudioTest, ApplicationPauseResumesSilentlyWhereItWas)
{
    startWithSound();
    loaded("a");
    loaded("b");
    eval("a.play(); b.play();");
    takeLog();
    render(0.2);
    m_media->pause();
    EXPECT_EQ(engine().sourcesInUse(), 0);
    EXPECT_FALSE(platform::AudioSession::sharedInstance().isActive());
    EXPECT_TRUE(platform::AudioSession::sharedInstance().notifiedOthers());
    update(3);
    m_media->resume();
    EXPECT_TRUE(platform::AudioSession::sharedInstance().isActive());
    EXPECT_EQ(engine().sourcesInUse(), 2);
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.2, 0.02);
    render(1.0);
    std::string log = takeLog();
    EXPECT_TRUE(log == "a:onEnd b:onEnd" || log == "b:onEnd a:onEnd") << log;
    EXPECT_TRUE(globalEvents.empty());
}

TEST_F(NativeAudioTest, InterruptionInThePackageModePausesTheObjectsAndTellsScripts)
{
    startWithSound(RunMode::Package);
    loaded("a");
    eval("a.play();");
    takeLog();
    auto& session = platform::AudioSession::sharedInstance();
    session.beginInterruption();
    EXPECT_EQ(takeLog(), "a:onPause");
    EXPECT_EQ(globalEvents, std::vector<std::string> { "AudioInterruptionBegin" });
    // While the engine is paused, scripts cannot play in this mode.
    eval("a.play();");
    EXPECT_EQ(takeLog(), "");
    session.endInterruption();
    EXPECT_EQ(globalEvents, (std::vector<std::string> { "AudioInterruptionBegin", "AudioInterruptionEnd" }));
    EXPECT_TRUE(evalBool("a.paused"));
    eval("a.play();");
    EXPECT_EQ(takeLog(), "a:onPlay");

    // With nothing playing, an interruption sends nothing.
    eval("a.stop();");
    globalEvents.clear();
    session.beginInterruption();
    session.endInterruption();
    EXPECT_TRUE(globalEvents.empty());
}

TEST_F(NativeAudioTest, InterruptionEndingInTheBackgroundResumesOnBecomingActive)
{
    startWithSound();
    loaded("a");
    eval("a.play();");
    auto& session = platform::AudioSession::sharedInstance();
    auto& application = platform::Application::shared();
    session.beginInterruption();
    EXPECT_EQ(engine().sourcesInUse(), 0);
    application.enterBackground();
    session.endInterruption();
    EXPECT_TRUE(engine().isPaused());
    application.enterForeground();
    EXPECT_FALSE(engine().isPaused());
    EXPECT_EQ(engine().sourcesInUse(), 1);

    // An interruption during an application pause changes nothing, and its end neither.
    m_media->pause();
    session.beginInterruption();
    session.endInterruption();
    EXPECT_TRUE(engine().isPaused());
    m_media->resume();
    EXPECT_EQ(engine().sourcesInUse(), 1);
    application.resetState();
}

// Events are queued and delivered by the media system's update, as browsers queue them: a
// handler that seeks again from "onSeeked" runs once per update instead of re-entering itself.
TEST_F(NativeAudioTest, EventsWaitForTheUpdate)
{
    startWithSound();
    eval(R"JS(
        var seeks = 0;
        var a = track('a', { onSeeked: function (self) { seeks++; self.currentTime = 0.1; } });
        a.load(path);
    )JS");
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    eval("a.play();");
    EXPECT_EQ(evalText("log.join(' ')"), "");
    m_media->update(0);
    EXPECT_EQ(evalText("log.join(' ')"), "a:onPlay");
    eval("a.currentTime = 0.2;");
    EXPECT_EQ(evalNumber("seeks"), 0);
    update(3);
    EXPECT_EQ(evalNumber("seeks"), 3);
}

// A seek aborts the one before it whose events have not run yet, as in browsers (two seeks in one
// script give "seeking" twice and "seeked" once). Handlers that seek from "onSeeking" and
// "onSeeked" both then seek once per update: were every seek's "onSeeked" delivered, the seeks
// would double with each update until the queue took all memory.
TEST_F(NativeAudioTest, ASeekAbortsTheSeekBeforeIt)
{
    startWithSound();
    loaded("a");
    eval("a.currentTime = 0.25; a.currentTime = 0.5;");
    update(1);
    EXPECT_EQ(takeLog(), "a:onSeeking a:onSeeking a:onSeeked");
    EXPECT_NEAR(evalNumber("a.currentTime"), 0.5, 0.001);

    eval(R"JS(
        var seeks = 0;
        function again(self) { seeks++; self.currentTime = 0.1; }
        var b = track('b', { onSeeking: again, onSeeked: again });
        b.load(path);
    )JS");
    update(2);
    EXPECT_EQ(takeLog(), "b:onCanplay");
    eval("b.play(); b.currentTime = 0.2;");
    update(20);
    EXPECT_LE(evalNumber("seeks"), 21);
}

// A load over a loaded sound drops the object's events still queued, as a browser's load does:
// handlers that load again from both "onLoadedmetadata" and "onCanplay" load once per load, not
// twice. The first load keeps what play() queued before it.
TEST_F(NativeAudioTest, ALoadDropsTheEventsStillQueued)
{
    startWithSound();
    eval(R"JS(
        var loads = 0;
        function again(self) { loads++; self.load(path); }
        var a = track('a', { onLoadedmetadata: again, onCanplay: again });
        a.play();
        a.load(path);
    )JS");
    update(1);
    EXPECT_EQ(takeLog(), "a:onPlay a:onWaiting");
    update(20);
    EXPECT_LE(evalNumber("loads"), 21);
    EXPECT_GE(evalNumber("loads"), 5);
    eval("a.destroy();");
}

TEST_F(NativeAudioTest, PlayInTheLoadHandlerStartsTheSound)
{
    startWithSound();
    eval("logAll = true; var a = track('a', { onCanplay: function (self) { self.play(); } }); a.load(path);");
    update(3);
    EXPECT_EQ(takeLog(), "a:onLoadedmetadata a:onCanplay a:onPlay a:onPlaying");
    EXPECT_FALSE(evalBool("a.paused"));
    EXPECT_EQ(engine().sourcesInUse(), 1);
    EXPECT_NEAR(evalNumber("a.duration"), 1.0, 0.001);
    eval("a.pause();");
    EXPECT_NEAR(evalNumber("a.duration"), 1.0, 0.001);
}

// A sound loaded while an interruption holds the engine still loads and plays once it ends; a
// path that failed is decoded again by the next load.
TEST_F(NativeAudioTest, LoadsDuringAnInterruptionAndRetriesFailures)
{
    startWithSound();
    auto& session = platform::AudioSession::sharedInstance();
    session.beginInterruption();
    eval("var a = track('a'); a.load(path);");
    update(2);
    EXPECT_EQ(takeLog(), "a:onCanplay");
    session.endInterruption();
    eval("a.play();");
    std::vector<float> out = render(0.2);
    EXPECT_GT(rms(out, 441, 8000), 0.1);

    eval("var later = '" + file("later.wav") + "'; var b = track('b'); b.load(later);");
    update(2);
    EXPECT_EQ(takeLog(), "a:onPlay b:onError");
    ASSERT_TRUE(writeWav(file("later.wav"), 44100, 1, 4410));
    eval("b.load(later);");
    update(2);
    EXPECT_EQ(takeLog(), "b:onCanplay");
}

TEST_F(NativeAudioTest, MutingWhilePlayingSilencesTheSound)
{
    startMedia();
    // Stereo, as sound tracks are.
    ASSERT_TRUE(encodeAudio(file("two.m4a"), AudioKind::M4a, 44100, 2, 1.0));
    eval("var path = '" + file("two.m4a") + "';");
    loaded("a");
    eval("a.play();");
    std::vector<float> out = render(0.2);
    EXPECT_GT(rms(out, 441, 8000), 0.1);
    eval("a.muted = true;");
    out = render(0.2);
    EXPECT_LT(rms(out, 441, 8000), 0.001);
    eval("a.muted = false; a.volume = 0.5;");
    out = render(0.2);
    EXPECT_GT(rms(out, 441, 8000), 0.05);
}

} // namespace
} // namespace vesko::test
