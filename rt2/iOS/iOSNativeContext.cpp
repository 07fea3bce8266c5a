/*
 * Builds the iOS native context. The constructor hands the core a maker for the main-screen GL
 * context. init fills a ScriptEngineHost with callbacks into this context, the runtime options and
 * the game package. It then creates the socket queue and the text input before the shared
 * NativeContext::init, and the sensors after it. The player is reached only through the weak
 * pointer, so each callback that needs it locks it first and does nothing once it is gone. The
 * other overrides read the GL layer's pixel size, fit the host view to a rotated frame and feed
 * the FPS board.
 */
#include "rt2/iOS/iOSNativeContext.h"

#include <filesystem>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Paths.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/websocket/WebSocketClient.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/RunMode.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "rt2/iOS/periphery/JSConsoleLog.h"
#include "rt2/input/InputBoxImp.h"
#include "rt2/input/Sensors.h"
#include "rt2/net/CacheManager.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/page/DomParser.h"

iOSNativeContext::iOSNativeContext()
    : NativeContext(MainGLContextMaker([] { return std::make_unique<vesko::ScreenGLContext>(); }))
{
}

iOSNativeContext::~iOSNativeContext()
{
    // These are released in the reverse of the order init creates them: the sensors, made last, go
    // first.
    m_sensors.reset();
    // Joins the sockets' thread; connections still open end without a report.
    m_queue.reset();
}

bool iOSNativeContext::init()
{
    // 1. The debug switch: a "vesko_internal" folder in Documents.
    std::error_code error;
    std::string documents = platform::Paths::documents();
    // The error_code overload makes a missing or unreadable Documents path count as "not debug"
    // instead of throwing.
    if (std::filesystem::is_directory(documents + "/vesko_internal", error)) {
        m_debug = true;
        vesko::setLogLevel(0);
        // In debug mode the games are read from Documents/games.
        setWorkDirectory(documents + "/games");
        vesko::logPrint(vesko::LOG_WARNING, "debug mode : true");
    }

    // 2. The script engine, told what it needs of this context.
    vesko::ScriptEngineHost host;
    // Keys that RuntimeOptions lacks give nullopt, so the engine can tell an absent option from an
    // empty one.
    host.option = [](std::string_view key) -> std::optional<std::string> {
        if (!vesko::RuntimeOptions::has(key))
            return std::nullopt;
        return vesko::RuntimeOptions::get(key);
    };
    host.runMode = vesko::RuntimeOptions::runMode();
    host.debugMode = m_debug;
    host.reportToHost = [](std::string_view name, std::string_view value) {
        vesko::ExternalInterface::callNative(name, value);
    };
    host.fpsBoardLog
        = [](int type, std::string_view text) { FPSBoardIos::sendFpsLog(std::string(text), type); };
    host.addConsoleLog = [](std::string_view json) { sys_addJSConsoleLog(std::string(json).c_str()); };
    host.setNativeRender = [this](bool on) { setNativeRenderEnabled(on); };
    // This is read at call time: m_textInput is only set further down, after the engine exists,
    // and the same holds for m_domParser.
    host.textInput = [this]() -> vesko::CoreObject* { return m_textInput.get(); };
    host.domParser = [this]() -> vesko::CoreObject* { return m_domParser.get(); };
    host.scriptLocalPath = [this](std::string_view path) -> std::string {
        vesko::CacheRecord record;
        // The cache's local file is used only when a cache manager exists and holds a record for
        // the path; otherwise the path comes back unchanged.
        if (vesko::CacheManager* cache = getCacheManager(); cache && cache->getCacheRecord(path, &record))
            return record.path;
        return std::string(path);
    };
    // A script of the game's package (a page of run mode 2 names its scripts relative to the
    // package, like its images) is read from the package, never from the process's folder.
    host.readScript = [](std::string_view localPath, std::string_view) -> std::optional<std::string> {
        vesko::FileUtils& files = vesko::FileUtils::getInstance();
        std::string path(localPath);
        // A relative path found in the package is read from the package, for example "js/main.js".
        // An absolute path, or a relative one not in the package, goes through readWholeFile.
        if (!path.empty() && path.front() != '/' && files.isFileInPackage(path)) {
            vesko::Data data = files.getPackageFileData(path);
            // A null buffer is turned into an empty string rather than passed to the string
            // constructor.
            return std::string(data.getChars() ? data.getChars() : "", data.getSize());
        }
        std::string text;
        // A failed read gives nullopt, the same answer as a missing script.
        if (!platform::readWholeFile(path, text))
            return std::nullopt;
        return text;
    };
    // The host is moved, so its callbacks now live in the engine.
    setScriptEngine(std::make_unique<vesko::ScriptEngine>(std::move(host)));

    // 3.-4. The script queue and the text input.
    // Its thread is "com.vesko.jsthread"; the clients' I/O and reports both run there.
    m_queue = std::make_unique<platform::WebSocketQueue>();
    vesko::TextInputHost inputHost;
    inputHost.rootView = [this]() -> std::shared_ptr<platform::View> {
        std::shared_ptr<VeskoNativePlayer_ios> owner = player();
        // This is null once the player is gone, so the input box has no root view to attach to.
        return owner ? owner->rootView() : nullptr;
    };
    inputHost.offsetForKeyBoard = [this](double offset, bool visible) {
        if (std::shared_ptr<VeskoNativePlayer_ios> owner = player())
            owner->offsetForKeyBoard(offset, visible);
    };
    // The new InputBoxImp becomes m_textInput, which host.textInput hands to the engine.
    m_textInput = vesko::ObjectRef<vesko::TextInput>::adopt(new vesko::InputBoxImp(std::move(inputHost)));

    // 5. The systems every native context has.
    NativeContext::init();

    // 6. The sensors.
    trace("create sensors");
    // Each sensor event is forwarded as a global event carrying its command and data.
    m_sensors = std::make_unique<vesko::Sensors>([](std::string_view command, const std::string& data) {
        vesko::ExternalInterface::sendGlobalEvent(command, data.c_str());
    });
    // init always reports success.
    return true;
}

void iOSNativeContext::systemsStarted()
{
    // The launch begins only while the player still exists.
    if (std::shared_ptr<VeskoNativePlayer_ios> owner = player())
        owner->beginLaunch();
}

void iOSNativeContext::screenPixelSize(int& width, int& height) const
{
    // Both values stay 0 when there is no player, no EAGL view or no layer.
    width = 0;
    height = 0;
    std::shared_ptr<VeskoNativePlayer_ios> owner = player();
    if (!owner || !owner->eaglView())
        return;
    if (const std::shared_ptr<platform::EAGLLayer>& layer = owner->eaglView()->layer()) {
        width = layer->pixelWidth();
        height = layer->pixelHeight();
    }
}

void iOSNativeContext::logToFpsBoard(int type, std::string_view text)
{
    FPSBoardIos::sendFpsLog(std::string(text), type);
}

// The frame keeps the screen's full short side and gives the other side the swapped aspect ratio,
// centred. The arithmetic is done in float.
void iOSNativeContext::rotatedFrame(double w, double h, double& x, double& y, double& width, double& height)
{
    float fw = static_cast<float>(w);
    float fh = static_cast<float>(h);
    if (fw >= fh) {
        // For a landscape screen of 400 x 300: scaled = 300*300/400 = 225, so the frame is 225 x
        // 300 at x = 87.5, y = 0.
        float scaled = fh * fh / fw;
        width = scaled;
        height = fh;
        x = (static_cast<double>(fw) - scaled) / 2;
        y = 0;
    } else {
        // For a portrait screen of 300 x 400: scaled = 225, so the frame is 300 x 225 at x = 0, y
        // = 87.5.
        float scaled = fw * fw / fh;
        width = fw;
        height = scaled;
        x = 0;
        y = (static_cast<double>(fh) - scaled) / 2;
    }
}

// The arguments are not read; the frame comes from the main screen's bounds.
void iOSNativeContext::rotateView(int, int)
{
    std::shared_ptr<VeskoNativePlayer_ios> owner = player();
    std::shared_ptr<platform::ViewController> controller = owner ? owner->getViewController() : nullptr;
    std::shared_ptr<platform::View> view = controller ? controller->viewIfLoaded() : nullptr;
    // Nothing moves without a player, a view controller or a loaded view.
    if (!view)
        return;
    platform::Rect screen = platform::Screen::main().bounds();
    double x, y, width, height;
    rotatedFrame(screen.width(), screen.height(), x, y, width, height);
    view->setFrame(platform::Rect(x, y, width, height));
}

void iOSNativeContext::updateFpsBoard()
{
    // Each call collects both FPS counters, the debug flag and the last frame time into one
    // FrameInfo for the board.
    FPSBoardIos::FrameInfo info;
    info.updateFps = m_updateFps.getFps();
    info.presentedFps = m_presentedFps.getFps();
    info.debugMode = m_debug;
    info.frameTime = m_frameTime;
    FPSBoardIos::update(info);
}
