#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/views/PlayerViewController.h"
#include "rt2/media/VideoView.h"

namespace platform {
class Player;
class PlayerItem;
} // namespace platform

class VideoViewHolder;

// The full-screen player controller of a video; it tells its holder when the user dismisses it.
class VeskoAVPlayerViewController : public platform::PlayerViewController {
public:
    static std::shared_ptr<VeskoAVPlayerViewController> initWidthVideoViewHolder(
        const std::shared_ptr<VideoViewHolder>& holder);

    void viewWillDisappear(bool animated) override;

private:
    std::weak_ptr<VideoViewHolder> m_videoViewHolder;
};

// Owns a video's platform player, its current item and the full-screen controller, and reports
// the item's state (ready, ended, failed, dismissed) to its video view. Main thread.
class VideoViewHolder : public vesko::VideoHolder, public std::enable_shared_from_this<VideoViewHolder> {
public:
    static std::shared_ptr<VideoViewHolder> initWithVideoView(vesko::VideoView* videoView);
    ~VideoViewHolder() override;

    // vesko::VideoHolder
    void load(const std::string& path) override;
    void playWithX(int x, int y, int width, int height) override;
    void pause() override;
    void close() override;
    float getDuration() const override;
    void setCurrentTime(float seconds) override;
    float getCurrentTime() const override;
    void setVolume(float volume) override;
    float getVolume() const override;
    int videoWidth() const override;
    int videoHeight() const override;
    void setMuted(bool muted) override;
    bool hasSound() const override;
    bool readPicture(std::vector<uint8_t>& rgba) override;
    void destroy() override;

    void setFilePath(const std::string& path);
    void onVideoCanPlay();
    void onVideoEnded();
    void onControlDismissing();
    void onPlayStateChanged();

    // The holder whose full-screen player is showing a ready item (the last presented of
    // them), or null.
    static std::shared_ptr<VideoViewHolder> showing();
    // Changes with every picture of the current item.
    uint64_t pictureSerial() const override;
    const platform::PlayerItem* currentItem() const { return m_avPlayerItem.get(); }

    const std::shared_ptr<platform::Player>& player() const { return m_avPlayer; }
    const std::shared_ptr<VeskoAVPlayerViewController>& controller() const { return m_avPlayerViewControler; }

private:
    VideoViewHolder() = default;
    void addObs();
    void removeObs();

    vesko::VideoView* m_videoView { nullptr };
    std::shared_ptr<platform::PlayerItem> m_avPlayerItem;
    std::shared_ptr<platform::Player> m_avPlayer;
    std::shared_ptr<VeskoAVPlayerViewController> m_avPlayerViewControler;
    bool m_isItemPlayEnd { false };
    bool m_muted { false };
    uint64_t m_endToken { 0 };
    uint64_t m_failToken { 0 };
    uint64_t m_statusToken { 0 };
};
