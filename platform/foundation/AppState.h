#pragma once

#include <atomic>

namespace platform {

enum class ApplicationState { Active, Inactive, Background };

// The application singleton: its life-cycle state and the notifications that announce its
// changes on the default notification centre. A headless host starts active. The triggers
// stand for the system's own events (a host forwards them, tests call them); call them on
// the main thread.
class Application {
public:
    static constexpr const char* didBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification
        = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification
        = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* didReceiveMemoryWarningNotification
        = "UIApplicationDidReceiveMemoryWarningNotification";
    static constexpr const char* didChangeStatusBarFrameNotification
        = "UIApplicationDidChangeStatusBarFrameNotification";

    static Application& shared();

    ApplicationState state() const { return m_state; }
    bool isActive() const { return m_state == ApplicationState::Active; }

    // Inactive -> Active, then did-become-active. Nothing in another state.
    void becomeActive();
    // will-resign-active, then Active -> Inactive. Nothing in another state.
    void resignActive();
    // From Active: resignActive() first. Inactive -> Background, then did-enter-background.
    void enterBackground();
    // What the system does when the user leaves the app: resigns active, then enters the
    // background.
    void suspend() { enterBackground(); }
    // Background: will-enter-foreground (state Inactive), then becomeActive().
    void enterForeground();
    // Posts did-receive-memory-warning.
    void receiveMemoryWarning();

    // Test isolation: back to Active without notifications.
    void resetState() { m_state = ApplicationState::Active; }

private:
    Application() = default;
    std::atomic<ApplicationState> m_state { ApplicationState::Active };
};

} // namespace platform
