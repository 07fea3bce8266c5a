#include "rt2/media/NativeAudio.h"

#include "platform/sys/FrameTrace.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/media/AudioCache.h"
#include "rt2/media/AudioEngine.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/script/bindings/media/MediaBindings.h"

namespace vesko {

namespace {

constexpr const char* kEventMethods[] = {
    "onCanplay",
    "onEnd",
    "onError",
    "onTimeUpdate",
    "onPlay",
    "onPause",
    "onStop",
    "onWaiting",
    "onSeeking",
    "onSeeked",
    "onPlaying",
    "onLoadedmetadata",
};

AudioEngine* currentEngine()
{
    MediaSystem* media = MediaSystem::current();
    return media ? media->engine() : nullptr;
}

bool engineIsPausedInPackageMode()
{
    // Asking must not make the engine: one not made yet follows the system's pause.
    MediaSystem* media = MediaSystem::current();
    if (!media || media->runMode() != RunMode::Package)
        return false;
    const AudioEngine* engine = media->madeEngine();
    return engine ? engine->isPaused() : media->isPaused();
}

} // namespace

const char* NativeAudio::eventMethod(int event)
{
    if (event < 0 || event >= static_cast<int>(std::size(kEventMethods)))
        return nullptr;
    return kEventMethods[event];
}

NativeAudio::NativeAudio() = default;

NativeAudio::~NativeAudio()
{
    destroy();
    m_callbackObject = nullptr;
}

void NativeAudio::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, nativeAudioClass(), this);
}

void NativeAudio::dropPlayer()
{
    // The player's destructor halts it and gives its source back.
    m_player.reset();
}

void NativeAudio::abort()
{
    // A play() that waits for a download (no player yet) is dropped too: the new sound starts
    // paused.
    m_playOnLoad = false;
    m_playing = false;
    if (!m_player)
        return;
    ++m_sound;
    dropPlayer();
    m_state = StateNotLoaded;
    m_duration = 0;
}

void NativeAudio::load(const std::string& src)
{
    platform::frametrace::Span span("audio-load");
    if (m_player) {
        ++m_sound;
        dropPlayer();
        m_playOnLoad = false;
        m_state = StateNotLoaded;
        m_playing = false;
    }
    m_duration = 0;
    AudioEngine* engine = currentEngine();
    if (!engine)
        return;
    m_player = engine->createPlayer(this);
    applyGain();
    m_player->setLooping(m_loop);
    m_player->setPitch(m_playbackRate);
    m_player->setPreservesPitch(m_preservesPitch);

    std::string path = src;
    MediaSystem* media = MediaSystem::current();
    if (media->runMode() == RunMode::PackageWithPage) {
        if (const auto& packaged = MediaSystem::host().packagedFilePath) {
            if (auto extracted = packaged(src))
                path = *extracted;
        }
    }
    m_player->setPath(path);
    m_player->setHalted(false);
    // Only the game's own files: anything else fails as a missing file would.
    if (!FileUtils::getInstance().isScriptPathAllowed(path)) {
        logPrint(LOG_ERROR, "Audio:load refused a path outside the game: %s", path.c_str());
        engine->rejectLoad(m_player.get());
        return;
    }
    m_player->setCache(engine->loadAudio(path, m_player.get()));
}

void NativeAudio::play()
{
    if (m_playing || engineIsPausedInPackageMode() || m_state == StateFailed)
        return;
    // As in a browser, the sound stops being paused at once and "play" follows; a sound that
    // is still loading starts when its load ends.
    m_playing = true;
    fire(EventPlay);
    if (m_state == StateLoaded && m_player) {
        startPlayer();
        return;
    }
    fire(EventWaiting);
    m_playOnLoad = true;
}

void NativeAudio::startPlayer()
{
    if (!m_player)
        return;
    m_playOnLoad = false;
    m_player->setCurrentTime(m_pendingTime);
    if (m_pendingTime > 0)
        m_pendingTime = 0;
    m_player->play(AudioPlayer::Resume::No);
    // A sound without a source ends at the next update instead.
    if (m_player->source())
        fire(EventPlaying);
}

void NativeAudio::startPlayback()
{
    if (!m_player)
        return;
    m_playing = true;
    startPlayer();
}

void NativeAudio::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_playOnLoad = false;
    if (m_player) {
        m_pendingTime = m_player->getCurrentTime();
        m_player->pause(AudioPlayer::KeepActive::No);
    } else {
        m_pendingTime = 0;
    }
    fire(EventTimeUpdate);
    fire(EventPause);
}

void NativeAudio::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_playOnLoad = false;
    if (m_player && !m_player->checkFinished())
        m_player->pause(AudioPlayer::KeepActive::No);
    fire(EventStop);
    setCurrentTime(0);
    m_pendingTime = 0;
    fire(EventCanplay);
    // As after a load: autoplay starts the sound again from the beginning.
    if (m_state == StateLoaded && m_autoplay)
        play();
}

void NativeAudio::setCurrentTime(float seconds)
{
    if (!m_player) {
        m_pendingTime = seconds;
        return;
    }
    // A later seek aborts this one, as in browsers: its events after "onSeeking" that have not
    // run yet are dropped, so handlers that seek from them run once per seek, not once per event.
    const unsigned seek = ++m_seek;
    fire(EventSeeking);
    if (m_playing)
        fireForSeek(EventWaiting, seek);
    // A paused sound resumes from the pending time, so a seek while paused moves that too.
    if (!m_player->setCurrentTime(seconds) || !m_playing)
        m_pendingTime = seconds;
    fireForSeek(EventTimeUpdate, seek);
    fireForSeek(EventSeeked, seek);
    if (m_playing && m_state == StateLoaded)
        fireForSeek(EventCanplay, seek);
}

float NativeAudio::getCurrentTime() const
{
    if (!m_player)
        return m_pendingTime;
    // A paused or not yet started sound is where it will start.
    if (!m_playing || !m_player->started())
        return m_pendingTime > 0 ? m_pendingTime : m_player->getCurrentTime();
    return m_player->getCurrentTime();
}

float NativeAudio::getDuration() const
{
    return m_duration;
}

void NativeAudio::setVolume(float volume)
{
    m_volume = volume;
    applyGain();
}

void NativeAudio::setMuted(bool muted)
{
    m_muted = muted;
    applyGain();
}

void NativeAudio::applyGain()
{
    if (m_player)
        m_player->setGain(m_muted ? 0.0f : m_volume);
}

void NativeAudio::setPlaybackRate(float rate)
{
    m_playbackRate = rate >= 0 && rate <= 16 ? rate : 1;
    if (m_player)
        m_player->setPitch(m_playbackRate);
}

void NativeAudio::setPreservesPitch(bool preserves)
{
    m_preservesPitch = preserves;
    if (m_player)
        m_player->setPreservesPitch(preserves);
}

void NativeAudio::setLoop(bool loop)
{
    m_loop = loop;
    if (m_player)
        m_player->setLooping(loop);
}

void NativeAudio::onLoadError()
{
    m_state = StateFailed;
    m_playing = false;
    m_playOnLoad = false;
    fire(EventError);
}

void NativeAudio::onSetTimeCallback(bool add)
{
    m_timeUpdateListeners += add ? 1 : -1;
}

void NativeAudio::setCallbackObject(CoreObject* handle)
{
    m_callbackObject.reset(handle);
}

void NativeAudio::destroy()
{
    // The handlers go even without a player: they hold the object's script wrapper, which would
    // otherwise keep both alive for good.
    m_callbackObject = nullptr;
    if (m_player)
        dropPlayer();
}

void NativeAudio::fire(int event)
{
    enqueue(event, 0);
}

void NativeAudio::fireForSeek(int event, unsigned seek)
{
    enqueue(event, seek);
}

void NativeAudio::enqueue(int event, unsigned seek)
{
    if (!eventMethod(event))
        return;
    if (MediaSystem* media = MediaSystem::current())
        media->queueEvent([self = ObjectRef<NativeAudio>(this), event, seek, sound = m_sound] {
            if (self->m_sound == sound && (seek == 0 || self->m_seek == seek))
                self->deliverEvent(event);
        });
}

void NativeAudio::deliverEvent(int event)
{
    const char* method = eventMethod(event);
    if (!m_callbackObject || !method)
        return;
    if (event == EventTimeUpdate && m_timeUpdateListeners < 1)
        return;
    // The handler may release the callback object (destroy): hold it for the call.
    ScriptRef<CoreObject> callback = m_callbackObject;
    CoreObject::callScriptMethod(callback.get(), ScriptValue::Undefined, method, 0, nullptr);
}

void NativeAudio::dispatchEvent(AudioPlayer* player, int event)
{
    if (!player || player != m_player.get())
        return;
    switch (event) {
    case EventTimeUpdate:
        if (m_playing)
            fire(EventTimeUpdate);
        break;
    case EventEnd:
        // A looping sound loops in its source; one that still ends here (it had no source)
        // starts again without an event.
        if (m_loop && m_playing) {
            m_pendingTime = 0;
            startPlayer();
            break;
        }
        m_playing = false;
        fire(EventTimeUpdate);
        fire(EventEnd);
        break;
    case EventCanplay:
        // Loaded before the handlers run, so a play() in "canplaythrough" starts the sound.
        m_state = StateLoaded;
        if (m_player->cache())
            m_duration = m_player->cache()->duration();
        fire(EventLoadedMetadata);
        fire(EventCanplay);
        if (m_autoplay && !m_playing)
            play();
        else if (m_playOnLoad && m_playing)
            startPlayer();
        break;
    case EventError:
        // A sound that cannot be decoded cannot play until a new load.
        m_state = StateFailed;
        m_playing = false;
        m_playOnLoad = false;
        fire(EventError);
        break;
    default:
        fire(event);
        break;
    }
}

} // namespace vesko
