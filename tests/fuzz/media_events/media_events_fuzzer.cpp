// The script audio objects' event state machine, driven by a byte sequence: loads of a short
// sound, a file that is no sound and a missing one; play, pause, stop, seeks, loop, autoplay,
// volume and mute; destroys; engine updates with mixed output on the loopback device; and
// handlers that seek, play, pause, stop, load and destroy from inside their events. Events are
// queued and delivered from the run loop: no handler ever runs inside a call a script makes on
// an audio object, and one delivery runs only the events queued before it.
//
// The engine, the media system and the sound files live for the whole run; each input makes
// fresh audio objects.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/media/MediaBindings.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"
#include "tests/fuzz/FuzzWorkFolder.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/script/EngineStatics.h"

namespace {

using namespace vesko;

constexpr int kRate = 44100;
constexpr size_t kStepFrames = kRate / 100;

// A 16-bit mono WAV file of `frames` samples of a square wave.
void writeWav(const std::string& path, int64_t frames)
{
    if (!test::writeWav(path, kRate, 1, frames,
            [](int64_t frame, int) -> int16_t { return (frame / 50) % 2 ? 8000 : -8000; }))
        std::abort();
}

NativeContext* fakeOwner()
{
    static int owner;
    return reinterpret_cast<NativeContext*>(&owner);
}

// `inCall` counts the script's calls into audio objects that are running; a handler that runs
// while one is, ran synchronously from it.
constexpr const char* kSetup = R"JS(
var inCall = 0, synchronous = 0, delivered = 0, destroyedCalls = 0;
var audioEvents = ['onCanplay', 'onEnd', 'onError', 'onTimeUpdate', 'onPlay', 'onPause', 'onStop',
    'onWaiting', 'onSeeking', 'onSeeked', 'onPlaying', 'onLoadedmetadata'];
var files = [];
var audios = [null, null, null];
var reactions = '';
function call(f) { inCall++; try { f(); } finally { inCall--; } }
function act(i, code, value) {
    var a = audios[i];
    if (!a) return;
    switch (code % 14) {
    case 0: call(function () { a.load(files[value % files.length]); }); break;
    case 1: call(function () { a.play(); }); break;
    case 2: call(function () { a.pause(); }); break;
    case 3: call(function () { a.stop(); }); break;
    case 4: call(function () { a.currentTime = value / 64; }); break;
    case 5: call(function () { a.currentTime = [NaN, -1, Infinity, 1e30][value % 4]; }); break;
    case 6: call(function () { a.loop = !!(value & 1); }); break;
    case 7: call(function () { a.autoplay = !!(value & 1); }); break;
    case 8: call(function () { a.volume = value / 128; }); break;
    case 9: call(function () { a.muted = !!(value & 1); }); break;
    case 10: call(function () { a.onSetTimeCallback(!!(value & 1)); }); break;
    case 11: call(function () { a.abort(); }); break;
    case 12: call(function () { a.destroy(); }); break;
    default: call(function () { a.duration; a.currentTime; a.paused; a.buffered; }); break;
    }
}
function make(i) {
    if (audios[i]) call(function () { audios[i].destroy(); });
    var a = new vesko_native.NativeAudio();
    var callbacks = {};
    audioEvents.forEach(function (method, k) {
        callbacks[method] = function () {
            delivered++;
            if (inCall > 0) synchronous++;
            // What the handler does comes from the input: one reaction per object and event.
            var r = reactions.charCodeAt((i * audioEvents.length + k) % Math.max(1, reactions.length)) || 0;
            if (r & 0x80) act(i, r & 0x7f, r);
        };
    });
    call(function () { a.setCallbackObject(callbacks); });
    audios[i] = a;
}
)JS";

struct World {
    std::unique_ptr<AsyncTaskSystem> tasks;
    std::unique_ptr<ScriptEngine> engine;
    std::unique_ptr<MediaSystem> media;

    World()
    {
        platform::Paths::setHome(fuzz::makeWorkFolder("vesko-fuzz-media-events"));
        const std::string documents = platform::Paths::documents();
        std::filesystem::create_directories(documents);
        writeWav(documents + "/short.wav", kRate / 20);
        writeWav(documents + "/long.wav", kRate / 2);
        std::ofstream(documents + "/bad.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEdata";
        platform::AudioOutput::useLoopback(kRate, 2);
        platform::AudioSession::sharedInstance().reset();
        tasks = std::make_unique<AsyncTaskSystem>(fakeOwner());
        tasks->init();
        addMediaBindingHook();
        test::makeEngineStatics();
        engine = std::make_unique<ScriptEngine>(ScriptEngineHost {});
        engine->init();
        media = std::make_unique<MediaSystem>(RunMode::Web);
        if (!media->init())
            std::abort();
        engine->evaluateNoResult(kSetup, "fuzz://setup.js", 1);
        engine->evaluateNoResult("files = ['" + documents + "/short.wav', '" + documents + "/long.wav', '"
                + documents + "/bad.wav', '" + documents + "/missing.wav', 'https://127.0.0.1:9/x.mp3', ''];",
            "fuzz://files.js", 1);
    }
    ~World()
    {
        media.reset();
        engine->destroy();
        engine.reset();
        AsyncTaskSystem::destroyPool();
        tasks.reset();
    }

    double number(const std::string& expression)
    {
        JSStringRef script = JSStringCreateWithUTF8CString(expression.c_str());
        JSValueRef value = JSEvaluateScript(engine->context(), script, nullptr, nullptr, 0, nullptr);
        JSStringRelease(script);
        return value ? JSValueToNumber(engine->context(), value, nullptr) : -1;
    }

    // One delivery: the events queued so far, and only those.
    void deliver()
    {
        const double before = number("delivered");
        media->deliverAudioEvents();
        // Every event of up to three objects runs once at most per call that queued it; a
        // handler's own events wait for the next delivery, so one delivery stays small.
        VESKO_FUZZ_CHECK(number("delivered") - before <= 4096);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    fuzz::FuzzInput input(data, size);

    // The handlers' reactions, then the driver's steps.
    std::string reactions;
    for (char c : input.take(input.byte() % 40))
        reactions += "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 15]) + "0123456789abcdef"[c & 15];
    world.engine->evaluateNoResult(
        "reactions = '" + reactions + "'; make(0); make(1); make(2);", "fuzz://start.js", 1);

    std::vector<float> block(kStepFrames * 2);
    for (int step = 0; step < 48 && input.remaining() > 0; ++step) {
        const uint8_t op = input.byte();
        const uint8_t value = input.byte();
        const int target = op % 3;
        switch ((op / 3) % 5) {
        case 0:
        case 1:
            world.engine->evaluateNoResult("act(" + std::to_string(target) + ", " + std::to_string(value % 14)
                    + ", " + std::to_string(input.byte()) + ");",
                "fuzz://step.js", 1);
            break;
        case 2:
            // A frame: the engine's update delivers what was queued before it.
            world.media->update(1.0f / 60);
            break;
        case 3:
            // Output mixed on the loopback device: sounds move on, and end.
            for (int i = 0; i <= value % 8; ++i)
                platform::AudioOutput::render(block.data(), kStepFrames);
            world.media->update(1.0f / 60);
            break;
        default:
            if (value & 1)
                world.engine->evaluateNoResult("make(" + std::to_string(target) + ");", "fuzz://make.js", 1);
            else
                world.deliver();
            break;
        }
        VESKO_FUZZ_CHECK(world.number("synchronous") == 0);
    }
    world.engine->evaluateNoResult(
        "for (var i = 0; i < 3; i++) { (function (a) { call(function () { a.destroy(); }); })(audios[i]); "
        "audios[i] = null; }",
        "fuzz://end.js", 1);
    world.deliver();
    VESKO_FUZZ_CHECK(world.number("synchronous") == 0);
    return 0;
}
