#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesko {

class HTMLCanvasElement;
class Network;
class Timers;

// The native renderer's entry points as vesko_native's nr functions reach them. The runtime
// installs the renderer of its native context; without one the nr functions do nothing, their
// queries answer 0 and the point conversions "0,0" (the renderer is optional: games that do not
// use it never call them).
class VeskoNativeRenderer {
public:
    virtual ~VeskoNativeRenderer() = default;

    virtual void init() = 0;
    virtual void setRenderMode(int mode) = 0;
    virtual void resize(float width, float height) = 0;
    virtual void update(const int32_t* commands, size_t count) = 0;
    virtual void updateCallbackList(float dt) = 0;
    virtual void customRender() = 0;
    virtual void renderDisplayObject(int id, float a, bool flag, float b, float c, float d, float e) = 0;
    virtual void renderDisplayObject2(int id, float x, float y, bool flag) = 0;
    virtual void sendTextFieldData(int id, std::string_view text) = 0;
    // The converted point as "x,y" text.
    virtual std::string localToGlobal(int id, float x, float y) = 0;
    virtual std::string globalToLocal(int id, float x, float y) = 0;
    virtual void getPixels(int x, int y, int width, int height, uint8_t* target, size_t targetSize) = 0;
    virtual void activeBuffer(int id, int width, int height) = 0;
    virtual void setCustomFont(std::string_view name, std::string_view path) = 0;
    virtual double getTextFieldWidth(int id) = 0;
    virtual double getTextFieldHeight(int id) = 0;
    virtual double getTextWidth(int id) = 0;
    virtual double getTextHeight(int id) = 0;
};

// What the vesko_native functions need from the runtime that owns the script engine: its
// systems and the parts of the native context, the player and the subsystems that live above
// the script layer. The runtime installs one with VeskoNative::setHost before the engine
// starts; every member has a harmless default, so a host implements only what it has.
// Main thread only.
class VeskoNativeHost {
public:
    virtual ~VeskoNativeHost() = default;

    // ---- The native context's systems (null when there is none) ----
    virtual Timers* timers() { return nullptr; }
    virtual Network* network() { return nullptr; }
    virtual VeskoNativeRenderer* nativeRenderer() { return nullptr; }

    // ---- Runtime control ----
    // Marks a reload as pending; a non-empty URL becomes the next start page ("Entry").
    virtual void requestReload(std::string_view url) { }
    // The animation interval in seconds (the player turns it into the frame interval).
    virtual void setAnimationInterval(double seconds) { }
    // Milliseconds since the runtime's start.
    virtual double performanceNow() { return 0; }
    // A script-to-host message {"functionName", "value"} for the ExternalInterface bridge.
    virtual void sendInfoToPlugin(std::string_view json) { }
    // The start page failed to load: state 1 with the loader's JSON.
    virtual void reportStartFailed(std::string_view json) { }
    // The start page arrived: the game's base URL and its storage.
    virtual void setGameUrl(std::string_view url) { }

    // ---- Sensors ----
    virtual void startSensor(int type, int interval) { }
    virtual void stopSensor(int type) { }

    // ---- The native context's main canvas ----
    virtual HTMLCanvasElement* mainCanvas() { return nullptr; }
    // The context's reference replaces (and releases) the one it held.
    virtual void setMainCanvas(HTMLCanvasElement* canvas) { }
    // The canvases shown over the main canvas (see NativeContext::CanvasOverlay): emptied, then
    // listed again in the page's order.
    virtual void clearCanvasOverlays() { }
    virtual void addCanvasOverlay(HTMLCanvasElement* canvas, float left, float top, float width, float height,
        bool pixelated, bool opaque)
    {
    }
    virtual bool nativeRendererInitialised() { return false; }

    // ---- Fonts ----
    struct LoadedFont {
        std::string name; // the font's PostScript name, "" when loading failed
        std::string path; // the disk path, "" when the file is in no package or not extracted
    };
    // Extracts the packaged font file to disk and registers it.
    virtual LoadedFont loadGameFont(std::string_view path) { return {}; }
    // Registers the downloaded file of a font face's url (its copy in the HTTP cache, or the
    // path itself): the font's PostScript name, "" when the file holds no font.
    virtual std::string loadFontFace(std::string_view url) { return {}; }
    // Keeps the bytes of a font face a script gave (a data: or blob: URL's, an ArrayBuffer) as a
    // file of the runtime's own and registers it: the file's path, "" when the bytes hold no font.
    virtual std::string loadFontFaceData(std::string_view bytes) { return {}; }
    // The height of `text` in `font` (a family name or a font file path).
    virtual double textHeight(
        std::string_view font, std::string_view text, float size, bool bold, bool italic)
    {
        return 0;
    }

    // ---- The current game's stores; `missing` is set when a key has no value ----
    virtual std::string localStorageKeyList() { return {}; }
    // False when the store refused the pair (its quota).
    virtual bool localStorageSet(const std::string& key, const std::string& value) { return true; }
    virtual std::string localStorageGet(const std::string& key, bool* missing)
    {
        *missing = true;
        return {};
    }
    virtual void localStorageRemove(const std::string& key) { }
    virtual void localStorageClear() { }
    virtual void sessionStorageSet(const std::string& key, const std::string& value) { }
    virtual std::string sessionStorageGet(const std::string& key, bool* missing)
    {
        *missing = true;
        return {};
    }
    virtual void sessionStorageRemove(const std::string& key) { }
    virtual void sessionStorageClear() { }
};

} // namespace vesko
