/*
 * Runs the media system against a loopback audio device at 44100 Hz stereo under a script engine,
 * so tests mix the output themselves instead of hearing it. SetUp installs the loopback, a fresh
 * audio session, the media bindings and a host that records global events. startMedia then starts
 * the script engine, builds and initialises a MediaSystem and defines the script helpers. render
 * mixes the loopback in 10 ms steps, lets stream threads refill and updates the engine after each
 * step, and TearDown undoes all of it in reverse order.
 */
#include "tests/rt2/media/MediaTestBase.h"

#include <cmath>
#include <filesystem>

#include "platform/foundation/Paths.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/OpenALAudioEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/media/MediaBindings.h"
#include "tests/support/PumpUntil.h"

namespace vesko::test {

namespace {

constexpr int kRate = 44100;
// 441 frames, 10 ms at 44100 Hz, so render needs seconds × 100 steps.
constexpr size_t kStepFrames = kRate / 100;

constexpr const char* kHelpers = R"JS(
    var log = [];
    var audioEvents = ['onCanplay', 'onEnd', 'onError', 'onTimeUpdate', 'onPlay', 'onPause', 'onStop',
        'onWaiting', 'onSeeking', 'onSeeked', 'onPlaying', 'onLoadedmetadata'];
    // The two events browsers add are logged only where a test asks for them.
    var logAll = false;
    function track(name, extra) {
        var audio = new vesko_native.NativeAudio();
        var callbacks = {};
        audioEvents.forEach(function (method) {
            callbacks[method] = function () {
                if (logAll || (method !== 'onPlaying' && method !== 'onLoadedmetadata'))
                    log.push(name + ':' + method);
                if (extra && extra[method])
                    extra[method](audio);
            };
        });
        audio.setCallbackObject(callbacks);
        return audio;
    }
)JS";

} // namespace

void MediaTestBase::SetUp()
{
    // Set before any MediaSystem exists, so the engine's device opens on the loopback.
    platform::AudioOutput::useLoopback(kRate, 2);
    platform::AudioSession::sharedInstance().reset();
    addMediaBindingHook();
    MediaSystem::Host host;
    // The host captures this fixture, which is why TearDown clears it.
    host.sendGlobalEvent = [this](std::string_view command) { globalEvents.emplace_back(command); };
    MediaSystem::setHost(std::move(host));
}

void MediaTestBase::TearDown()
{
    // The reverse of startMedia: the media system goes before the script engine it was made under.
    stopMedia();
    stop();
    MediaSystem::setHost({});
    platform::AudioOutput::useSystemDevice();
}

void MediaTestBase::startMedia(RunMode mode)
{
    runMode = mode;
    start();
    m_media = std::make_unique<MediaSystem>(mode);
    ASSERT_TRUE(m_media->init());
    eval(kHelpers);
}

void MediaTestBase::stopMedia()
{
    m_media.reset();
}

std::string MediaTestBase::file(const std::string& name) const
{
    // Documents may not exist yet in the temporary home, and tests write sound files to this path.
    std::filesystem::create_directories(platform::Paths::documents());
    return platform::Paths::documents() + "/" + name;
}

OpenALAudioEngine& MediaTestBase::engine() const
{
    // Valid only after startMedia, once the media system has made its engine.
    return *static_cast<OpenALAudioEngine*>(m_media->engine());
}

void MediaTestBase::update(int frames)
{
    for (int i = 0; i < frames; ++i) {
        // Sounds load once the device is up; the tests count updates from a device that is.
        if (AudioEngine* made = m_media->madeEngine())
            static_cast<OpenALAudioEngine*>(made)->hasDevice();
        // Always a 1/60 s step, whatever time really passed.
        m_media->update(1.0f / 60);
    }
}

std::string MediaTestBase::takeLog()
{
    // Without a media system, only the log is read.
    if (m_media)
        m_media->deliverAudioEvents();
    std::string text = evalText("log.join(' ')");
    eval("log.length = 0;");
    return text;
}

AudioPlayer* MediaTestBase::playerOf(const std::string& expression)
{
    auto* audio
        = static_cast<NativeAudio*>(nativeObjectOf(context(), evalValue(expression), nativeAudioClass()));
    return audio ? audio->player() : nullptr;
}

std::vector<float> MediaTestBase::render(double seconds, const std::vector<AudioPlayer*>& streaming)
{
    std::vector<float> out;
    // 0.25 s gives 25 steps of 441 frames: 11025 frames, or 22050 floats.
    const size_t steps = static_cast<size_t>(std::lround(seconds * 100));
    std::vector<float> block(kStepFrames * 2);
    for (size_t step = 0; step < steps; ++step) {
        platform::AudioOutput::render(block.data(), kStepFrames);
        out.insert(out.end(), block.begin(), block.end());
        for (AudioPlayer* player : streaming) {
            // Read before the wake, so the pump waits for a pass made after it. A thread that has
            // exited is skipped, because it would never pass again.
            uint64_t passes = player->streamPasses();
            if (player->streamThreadExited())
                continue;
            player->wakeStreamThread();
            EXPECT_TRUE(
                pumpUntil([&] { return player->streamPasses() > passes || player->streamThreadExited(); }));
        }
        update();
    }
    return out;
}

double MediaTestBase::rms(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0;
    // to is clamped to the frames held, and an empty range returns 0 instead of dividing by zero.
    // rms(out, 441, 8000) skips the first 10 ms and averages 7559 frames over both channels.
    to = std::min(to, samples.size() / 2);
    if (to <= from)
        return 0;
    for (size_t i = from * 2; i < to * 2; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>((to - from) * 2));
}

} // namespace vesko::test
