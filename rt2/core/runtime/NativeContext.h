#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/RunMode.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/core/periphery/FpsCounter.h"
#include "rt2/core/periphery/Performance.h"

namespace vesko {

class AsyncTaskSystem;
class CacheManager;
class CanvasCompositor;
class CoreObject;
class DomParser;
class GLContext;
class HtmlLoader;
class HTMLCanvasElement;
class ImageCache;
class ImageSystem;
class MediaSystem;
class Network;
class NetworkEnvironment;
class ScriptEngine;
class Shared2dContext;
class TextInput;
class Timers;
class TouchSystem;
class VeskoSplash;

// The runtime's one context: it owns every runtime system, knows the game's load state, run
// mode and pause count, and is published as the current context through which the rest of
// the runtime reaches it. Exactly one exists at a time. Main thread only.
//
// Creation, initialisation and teardown follow fixed orders (see init and stop): later
// systems rely on earlier ones being there, and teardown unbinds scripts before the systems
// their objects point into go away.
class NativeContext {
public:
    // The game's load state; the numbers are the ones hosts and logs have always seen.
    enum class State : int {
        BeforeLoad = 0,
        LoadFailed = 1,
        Starting = 2,
        Running = 3,
        Stopped = 4,
    };

    // Every creation, initialisation and teardown step is announced by name to an installed
    // observer (tests and start-up tracing use it).
    using LifecycleObserver = std::function<void(std::string_view step)>;
    static void setLifecycleObserver(LifecycleObserver observer);

    // `mainGLContext` is the screen's GL context (none in contexts without a screen).
    NativeContext();
    explicit NativeContext(std::unique_ptr<GLContext> mainGLContext);
    // The screen's GL context is made by `makeMainGLContext` when it is first asked for, so
    // that the work before (the script engine's start, the built-in scripts) need not wait
    // for the GL display.
    using MainGLContextMaker = std::function<std::unique_ptr<GLContext>()>;
    explicit NativeContext(MainGLContextMaker makeMainGLContext);
    virtual ~NativeContext();
    NativeContext(const NativeContext&) = delete;
    NativeContext& operator=(const NativeContext&) = delete;

    static NativeContext* current();

    // The core initialisation: creates and initialises the systems, then the script engine.
    virtual bool init();
    // Turns the host view when the game rotates its canvas; nothing here.
    virtual void rotateView(int width, int height) { }

    // ---- Runtime options (the process-wide option map) ----
    static std::string getOption(std::string_view key, std::string_view fallback = "");
    static bool getOptionBool(std::string_view key, bool fallback = false);
    static int getOptionInt(std::string_view key, int fallback = 0);
    static void setOption(std::string_view key, std::string_view value);
    // Marks a reload as requested on the current context and, for a non-empty URL, makes it
    // the next start page.
    static void requestReload(std::string_view url);

    // The work directory (ends with "/"): downloads, the log folder and the package modes'
    // file roots live below it.
    static void setWorkDirectory(std::string path);
    static const std::string& workDirectory();

    // ---- State ----
    // Stores the state and reports 1 (load error from the loader's JSON), 2 and 3 to the host.
    void setState(State state, std::string_view data);
    State state() const { return m_state; }
    RunMode runMode() const { return m_runMode; }
    bool isDebug() const { return m_debug; }
    bool isRunning() const { return m_running; }
    bool isReloadRequested() const { return m_reloadRequested; }
    int pauseCount() const { return m_pauseCount; }
    void setPauseCount(int count) { m_pauseCount = count; }

    // ---- Frame ----
    // One frame; returns whether the screen is to be presented.
    bool frame(float dt);
    // Runs the main-thread queue outside a frame (downloads, decoded images and worker results
    // that arrived since), so that a page's next script does not wait for a display refresh.
    // Does nothing while the context is not running or a reload is pending.
    void runTasksBetweenFrames();
    // Calls vesko_native.onTick(ms since start); true without vesko_native, else whether the
    // game ran animation-frame callbacks.
    bool onTick();
    // Hands the main canvas to the main GL context and draws it onto the screen.
    void presentMainCanvas(float dt);
    // Lays the canvas overlays over the screen's frame, once the main canvas drew one.
    void drawCanvasOverlays();
    // Whether the overlay list changed or a shown overlay drew since the screen last took them.
    bool overlaysHaveNewPicture() const;
    // Whether presenting the main canvas again shows its last presented picture.
    bool mainCanvasKeepsPicture() const;
    // Gives the screen metrics the main canvas's size when they do not have it yet; the
    // player calls it as a frame begins, before the GL viewport is mapped onto the screen.
    void syncMainCanvasSize();
    // The present decision: with a game drawing to the screen (a user) and running, a frame is
    // shown when it drew something new or the splash shows; every other frame is shown.
    static bool shouldPresent(bool hasUser, State state, bool hasFrame, bool splashShowing);

    uint32_t frameCount() const { return m_frameCount; }
    double frameTime() const { return m_frameTime; }
    void setFrameTime(double seconds) { m_frameTime = seconds; }
    FpsCounter& updateFps() { return m_updateFps; }
    FpsCounter& presentedFps() { return m_presentedFps; }
    const Performance& performance() const { return m_performance; }

    // ---- Script bridge ----
    void onTouch(int type, int count, const int64_t* ids, const float* xs, const float* ys);
    void enableConsole(bool on);

    // ---- Pause, resume, stop ----
    void pause();
    void resume();
    // Tears everything down in order; with clearOptions the option map is emptied too.
    void stop(bool clearOptions);

    // ---- Systems ----
    AsyncTaskSystem* taskSystem() const { return m_taskSystem.get(); }
    Timers* timers() const { return m_timers.get(); }
    ImageSystem* imageSystem() const { return m_imageSystem.get(); }
    MediaSystem* mediaSystem() const { return m_mediaSystem.get(); }
    TouchSystem* touchSystem() const { return m_touchSystem.get(); }
    TextInput* textInput() const { return m_textInput.get(); }
    DomParser* domParser() const { return m_domParser.get(); }
    Network* network() const { return m_network.get(); }
    CoreObject* nativeObject() const { return m_nativeObject.get(); }
    ImageCache* imageCache() const { return m_imageCache.get(); }
    // The screen's GL context; one still to be made is made now (and made current).
    GLContext* mainGLContext();
    VeskoSplash* splash() const { return m_splash.get(); }
    ScriptEngine* scriptEngine() const { return m_scriptEngine.get(); }
    HTMLCanvasElement* mainCanvas() const { return m_mainCanvas.get(); }
    void setMainCanvas(HTMLCanvasElement* canvas);
    // A canvas of the page besides the main one, with a rendering context, shown over the main
    // canvas in its CSS box (CSS pixels from the view's top-left corner). The page's script
    // lists them in the page's order whenever a frame ran its animation frames; each presented
    // frame lays them over the main canvas's picture.
    struct CanvasOverlay {
        ObjectRef<HTMLCanvasElement> canvas;
        float left { 0 };
        float top { 0 };
        float width { 0 };
        float height { 0 };
        bool pixelated { false };
        // Made without alpha: shown opaque, whatever alpha its picture holds.
        bool opaque { false };
    };
    void clearCanvasOverlays();
    void addCanvasOverlay(CanvasOverlay overlay);
    const std::vector<CanvasOverlay>& canvasOverlays() const { return m_canvasOverlays; }
    bool nativeRenderEnabled() const { return m_nativeRenderEnabled; }
    void setNativeRenderEnabled(bool on) { m_nativeRenderEnabled = on; }
    bool nativeRendererInitialised() const { return m_nativeRendererInitialised; }
    void setNativeRendererInitialised(bool on) { m_nativeRendererInitialised = on; }

    CacheManager* getCacheManager() const;
    Shared2dContext* getShared2dContext();

protected:
    // Announces one lifecycle step to the observer.
    static void trace(std::string_view step);
    // The platform side's per-frame board update.
    virtual void updateFpsBoard() { }
    // Called by init once the systems are up, before the script engine starts: the platform
    // side begins what needs no script (the start page's request). Nothing here.
    virtual void systemsStarted() { }
    // The screen's size in pixels as the platform side knows it before the first layout, so
    // that the GL bring-up can make the screen's renderbuffers beside the script engine's start;
    // 0 x 0 when unknown (the screen's context then makes them itself).
    virtual void screenPixelSize(int& width, int& height) const
    {
        width = 0;
        height = 0;
    }
    // The platform side makes the script engine, with what it needs of the platform.
    void setScriptEngine(std::unique_ptr<ScriptEngine> engine);

public:
    // A line for the FPS board's log panel (type 2: errors); the platform side shows it.
    virtual void logToFpsBoard(int type, std::string_view text) { }

protected:
    // Creation order of the members below follows the order of the systems' creation.
    std::unique_ptr<AsyncTaskSystem> m_taskSystem;
    std::unique_ptr<Timers> m_timers;
    std::unique_ptr<ImageSystem> m_imageSystem;
    std::unique_ptr<MediaSystem> m_mediaSystem;
    std::unique_ptr<TouchSystem> m_touchSystem;
    ObjectRef<TextInput> m_textInput;
    // The page parser's delegate; it outlives the parser's use of it.
    std::unique_ptr<HtmlLoader> m_htmlLoader;
    ObjectRef<DomParser> m_domParser;
    std::unique_ptr<NetworkEnvironment> m_networkEnvironment;
    std::unique_ptr<Network> m_network;
    ScriptRef<CoreObject> m_nativeObject;
    std::unique_ptr<ImageCache> m_imageCache;
    std::unique_ptr<GLContext> m_mainGLContext;
    MainGLContextMaker m_makeMainGLContext;
    std::unique_ptr<VeskoSplash> m_splash;
    uint32_t m_frameCount { 0 };
    bool m_firstFrameTraced { false };
    std::unique_ptr<ScriptEngine> m_scriptEngine;
    RunMode m_runMode { RunMode::Web };
    ObjectRef<HTMLCanvasElement> m_mainCanvas;
    std::vector<CanvasOverlay> m_canvasOverlays;
    // The list changed since a presented frame last laid it over the main canvas.
    bool m_overlaysChanged { false };
    std::unique_ptr<CanvasCompositor> m_canvasCompositor;
    ObjectRef<Shared2dContext> m_shared2dContext;
    int m_pauseCount { 0 };
    bool m_running { false };
    bool m_reloadRequested { false };
    double m_frameTime { 0 };
    FpsCounter m_updateFps;
    FpsCounter m_presentedFps;
    Performance m_performance;
    bool m_nativeRenderEnabled { false };
    bool m_nativeRendererInitialised { false };
    bool m_debug { false };
    State m_state { State::BeforeLoad };

private:
    // The one ordered teardown of the systems. A stop runs every step and announces it; the
    // destructor runs the steps of the context's own systems (a no-op for what a stop already
    // took down) and leaves the process-wide ones (log file, alerts, storage) alone.
    enum class Teardown { Stop, Destroy };
    void tearDown(Teardown scope);
};

} // namespace vesko
