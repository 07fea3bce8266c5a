#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/SteppedRunLoop.h"
#include "tests/support/TempHome.h"

namespace platform {
class EAGLLayer;
class ViewController;
} // namespace platform

class VeskoNativeIOS;
class VeskoNativePlayer_ios;
class VeskoRTRootView;
class iOSNativeContext;

namespace vesko::test {

// A whole runtime as a host sets it up, in a temporary home on the stepped run loop: the host
// API object with a view controller in a window, the reports to the host recorded. Load a page
// with start(), pump frames with step(). Main thread only; one per test.
class HeadlessRuntime {
public:
    // The screen in points and its scale; the device settings' screen when not given.
    struct ScreenSize {
        double width;
        double height;
        double scale;
    };

    explicit HeadlessRuntime(std::optional<ScreenSize> screen = std::nullopt);
    // A runtime whose home is `homePath` (kept afterwards), as a later process of the same app
    // finds it.
    explicit HeadlessRuntime(const std::string& homePath);
    ~HeadlessRuntime();
    HeadlessRuntime(const HeadlessRuntime&) = delete;
    HeadlessRuntime& operator=(const HeadlessRuntime&) = delete;

    VeskoNativeIOS& host() { return *m_host; }
    std::shared_ptr<VeskoNativePlayer_ios> player() const;
    iOSNativeContext* context() const;
    VeskoRTRootView& rootView() const { return *m_rootView; }
    platform::EAGLLayer& layer() const;

    // Starts the game at `url` (setOption values first).
    void start(const std::string& url, const std::map<std::string, std::string>& options = {});
    // Steps frames until a report named `name` arrived; false after `seconds` of real time.
    bool stepUntilReport(const std::string& name, double seconds = 10);
    // Steps frames until the report `name` with exactly `value` arrived; false after `seconds`.
    bool stepUntilReport(const std::string& name, const std::string& value, double seconds = 10);
    // Runs what other threads post to the main loop, without frames (the clock stands), until a
    // report named `name` arrived; false after `seconds` of real time.
    bool waitForReportWithoutFrames(const std::string& name, double seconds = 10);
    // The same until `done` holds (asked after each thing run, on the main thread).
    bool waitWithoutFrames(const std::function<bool()>& done, double seconds = 10);
    void step(int frames = 1);
    // Moves the clock without frames: the next frame is a long one.
    void advance(double seconds);

    // The reports to the host ("@onState", "@onError", "@onJSError"), in arrival order.
    const std::vector<std::pair<std::string, std::string>>& reports() const { return m_reports; }
    bool hasReport(const std::string& name, const std::string& value) const;

    // Evaluates `code` in the game's script context and gives the result's string conversion
    // ("" without a script engine or when the code threw).
    std::string evaluate(const std::string& code) const;
    // Plays input events (the runner's event-file format: touches in screen points, typing,
    // sensors, background and foreground, ...) frame by frame, with frame numbers and times
    // counted from now; true once every event was played and none failed, false after `seconds`.
    bool playInput(std::string_view events, double seconds = 10);

    // A full collection of the game's script heap with its finalizers run, and the release of
    // the native objects whose wrappers it found dead (what the next frame start would do).
    // Wrappers handed over in the last five presented frames are still held: step(6) first to
    // let them go.
    void collectGarbage();

    // Tears the runtime down now (the destructor does it otherwise). A test fails when more core
    // objects are alive afterwards than before the runtime was made.
    void destroy();

private:
    void setUp(std::optional<ScreenSize> screen);
    bool hasReportNamed(const std::string& name) const;

    std::optional<TempHome> m_home;
    std::string m_previousHome; // with a home of the caller's
    SteppedRunLoop m_loop;
    std::shared_ptr<VeskoNativeIOS> m_host;
    std::shared_ptr<platform::ViewController> m_controller;
    std::shared_ptr<VeskoRTRootView> m_rootView;
    std::vector<std::pair<std::string, std::string>> m_reports;
    // The application's background and foreground notifications.
    std::vector<uint64_t> m_observers;
    // Core objects alive before the runtime was made; teardown must bring the count back.
    size_t m_liveAtStart { 0 };
};

} // namespace vesko::test
