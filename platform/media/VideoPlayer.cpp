/*
 * Opens each item's decoder on a worker queue and hands it back on the main run loop, where the
 * item copies the stream's duration, size and sound flag and tells its observers it is ready or
 * failed. A player's clock is its base item time plus the run-loop time since the clock started. A
 * repeating main-loop timer decodes up to that time on each tick, and stopping the clock folds the
 * elapsed time back into the base. The player learns that its item became ready through a status
 * observer it registers when the item is set.
 */
#include "platform/media/VideoPlayer.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/media/VideoDecoder.h"

namespace platform {

namespace {

// How often the player's clock decodes while playing (seconds).
constexpr double kTickInterval = 1.0 / 30.0;

// One queue shared by every item, so files open one after another and off the main thread.
SerialQueue& openingQueue()
{
    static SerialQueue queue("platform.video.open");
    return queue;
}

} // namespace

// ---- PlayerItem ----

std::shared_ptr<PlayerItem> PlayerItem::withPath(std::string path)
{
    auto item = std::shared_ptr<PlayerItem>(new PlayerItem(std::move(path)));
    item->startOpening();
    return item;
}

PlayerItem::PlayerItem(std::string path)
    : m_path(std::move(path))
{
}

PlayerItem::~PlayerItem() = default;

void PlayerItem::startOpening()
{
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    std::string path = m_path;
    openingQueue().post([weak, path] {
        // The decoder sits behind a shared pointer so the posted lambdas stay copyable while the
        // main side can still move it out; a failed open leaves it empty, which the main side
        // reads as Failed.
        auto decoder = std::make_shared<std::unique_ptr<VideoDecoder>>(std::make_unique<VideoDecoder>());
        if (!(*decoder)->open(path))
            decoder->reset();
        RunLoop::main().post([weak, decoder] {
            // If the item was released while opening, the result is dropped along with the
            // decoder.
            auto item = weak.lock();
            if (!item)
                return;
            if (!*decoder) {
                item->setStatus(Status::Failed);
                return;
            }
            item->m_duration = (*decoder)->duration();
            item->m_width = (*decoder)->width();
            item->m_height = (*decoder)->height();
            item->m_hasSound = (*decoder)->hasSound();
            item->m_decodedFrames = (*decoder)->decoded();
            item->m_decoder = std::move(*decoder);
            item->setStatus(Status::ReadyToPlay);
        });
    });
}

void PlayerItem::setStatus(Status status)
{
    m_status = status;
    // Holds the item alive while observers run, since one of them may drop the last other
    // reference to it.
    auto keep = shared_from_this();
    // An observer may remove itself or others while being told.
    std::vector<uint64_t> tokens;
    for (const auto& [token, observer] : m_observers)
        tokens.push_back(token);
    for (uint64_t token : tokens) {
        auto found = m_observers.find(token);
        if (found == m_observers.end())
            continue;
        // A copy, so an observer that removes itself does not destroy the callable while it runs.
        StatusObserver observer = found->second;
        observer(status);
    }
}

uint64_t PlayerItem::addStatusObserver(StatusObserver observer)
{
    uint64_t token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void PlayerItem::removeStatusObserver(uint64_t token)
{
    m_observers.erase(token);
}

bool PlayerItem::decodeUntil(double seconds)
{
    if (!m_decoder)
        return false;
    bool ok = m_decoder->decodeUntil(seconds);
    m_decodedFrames = m_decoder->decoded();
    return ok;
}

bool PlayerItem::seekDecoder(double seconds)
{
    // The picture at the new position is there at once, not at the next tick.
    return m_decoder && m_decoder->seek(seconds) && m_decoder->decodeUntil(seconds);
}

bool PlayerItem::readPicture(std::vector<uint8_t>& rgba)
{
    if (!m_decoder || m_status != Status::ReadyToPlay || m_width <= 0 || m_height <= 0)
        return false;
    // What the screen and a texture can take; a larger picture is not converted.
    if (static_cast<int64_t>(m_width) * m_height > kMaxPicturePixels)
        return false;
    // For example, 1920 × 1080 needs 8,294,400 bytes; the pixel cap above keeps this at or below
    // 67,108,864.
    rgba.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
    return m_decoder->readPicture(rgba.data());
}

uint64_t PlayerItem::pictureSerial() const
{
    return m_decoder ? m_decoder->pictureSerial() : 0;
}

// ---- Player ----

std::shared_ptr<Player> Player::withItem(std::shared_ptr<PlayerItem> item)
{
    auto player = std::shared_ptr<Player>(new Player());
    player->replaceCurrentItem(std::move(item));
    return player;
}

Player::~Player()
{
    stopClock();
    if (m_item && m_statusToken)
        m_item->removeStatusObserver(m_statusToken);
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    stopClock();
    if (m_item && m_statusToken)
        m_item->removeStatusObserver(m_statusToken);
    m_statusToken = 0;
    m_item = std::move(item);
    m_base = 0;
    if (!m_item)
        return;
    std::weak_ptr<Player> weak = weak_from_this();
    m_statusToken = m_item->addStatusObserver([weak](PlayerItem::Status status) {
        auto player = weak.lock();
        if (player && status == PlayerItem::Status::ReadyToPlay && player->m_rate > 0)
            player->startClock();
    });
    // An item that is already ready starts the clock here; otherwise the observer above starts it
    // on ReadyToPlay.
    if (m_rate > 0)
        startClock();
}

void Player::play()
{
    m_rate = 1;
    startClock();
}

void Player::pause()
{
    m_rate = 0;
    stopClock();
}

double Player::currentTime() const
{
    if (!m_timer)
        return m_base;
    double duration = m_item ? m_item->duration() : 0;
    // Clamped so that a late tick reads exactly the end: base 9.5 plus 0.7 s elapsed with duration
    // 10 gives 10.
    return std::min(duration, m_base + (RunLoop::main().now() - m_clockStart));
}

void Player::seek(double seconds)
{
    double duration = m_item ? m_item->duration() : 0;
    m_base = std::clamp(seconds, 0.0, duration);
    // Restarting the clock's origin with the base makes a running clock count on from the new
    // position.
    m_clockStart = RunLoop::main().now();
    if (m_item)
        m_item->seekDecoder(m_base);
}

void Player::startClock()
{
    if (m_timer || !m_item || m_item->status() != PlayerItem::Status::ReadyToPlay)
        return;
    m_clockStart = RunLoop::main().now();
    std::weak_ptr<Player> weak = weak_from_this();
    m_timer = RunLoop::main().addTimer(kTickInterval, true, [weak] {
        if (auto player = weak.lock())
            player->tick();
    });
}

void Player::stopClock()
{
    if (!m_timer)
        return;
    // This must come before clearing the timer, because currentTime only adds the elapsed time
    // while m_timer is set.
    m_base = currentTime();
    RunLoop::main().cancelTimer(m_timer);
    m_timer = 0;
}

void Player::tick()
{
    // Holds the player alive while it posts notifications, since an observer may release it.
    auto keep = shared_from_this();
    std::shared_ptr<PlayerItem> item = m_item;
    if (!item)
        return;
    double time = currentTime();
    if (!item->decodeUntil(time)) {
        pause();
        NotificationCenter::defaultCenter().post(PlayerItem::failedToPlayToEndTimeNotification, item.get());
        return;
    }
    if (time >= item->duration()) {
        pause();
        // Pausing stores the clamped time; setting the base here makes a later play or currentTime
        // start from the end.
        m_base = item->duration();
        NotificationCenter::defaultCenter().post(PlayerItem::didPlayToEndTimeNotification, item.get());
    }
}

} // namespace platform
