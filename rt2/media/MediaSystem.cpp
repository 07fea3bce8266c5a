/*
 * Holds the current media system, the installed host and the queue of media events. The audio
 * engine is made on first request and inherits the system's pause flag. Each update runs the
 * engine, ticks the watched videos, then delivers the events queued before delivery began.
 */
#include "rt2/media/MediaSystem.h"

#include <algorithm>

#include "platform/sys/FrameTrace.h"
#include "rt2/media/MediaDataFile.h"
#include "rt2/media/NativeVideo.h"
#include "rt2/media/OpenALAudioEngine.h"

namespace vesko {

namespace {

// Set by every constructor; only the destructor of the system it points at clears it.
MediaSystem* g_current = nullptr;

MediaSystem::Host& installedHost()
{
    // A function-local static, so a host can be installed before any system exists.
    static MediaSystem::Host host;
    return host;
}

} // namespace

void MediaSystem::setHost(Host host)
{
    installedHost() = std::move(host);
}

const MediaSystem::Host& MediaSystem::host()
{
    return installedHost();
}

MediaSystem::MediaSystem(RunMode runMode)
    : m_runMode(runMode)
{
    g_current = this;
    // What earlier runs' data: URLs left behind.
    sweepMediaData();
}

MediaSystem::~MediaSystem()
{
    m_audioEvents.clear();
    m_videos.clear();
    // The engine goes first: its players may still call into the system while they stop.
    m_engine.reset();
    if (g_current == this)
        g_current = nullptr;
}

MediaSystem* MediaSystem::current()
{
    return g_current;
}

bool MediaSystem::init()
{
    return true;
}

AudioEngine* MediaSystem::engine()
{
    if (!m_engine) {
        platform::frametrace::Span span("audio-engine-made");
        m_engine = std::make_unique<OpenALAudioEngine>(m_runMode);
        // A device opened while the system is paused stays paused until resume().
        if (m_paused)
            m_engine->pause();
    }
    return m_engine.get();
}

void MediaSystem::update(float dt)
{
    if (m_engine)
        m_engine->update(dt);
    // Iterates a copy because a tick may unwatch videos and change m_videos.
    std::vector<NativeVideo*> videos = m_videos;
    for (NativeVideo* video : videos) {
        // A video's handler may stop (and free) another one.
        if (std::find(m_videos.begin(), m_videos.end(), video) != m_videos.end())
            video->tick();
    }
    deliverAudioEvents();
}

void MediaSystem::queueEvent(std::function<void()> deliver)
{
    // Empty functions are dropped, so delivery never calls an empty std::function.
    if (deliver)
        m_audioEvents.push_back(std::move(deliver));
}

void MediaSystem::deliverAudioEvents()
{
    platform::frametrace::Span span("media-events");
    std::vector<std::function<void()>> events;
    // Swapping first leaves events queued by these handlers for the next update.
    events.swap(m_audioEvents);
    for (auto& deliver : events)
        deliver();
}

void MediaSystem::watchVideo(NativeVideo* video)
{
    // Duplicates are ignored, so each video ticks at most once per update.
    if (std::find(m_videos.begin(), m_videos.end(), video) == m_videos.end())
        m_videos.push_back(video);
}

void MediaSystem::unwatchVideo(NativeVideo* video)
{
    std::erase(m_videos, video);
}

void MediaSystem::pause()
{
    // Stored even without an engine, so engine() can pause one made later.
    m_paused = true;
    if (m_engine)
        m_engine->pause();
}

void MediaSystem::resume()
{
    m_paused = false;
    if (m_engine)
        m_engine->resume();
}

} // namespace vesko
