#pragma once

#include "rt2/script/bindings/native/VeskoNativeHost.h"

// What the vesko_native functions reach in the runtime: the current native context's systems,
// the player's frame interval, the ExternalInterface bridge, the sensors and the game's
// stores. One per process, installed by the player before any script engine starts.
// Main thread only.
class RuntimeScriptHost : public vesko::VeskoNativeHost {
public:
    // Installs the host and the vesko_native binding table (once per process).
    static void install();

    vesko::Timers* timers() override;
    vesko::Network* network() override;
    vesko::VeskoNativeRenderer* nativeRenderer() override;

    void requestReload(std::string_view url) override;
    void setAnimationInterval(double seconds) override;
    double performanceNow() override;
    void sendInfoToPlugin(std::string_view json) override;
    void reportStartFailed(std::string_view json) override;
    void setGameUrl(std::string_view url) override;

    vesko::HTMLCanvasElement* mainCanvas() override;
    void setMainCanvas(vesko::HTMLCanvasElement* canvas) override;
    void clearCanvasOverlays() override;
    void addCanvasOverlay(vesko::HTMLCanvasElement* canvas, float left, float top, float width, float height,
        bool pixelated, bool opaque) override;
    bool nativeRendererInitialised() override;

    LoadedFont loadGameFont(std::string_view path) override;
    std::string loadFontFace(std::string_view url) override;
    std::string loadFontFaceData(std::string_view bytes) override;
    double textHeight(
        std::string_view font, std::string_view text, float size, bool bold, bool italic) override;

    void startSensor(int type, int interval) override;
    void stopSensor(int type) override;

    std::string localStorageKeyList() override;
    bool localStorageSet(const std::string& key, const std::string& value) override;
    std::string localStorageGet(const std::string& key, bool* missing) override;
    void localStorageRemove(const std::string& key) override;
    void localStorageClear() override;
    void sessionStorageSet(const std::string& key, const std::string& value) override;
    std::string sessionStorageGet(const std::string& key, bool* missing) override;
    void sessionStorageRemove(const std::string& key) override;
    void sessionStorageClear() override;
};
