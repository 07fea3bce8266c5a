/*
 * Wraps a platform player for one video and reports its state to a vesko::VideoView.
 * initWithVideoView registers the holder in a process-wide weak list and builds its full-screen
 * controller. setFilePath creates or swaps the item and its observers, playWithX presents the
 * controller and plays, and destroy tears both down. Observers reach the holder through weak
 * captures. m_isItemPlayEnd records an end or a dismissal, so the next play starts from 0 and a
 * dismissal after the end is not reported.
 */
#include "rt2/iOS/VideoViewHolder.h"

#include <cmath>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/views/View.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"

// ---- VeskoAVPlayerViewController ----

std::shared_ptr<VeskoAVPlayerViewController> VeskoAVPlayerViewController::initWidthVideoViewHolder(
    const std::shared_ptr<VideoViewHolder>& holder)
{
    auto controller = std::make_shared<VeskoAVPlayerViewController>();
    controller->m_videoViewHolder = holder;
    return controller;
}

void VeskoAVPlayerViewController::viewWillDisappear(bool animated)
{
    platform::PlayerViewController::viewWillDisappear(animated);
    // The view can disappear without the controller being dismissed, and that case is not
    // reported.
    if (!isBeingDismissed())
        return;
    // The weak reference lets the controller outlive its holder without calling into a destroyed
    // one.
    if (auto holder = m_videoViewHolder.lock())
        holder->onControlDismissing();
}

// ---- VideoViewHolder ----

namespace {

// Every holder made, for the screen's overlay to find the one that shows.
std::vector<std::weak_ptr<VideoViewHolder>>& allHolders()
{
    static std::vector<std::weak_ptr<VideoViewHolder>> holders;
    return holders;
}

} // namespace

std::shared_ptr<VideoViewHolder> VideoViewHolder::showing()
{
    auto& holders = allHolders();
    // Expired entries are pruned on each lookup, the only place entries leave the list.
    std::erase_if(holders, [](const std::weak_ptr<VideoViewHolder>& weak) { return weak.expired(); });
    // Scanning from the back returns the most recently created holder that matches.
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
        auto holder = it->lock();
        if (holder && holder->m_videoView && holder->m_avPlayerItem
            && holder->m_avPlayerItem->status() == platform::PlayerItem::Status::ReadyToPlay
            && holder->m_avPlayerViewControler->presentingViewController())
            return holder;
    }
    return nullptr;
}

uint64_t VideoViewHolder::pictureSerial() const
{
    return m_avPlayerItem ? m_avPlayerItem->pictureSerial() : 0;
}

std::shared_ptr<VideoViewHolder> VideoViewHolder::initWithVideoView(vesko::VideoView* videoView)
{
    // The private constructor makes every holder come through here and be registered; a shared_ptr
    // has to exist before the controller is built, because the controller keeps a weak reference
    // to it.
    auto holder = std::shared_ptr<VideoViewHolder>(new VideoViewHolder());
    allHolders().push_back(holder);
    holder->m_videoView = videoView;
    holder->m_isItemPlayEnd = false;
    holder->m_avPlayerViewControler = VeskoAVPlayerViewController::initWidthVideoViewHolder(holder);
    return holder;
}

VideoViewHolder::~VideoViewHolder()
{
    removeObs();
}

void VideoViewHolder::load(const std::string& path)
{
    setFilePath(path);
}

void VideoViewHolder::setFilePath(const std::string& path)
{
    // Observers are removed while m_avPlayerItem still points at the old item, since removeObs
    // uses that item to drop its status observer.
    removeObs();
    m_avPlayerItem = platform::PlayerItem::withPath(path);
    addObs();
    // A later load swaps the item into the existing player; only the first load builds the player
    // and sets up the controller.
    if (m_avPlayer) {
        m_avPlayer->replaceCurrentItem(m_avPlayerItem);
        return;
    }
    m_avPlayer = platform::Player::withItem(m_avPlayerItem);
    m_avPlayer->setAllowsExternalPlayback(false);
    m_avPlayerViewControler->setPlayer(m_avPlayer);
    m_avPlayerViewControler->setShowsPlaybackControls(true);
    m_avPlayerViewControler->setUpdatesNowPlayingInfoCenter(false);
    m_avPlayerViewControler->setVideoGravity(platform::VideoGravity::ResizeAspect);
    // The controller's view and its direct subviews get clear backgrounds, and the view is
    // inserted at index 0 of the runtime's root view, sized to its bounds.
    auto view = m_avPlayerViewControler->view();
    view->setBackgroundColor(platform::Color::clear());
    for (const auto& subview : view->subviews())
        subview->setBackgroundColor(platform::Color::clear());
    if (auto runtimePlayer = VeskoNativePlayer_ios::existingInstance()) {
        if (const auto& rootView = runtimePlayer->rootView()) {
            view->setBounds(rootView->bounds());
            rootView->insertSubviewAt(view, 0);
        }
    }
}

void VideoViewHolder::addObs()
{
    if (!m_avPlayerItem)
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VideoViewHolder> weak = weak_from_this();
    // Weak captures keep the notification centre from holding the holder alive, and passing the
    // item as sender limits each observer to that item.
    m_endToken = center.addObserver(
        platform::PlayerItem::didPlayToEndTimeNotification,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->onVideoEnded();
        },
        m_avPlayerItem.get());
    m_failToken = center.addObserver(
        platform::PlayerItem::failedToPlayToEndTimeNotification,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->onPlayStateChanged();
        },
        m_avPlayerItem.get());
    // The raw item pointer lets a status report from an item that has since been replaced be
    // ignored.
    platform::PlayerItem* item = m_avPlayerItem.get();
    m_statusToken = m_avPlayerItem->addStatusObserver([weak, item](platform::PlayerItem::Status status) {
        auto self = weak.lock();
        if (!self || self->m_avPlayerItem.get() != item)
            return;
        if (status == platform::PlayerItem::Status::ReadyToPlay)
            self->onVideoCanPlay();
        else if (status == platform::PlayerItem::Status::Failed)
            self->onPlayStateChanged();
    });
}

void VideoViewHolder::removeObs()
{
    if (!m_avPlayerItem)
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_endToken);
    center.removeObserver(m_failToken);
    m_avPlayerItem->removeStatusObserver(m_statusToken);
    m_endToken = m_failToken = m_statusToken = 0;
}

void VideoViewHolder::onVideoCanPlay()
{
    if (m_videoView)
        m_videoView->onVideoCanPlay();
}

void VideoViewHolder::onVideoEnded()
{
    // An end reported while no player exists is dropped.
    if (!m_avPlayer)
        return;
    m_isItemPlayEnd = true;
    if (m_videoView)
        m_videoView->onVideoEnded();
}

void VideoViewHolder::onControlDismissing()
{
    // A dismissal after the end, or a second dismissal, reports nothing, since the flag is already
    // set.
    if (m_isItemPlayEnd || !m_avPlayer)
        return;
    m_isItemPlayEnd = true;
    if (m_videoView)
        m_videoView->onVideoDismissed();
}

void VideoViewHolder::onPlayStateChanged()
{
    if (m_avPlayer && m_videoView)
        m_videoView->onVideoError();
}

void VideoViewHolder::playWithX(int, int, int, int)
{
    if (!m_avPlayer)
        return;
    // After an end or a dismissal, the player seeks back to 0 so that play starts over.
    if (m_isItemPlayEnd) {
        m_avPlayer->seek(0);
        m_isItemPlayEnd = false;
    }
    auto runtimePlayer = VeskoNativePlayer_ios::existingInstance();
    auto presenter = runtimePlayer ? runtimePlayer->getViewController() : nullptr;
    // The controller is presented only when a presenter exists and it is not already presented;
    // either way, play is called.
    if (presenter && m_avPlayerViewControler->presentingViewController() == nullptr) {
        m_avPlayerViewControler->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
        presenter->presentViewController(m_avPlayerViewControler, true);
    }
    m_avPlayer->play();
}

void VideoViewHolder::pause()
{
    if (m_avPlayer)
        m_avPlayer->pause();
}

void VideoViewHolder::close()
{
    pause();
}

float VideoViewHolder::getDuration() const
{
    return m_avPlayerItem ? static_cast<float>(m_avPlayerItem->duration()) : 0;
}

void VideoViewHolder::setCurrentTime(float seconds)
{
    if (!m_avPlayer)
        return;
    // A time on a 1/1000 s scale, as the platform's player takes it.
    double milliseconds = std::floor(static_cast<double>(seconds) * 1000.0);
    m_avPlayer->seek(milliseconds / 1000.0);
}

float VideoViewHolder::getCurrentTime() const
{
    return m_avPlayer ? static_cast<float>(m_avPlayer->currentTime()) : 0;
}

void VideoViewHolder::setVolume(float volume)
{
    // The volume is a process-wide media volume, so every holder reads and writes the same value.
    platform::MediaVolume::set(volume);
}

float VideoViewHolder::getVolume() const
{
    return platform::MediaVolume::get();
}

int VideoViewHolder::videoWidth() const
{
    return m_avPlayerItem ? m_avPlayerItem->width() : 0;
}

int VideoViewHolder::videoHeight() const
{
    return m_avPlayerItem ? m_avPlayerItem->height() : 0;
}

bool VideoViewHolder::hasSound() const
{
    return m_avPlayerItem && m_avPlayerItem->hasSound();
}

bool VideoViewHolder::readPicture(std::vector<uint8_t>& rgba)
{
    return m_avPlayerItem && m_avPlayerItem->readPicture(rgba);
}

void VideoViewHolder::setMuted(bool muted)
{
    m_muted = muted;
}

void VideoViewHolder::destroy()
{
    // The video object is going away: nothing may call its view from now on, and a screen
    // still showing is closed.
    m_videoView = nullptr;
    // The holder may outlive this call; a report that still reaches it through a weak capture
    // finds m_videoView null and calls no view.
    pause();
    if (m_avPlayerViewControler->presentingViewController())
        m_avPlayerViewControler->dismissViewController(false);
    if (auto view = m_avPlayerViewControler->viewIfLoaded())
        view->removeFromSuperview();
    removeObs();
}
