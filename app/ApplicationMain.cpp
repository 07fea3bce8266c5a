#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "platform/foundation/AppState.h"

ApplicationLifeCycle::ApplicationLifeCycle(AppDelegate& delegate, platform::Application& application)
{
    using Handler = void (AppDelegate::*)(platform::Application*);
    const std::pair<const char*, Handler> events[] = {
        { platform::Application::willResignActiveNotification, &AppDelegate::applicationWillResignActive },
        { platform::Application::didEnterBackgroundNotification,
            &AppDelegate::applicationDidEnterBackground },
        { platform::Application::willEnterForegroundNotification,
            &AppDelegate::applicationWillEnterForeground },
        { platform::Application::didBecomeActiveNotification, &AppDelegate::applicationDidBecomeActive },
    };
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const auto& [name, handler] : events) {
        m_observers.push_back(
            center.addObserver(name, [&delegate, &application, handler](const platform::Notification&) {
                (delegate.*handler)(&application);
            }));
    }
}

ApplicationLifeCycle::~ApplicationLifeCycle()
{
    for (platform::ObserverToken token : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void installStoreScreens()
{
    // The gift store and the resource pavilion libraries install their factories here once
    // the app links them; until then the store entry shows nothing and logs why.
}
