// The vesko executable: the app shell's entry point. It launches the application delegate,
// which starts the runtime with the start page and answers the game's bridge, and runs the main
// loop without a display. Its command line makes it a runner for pages of one's own: it serves
// or names a start page, prints the runtime's reports, stops after a number of frames or
// seconds, plays scripted input into the page, records what it sounded like, can write the last
// presented frame as a PNG file and reports the run as JSON.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppShellSettings.h"
#include "app/ApplicationMain.h"
#include "app/DesktopWindow.h"
#include "app/RunPaths.h"
#include "app/RunReport.h"
#include "app/RunnerCompare.h"
#include "app/RunnerPackage.h"
#include "platform/compositor/ViewCompositor.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "platform/gl/GLWindowSurface.h"
#include "platform/media/AudioOutput.h"
#include "platform/sys/FrameTrace.h"
#include "platform/sys/Memory.h"
#include "platform/sys/StartupSteps.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ViewController.h"
#include "rt2/core/Log.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/InputScript.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/worker/WorkerThread.h"

namespace {

double millisecondsSinceStart()
{
    return millisecondsSinceProcessStart();
}

// A static file server on 127.0.0.1 for the page folder.
class PageServer {
    static constexpr size_t kServerWorkers = 4;

public:
    bool start(const std::string& folder, std::string& error)
    {
        // When the runtime's request for the start page arrives: the end of start-up.
        m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            if (request.path == "/index.html") {
                double expected = -1;
                m_firstRequestMs.compare_exchange_strong(expected, millisecondsSinceStart());
            }
            // Files go out as they are on disk: the server would otherwise compress every
            // response anew (brotli at its slowest setting), seconds for a script of a few
            // megabytes. The request object is the server's own, so dropping the header is safe.
            const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Headers and body go out as separate writes: without this, a response waits for the
        // client's delayed acknowledgement (tens of milliseconds).
        m_server.set_tcp_nodelay(true);
        // One request a connection: the server library waits for a kept-alive connection's next
        // request by waking every millisecond for seconds, a thousand wake-ups a second beside
        // the game's start-up and frames; a new loopback connection costs far less. With
        // connections that short a few workers serve every request in turn, rather than a thread
        // for each processor started beside the game's start-up.
        m_server.set_keep_alive_max_count(1);
        m_server.new_task_queue = [] { return new httplib::ThreadPool(kServerWorkers); };
        if (!m_server.set_mount_point("/", folder)) {
            error = "cannot serve " + folder;
            return false;
        }
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            error = "cannot open a loopback port";
            return false;
        }
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }
    ~PageServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    // Milliseconds from process start to the first request for index.html; -1 before it.
    double firstRequestMs() const { return m_firstRequestMs.load(); }

private:
    std::atomic<double> m_firstRequestMs { -1 };
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
};

// Frames the runtime ran for the page so far: a page that takes longer than a display refresh
// runs fewer frames than refreshes went by.
uint64_t pageFrameCount()
{
    const vesko::NativeContext* context = vesko::NativeContext::current();
    return context ? context->frameCount() : 0;
}

// Whether the page has drawn a frame of its own (the splash and blank frames came before).
bool pageHasDrawn()
{
    const vesko::NativeContext* context = vesko::NativeContext::current();
    return context && context->state() == vesko::NativeContext::State::Running;
}

struct Reports {
    // The page has loaded (its first state report): scripted input and run control count from
    // here, whether the page has drawn or not.
    bool stateReported { false };
    uint64_t loadedPageFrame { 0 };
    bool running { false };
    // The start page itself failed: the run ends.
    std::string loadError;
    // Errors the page goes on after: a resource (a script, an image) that failed to load, a
    // script error.
    int otherErrors { 0 };
};

// Takes one of the runtime's reports to the host into the run's state and report.
void takeReport(const std::string& name, const std::string& value, const std::string& startPage,
    Reports& reports, RunReport& report)
{
    auto failedResource = [&](FailedResource resource) {
        // The start page's own failure ends the run (a load error); a resource is counted once,
        // however many layers heard of it.
        if (resource.url == startPage)
            return;
        for (const FailedResource& known : report.failedResources) {
            if (known.url == resource.url)
                return;
        }
        ++reports.otherErrors;
        std::string reason
            = resource.error.empty() ? "status " + std::to_string(resource.status) : resource.error;
        std::fprintf(stderr, "vesko: a resource of the page failed to load: %s (%s, asked by %s)\n",
            resource.url.c_str(), reason.c_str(),
            resource.initiator.empty() ? "the page" : resource.initiator.c_str());
        report.failedResources.push_back(std::move(resource));
    };
    if (name == "@onState") {
        if (!reports.stateReported) {
            reports.stateReported = true;
            reports.loadedPageFrame = pageFrameCount();
        }
        if (value.find("\"running\"") != std::string::npos)
            reports.running = true;
    } else if (name == "@onResourceError") {
        // Heard where the request completed: every resource, whatever asked for it.
        auto data = platform::JsonValue::parse(value);
        if (!data || !data->isObject())
            return;
        failedResource({ (*data)["url"].asString(), static_cast<long>((*data)["status"].asInt()),
            (*data)["error"].asString(), (*data)["initiator"].asString() });
    } else if (name == "@onError") {
        // Only the start page's own failure ends the run; the page goes on without a script
        // or an image that failed.
        auto data = platform::JsonValue::parse(value);
        const std::string failedUrl = data && data->isObject() ? (*data)["url"].asString() : "";
        if (failedUrl == startPage) {
            reports.loadError = value;
            report.loadError = value;
            return;
        }
        long code = 0;
        if (data && data->isObject())
            code = std::strtol((*data)["code"].asString().c_str(), nullptr, 10);
        failedResource({ failedUrl.empty() ? value : failedUrl, code >= 100 ? code : 0,
            code >= 100 ? "" : "network error", "script" });
    } else if (name == "@onJSError") {
        ++reports.otherErrors;
        std::string text = value;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::fprintf(
            stderr, "page error: %s%s\n", text.starts_with("Uncaught") ? "" : "Uncaught ", text.c_str());
        report.scriptErrors.push_back(value);
    }
}

// The last frame a scripted input step may wait for: the events' own moments, plus time to load.
double inputTimeLimit(const vesko::input::InputScript& script)
{
    double limit = 10;
    double waits = 0;
    for (const auto& event : script.events) {
        if (event.type == vesko::input::EventType::Wait)
            waits += event.values[0];
        if (event.frame)
            limit = std::max(limit, 10 + static_cast<double>(*event.frame) / 10.0);
        if (event.time)
            limit = std::max(limit, 10 + *event.time * 2);
    }
    return limit + waits;
}

} // namespace

// The runner's entry point: the executable's main calls it (see Launcher.cpp).
extern "C" __attribute__((visibility("default"))) int veskoRunnerMain(int argc, char** argv)
{
    platform::startupStep("main");
    platform::keepFreedHeapMemory();
    std::string error;
    auto commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!commandLine) {
        std::fprintf(stderr, "vesko: %s\n(vesko --help lists the command line)\n", error.c_str());
        return kExitUsage;
    }
    if (commandLine->action == CommandLine::Action::Help) {
        std::fputs(commandLineUsage(), stdout);
        return 0;
    }
    if (commandLine->action == CommandLine::Action::HelpOptions) {
        std::fputs(vesko::runtimeOptionsHelp().c_str(), stdout);
        return 0;
    }
    if (commandLine->action == CommandLine::Action::Version) {
        std::printf("vesko %s (runtime %s)\n", VESKO_VERSION, VeskoNativeIOS::getRuntimeVersion().c_str());
        return 0;
    }
    AppShellSettings& settings = commandLine->settings;
    if (settings.screen && !applyScreenSetting(*settings.screen, error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        return 2;
    }
    // A mistake in the event file is found before the run.
    std::optional<vesko::input::InputScript> inputScript;
    if (!settings.inputPath.empty()) {
        inputScript = vesko::input::loadInputScript(settings.inputPath, error);
        if (!inputScript) {
            std::fprintf(stderr, "vesko: %s\n", error.c_str());
            return 2;
        }
    }
    if (!checkRunPaths(settings, error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        return 2;
    }
    AudioCapture audioCapture;
    if (!settings.audioOutPath.empty() && !audioCapture.start(settings.audioOutPath, error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        return 2;
    }
    // The page's console lines and errors are shown; the runtime's own lines only as asked.
    ConsoleCounter console({ !settings.quiet, settings.logLevel });
    if (settings.logLevel < vesko::logLevel())
        vesko::setLogLevel(settings.logLevel);
    RunReport report;
    // A desktop window, when asked for: its sound goes to the desktop's device (the headless
    // default is the silent backend), unless it is recorded.
    if (settings.window && settings.audioOutPath.empty())
        ::setenv("ALSOFT_DRIVERS", "pulse,alsa,oss,null", 0);
    // What the libraries read from the environment is set before any thread starts (Mesa's
    // variable was set when the program loaded).
    platform::AudioOutput::prepareEnvironment();
    vesko::ScriptEngine::prepareEnvironment();
    vesko::ScriptEngine::keepFreedMemory();
    std::unique_ptr<DesktopWindow> window;
    if (settings.window) {
        const platform::Rect bounds = platform::Screen::main().bounds();
        if (!settings.quiet) {
            std::printf("opening a window of %.0fx%.0f points\n", bounds.width(), bounds.height());
            std::fflush(stdout);
        }
        window = DesktopWindow::open(
            static_cast<int>(bounds.width()), static_cast<int>(bounds.height()), "vesko", error);
        if (!window) {
            std::fprintf(stderr, "vesko: %s\n", error.c_str());
            return 2;
        }
        // On X11 the GL display is the window's server, so that frames reach the window's
        // surface without a read-back; the runtime draws without a surface there as headless.
        if (window->x11Window())
            platform::useGLWindowSystem(platform::GLWindowSystem::X11);
    }

    std::unique_ptr<PageServer> server;
    if (!settings.serveDirectory.empty()) {
        std::error_code ec;
        const std::filesystem::path folder(settings.serveDirectory);
        const char* problem = !std::filesystem::exists(folder, ec)         ? "does not exist"
            : !std::filesystem::is_directory(folder, ec)                   ? "is not a folder"
            : !std::filesystem::is_regular_file(folder / "index.html", ec) ? "has no index.html"
                                                                           : nullptr;
        if (problem) {
            std::fprintf(stderr, "vesko: --serve: %s %s\n", settings.serveDirectory.c_str(), problem);
            return 2;
        }
        server = std::make_unique<PageServer>();
        if (!server->start(settings.serveDirectory, error)) {
            std::fprintf(stderr, "vesko: %s\n", error.c_str());
            return 2;
        }
        settings.startPageURL = "http://127.0.0.1:" + std::to_string(server->port()) + "/index.html";
    }
    // A game package: found, downloaded when remote, and started in its run mode.
    GamePackage package;
    {
        std::optional<int> mode;
        for (const auto& [key, value] : settings.runtimeOptions) {
            if (key == "runtime.mode")
                mode = std::atoi(value.c_str());
        }
        const std::string given = settings.resolvedStartPageURL();
        if (!given.empty() && settings.serveDirectory.empty()
            && (mode ? *mode != 0 : namesGamePackage(given))) {
            if (!settings.quiet && given.find("://") != std::string::npos && !given.starts_with("file:")) {
                std::printf("downloading the package %s\n", given.c_str());
                std::fflush(stdout);
            }
            const PackageProblem problem = prepareGamePackage(given, mode, package, error);
            if (problem != PackageProblem::None) {
                std::fprintf(stderr, "vesko: %s\n", error.c_str());
                return problem == PackageProblem::BadPath ? kExitUsage : kExitFailed;
            }
            std::erase_if(
                settings.runtimeOptions, [](const auto& option) { return option.first == "runtime.mode"; });
            settings.runtimeOptions.emplace_back("runtime.mode", std::to_string(package.mode));
            settings.startPageURL = package.path;
            if (!settings.quiet)
                std::printf("a game package of run mode %d\n", package.mode);
        }
    }
    const std::string url = settings.resolvedStartPageURL();
    if (url.empty()) {
        std::fprintf(stderr,
            "vesko: no start page: give --url or --serve, or set \"startPageURL\" in the settings file\n%s",
            commandLineUsage());
        return 2;
    }
    std::printf("vesko %s: loading %s\n", VESKO_VERSION, url.c_str());
    std::fflush(stdout);

    // The application, as the system would start it: the store screens it is built with, the
    // delegate with its life cycle, then the launch.
    // Views measure their text as the compositor draws it, so that a label sized to its text
    // holds every line it shows.
    platform::setTextMeasurer(&platform::ViewCompositor::measureText);
    installStoreScreens();
    platform::Application& application = platform::Application::shared();
    platform::RunLoop& loop = platform::RunLoop::main();
    auto delegate = std::make_unique<AppDelegate>(settings);
    auto lifeCycle = std::make_unique<ApplicationLifeCycle>(*delegate, application);

    Reports reports;
    delegate->setReportObserver([&](const std::string& name, const std::string& value) {
        // Errors are printed once, by takeReport; the other reports as they come.
        if (!settings.quiet && name != "@onJSError" && name != "@onError" && name != "@onResourceError") {
            std::printf("%s %s\n", name.c_str(), value.c_str());
            std::fflush(stdout);
        }
        takeReport(name, value, url, reports, report);
    });

    platform::startupStep("launch the application");
    if (!delegate->applicationDidFinishLaunchingWithOptions(&application, platform::JsonValue::object())) {
        std::fprintf(stderr, "vesko: the application did not launch\n");
        return 1;
    }
    double startedMs = millisecondsSinceStart();
    platform::startupStep("application launched");
    const std::shared_ptr<VeskoNativeIOS>& vesko = delegate->native();
    if (!vesko->isGameStarted())
        std::printf("the network is not reachable: the game starts when it is\n");

    std::shared_ptr<platform::EAGLLayer> layer;
    if (auto controller = vesko->getRootViewController()) {
        if (auto root = std::dynamic_pointer_cast<VeskoRTRootView>(controller->viewIfLoaded()))
            layer = root->getGLView()->layer();
    }
    auto presented = [&] { return layer ? layer->presentCount() : 0; };
    // The screen is read back only when a screenshot is asked for. Every presented frame is read
    // then, into one reused buffer: a page that draws once and waits presents no later frame, so
    // the frame the screenshot shows cannot be known in advance.
    const bool wantScreenshot = !settings.screenshotPath.empty() && layer;
    bool inputScreenshots = false;
    bool inputHasChecks = false;
    if (inputScript) {
        for (const auto& event : inputScript->events) {
            inputScreenshots = inputScreenshots || event.type == vesko::input::EventType::Screenshot
                || event.type == vesko::input::EventType::Compare;
            inputHasChecks = inputHasChecks || event.type == vesko::input::EventType::Wait
                || event.type == vesko::input::EventType::Compare;
        }
    }
    // What is captured (screenshots, the window) shows the app's other views over the game's
    // frame, as a device's compositor shows them: alerts, the keyboard bar, the store screens.
    platform::ViewCompositor compositor(
        [](const platform::View& view) { return dynamic_cast<const VeskoEAGLView*>(&view) != nullptr; });
    // The window shows each presented renderbuffer through its GL surface, with the views drawn
    // by the compositor laid over it as a texture that changes only when they do; without such a
    // surface (no X11), frames are read back and drawn by the window library.
    std::unique_ptr<platform::GLWindowSurface> windowSurface;
    int overlayDrawings = -1;
    int shownWidth = 0, shownHeight = 0;
    auto showViews = [&](int width, int height) {
        const bool shows = compositor.update(width, height);
        if (compositor.drawings() == overlayDrawings)
            return false;
        overlayDrawings = compositor.drawings();
        windowSurface->setOverlay(
            shows ? compositor.overlay() : nullptr, compositor.overlayWidth(), compositor.overlayHeight());
        return true;
    };
    if (window && layer) {
        std::string surfaceError;
        windowSurface = platform::GLWindowSurface::create(window->x11Window(), surfaceError);
        if (windowSurface) {
            layer->setPresenter([&](GLuint renderbuffer, int width, int height) {
                showViews(width, height);
                shownWidth = width;
                shownHeight = height;
                windowSurface->present(renderbuffer, width, height);
            });
        } else {
            std::fprintf(
                stderr, "vesko: frames reach the window through a read-back: %s\n", surfaceError.c_str());
        }
    }
    if ((wantScreenshot || inputScreenshots || (window && !windowSurface)) && layer) {
        layer->setCaptureEnabled(true);
        layer->setFrameOverlay(
            { [&compositor](int width, int height) { return compositor.update(width, height); },
                [&compositor](platform::EAGLFrame& frame) { compositor.blend(frame); } });
    }

    // Scripted input starts once the page has loaded, whether it has drawn or not (a title screen
    // waits for a tap before it draws): frame 0 is its first frame after that, time 0 its start.
    std::optional<vesko::input::Player> player;
    std::optional<std::chrono::steady_clock::time_point> runningSince;
    const double inputLimit = inputScript ? inputTimeLimit(*inputScript) : 0;
    if (inputScript) {
        vesko::input::Player::Hooks hooks;
        hooks.screenshot = [&](const std::string& path) {
            if (layer)
                layer->refreshOverlay();
            if (!layer || !layer->writeLastFrame(path))
                return false;
            std::printf("screenshot: %s (frame %llu)\n", path.c_str(),
                static_cast<unsigned long long>(pageFrameCount() - reports.loadedPageFrame));
            return true;
        };
        hooks.log = [](const std::string& message, bool failed) {
            if (failed)
                std::fprintf(stderr, "vesko: input %s\n", message.c_str());
        };
        hooks.consoleLine = [&console, from = size_t { 0 }](const std::string& text) mutable {
            const long index = console.findLine(text, from);
            if (index < 0)
                return false;
            from = static_cast<size_t>(index) + 1;
            return true;
        };
        hooks.evaluated
            = [&](const vesko::input::InputEvent& event, const std::optional<std::string>& result) {
                  report.evaluations.push_back({ event.line, event.text, result.value_or(""), !result });
                  if (result && !settings.quiet)
                      std::printf("evaluate (line %d): %s\n", event.line, result->c_str());
              };
        hooks.compare = [&](const vesko::input::InputEvent& event, std::string& reason) {
            Comparison comparison;
            comparison.line = event.line;
            comparison.golden = event.text;
            comparison.actual = event.file;
            if (layer)
                layer->refreshOverlay();
            ImageComparison result;
            if (!layer || !layer->writeLastFrame(event.file)) {
                comparison.error = "no frame was written to " + event.file;
            } else if (compareImageFiles(event.text, event.file, event.diff,
                           { static_cast<int>(event.values[0]), static_cast<uint64_t>(event.values[1]),
                               event.values[2] },
                           result, comparison.error)) {
                comparison.diff = event.diff;
                comparison.differentPixels = result.differentPixels;
                comparison.totalPixels = result.totalPixels;
                comparison.passed = result.matches;
                if (!result.matches) {
                    comparison.error = std::to_string(result.differentPixels) + " of "
                        + std::to_string(result.totalPixels) + " pixels differ from " + event.text + " (see "
                        + event.diff + ")";
                }
            }
            reason = comparison.error;
            const bool passed = comparison.passed;
            if (passed && !settings.quiet) {
                std::printf("compare (line %d): %s matches %s (%llu pixels differ)\n", event.line,
                    event.file.c_str(), event.text.c_str(),
                    static_cast<unsigned long long>(result.differentPixels));
            }
            report.comparisons.push_back(std::move(comparison));
            return passed;
        };
        player.emplace(std::move(*inputScript), std::move(hooks));
    }
    // Called on every turn of the main loop: shows new frames in the window and hands it the
    // desktop's input, follows the frames and plays the events due.
    uint64_t lastPageFrame = 0;
    int shownFrames = 0;
    // Frames presented before the page first drew (the splash, blank frames).
    std::optional<int> presentsBeforeDraw;
    int lastPresented = 0;
    DesktopWindow::Events windowEvents;
    uint64_t captureCheckedFrame = 0;
    std::optional<std::chrono::steady_clock::time_point> titleRead;
    auto onTurn = [&] {
        if (window) {
            window->pollEvents(windowEvents);
            for (const DesktopWindow::Events::Wheel& wheel : windowEvents.wheels) {
                char call[256];
                std::snprintf(call, sizeof call,
                    "typeof vesko_native.onWheel === 'function' && vesko_native.onWheel(%.17g, %.17g, %.17g, "
                    "%.17g)",
                    wheel.x, wheel.y, wheel.deltaX, wheel.deltaY);
                vesko::input::evaluate(call, "window");
            }
            windowEvents.wheels.clear();
            for (const DesktopWindow::Events::Motion& motion : windowEvents.motions) {
                char call[160];
                std::snprintf(call, sizeof call,
                    "typeof vesko_native.onMouseMotion === 'function' && vesko_native.onMouseMotion(%.17g, "
                    "%.17g)",
                    motion.deltaX, motion.deltaY);
                vesko::input::evaluate(call, "window");
            }
            windowEvents.motions.clear();
            if (windowEvents.escape)
                vesko::input::evaluate(
                    "typeof vesko_native.onEscape === 'function' && vesko_native.onEscape()", "window");
            windowEvents.escape = false;
            // The window follows the page's pointer lock and full screen, which change in frames.
            if (reports.stateReported && pageFrameCount() != captureCheckedFrame) {
                captureCheckedFrame = pageFrameCount();
                std::optional<std::string> capture
                    = vesko::input::evaluate("typeof vesko_native.pointerCaptureState === 'function' ? "
                                             "vesko_native.pointerCaptureState() : 0",
                        "window");
                const int state = capture ? std::atoi(capture->c_str()) : 0;
                window->setPointerCapture(state & 1, state & 2);
            }
            // The window's title follows the page's, read a few times a second once it runs.
            const auto now = std::chrono::steady_clock::now();
            if (reports.stateReported && (!titleRead || now - *titleRead > std::chrono::milliseconds(250))) {
                titleRead = now;
                std::optional<std::string> title
                    = vesko::input::evaluate("typeof document === 'object' ? document.title : ''", "window");
                window->setTitle(title && !title->empty() ? *title : "vesko");
            }
        }
        if (windowSurface) {
            // Views may change over a game that presents nothing: the window shows its last
            // frame again under their new drawing.
            if (presented() == shownFrames && shownWidth > 0 && showViews(shownWidth, shownHeight))
                windowSurface->presentAgain();
            else
                windowSurface->showExposed();
            shownFrames = presented();
        } else if (window && layer) {
            // Views may change over a game that presents nothing: the frame is laid anew only
            // when the compositor had to draw them again.
            const int drawings = compositor.drawings();
            if (presented() == shownFrames) {
                compositor.update(layer->lastFrame().width, layer->lastFrame().height);
                if (compositor.drawings() != drawings)
                    layer->refreshOverlay();
            }
            if (presented() != shownFrames || compositor.drawings() != drawings) {
                shownFrames = presented();
                window->present(layer->lastFrame());
            }
        }
        if (reports.stateReported && report.loadedMs < 0) {
            report.loadedMs = millisecondsSinceStart();
            if (!settings.quiet)
                std::printf("the page loaded after %.0f ms\n", report.loadedMs);
        }
        if (!presentsBeforeDraw) {
            if (pageHasDrawn()) {
                presentsBeforeDraw = lastPresented;
                report.firstFrameMs = millisecondsSinceStart();
                if (!settings.quiet)
                    std::printf("the page drew its first frame after %.0f ms\n", report.firstFrameMs);
            } else {
                lastPresented = presented();
            }
        }
        const uint64_t pageFrame = pageFrameCount();
        if (pageFrame == lastPageFrame)
            return;
        lastPageFrame = pageFrame;
        // What the frame grew the heap by is made resident now, not page by page in later frames.
        {
            platform::frametrace::Span span("heap-populate");
            platform::populateHeapGrowth();
        }
        // What a frame's navigation freed goes back to the system (askHeapTrim).
        {
            platform::frametrace::Span span("heap-trim");
            platform::trimHeapWhenAsked();
        }
        if (!reports.stateReported)
            return;
        console.setFrame(static_cast<int64_t>(pageFrame - reports.loadedPageFrame));
        report.frameTimes.frame();
        if (player) {
            if (!runningSince)
                runningSince = std::chrono::steady_clock::now();
            double seconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - *runningSince).count();
            player->advance(pageFrame - reports.loadedPageFrame, seconds);
        }
    };
    // Frames the page ran since it loaded.
    auto framesSinceLoad = [&]() -> uint64_t {
        return reports.stateReported ? pageFrameCount() - reports.loadedPageFrame : 0;
    };
    auto inputDone = [&] { return !player || player->finished(); };

    auto failed = [&] { return !reports.loadError.empty() || windowEvents.closed; };
    bool timedOut = false;

    // A run of frames counts the page's frames, however long each takes (a large library on a
    // busy machine loads for tens of seconds); only a page that stopped meets this limit.
    const double framesLimit = settings.frames ? 20.0 + static_cast<double>(*settings.frames) / 2.0 : 0.0;
    // The loop below is only asked between script calls: a script still running at the run's
    // end (a loop, a long call) is ended by the engine's watchdog.
    const double runSeconds = settings.seconds ? *settings.seconds
        : settings.frames                      ? framesLimit
        : window                               ? 365.0 * 24 * 3600
        : player                               ? inputLimit
                                               : 10.0;
    // The load: until the start page reports its state, with a line every few seconds so that a
    // long load is seen to go on. A window waits as long as it is open unless a limit is given.
    const double loadLimit = settings.loadTimeout.value_or(window ? 365.0 * 24 * 3600 : kDefaultLoadTimeout);
    vesko::ScriptEngine::endScriptsAfter(loadLimit);
    vesko::ScriptEngine::endScriptsAfterLoad(runSeconds);
    bool loadTimedOut = false;
    {
        constexpr double kProgressSeconds = 5;
        double waited = 0;
        while (true) {
            const double step = std::min(kProgressSeconds, loadLimit - waited);
            const bool done = loop.runUntil(
                [&] {
                    onTurn();
                    return failed() || reports.stateReported;
                },
                step);
            waited += step;
            if (done)
                break;
            if (waited >= loadLimit) {
                loadTimedOut = true;
                break;
            }
            // A page that draws while it loads (a progress bar) shows that it goes on itself.
            if (!settings.quiet && report.firstFrameMs < 0) {
                std::printf("still loading the start page (%.0f s)\n", waited);
                std::fflush(stdout);
            }
        }
    }

    const bool loaded = reports.stateReported && !failed();
    // A start page that loaded before the limits were set (a package's) gets the run's here.
    if (loaded)
        vesko::ScriptEngine::startPageLoaded();
    if (!loaded) {
        // Nothing to run: the start page failed, did not load in time, or the window closed.
    } else if (settings.seconds) {
        loop.runUntil(
            [&] {
                onTurn();
                return failed();
            },
            *settings.seconds);
    } else if (settings.frames) {
        // Frames the page runs once it has loaded, however long each takes. The time limit only
        // guards against a page that stopped.
        const uint64_t wanted = static_cast<uint64_t>(*settings.frames);
        const double limit = framesLimit;
        timedOut = !loop.runUntil(
            [&] {
                onTurn();
                return failed() || framesSinceLoad() >= wanted;
            },
            limit);
        if (timedOut)
            std::fprintf(stderr, "vesko: the page ran %llu of %llu frames in %.0f s\n",
                static_cast<unsigned long long>(framesSinceLoad()), static_cast<unsigned long long>(wanted),
                limit);
    } else if (window) {
        // Until the window is closed.
        loop.runUntil(
            [&] {
                onTurn();
                return failed();
            },
            365.0 * 24 * 3600);
    } else if (player) {
        // Until every event is played, then 30 frames for the page to answer the last one.
        std::optional<uint64_t> doneFrame;
        timedOut = !loop.runUntil(
            [&] {
                onTurn();
                if (inputDone() && !doneFrame)
                    doneFrame = framesSinceLoad();
                return failed() || (doneFrame && framesSinceLoad() >= *doneFrame + 30);
            },
            inputLimit);
    } else {
        timedOut = !loop.runUntil(
            [&] {
                onTurn();
                return failed() || framesSinceLoad() >= 30;
            },
            10.0);
    }
    if (wantScreenshot && layer->lastFrame().rgba.empty()) {
        // A run that ended before any frame was presented: give the screenshot a little longer.
        const int before = presented();
        loop.runUntil([&] { return presented() > before; }, 2.0);
    }

    // Start-up ends when the start page is requested: seen by our own server, otherwise when
    // the launch has handed the request to the network.
    double requestMs = server && server->firstRequestMs() >= 0 ? server->firstRequestMs() : startedMs;
    std::printf("start-up: %.1f ms from process start to the start page requested\n", requestMs);

    int status = 0;
    if (!settings.screenshotPath.empty()) {
        // The screen as it is now: views shown since the last frame the game presented too.
        if (layer)
            layer->refreshOverlay();
        if (layer && layer->writeLastFrame(settings.screenshotPath)) {
            const platform::EAGLFrame& frame = layer->lastFrame();
            std::printf("screenshot: %s (%dx%d, %d frames presented)\n", settings.screenshotPath.c_str(),
                frame.width, frame.height, presented());
        } else {
            std::fprintf(stderr, "vesko: no frame was presented, so no screenshot was written\n");
            status = 1;
        }
    }
    report.pageFrames = framesSinceLoad();
    report.runtimeFramesPresented = static_cast<uint64_t>(presentsBeforeDraw.value_or(presented()));
    report.framesPresented = static_cast<uint64_t>(presented()) - report.runtimeFramesPresented;
    report.gameFramePresented = reports.running;
    if (player) {
        report.eventsPlayed = player->played();
        report.eventsTotal = player->total();
        report.eventFailures = player->failures();
        report.checkFailures = player->checkFailures();
    }

    // A page that never drew says what it still waited for, where the runtime knows it.
    std::string waitingFor;
    if (!reports.running && reports.stateReported) {
        waitingFor = vesko::input::evaluate(
            "(function () { var wg = vesko_native._webgame || {}, out = [];"
            " var compiles = wg.pendingWasmCompiles ? wg.pendingWasmCompiles() : 0;"
            " if (compiles) out.push(compiles + ' WebAssembly compile' + (compiles > 1 ? 's' : ''));"
            " (wg.downloadsInFlight ? wg.downloadsInFlight() : []).slice(0, 5).forEach(function (url) {"
            " out.push('the download of ' + url); });"
            " return out.join(', '); })()",
            "window")
                         .value_or("");
        report.waitingFor = waitingFor;
    }

    // The end of the process: the delegate is told, and its release tears the runtime down.
    player.reset();
    if (layer)
        layer->setPresenter({});
    windowSurface.reset();
    window.reset();
    if (layer)
        layer->setFrameOverlay({});
    delegate->applicationWillTerminate(&application);
    layer.reset();
    lifeCycle.reset();
    delegate.reset();
    server.reset();
    report.workerThreadsLeft = vesko::WorkerThread::threadsNotJoined();
    // The audio device is closed with the runtime: its file is complete now.
    if (!audioCapture.finish(error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        status = 1;
    } else if (!settings.audioOutPath.empty()) {
        std::printf("audio: %s\n", settings.audioOutPath.c_str());
    }

    auto fail = [&](const char* format, auto... args) {
        std::fprintf(stderr, "vesko: ");
        std::fprintf(stderr, format, args...);
        std::fputc('\n', stderr);
        status = 1;
    };
    if (vesko::ScriptEngine::scriptEndedDuringLoad())
        fail("a script still ran at the end of the load (%.1f s) and was stopped", loadLimit);
    if (vesko::ScriptEngine::scriptEndedAtRunEnd())
        fail("a script still ran at the end of the %s (%.1f s) and was stopped", loaded ? "run" : "load",
            loaded ? runSeconds : loadLimit);
    if (!reports.loadError.empty()) {
        report.outcome = "load-failed";
        fail("the start page failed to load: %s", reports.loadError.c_str());
    } else if (!reports.stateReported) {
        if (loadTimedOut) {
            report.outcome = "load-timeout";
            fail("the start page did not load in %.0f s (--load-timeout)", loadLimit);
            status = kExitLoadTimeout;
        } else {
            report.outcome = windowEvents.closed ? "window-closed" : "load-failed";
            fail("%s", "the start page did not load");
        }
    } else {
        if (windowEvents.closed)
            report.outcome = "window-closed";
        if (!reports.running) {
            // A page may draw nothing on purpose: only --fail-on-error makes it a failure.
            std::fprintf(stderr, "vesko: the page loaded but presented no frame of its own%s%s\n",
                waitingFor.empty() ? "" : "; it was still waiting for ", waitingFor.c_str());
            if (settings.failOnError)
                status = 1;
        }
        if (reports.otherErrors > 0) {
            std::fprintf(stderr, "vesko: %d error%s reported while the page ran\n", reports.otherErrors,
                reports.otherErrors == 1 ? " was" : "s were");
            if (settings.failOnError)
                status = 1;
        }
        // A wait or a comparison that failed is a test that failed, whatever the other errors.
        for (const std::string& failure : report.checkFailures)
            fail("check failed: %s", failure.c_str());
        if (report.eventsPlayed < report.eventsTotal || report.eventFailures > 0) {
            std::fprintf(stderr,
                "vesko: the event file did not finish: %zu of %zu events played, %d failed\n",
                report.eventsPlayed, report.eventsTotal, report.eventFailures);
            // Checks left unplayed are checks that did not pass.
            if (settings.failOnError || (report.eventsPlayed < report.eventsTotal && inputHasChecks))
                status = 1;
        }
    }
    report.exitStatus = status;
    if (!settings.reportPath.empty()) {
        std::ofstream out(settings.reportPath);
        out << report.toJson(console) << "\n";
        if (!out) {
            std::fprintf(stderr, "vesko: cannot write the report to %s\n", settings.reportPath.c_str());
            status = 1;
        }
    }
    return status;
}
