#include <JavaScriptCore/JavaScript.h>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Json.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/media/LibavLibrary.h"
#include "platform/ui/views/Button.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VideoViewHolder.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/media/MediaDataFile.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/NativeVideo.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/media/MediaBindings.h"
#include "tests/support/TempHome.h"
#include "tests/support/builtin/PageHarness.h"
#include "tests/support/media/MediaFixtures.h"

namespace vesko {
namespace {

std::string page(const std::string& script)
{
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n"
        + script + "\n</script></body></html>";
}

std::string readFile(const std::string& path)
{
    std::string bytes;
    platform::readWholeFile(path, bytes);
    return bytes;
}

// The loudness (root mean square) of the next `seconds` of the loopback device's mix.
double mixedLevel(double seconds)
{
    std::vector<float> out(static_cast<size_t>(seconds * 44100) * 2);
    platform::AudioOutput::render(out.data(), out.size() / 2);
    double sum = 0;
    for (float sample : out)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(out.size()));
}

// Games' sound and video through the built-in Audio and video elements, in a whole runtime. The
// audio device is a loopback device, mixed by the test.
class MediaPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::AudioOutput::useLoopback(44100, 2);
        platform::AudioSession::sharedInstance().reset();
        std::string dir = m_files.path();
        ASSERT_TRUE(test::writeWav(dir + "/tone.wav", 44100, 1, 8820));
        ASSERT_TRUE(test::encodeVideo(dir + "/clip.mp4", 64, 48, 10, 1.0));
        ASSERT_TRUE(test::encodeVideoWithSound(dir + "/sound.mp4", 64, 48, 10, 2.0));
        serveFile("/tone.wav", dir + "/tone.wav", "audio/wav");
        serveFile("/clip.mp4", dir + "/clip.mp4", "video/mp4");
        serveFile("/sound.mp4", dir + "/sound.mp4", "video/mp4");
        m_harness.server().routes().Get(
            "/garbage.mp4", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(std::string(2048, 'g'), "video/mp4");
            });
    }
    void TearDown() override
    {
        platform::AudioOutput::useSystemDevice();
        platform::MediaVolume::set(1);
    }

    void serveFile(const std::string& url, const std::string& path, const std::string& type)
    {
        std::string bytes = readFile(path);
        m_harness.server().routes().Get(
            url, [bytes, type](const httplib::Request&, httplib::Response& response) {
                response.set_content(bytes, type.c_str());
            });
    }

    bool stepUntil(const std::function<bool()>& done, int frames = 600)
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            m_harness.stepFrame();
        }
        return done();
    }

    std::shared_ptr<platform::ViewController> presented()
    {
        return m_harness.runtime().player()->getViewController()->presentedViewController();
    }

    // The native object of a script value (no reference taken).
    template <typename T> T* nativeOf(const std::string& expression, JSClassRef scriptClass)
    {
        JSGlobalContextRef context = m_harness.runtime().context()->scriptEngine()->context();
        JSStringRef code = JSStringCreateWithUTF8CString(expression.c_str());
        JSValueRef value = JSEvaluateScript(context, code, nullptr, nullptr, 0, nullptr);
        JSStringRelease(code);
        return static_cast<T*>(nativeObjectOf(context, value, scriptClass));
    }

    test::TempHome m_files;
    test::PageHarness m_harness;
};

TEST_F(MediaPageTest, AudioElementDownloadsPlaysAndEnds)
{
    m_harness.addPage("/index.html", page(R"JS(
        var events = [];
        var a = new Audio();
        ['loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough', 'play', 'playing', 'pause', 'ended',
            'waiting', 'error'].forEach(function (type) {
            a.addEventListener(type, function () {
                events.push(type + (type === 'play' ? ':' + a.paused : ''));
                test.report('events', events.join(' '));
            });
        });
        var times = 0;
        a.ontimeupdate = function () { times++; };
        a.src = '/tone.wav';
        // Played before it has loaded: queued, and it starts once loaded.
        a.play().then(function () { test.report('promise', 'resolved ' + a.duration.toFixed(1)); });
        test.report('readyState', String(a.readyState));
        var missing = document.createElement('audio');
        missing.onerror = function () {
            missing.play().catch(function (e) { test.report('missing', e.name); });
        };
        missing.src = '/missing.wav';
        test.report('types', [a.canPlayType('audio/mpeg'), a.canPlayType('audio/mp4; codecs="mp4a.40.2"'),
            a.canPlayType('audio/wav; codecs="1"'), a.canPlayType('audio/ogg; codecs=vorbis'),
            a.canPlayType('audio/mp4; codecs="opus-x"'), a.canPlayType('video/x-unknown'),
            document.createElement('video').canPlayType('video/webm; codecs="vp9, opus"')].join('|'));
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("types"));
    EXPECT_EQ(m_harness.value("readyState"), "0");
    EXPECT_EQ(m_harness.value("types"), "probably|probably|probably|probably|||probably");
    const std::string loaded = "play:false waiting loadedmetadata loadeddata canplay canplaythrough playing";
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("events") == loaded; })) << m_harness.value("events");
    ASSERT_TRUE(m_harness.stepUntilValue("missing"));
    EXPECT_EQ(m_harness.value("missing"), "NotSupportedError");
    ASSERT_TRUE(m_harness.stepUntilValue("promise"));
    EXPECT_EQ(m_harness.value("promise"), "resolved 0.2");

    std::vector<float> out(441 * 2);
    ASSERT_TRUE(stepUntil([&] {
        platform::AudioOutput::render(out.data(), 441);
        return m_harness.value("events") == loaded + " pause ended";
    }));
    EXPECT_GE(std::stoi(m_harness.runtime().evaluate("times")), 1);
    // The length stays known after the end, which the element reports with the ranges of a
    // whole file.
    EXPECT_EQ(m_harness.runtime().evaluate("a.duration.toFixed(1) + ' ' + a.readyState"), "0.2 4");
    EXPECT_EQ(
        m_harness.runtime().evaluate("[a.ended, a.seeking, a.buffered.length, a.buffered.end(0).toFixed(1), "
                                     "a.seekable.length, a.played.length].join()"),
        "true,false,1,0.2,1,1");
    m_harness.expectClean();
}

// The interface objects of media elements, as headless Chromium answers for the same page: the
// kinds under HTMLMediaElement under HTMLElement, the shared methods on HTMLMediaElement's
// prototype alone (a page that wraps play() there reaches every element), constructors that
// throw, and the attributes an audio object reads back.
TEST_F(MediaPageTest, MediaInterfaceObjectsAreABrowsers)
{
    m_harness.addPage("/index.html", page(R"JS(
        var a = new Audio(), v = document.createElement('video'), c = document.createElement('audio');
        function thrown(make) {
            try {
                make();
                return 'no throw';
            } catch (e) {
                return e.name;
            }
        }
        var r = [
            a instanceof HTMLAudioElement, a instanceof HTMLMediaElement, a instanceof HTMLElement,
            c instanceof HTMLAudioElement, v instanceof HTMLVideoElement, v instanceof HTMLMediaElement,
            v instanceof HTMLAudioElement, Object.prototype.toString.call(a), Object.prototype.toString.call(v),
            Object.prototype.toString.call(HTMLMediaElement.prototype), a.constructor.name, v.constructor.name,
            Audio.prototype === HTMLAudioElement.prototype,
            Object.getPrototypeOf(HTMLAudioElement.prototype) === HTMLMediaElement.prototype,
            Object.getPrototypeOf(HTMLVideoElement.prototype) === HTMLMediaElement.prototype,
            typeof HTMLMediaElement.prototype.play, HTMLAudioElement.prototype.hasOwnProperty('play'),
            HTMLVideoElement.prototype.hasOwnProperty('play'), HTMLMediaElement.HAVE_ENOUGH_DATA,
            HTMLMediaElement.prototype.NETWORK_NO_SOURCE, thrown(function () { new HTMLMediaElement(); }),
            thrown(function () { new HTMLAudioElement(); }),
            thrown(function () { HTMLMediaElement.prototype.play.call({}).catch(function () {}); }),
            'currentTime' in HTMLMediaElement.prototype,
            typeof Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src').get,
            (a.setAttribute('preload', 'none'), a.preload), a.getAttribute('preload'), a.hasAttribute('loop'),
            (a.loop = true, a.getAttribute('loop')), HTMLMediaElement.name, HTMLAudioElement.name, Audio.name
        ];
        // Wrapped on the shared prototype, play() is the wrapper's for audio and video alike.
        var played = [];
        var play = HTMLMediaElement.prototype.play;
        HTMLMediaElement.prototype.play = function () {
            played.push(this.constructor.name);
            return play.apply(this, arguments);
        };
        a.play().catch(function () {});
        v.play().catch(function () {});
        r.push(played.join(' '));
        test.report('answers', JSON.stringify(r));
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("answers"));
    // Headless Chromium's answers for the same page.
    EXPECT_EQ(m_harness.value("answers"),
        R"([true,true,true,true,true,true,false,"[object HTMLAudioElement]","[object HTMLVideoElement]",)"
        R"("[object HTMLMediaElement]","HTMLAudioElement","HTMLVideoElement",true,true,true,"function",false,)"
        R"(false,4,3,"TypeError","TypeError","no throw",true,"function","none","none",false,"",)"
        R"("HTMLMediaElement","HTMLAudioElement","Audio","HTMLAudioElement HTMLVideoElement"])");
}

// The members of fresh audio and video elements that tell their state, as headless Chromium
// answers for the same page: ended, seeking, the time ranges, the rates, preload's default and
// the interface objects as functions.
TEST_F(MediaPageTest, MediaStateMembersReadAsInABrowser)
{
    m_harness.addPage("/index.html", page(R"JS(
        var a = new Audio(), v = document.createElement('video'), out = [];
        function d(o) {
            return [o.preload, o.ended, o.seeking, o.played && o.played.length, o.buffered.length, o.seekable.length,
                o.defaultPlaybackRate, o.preservesPitch, Object.prototype.toString.call(o.buffered),
                typeof o.buffered.start, o.buffered instanceof TimeRanges].join();
        }
        out.push(d(a), d(v));
        out.push([typeof HTMLVideoElement, typeof HTMLAudioElement, typeof HTMLMediaElement, typeof TimeRanges,
            'ended' in HTMLMediaElement.prototype, Object.getOwnPropertyNames(HTMLMediaElement.prototype).filter(function (n) {
                return /^(ended|seeking|played|buffered|seekable|preservesPitch|defaultPlaybackRate)$/.test(n);
            }).sort().join(' ')].join());
        out.push((function () { try { a.buffered.start(0); return 'no error'; } catch (e) { return e.name; } })());
        out.push((function () { try { new TimeRanges(); return 'no error'; } catch (e) { return e.name; } })());
        a.preservesPitch = false;
        out.push(String(a.preservesPitch));
        test.report('answers', out.join('\n'));
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("answers"));
    EXPECT_EQ(m_harness.value("answers"),
        "auto,false,false,0,0,0,1,true,[object TimeRanges],function,true\n"
        "metadata,false,false,0,0,0,1,true,[object TimeRanges],function,true\n"
        "function,function,function,function,true,buffered defaultPlaybackRate ended played preservesPitch "
        "seekable seeking\n"
        "IndexSizeError\nTypeError\nfalse");
}

// An element loads as a browser's does: its events in order, and at each of them the ready
// and network states a script reads (`type:readyState:networkState:paused`). The sequence up
// to "playing" is headless Chromium's for the same page with the same file; the end of a
// sound that does not loop ("pause", then "ended") follows the HTML standard. A video goes
// through the same load events.
TEST_F(MediaPageTest, MediaElementsLoadAndEndInABrowsersOrder)
{
    m_harness.addPage("/index.html", page(R"JS(
        function watch(element, name) {
            var events = [];
            ['loadstart', 'progress', 'suspend', 'durationchange', 'loadedmetadata', 'loadeddata', 'canplay',
                'canplaythrough', 'play', 'waiting', 'playing', 'pause', 'ended', 'error'].forEach(function (type) {
                element.addEventListener(type, function () {
                    events.push([type, element.readyState, element.networkState, element.paused ? 'p' : 'r'].join(':'));
                    if (type === 'ended' || type === 'error')
                        test.report(name, events.join(' '));
                });
            });
            element.addEventListener('canplaythrough', function () {
                element.play().then(function () { test.report(name + 'Promise', String(element.readyState)); });
            }, { once: true });
            var before = [element.readyState, element.networkState];
            element.src = name === 'audio' ? '/tone.wav' : '/clip.mp4';
            test.report(name + 'Start', before.concat([element.networkState]).join());
        }
        watch(new Audio(), 'audio');
        var v = document.createElement('video');
        document.body.appendChild(v);
        watch(v, 'video');
    )JS"));
    m_harness.run("/index.html", 0);
    const std::string loaded = "loadstart:0:2:p progress:0:1:p suspend:0:1:p durationchange:1:1:p "
                               "loadedmetadata:1:1:p loadeddata:4:1:p canplay:4:1:p canplaythrough:4:1:p "
                               "play:4:1:r playing:4:1:r";
    std::vector<float> out(441 * 2);
    ASSERT_TRUE(stepUntil(
        [&] {
            platform::AudioOutput::render(out.data(), 441);
            m_harness.runtime().advance(0.01);
            return !m_harness.value("audio").empty() && !m_harness.value("video").empty();
        },
        1200))
        << m_harness.value("audio") << " / " << m_harness.value("video");
    for (const char* name : { "audio", "video" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_harness.value(std::string(name) + "Start"), "0,0,3");
        EXPECT_EQ(m_harness.value(name), loaded + " pause:4:1:p ended:4:1:p");
        EXPECT_EQ(m_harness.value(std::string(name) + "Promise"), "4");
    }
    m_harness.expectClean();
}

// A play() asked before the file is there waits for it: the element is no longer paused, and
// the promise resolves once the picture moves, after the load events, never with nothing to
// show. A pause() before that interrupts it; a source that fails rejects it.
TEST_F(MediaPageTest, AVideoPlayedBeforeItLoadedStartsOnceItCan)
{
    m_harness.addPage("/index.html", page(R"JS(
        var events = [];
        var v = document.createElement('video');
        ['loadstart', 'loadeddata', 'canplaythrough', 'play', 'waiting', 'playing', 'pause', 'error'].forEach(function (type) {
            v.addEventListener(type, function () { events.push(type); });
        });
        v.src = '/clip.mp4';
        v.play().then(function () {
            test.report('played', [v.readyState, v.paused, events.join(' ')].join());
        });
        test.report('asked', String(v.paused));

        var paused = document.createElement('video');
        paused.src = '/clip.mp4';
        paused.play().catch(function (e) { test.report('paused', e.name + ' ' + paused.paused); });
        paused.pause();

        var broken = document.createElement('video');
        broken.src = '/garbage.mp4';
        broken.play().catch(function (e) { test.report('broken', [e.name, broken.readyState, broken.networkState].join()); });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("asked"));
    EXPECT_EQ(m_harness.value("asked"), "false");
    ASSERT_TRUE(stepUntil([&] {
        m_harness.runtime().advance(0.01);
        return !m_harness.value("played").empty() && !m_harness.value("broken").empty();
    }));
    EXPECT_EQ(m_harness.value("played"), "4,false,loadstart play waiting loadeddata canplaythrough playing");
    EXPECT_EQ(m_harness.value("paused"), "AbortError true");
    EXPECT_EQ(m_harness.value("broken"), "NotSupportedError,0,3");
    m_harness.expectClean();
}

// A new source replaces the old one as in headless Chromium: a loaded element reads NO_SOURCE
// at once, then reports "abort" and "emptied" before the new "loadstart"; of two sources set in
// a row, only the last loads, and the first's events are dropped.
TEST_F(MediaPageTest, ANewSourceAbortsAndEmptiesTheOldOne)
{
    m_harness.addPage("/index.html", page(R"JS(
        function watch(element, name, url) {
            var events = [];
            var loads = 0;
            ['loadstart', 'emptied', 'abort', 'loadeddata', 'canplaythrough', 'error'].forEach(function (type) {
                element.addEventListener(type, function () {
                    events.push([type, element.readyState, element.networkState].join(':'));
                    if (type !== 'canplaythrough')
                        return;
                    loads++;
                    events.push('|');
                    if (loads === 1) {
                        element.src = url + '?2';
                        events.push('set:' + element.readyState + ':' + element.networkState);
                    } else if (loads === 2) {
                        element.src = url + '?3';
                        element.src = url + '?4';
                    } else {
                        test.report(name, events.join(' '));
                    }
                });
            });
            element.src = url;
        }
        watch(new Audio(), 'audio', '/tone.wav');
        watch(document.createElement('video'), 'video', '/clip.mp4');
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(
        stepUntil([&] { return !m_harness.value("audio").empty() && !m_harness.value("video").empty(); }));
    const std::string expected
        = "loadstart:0:2 loadeddata:4:1 canplaythrough:4:1 | set:0:3 abort:0:3 emptied:0:3 "
          "loadstart:0:2 loadeddata:4:1 canplaythrough:4:1 | emptied:0:3 loadstart:0:2 "
          "loadeddata:4:1 canplaythrough:4:1 |";
    EXPECT_EQ(m_harness.value("audio"), expected);
    EXPECT_EQ(m_harness.value("video"), expected);
    m_harness.expectClean();
}

// preload reads back as a keyword and playbackRate keeps what was set, refusing what a browser
// refuses (values from headless Chromium).
TEST_F(MediaPageTest, PreloadAndPlaybackRateReadBackAsInABrowser)
{
    m_harness.addPage("/index.html", page(R"JS(
        function settings(element) {
            var seen = [element.preload];
            ['bogus', 'none', 'AUTO', '', 'metadata'].forEach(function (value) {
                element.preload = value;
                seen.push(element.preload);
            });
            [0, 0.05, 0.0625, 16, 17, -1, NaN, 1.5].forEach(function (value) {
                try {
                    element.playbackRate = value;
                    seen.push(element.playbackRate);
                } catch (e) {
                    seen.push(e.name);
                }
            });
            element.defaultPlaybackRate = -1;
            seen.push(element.defaultPlaybackRate);
            var changes = 0;
            element.addEventListener('ratechange', function () {
                if (++changes === 4)
                    test.report(element.tagName, seen.join());
            });
        }
        settings(new Audio());
        settings(document.createElement('video'));
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("AUDIO"));
    ASSERT_TRUE(m_harness.stepUntilValue("VIDEO"));
    const std::string rates
        = "0,NotSupportedError,0.0625,16,NotSupportedError,NotSupportedError,TypeError,1.5,1";
    EXPECT_EQ(m_harness.value("AUDIO"), "auto,metadata,none,auto,auto,metadata," + rates);
    EXPECT_EQ(m_harness.value("VIDEO"), "metadata,metadata,none,auto,auto,metadata," + rates);
    m_harness.expectClean();
}

// Sound files are decoded by the task system's workers: while they are held, frames go on and
// the sound does not load; once they run, it does.
TEST_F(MediaPageTest, SoundsDecodeOffTheMainThread)
{
    m_harness.addPage("/index.html", page(R"JS(
        var a = new Audio();
        a.addEventListener('canplaythrough', function () { test.report('loaded', 'yes'); });
        test.report('ready', 'yes');
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("ready"));
    AsyncTaskSystem::holdWorkers(true);
    runtime.evaluate("a.src = '/tone.wav';");
    // The download and the load reach the decoder, which waits for a worker.
    auto& engine = *static_cast<OpenALAudioEngine*>(MediaSystem::current()->engine());
    const bool queued = stepUntil([&] { return engine.decodingCount() == 1; });
    runtime.step(10);
    EXPECT_EQ(m_harness.value("loaded"), "");
    AsyncTaskSystem::holdWorkers(false);
    ASSERT_TRUE(queued);
    ASSERT_TRUE(m_harness.stepUntilValue("loaded"));
    EXPECT_EQ(engine.decodingCount(), 0u);
}

// A decoding worker keeps the buffer it decodes sounds into for its next sound: each sound
// still plays its own samples, a short quiet one decoded after a long loud one included.
TEST_F(MediaPageTest, EachSoundPlaysItsOwnSamplesAfterOthersDecoded)
{
    const std::string dir = m_files.path();
    auto level = [](int16_t value) { return [value](int64_t, int) -> int16_t { return value; }; };
    ASSERT_TRUE(test::writeWav(dir + "/loud.wav", 44100, 2, 44100, level(16000)));
    ASSERT_TRUE(test::writeWav(dir + "/quiet.wav", 44100, 2, 22050, level(400)));
    serveFile("/loud.wav", dir + "/loud.wav", "audio/wav");
    serveFile("/quiet.wav", dir + "/quiet.wav", "audio/wav");
    m_harness.addPage("/index.html", page(R"JS(
        function load(name) {
            var a = new Audio();
            a.addEventListener('canplaythrough', function () { test.report(name, 'loaded'); });
            a.src = '/' + name + '.wav';
            return a;
        }
        var loud = load('loud');
        var quiet;
        loud.addEventListener('canplaythrough', function () { quiet = load('quiet'); });
        test.report('ready', 'yes');
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("ready"));
    ASSERT_TRUE(m_harness.stepUntilValue("loud"));
    ASSERT_TRUE(m_harness.stepUntilValue("quiet"));
    // Each alone: the mix over nearly all of the quiet one's length is its own constant level.
    const std::vector<std::pair<std::string, double>> sounds { { "loud", 16000 }, { "quiet", 400 } };
    for (const auto& [name, expected] : sounds) {
        m_harness.runtime().evaluate(name + ".play();");
        m_harness.stepFrame();
        mixedLevel(0.02);
        EXPECT_NEAR(mixedLevel(0.4), expected / 32768.0, expected / 32768.0 * 0.1) << name;
        m_harness.runtime().evaluate(name + ".pause();");
        m_harness.stepFrame();
    }
    m_harness.expectClean();
}

// A volume set before loading applies until a later volume or mute; out of range it throws.
TEST_F(MediaPageTest, AudioVolumeAndMuteFollowTheLastSetting)
{
    m_harness.addPage("/index.html", page(R"JS(
        var s = new Audio('/tone.wav');
        s.volume = 0.2;
        s.loop = true;
        var errors = [];
        [2, -0.1].forEach(function (v) { try { s.volume = v; } catch (e) { errors.push(e.name); } });
        try { s.volume = NaN; } catch (e) { errors.push(e.name); }
        test.report('before', s.volume + ' ' + errors.join(' '));
        s.addEventListener('canplaythrough', function () {
            s.muted = true;
            s.play();
            test.report('muted', s.volume + ' ' + s.muted);
        });
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("before"));
    EXPECT_EQ(m_harness.value("before"), "0.2 IndexSizeError IndexSizeError TypeError");
    ASSERT_TRUE(m_harness.stepUntilValue("muted"));
    EXPECT_EQ(m_harness.value("muted"), "0.2 true");
    auto level = [&](double seconds) {
        runtime.step();
        return mixedLevel(seconds);
    };
    EXPECT_LT(level(0.1), 0.001);
    runtime.evaluate("s.muted = false;");
    double quiet = level(0.1);
    runtime.evaluate("s.volume = 1;");
    double full = level(0.1);
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(quiet / full, 0.2, 0.02);
}

// Games restart a sound with pause(), currentTime = 0 and play(): a pause rejects the play()
// promises of a sound not heard yet, and those of a loaded sound resolve whatever follows, as in
// headless Chromium (whose results these are).
TEST_F(MediaPageTest, APlayRightAfterAPauseSettlesOnItsOwn)
{
    m_harness.addPage("/index.html", page(R"JS(
        var results = [];
        function watch(promise, name) {
            promise.then(function () { results.push(name + ' resolved'); },
                function (e) { results.push(name + ' ' + e.name); }).then(function () {
                test.report('results', results.sort().join(', '));
            });
        }
        var s = new Audio('/tone.wav');
        s.loop = true;
        // Paused before it loaded: its promise rejects.
        watch(s.play(), 'before load');
        s.pause();
        s.addEventListener('canplaythrough', function () { watch(s.play(), 'first'); }, { once: true });
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("results").find("first") != std::string::npos; }))
        << m_harness.value("results");
    EXPECT_EQ(m_harness.value("results"), "before load AbortError, first resolved");
    // While it plays.
    runtime.evaluate("s.pause(); s.currentTime = 0; watch(s.play(), 'restart');");
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("results").find("restart") != std::string::npos; }))
        << m_harness.value("results");
    EXPECT_EQ(m_harness.value("results"), "before load AbortError, first resolved, restart resolved");
    EXPECT_EQ(runtime.evaluate("String(s.paused)"), "false");
    m_harness.expectClean();
}

// A new source drops a play() that waited for the old one, also while the old one was still
// downloading: the element reads paused and the new sound stays silent until played, as in
// headless Chromium.
TEST_F(MediaPageTest, ANewSourceDropsAPlayThatWaitedForTheOldOne)
{
    m_harness.addPage("/index.html", page(R"JS(
        var events = [];
        var s = new Audio();
        ['play', 'playing', 'canplaythrough'].forEach(function (type) {
            s.addEventListener(type, function () {
                events.push(type);
                test.report('events', events.join(' '));
            });
        });
        s.src = '/tone.wav';
        s.play().catch(function (e) { test.report('promise', e.name); });
        s.src = '/tone.wav?again';
        var empty = new Audio();
        empty.play().catch(function () {});
        empty.src = '/tone.wav';
        test.report('paused', s.paused + ' ' + empty.paused);
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("paused"));
    EXPECT_EQ(m_harness.value("paused"), "true true");
    ASSERT_TRUE(stepUntil([&] {
        return m_harness.value("events").find("canplaythrough") != std::string::npos;
    })) << m_harness.value("events");
    m_harness.stepFrame();
    // (The runtime also reports the "play" of the request it dropped, which Chromium leaves out.)
    EXPECT_EQ(m_harness.value("events").find("playing"), std::string::npos) << m_harness.value("events");
    EXPECT_EQ(m_harness.value("promise"), "AbortError");
    EXPECT_EQ(m_harness.runtime().evaluate("s.paused + ' ' + empty.paused"), "true true");
    m_harness.expectClean();
}

// Games make a new Audio for each shot of a sound and keep no reference: a sound that plays is
// kept (and heard) through collections until it ends, and once idle it is freed with its native
// objects, as in a browser.
TEST_F(MediaPageTest, SoundsNobodyRefersToAreFreedOnceIdle)
{
    m_harness.addPage("/index.html", page("test.report('ready', 'yes');"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("ready"));
    auto collect = [&] {
        runtime.step(6);
        runtime.collectGarbage();
    };
    collect();
    const size_t before = CoreObject::liveCount();
    runtime.evaluate(R"JS(
        window.ends = 0;
        for (var i = 0; i < 20; i++)
            new Audio().volume = 0.5;
        for (var i = 0; i < 20; i++) {
            var shot = new Audio('/tone.wav');
            shot.volume = 0.1;
            shot.onended = function () { ends++; };
            shot.play();
        }
        shot = null;
        var music = new Audio('/tone.wav');
        music.loop = true;
        music.onplaying = function () { window.musicPlaying = true; };
        music.play();
        music = null;
    )JS");
    std::vector<float> out(441 * 2);
    ASSERT_TRUE(stepUntil([&] {
        platform::AudioOutput::render(out.data(), 441);
        collect();
        return runtime.evaluate("ends") == "20" && runtime.evaluate("window.musicPlaying") == "true";
    })) << runtime.evaluate("ends");
    // Only the looping sound is left, and it is still heard. A sound's native objects can outlive
    // its "ended" event by a few frames, and the collector scans the stack conservatively, so the
    // count is awaited over a few collections rather than read once.
    EXPECT_TRUE(stepUntil(
        [&] {
            platform::AudioOutput::render(out.data(), 441);
            collect();
            return CoreObject::liveCount() <= before + 4;
        },
        60))
        << "before " << before << ", now " << CoreObject::liveCount();
    EXPECT_GT(mixedLevel(0.1), 0.1);
    m_harness.expectClean();
}

// Games clone a sound for each shot of it: the copy has the source and the flags a browser copies
// (headless Chromium's values: not the volume, muted or position), loads on its own and is heard
// while the original stays muted.
TEST_F(MediaPageTest, AClonedSoundLoadsAndPlaysOnItsOwn)
{
    m_harness.addPage("/index.html", page(R"JS(
        var s = new Audio('/tone.wav');
        s.loop = true;
        s.volume = 0.3;
        s.muted = true;
        s.currentTime = 0.1;
        var copy = s.cloneNode(true);
        test.report('copy', [copy.src, copy.loop, copy.volume, copy.muted, copy.currentTime, copy === s,
            new Audio().cloneNode().src === ''].join(' '));
        copy.addEventListener('playing', function () { test.report('playing', 'yes'); });
        copy.play();
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("copy"));
    EXPECT_EQ(m_harness.value("copy"), "/tone.wav true 1 false 0 false true");
    ASSERT_TRUE(m_harness.stepUntilValue("playing"));
    runtime.step();
    EXPECT_GT(mixedLevel(0.1), 0.1);
    m_harness.expectClean();
}

TEST_F(MediaPageTest, VideoPlaysFullScreenAndEndsOncePerPlay)
{
    m_harness.addPage("/index.html", page(R"JS(
        var ends = 0;
        var v = document.createElement('video');
        v.addEventListener('canplay', function () { test.report('canplay', String(v.duration)); });
        v.addEventListener('ended', function () { ends++; test.report('ended', String(ends)); });
        v.addEventListener('error', function () { test.report('error', 'yes'); });
        // No source yet: the load that follows interrupts it (as in headless Chromium).
        v.play().catch(function (e) { test.report('first', e.name + ' ' + v.paused); });
        v.src = '/clip.mp4';
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("canplay"));
    EXPECT_EQ(m_harness.value("first"), "AbortError true");
    EXPECT_NEAR(std::stod(m_harness.value("canplay")), 1.0, 0.05);
    EXPECT_FALSE(presented());

    runtime.evaluate("v.play();");
    auto controller = std::dynamic_pointer_cast<VeskoAVPlayerViewController>(presented());
    ASSERT_TRUE(controller);
    runtime.advance(0.5);
    runtime.step();
    EXPECT_NEAR(std::stod(runtime.evaluate("v.currentTime")), 0.5, 0.05);
    runtime.advance(1.0);
    ASSERT_TRUE(m_harness.stepUntilValue("ended"));
    EXPECT_EQ(m_harness.value("ended"), "1");
    // Dismissing after the end sends nothing more.
    ASSERT_TRUE(controller->doneButton()->tap());
    runtime.step(3);
    EXPECT_FALSE(presented());
    EXPECT_EQ(runtime.evaluate("ends"), "1");

    // The next play starts from 0; dismissing before the end counts as the end, once.
    runtime.evaluate("v.play();");
    EXPECT_EQ(presented(), controller);
    EXPECT_NEAR(std::stod(runtime.evaluate("v.currentTime")), 0, 0.05);
    runtime.advance(0.3);
    ASSERT_TRUE(controller->doneButton()->tap());
    runtime.step(3);
    EXPECT_EQ(runtime.evaluate("ends"), "2");
    runtime.advance(2.0);
    runtime.step(3);
    EXPECT_EQ(runtime.evaluate("ends"), "2");

    // Volume is the device's media volume.
    runtime.evaluate("v.volume = 0.3;");
    EXPECT_NEAR(std::stod(runtime.evaluate("new vesko_native.NativeVideo().volume")), 0.3, 0.001);
    EXPECT_EQ(m_harness.value("error"), "");
    m_harness.expectClean();
}

TEST_F(MediaPageTest, VideoReportsItsStateAndFiresPlayEvents)
{
    m_harness.addPage("/index.html", page(R"JS(
        var events = [];
        var v = document.createElement('video');
        ['play', 'pause', 'playing', 'timeupdate', 'ended'].forEach(function (type) {
            v.addEventListener(type, function () {
                // Runs of time updates count once.
                if (type !== 'timeupdate' || events[events.length - 1] !== type)
                    events.push(type);
            });
        });
        v.addEventListener('canplay', function () {
            test.report('canplay', [v.paused, v.videoWidth, v.videoHeight, v.readyState].join());
        });
        test.report('before', [v.paused, v.readyState, v.videoWidth, v.loop, v.muted].join());
        v.src = '/clip.mp4';
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("before"));
    EXPECT_EQ(m_harness.value("before"), "true,0,0,false,false");
    ASSERT_TRUE(m_harness.stepUntilValue("canplay"));
    EXPECT_EQ(m_harness.value("canplay"), "true,64,48,4");
    auto events = [&] { return runtime.evaluate("var e = events.join(' '); events.length = 0; e"); };

    EXPECT_EQ(runtime.evaluate("v.play(); v.paused"), "false");
    runtime.step();
    EXPECT_EQ(events(), "play playing");
    runtime.advance(0.6);
    runtime.step(2);
    EXPECT_EQ(events(), "timeupdate");
    EXPECT_EQ(runtime.evaluate("v.pause(); v.paused"), "true");
    runtime.step();
    EXPECT_EQ(events(), "timeupdate pause");

    // Looping: no end, and no pause, until the loop is turned off.
    runtime.evaluate("v.loop = true; v.play();");
    runtime.step();
    EXPECT_EQ(events(), "play playing");
    for (int i = 0; i < 15; ++i) {
        runtime.advance(0.1);
        runtime.step();
    }
    EXPECT_EQ(events(), "timeupdate");
    EXPECT_EQ(runtime.evaluate("v.paused"), "false");
    runtime.evaluate("v.loop = false;");
    for (int i = 0; i < 12; ++i) {
        runtime.advance(0.1);
        runtime.step();
    }
    EXPECT_EQ(events(), "timeupdate pause ended");
    EXPECT_EQ(runtime.evaluate("v.paused + ' ' + v.muted"), "true false");
}

// The current picture of a video goes into a WebGL texture and a 2D canvas; before there is
// one, both calls do nothing and raise no error. (One page each: a page with both kinds of
// context is another matter.)
TEST_F(MediaPageTest, AVideoPictureUploadsAsATexture)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = document.createElement('video');
        var gl = document.createElement('canvas').getContext('webgl');
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, v);
        test.report('early', String(gl.getError()));
        var fb = gl.createFramebuffer();
        // Pixel (x, y) of the texture, read through a framebuffer.
        function texel(x, y) {
            gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
            var out = new Uint8Array(4);
            gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
            return Array.prototype.slice.call(out);
        }
        v.addEventListener('canplay', function () {
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, v);
            var error = gl.getError();
            var first = texel(2, 2), last = texel(60, 44);
            test.report('gl', [error, first[3], last[3], last[1] > first[1] + 40].join());
        });
        v.src = '/clip.mp4';
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("early"));
    EXPECT_EQ(m_harness.value("early"), "0");
    ASSERT_TRUE(m_harness.stepUntilValue("gl"));
    EXPECT_EQ(m_harness.value("gl"), "0,255,255,true");
    m_harness.expectClean();
}

// The picture goes through the same packing as image data: every format and type WebGL 1
// takes, flipped when UNPACK_FLIP_Y_WEBGL asks. Each texture is drawn over the canvas and two
// rows are read back (the picture's top rows, darker, and its bottom rows), against what the RGBA
// upload shows. Pictures from the page go to Display P3 when the context's unpackColorSpace asks.
TEST_F(MediaPageTest, AVideoPictureUploadsInEachFormatWithTheUnpackSettings)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = document.createElement('video');
        var canvas = document.createElement('canvas');
        canvas.width = 64;
        canvas.height = 48;
        var gl = canvas.getContext('webgl');
        function shader(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return s;
        }
        var program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            'attribute vec2 p; varying vec2 t; void main() { t = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
            'precision mediump float; uniform sampler2D s; varying vec2 t; void main() { gl_FragColor = texture2D(s, t); }'));
        gl.linkProgram(program);
        gl.useProgram(program);
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        // The green of canvas rows 4 and 43 (the texture's first rows and its last).
        function greens(format, type, flipY) {
            var texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, texture);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
            gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flipY);
            gl.texImage2D(gl.TEXTURE_2D, 0, format, format, type, v);
            gl.clearColor(1, 0, 1, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
            var out = new Uint8Array(4), row = [];
            [4, 43].forEach(function (y) {
                gl.readPixels(32, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
                // Luminance is the red channel: the colour's own green is not there.
                row.push(format === gl.LUMINANCE ? out[0] : out[1]);
            });
            gl.deleteTexture(texture);
            return row;
        }
        v.addEventListener('canplay', function () {
            var reference = greens(gl.RGBA, gl.UNSIGNED_BYTE, false);
            var rows = [
                ['RGB 565', gl.RGB, gl.UNSIGNED_SHORT_5_6_5, false],
                ['RGBA 4444 flipped', gl.RGBA, gl.UNSIGNED_SHORT_4_4_4_4, true],
                ['RGBA 5551', gl.RGBA, gl.UNSIGNED_SHORT_5_5_5_1, false],
                ['RGB flipped', gl.RGB, gl.UNSIGNED_BYTE, true]
            ].map(function (c) {
                var got = greens(c[1], c[2], c[3]);
                var want = c[3] ? [reference[1], reference[0]] : reference;
                return c[0] + ':' + (Math.abs(got[0] - want[0]) <= 16 && Math.abs(got[1] - want[1]) <= 16);
            });
            rows.push('error:' + gl.getError());
            test.report('formats', reference.join() + ' ' + rows.join(' '));
            // Display P3: sRGB's red (a 2D canvas's) in the wider space's numbers. An unknown
            // colour space is ignored.
            var before = gl.unpackColorSpace;
            gl.unpackColorSpace = 'rec2020';
            var ignored = gl.unpackColorSpace;
            gl.unpackColorSpace = 'display-p3';
            var red = document.createElement('canvas');
            red.width = red.height = 2;
            var context = red.getContext('2d');
            context.fillStyle = '#f00';
            context.fillRect(0, 0, 2, 2);
            var texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, texture);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, red);
            gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
            var p3 = new Uint8Array(4);
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p3);
            test.report('p3', [before, ignored, gl.unpackColorSpace, p3, gl.getError()].join());
        });
        v.src = '/clip.mp4';
    )JS"));
    m_harness.run("/index.html", 0);
    // About a second alone; the ceiling is for a machine busy with other tests.
    ASSERT_TRUE(m_harness.stepUntilValue("p3", 60));
    const std::string formats = m_harness.value("formats");
    EXPECT_NE(formats.find("RGB 565:true RGBA 4444 flipped:true RGBA 5551:true RGB flipped:true error:0"),
        std::string::npos)
        << formats;
    EXPECT_EQ(m_harness.value("p3"), "srgb,srgb,display-p3,234,51,35,255,0");
    m_harness.expectClean();
}

// WebGL 2 takes the picture as it takes image data: into red, integer and layered formats, from
// the sub-rectangle the unpack parameters place (counted after the flip), for a new level or a
// sub-image. Each upload's texels are read back against the same texels of an RGBA8 upload.
TEST_F(MediaPageTest, AVideoPictureUploadsIntoWebGL2sFormatsAndSubRectangles)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = document.createElement('video');
        var gl = document.createElement('canvas').getContext('webgl2');
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        // Texel (x, y) of level 0 (of layer `layer` of an array), as four numbers.
        function texel(texture, x, y, integer, layer) {
            if (layer === undefined)
                gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
            else
                gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, texture, 0, layer);
            var out = integer ? new Uint32Array(4) : new Uint8Array(4);
            gl.readPixels(x, y, 1, 1, integer ? gl.RGBA_INTEGER : gl.RGBA, integer ? gl.UNSIGNED_INT : gl.UNSIGNED_BYTE, out);
            return Array.prototype.slice.call(out);
        }
        function texture2D(upload) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            upload();
            return t;
        }
        function unpack(skipPixels, skipRows, flip) {
            gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, skipPixels);
            gl.pixelStorei(gl.UNPACK_SKIP_ROWS, skipRows);
            gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
        }
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, gl.RED, gl.UNSIGNED_BYTE, v);
        test.report('early', String(gl.getError()));
        v.addEventListener('canplay', function () {
            var h = v.videoHeight;
            var reference = texture2D(function () {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, v);
            });
            var want = function (x, y) { return texel(reference, x, y); };
            var wrong = [];
            function expect(name, got, expected) {
                if (got.join() !== expected.join())
                    wrong.push(name + ': ' + got + ' for ' + expected);
            }
            var red = texture2D(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, gl.RED, gl.UNSIGNED_BYTE, v); });
            expect('red', texel(red, 30, 40), [want(30, 40)[0], 0, 0, 255]);
            var integer = texture2D(function () {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, v);
            });
            expect('integer', texel(integer, 50, 10, true), want(50, 10));
            // 16x8 texels from (20, 16), and from the flipped picture.
            [false, true].forEach(function (flip) {
                var row = function (y) { return flip ? h - 1 - (16 + y) : 16 + y; };
                unpack(20, 16, flip);
                var sub = texture2D(function () {
                    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 16, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, v);
                });
                expect('sub-rectangle ' + flip, texel(sub, 0, 0).concat(texel(sub, 15, 7)),
                    want(20, row(0)).concat(want(35, row(7))));
                var subImage = texture2D(function () {
                    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RG8, 16, 8);
                    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 16, 8, gl.RG, gl.UNSIGNED_BYTE, v);
                });
                var w = want(27, row(3));
                expect('sub-image ' + flip, texel(subImage, 7, 3), [w[0], w[1], 0, 255]);
            });
            // Two layers of 8 rows, the second 10 rows below the first.
            unpack(0, 0, false);
            gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, 10);
            var layers = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D_ARRAY, layers);
            gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 16, 8, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, v);
            gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, 0);
            expect('layer', texel(layers, 5, 2, false, 1), want(5, 12));
            // Past the picture's bottom: refused, the texture left as it was.
            unpack(0, h - 4, false);
            gl.bindTexture(gl.TEXTURE_2D, red);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, 16, 8, 0, gl.RED, gl.UNSIGNED_BYTE, v);
            var outside = gl.getError();
            unpack(0, 0, false);
            test.report('webgl2', [wrong.join('; ') || 'same', outside, gl.getError()].join(' | '));
        });
        v.src = '/clip.mp4';
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("early"));
    EXPECT_EQ(m_harness.value("early"), "0");
    ASSERT_TRUE(m_harness.stepUntilValue("webgl2"));
    EXPECT_EQ(m_harness.value("webgl2"), "same | 1282 | 0");
    m_harness.expectClean();
}

// A playing video's picture is drawn over the frame with GL calls of its own. The page's vertex
// attributes are put back as it set them, each in its own buffer: a draw after the video
// started still finds its positions where it left them, though another buffer is bound.
TEST_F(MediaPageTest, APageDrawsAsBeforeWhileAVideoPlaysOverIt)
{
    m_harness.addPage("/index.html", page(R"JS(
        var canvas = document.createElement('canvas');
        canvas.width = 16;
        canvas.height = 16;
        document.body.appendChild(canvas);
        var gl = canvas.getContext('webgl');
        function shader(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return s;
        }
        var program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            'attribute vec2 p; attribute vec4 c; varying vec4 k; void main() { k = c; gl_Position = vec4(p, 0.0, 1.0); }'));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
            'precision mediump float; varying vec4 k; void main() { gl_FragColor = k; }'));
        gl.bindAttribLocation(program, 0, 'p');
        gl.bindAttribLocation(program, 1, 'c');
        gl.linkProgram(program);
        gl.useProgram(program);
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        // The colours' buffer stays bound.
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1]),
            gl.STATIC_DRAW);
        gl.enableVertexAttribArray(1);
        gl.vertexAttribPointer(1, 4, gl.FLOAT, false, 0, 0);
        function draw() {
            gl.clearColor(0, 0, 1, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
            var out = new Uint8Array(4);
            gl.readPixels(2, 13, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
            return Array.prototype.join.call(out);
        }
        test.report('before', draw());
        var v = document.createElement('video');
        v.muted = true;
        document.body.appendChild(v);
        v.src = '/clip.mp4';
        var frames = 0;
        v.play().then(function () {
            // A few frames with the picture drawn over them.
            requestAnimationFrame(function next() {
                if (++frames < 4)
                    return requestAnimationFrame(next);
                test.report('after', draw() + ' ' + v.error);
            });
        });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("after"));
    EXPECT_EQ(m_harness.value("before"), "0,255,0,255");
    EXPECT_EQ(m_harness.value("after"), "0,255,0,255 null");
    m_harness.expectClean();
}

TEST_F(MediaPageTest, AVideoPictureDrawsIntoA2dCanvas)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = document.createElement('video');
        var c2d = document.createElement('canvas');
        c2d.width = 64;
        c2d.height = 48;
        var ctx = c2d.getContext('2d');
        ctx.drawImage(v, 0, 0);
        test.report('early', String(ctx.getImageData(2, 2, 1, 1).data[3]) + ' ' + ctx.createPattern(v, 'repeat'));
        v.addEventListener('canplay', function () {
            ctx.drawImage(v, 0, 0);
            var a = ctx.getImageData(2, 2, 1, 1).data, b = ctx.getImageData(60, 44, 1, 1).data;
            test.report('2d', [a[3], b[3], b[1] > a[1] + 40].join());
        });
        v.src = '/clip.mp4';
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("early"));
    EXPECT_EQ(m_harness.value("early"), "0 null");
    ASSERT_TRUE(m_harness.stepUntilValue("2d"));
    EXPECT_EQ(m_harness.value("2d"), "255,255,true");
    m_harness.expectClean();
}

// A video's colours follow its matrix (BT.601, BT.709, BT.2020) and range (limited, full), read
// back through a 2D canvas's drawImage and a WebGL texture within 3 levels of what headless
// Chromium reads from the same colour-bar clips (video_colours/, whose make.sh writes the clips
// with ffmpeg and keeps Chromium's answer). Six clips opened and decoded under the sanitizers take
// several seconds.
TEST_F(MediaPageTest, VideoColoursFollowTheStreamsMatrixAndRangeAsChromiumShowsThem)
{
    const std::string folder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/script/builtin/video_colours/";
    for (const char* clip :
        { "bt601-limited", "bt601-full", "bt709-limited", "bt709-full", "bt2020-limited", "bt2020-full" })
        serveFile(std::string("/") + clip + ".webm", folder + clip + ".webm", "video/webm");
    m_harness.addPage("/index.html", readFile(folder + "index.html"));
    auto chromium = platform::JsonValue::parse(readFile(folder + "chromium.json"));
    ASSERT_TRUE(chromium && chromium->isObject());
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("colours", 60));
    auto ours = platform::JsonValue::parse(m_harness.value("colours"));
    ASSERT_TRUE(ours && ours->isObject()) << m_harness.value("colours");
    ASSERT_EQ(chromium->size(), 6u);
    for (const auto& [clip, answer] : chromium->members()) {
        for (const char* path : { "canvas", "texture" }) {
            const platform::JsonValue& expected = answer[path];
            const platform::JsonValue& got = (*ours)[clip][path];
            ASSERT_TRUE(got.isArray()) << clip << " " << path << ": " << m_harness.value("colours");
            ASSERT_EQ(got.size(), expected.size()) << clip << " " << path;
            for (size_t bar = 0; bar < expected.size(); ++bar) {
                for (size_t channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(got[bar][channel].asDouble(), expected[bar][channel].asDouble(), 3)
                        << clip << " " << path << " bar " << bar << " channel " << channel;
            }
        }
    }
    m_harness.expectClean();
}

// A video's sound track plays through the audio engine while the pictures play, and stops with
// them; muted, it is silent.
TEST_F(MediaPageTest, AVideoPlaysItsSoundTrack)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = document.createElement('video');
        v.addEventListener('canplay', function () { test.report('canplay', 'yes'); });
        v.src = '/sound.mp4';
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("canplay"));
    // Mixes `seconds` of sound while the frames go on; its level after the first 10 ms (the
    // mixer applies a change within its next few milliseconds).
    auto level = [&](double seconds) {
        double sum = 0;
        size_t count = 0;
        std::vector<float> out(441 * 2);
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            runtime.advance(0.01);
            runtime.step();
            platform::AudioOutput::render(out.data(), 441);
            if (i == 0)
                continue;
            for (float sample : out)
                sum += static_cast<double>(sample) * sample;
            count += out.size();
        }
        return std::sqrt(sum / static_cast<double>(count));
    };
    EXPECT_LT(level(0.1), 0.001);
    runtime.evaluate("v.play();");
    // The first steps load the track (decoded on a worker).
    auto* video = nativeOf<NativeVideo>("v._video", nativeVideoClass());
    ASSERT_TRUE(video && video->sound());
    ASSERT_TRUE(stepUntil([&] { return video->sound()->state() == NativeAudio::StateLoaded; }));
    // Back to the start: the frames of a slow load may have played much of the clip.
    runtime.evaluate("v.currentTime = 0;");
    EXPECT_GT(level(0.3), 0.05);
    runtime.evaluate("v.muted = true;");
    EXPECT_EQ(runtime.evaluate("v.muted"), "true");
    EXPECT_LT(level(0.1), 0.001);
    // The volume (the device's media volume) applies to the track as well.
    runtime.evaluate("v.muted = false; v.volume = 0;");
    EXPECT_EQ(runtime.evaluate("v.volume"), "0");
    EXPECT_LT(level(0.1), 0.001);
    runtime.evaluate("v.volume = 0.5;");
    const double half = level(0.1);
    runtime.evaluate("v.volume = 1;");
    const double full = level(0.1);
    EXPECT_GT(full, 0.05);
    EXPECT_NEAR(half / full, 0.5, 0.05);
    runtime.evaluate("v.pause();");
    EXPECT_LT(level(0.1), 0.001);
}

// A playing video is drawn over the game's frame, as large as the screen allows with its
// aspect kept, so the presented frame (and a screenshot) shows it with the game around it.
TEST_F(MediaPageTest, APlayingVideoIsOnTheScreen)
{
    m_harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        document.body.appendChild(c);
        c.width = innerWidth * devicePixelRatio;
        c.height = innerHeight * devicePixelRatio;
        var gl = c.getContext('webgl');
        (function frame() {
            gl.clearColor(1, 0, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            requestAnimationFrame(frame);
        })();
        var v = document.createElement('video');
        v.addEventListener('canplay', function () { test.report('canplay', 'yes'); });
        v.src = '/clip.mp4';
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    runtime.layer().setCaptureEnabled(true);
    ASSERT_TRUE(m_harness.stepUntilValue("canplay"));
    runtime.step(2);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_GT(frame.width, 0);
    const uint32_t red = 0xFF0000FF;
    const int middleX = frame.width / 2;
    const int middleY = frame.height / 2;
    EXPECT_EQ(frame.pixel(middleX, middleY), red);

    runtime.evaluate("v.play();");
    runtime.advance(0.3);
    runtime.step(2);
    // The picture (a grey gradient, green-tinted) in the middle; the game's red where the
    // picture's aspect leaves room.
    const uint32_t middle = frame.pixel(middleX, middleY);
    EXPECT_NE(middle, red);
    EXPECT_EQ(middle & 0xFF, 0xFFu);
    const bool portrait = frame.height * 64 > frame.width * 48;
    EXPECT_EQ(portrait ? frame.pixel(middleX, 1) : frame.pixel(1, middleY), red);
    // Left and right (or top and bottom) edges of the picture differ: it is the picture, not a
    // flat colour.
    const uint32_t left = frame.pixel(frame.width / 8, middleY);
    const uint32_t right = frame.pixel(frame.width * 7 / 8, middleY);
    EXPECT_NE(left, right);

    // Closed, the game alone is on the screen again.
    runtime.evaluate("v.pause();");
    auto controller = std::dynamic_pointer_cast<VeskoAVPlayerViewController>(presented());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->doneButton()->tap());
    runtime.step(3);
    EXPECT_EQ(frame.pixel(middleX, middleY), red);
}

// A video of the page markup plays the file its src attribute names, and so does one whose src
// attribute a script sets, as in a browser.
TEST_F(MediaPageTest, AVideoTakesItsSourceFromItsSrcAttribute)
{
    m_harness.addPage("/index.html",
        "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
        "<video id=\"intro\" src=\"/clip.mp4\"></video><script>\n"
        R"JS(
        var intro = document.getElementById('intro');
        test.report('markup', intro.src);
        intro.addEventListener('canplay', function () {
            test.report('markup canplay', intro.videoWidth + 'x' + intro.videoHeight);
        });
        var made = document.createElement('video');
        made.addEventListener('canplay', function () { test.report('made canplay', made.src); });
        made.setAttribute('src', '/clip.mp4');
        )JS"
        "</script></body></html>");
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("markup"));
    EXPECT_EQ(m_harness.value("markup"), "/clip.mp4");
    ASSERT_TRUE(m_harness.stepUntilValue("markup canplay"));
    EXPECT_EQ(m_harness.value("markup canplay"), "64x48");
    ASSERT_TRUE(m_harness.stepUntilValue("made canplay"));
    EXPECT_EQ(m_harness.value("made canplay"), "/clip.mp4");
    m_harness.expectClean();
}

TEST_F(MediaPageTest, WhatIsNotAPlayableVideoReachesTheErrorListeners)
{
    m_harness.addPage("/index.html", page(R"JS(
        var errors = [];
        var plays = [];
        function watch(name, video) {
            video.addEventListener('error', function () {
                errors.push(name);
                test.report('errors', errors.sort().join(' '));
                // A video whose source failed cannot play: the promise says so.
                if (video.play)
                    video.play().then(function () { plays.push(name + ' resolved'); },
                        function (e) { plays.push(name + ' ' + e.name); }).then(function () {
                        test.report('plays', plays.sort().join(' '));
                    });
            });
            video.addEventListener('canplay', function () { test.report('canplay', name); });
        }
        var garbage = document.createElement('video');
        watch('garbage', garbage);
        garbage.src = '/garbage.mp4';
        var outside = new vesko_native.NativeVideo();
        watch('outside', outside);
        outside.addEventListener('playing', function () { test.report('playing', 'yes'); });
        outside.src = '/etc/hostname';
        outside.load();
        var missing = document.createElement('video');
        watch('missing', missing);
        missing.src = '/missing.mp4';
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("errors") == "garbage missing outside"; }))
        << m_harness.value("errors");
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("plays").size() > 40; })) << m_harness.value("plays");
    EXPECT_EQ(m_harness.value("plays"), "garbage NotSupportedError missing NotSupportedError");
    EXPECT_EQ(m_harness.value("canplay"), "");
    EXPECT_EQ(m_harness.value("playing"), "");
}

// Audio and video elements written in the page's markup: each loads the first <source> whose
// type the decoders read (skipping one they do not), takes loop, muted and autoplay from its
// attributes, and stays the node the page finds by id (the values are headless Chromium's).
TEST_F(MediaPageTest, MarkupMediaElementsChooseTheirSourceAndFlags)
{
    m_harness.addPage("/index.html",
        R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
        <audio id="bgm" loop preload="none" data-kind="music">
            <source src="/tone.unknown" type="audio/x-unknown">
            <source src="/tone.wav" type="audio/wav">
        </audio>
        <video id="clip" autoplay muted loop>
            <source src="/clip.ogv" type="video/ogg; codecs=theora">
            <source src="/clip.mp4" type="video/mp4">
        </video>
        <script>
        window.addEventListener('load', function () {
            var bgm = document.getElementById('bgm');
            var clip = document.getElementById('clip');
            test.report('kinds', [bgm instanceof HTMLAudioElement, clip instanceof HTMLVideoElement,
                bgm.loop, bgm.preload, bgm.getAttribute('data-kind'), bgm.parentNode === document.body,
                clip.autoplay, clip.muted, clip.loop].join(' '));
            bgm.addEventListener('canplaythrough', function () {
                test.report('bgm', bgm.duration.toFixed(1));
                bgm.play().then(function () { test.report('bgmPlaying', 'yes'); });
            });
            clip.addEventListener('playing', function () { test.report('clip', 'playing'); });
        });
        </script></body></html>)HTML");
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("kinds"));
    EXPECT_EQ(m_harness.value("kinds"), "true true true none music true true true true");
    ASSERT_TRUE(m_harness.stepUntilValue("bgm"));
    EXPECT_EQ(m_harness.value("bgm"), "0.2");
    ASSERT_TRUE(m_harness.stepUntilValue("bgmPlaying"));
    ASSERT_TRUE(m_harness.stepUntilValue("clip"));
}

// A data: URL is a source like any other: its bytes play (a sound, a video), the same URL on a
// second element is the same sound, and a URL that is no data fails with the element's "error".
TEST_F(MediaPageTest, DataUrlsPlay)
{
    m_harness.addPage("/index.html", page(R"JS(
        function dataUrl(path, type, done) {
            fetch(path).then(function (r) { return r.arrayBuffer(); }).then(function (buffer) {
                var bytes = new Uint8Array(buffer), text = '';
                for (var i = 0; i < bytes.length; i++)
                    text += String.fromCharCode(bytes[i]);
                done('data:' + type + ';base64,' + btoa(text));
            });
        }
        var results = {};
        function note(name, value) {
            results[name] = value;
            test.report(name, value);
        }
        dataUrl('/tone.wav', 'audio/wav', function (url) {
            var a = new Audio(url);
            a.addEventListener('canplaythrough', function () {
                note('sound', a.duration.toFixed(1));
                a.play().then(function () { note('played', 'yes'); });
                var b = new Audio();
                b.oncanplaythrough = function () { note('again', b.duration.toFixed(1)); };
                b.src = url;
            });
        });
        dataUrl('/clip.mp4', 'video/mp4', function (url) {
            var v = document.createElement('video');
            v.addEventListener('canplay', function () { note('video', v.videoWidth + 'x' + v.videoHeight); });
            v.src = url;
        });
        var bad = new Audio();
        bad.onerror = function () { note('bad', String(bad.error.code)); };
        bad.src = 'data:audio/wav;base64,%%%';
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("sound"));
    EXPECT_EQ(m_harness.value("sound"), "0.2");
    ASSERT_TRUE(m_harness.stepUntilValue("again"));
    EXPECT_EQ(m_harness.value("again"), "0.2");
    ASSERT_TRUE(m_harness.stepUntilValue("played"));
    ASSERT_TRUE(m_harness.stepUntilValue("video"));
    EXPECT_EQ(m_harness.value("video"), "64x48");
    ASSERT_TRUE(m_harness.stepUntilValue("bad"));
    EXPECT_EQ(m_harness.value("bad"), "4");
}

// The file of a data: URL lives as long as an element needs it: elements nobody refers to any
// more let go of theirs once collected, and an element given another source lets go of its old
// one once the new one loaded. (The run's folder goes at exit, and earlier runs' at start:
// MediaDataFileTest.)
TEST_F(MediaPageTest, DataUrlFilesGoWithTheElementsThatNeedThem)
{
    m_harness.addPage("/index.html", page(R"JS(
        // A short silent wave file whose samples are `value`, as a data: URL.
        window.wav = function (value) {
            var n = 400, bytes = new Uint8Array(44 + n), view = new DataView(bytes.buffer);
            function text(at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); }
            text(0, 'RIFF'); view.setUint32(4, 36 + n, true); text(8, 'WAVE'); text(12, 'fmt ');
            view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
            view.setUint32(24, 8000, true); view.setUint32(28, 8000, true); view.setUint16(32, 1, true);
            view.setUint16(34, 8, true); text(36, 'data'); view.setUint32(40, n, true);
            bytes.fill(value, 44);
            var s = '';
            for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
            return 'data:audio/wav;base64,' + btoa(s);
        };
        window.loaded = 0;
        (function () {
            for (var i = 0; i < 20; i++)
                new Audio(wav(100 + i)).oncanplaythrough = function () { loaded++; };
        })();
        window.kept = new Audio(wav(1));
        kept.oncanplaythrough = function () { loaded++; };
        test.report('ready', 'yes');
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("ready"));
    auto files = [] {
        int count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(mediaDataRunFolder(), error), end; !error && it != end;
             it.increment(error))
            count += it->path().filename() != "lock";
        return count;
    };
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("loaded") == "21"; })) << runtime.evaluate("loaded");
    EXPECT_EQ(files(), 21);
    ASSERT_TRUE(stepUntil([&] {
        runtime.collectGarbage();
        return files() == 1;
    })) << files()
        << " files";
    runtime.evaluate("kept.src = wav(2);");
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("loaded") == "22"; }));
    EXPECT_EQ(files(), 1);
    EXPECT_EQ(mediaDataRunBytes(), 444u);
    m_harness.expectClean();
}

// The codec libraries are opened on first use; a machine without them gives the page each
// compressed sound's and video's error event, and the runtime goes on. Wave files of plain
// samples need none of them and play.
TEST_F(MediaPageTest, WithoutTheCodecLibrariesSoundsAndVideosFailWithTheirErrorEvents)
{
    struct Restore {
        ~Restore() { platform::setLibavLibraryNamesForTesting({}); }
    } restore;
    platform::setLibavLibraryNamesForTesting({ "libavutil.so.0-none", "libswresample.so.0-none",
        "libswscale.so.0-none", "libavcodec.so.0-none", "libavformat.so.0-none" });
    m_harness.addPage("/index.html", page(R"JS(
        var errors = [];
        function watch(name, media) {
            media.addEventListener('error', function () { errors.push(name); test.report('errors', errors.sort().join(' ')); });
            media.addEventListener('canplay', function () { test.report('canplay', name); });
        }
        var sound = new Audio();
        watch('sound', sound);
        sound.src = '/sound.mp4';
        sound.play().catch(function (e) { test.report('rejected', e.name); });
        var wave = new Audio();
        watch('wave', wave);
        wave.src = '/tone.wav';
        var video = document.createElement('video');
        watch('video', video);
        video.src = '/clip.mp4';
        test.report('type', '[' + sound.canPlayType('audio/wav') + '|' + sound.canPlayType('audio/mpeg') + ']');
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("errors") == "sound video"; }))
        << m_harness.value("errors");
    ASSERT_TRUE(stepUntil([&] { return m_harness.value("canplay") == "wave"; }))
        << m_harness.value("canplay");
    EXPECT_EQ(m_harness.value("type"), "[maybe|]");
    ASSERT_TRUE(m_harness.stepUntilValue("rejected"));
    EXPECT_EQ(m_harness.value("rejected"), "NotSupportedError");
}

// The object goes away (its script object was collected) while its video is on the screen: the
// screen closes, and dismissing the controller afterwards calls into nothing.
TEST_F(MediaPageTest, DestroyingAVideoWhilePresentedClosesItsScreen)
{
    m_harness.addPage("/index.html", page(R"JS(
        var v = new vesko_native.NativeVideo();
        v.addEventListener('canplay', function () { v.play(); test.report('canplay', 'yes'); });
        v.addEventListener('ended', function () { test.report('ended', 'yes'); });
        vesko_native.loadResource('/clip.mp4', {
            onSuccess: function (url, path) { v.src = path; v.load(); }
        });
    )JS"));
    test::HeadlessRuntime& runtime = m_harness.runtime();
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("canplay"));
    auto controller = std::dynamic_pointer_cast<VeskoAVPlayerViewController>(presented());
    ASSERT_TRUE(controller);

    {
        ObjectRef<NativeVideo> video(nativeOf<NativeVideo>("v", nativeVideoClass()));
        ASSERT_TRUE(video.get());
        runtime.evaluate("v = null;");
        // What the collector's finalizer does.
        CoreObject::unbindScriptObject(video.get());
    }
    EXPECT_FALSE(presented());
    controller->viewWillDisappear(false);
    controller->dismissViewController(false);
    runtime.advance(2.0);
    runtime.step(3);
    EXPECT_EQ(m_harness.value("ended"), "");
}

} // namespace
} // namespace vesko
