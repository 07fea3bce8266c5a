#include "rt2/media/MediaSystem.h"

#include "rt2/media/NativeAudio.h"
#include "rt2/media/OpenALAudioEngine.h"

namespace vesko {

namespace {

MediaSystem* g_current = nullptr;

MediaSystem::Host& installedHost()
{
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
}

MediaSystem::~MediaSystem()
{
    m_audioEvents.clear();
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
    if (!m_engine)
        m_engine = std::make_unique<OpenALAudioEngine>(m_runMode);
    return m_engine != nullptr;
}

void MediaSystem::update(float dt)
{
    if (m_engine)
        m_engine->update(dt);
    deliverAudioEvents();
}

void MediaSystem::queueAudioEvent(NativeAudio* audio, int event)
{
    if (audio)
        m_audioEvents.push_back({ ObjectRef<NativeAudio>(audio), event });
}

void MediaSystem::deliverAudioEvents()
{
    std::vector<QueuedEvent> events;
    events.swap(m_audioEvents);
    for (QueuedEvent& queued : events)
        queued.audio->deliverEvent(queued.event);
}

void MediaSystem::pause()
{
    if (m_engine)
        m_engine->pause();
}

void MediaSystem::resume()
{
    if (m_engine)
        m_engine->resume();
}

} // namespace vesko
