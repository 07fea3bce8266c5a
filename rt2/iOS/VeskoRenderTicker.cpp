/*
 * Runs the runtime's frames from a main-run-loop display link. startMainLoop keeps the player
 * weakly and recreates the link, setAnimationInterval rebuilds the link at a new refresh count,
 * and each tick goes through doCaller. Two notification observers, registered in the constructor
 * and removed in the destructor, keep the activity flag that doCaller checks.
 */
#include "rt2/iOS/VeskoRenderTicker.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"

VeskoRenderTicker::VeskoRenderTicker()
    : m_isAppActive(platform::Application::shared().isActive())
{
    // The flag starts from the current application state and is then kept by these observers;
    // their lambdas capture this, so the destructor has to remove them.
    auto& center = platform::NotificationCenter::defaultCenter();
    m_activeObserver = center.addObserver(platform::Application::didBecomeActiveNotification,
        [this](const platform::Notification&) { m_isAppActive = true; });
    m_inactiveObserver = center.addObserver(platform::Application::willResignActiveNotification,
        [this](const platform::Notification&) { m_isAppActive = false; });
}

VeskoRenderTicker::~VeskoRenderTicker()
{
    stopMainLoop();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_activeObserver);
    center.removeObserver(m_inactiveObserver);
}

void VeskoRenderTicker::startMainLoop(const std::shared_ptr<VeskoNativePlayer_ios>& player)
{
    m_player = player;
    // Stopping first makes a repeated start replace the old link instead of adding a second one.
    stopMainLoop();
    startMainLoopInner();
}

void VeskoRenderTicker::startMainLoopInner()
{
    // The run loop keeps only a weak reference to the link; this object owns it.
    m_displayLink = platform::RunLoop::main().addDisplayLink([this] { doCaller(); }, m_interval);
}

void VeskoRenderTicker::stopMainLoop()
{
    if (!m_displayLink)
        return;
    m_displayLink->invalidate();
    m_displayLink.reset();
}

void VeskoRenderTicker::setAnimationInterval(double seconds)
{
    stopMainLoop();
    // Rates above 60 per second would give 0; the display cannot tick faster than once per
    // refresh, so such rates run at every refresh.
    double refreshes = std::trunc(seconds * 60.0);
    // Example: 0.5 s gives 30 refreshes per tick; 100 s gives 6000, capped at 3600; NaN fails the
    // comparison and infinity fails isfinite, so both give 1.
    m_interval
        = refreshes >= 1 && std::isfinite(refreshes) ? static_cast<int>(std::min(refreshes, 3600.0)) : 1;
    startMainLoopInner();
}

void VeskoRenderTicker::doCaller()
{
    if (!m_isAppActive)
        return;
    std::shared_ptr<VeskoNativePlayer_ios> player = m_player.lock();
    if (!player)
        return;
    iOSNativeContext* context = player->getContext();
    // A requested reload takes the place of this tick's frame.
    if (context && context->isReloadRequested()) {
        player->reload();
        return;
    }
    if (m_isAppActive)
        player->update();
}
