/*
 * Implements the session as a singleton whose fields are read and written under one mutex, plus a
 * lock-free media volume. A failure injected through failNextSetCategory or failNextSetActive is
 * used up by the next matching setter. That setter then returns false and leaves the state
 * unchanged. Interruption and route notifications go through the default notification centre with
 * the session as their object.
 */
#include "platform/media/AudioSession.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"

namespace platform {

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(Category category, std::string* error)
{
    std::lock_guard lock(m_mutex);
    // The failure is cleared as it is reported, so a retry succeeds, and the category stays as it
    // was.
    if (m_categoryFailure) {
        if (error)
            *error = *m_categoryFailure;
        m_categoryFailure.reset();
        return false;
    }
    m_category = category;
    return true;
}

bool AudioSession::setActive(bool active, Deactivation option, std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (m_activeFailure) {
        if (error)
            *error = *m_activeFailure;
        m_activeFailure.reset();
        return false;
    }
    m_active = active;
    // Only a deactivation updates notifiedOthers; activating keeps the last deactivation's choice.
    if (!active)
        m_notifiedOthers = option == Deactivation::NotifyOthers;
    return true;
}

AudioSession::Category AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

bool AudioSession::notifiedOthers() const
{
    std::lock_guard lock(m_mutex);
    return m_notifiedOthers;
}

std::string AudioSession::currentRoute() const
{
    std::lock_guard lock(m_mutex);
    return m_route;
}

void AudioSession::beginInterruption()
{
    postInterruption(static_cast<int>(InterruptionType::Began));
}

void AudioSession::endInterruption()
{
    postInterruption(static_cast<int>(InterruptionType::Ended));
}

void AudioSession::postInterruption(int type)
{
    JsonValue info = JsonValue::object();
    info.set(interruptionTypeKey, type);
    NotificationCenter::defaultCenter().post(interruptionNotification, this, std::move(info));
}

void AudioSession::changeRoute(std::string route)
{
    {
        std::lock_guard lock(m_mutex);
        // Stored, and the lock released, before posting, so an observer that reads currentRoute()
        // during the post sees the new name and does not wait on the mutex.
        m_route = route;
    }
    JsonValue info = JsonValue::object();
    // The member copy above is taken first because `route` is moved into the notification here.
    info.set(routeKey, std::move(route));
    NotificationCenter::defaultCenter().post(routeChangeNotification, this, std::move(info));
}

void AudioSession::failNextSetCategory(std::string description)
{
    std::lock_guard lock(m_mutex);
    m_categoryFailure = std::move(description);
}

void AudioSession::failNextSetActive(std::string description)
{
    std::lock_guard lock(m_mutex);
    m_activeFailure = std::move(description);
}

void AudioSession::reset()
{
    std::lock_guard lock(m_mutex);
    m_category = Category::SoloAmbient;
    m_active = false;
    m_notifiedOthers = false;
    m_route = "Speaker";
    m_categoryFailure.reset();
    m_activeFailure.reset();
}

namespace {

std::atomic<float>& mediaVolume()
{
    // Atomic and outside the session's mutex, so get and set need no lock on any thread.
    static std::atomic<float> volume { 1.0f };
    return volume;
}

} // namespace

float MediaVolume::get()
{
    return mediaVolume().load();
}

void MediaVolume::set(float volume)
{
    if (std::isnan(volume))
        volume = 0;
    // For example, set(1.7) stores 1, set(-0.2) stores 0 and set(NaN) stores 0.
    mediaVolume().store(std::fmin(std::fmax(volume, 0.0f), 1.0f));
}

} // namespace platform
