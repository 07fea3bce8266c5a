#pragma once

#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Application;
} // namespace platform

class AppDelegate;

// Hands the application's life-cycle events to its delegate, as the system does: the
// platform's application announces each change as a notification, and this turns it into the
// delegate's call (resign and become active, background and foreground). For as long as it
// lives. Main thread.
class ApplicationLifeCycle {
public:
    ApplicationLifeCycle(AppDelegate& delegate, platform::Application& application);
    ~ApplicationLifeCycle();
    ApplicationLifeCycle(const ApplicationLifeCycle&) = delete;
    ApplicationLifeCycle& operator=(const ApplicationLifeCycle&) = delete;

private:
    std::vector<platform::ObserverToken> m_observers;
};

// Installs the factories of the native store screens that this app is built with (see
// sdk/StoreScreens.h). Called once at start-up, before the delegate launches.
void installStoreScreens();
