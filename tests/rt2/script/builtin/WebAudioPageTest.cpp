#include <JavaScriptCore/JavaScript.h>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/media/webaudio/ScriptAudioGraph.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/media/WebAudioBindings.h"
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

double rms(const std::vector<float>& frames, int channel, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(frames[i * 2 + static_cast<size_t>(channel)])
            * frames[i * 2 + static_cast<size_t>(channel)];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Rising zero crossings per second of a channel.
double pitch(const std::vector<float>& frames, int channel, size_t from, size_t to, double rate)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (frames[(i - 1) * 2 + static_cast<size_t>(channel)] < 0
            && frames[i * 2 + static_cast<size_t>(channel)] >= 0)
            ++crossings;
    }
    return crossings * rate / static_cast<double>(to - from);
}

// Web Audio as games use it, in a whole runtime on a loopback device that the test mixes.
class WebAudioPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::AudioOutput::useLoopback(44100, 2);
        platform::AudioSession::sharedInstance().reset();
        // One second of the 440 Hz tone at half scale, at 22.05 kHz: decoding resamples it.
        std::string path = m_files.path() + "/tone.wav";
        ASSERT_TRUE(test::writeWav(path, 22050, 1, 22050, [](int64_t frame, int) {
            return static_cast<int16_t>(
                16000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame) / 22050));
        }));
        std::string bytes;
        platform::readWholeFile(path, bytes);
        m_harness.server().routes().Get(
            "/tone.wav", [bytes](const httplib::Request&, httplib::Response& response) {
                response.set_content(bytes, "audio/wav");
            });
    }
    void TearDown() override { platform::AudioOutput::useSystemDevice(); }

    webaudio::ScriptAudioGraph* graphOf(const std::string& expression)
    {
        JSGlobalContextRef context = m_harness.runtime().context()->scriptEngine()->context();
        JSStringRef code = JSStringCreateWithUTF8CString(expression.c_str());
        JSValueRef value = JSEvaluateScript(context, code, nullptr, nullptr, 0, nullptr);
        JSStringRelease(code);
        return static_cast<webaudio::ScriptAudioGraph*>(
            nativeObjectOf(context, value, nativeAudioGraphClass()));
    }

    // Mixes `frames` frames of the device in steps of one queued buffer, the graph's thread
    // refilling after each, with a page frame every few steps.
    std::vector<float> mix(webaudio::ScriptAudioGraph& graph, size_t frames)
    {
        std::vector<float> out(frames * 2);
        for (size_t at = 0; at < frames; at += 512) {
            size_t count = std::min<size_t>(512, frames - at);
            platform::AudioOutput::render(out.data() + at * 2, count);
            graph.refillOutput();
            if ((at / 512) % 4 == 0)
                m_harness.stepFrame();
        }
        return out;
    }

    test::TempHome m_files;
    test::PageHarness m_harness;
};

TEST_F(WebAudioPageTest, DecodedLoopThroughGainAndPannerIsHeardAtItsPitchAndLevel)
{
    m_harness.addPage("/index.html", page(R"JS(
        var order = [];
        var Context = window.AudioContext || window.webkitAudioContext;
        var ctx = new Context();
        ctx.onstatechange = function () { order.push('state:' + ctx.state); };
        fetch('/tone.wav').then(function (r) { return r.arrayBuffer(); }).then(function (data) {
            return ctx.decodeAudioData(data, function () { order.push('callback'); });
        }).then(function (buffer) {
            order.push('promise');
            test.report('buffer', [buffer.sampleRate, buffer.numberOfChannels, buffer.length,
                buffer.duration.toFixed(3)].join(' '));
            var music = ctx.createBufferSource();
            music.buffer = buffer;
            music.loop = true;
            var gain = ctx.createGain();
            gain.gain.value = 0.5;
            var pan = ctx.createStereoPanner();
            pan.pan.value = 1;
            music.connect(gain).connect(pan).connect(ctx.destination);
            music.start();
            // A short effect, heard to its end.
            var effect = ctx.createBufferSource();
            effect.buffer = buffer;
            effect.connect(ctx.destination);
            effect.onended = function () {
                order.push('ended');
                test.report('order', order.join(' '));
            };
            effect.start(0, 0.9);
            test.report('started', ctx.state);
        });
        ctx.decodeAudioData(new ArrayBuffer(16)).catch(function (e) { test.report('garbage', e.name); });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("started"));
    EXPECT_EQ(m_harness.value("started"), "running");
    EXPECT_EQ(m_harness.value("buffer"), "44100 1 44100 1.000");
    ASSERT_TRUE(m_harness.stepUntilValue("garbage"));
    EXPECT_EQ(m_harness.value("garbage"), "EncodingError");
    webaudio::ScriptAudioGraph* graph = graphOf("ctx._graph");
    ASSERT_NE(graph, nullptr);

    std::vector<float> out = mix(*graph, 44100);
    ASSERT_TRUE(m_harness.stepUntilValue("order"));
    EXPECT_EQ(m_harness.value("order"), "state:running callback promise ended");
    // The last half second: only the music, on the right at half its level.
    const double level = 16000.0 / 32768 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(out, 1, 22050, 44100), level, level * 0.02);
    EXPECT_LT(rms(out, 0, 22050, 44100), 1e-3);
    EXPECT_NEAR(pitch(out, 1, 22050, 44100, 44100), 440, 4);
    m_harness.expectClean();
}

// An <audio> element given to createMediaElementSource is heard only through the graph: at the
// level of the gain node after it (the element's own output is silent), following its volume,
// and silent after its pause.
TEST_F(WebAudioPageTest, MediaElementSourceRoutesTheElementThroughTheGraph)
{
    m_harness.addPage("/index.html", page(R"JS(
        var ctx = new AudioContext();
        var a = new Audio('/tone.wav');
        a.loop = true;
        var source = ctx.createMediaElementSource(a);
        var gain = ctx.createGain();
        gain.gain.value = 0.5;
        source.connect(gain).connect(ctx.destination);
        a.addEventListener('canplaythrough', function () {
            a.play().then(function () { test.report('playing', String(source.mediaElement === a)); });
        });
        a.volume = 0.5;
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("playing"));
    EXPECT_EQ(m_harness.value("playing"), "true");
    webaudio::ScriptAudioGraph* graph = graphOf("ctx._graph");
    ASSERT_NE(graph, nullptr);
    // The element's file decodes for the graph meanwhile; the last half second is the loop.
    std::vector<float> out = mix(*graph, 44100 * 3 / 2);
    const double level = 16000.0 / 32768 * 0.5 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(out, 0, 44100, 44100 * 3 / 2), level, level * 0.05);
    EXPECT_NEAR(rms(out, 1, 44100, 44100 * 3 / 2), level, level * 0.05);
    EXPECT_NEAR(pitch(out, 0, 44100, 44100 * 3 / 2, 44100), 440, 4);

    m_harness.runtime().evaluate("a.pause()");
    out = mix(*graph, 44100 / 2);
    EXPECT_LT(rms(out, 0, 44100 / 4, 44100 / 2), 1e-3);
    m_harness.expectClean();
}

// The expected texts are what headless Chromium reports for the same script (errors, the
// rendered ramp's samples, the state after rendering; and EncodingError for the garbage decode
// above).
TEST_F(WebAudioPageTest, OfflineRenderingAndScriptErrors)
{
    m_harness.addPage("/index.html", page(R"JS(
        var results = [];
        function expectThrow(name, f) {
            try { f(); results.push('none'); } catch (e) { results.push(e.name); }
        }
        var offline = new OfflineAudioContext(1, 4410, 44100);
        var ones = offline.createBuffer(1, 4410, 44100);
        ones.getChannelData(0).fill(1);
        var source = offline.createBufferSource();
        source.buffer = ones;
        var gain = new GainNode(offline, { gain: 0 });
        gain.gain.setValueAtTime(0, 0);
        gain.gain.linearRampToValueAtTime(1, 0.05);
        source.connect(gain);
        gain.connect(offline.destination);
        source.start();
        expectThrow('InvalidStateError', function () { source.start(); });
        expectThrow('RangeError', function () { gain.gain.exponentialRampToValueAtTime(0, 1); });
        expectThrow('TypeError', function () { gain.gain.setValueAtTime(NaN, 1); });
        expectThrow('IndexSizeError', function () { ones.getChannelData(3); });
        expectThrow('NotSupportedError', function () { offline.createBuffer(0, 10, 44100); });
        expectThrow('IndexSizeError', function () { offline.createAnalyser().fftSize = 100; });
        expectThrow('InvalidStateError', function () { offline.createBufferSource().stop(); });
        test.report('errors', results.join(' '));
        offline.startRendering().then(function (rendered) {
            var data = rendered.getChannelData(0);
            test.report('rendered', [rendered.length, data[0], data[1102].toFixed(4), data[2205], data[4409],
                offline.state].join(' '));
        });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("rendered"));
    EXPECT_EQ(m_harness.value("errors"),
        "InvalidStateError RangeError TypeError IndexSizeError NotSupportedError IndexSizeError "
        "InvalidStateError");
    EXPECT_EQ(m_harness.value("rendered"), "4410 0 0.4998 1 1 closed");
    m_harness.expectClean();
}

} // namespace
} // namespace vesko
