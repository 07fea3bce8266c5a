#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "rt2/iOS/VeskoNativeConfig.h"

namespace platform {
class View;
class ViewController;
class Window;
} // namespace platform

class VeskoNativePlayer_ios;

// The host API: the only surface through which the host application drives the runtime.
// The host creates one object, adjusts its config, installs the root view from
// createEAGLView, hands over its view controller, registers its ExternalInterface functions
// and starts the game; afterwards it forwards background and foreground as pause and resume
// and calls destroy when it tears the runtime down. Main thread only.
class VeskoNativeIOS : public std::enable_shared_from_this<VeskoNativeIOS> {
public:
    using Callback = std::function<void(const std::string&)>;

    // Use create(): the network-change handler refers back to the object weakly.
    static std::shared_ptr<VeskoNativeIOS> create();
    VeskoNativeIOS();
    ~VeskoNativeIOS();
    VeskoNativeIOS(const VeskoNativeIOS&) = delete;
    VeskoNativeIOS& operator=(const VeskoNativeIOS&) = delete;

    VeskoNativeConfig& config() { return m_config; }
    const VeskoNativeConfig& config() const { return m_config; }

    // The runtime's root view (holding the GL view), laid out as config().useCutout asks.
    std::shared_ptr<platform::View> createEAGLView();
    // Finds or makes the window for the controller; always true.
    bool initWithViewController(const std::shared_ptr<platform::ViewController>& controller);
    std::shared_ptr<platform::ViewController> getRootViewController() const { return m_viewController; }
    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    static std::string getRuntimeVersion();

    // "jsConsole.view" and "view.childView" take a view; every other key a text option.
    void setOption(const std::string& key, const std::string& value);
    void setOptionView(const std::string& key, const std::shared_ptr<platform::View>& view);

    // Only the first call acts. An empty URL refuses the start (logged).
    void startGame(const std::string& url);
    bool isGameStarted() const { return m_gameStarted; }
    void pause();
    void resume();
    void setExternalInterface(const std::string& name, Callback callback);
    void callExternalInterface(const std::string& name, const std::string& value);
    void setFPSBoardEnable(bool enabled);
    std::string getNetworkState() const;
    void setNetworkStatusChangeCallback(Callback callback);
    void destroy();

    // The option dictionary startGame hands the player (host options overwritten by the
    // values the config derives).
    std::map<std::string, std::string> buildStartOptions(const std::string& url) const;

private:
    std::shared_ptr<platform::ViewController> m_viewController;
    bool m_gameStarted { false };
    std::map<std::string, std::string> m_options;
    std::shared_ptr<VeskoNativePlayer_ios> m_player;
    std::shared_ptr<platform::Window> m_window;
    VeskoNativeConfig m_config;
};
