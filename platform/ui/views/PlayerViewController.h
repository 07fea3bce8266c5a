#pragma once

#include <memory>

#include "platform/ui/views/ViewController.h"

namespace platform {

class Button;

// How a player's picture fills its view.
enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// The platform's full-screen video controller: shows a player's picture with playback controls
// (a Done button that dismisses the controller and a play/pause button). The player is anything
// that plays and pauses; the media stand-in's player is one. Nothing is rasterised.
class PlayerViewController : public ViewController {
public:
    // What the controls drive.
    class Playback {
    public:
        virtual ~Playback() = default;
        virtual void play() = 0;
        virtual void pause() = 0;
        virtual bool isPlaying() const = 0;
    };

    PlayerViewController() = default;

    void setPlayer(std::shared_ptr<Playback> player) { m_player = std::move(player); }
    const std::shared_ptr<Playback>& player() const { return m_player; }

    bool showsPlaybackControls() const { return m_showsPlaybackControls; }
    void setShowsPlaybackControls(bool shows);
    bool updatesNowPlayingInfoCenter() const { return m_updatesNowPlayingInfoCenter; }
    void setUpdatesNowPlayingInfoCenter(bool updates) { m_updatesNowPlayingInfoCenter = updates; }
    VideoGravity videoGravity() const { return m_videoGravity; }
    void setVideoGravity(VideoGravity gravity) { m_videoGravity = gravity; }

    // The controls (their titles are "Done" and "Play" or "Pause"); null before the view loads.
    std::shared_ptr<Button> doneButton() const { return m_doneButton; }
    std::shared_ptr<Button> playPauseButton() const { return m_playPauseButton; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Dismissing the controller stops its player, as the platform's controller does.
    void viewWillDisappear(bool animated) override;

protected:
    // True inside viewWillDisappear when the controller is leaving because it is dismissed
    // (not because it is covered by another presentation).
    bool isBeingDismissed() const;

private:
    void updateControls();

    std::shared_ptr<Playback> m_player;
    std::shared_ptr<Button> m_doneButton;
    std::shared_ptr<Button> m_playPauseButton;
    bool m_showsPlaybackControls { true };
    bool m_updatesNowPlayingInfoCenter { true };
    VideoGravity m_videoGravity { VideoGravity::ResizeAspect };
};

} // namespace platform
