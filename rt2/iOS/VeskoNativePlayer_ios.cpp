#include "rt2/iOS/VeskoNativePlayer_ios.h"

#include <cmath>
#include <filesystem>
#include <sys/utsname.h>

#include "platform/foundation/AppState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLApi.h"
#include "platform/sys/FrameTrace.h"
#include "platform/sys/StartupSteps.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/periphery/MemoryUsageInfo.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/iOS/EAGLContextScope.h"
#include "rt2/iOS/RuntimeHooks.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/iOS/VeskoRenderTicker.h"
#include "rt2/iOS/VideoViewHolder.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "rt2/iOS/periphery/JSConsoleLog.h"
#include "rt2/input/Sensors.h"
#include "rt2/input/TouchSystem.h"
#include "rt2/net/periphery/NetworkStateListener.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/builtin/BuiltinBundle.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/runtime/GameLauncher.h"
#include "rt2/script/runtime/PackageLoaders.h"
#include "rt2/storage/StorageManager.h"

namespace {

std::shared_ptr<VeskoNativePlayer_ios>& instance()
{
    static std::shared_ptr<VeskoNativePlayer_ios> player;
    return player;
}

// The placeholder start page of run mode 2, whose game comes from a package.
constexpr const char* kPackageEntry = "http://local/index.html";

} // namespace

std::string veskoWorkDirectoryFor(
    const std::string& libraryPath, int modeOption, const std::string& cachePath)
{
    std::string path = cachePath.empty() ? libraryPath : cachePath;
    if (path.empty() || path.back() != '/')
        path += '/';
    if (modeOption == 0)
        path += "games/";
    return path;
}

// ---- Class side ----

std::shared_ptr<VeskoNativePlayer_ios> VeskoNativePlayer_ios::getInstance()
{
    if (!instance()) {
        instance() = std::make_shared<VeskoNativePlayer_ios>();
        instance()->init();
    }
    return instance();
}

std::shared_ptr<VeskoNativePlayer_ios> VeskoNativePlayer_ios::existingInstance()
{
    return instance();
}

void VeskoNativePlayer_ios::cleanGameCache()
{
    std::error_code error;
    std::filesystem::remove_all(platform::Paths::library() + "/games", error);
}

std::string VeskoNativePlayer_ios::getRuntimeVersion(int kind)
{
    if (kind == 1)
        return std::string(kBuildNumber) + "";
    return kRuntimeVersion;
}

// ---- Life cycle ----

VeskoNativePlayer_ios::VeskoNativePlayer_ios() = default;

VeskoNativePlayer_ios::~VeskoNativePlayer_ios()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_backgroundObserver);
    if (m_context) {
        // A player dropped without destroy still tears its context down in order.
        EAGLScope scope(*this);
        stopInScope(StopOptions::Clear);
        m_context.reset();
    }
}

void VeskoNativePlayer_ios::init()
{
    m_eaglContextScope = std::make_unique<EAGLContextScope>();
    vesko::installRuntimeHooks();

    EAGLScope scope(*this);
    makeContext();
    m_rtRootView = VeskoRTRootView::create();
    m_rootView = m_rtRootView->containerView();
    m_eaglView = m_rtRootView->getGLView();
    m_eaglView->setCtx(m_context.get());
    m_networkStateListener = std::make_shared<vesko::NetworkStateListener>();
    m_networkStateListener->init();
}

void VeskoNativePlayer_ios::makeContext()
{
    m_context = std::make_unique<iOSNativeContext>();
    m_context->setPlayer(shared_from_this());
}

void VeskoNativePlayer_ios::initWithViewController(
    const std::shared_ptr<platform::ViewController>& controller)
{
    m_viewController = controller;
}

void VeskoNativePlayer_ios::addJSConsoleLog(const std::string& text)
{
    postJSConsoleEvent(m_jsConsoleView.get(), text);
}

void VeskoNativePlayer_ios::addChildView(const std::shared_ptr<platform::View>& view)
{
    if (m_rtRootView)
        m_rtRootView->addChildView(view);
}

void VeskoNativePlayer_ios::addOptions(const std::map<std::string, std::string>& options)
{
    vesko::RuntimeOptions::setAll(options);
}

void VeskoNativePlayer_ios::start()
{
    if (!m_context)
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_backgroundObserver);
    std::weak_ptr<VeskoNativePlayer_ios> weak = weak_from_this();
    m_backgroundObserver = center.addObserver(
        platform::Application::didEnterBackgroundNotification, [weak](const platform::Notification&) {
            if (auto player = weak.lock())
                player->onDidEnterBackground();
        });

    m_memoryUsageInfo = std::make_unique<MemoryUsageInfo>();
    m_clearScreenBuffer = true;

    platform::Bundle& bundle = platform::Bundle::main();
    vesko::RuntimeOptions::set("app.name", bundle.infoValue(platform::Bundle::kName));
    vesko::RuntimeOptions::set("app.id", bundle.infoValue(platform::Bundle::kIdentifier));
    vesko::RuntimeOptions::set("app.verName", bundle.infoValue(platform::Bundle::kShortVersion));
    vesko::RuntimeOptions::set("app.verCode", bundle.infoValue(platform::Bundle::kVersion));

    EAGLScope scope(*this);
    setupWorkDirectory(platform::Paths::library());
    m_eaglView->setCtx(m_context.get());
    // Downloads and worker results are taken as soon as they arrive, not only at the next
    // frame: a page's scripts follow one another without waiting for display refreshes. Set before
    // the context starts, which requests the start page.
    vesko::AsyncTaskSystem::setMainQueueWaker([weak] {
        platform::dispatchToMain([weak] {
            if (auto player = weak.lock())
                player->runTasksBetweenFrames();
        });
    });

    m_launchBegun = false;
    // The built-in scripts are inflated beside the context's start (its thread starts before
    // any library is being loaded, which would hold it up), ready for the launch.
    vesko::BuiltinBundle::inflateAhead();
    m_context->init();

    // The screen metrics start from the GL view as it is now.
    double scale = m_eaglView->contentScaleFactor();
    platform::Rect frame = m_eaglView->frame();
    int pixelWidth = static_cast<int>(scale * frame.width());
    int pixelHeight = static_cast<int>(scale * frame.height());
    float fscale = static_cast<float>(scale);
    vesko::ScreenMetrics::setViewGeometry(static_cast<int>(static_cast<float>(pixelWidth) / fscale),
        static_cast<int>(static_cast<float>(pixelHeight) / fscale), pixelWidth, pixelHeight, fscale);
    vesko::ScreenMetrics::setCanvasScaleFactor(fscale);
    vesko::ScreenMetrics::recompute();

    launch();

    // The screen's renderbuffer gets its storage now (after the start page was requested, so
    // the download is under way meanwhile): no frame may run on an incomplete framebuffer
    // while the run loop's layout pass is still to come.
    m_eaglView->setNeedsLayout();
    m_eaglView->layoutIfNeeded();
    platform::startupStep("screen renderbuffer");

    if (vesko::RuntimeOptions::flag(vesko::option::jsConsole) && m_jsConsoleView)
        m_rtRootView->jsConsoleCreateButton(m_jsConsoleView);
    if (vesko::RuntimeOptions::flag(vesko::option::transparent)) {
        m_eaglView->setBackgroundColor(platform::Color::clear());
        m_eaglView->layer()->setOpaque(false);
    }
}

void VeskoNativePlayer_ios::setupWorkDirectory(const std::string& libraryPath)
{
    const vesko::RunMode runMode = vesko::RuntimeOptions::runMode();
    std::string path = veskoWorkDirectoryFor(
        libraryPath, static_cast<int>(runMode), vesko::RuntimeOptions::get(vesko::option::cachePath));
    platform::Paths::makeDirectories(path);
    vesko::NativeContext::setWorkDirectory(path);
    if (runMode != vesko::RunMode::Web)
        vesko::loadGamePackage();
    if (runMode == vesko::RunMode::PackageWithPage)
        vesko::RuntimeOptions::set("Entry", kPackageEntry);
}

void VeskoNativePlayer_ios::beginLaunch()
{
    if (m_launchBegun || !m_context)
        return;
    m_launchBegun = true;
    iOSNativeContext& context = *m_context;
    vesko::LogFileSettings logSettings;
    logSettings.debugMode = context.isDebug();
    logSettings.documentsPath = platform::Paths::documents();
    logSettings.logToFile = vesko::RuntimeOptions::get(vesko::option::logToFile);
    logSettings.workDirectory = vesko::NativeContext::workDirectory();
    vesko::openLogFile(logSettings);

    if (context.runMode() != vesko::RunMode::Package) {
        vesko::GameLauncher::start(context);
        platform::startupStep("start page requested");
    }
}

void VeskoNativePlayer_ios::launch()
{
    beginLaunch();
    iOSNativeContext& context = *m_context;
    const vesko::RunMode mode = context.runMode();
    if (mode == vesko::RunMode::Package)
        vesko::StorageManager::init("");

    // The machine the runtime runs on, as the kernel names it (x86_64, aarch64).
    struct utsname system { };
    const char* machine = ::uname(&system) == 0 ? system.machine : "unknown";
    vesko::logPrint(
        vesko::LOG_ALWAYS, "VeskoRuntimeVersion:%s(%s%s) %s", kRuntimeVersion, kBuildNumber, "", machine);

    if (vesko::ScriptEngine* engine = context.scriptEngine()) {
        vesko::BuiltinBundle::evaluateAtLaunch(*engine, mode);
        platform::startupStep("built-in scripts");
        // The plugin comes right after the mini-game script, the last of the built-in ones.
        if (mode != vesko::RunMode::Web)
            vesko::loadPluginPackage(*engine);
    }
    // The screen's GL context from here on: the game's own scripts may draw. Until now the GL
    // display could come up beside the script engine's start and the built-in scripts.
    context.mainGLContext();
    if (mode == vesko::RunMode::Package) {
        if (vesko::CoreObject* native = context.nativeObject())
            vesko::CoreObject::callScriptMethod(native, vesko::ScriptValue::Undefined, "launch", 0, nullptr);
    } else if (vesko::DomParser* parser = context.domParser()) {
        parser->allowScripts();
    }
    context.updateFps().reset();
    context.presentedFps().reset();
}

void VeskoNativePlayer_ios::pause()
{
    if (!m_context)
        return;
    int count = m_context->pauseCount();
    m_context->setPauseCount(count + 1);
    if (count > 0)
        return;
    EAGLScope scope(*this);
    m_context->pause();
    if (vesko::Sensors* sensors = m_context->sensors())
        sensors->stopAll();
}

void VeskoNativePlayer_ios::resume()
{
    if (!m_context)
        return;
    int count = m_context->pauseCount();
    if (count <= 0)
        return;
    m_context->setPauseCount(count - 1);
    if (count - 1 != 0)
        return;
    EAGLScope scope(*this);
    m_context->resume();
    if (vesko::Sensors* sensors = m_context->sensors())
        sensors->restart();
}

void VeskoNativePlayer_ios::stop(bool clearOptions)
{
    EAGLScope scope(*this);
    stopInScope(clearOptions ? StopOptions::Clear : StopOptions::Keep);
}

void VeskoNativePlayer_ios::stopInScope(StopOptions options)
{
    if (m_eaglView)
        m_eaglView->setCtx(nullptr);
    if (m_context)
        m_context->stop(options == StopOptions::Clear);
}

void VeskoNativePlayer_ios::reload()
{
    if (!m_context)
        return;
    std::shared_ptr<VeskoNativePlayer_ios> keepAlive = shared_from_this();
    EAGLScope scope(*this);
    stopInScope(StopOptions::Keep);
    stopMainLoop();
    if (vesko::GLContext* screen = m_context->mainGLContext()) {
        screen->swapBuffers();
        screen->makeCurrent();
        m_videoOverlay.reset();
    }
    m_context.reset();
    makeContext();
    if (m_eaglView)
        m_eaglView->setNeedsLayout();
    start();
    startMainLoop();
}

void VeskoNativePlayer_ios::destroy()
{
    std::shared_ptr<VeskoNativePlayer_ios> keepAlive = shared_from_this();
    vesko::AsyncTaskSystem::setMainQueueWaker({});
    EAGLScope scope(*this);
    vesko::ExternalInterface::reset();
    platform::NotificationCenter::defaultCenter().removeObserver(m_backgroundObserver);
    m_backgroundObserver = 0;
    if (m_context) {
        stopInScope(StopOptions::Clear);
        stopMainLoop();
        if (vesko::GLContext* screen = m_context->mainGLContext()) {
            screen->swapBuffers();
            // Its GL objects go with the screen's context.
            screen->makeCurrent();
            m_videoOverlay.reset();
        }
        if (m_rtRootView)
            m_rtRootView->destroy();
        m_context.reset();
    }
    m_networkStateListener.reset();
    FPSBoardIos::destroy();
    m_renderTicker.reset();
    if (instance().get() == this)
        instance().reset();
}

void VeskoNativePlayer_ios::update()
{
    if (!m_context)
        return;
    EAGLScope scope(*this);
    iOSNativeContext& context = *m_context;
    vesko::GLContext* screen = context.mainGLContext();
    if (!context.isRunning() || !screen)
        return;
    platform::frametrace::frameStart();
    platform::frametrace::Span span("update");
    screen->makeCurrent();

    // Drawing done since the last present (a touch handler between frames) is kept: the clear
    // that follows a present only comes before a frame's first drawing.
    if (m_clearScreenBuffer && !screen->hasFrame()) {
        // Direct GL: the mirror keeps what the game set.
        vesko::GLState& state = screen->state();
        if (state.framebuffer() != screen->getFramebuffer())
            platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, screen->getFramebuffer());
        // The whole buffer, whatever scissor, masks and clear values the game left set.
        GLboolean depthMask = GL_TRUE;
        GLfloat clearDepth = 1.0f;
        GLint clearStencil = 0;
        platform::glApi.getBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        platform::glApi.getFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        platform::glApi.getIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
        const bool scissor = state.isEnabled(GL_SCISSOR_TEST);
        if (scissor)
            platform::glApi.disable(GL_SCISSOR_TEST);
        platform::glApi.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        platform::glApi.depthMask(GL_TRUE);
        platform::glApi.stencilMask(~0u);
        platform::glApi.clearColor(0, 0, 0, 0);
        platform::glApi.clearDepthf(1.0f);
        platform::glApi.clearStencil(0);
        platform::glApi.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        const auto& color = state.clearColorValue();
        platform::glApi.clearColor(color[0], color[1], color[2], color[3]);
        const auto& mask = state.colorMaskValue();
        platform::glApi.colorMask(mask[0], mask[1], mask[2], mask[3]);
        platform::glApi.depthMask(depthMask);
        platform::glApi.stencilMaskSeparate(GL_FRONT, state.stencilFront().writeMask);
        platform::glApi.stencilMaskSeparate(GL_BACK, state.stencilBack().writeMask);
        platform::glApi.clearDepthf(clearDepth);
        platform::glApi.clearStencil(clearStencil);
        if (scissor)
            platform::glApi.enable(GL_SCISSOR_TEST);
    }
    m_clearScreenBuffer = false;

    // Begin the frame: the mirror's framebuffer, viewport and scissor are GL's again, the
    // viewport and scissor mapped with the main canvas's current size.
    context.syncMainCanvasSize();
    platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, screen->state().framebuffer());
    screen->applyViewportAndScissor(vesko::GLContext::BoxApply::Always);

    context.updateFps().tick();
    context.setFrameTime(context.updateFps().lastFrameInterval());
    float dt = static_cast<float>(context.frameTime());

    bool present = context.frame(dt);
    // A video's full-screen player shows over the game's frame, also when the game drew none.
    if (VideoViewHolder::showing()) {
        if (!m_videoOverlay)
            m_videoOverlay = std::make_unique<VideoOverlay>();
        if (m_videoOverlay->draw(screen))
            present = true;
    }
    if (present) {
        m_clearScreenBuffer = true;
        context.presentedFps().tick();
        platform::frametrace::Span swap("swap");
        screen->swapBuffers();
    }
    // Wrappers handed to scripts are held for a few frames, presented or not: a page that never
    // presents (no main canvas, nothing drawn) would otherwise keep every one it was handed.
    vesko::endScriptFrame();
    // A frame that was not presented drew nothing new; its has-frame flag is already clear.
    screen->setHasFrame(false);

    bool low = m_memoryUsageInfo && m_memoryUsageInfo->lowMemory();
    if (low)
        vesko::logPrint(vesko::LOG_WARNING, "getMemoryWarning");
    if (vesko::ImageCache* cache = context.imageCache())
        cache->setLowMemory(low);
}

void VeskoNativePlayer_ios::runTasksBetweenFrames()
{
    // Frames stop while the application is inactive; so does the queue.
    if (!m_context || !platform::Application::shared().isActive())
        return;
    EAGLScope scope(*this);
    iOSNativeContext& context = *m_context;
    vesko::GLContext* screen = context.mainGLContext();
    if (context.isRunning() && screen) {
        // Completions may upload textures or run scripts that draw: the main GL context is
        // current for them, as in a frame.
        screen->makeCurrent();
        platform::frametrace::Span span("between-tasks");
        context.runTasksBetweenFrames();
    }
}

// ---- Queries and forwarding ----

double VeskoNativePlayer_ios::getContentScaleFactor() const
{
    return m_eaglView ? m_eaglView->contentScaleFactor() : 1.0;
}

std::shared_ptr<platform::ViewController> VeskoNativePlayer_ios::getViewController() const
{
    if (m_eaglView) {
        if (auto window = m_eaglView->window()) {
            if (auto controller = window->rootViewController())
                return controller;
        }
    }
    return m_viewController.lock();
}

void VeskoNativePlayer_ios::setRuntimeInterface(
    const std::string& name, std::function<void(const std::string&)> block)
{
    vesko::ExternalInterface::addFunction(name, std::move(block));
}

void VeskoNativePlayer_ios::callVeskoInterface(const std::string& name, const std::string& value)
{
    vesko::ExternalInterface::callJS(name, value, m_context.get());
}

void VeskoNativePlayer_ios::setFPSBoardEnable(bool enabled)
{
    if (m_rtRootView)
        m_rtRootView->setFPSBoardEnable(enabled);
}

void VeskoNativePlayer_ios::setLogLevel(int level)
{
    vesko::setLogLevel(level);
}

void VeskoNativePlayer_ios::offsetForKeyBoard(double offset, bool keyboardVisible)
{
    if (m_rtRootView)
        m_rtRootView->offsetForKeyBoard(offset, keyboardVisible);
}

void VeskoNativePlayer_ios::onDidEnterBackground()
{
    if (!m_context || !m_context->touchSystem())
        return;
    EAGLScope scope(*this);
    m_context->touchSystem()->cancelAllTouches();
}

VeskoRenderTicker* VeskoNativePlayer_ios::getDirectorCaller()
{
    if (!m_renderTicker)
        m_renderTicker = std::make_unique<VeskoRenderTicker>();
    return m_renderTicker.get();
}

void VeskoNativePlayer_ios::startMainLoop()
{
    getDirectorCaller()->startMainLoop(shared_from_this());
}

void VeskoNativePlayer_ios::stopMainLoop()
{
    if (m_renderTicker)
        m_renderTicker->stopMainLoop();
}

void VeskoNativePlayer_ios::setAnimationInterval(double seconds)
{
    getDirectorCaller()->setAnimationInterval(seconds);
}

std::shared_ptr<VeskoRTRootView> VeskoNativePlayer_ios::createNativeView(bool useNotch)
{
    if (m_rtRootView)
        m_rtRootView->setNotch(useNotch);
    return m_rtRootView;
}

std::string VeskoNativePlayer_ios::getNetworkStatus() const
{
    if (!m_networkStateListener)
        return "";
    switch (m_networkStateListener->getNetworkStatus()) {
    case 0:
        return "NotReachable";
    case 1:
        return "ReachableViaWWAN";
    case 2:
        return "ReachableViaWiFi";
    default:
        return "Error";
    }
}

void VeskoNativePlayer_ios::setNetworkStatusChangeCallback(std::function<void(long status)> handler)
{
    if (m_networkStateListener)
        m_networkStateListener->setNetworkStatusChangeCallback(std::move(handler));
}

void VeskoNativePlayer_ios::enterEAGLContext()
{
    if (m_scopeDepth++ == 0 && m_eaglContextScope)
        m_eaglContextScope->enterNativeContext();
}

void VeskoNativePlayer_ios::exitEAGLContext()
{
    if (m_scopeDepth > 0 && --m_scopeDepth == 0 && m_eaglContextScope)
        m_eaglContextScope->exitNativeContext();
}

double sys_getContentScaleFactor()
{
    auto player = VeskoNativePlayer_ios::existingInstance();
    return player ? player->getContentScaleFactor() : 1.0;
}
