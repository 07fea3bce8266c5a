#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "rt2/iOS/VideoOverlay.h"

namespace platform {
class View;
class ViewController;
} // namespace platform

namespace vesko {
class NetworkStateListener;
}

class EAGLContextScope;
class MemoryUsageInfo;
class VeskoEAGLView;
class VeskoRTRootView;
class VeskoRenderTicker;
class iOSNativeContext;

// The process-wide player: owns the native context, the GL view and root view, the EAGL
// context scope, the reachability listener, the memory monitor and the frame ticker, and
// turns host requests into runtime actions. Every operation that touches the native context
// runs inside the runtime's EAGL context scope. Main thread only.
class VeskoNativePlayer_ios : public std::enable_shared_from_this<VeskoNativePlayer_ios> {
public:
    static constexpr const char* kRuntimeVersion = "1.1.2";
    static constexpr const char* kBuildNumber = "24082931";

    // The singleton, created on first use.
    static std::shared_ptr<VeskoNativePlayer_ios> getInstance();
    // The singleton if one exists (never creates it).
    static std::shared_ptr<VeskoNativePlayer_ios> existingInstance();
    static void destroyInstance() { }
    // Removes the "games" folder under the Library folder; failures are ignored.
    static void cleanGameCache();
    // 1: the build number; anything else: the version.
    static std::string getRuntimeVersion(int kind);

    VeskoNativePlayer_ios();
    ~VeskoNativePlayer_ios();
    VeskoNativePlayer_ios(const VeskoNativePlayer_ios&) = delete;
    VeskoNativePlayer_ios& operator=(const VeskoNativePlayer_ios&) = delete;

    void initWithViewController(const std::shared_ptr<platform::ViewController>& controller);
    void setJSConsoleView(const std::shared_ptr<platform::View>& view) { m_jsConsoleView = view; }
    void addJSConsoleLog(const std::string& text);
    void addChildView(const std::shared_ptr<platform::View>& view);
    // Copies every pair into the runtime option map.
    void addOptions(const std::map<std::string, std::string>& options);

    void start();
    void pause();
    void resume();
    void stop(bool clearOptions);
    void reload();
    void destroy();
    // One frame (the ticker's call).
    void update();
    // The main-thread queue's work that arrived between frames, run at once (see
    // NativeContext::runTasksBetweenFrames); the same conditions as a frame apply.
    void runTasksBetweenFrames();

    iOSNativeContext* getContext() const { return m_context.get(); }
    double getContentScaleFactor() const;
    std::shared_ptr<platform::ViewController> getViewController() const;
    const std::shared_ptr<VeskoEAGLView>& eaglView() const { return m_eaglView; }
    const std::shared_ptr<VeskoRTRootView>& rtRootView() const { return m_rtRootView; }
    const std::shared_ptr<platform::View>& rootView() const { return m_rootView; }

    void setRuntimeInterface(const std::string& name, std::function<void(const std::string&)> block);
    void callVeskoInterface(const std::string& name, const std::string& value);
    void setFPSBoardEnable(bool enabled);
    void setLogLevel(int level);
    void offsetForKeyBoard(double offset, bool keyboardVisible);
    void onDidEnterBackground();

    VeskoRenderTicker* getDirectorCaller();
    void startMainLoop();
    void stopMainLoop();
    void setAnimationInterval(double seconds);

    std::shared_ptr<VeskoRTRootView> createNativeView(bool useNotch);
    // "NotReachable", "ReachableViaWWAN", "ReachableViaWiFi", "Error"; "" without a listener.
    std::string getNetworkStatus() const;
    void setNetworkStatusChangeCallback(std::function<void(long status)> handler);

    // Runtime entry points nest (a layout inside a start, a stop inside a reload): only the
    // outermost entry swaps contexts. Inside the player, an EAGLScope pairs them.
    void enterEAGLContext();
    void exitEAGLContext();
    // The runtime's EAGL context is current for the scope's life (the host's again after it):
    // every call from the platform into the runtime runs in one.
    class EAGLScope {
    public:
        explicit EAGLScope(VeskoNativePlayer_ios& player)
            : m_player(&player)
        {
            m_player->enterEAGLContext();
        }
        // The player of a native context, kept alive for the scope; nothing without one.
        explicit EAGLScope(std::shared_ptr<VeskoNativePlayer_ios> player)
            : m_owner(std::move(player))
            , m_player(m_owner.get())
        {
            if (m_player)
                m_player->enterEAGLContext();
        }
        ~EAGLScope()
        {
            if (m_player)
                m_player->exitEAGLContext();
        }
        EAGLScope(const EAGLScope&) = delete;
        EAGLScope& operator=(const EAGLScope&) = delete;

    private:
        std::shared_ptr<VeskoNativePlayer_ios> m_owner;
        VeskoNativePlayer_ios* m_player;
    };

    bool clearScreenBuffer() const { return m_clearScreenBuffer; }

    // The launch's first half, run by the native context as soon as its systems are up, before
    // the script engine starts: the log file, then the start page's request (the run modes with
    // a page), so that the download is under way meanwhile. Once per start; the launch runs it
    // itself when the context did not.
    void beginLaunch();

private:
    // What getInstance runs once the object has a shared owner.
    void init();
    enum class StopOptions { Keep, Clear };
    void stopInScope(StopOptions options);
    // The work directory of a start, from the Library folder and the options.
    void setupWorkDirectory(const std::string& libraryPath);
    void launch();
    void makeContext();

    std::unique_ptr<iOSNativeContext> m_context;
    std::shared_ptr<VeskoEAGLView> m_eaglView;
    std::shared_ptr<VeskoRTRootView> m_rtRootView;
    std::unique_ptr<EAGLContextScope> m_eaglContextScope;
    std::shared_ptr<platform::View> m_jsConsoleView;
    std::shared_ptr<vesko::NetworkStateListener> m_networkStateListener;
    std::unique_ptr<MemoryUsageInfo> m_memoryUsageInfo;
    std::unique_ptr<VeskoRenderTicker> m_renderTicker;
    // A showing video's picture over the frame; made when one shows first.
    std::unique_ptr<VideoOverlay> m_videoOverlay;
    bool m_clearScreenBuffer { false };
    bool m_launchBegun { false };
    std::weak_ptr<platform::ViewController> m_viewController;
    std::shared_ptr<platform::View> m_rootView;
    platform::ObserverToken m_backgroundObserver { 0 };
    int m_scopeDepth { 0 };
};

// The path of the work directory a start would choose (exposed for tests and the runner). It
// takes the "runtime.mode" number as given, not the run mode: any number but 0, even one the
// context runs as a web game, leaves the "games" folder out.
std::string veskoWorkDirectoryFor(
    const std::string& libraryPath, int modeOption, const std::string& cachePath);

// The GL view's content scale factor for native code (1 without a player).
double sys_getContentScaleFactor();
