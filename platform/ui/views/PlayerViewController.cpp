/*
 * Builds the full-screen player's view with a Done button at the top left and a play/pause button
 * centred near the bottom, and keeps both buttons in step with the player and the show-controls
 * flag. `loadView` creates the buttons and wires their taps. The setter, a play/pause tap, the
 * view loading and the view about to appear all end in `updateControls`. On dismissal
 * `viewWillDisappear` pauses the player.
 */
#include "platform/ui/views/PlayerViewController.h"

#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/View.h"

namespace platform {

void PlayerViewController::setShowsPlaybackControls(bool shows)
{
    m_showsPlaybackControls = shows;
    // Before the view loads both buttons are null, so this only records the flag and `loadView`
    // applies it later.
    updateControls();
}

void PlayerViewController::loadView()
{
    Rect bounds = Screen::main().bounds();
    auto view = std::make_shared<View>(bounds);
    m_doneButton = std::make_shared<Button>(Rect(8, 8, 64, 44), ButtonType::System);
    m_doneButton->setTitle("Done");
    // The closure holds the controller weakly: the controller keeps the button, so a strong
    // capture would make a cycle. `shared_from_this` needs the controller to be owned by a shared
    // pointer when the view loads.
    std::weak_ptr<ViewController> weakSelf = std::static_pointer_cast<ViewController>(shared_from_this());
    m_doneButton->setTapAction([weakSelf] {
        if (auto self = weakSelf.lock())
            self->dismissViewController(true);
    });
    // Centred horizontally and 60 points above the bottom: on bounds of 390x844 the button sits at
    // (163, 784).
    m_playPauseButton = std::make_shared<Button>(
        Rect(bounds.size.width / 2 - 32, bounds.size.height - 60, 64, 44), ButtonType::System);
    m_playPauseButton->setTapAction([this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
        updateControls();
    });
    view->addSubview(m_doneButton);
    view->addSubview(m_playPauseButton);
    setView(view);
    updateControls();
}

void PlayerViewController::viewWillAppear(bool animated)
{
    updateControls();
}

void PlayerViewController::viewWillDisappear(bool animated)
{
    if (isBeingDismissed() && m_player)
        m_player->pause();
}

bool PlayerViewController::isBeingDismissed() const
{
    auto presenter = presentingViewController();
    // After dismissal the presenter no longer names this controller as its presented one; when
    // another presentation covers it, it still does, so this answers false.
    return presenter && presenter->presentedViewController().get() != this;
}

void PlayerViewController::updateControls()
{
    if (m_doneButton)
        m_doneButton->setHidden(!m_showsPlaybackControls);
    if (m_playPauseButton) {
        m_playPauseButton->setHidden(!m_showsPlaybackControls);
        // With no player the title reads Play.
        m_playPauseButton->setTitle(m_player && m_player->isPlaying() ? "Pause" : "Play");
    }
}

} // namespace platform
