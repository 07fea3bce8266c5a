#include <JavaScriptCore/JavaScript.h>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

// A long offline render runs beside the page, as in a browser: the page's timers tick and its
// frames go on while the context renders (and another render finishes meanwhile), also while
// a render with a script processor goes on in quanta on the page's thread; a page that goes
// away mid-render ends cleanly (the render thread stops at its next block).
TEST_F(WebAudioPageTest, OfflineRenderRunsBesideThePageAndEndsWithIt)
{
    m_harness.addPage("/index.html", page(R"JS(
        var offline = new OfflineAudioContext(1, 8000 * 600, 8000);
        var tone = offline.createOscillator();
        tone.connect(offline.destination);
        tone.start();
        // One whose script processor calls the page renders on the page's thread, in quanta.
        var scripted = new OfflineAudioContext(1, 8000 * 600, 8000);
        var processor = scripted.createScriptProcessor(256, 1, 1);
        processor.onaudioprocess = function (e) { e.outputBuffer.getChannelData(0).fill(0.5); };
        processor.connect(scripted.destination);
        scripted.startRendering();
        var ticks = 0, frames = 0;
        requestAnimationFrame(function frame() { frames++; requestAnimationFrame(frame); });
        var timer = setInterval(function () {
            ticks++;
            if (ticks === 3) {
                test.report('ticked', [offline.state, offline.currentTime < 600, scripted.state,
                    scripted.currentTime < 600, frames > 0].join(' '));
                clearInterval(timer);
            }
        }, 0);
        offline.startRendering().then(function () { test.report('rendered', ticks >= 3 ? 'after' : 'before'); });
        // A short render beside it, of more channels than the graph renders: each its own array.
        var three = new OfflineAudioContext(3, 256, 8000);
        var constant = three.createConstantSource();
        constant.connect(three.destination);
        constant.start();
        three.startRendering().then(function (buffer) {
            buffer.getChannelData(2)[0] = 5;
            test.report('three', [buffer.numberOfChannels, buffer.length, buffer.getChannelData(0)[255],
                buffer.getChannelData(1)[0], buffer.getChannelData(2)[0]].join(' '));
        });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("three"));
    EXPECT_EQ(m_harness.value("three"), "3 256 1 1 5");
    ASSERT_TRUE(m_harness.stepUntilValue("ticked"));
    EXPECT_EQ(m_harness.value("ticked"), "running true running true true");
    EXPECT_EQ(m_harness.value("rendered"), "");
    m_harness.expectClean();
}

// Script processors, worklets, constant sources and offline suspensions answer as headless
// Chromium does: the page is Chromium's own test page, its lines compared with what Chromium
// printed. Known differences are replaced in the expected text before the comparison.
TEST_F(WebAudioPageTest, ScriptNodesAnswerAsChromium)
{
    const std::string dir = std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/";
    std::string source;
    std::string expected;
    ASSERT_TRUE(platform::readWholeFile(dir + "webaudio_script_nodes_chromium.html", source));
    ASSERT_TRUE(platform::readWholeFile(dir + "webaudio_script_nodes_chromium.txt", expected));
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    const std::pair<const char*, const char*> differences[] = {
        // A ramp runs from its previous event (at 0 here) as the Web Audio standard has it;
        // Chromium starts it where the source starts (128).
        { "128=0.25000 200=0.39063 256=0.50000 511=0.99805",
            "128=0.43750 200=0.54297 256=0.62500 511=0.99854" },
        // Chromium's "processorerror" events read "error" as their type.
        { "worklet errors: constructor error | thrower error true",
            "worklet errors: constructor processorerror | thrower processorerror true" },
    };
    for (const auto& [chromium, ours] : differences) {
        size_t at = expected.find(chromium);
        ASSERT_NE(at, std::string::npos) << chromium;
        expected.replace(at, std::string_view(chromium).size(), ours);
    }
    source += R"HTML(<script src="/test/assert.js"></script><script>
(function wait() {
  if (!window.outDone)
    return setTimeout(wait, 10);
  test.report('lines', out.join('\n'));
})();
</script>)HTML";
    m_harness.addPage("/index.html", source);
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("lines", 60));
    std::istringstream ours(m_harness.value("lines"));
    std::istringstream theirs(expected);
    std::string mine;
    std::string chromium;
    while (std::getline(theirs, chromium)) {
        std::getline(ours, mine);
        EXPECT_EQ(mine, chromium);
    }
    EXPECT_FALSE(std::getline(ours, mine)) << "more lines than Chromium's: " << mine;
    m_harness.expectClean();
}

// A compiled game's sound: a script processor without inputs whose handler writes a tone, heard
// one buffer after the handler ran; while the page's thread does not answer (no frames), the
// device hears silence, and the tone again once it answers.
TEST_F(WebAudioPageTest, ScriptProcessorIsHeardAndFallsSilentWhileThePageIsLate)
{
    m_harness.addPage("/index.html", page(R"JS(
        var ctx = new AudioContext();
        var node = ctx.createScriptProcessor(4096, 0, 2);
        var phase = 0;
        var calls = 0;
        node.onaudioprocess = function (e) {
            calls++;
            var left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
            for (var i = 0; i < left.length; i++) {
                left[i] = 0.5 * Math.sin(phase);
                right[i] = 0.25 * Math.sin(phase);
                phase += 2 * Math.PI * 440 / ctx.sampleRate;
            }
        };
        node.connect(ctx.destination);
        test.report('size', String(node.bufferSize));
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("size"));
    webaudio::ScriptAudioGraph* graph = graphOf("ctx._graph");
    ASSERT_NE(graph, nullptr);
    const size_t kHalf = 22050; // half a second, mixed per step
    // A page frame after every queued buffer: the handler answers well within its buffer.
    std::vector<float> out(kHalf * 2);
    for (size_t at = 0; at < kHalf; at += 512) {
        platform::AudioOutput::render(out.data() + at * 2, std::min<size_t>(512, kHalf - at));
        graph->refillOutput();
        m_harness.stepFrame();
    }
    EXPECT_NEAR(rms(out, 0, kHalf / 2, kHalf), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(rms(out, 1, kHalf / 2, kHalf), 0.25 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(pitch(out, 0, kHalf / 2, kHalf, 44100), 440, 4);

    // No frames: what was answered plays out, then silence.
    std::vector<float> late(kHalf * 2);
    for (size_t at = 0; at < kHalf; at += 512) {
        platform::AudioOutput::render(late.data() + at * 2, std::min<size_t>(512, kHalf - at));
        graph->refillOutput();
    }
    EXPECT_LT(rms(late, 0, kHalf / 2, kHalf), 1e-4);
    // The page answers again.
    for (size_t at = 0; at < kHalf; at += 512) {
        platform::AudioOutput::render(out.data() + at * 2, std::min<size_t>(512, kHalf - at));
        graph->refillOutput();
        m_harness.stepFrame();
    }
    EXPECT_NEAR(rms(out, 0, kHalf / 2, kHalf), 0.5 / std::sqrt(2.0), 0.01);
    m_harness.expectClean();
}

constexpr const char* kToneWorklet = R"JS(
class Tone extends AudioWorkletProcessor {
    static get parameterDescriptors() { return [{ name: 'frequency', defaultValue: 440, minValue: 20, maxValue: 4000 }]; }
    constructor(options) {
        super();
        this.phase = 0;
        this.level = options.processorOptions.level;
        this.port.onmessage = (e) => {
            if (e.data === 'where')
                this.port.postMessage([typeof window, typeof AudioWorkletGlobalScope, sampleRate, currentFrame > 0].join(' '));
            else
                this.level = e.data.level;
        };
    }
    process(inputs, outputs, parameters) {
        var out = outputs[0];
        for (var i = 0; i < out[0].length; i++) {
            var f = parameters.frequency.length > 1 ? parameters.frequency[i] : parameters.frequency[0];
            this.phase += 2 * Math.PI * f / sampleRate;
            for (var c = 0; c < out.length; c++)
                out[c][i] = this.level * Math.sin(this.phase);
        }
        return true;
    }
}
registerProcessor('tone', Tone);
registerProcessor('spins', class extends AudioWorkletProcessor {
    process() { for (;;) {} }
});
registerProcessor('hoards', class extends AudioWorkletProcessor {
    constructor() { super(); this.kept = []; }
    process() { for (;;) this.kept.push(new Array(1024).fill(1)); }
});
registerProcessor('throws', class extends AudioWorkletProcessor {
    process() { throw new RangeError('out of tune'); }
});
)JS";

// An audio worklet in a real-time context: its processor runs in a scope of its own on the audio
// thread, takes options, params and port messages, and is heard at its pitch and level.
TEST_F(WebAudioPageTest, WorkletProcessorPlaysOnTheAudioThreadAndTalksThroughItsPort)
{
    m_harness.addPage("/tone.js", kToneWorklet);
    m_harness.addPage("/index.html", page(R"JS(
        var ctx = new AudioContext();
        var node;
        ctx.audioWorklet.addModule('/tone.js').then(function () {
            node = new AudioWorkletNode(ctx, 'tone', { outputChannelCount: [2], processorOptions: { level: 0.5 },
                parameterData: { frequency: 660 } });
            node.connect(ctx.destination);
            node.port.onmessage = function (e) { test.report('scope', e.data); };
            test.report('loaded', node.parameters.get('frequency').value + ' ' + (typeof AudioWorkletProcessor));
        }, function (e) { test.report('loaded', e.name + ' ' + e.message); });
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("loaded"));
    EXPECT_EQ(m_harness.value("loaded"), "660 undefined");
    webaudio::ScriptAudioGraph* graph = graphOf("ctx._graph");
    ASSERT_NE(graph, nullptr);
    std::vector<float> out = mix(*graph, 44100 / 2);
    EXPECT_NEAR(rms(out, 0, 11025, 22050), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(rms(out, 1, 11025, 22050), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(pitch(out, 0, 11025, 22050, 44100), 660, 6);

    m_harness.runtime().evaluate("node.port.postMessage('where'); node.port.postMessage({ level: 0.25 }); "
                                 "node.parameters.get('frequency').value = 220;");
    out = mix(*graph, 44100 / 2);
    EXPECT_NEAR(rms(out, 0, 11025, 22050), 0.25 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(pitch(out, 0, 11025, 22050, 44100), 220, 6);
    ASSERT_TRUE(m_harness.stepUntilValue("scope"));
    EXPECT_EQ(m_harness.value("scope"), "undefined function 44100 true");
    m_harness.expectClean();
}

// Processors that never return, allocate without end or throw are cut off: each node reports
// "processorerror" and falls silent, the others play on, and so does the page. A module that
// never finishes does not load (about 5 s: the module's two seconds of time limit and the
// processors' quarter seconds, on the audio thread's clock).
TEST_F(WebAudioPageTest, RunawayProcessorsAreStoppedAndSilenced)
{
    m_harness.addPage("/tone.js", kToneWorklet);
    m_harness.addPage("/forever.js", "for (;;) {}");
    m_harness.addPage("/index.html", page(R"JS(
        var ctx = new AudioContext();
        var errors = [];
        ctx.audioWorklet.addModule('/tone.js').then(function () {
            ['spins', 'hoards', 'throws'].forEach(function (name) {
                var node = new AudioWorkletNode(ctx, name);
                node.onprocessorerror = function (e) {
                    errors.push(name);
                    if (errors.length === 3)
                        test.report('errors', errors.sort().join(' ') + ' ' + (e instanceof ErrorEvent));
                };
                node.connect(ctx.destination);
            });
            var tone = new AudioWorkletNode(ctx, 'tone', { processorOptions: { level: 0.5 } });
            tone.connect(ctx.destination);
            return ctx.audioWorklet.addModule('/forever.js');
        }).then(function () { test.report('forever', 'loaded'); }, function (e) { test.report('forever', e.name); });
        test.report('started', ctx.state);
    )JS"));
    m_harness.run("/index.html", 0);
    ASSERT_TRUE(m_harness.stepUntilValue("started"));
    webaudio::ScriptAudioGraph* graph = graphOf("ctx._graph");
    ASSERT_NE(graph, nullptr);
    std::vector<float> out;
    for (int i = 0; i < 40 && !m_harness.values().count("errors"); ++i)
        out = mix(*graph, 4096);
    ASSERT_TRUE(m_harness.stepUntilValue("errors"));
    EXPECT_EQ(m_harness.value("errors"), "hoards spins throws true");
    ASSERT_TRUE(m_harness.stepUntilValue("forever", 20));
    EXPECT_EQ(m_harness.value("forever"), "AbortError");
    // The tone plays on alone (mono, upmixed to both sides).
    out = mix(*graph, 44100 / 4);
    EXPECT_NEAR(rms(out, 0, 4410, 11025), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(pitch(out, 1, 4410, 11025, 44100), 440, 10);
    m_harness.expectClean();
}

} // namespace
} // namespace vesko
