/*
 * Implements the host API on top of the player singleton. The constructor writes the host defaults
 * into the config and takes the player, and most later calls forward to it, doing nothing once
 * destroy has dropped it. startGame turns the config and the host's options into the player's
 * option map, optionally clears the game cache, and starts the player and its main loop. It then
 * sets m_gameStarted, which gates pause, resume and calls into the game.
 */
#include "rt2/iOS/VeskoNativeIOS.h"

#include <cinttypes>
#include <cstdio>

#include "platform/ui/images/Color.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/Log.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/iOS/VeskoRenderTicker.h"

std::shared_ptr<VeskoNativeIOS> VeskoNativeIOS::create()
{
    return std::make_shared<VeskoNativeIOS>();
}

VeskoNativeIOS::VeskoNativeIOS()
{
    // These defaults differ from a bare VeskoNativeConfig: the FPS board is on and the FPS log
    // time is 30.
    m_config.showFPS = true;
    m_config.fpsLogTime = 30;
    m_config.disableNativeRender = false;
    m_config.enableGLBatch = false;
    m_config.clearCache = false;
    m_config.loadingTimeout = 0;
    m_config.transparentGameView = false;
    m_config.preloadPath = "";
    m_config.useCutout = false;
    // getInstance creates and initialises the player on first use, which builds its context and
    // root view.
    m_player = VeskoNativePlayer_ios::getInstance();
}

VeskoNativeIOS::~VeskoNativeIOS() = default;

std::shared_ptr<platform::View> VeskoNativeIOS::createEAGLView()
{
    if (!m_player)
        return nullptr;
    return m_player->createNativeView(m_config.useCutout);
}

bool VeskoNativeIOS::initWithViewController(const std::shared_ptr<platform::ViewController>& controller)
{
    std::shared_ptr<platform::Window> window;
    // The window is taken from the controller's loaded view first, then from the application's
    // first window. Only when neither exists is a new full-screen window made and kept in
    // m_window.
    if (controller) {
        if (auto view = controller->viewIfLoaded())
            window = view->window();
    }
    if (!window)
        window = platform::firstWindow();
    if (!window) {
        m_window = platform::Window::create(platform::Screen::main().bounds());
        m_window->setBackgroundColor(platform::Color::white(0));
        m_window->setRootViewController(controller);
        m_window->makeKeyAndVisible();
    } else {
        // An existing window keeps its root controller; the host's controller is set only where
        // there is none.
        if (!window->rootViewController())
            window->setRootViewController(controller);
        if (!window->isKeyWindow())
            window->makeKeyAndVisible();
    }
    // The status bar is hidden in every branch.
    platform::setStatusBarHidden(true);
    m_viewController = controller;
    if (m_player)
        m_player->initWithViewController(controller);
    return true;
}

std::string VeskoNativeIOS::getRuntimeVersion()
{
    return VeskoNativePlayer_ios::getRuntimeVersion(0);
}

void VeskoNativeIOS::setOption(const std::string& key, const std::string& value)
{
    m_options[key] = value;
}

void VeskoNativeIOS::setOptionView(const std::string& key, const std::shared_ptr<platform::View>& view)
{
    if (!m_player)
        return;
    if (key == "jsConsole.view")
        m_player->setJSConsoleView(view);
    else if (key == "view.childView")
        m_player->addChildView(view);
    else
        vesko::logPrint(vesko::LOG_WARNING, "setOption: a view is not a value for \"%s\"", key.c_str());
}

std::map<std::string, std::string> VeskoNativeIOS::buildStartOptions(const std::string& url) const
{
    char logTime[16];
    std::snprintf(logTime, sizeof(logTime), "%d", m_config.fpsLogTime);
    char timeout[32];
    // Seconds become milliseconds: a loadingTimeout of 15 gives "15000". 32 bytes hold any uint64
    // in decimal.
    std::snprintf(timeout, sizeof(timeout), "%" PRIu64, m_config.loadingTimeout * 1000);

    // The host's options are copied first, so the keys derived from the config overwrite any of
    // the same name, including a host-set "Entry".
    std::map<std::string, std::string> options = m_options;
    options["Entry"] = url;
    options["fps.logTime"] = logTime;
    options["nativeRender"] = m_config.disableNativeRender ? "NO" : "YES";
    options["nativeGLBatch"] = m_config.enableGLBatch ? "YES" : "NO";
    options["loadingTimeout"] = timeout;
    options["preloadPath"] = m_config.preloadPath;
    options["transparent"] = m_config.transparentGameView ? "1" : "0";
    return options;
}

void VeskoNativeIOS::startGame(const std::string& url)
{
    // m_gameStarted is set only at the end, so an empty URL leaves a later call free to start the
    // game.
    if (m_gameStarted || !m_player)
        return;
    if (url.empty()) {
        vesko::logPrint(vesko::LOG_ERROR, "startGame: the start page URL is empty; the game is not started");
        return;
    }
    m_player->addOptions(buildStartOptions(url));
    // The cache is cleared after the options reach the player and before it starts.
    if (m_config.clearCache)
        VeskoNativePlayer_ios::cleanGameCache();
    m_player->start();
    m_player->setFPSBoardEnable(m_config.showFPS);
    m_player->startMainLoop();
    m_gameStarted = true;
}

void VeskoNativeIOS::pause()
{
    if (m_gameStarted && m_player)
        m_player->pause();
}

void VeskoNativeIOS::resume()
{
    if (m_gameStarted && m_player)
        m_player->resume();
}

void VeskoNativeIOS::setExternalInterface(const std::string& name, Callback callback)
{
    if (m_player)
        m_player->setRuntimeInterface(name, std::move(callback));
}

void VeskoNativeIOS::callExternalInterface(const std::string& name, const std::string& value)
{
    if (m_gameStarted && m_player)
        m_player->callVeskoInterface(name, value);
}

void VeskoNativeIOS::setFPSBoardEnable(bool)
{
    if (m_player)
        m_player->setFPSBoardEnable(true);
}

std::string VeskoNativeIOS::getNetworkState() const
{
    return m_player ? m_player->getNetworkStatus() : "";
}

void VeskoNativeIOS::setNetworkStatusChangeCallback(Callback callback)
{
    if (!m_player)
        return;
    // Weak: the listener lives for the process, and a strong reference here would keep this
    // object (and through it the player) alive in a cycle.
    std::weak_ptr<VeskoNativeIOS> weak = weak_from_this();
    // The status value the listener passes is ignored; the callback gets the string from
    // getNetworkState, and only while this object still exists.
    m_player->setNetworkStatusChangeCallback([weak, callback = std::move(callback)](long) {
        if (auto self = weak.lock())
            callback(self->getNetworkState());
    });
}

void VeskoNativeIOS::destroy()
{
    if (!m_player)
        return;
    // After this, m_player is null, so every forwarding method does nothing. m_gameStarted stays
    // as it was, so startGame cannot run again after a start.
    m_player->destroy();
    m_player.reset();
}
