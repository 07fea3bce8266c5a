/*
 * Runs the application singleton's life-cycle state machine and posts each change on the default
 * notification centre, with the application as the object. Background moves chain through
 * resignActive and becomeActive, so suspending from Active posts will-resign then
 * did-enter-background, and resuming posts will-enter-foreground then did-become-active.
 */
#include "platform/foundation/AppState.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {

void announce(const char* name, const Application& app)
{
    NotificationCenter::defaultCenter().post(name, &app);
}

} // namespace

Application& Application::shared()
{
    // Created on first call and never deleted.
    static Application* application = new Application();
    return *application;
}

void Application::becomeActive()
{
    if (m_state != ApplicationState::Inactive)
        return;
    m_state = ApplicationState::Active;
    announce(didBecomeActiveNotification, *this);
}

void Application::resignActive()
{
    if (m_state != ApplicationState::Active)
        return;
    // Observers of the will-resign notification still see the application active.
    announce(willResignActiveNotification, *this);
    m_state = ApplicationState::Inactive;
}

void Application::enterBackground()
{
    resignActive();
    // Already in Background, resignActive does nothing, and this check stops a second
    // did-enter-background.
    if (m_state != ApplicationState::Inactive)
        return;
    m_state = ApplicationState::Background;
    announce(didEnterBackgroundNotification, *this);
}

void Application::enterForeground()
{
    if (m_state != ApplicationState::Background)
        return;
    // Inactive before becomeActive(), whose guard only proceeds from Inactive.
    m_state = ApplicationState::Inactive;
    announce(willEnterForegroundNotification, *this);
    becomeActive();
}

void Application::receiveMemoryWarning()
{
    announce(didReceiveMemoryWarningNotification, *this);
}

} // namespace platform
