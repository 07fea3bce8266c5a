#include "rt2/media/NativeAudio.h"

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
};

AudioEngine* currentEngine()
{
    MediaSystem* media = MediaSystem::current();
    return media ? media->engine() : nullptr;
}

bool engineIsPausedInPackageMode()
{
    MediaSystem* media = MediaSystem::current();
    return media && media->engine() && media->engine()->isPaused() && media->runMode() == RunMode::Package;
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

void NativeAudio::load(const std::string& src)
{
    if (m_player) {
        dropPlayer();
        m_playOnLoad = false;
        m_state = StateNotLoaded;
        m_playing = false;
    }
    AudioEngine* engine = currentEngine();
    if (!engine)
        return;
    m_player = engine->createPlayer(this);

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
    if (m_state == StateLoaded && m_player) {
        AudioPlayer* player = m_player.get();
        fire(EventPlay);
        // The handler may have destroyed, reloaded or played this object's sound itself.
        if (m_player.get() != player || m_state != StateLoaded || m_playing)
            return;
        m_playing = true;
        m_player->setCurrentTime(m_pendingTime);
        if (m_pendingTime > 0)
            m_pendingTime = 0;
        if (m_volume >= 0)
            m_player->setGain(m_volume);
        m_player->play(AudioPlayer::Resume::No);
        return;
    }
    fire(EventWaiting);
    m_playOnLoad = true;
}

void NativeAudio::startPlayback()
{
    if (m_playing || !m_player)
        return;
    m_playing = true;
    m_player->setCurrentTime(m_pendingTime);
    m_player->play(AudioPlayer::Resume::No);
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
    ObjectRef<NativeAudio> keep(this);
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
    ObjectRef<NativeAudio> keep(this);
    fire(EventSeeking);
    if (m_playing)
        fire(EventWaiting);
    if (!m_player)
        return;
    // A paused sound resumes from the pending time, so a seek while paused moves that too.
    if (!m_player->setCurrentTime(seconds) || !m_playing)
        m_pendingTime = seconds;
    fire(EventSeeked);
    if (m_playing && m_state == StateLoaded)
        fire(EventCanplay);
}

float NativeAudio::getCurrentTime() const
{
    return m_player ? m_player->getCurrentTime() : 0;
}

float NativeAudio::getDuration() const
{
    if (!m_player || !m_player->cache())
        return 0;
    return m_player->cache()->duration();
}

float NativeAudio::getVolume() const
{
    return m_player ? m_player->gain() : 1.0f;
}

void NativeAudio::setVolume(float volume)
{
    if (m_player)
        m_player->setGain(volume);
    else
        m_volume = volume;
}

void NativeAudio::onLoadError()
{
    m_state = StateFailed;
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
    if (!m_player)
        return;
    m_callbackObject = nullptr;
    dropPlayer();
}

void NativeAudio::fire(int event)
{
    const char* method = eventMethod(event);
    if (!m_callbackObject || !method)
        return;
    // The handler may release the callback object (destroy): hold it for the call.
    ScriptRef<CoreObject> callback = m_callbackObject;
    CoreObject::callScriptMethod(callback.get(), ScriptValue::Undefined, method, 0, nullptr);
}

void NativeAudio::dispatchEvent(AudioPlayer* player, int event)
{
    if (!player || player != m_player.get())
        return;
    ObjectRef<NativeAudio> keep(this);
    switch (event) {
    case EventTimeUpdate:
        if (m_timeUpdateListeners >= 1 && m_playing)
            fire(EventTimeUpdate);
        break;
    case EventEnd:
        m_playing = false;
        fire(EventEnd);
        if (m_loop && m_player)
            startPlayback();
        break;
    default:
        fire(event);
        if (event == EventCanplay) {
            m_state = StateLoaded;
            if (m_autoplay)
                play();
            else if (m_playOnLoad)
                startPlayback();
        }
        break;
    }
}

} // namespace vesko
