/*
 * Plays a video file in the platform's video holder, reached through the view, and plays its sound
 * track as a separate NativeAudio that follows the video's clock. Script listeners live in one
 * ListenerList per event type. fire queues their dispatch on the current media system and holds a
 * reference, so the object lives until delivery. The playing state is mirrored into the media
 * system's watch list, which drives tick while the video plays. The sound track loads only in
 * onCanPlay, from the path that load stored, and play, pause, seek, volume and mute changes are
 * copied to it.
 */
#include "rt2/media/NativeVideo.h"

#include <cmath>

#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/VideoView.h"
#include "rt2/script/bindings/media/MediaBindings.h"

namespace vesko {

NativeVideo::NativeVideo()
    : m_view(std::make_unique<VideoView>(this))
    , m_sound(ObjectRef<NativeAudio>::adopt(new NativeAudio()))
{
}

NativeVideo::~NativeVideo()
{
    // setPlaying(false) takes the object off the media system's watch list, so no tick reaches it
    // while it is being torn down.
    setPlaying(false);
    m_canplay.clear();
    m_ended.clear();
    m_error.clear();
    m_waiting.clear();
    m_play.clear();
    m_pause.clear();
    m_playing.clear();
    m_timeupdate.clear();
    // destroy drops the sound's player even if another reference, such as one from sound(), keeps
    // the NativeAudio object alive.
    m_sound->destroy();
    m_sound = nullptr;
    m_view.reset();
}

void NativeVideo::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, nativeVideoClass(), this);
}

// An unknown type gives null, so adding or removing a listener for it does nothing.
ListenerList* NativeVideo::listFor(const std::string& type)
{
    if (type == "canplay")
        return &m_canplay;
    if (type == "ended")
        return &m_ended;
    if (type == "error")
        return &m_error;
    if (type == "waiting")
        return &m_waiting;
    if (type == "play")
        return &m_play;
    if (type == "pause")
        return &m_pause;
    if (type == "playing")
        return &m_playing;
    if (type == "timeupdate")
        return &m_timeupdate;
    return nullptr;
}

void NativeVideo::addEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->add(function, nullptr);
}

void NativeVideo::removeEventListener(const std::string& type, ScriptFunctionHandle* function)
{
    if (ListenerList* list = listFor(type))
        list->remove(function, nullptr);
}

void NativeVideo::load()
{
    VideoHolder* holder = m_view->holder();
    if (!holder)
        return;
    const std::string path = m_src.value_or("");
    // Only the game's own files. Anything else is handed on as an empty path, which the player
    // reports as a failed item, as it would a missing file.
    if (!FileUtils::getInstance().isScriptPathAllowed(path)) {
        logPrint(LOG_ERROR, "Video:load refused a path outside the game: %s", path.c_str());
        holder->load("");
        // abort drops any earlier sound track without events. Clearing m_soundPath keeps onCanPlay
        // from loading one for the refused path.
        m_sound->abort();
        m_soundPath.clear();
        return;
    }
    holder->load(path);
    // The sound track loads once the item tells whether it has one.
    m_sound->abort();
    // Kept until onCanPlay, which loads it only if the item turns out to have sound.
    m_soundPath = path;
}

void NativeVideo::fire(ListenerList NativeVideo::*list)
{
    MediaSystem* media = MediaSystem::current();
    // Without a media system the event is dropped, not delivered later.
    if (!media)
        return;
    // The member pointer picks the list at delivery, and the captured ObjectRef keeps the object
    // alive until then.
    media->queueEvent(
        [self = ObjectRef<NativeVideo>(this), list] { (self.get()->*list).dispatch(0, nullptr); });
}

void NativeVideo::setPlaying(bool playing)
{
    m_paused = !playing;
    if (MediaSystem* media = MediaSystem::current()) {
        if (playing)
            media->watchVideo(this);
        else
            media->unwatchVideo(this);
    }
}

void NativeVideo::play()
{
    if (!m_loaded)
        return;
    VideoHolder* holder = m_view->holder();
    if (!holder)
        return;
    // Read before setPlaying changes it: "play" and "playing" fire only when a paused video
    // starts. A play on a playing video only restarts the holder and the sound.
    const bool wasPaused = m_paused;
    holder->playWithX(0, 0, m_width, m_height);
    setPlaying(true);
    playSound();
    if (wasPaused) {
        // Resetting the baseline keeps tick from raising a "timeupdate" right after the start.
        m_reportedTime = getCurrentTime();
        fire(&NativeVideo::m_play);
        fire(&NativeVideo::m_playing);
    }
}

void NativeVideo::pause()
{
    if (VideoHolder* holder = m_view->holder())
        holder->pause();
    m_sound->pause();
    // The holder and the sound are paused even when already paused, but events come only on a real
    // change.
    if (m_paused)
        return;
    setPlaying(false);
    fire(&NativeVideo::m_timeupdate);
    fire(&NativeVideo::m_pause);
}

void NativeVideo::playSound()
{
    // From where the pictures are (a replay after the end starts both at 0), at the media
    // volume.
    m_sound->setVolume(getVolume());
    m_sound->setCurrentTime(getCurrentTime());
    m_sound->play();
}

void NativeVideo::tick()
{
    if (m_paused)
        return;
    float time = getCurrentTime();
    // Example: reported 1.0 and time 1.2 gives 0.2, so no event. At 1.3 the event fires and the
    // baseline becomes 1.3. A backward jump of 0.25 s or more also fires.
    if (std::abs(time - m_reportedTime) < 0.25f)
        return;
    m_reportedTime = time;
    fire(&NativeVideo::m_timeupdate);
}

void NativeVideo::setMuted(bool muted)
{
    m_muted = muted;
    m_sound->setMuted(muted);
    if (VideoHolder* holder = m_view->holder())
        holder->setMuted(muted);
}

bool NativeVideo::readPicture(std::vector<uint8_t>& rgba) const
{
    VideoHolder* holder = m_view->holder();
    return holder && m_loaded && holder->readPicture(rgba);
}

double NativeVideo::getPictureSerial() const
{
    VideoHolder* holder = m_view->holder();
    return holder && m_loaded ? static_cast<double>(holder->pictureSerial()) : 0;
}

int NativeVideo::getVideoWidth() const
{
    VideoHolder* holder = m_view->holder();
    return holder && m_loaded ? holder->videoWidth() : 0;
}

int NativeVideo::getVideoHeight() const
{
    VideoHolder* holder = m_view->holder();
    return holder && m_loaded ? holder->videoHeight() : 0;
}

float NativeVideo::getVolume() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getVolume() : 0;
}

void NativeVideo::setVolume(float volume)
{
    if (VideoHolder* holder = m_view->holder()) {
        holder->setVolume(volume);
        // The sound track plays at the media volume, as read back.
        m_sound->setVolume(holder->getVolume());
    }
}

float NativeVideo::getCurrentTime() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getCurrentTime() : 0;
}

void NativeVideo::setCurrentTime(float seconds)
{
    if (VideoHolder* holder = m_view->holder()) {
        holder->setCurrentTime(seconds);
        // The baseline and the sound take the time read back from the holder, not the requested
        // seconds, so both follow where the holder actually went.
        m_reportedTime = holder->getCurrentTime();
        m_sound->setCurrentTime(m_reportedTime);
        fire(&NativeVideo::m_timeupdate);
    }
}

float NativeVideo::getDuration() const
{
    VideoHolder* holder = m_view->holder();
    return holder ? holder->getDuration() : 0;
}

void NativeVideo::onCanPlay()
{
    // Delivered in the frame, as every media event: handlers may draw (upload the picture).
    m_loaded = true;
    VideoHolder* holder = m_view->holder();
    // The path is cleared afterwards, so a later canplay does not load the sound track again.
    if (holder && holder->hasSound() && !m_soundPath.empty())
        m_sound->load(m_soundPath);
    m_soundPath.clear();
    fire(&NativeVideo::m_canplay);
}

void NativeVideo::onEnded(bool dismissed)
{
    // Holds a reference to the object for the rest of the method.
    ObjectRef<NativeVideo> keep(this);
    VideoHolder* holder = m_view->holder();
    // A looping video starts again without an end (unless its screen was closed).
    if (m_loop && !m_paused && holder && !dismissed) {
        holder->setCurrentTime(0);
        holder->playWithX(0, 0, m_width, m_height);
        m_reportedTime = 0;
        // The sound is paused first, so playSound restarts it from 0 together with the pictures.
        m_sound->pause();
        playSound();
        return;
    }
    m_sound->pause();
    // A video already paused only gets "ended". Otherwise "timeupdate" and "pause" are queued
    // before it.
    if (!m_paused) {
        setPlaying(false);
        fire(&NativeVideo::m_timeupdate);
        fire(&NativeVideo::m_pause);
    }
    fire(&NativeVideo::m_ended);
}

void NativeVideo::onError()
{
    fire(&NativeVideo::m_error);
}

} // namespace vesko
