#include "rt2/media/OpenALAudioEngine.h"

#include <chrono>
#include <vector>

#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/sys/FrameTrace.h"
#include "platform/sys/Thread.h"
#include "rt2/core/Log.h"
#include "rt2/core/SysFile.h"
#include "rt2/media/AudioCache.h"
#include "rt2/media/AudioPlayer.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/VeskoAudioEngineSessionHandler.h"
#include "rt2/media/webaudio/AudioGraphOutput.h"

namespace vesko {

namespace {

// The engine record and one player record, as the memory report counts them.
constexpr size_t kEngineRecordBytes = 384;
constexpr size_t kPlayerRecordBytes = 248;
// Main-thread time per frame for taking decoded sounds over.
constexpr auto kTakeOverBudget = std::chrono::microseconds(1000);
// Sounds taken over per frame at most. Each one's load result runs the page's handlers of several
// events (loadedmetadata to canplaythrough), which cost more than the takeover itself; a burst of
// sounds that finished decoding together is spread over frames rather than lengthening one.
constexpr int kTakeOversPerFrame = 2;

std::function<void()>& deviceOpenHook()
{
    static std::function<void()> hook;
    return hook;
}

void sendGlobalEvent(std::string_view command)
{
    if (const auto& send = MediaSystem::host().sendGlobalEvent)
        send(command);
}

} // namespace

OpenALAudioEngine::OpenALAudioEngine(RunMode runMode)
    : m_runMode(runMode)
    , m_workerUploadReady(m_workerUploadPromise.get_future().share())
{
    setupAudioSession();
    try {
        m_deviceThread = std::thread([this, hook = deviceOpenHook()] {
            platform::setThreadName("audio device");
            if (hook)
                hook();
            openDevice();
        });
    } catch (const std::system_error&) {
        openDevice();
    }
    m_sessionHandler = VeskoAudioEngineSessionHandler::initWithAudioEngine(this);
}

void OpenALAudioEngine::openDevice()
{
    m_device = platform::AudioOutput::openDevice();
    if (m_device) {
        m_context = platform::AudioOutput::createContext(m_device);
        if (m_context && alcMakeContextCurrent(m_context)) {
            for (int slot = 0; slot < kSourcePoolSize;) {
                alGetError();
                ALuint source = 0;
                alGenSources(1, &source);
                ALenum error = alGetError();
                if (error != AL_NO_ERROR) {
                    logPrint(LOG_ERROR, "Audio:alGenSources FAILED! error = %x.", error);
                    break;
                }
                if (source == 0) {
                    // Name 0 means "no source" to the players: keep it aside and try again.
                    m_sourceZeroSeen = true;
                    continue;
                }
                m_sourcePool[static_cast<size_t>(slot)] = PoolSlot { source, false };
                m_sourceCount = ++slot;
            }
            if (alcIsExtensionPresent(m_device, "ALC_EXT_thread_local_context")) {
                auto upload = std::make_shared<WorkerUpload>();
                upload->context = m_context;
                upload->setThreadContext = reinterpret_cast<decltype(upload->setThreadContext)>(
                    alcGetProcAddress(m_device, "alcSetThreadContext"));
                upload->getThreadContext = reinterpret_cast<decltype(upload->getThreadContext)>(
                    alcGetProcAddress(m_device, "alcGetThreadContext"));
                if (upload->setThreadContext && upload->getThreadContext) {
                    try {
                        upload->queue = std::make_unique<platform::SerialQueue>("audio upload");
                    } catch (const std::system_error&) {
                        // Without the thread the workers upload themselves.
                    }
                    m_workerUpload = std::move(upload);
                }
            }
        } else {
            if (m_context)
                alcDestroyContext(m_context);
            m_context = nullptr;
            platform::AudioOutput::closeDevice(m_device);
            m_device = nullptr;
        }
    }
    // Workers waiting to upload go on, through the context or without it.
    m_workerUploadPromise.set_value(m_workerUpload);
    m_deviceOpened.store(true, std::memory_order_release);
}

void OpenALAudioEngine::setDeviceOpenHookForTesting(std::function<void()> hook)
{
    deviceOpenHook() = std::move(hook);
}

void OpenALAudioEngine::waitForDevice() const
{
    if (m_deviceThread.joinable())
        m_deviceThread.join();
}

bool OpenALAudioEngine::deviceReady() const
{
    if (!m_deviceThread.joinable())
        return true;
    if (!m_deviceOpened.load(std::memory_order_acquire))
        return false;
    // The thread has done its work: joining it costs nothing.
    m_deviceThread.join();
    return true;
}

bool OpenALAudioEngine::settleDevice()
{
    if (m_deviceSettled)
        return true;
    if (!deviceReady())
        return false;
    m_deviceSettled = true;
    // A pause (or an interruption) that came while the device opened.
    if (m_paused && m_context) {
        alcSuspendContext(m_context);
        alcMakeContextCurrent(nullptr);
    }
    return true;
}

ALCcontext* OpenALAudioEngine::context() const
{
    waitForDevice();
    return m_context;
}

int OpenALAudioEngine::sourceCount() const
{
    waitForDevice();
    return m_sourceCount;
}

OpenALAudioEngine::~OpenALAudioEngine()
{
    waitForDevice();
    std::vector<webaudio::AudioGraphOutput*> outputs(m_graphOutputs.begin(), m_graphOutputs.end());
    for (webaudio::AudioGraphOutput* output : outputs)
        output->detach();
    m_graphOutputs.clear();
    // Players outlive the engine when their script objects do: they stop here and act as
    // players without a device afterwards.
    std::vector<AudioPlayer*> players;
    for (const AudioPlayer* player : m_players)
        players.push_back(const_cast<AudioPlayer*>(player));
    for (AudioPlayer* player : players) {
        player->releaseAll();
        player->forgetEngine();
    }
    m_players.clear();
    m_activePlayers.clear();
    m_callbackQueue.clear();
    m_decoding.clear();
    if (m_context) {
        alcMakeContextCurrent(m_context);
        alcProcessContext(m_context);
        if (m_sourceZeroSeen) {
            ALuint zero = 0;
            alDeleteSources(1, &zero);
        }
        for (int slot = 0; slot < m_sourceCount; ++slot)
            alDeleteSources(1, &m_sourcePool[static_cast<size_t>(slot)].source);
        m_caches.clear();
        // Workers still decoding upload nothing from here on (one uploading now finishes
        // first); what they uploaded before goes with the device.
        if (m_workerUpload) {
            std::lock_guard<std::mutex> lock(m_workerUpload->mutex);
            m_workerUpload->context = nullptr;
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    m_caches.clear();
    platform::AudioOutput::closeDevice(m_device);
    m_device = nullptr;
    if (m_sessionHandler)
        m_sessionHandler->destroy();
    m_sessionHandler.reset();
}

std::unique_ptr<AudioPlayer> OpenALAudioEngine::createPlayer(NativeAudio* owner)
{
    auto player = std::make_unique<AudioPlayer>(this, owner, m_nextSerial++);
    player->setPaused(m_paused);
    m_players.insert(player.get());
    return player;
}

void OpenALAudioEngine::forgetPlayer(AudioPlayer* player)
{
    m_players.erase(player);
    m_activePlayers.erase(player);
}

AudioCache* OpenALAudioEngine::loadAudio(const std::string& path, AudioPlayer* player)
{
    if (!player)
        return nullptr;
    AudioCache* cache = findCache(path);
    if (cache && cache->state() == AudioCache::StateFailed && cache->retry()) {
        // A sound that failed before (a file that was missing, an upload during an
        // interruption) is decoded again for the new load.
        m_callbackQueue.push([cache] { cache->decode(); });
    }
    if (!cache) {
        std::string fullPath
            = !path.empty() && path.front() == '/' ? path : sys_getBundleResourcePath() + "/" + path;
        auto created = std::make_unique<AudioCache>(this, std::move(fullPath));
        cache = created.get();
        m_caches.emplace(path, std::move(created));
        // Decoding starts at the next update.
        m_callbackQueue.push([cache] { cache->decode(); });
    }
    cache->addLoadWaiter(player);
    return cache;
}

void OpenALAudioEngine::rejectLoad(AudioPlayer* player)
{
    if (!player)
        return;
    uint64_t serial = player->serial();
    m_callbackQueue.push([this, player, serial] { deliver(player, serial, EventFailed); });
}

AudioCache* OpenALAudioEngine::findCache(const std::string& path) const
{
    auto found = m_caches.find(path);
    return found == m_caches.end() ? nullptr : found->second.get();
}

ALuint OpenALAudioEngine::takeSource()
{
    waitForDevice();
    for (int slot = 0; slot < m_sourceCount; ++slot) {
        PoolSlot& entry = m_sourcePool[static_cast<size_t>(slot)];
        if (!entry.inUse) {
            entry.inUse = true;
            return entry.source;
        }
    }
    return 0;
}

void OpenALAudioEngine::returnSource(ALuint source)
{
    waitForDevice();
    for (int slot = 0; slot < m_sourceCount; ++slot) {
        PoolSlot& entry = m_sourcePool[static_cast<size_t>(slot)];
        if (entry.source == source)
            entry.inUse = false;
    }
}

int OpenALAudioEngine::sourcesInUse() const
{
    waitForDevice();
    int count = 0;
    for (int slot = 0; slot < m_sourceCount; ++slot)
        count += m_sourcePool[static_cast<size_t>(slot)].inUse ? 1 : 0;
    return count;
}

void OpenALAudioEngine::deliver(AudioPlayer* player, uint64_t serial, int event)
{
    if (!hasPlayer(player) || player->serial() != serial || !player->owner())
        return;
    player->owner()->dispatchEvent(player, event);
}

void OpenALAudioEngine::update(float dt)
{
    settleDevice();
    std::vector<PendingEvent> events;
    std::vector<AudioPlayer*> active(m_activePlayers.begin(), m_activePlayers.end());
    for (AudioPlayer* player : active) {
        if (!player->checkFinished() || player->isPaused()) {
            // The flag is cleared as its event is queued: one event per 0.3 s step.
            if (player->takeTimeUpdate())
                events.push_back({ player, player->serial(), EventTimeUpdate });
        } else {
            events.push_back({ player, player->serial(), EventEnded });
            player->releaseSource();
            m_activePlayers.erase(player);
        }
    }
    // Decodes that workers finished: their load results go out with the next update, like
    // those decoded on this thread. The workers upload the samples themselves where the
    // device allows it; otherwise each takeover is an upload of up to 1 MiB here. After the
    // first, no more than the time budget allows and at most kTakeOversPerFrame a frame, so that
    // many sounds that finish together are spread over frames.
    const auto started = std::chrono::steady_clock::now();
    int taken = 0;
    {
        platform::frametrace::Span span("audio-take-over");
        std::erase_if(m_decoding, [&](AudioCache* cache) {
            if (taken == kTakeOversPerFrame
                || (taken > 0 && std::chrono::steady_clock::now() - started > kTakeOverBudget))
                return false;
            if (!cache->finishDecode())
                return false;
            ++taken;
            return true;
        });
    }
    {
        platform::frametrace::Span span("audio-callbacks");
        m_callbackQueue.runAll();
    }
    // A callback may destroy or reload any audio object: each event checks its player again.
    for (const PendingEvent& event : events)
        deliver(event.player, event.serial, event.event);
}

size_t OpenALAudioEngine::getMemoryUsage() const
{
    return kEngineRecordBytes + kPlayerRecordBytes * m_players.size();
}

void OpenALAudioEngine::wakeStreamThreads()
{
    for (const AudioPlayer* player : m_players)
        const_cast<AudioPlayer*>(player)->wakeStreamThread();
}

// ---- Session, pause and interruptions ----

void OpenALAudioEngine::setupAudioSession()
{
    auto& session = platform::AudioSession::sharedInstance();
    std::string error;
    if (!session.setCategory(platform::AudioSession::Category::Ambient, &error))
        logPrint(LOG_ERROR, "Audio:setCategory %s", error.c_str());
    if (!session.setActive(true, platform::AudioSession::Deactivation::Plain, &error))
        logPrint(LOG_ERROR, "Audio:setActive %s", error.c_str());
}

void OpenALAudioEngine::pause()
{
    if (m_paused)
        return;
    // Never waits for the device: one still opening is suspended once it is up.
    const bool deviceUp = settleDevice();
    m_paused = true;
    for (webaudio::AudioGraphOutput* output : m_graphOutputs)
        output->setDevicePaused(true);
    std::vector<AudioPlayer*> active(m_activePlayers.begin(), m_activePlayers.end());
    if (m_runMode == RunMode::Package) {
        // The package mode pauses the script objects themselves, which hear "onPause". Each is
        // looked up again: a script's pause handler may destroy other audio objects.
        std::vector<std::pair<AudioPlayer*, uint64_t>> owned;
        for (AudioPlayer* player : active) {
            if (player->owner())
                owned.emplace_back(player, player->serial());
        }
        for (const auto& [player, serial] : owned) {
            if (!hasPlayer(player) || player->serial() != serial || !player->owner())
                continue;
            m_playersPaused = true;
            player->owner()->pause();
        }
    } else {
        for (AudioPlayer* player : active)
            player->pause(AudioPlayer::KeepActive::Yes);
    }
    if (deviceUp && m_context) {
        alcSuspendContext(m_context);
        alcMakeContextCurrent(nullptr);
    }
    std::string error;
    if (!platform::AudioSession::sharedInstance().setActive(
            false, platform::AudioSession::Deactivation::NotifyOthers, &error))
        logPrint(LOG_ERROR, "Audio:setActive %s", error.c_str());
}

void OpenALAudioEngine::resume()
{
    if (!m_paused)
        return;
    const bool deviceUp = settleDevice();
    m_paused = false;
    for (webaudio::AudioGraphOutput* output : m_graphOutputs)
        output->setDevicePaused(false);
    if (deviceUp && m_context) {
        setupAudioSession();
        alcMakeContextCurrent(m_context);
        alcProcessContext(m_context);
    }
    if (m_runMode == RunMode::Package) {
        // Scripts restart their sounds themselves.
        m_playersPaused = false;
        return;
    }
    std::vector<AudioPlayer*> active(m_activePlayers.begin(), m_activePlayers.end());
    for (AudioPlayer* player : active) {
        if (player->isPaused())
            player->play(AudioPlayer::Resume::Yes);
    }
}

void OpenALAudioEngine::handleInterruption(bool began)
{
    if (began) {
        // An interruption during an application pause is ignored, and so is its end.
        if (m_paused)
            return;
        m_pausedByInterruption = true;
        pause();
        if (m_playersPaused)
            sendGlobalEvent("AudioInterruptionBegin");
        return;
    }
    if (!m_pausedByInterruption)
        return;
    m_pausedByInterruption = false;
    bool playersPaused = m_playersPaused;
    if (m_paused)
        resume();
    if (playersPaused)
        sendGlobalEvent("AudioInterruptionEnd");
    m_playersPaused = false;
}

} // namespace vesko
