#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <string>
#include <string_view>

#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

class HTMLCanvasElement;
class VeskoNativeHost;
struct ScriptEngineHost;

// The native bodies of the functions of the global script object vesko_native, through which
// the built-in scripts and games reach the runtime. Functions that only convert their arguments,
// call one method of the host or of the native renderer and convert its result are made from
// that method in the table (ForwardMethod); every other body bears the name of its script
// function, and "VeskoNative::<name>" is also the tag of the log lines it writes.
//
// The table of 88 functions is made once per script context when the engine starts (the
// binding hook registered by addBindingHook); the bodies reach the runtime through the
// installed VeskoNativeHost. Main thread only.
class VeskoNative {
public:
    static constexpr const char* kVersion = "1.1.2";
    static constexpr const char* kBuildNumber = "24082931";
    static constexpr size_t kFunctionCount = 96;

    // The script names of the table, in registration order.
    static const char* const* functionNames();

    // Adds the table's functions to `target` (vesko_native).
    static void registerFunctions(JSContextRef context, JSObjectRef target);
    // Registers registerFunctions with the engine's binding registry (slot NativeFunctions).
    static void addBindingHook();

    // The runtime's services; null gives every function its harmless default.
    static void setHost(VeskoNativeHost* host);
    static VeskoNativeHost& host();

    // ---- Used by other parts of the runtime ----
    static bool isNativeRenderOn(const ScriptEngineHost& engineHost);
    static bool isNativeGLBatchOn(const ScriptEngineHost& engineHost);
    // Makes the canvas the main canvas when the context has none and the native renderer is
    // not initialised; whether there was none before the call.
    static bool setMainCanvasIfNone(HTMLCanvasElement* canvas,
        HTMLCanvasElement::MainCanvasOffer offer = HTMLCanvasElement::MainCanvasOffer::InDocument);
    static void setCanvasWidth(int width);
    static void setCanvasHeight(int height);
    static void setGameUrl(std::string_view url);
    static void reportStartFailed(std::string_view json);
    // The value of the property `name` of a script object (undefined when it has none).
    static JSValueRef getNamedProperty(JSContextRef context, JSObjectRef object, const char* name);

    // The user-agent text for a device model name ("iPhone", "iPad") and system version.
    static std::string makeUserAgent(std::string_view deviceModel, std::string_view systemVersion);
    // The Base64 of Latin-1 text given as UTF-8 ("" when a character is above U+00FF), and back.
    static std::string latin1ToBase64(std::string_view utf8);
    static std::string base64ToLatin1(std::string_view base64);

#define VESKO_NATIVE_FUNCTION(name)                                                                          \
    static JSValueRef name(JSContextRef context, JSObjectRef function, JSObjectRef thisObject, size_t argc,  \
        const JSValueRef argv[], JSValueRef* exception)

    // Identity and system information
    VESKO_NATIVE_FUNCTION(getUserAgent);
    VESKO_NATIVE_FUNCTION(getPlatform);
    VESKO_NATIVE_FUNCTION(getSystemInfo);
    VESKO_NATIVE_FUNCTION(getVersion);
    VESKO_NATIVE_FUNCTION(capability);
    VESKO_NATIVE_FUNCTION(getOption);
    // Runtime control
    VESKO_NATIVE_FUNCTION(loglevel);
    VESKO_NATIVE_FUNCTION(alert);
    VESKO_NATIVE_FUNCTION(enableConsole);
    VESKO_NATIVE_FUNCTION(log);
    VESKO_NATIVE_FUNCTION(sendFpsLog);
    VESKO_NATIVE_FUNCTION(setFrameRate);
    VESKO_NATIVE_FUNCTION(gc);
    VESKO_NATIVE_FUNCTION(require);
    VESKO_NATIVE_FUNCTION(requireSource);
    VESKO_NATIVE_FUNCTION(uncaughtPromise);
    // Device
    VESKO_NATIVE_FUNCTION(setKeepScreenOn);
    VESKO_NATIVE_FUNCTION(getBatteryInfo);
    VESKO_NATIVE_FUNCTION(setClipboardData);
    VESKO_NATIVE_FUNCTION(getClipboardData);
    VESKO_NATIVE_FUNCTION(onNetworkStatusChange);
    VESKO_NATIVE_FUNCTION(getNetworkType);
    VESKO_NATIVE_FUNCTION(setScreenBrightness);
    VESKO_NATIVE_FUNCTION(getScreenBrightness);
    VESKO_NATIVE_FUNCTION(vibrate);
    // Text encoding
    VESKO_NATIVE_FUNCTION(btoa_atob);
    // decodeText(bytes, charset, fatal): the text of an ArrayBuffer or view in one of ICU's
    // charsets, bad sequences as U+FFFD (a fatal decode gives null); null for an unknown charset.
    VESKO_NATIVE_FUNCTION(decodeText);
    // URL hosts: domainToASCII(domain) and canonicalIPv6(address), null when not valid.
    VESKO_NATIVE_FUNCTION(domainToASCII);
    VESKO_NATIVE_FUNCTION(canonicalIPv6);
    // Window and canvas geometry
    VESKO_NATIVE_FUNCTION(getWindowInnerWidth);
    VESKO_NATIVE_FUNCTION(getWindowInnerHeight);
    VESKO_NATIVE_FUNCTION(setCanvasStyleLeft);
    VESKO_NATIVE_FUNCTION(setCanvasStyleTop);
    VESKO_NATIVE_FUNCTION(setCanvasStyleWidth);
    VESKO_NATIVE_FUNCTION(setCanvasStyleHeight);
    VESKO_NATIVE_FUNCTION(getCanvasStyleTop);
    VESKO_NATIVE_FUNCTION(getCanvasStyleLeft);
    VESKO_NATIVE_FUNCTION(getCanvasStyleWidth);
    VESKO_NATIVE_FUNCTION(getCanvasStyleHeight);
    VESKO_NATIVE_FUNCTION(setCanvasStyleTransform);
    VESKO_NATIVE_FUNCTION(getDevicePixelRatio);
    VESKO_NATIVE_FUNCTION(nrSetCanvasScaleFactor);
    // Canvas objects and images
    VESKO_NATIVE_FUNCTION(createCanvas);
    VESKO_NATIVE_FUNCTION(getContext);
    VESKO_NATIVE_FUNCTION(clearCanvasOverlays);
    VESKO_NATIVE_FUNCTION(addCanvasOverlay);
    VESKO_NATIVE_FUNCTION(setCanvasPixelated);
    VESKO_NATIVE_FUNCTION(replaceMainCanvas);
    VESKO_NATIVE_FUNCTION(setScreenBackgrounds);
    VESKO_NATIVE_FUNCTION(toDataUrl);
    VESKO_NATIVE_FUNCTION(saveToFile);
    // Fonts
    VESKO_NATIVE_FUNCTION(gameLoadFont);
    VESKO_NATIVE_FUNCTION(loadFontFace);
    VESKO_NATIVE_FUNCTION(loadFontFaceData);
    VESKO_NATIVE_FUNCTION(getTextHeight);
    // Storage
    VESKO_NATIVE_FUNCTION(localStorageGetItem);
    VESKO_NATIVE_FUNCTION(sessionStorageGetItem);
    // Native renderer
    VESKO_NATIVE_FUNCTION(nrUpdate);
    VESKO_NATIVE_FUNCTION(nrLocalToGlobal);
    VESKO_NATIVE_FUNCTION(nrGlobalToLocal);
    VESKO_NATIVE_FUNCTION(nrGetPixels);
    // Resources and HTTP
    VESKO_NATIVE_FUNCTION(loadArchive);
    VESKO_NATIVE_FUNCTION(loadResource);
    VESKO_NATIVE_FUNCTION(loadResourceSync);
    VESKO_NATIVE_FUNCTION(httpRequest);
    VESKO_NATIVE_FUNCTION(abortNetworkTask);
    VESKO_NATIVE_FUNCTION(readResource);
    // Timers
    VESKO_NATIVE_FUNCTION(addTimer);
    VESKO_NATIVE_FUNCTION(queueTask);
    VESKO_NATIVE_FUNCTION(removeTimer);

#undef VESKO_NATIVE_FUNCTION
};

} // namespace vesko
