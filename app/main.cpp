// The vesko runner: a small headless host that drives the runtime only through its host API,
// the way the app shell does. It serves or names a start page, runs the main loop without a
// display, prints the runtime's reports to the host and can write the last presented frame
// as a PNG file.

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoRTRootView.h"

namespace {

const auto g_processStart = std::chrono::steady_clock::now();

double millisecondsSinceStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_processStart)
        .count();
}

struct Arguments {
    std::string url;
    std::string serveDir;
    std::optional<int> frames;
    std::optional<double> seconds;
    std::string screenshot;
    std::optional<std::string> screen;
    bool failOnError { false };
    std::vector<std::pair<std::string, std::string>> options;
};

void printUsage(FILE* out)
{
    std::fprintf(out,
        "usage: vesko [--url URL | --serve DIR] [--frames N | --seconds S] [--screenshot out.png]\n"
        "             [--screen WxH@SCALE] [--option key=value]... [--fail-on-error]\n"
        "  --url URL          start page to load\n"
        "  --serve DIR        serve DIR on a loopback port and load its index.html\n"
        "  --frames N         run for N frames once the page is running (has drawn its first\n"
        "                     frame); loading and splash frames do not count, and a frame that\n"
        "                     drew nothing new counts too (its last picture stays on screen)\n"
        "  --seconds S        run for S seconds\n"
        "                     (default: until the start page is loaded, plus 30 frames)\n"
        "  --screenshot FILE  write the last presented frame as PNG\n"
        "  --screen WxH@S     screen size in points and scale (default 375x667@2)\n"
        "  --option key=value runtime option (repeatable; nativeGLBatch=YES turns the GLBatch stream on)\n"
        "  --fail-on-error    exit 1 when a resource failed to load or a script error was\n"
        "                     reported (the run goes on either way; without it only a start\n"
        "                     page that fails to load makes the exit status non-zero)\n");
}

bool parseArguments(int argc, char** argv, Arguments& args, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf(
                "vesko %s (runtime %s)\n", VESKO_VERSION, VeskoNativeIOS::getRuntimeVersion().c_str());
            std::exit(0);
        } else if (arg == "--url") {
            const char* v = value("--url");
            if (!v)
                return false;
            args.url = v;
        } else if (arg == "--serve") {
            const char* v = value("--serve");
            if (!v)
                return false;
            args.serveDir = v;
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            if (!v)
                return false;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (*end || n <= 0 || n > 1000000) {
                error = "--frames needs a positive number";
                return false;
            }
            args.frames = static_cast<int>(n);
        } else if (arg == "--seconds") {
            const char* v = value("--seconds");
            if (!v)
                return false;
            char* end = nullptr;
            double s = std::strtod(v, &end);
            if (*end || !(s > 0) || s > 86400) {
                error = "--seconds needs a positive number";
                return false;
            }
            args.seconds = s;
        } else if (arg == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v)
                return false;
            args.screenshot = v;
        } else if (arg == "--screen") {
            const char* v = value("--screen");
            if (!v)
                return false;
            args.screen = v;
        } else if (arg == "--fail-on-error") {
            args.failOnError = true;
        } else if (arg == "--option") {
            const char* v = value("--option");
            if (!v)
                return false;
            const char* eq = std::strchr(v, '=');
            if (!eq || eq == v) {
                error = "--option needs key=value";
                return false;
            }
            args.options.emplace_back(std::string(v, eq), std::string(eq + 1));
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    if (args.url.empty() == args.serveDir.empty()) {
        error = "give exactly one of --url and --serve";
        return false;
    }
    if (args.frames && args.seconds) {
        error = "give at most one of --frames and --seconds";
        return false;
    }
    return true;
}

bool applyScreen(const std::string& text, std::string& error)
{
    double width = 0, height = 0, scale = 0;
    char x = 0, at = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%lf%c%lf%c%lf%c", &width, &x, &height, &at, &scale, &rest) != 5 || x != 'x'
        || at != '@' || !(width > 0) || !(height > 0) || !(scale > 0) || width > 10000 || height > 10000
        || scale > 8) {
        error = "--screen needs WxH@SCALE, for example 375x667@2";
        return false;
    }
    platform::Screen::main().setPortraitSize({ width, height });
    platform::Screen::main().setScale(scale);
    return true;
}

// A static file server on 127.0.0.1 for the page folder.
class PageServer {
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
        // Headers and body go out as separate writes: without this, each response of a kept-alive
        // connection waits for the client's delayed acknowledgement (tens of milliseconds).
        m_server.set_tcp_nodelay(true);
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

struct Reports {
    bool stateReported { false };
    uint64_t stateFrame { 0 };
    bool running { false };
    uint64_t runningFrame { 0 };
    // The start page itself failed: the run ends.
    std::string loadError;
    // Errors the page goes on after: a resource (a script, an image) that failed to load, a
    // script error.
    int otherErrors { 0 };
};

// The URL of a load error report ({"error":"load","url":...,"code":...}); "" when it has none.
std::string reportedUrl(const std::string& report)
{
    auto value = platform::JsonValue::parse(report);
    if (!value || !value->isObject())
        return "";
    return (*value)["url"].asString();
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    std::string error;
    if (!parseArguments(argc, argv, args, error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        printUsage(stderr);
        return 2;
    }
    if (args.screen && !applyScreen(*args.screen, error)) {
        std::fprintf(stderr, "vesko: %s\n", error.c_str());
        return 2;
    }

    std::unique_ptr<PageServer> server;
    std::string url = args.url;
    if (!args.serveDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(args.serveDir) / "index.html", ec)) {
            std::fprintf(stderr, "vesko: %s has no index.html\n", args.serveDir.c_str());
            return 2;
        }
        server = std::make_unique<PageServer>();
        if (!server->start(args.serveDir, error)) {
            std::fprintf(stderr, "vesko: %s\n", error.c_str());
            return 2;
        }
        url = "http://127.0.0.1:" + std::to_string(server->port()) + "/index.html";
    }
    std::printf("vesko %s: loading %s\n", VESKO_VERSION, url.c_str());
    std::fflush(stdout);

    // The host, as the app shell sets it up.
    Reports reports;
    platform::RunLoop& loop = platform::RunLoop::main();
    auto vesko = VeskoNativeIOS::create();
    vesko->config().showFPS = false;
    vesko->config().useCutout = true;
    for (const auto& [key, value] : args.options) {
        // startGame sets this option from the host's configuration, as the app shell does.
        if (key == "nativeGLBatch") {
            std::string flag = value;
            for (char& c : flag)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            vesko->config().enableGLBatch = flag == "YES" || flag == "TRUE" || flag == "1";
            continue;
        }
        vesko->setOption(key, value);
    }
    auto controller = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::View> rootView = vesko->createEAGLView();
    controller->setView(rootView);
    vesko->initWithViewController(controller);

    std::shared_ptr<platform::EAGLLayer> layer;
    if (auto root = std::dynamic_pointer_cast<VeskoRTRootView>(rootView)) {
        layer = root->getGLView()->layer();
    }
    auto presented = [&] { return layer ? layer->presentCount() : 0; };
    // The screen is read back only when a screenshot is asked for. Every presented frame is read
    // then, into one reused buffer: a page that draws once and waits presents no later frame, so
    // the frame the screenshot shows cannot be known in advance.
    const bool wantScreenshot = !args.screenshot.empty() && layer;
    if (wantScreenshot)
        layer->setCaptureEnabled(true);

    vesko->setExternalInterface("@onState", [&](const std::string& value) {
        std::printf("@onState %s\n", value.c_str());
        std::fflush(stdout);
        if (!reports.stateReported) {
            reports.stateReported = true;
            reports.stateFrame = loop.frameNumber();
        }
        if (value.find("\"running\"") != std::string::npos && !reports.running) {
            reports.running = true;
            reports.runningFrame = loop.frameNumber();
        }
    });
    vesko->setExternalInterface("@onError", [&](const std::string& value) {
        std::printf("@onError %s\n", value.c_str());
        std::fflush(stdout);
        // Only the start page's own failure ends the run; the page goes on without a script
        // or an image that failed.
        if (reportedUrl(value) == url) {
            reports.loadError = value;
        } else {
            ++reports.otherErrors;
            std::fprintf(stderr, "vesko: a resource of the page failed to load: %s\n", value.c_str());
        }
    });
    vesko->setExternalInterface("@onJSError", [&](const std::string& value) {
        std::printf("@onJSError %s\n", value.c_str());
        std::fflush(stdout);
        ++reports.otherErrors;
    });

    vesko->setExternalInterface("@veskoGameStarted", [&](const std::string& value) {
        std::printf("@veskoGameStarted %s\n", value.c_str());
        std::fflush(stdout);
    });

    vesko->startGame(url);
    double startedMs = millisecondsSinceStart();

    auto failed = [&] { return !reports.loadError.empty(); };
    bool timedOut = false;
    if (args.seconds) {
        loop.runUntil([&] { return failed(); }, *args.seconds);
    } else if (args.frames) {
        // Frames of the running page: the splash and the loading frames come on top.
        const uint64_t wanted = static_cast<uint64_t>(*args.frames);
        double limit = 10.0 + static_cast<double>(wanted) / 15.0;
        timedOut = !loop.runUntil(
            [&] {
                return failed() || (reports.running && loop.frameNumber() >= reports.runningFrame + wanted);
            },
            limit);
    } else {
        timedOut = !loop.runUntil(
            [&] {
                return failed() || (reports.stateReported && loop.frameNumber() >= reports.stateFrame + 30);
            },
            10.0);
    }
    if (wantScreenshot && layer->lastFrame().rgba.empty()) {
        // A run that ended before any frame was presented: give the screenshot a little longer.
        const int before = presented();
        loop.runUntil([&] { return presented() > before; }, 2.0);
    }

    // Start-up ends when the start page is requested: seen by our own server, otherwise when
    // startGame has handed the request to the network.
    double requestMs = server && server->firstRequestMs() >= 0 ? server->firstRequestMs() : startedMs;
    std::printf("start-up: %.1f ms from process start to the start page requested\n", requestMs);

    int status = 0;
    if (!args.screenshot.empty()) {
        if (layer && layer->writeLastFrame(args.screenshot)) {
            const platform::EAGLFrame& frame = layer->lastFrame();
            std::printf("screenshot: %s (%dx%d, %d frames presented)\n", args.screenshot.c_str(), frame.width,
                frame.height, presented());
        } else {
            std::fprintf(stderr, "vesko: no frame was presented, so no screenshot was written\n");
            status = 1;
        }
    }

    vesko->destroy();
    vesko.reset();
    server.reset();

    if (!reports.loadError.empty()) {
        std::fprintf(stderr, "vesko: the start page failed to load: %s\n", reports.loadError.c_str());
        return 1;
    }
    if (args.frames && timedOut && reports.stateReported && !reports.running)
        std::fprintf(stderr, "vesko: the page loaded but did not start drawing in time\n");
    if (reports.otherErrors > 0) {
        std::fprintf(stderr, "vesko: %d error%s reported while the page ran\n", reports.otherErrors,
            reports.otherErrors == 1 ? " was" : "s were");
        if (args.failOnError)
            return 1;
    }
    if (!reports.stateReported) {
        std::fprintf(stderr, "vesko: the start page did not load%s\n", timedOut ? " in time" : "");
        return 1;
    }
    return status;
}
