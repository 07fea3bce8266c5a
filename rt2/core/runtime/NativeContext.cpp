#include "rt2/core/runtime/NativeContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLPlatform.h"
#include "platform/sys/FrameTrace.h"
#include "platform/sys/StartupSteps.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/CloneLimit.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/graphics/CanvasCompositor.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/RenderingContext.h"
#include "rt2/graphics/VeskoSplash.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/iOS/periphery/Alerts.h"
#include "rt2/input/TextInput.h"
#include "rt2/input/TouchSystem.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/Network.h"
#include "rt2/net/NetworkEnvironment.h"
#include "rt2/script/EngineRunLoop.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/worker/WorkerBindings.h"
#include "rt2/script/native/Timers.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "rt2/script/runtime/HtmlLoader.h"
#include "rt2/script/worker/MovedBuffers.h"
#include "rt2/storage/ConnectionThread.h"
#include "rt2/storage/FileSystem.h"
#include "rt2/storage/SqliteHelper.h"
#include "rt2/storage/StorageManager.h"

namespace vesko {

namespace {

NativeContext* g_current = nullptr;

NativeContext::LifecycleObserver& lifecycleObserver()
{
    static NativeContext::LifecycleObserver observer;
    return observer;
}

std::string& workDirectoryPath()
{
    static std::string path;
    return path;
}

// What the network manager needs from the context: options, the work directory, the run mode
// and the FPS board's log; completions go to the task system's main-thread queue (the default).
class ContextNetworkEnvironment : public NetworkEnvironment {
public:
    ContextNetworkEnvironment(NativeContext& context, RunMode runMode)
        : m_context(context)
        , m_runMode(runMode)
    {
    }

    std::string option(std::string_view key) const override { return RuntimeOptions::get(key); }
    std::string workDirectory() const override { return NativeContext::workDirectory(); }
    RunMode runMode() const override { return m_runMode; }
    // Network errors and time-outs are reported on the main thread (the completion dispatch).
    void logToFpsBoard(int type, std::string_view text) override { m_context.logToFpsBoard(type, text); }
    void resourceFailed(const FailedResource& failure) override
    {
        ExternalInterface::reportResourceError(failure.url, failure.status, failure.error, failure.initiator);
    }
    // A synchronous request holds the page's thread: it is given up at the run's end, where the
    // engine ends a script that still runs.
    std::optional<std::chrono::steady_clock::time_point> syncWaitEnd() const override
    {
        return ScriptEngine::runEnd();
    }

private:
    NativeContext& m_context;
    RunMode m_runMode;
};

} // namespace

void NativeContext::setLifecycleObserver(LifecycleObserver observer)
{
    lifecycleObserver() = std::move(observer);
}

void NativeContext::trace(std::string_view step)
{
    platform::startupStep(step);
    if (lifecycleObserver())
        lifecycleObserver()(step);
}

NativeContext::NativeContext()
    : NativeContext(std::unique_ptr<GLContext>())
{
}

NativeContext::NativeContext(std::unique_ptr<GLContext> mainGLContext)
    : m_mainGLContext(std::move(mainGLContext))
{
    if (g_current)
        logPrint(LOG_ERROR, "NativeContext: a second context replaces the current one");
    g_current = this;
}

NativeContext::NativeContext(MainGLContextMaker makeMainGLContext)
    : NativeContext(std::unique_ptr<GLContext>())
{
    m_makeMainGLContext = std::move(makeMainGLContext);
}

GLContext* NativeContext::mainGLContext()
{
    if (!m_mainGLContext && m_makeMainGLContext) {
        trace("create main GL context");
        m_mainGLContext = std::exchange(m_makeMainGLContext, nullptr)();
    }
    return m_mainGLContext.get();
}

NativeContext::~NativeContext()
{
    // A main canvas outside the document is held here alone: its context draws through the main
    // GL context (or a child of it) and goes before it, as does the shared 2D context.
    m_mainCanvas = nullptr;
    m_canvasOverlays.clear();
    m_canvasCompositor.reset();
    m_shared2dContext = nullptr;
    m_mainGLContext.reset();
    if (g_current == this)
        g_current = nullptr;
    m_nativeObject = nullptr;
    tearDown(Teardown::Destroy);
}

void NativeContext::setScriptEngine(std::unique_ptr<ScriptEngine> engine)
{
    m_scriptEngine = std::move(engine);
}

NativeContext* NativeContext::current()
{
    return g_current;
}

// ---- Options ----

std::string NativeContext::getOption(std::string_view key, std::string_view fallback)
{
    return RuntimeOptions::get(key, fallback);
}

bool NativeContext::getOptionBool(std::string_view key, bool fallback)
{
    return RuntimeOptions::getBool(key, fallback);
}

int NativeContext::getOptionInt(std::string_view key, int fallback)
{
    return RuntimeOptions::getInt(key, fallback);
}

void NativeContext::setOption(std::string_view key, std::string_view value)
{
    RuntimeOptions::set(key, value);
}

void NativeContext::requestReload(std::string_view url)
{
    if (g_current)
        g_current->m_reloadRequested = true;
    if (!url.empty())
        RuntimeOptions::set("Entry", url);
}

void NativeContext::setWorkDirectory(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    // The file reader allows the game's own files there too (a cache path may lie outside the
    // runtime's home).
    FileUtils::getInstance().setWorkDirectory(path);
    workDirectoryPath() = std::move(path);
}

const std::string& NativeContext::workDirectory()
{
    return workDirectoryPath();
}

// ---- Initialisation ----

bool NativeContext::init()
{
    WebGLRenderingContext::setMultisamplingAllowed(RuntimeOptions::flag(option::webglAntialias));
    // 1. Fresh geometry; rotations the game asks for reach whichever context is current.
    ScreenMetrics::reset();
    ScreenMetrics::setRotateViewRequest([](int width, int height) {
        AsyncTaskSystem::postToMainLoop([width, height] {
            if (NativeContext* context = NativeContext::current())
                context->rotateView(width, height);
        });
    });

    // The images' decode budget in megabytes (0 or none: the default).
    Image::setDecodeBudget(uint64_t(std::max(0, RuntimeOptions::integer(option::imageDecodeBudgetMB))) << 20);

    // One message's copy at most (0 or none: the machine's own bound).
    setCloneByteLimit(uint64_t(std::max(0, RuntimeOptions::integer(option::messageCloneLimitMB))) << 20);

    // 2. The package modes start at once.
    RunMode mode = RuntimeOptions::runMode();
    if (mode != RunMode::Web) {
        m_runMode = mode;
        m_state = State::Starting;
        ExternalInterface::reportState("starting");
        FileSystem::init(workDirectory());
        if (int megabytes = RuntimeOptions::integer(option::fileSystemQuotaMB); megabytes > 0)
            FileSystem::setUserQuotaBytes(int64_t(megabytes) << 20);
    } else {
        // The roots of an earlier context in package mode must not outlive it.
        FileSystem::reset();
    }

    // 3. Creation.
    trace("create task system");
    m_taskSystem = std::make_unique<AsyncTaskSystem>(this);
    trace("create timers");
    m_timers = std::make_unique<Timers>(this);
    // The frames' elapsed times are differences of the run loop's clock.
    m_timers->setClock([] { return platform::RunLoop::main().now(); });
    trace("create image system");
    m_imageSystem = std::make_unique<ImageSystem>(this);
    trace("create media system");
    m_mediaSystem = std::make_unique<MediaSystem>(m_runMode);
    trace("create touch system");
    m_touchSystem
        = std::make_unique<TouchSystem>([this](int type, int count, const int64_t* ids, const float* xs,
                                            const float* ys) { onTouch(type, count, ids, xs, ys); });
    trace("create page parser");
    // The context keeps the loader; the parser only refers to it until its destroy.
    m_htmlLoader = std::make_unique<HtmlLoader>(this);
    m_domParser = ObjectRef<DomParser>::adopt(new DomParser(m_htmlLoader.get()));
    trace("create network");
    m_networkEnvironment = std::make_unique<ContextNetworkEnvironment>(*this, m_runMode);
    m_network = std::make_unique<Network>(*m_networkEnvironment, m_runMode);

    // 4. Initialisation.
    trace("init task system");
    m_taskSystem->init();
    trace("init timers");
    m_timers->init();
    trace("init image system");
    m_imageSystem->init();
    trace("init media system");
    m_mediaSystem->init();
    trace("init touch system");
    m_touchSystem->init();
    trace("init text input");
    if (m_textInput)
        m_textInput->create();
    // The script engine's process-wide set-up (its allocator, threads of its own), then the GL
    // display on a worker ("VeskoGLBringUp"), beside the script engine's start and the built-in
    // scripts below, with the screen GL context made on first need. In this order because loading
    // a library holds the dynamic loader's lock, which thread starts, first uses of thread-local
    // storage and every other library load wait for: the systems above have started their
    // threads, and the engine's set-up looks itself up in the loader (it waited for the network's
    // library load when it came after it). The network's thread, started next, takes the lock for
    // libcurl before the worker's first load, which waits for it; making libcurl wait for the
    // worker instead made the start page's request end last, for no gain.
    if (m_scriptEngine)
        ScriptEngine::prepareProcess();
    if (m_makeMainGLContext) {
        int screenWidth = 0;
        int screenHeight = 0;
        screenPixelSize(screenWidth, screenHeight);
        platform::startGLBringUp(screenWidth, screenHeight);
    }
    trace("init network");
    m_network->start();
    systemsStarted();

    // 5.-7. The texture manager; the draw-call counts start from 0.
    trace("create texture manager");
    m_imageCache = std::make_unique<ImageCache>();
    m_running = true;
    GLState::resetDrawCalls();

    // 8.-10. The script engine with its vesko_native, the performance clock, the splash.
    trace("init script engine");
    if (m_scriptEngine) {
        m_scriptEngine->init();
        m_nativeObject.reset(m_scriptEngine->coreObject());
    }
    m_performance.start();
    trace("create splash");
    VeskoSplash::setOptionReader([] { return RuntimeOptions::integer(option::veskoLogo); });
    m_splash = std::make_unique<VeskoSplash>();
    return true;
}

// ---- State ----

void NativeContext::setState(State state, std::string_view data)
{
    m_state = state;
    switch (state) {
    case State::LoadFailed:
        ExternalInterface::reportLoadError(data);
        break;
    case State::Starting:
        // The run's time limit starts with the load, before any of the page's timers runs.
        ScriptEngine::startPageLoaded();
        ExternalInterface::reportState("starting");
        break;
    case State::Running:
        ExternalInterface::reportState("running");
        break;
    default:
        break;
    }
}

// ---- Frame ----

bool NativeContext::shouldPresent(bool hasUser, State state, bool hasFrame, bool splashShowing)
{
    // AD-HOC: a running game that drew nothing new (it draws once and waits for input, or its
    // animation-frame callbacks drew nothing) keeps its last frame on the screen, as a browser
    // does; presenting would show the cleared screen instead.
    if (hasUser && state == State::Running)
        return hasFrame || splashShowing;
    return true;
}

bool NativeContext::frame(float dt)
{
    ++m_frameCount;
    if (m_touchSystem)
        m_touchSystem->update();
    updateFpsBoard();
    // What the engine finished on its own threads (module compiles) settles at the frame's start.
    if (m_scriptEngine) {
        platform::frametrace::Span span("engine-loop");
        EngineRunLoop::runDue();
    }
    if (m_scriptEngine)
        m_scriptEngine->tickPendingReject(true);
    if (m_running && m_reloadRequested)
        return true;
    if (m_taskSystem) {
        platform::frametrace::Span span("tasks");
        m_taskSystem->update(dt);
    }
    if (!m_running)
        return true;

    {
        platform::frametrace::Span span("script-tick");
        onTick();
    }
    if (m_mediaSystem) {
        platform::frametrace::Span span("media-update");
        m_mediaSystem->update(dt);
    }
    if (m_timers) {
        platform::frametrace::Span span("timers");
        m_timers->update(dt);
    }
    {
        platform::frametrace::Span span("present-canvas");
        presentMainCanvas(dt);
    }
    if (m_splash)
        m_splash->draw(dt);

    if (!m_firstFrameTraced) {
        // What the first frame of the page's own has mapped: libraries loaded before a page needs
        // them show here.
        m_firstFrameTraced = true;
        platform::startupStep("first page frame");
        platform::startupSharedObjects("first page frame");
    }
    bool hasFrame = m_mainGLContext && m_mainGLContext->hasFrame();
    if (m_state == State::Starting && hasFrame) {
        m_state = State::Running;
        ExternalInterface::reportState("running");
        if (m_splash)
            m_splash->onGameRunning();
    }
    bool hasUser = m_mainGLContext && m_mainGLContext->user();
    return shouldPresent(hasUser, m_state, hasFrame, m_splash && m_splash->isShowing());
}

void NativeContext::runTasksBetweenFrames()
{
    if (!m_running || m_reloadRequested || !m_taskSystem)
        return;
    m_taskSystem->update(0);
}

bool NativeContext::onTick()
{
    if (!m_nativeObject)
        return true;
    ScriptValue now = ScriptValue::fromNumber(m_performance.now());
    ScriptValue result
        = CoreObject::callScriptMethod(m_nativeObject.get(), ScriptValue::Bool, "onTick", 1, &now);
    return result.toBool();
}

void NativeContext::presentMainCanvas(float dt)
{
    if (!m_mainGLContext)
        return;
    if (m_mainCanvas) {
        if (!m_mainCanvas->isAddedToDocument())
            m_mainCanvas->addToDocument();
        if (GLContextUser* user = m_mainCanvas->renderingContextUser()) {
            m_mainGLContext->setUser(user);
            platform::frametrace::Span span("canvas-prepare");
            m_mainCanvas->prepareForPresent();
        }
    }
    // A shown canvas with a new picture (or a changed list of them) makes a frame of its own
    // when the main canvas drew nothing since its last present, provided that the screen can
    // show the main canvas's last picture again; otherwise the new pictures wait for the main
    // canvas's next frame.
    if (!m_mainGLContext->hasFrame() && m_state == State::Running && overlaysHaveNewPicture()
        && mainCanvasKeepsPicture())
        m_mainGLContext->setHasFrame(true);
    WebGLRenderingContext::setCanvasOverlaysShown(!m_canvasOverlays.empty());
    {
        platform::frametrace::Span span("drawing-buffer");
        m_mainGLContext->presentDrawingBuffer();
    }
    if (m_mainGLContext->hasFrame())
        m_overlaysChanged = false;
    drawCanvasOverlays();
    WebGLRenderingContext::presentPageCanvases();
}

void NativeContext::clearCanvasOverlays()
{
    m_canvasOverlays.clear();
    m_overlaysChanged = true;
}

void NativeContext::addCanvasOverlay(CanvasOverlay overlay)
{
    m_canvasOverlays.push_back(std::move(overlay));
    m_overlaysChanged = true;
}

bool NativeContext::overlaysHaveNewPicture() const
{
    if (m_overlaysChanged)
        return true;
    return std::any_of(m_canvasOverlays.begin(), m_canvasOverlays.end(), [](const CanvasOverlay& overlay) {
        const RenderingContext* source = RenderingContext::of(overlay.canvas.get());
        return source && overlay.width > 0 && overlay.height > 0 && source->hasNewPicture();
    });
}

bool NativeContext::mainCanvasKeepsPicture() const
{
    // The screen draws the user's texture again: a buffer that is preserved, or the picture a
    // buffer that is not kept when it was presented.
    const RenderingContext* main = m_mainCanvas ? RenderingContext::of(m_mainCanvas.get()) : nullptr;
    const GLContextDrawingBuffer* buffer = m_mainGLContext->drawingBuffer();
    return main && m_mainGLContext->user() == static_cast<const GLContextUser*>(main) && buffer
        && buffer->texture() && main->keepsPresentedPicture();
}

void NativeContext::drawCanvasOverlays()
{
    if (m_canvasOverlays.empty())
        return;
    const int innerWidth = ScreenMetrics::getWindowInnerWidth();
    const int innerHeight = ScreenMetrics::getWindowInnerHeight();
    const int pixelWidth = ScreenMetrics::getScreenPixelWidth();
    const int pixelHeight = ScreenMetrics::getScreenPixelHeight();
    // Every shown canvas hands its frame over, also when the screen keeps its last frame.
    const bool shown = m_mainGLContext->hasFrame() && innerWidth > 0 && innerHeight > 0 && pixelWidth > 0
        && pixelHeight > 0;
    const float scaleX = shown ? static_cast<float>(pixelWidth) / static_cast<float>(innerWidth) : 0;
    const float scaleY = shown ? static_cast<float>(pixelHeight) / static_cast<float>(innerHeight) : 0;
    // Screen pixels of a CSS length, kept inside int's range whatever the page gave.
    auto pixels
        = [](float value) { return static_cast<int>(std::lround(std::clamp(value, -1.0e8f, 1.0e8f))); };
    for (const CanvasOverlay& overlay : m_canvasOverlays) {
        RenderingContext* source = RenderingContext::of(overlay.canvas.get());
        if (!source)
            continue;
        const ObjectRef<RenderingContext> keep(source);
        // The copy is made in the canvas's own GL context, which shares its textures with the
        // screen's.
        const ObjectRef<WebGLTexture> picture
            = source->presentedPicture(shown && overlay.width > 0 && overlay.height > 0);
        m_mainGLContext->makeCurrent();
        if (!shown || overlay.width <= 0 || overlay.height <= 0 || !picture || !picture->name())
            continue;
        if (!m_canvasCompositor)
            m_canvasCompositor = std::make_unique<CanvasCompositor>(m_mainGLContext.get());
        const int left = pixels(overlay.left * scaleX);
        const int right = pixels((overlay.left + overlay.width) * scaleX);
        const int top = pixels(overlay.top * scaleY);
        const int bottom = pixels((overlay.top + overlay.height) * scaleY);
        const ScreenMetrics::ScreenRect rect { left, pixelHeight - bottom, right - left, bottom - top };
        m_canvasCompositor->draw(
            picture->name(), rect, source->copiesRowsBottomUp(), overlay.pixelated, overlay.opaque);
    }
}

void NativeContext::setMainCanvas(HTMLCanvasElement* canvas)
{
    m_mainCanvas.reset(canvas);
    // A page without a main canvas shows nothing of the one that left it.
    if (!canvas && m_mainGLContext)
        m_mainGLContext->setUser(nullptr);
    // The screen mapping needs the canvas's size from now on, not from the next frame: a page
    // asks for the context and draws right after the canvas became the main one.
    syncMainCanvasSize();
}

void NativeContext::syncMainCanvasSize()
{
    // A canvas tells the screen metrics of the size changes it sees while it is the main
    // canvas; one sized before it became the main canvas (the page markup's canvas is sized
    // from its attributes when the scripts first reach it) brings its size over here.
    if (!m_mainCanvas)
        return;
    const int width = m_mainCanvas->width();
    const int height = m_mainCanvas->height();
    if (ScreenMetrics::getCanvasWidth() != width)
        ScreenMetrics::setCanvasWidth(width);
    if (ScreenMetrics::getCanvasHeight() != height)
        ScreenMetrics::setCanvasHeight(height);
}

// ---- Script bridge ----

void NativeContext::onTouch(int type, int count, const int64_t* ids, const float* xs, const float* ys)
{
    if (m_scriptEngine)
        m_scriptEngine->onTouch(type, count, ids, xs, ys);
}

void NativeContext::enableConsole(bool on)
{
    if (m_scriptEngine)
        m_scriptEngine->enableConsole(on);
}

CacheManager* NativeContext::getCacheManager() const
{
    return m_network ? &m_network->cacheManager() : nullptr;
}

Shared2dContext* NativeContext::getShared2dContext()
{
    if (!m_shared2dContext && mainGLContext()) {
        m_shared2dContext = ObjectRef<Shared2dContext>::adopt(
            new Shared2dContext(std::make_unique<GLContext>(mainGLContext(), GLContext::Type::Shared2d)));
    }
    return m_shared2dContext.get();
}

// ---- Pause, resume, stop ----

void NativeContext::pause()
{
    m_running = false;
    if (m_network)
        m_network->pause();
    if (m_mediaSystem)
        m_mediaSystem->pause();
    if (m_nativeObject)
        CoreObject::callScriptMethod(m_nativeObject.get(), ScriptValue::Undefined, "onPause", 0, nullptr);
    // The game may not come back: what it stored goes to disk now.
    StorageManager::flush();
    if (m_splash)
        m_splash->pause();
}

void NativeContext::resume()
{
    m_running = true;
    if (m_network)
        m_network->resume();
    if (m_mediaSystem)
        m_mediaSystem->resume();
    if (m_nativeObject)
        CoreObject::callScriptMethod(m_nativeObject.get(), ScriptValue::Undefined, "onResume", 0, nullptr);
    if (m_splash)
        m_splash->resume();
    m_updateFps.reset();
    m_presentedFps.reset();
}

void NativeContext::stop(bool clearOptions)
{
    m_state = State::Stopped;
    m_running = false;
    tearDown(Teardown::Stop);
    if (clearOptions) {
        trace("clear options");
        RuntimeOptions::clear();
    }
}

void NativeContext::tearDown(Teardown scope)
{
    const bool stopping = scope == Teardown::Stop;
    auto step = [stopping](std::string_view name) {
        if (stopping)
            trace(name);
    };
    // The page's canvases go with the page.
    m_canvasOverlays.clear();
    step("delete splash");
    m_splash.reset();
    step("destroy script engine");
    if (m_scriptEngine) {
        m_scriptEngine->destroy();
        m_scriptEngine.reset();
    }
    step("delete timers");
    m_timers.reset();

    step("stop network");
    if (m_network) {
        m_network->stop();
        m_network.reset();
    }

    step("destroy page parser");
    if (m_domParser)
        m_domParser->destroy();
    m_domParser = nullptr;
    m_htmlLoader.reset();

    step("delete touch system");
    m_touchSystem.reset();
    step("delete media system");
    m_mediaSystem.reset();
    step("release text input");
    m_textInput = nullptr;
    // The indexedDB connections' threads finish what they were given while their completions
    // can still go to the main loop (which drops what it has not run on this thread), never
    // after, when one would end on the connection's thread.
    step("stop database threads");
    ConnectionThread::stopAll();
    step("delete task system");
    m_taskSystem.reset();
    if (m_nativeRenderEnabled || m_nativeRendererInitialised) {
        step("shut the native renderer down");
        NativeRender::shutdown();
        m_nativeRendererInitialised = false;
    }

    step("delete texture manager");
    m_imageCache.reset();
    step("clear font caches");
    FontManager::shared().clear();
    step("release shared 2d context");
    m_shared2dContext = nullptr;
    // The canvases' temporary image files last as long as the game.
    FileSystem::removeTempImageFiles();
    if (stopping) {
        trace("close log file");
        closeLogFile();
        trace("dismiss alerts");
        sys_dismissAllAlerts();
        trace("close storage");
        SqliteHelper::closeAll();
        StorageManager::destroy();
    }
    step("delete image system");
    m_imageSystem.reset();
    // The page's workers were told to stop with its engine's end and have been ending since,
    // beside all of the above; the runtime's end is theirs too.
    step("end workers");
    endStoppedWorkers();
    movedbuffers::endDisposalEngines();
}

} // namespace vesko
