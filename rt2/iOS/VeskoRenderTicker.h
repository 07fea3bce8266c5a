#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class DisplayLink;
}

class VeskoNativePlayer_ios;

// The runtime's frame clock: a display link on the main run loop that, on each tick, asks
// the player to reload the game (when a reload was requested) or to run one frame. No frame
// runs while the application is inactive. The ticker refers to its player weakly, so that the
// display link never keeps a torn-down player alive. Main thread only.
class VeskoRenderTicker {
public:
    VeskoRenderTicker();
    ~VeskoRenderTicker();
    VeskoRenderTicker(const VeskoRenderTicker&) = delete;
    VeskoRenderTicker& operator=(const VeskoRenderTicker&) = delete;

    // Stores the player, stops a running display link and starts a new one.
    void startMainLoop(const std::shared_ptr<VeskoNativePlayer_ios>& player);
    void startMainLoopInner();
    void stopMainLoop();
    // Restarts the display link at the integer part of seconds x 60 refreshes per tick
    // (at least 1).
    void setAnimationInterval(double seconds);
    // One display refresh.
    void doCaller();

    bool isRunning() const { return m_displayLink != nullptr; }
    int interval() const { return m_interval; }
    bool isAppActive() const { return m_isAppActive; }

private:
    std::shared_ptr<platform::DisplayLink> m_displayLink;
    int m_interval { 1 };
    bool m_isAppActive { false };
    std::weak_ptr<VeskoNativePlayer_ios> m_player;
    platform::ObserverToken m_activeObserver { 0 };
    platform::ObserverToken m_inactiveObserver { 0 };
};
