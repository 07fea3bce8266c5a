/*
 * Builds a whole runtime for a test and tears it down again. Setup creates the host object, a view
 * controller holding the root view with frame capture on, pause and resume observers on the
 * application's notifications, and recorders for three host report names. Frames are pumped on the
 * member stepped loop; waits for reports go through pumpUntil or the loop's waitFor and are
 * bounded in real seconds. destroy removes the observers, releases the host and the views, runs
 * the main loop's pending work, and then compares the live core object count with the count taken
 * at setup. The home is either a temporary one owned by m_home or a caller's path that is swapped
 * back on destruction.
 */
#include "tests/support/runtime/HeadlessRuntime.h"

#include <JavaScriptCore/JavaScript.h>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ViewController.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/InputScript.h"
#include "rt2/iOS/ScreenAdapter.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptWrappers.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/script/EngineStatics.h"
#include "tests/support/script/FullCollection.h"

namespace vesko::test {

HeadlessRuntime::HeadlessRuntime(std::optional<ScreenSize> screen)
{
    // An engaged m_home marks the temporary-home case, and the destructor then skips syncing
    // defaults and restoring the home.
    m_home.emplace();
    setUp(screen);
}

HeadlessRuntime::HeadlessRuntime(const std::string& homePath)
    : m_previousHome(platform::Paths::home())
{
    // Defaults held in memory are dropped before the home changes, so none held for the previous
    // home carry over to homePath.
    platform::UserDefaults::discardAll();
    platform::Paths::setHome(homePath);
    setUp(std::nullopt);
}

void HeadlessRuntime::setUp(std::optional<ScreenSize> screen)
{
    // The baseline is taken before anything is created here, so destroy counts only the objects
    // this runtime added.
    m_liveAtStart = CoreObject::liveCount();
    makeEngineStatics();
    platform::resetViewLayerForTesting();
    // Without a size, the screen keeps its current settings.
    if (screen) {
        platform::Screen::main().setPortraitSize({ screen->width, screen->height });
        platform::Screen::main().setScale(screen->scale);
    }
    platform::Application::shared().resetState();
    ScreenAdapter::resetRecord();
    RuntimeOptions::clear();

    // The controller must hold the root view before initWithViewController receives it.
    m_host = VeskoNativeIOS::create();
    m_controller = std::make_shared<platform::ViewController>();
    m_rootView = std::dynamic_pointer_cast<VeskoRTRootView>(m_host->createEAGLView());
    m_controller->setView(m_rootView);
    m_host->initWithViewController(m_controller);
    // Capture is turned on for the root view's GL layer, the same layer that layer() returns and
    // that playInput's screenshot hook writes from.
    m_rootView->getGLView()->layer()->setCaptureEnabled(true);
    // As the app's delegate does: the game pauses in the background and resumes in front.
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        platform::Application::didEnterBackgroundNotification, [this](const platform::Notification&) {
            if (m_host)
                m_host->pause();
        }));
    m_observers.push_back(center.addObserver(
        platform::Application::willEnterForegroundNotification, [this](const platform::Notification&) {
            if (m_host)
                m_host->resume();
        }));
    // Each name gets its own callback, which captures its key by value, so every report is stored
    // with the name it came under, in arrival order.
    for (const char* name : { "@onState", "@onError", "@onJSError" }) {
        std::string key = name;
        m_host->setExternalInterface(
            key, [this, key](const std::string& value) { m_reports.emplace_back(key, value); });
    }
}

HeadlessRuntime::~HeadlessRuntime()
{
    // destroy can run twice: the observers are already cleared and m_host is null, so a second
    // call does nothing and does not repeat the leak check.
    destroy();
    platform::resetViewLayerForTesting();
    RuntimeOptions::clear();
    // Only with a caller's home: defaults are synchronised so a later runtime on the same path
    // finds them, then dropped, and the previous home is restored.
    if (!m_home) {
        platform::UserDefaults::synchronizeAll();
        platform::UserDefaults::discardAll();
        platform::Paths::setHome(m_previousHome);
    }
}

void HeadlessRuntime::destroy()
{
    // Observers go first, so notifications posted during teardown no longer reach the host.
    for (auto& observer : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
    m_observers.clear();
    if (!m_host)
        return;
    m_host->destroy();
    m_host.reset();
    m_rootView.reset();
    m_controller.reset();
    // Work posted during teardown runs before the count, so objects it releases are not reported.
    platform::RunLoop::main().runPending();
    // Every object the page made through its scripts goes with the runtime: one left behind
    // has an owner that never let go of it (a cycle, or a registry the teardown missed).
    const size_t live = CoreObject::liveCount();
    // Only an excess is reported; a count below the baseline passes.
    if (live > m_liveAtStart)
        ADD_FAILURE() << live - m_liveAtStart << " script-visible objects outlived the runtime";
}

std::shared_ptr<VeskoNativePlayer_ios> HeadlessRuntime::player() const
{
    // The player is looked up each time rather than held, so it may be null; context() then gives
    // null as well.
    return VeskoNativePlayer_ios::existingInstance();
}

iOSNativeContext* HeadlessRuntime::context() const
{
    auto current = player();
    return current ? current->getContext() : nullptr;
}

platform::EAGLLayer& HeadlessRuntime::layer() const
{
    return *m_rootView->getGLView()->layer();
}

void HeadlessRuntime::start(const std::string& url, const std::map<std::string, std::string>& options)
{
    // Options are set in the map's key order, all before the game starts.
    for (const auto& [key, value] : options)
        m_host->setOption(key, value);
    m_host->startGame(url);
}

bool HeadlessRuntime::stepUntilReport(const std::string& name, double seconds)
{
    // HTTP answers arrive from other threads in real time.
    return pumpUntil([&] { return hasReportNamed(name); }, [&] { m_loop.step(1); }, seconds);
}

bool HeadlessRuntime::stepUntilReport(const std::string& name, const std::string& value, double seconds)
{
    return pumpUntil([&] { return hasReport(name, value); }, [&] { m_loop.step(1); }, seconds);
}

bool HeadlessRuntime::waitForReportWithoutFrames(const std::string& name, double seconds)
{
    // The loop runs posted work without stepping frames, so game time stands still.
    return m_loop.waitFor([&] { return hasReportNamed(name); }, seconds);
}

bool HeadlessRuntime::waitWithoutFrames(const std::function<bool()>& done, double seconds)
{
    return m_loop.waitFor(done, seconds);
}

void HeadlessRuntime::step(int frames)
{
    m_loop.step(frames);
}

void HeadlessRuntime::advance(double seconds)
{
    m_loop.advance(seconds);
}

std::string HeadlessRuntime::evaluate(const std::string& code) const
{
    // The source is named "test"; an empty optional becomes "".
    return vesko::input::evaluate(code, "test").value_or("");
}

bool HeadlessRuntime::playInput(std::string_view events, double seconds)
{
    std::string error;
    std::optional<vesko::input::InputScript> script = vesko::input::parseInputScript(events, error);
    if (!script) {
        // A parse error fails the test and returns false without playing anything.
        ADD_FAILURE() << "input events: " << error;
        return false;
    }
    vesko::input::Player::Hooks hooks;
    hooks.window = [this] { return m_host->window(); };
    hooks.screenshot = [this](const std::string& path) { return layer().writeLastFrame(path); };
    hooks.log = [](const std::string& message, bool failed) {
        if (failed)
            ADD_FAILURE() << "input events: " << message;
    };
    vesko::input::Player player(std::move(*script), std::move(hooks));
    // On each check the player gets the number of frames stepped since now and the real seconds
    // elapsed, so after three steps it is advanced to frame 3.
    const uint64_t firstFrame = platform::RunLoop::main().frameNumber();
    const auto started = std::chrono::steady_clock::now();
    return pumpUntil(
               [&] {
                   const double elapsed
                       = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                   player.advance(platform::RunLoop::main().frameNumber() - firstFrame, elapsed);
                   return player.finished();
               },
               [&] { m_loop.step(1); }, seconds)
        && player.failures() == 0;
}

void HeadlessRuntime::collectGarbage()
{
    // The player is kept alive across the collection; if there is no player, context or engine,
    // nothing happens.
    std::shared_ptr<VeskoNativePlayer_ios> owner = player();
    iOSNativeContext* native = owner ? owner->getContext() : nullptr;
    ScriptEngine* engine = native ? native->scriptEngine() : nullptr;
    if (!engine)
        return;
    // Released objects may delete GL resources of any of the runtime's contexts.
    VeskoNativePlayer_ios::EAGLScope scope(*owner);
    collectGarbageNow(engine->context());
    // Natives whose wrappers the finalizers found dead are released only after the collection has
    // run.
    drainFinalizedWrappers();
}

bool HeadlessRuntime::hasReportNamed(const std::string& name) const
{
    // A linear scan that matches any value reported under the name.
    for (const auto& report : m_reports) {
        if (report.first == name)
            return true;
    }
    return false;
}

bool HeadlessRuntime::hasReport(const std::string& name, const std::string& value) const
{
    for (const auto& report : m_reports) {
        if (report.first == name && report.second == value)
            return true;
    }
    return false;
}

} // namespace vesko::test
