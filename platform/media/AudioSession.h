#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The application's audio session: its category, whether it is active, the output route, and
// the interruptions the system reports (a call, an alarm). Interruptions and route changes are
// posted on the default notification centre with the session as the object; the system's own
// events are injected by a host or a test, and so are the errors of the next calls.
// Main thread.
class AudioSession {
public:
    static constexpr const char* interruptionNotification = "AVAudioSessionInterruptionNotification";
    static constexpr const char* routeChangeNotification = "AVAudioSessionRouteChangeNotification";
    // userInfo members: the interruption type (1 began, 0 ended) and the new route's name.
    static constexpr const char* interruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
    static constexpr const char* routeKey = "route";

    enum class Category { SoloAmbient, Ambient, Playback };
    enum class InterruptionType { Ended = 0, Began = 1 };
    enum class Deactivation { Plain, NotifyOthers };

    static AudioSession& sharedInstance();

    // Each returns false with the error's description when an injected failure is due.
    bool setCategory(Category category, std::string* error = nullptr);
    bool setActive(bool active, Deactivation option = Deactivation::Plain, std::string* error = nullptr);

    Category category() const;
    bool isActive() const;
    // The last deactivation asked other applications to resume.
    bool notifiedOthers() const;
    std::string currentRoute() const;

    // ---- The system's events (hosts and tests) ----
    void beginInterruption();
    void endInterruption();
    // Posts an interruption notification with any type number, as the system may.
    void postInterruption(int type);
    void changeRoute(std::string route);
    // The next setCategory or setActive call fails with `description`.
    void failNextSetCategory(std::string description);
    void failNextSetActive(std::string description);

    // Test isolation: solo-ambient, inactive, speaker, no failures due.
    void reset();

private:
    AudioSession() = default;

    mutable std::mutex m_mutex;
    Category m_category { Category::SoloAmbient };
    bool m_active { false };
    bool m_notifiedOthers { false };
    std::string m_route { "Speaker" };
    std::optional<std::string> m_categoryFailure;
    std::optional<std::string> m_activeFailure;
};

// The device's media volume (0 to 1), which the platform's media player plays at. A host or
// a test sets it as the user would with the volume buttons.
class MediaVolume {
public:
    static float get();
    // Clamped to 0..1; NaN counts as 0.
    static void set(float volume);
};

} // namespace platform
