/*
 * Builds the fixed table of native functions that scripts can call, and installs it on a script
 * object through a binding hook. Each entry is either a VeskoNative handler or a ForwardMethod
 * adaptor that finds its target on every call. HostBinding always yields host(), and
 * RendererBinding yields the host's native renderer, which may be null. The host is one global
 * pointer set through setHost and read by every host() call, so a runtime must call setHost before
 * scripts run or all calls reach the fallback host. The file also holds the rule that chooses the
 * main canvas and thin helpers that pass sizes, URLs and options on.
 */
#include <array>
#include <type_traits>

#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptEngineHost.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/ForwardMethod.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

// Functions that only forward to the installed host.
struct HostBinding : ScriptConversions {
    // Context and this object are ignored, and the result is never null: the installed host, or
    // the static fallback when none is set.
    static VeskoNativeHost* target(JSContextRef, JSObjectRef) { return &VeskoNative::host(); }
};
// Each instantiation is a separate compile-time callback pointer for one host member, which lets
// it sit in the constexpr table next to plain handlers.
template <auto Method>
constexpr JSObjectCallAsFunctionCallback HostMethod = ForwardMethod<Method, HostBinding>::call;

// Functions that only forward to the native renderer: without one nothing is called, nothing is
// converted, and queries answer 0.
struct RendererBinding : ScriptConversions {
    // Null whenever the host has no native renderer, which is the case that sends a call to
    // withoutTarget.
    static VeskoNativeRenderer* target(JSContextRef, JSObjectRef)
    {
        return VeskoNative::host().nativeRenderer();
    }
    // R is the forwarded method's return type, and R {} is value-initialised: a bool query answers
    // false, a numeric one 0, and a void method gives noValue().
    template <typename R> static JSValueRef withoutTarget(JSContextRef c)
    {
        if constexpr (std::is_void_v<R>)
            return noValue();
        else
            return result(c, R {});
    }
};
// The renderer counterpart of HostMethod, so table entries stay plain callback pointers.
template <auto Method>
constexpr JSObjectCallAsFunctionCallback RendererMethod = ForwardMethod<Method, RendererBinding>::call;

// The order is the order of registration, which scripts can observe through the object's keys.
constexpr std::array<NamedFunction, VeskoNative::kFunctionCount> kFunctions { {
    { "getUserAgent", VeskoNative::getUserAgent },
    { "getPlatform", VeskoNative::getPlatform },
    { "getSystemInfo", VeskoNative::getSystemInfo },
    { "getVersion", VeskoNative::getVersion },
    { "loglevel", VeskoNative::loglevel },
    { "reload", HostMethod<&VeskoNativeHost::requestReload> },
    { "alert", VeskoNative::alert },
    { "enableConsole", VeskoNative::enableConsole },
    { "loadArchive", VeskoNative::loadArchive },
    { "setKeepScreenOn", VeskoNative::setKeepScreenOn },
    { "getBatteryInfo", VeskoNative::getBatteryInfo },
    { "setClipboardData", VeskoNative::setClipboardData },
    { "getClipboardData", VeskoNative::getClipboardData },
    { "onNetworkStatusChange", VeskoNative::onNetworkStatusChange },
    { "getNetworkType", VeskoNative::getNetworkType },
    { "setScreenBrightness", VeskoNative::setScreenBrightness },
    { "getScreenBrightness", VeskoNative::getScreenBrightness },
    { "startSensor", HostMethod<&VeskoNativeHost::startSensor> },
    { "stopSensor", HostMethod<&VeskoNativeHost::stopSensor> },
    { "vibrate", VeskoNative::vibrate },
    { "btoa_atob", VeskoNative::btoa_atob },
    { "require", VeskoNative::require },
    { "requireSource", VeskoNative::requireSource },
    { "gc", VeskoNative::gc },
    { "uncaughtPromise", VeskoNative::uncaughtPromise },
    { "getWindowInnerWidth", VeskoNative::getWindowInnerWidth },
    { "getWindowInnerHeight", VeskoNative::getWindowInnerHeight },
    { "setCanvasStyleLeft", VeskoNative::setCanvasStyleLeft },
    { "setCanvasStyleTop", VeskoNative::setCanvasStyleTop },
    { "setCanvasStyleWidth", VeskoNative::setCanvasStyleWidth },
    { "setCanvasStyleHeight", VeskoNative::setCanvasStyleHeight },
    { "getCanvasStyleTop", VeskoNative::getCanvasStyleTop },
    { "getCanvasStyleLeft", VeskoNative::getCanvasStyleLeft },
    { "getCanvasStyleWidth", VeskoNative::getCanvasStyleWidth },
    { "getCanvasStyleHeight", VeskoNative::getCanvasStyleHeight },
    { "setCanvasStyleTransform", VeskoNative::setCanvasStyleTransform },
    { "getDevicePixelRatio", VeskoNative::getDevicePixelRatio },
    { "createCanvas", VeskoNative::createCanvas },
    { "getContext", VeskoNative::getContext },
    { "clearCanvasOverlays", VeskoNative::clearCanvasOverlays },
    { "addCanvasOverlay", VeskoNative::addCanvasOverlay },
    { "setCanvasPixelated", VeskoNative::setCanvasPixelated },
    { "replaceMainCanvas", VeskoNative::replaceMainCanvas },
    { "setScreenBackgrounds", VeskoNative::setScreenBackgrounds },
    { "nrSetCanvasScaleFactor", VeskoNative::nrSetCanvasScaleFactor },
    { "getOption", VeskoNative::getOption },
    { "setFrameRate", VeskoNative::setFrameRate },
    { "loadResource", VeskoNative::loadResource },
    { "loadResourceSync", VeskoNative::loadResourceSync },
    { "httpRequest", VeskoNative::httpRequest },
    { "abortNetworkTask", VeskoNative::abortNetworkTask },
    { "readResource", VeskoNative::readResource },
    { "addTimer", VeskoNative::addTimer },
    { "queueTask", VeskoNative::queueTask },
    { "removeTimer", VeskoNative::removeTimer },
    { "performanceNow", HostMethod<&VeskoNativeHost::performanceNow> },
    { "log", VeskoNative::log },
    { "sendInfoToPlugin", HostMethod<&VeskoNativeHost::sendInfoToPlugin> },
    { "localStorageGetItemKeyList", HostMethod<&VeskoNativeHost::localStorageKeyList> },
    { "localStorageSetItem", HostMethod<&VeskoNativeHost::localStorageSet> },
    { "localStorageGetItem", VeskoNative::localStorageGetItem },
    { "localStorageRemoveItem", HostMethod<&VeskoNativeHost::localStorageRemove> },
    { "localStorageClear", HostMethod<&VeskoNativeHost::localStorageClear> },
    { "sessionStorageSetItem", HostMethod<&VeskoNativeHost::sessionStorageSet> },
    { "sessionStorageGetItem", VeskoNative::sessionStorageGetItem },
    { "sessionStorageRemoveItem", HostMethod<&VeskoNativeHost::sessionStorageRemove> },
    { "sessionStorageClear", HostMethod<&VeskoNativeHost::sessionStorageClear> },
    { "capability", VeskoNative::capability },
    { "sendFpsLog", VeskoNative::sendFpsLog },
    { "nrInit", RendererMethod<&VeskoNativeRenderer::init> },
    { "nrSetRenderMode", RendererMethod<&VeskoNativeRenderer::setRenderMode> },
    { "nrResize", RendererMethod<&VeskoNativeRenderer::resize> },
    { "nrUpdate", VeskoNative::nrUpdate },
    { "nrUpdateCallbackList", RendererMethod<&VeskoNativeRenderer::updateCallbackList> },
    { "nrRender", RendererMethod<&VeskoNativeRenderer::customRender> },
    { "nrRenderDisplayObject", RendererMethod<&VeskoNativeRenderer::renderDisplayObject> },
    { "nrRenderDisplayObject2", RendererMethod<&VeskoNativeRenderer::renderDisplayObject2> },
    { "nrSendTextFieldData", RendererMethod<&VeskoNativeRenderer::sendTextFieldData> },
    { "nrLocalToGlobal", VeskoNative::nrLocalToGlobal },
    { "nrGlobalToLocal", VeskoNative::nrGlobalToLocal },
    { "nrGetPixels", VeskoNative::nrGetPixels },
    { "nrActiveBuffer", RendererMethod<&VeskoNativeRenderer::activeBuffer> },
    { "nrSetCustomFont", RendererMethod<&VeskoNativeRenderer::setCustomFont> },
    { "nrGetTextFieldWidth", RendererMethod<&VeskoNativeRenderer::getTextFieldWidth> },
    { "nrGetTextFieldHeight", RendererMethod<&VeskoNativeRenderer::getTextFieldHeight> },
    { "nrGetTextWidth", RendererMethod<&VeskoNativeRenderer::getTextWidth> },
    { "nrGetTextHeight", RendererMethod<&VeskoNativeRenderer::getTextHeight> },
    { "toDataUrl", VeskoNative::toDataUrl },
    { "saveToFile", VeskoNative::saveToFile },
    { "gameLoadFont", VeskoNative::gameLoadFont },
    { "loadFontFace", VeskoNative::loadFontFace },
    { "loadFontFaceData", VeskoNative::loadFontFaceData },
    { "getTextHeight", VeskoNative::getTextHeight },
    { "decodeText", VeskoNative::decodeText },
    { "domainToASCII", VeskoNative::domainToASCII },
    { "canonicalIPv6", VeskoNative::canonicalIPv6 },
} };

// Filled once during static initialisation from the constexpr kFunctions, so names[i] always
// matches kFunctions[i]. The pointers are the table's string literals and stay valid for the whole
// program.
const std::array<const char*, VeskoNative::kFunctionCount> kFunctionNames = [] {
    // Every slot is overwritten below because kFunctions has exactly kFunctionCount entries.
    std::array<const char*, VeskoNative::kFunctionCount> names {};
    for (size_t i = 0; i < kFunctions.size(); ++i)
        names[i] = kFunctions[i].name;
    return names;
}();

// Not owned here; null until setHost, and setHost(nullptr) makes it null again.
VeskoNativeHost* g_host = nullptr;

} // namespace

// Returns kFunctionCount names in registration order with no null terminator, so callers must stop
// at kFunctionCount.
const char* const* VeskoNative::functionNames()
{
    return kFunctionNames.data();
}

// Adds all entries to target in table order, which is the key order scripts see.
void VeskoNative::registerFunctions(JSContextRef context, JSObjectRef target)
{
    addFunctions(context, target, kFunctions.data(), kFunctions.size());
}

// The hook ignores the engine host, so every context it runs for gets the same full table.
void VeskoNative::addBindingHook()
{
    BindingRegistry::add(BindingSlot::NativeFunctions, "vesko_native.functions",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerFunctions(context, target);
        });
}

// Stores the pointer without taking ownership, so the host must stay alive until it is replaced or
// cleared with null.
void VeskoNative::setHost(VeskoNativeHost* host)
{
    g_host = host;
}

// The fallback is a function-local static built on the first call, so calls made before setHost
// are still answered.
VeskoNativeHost& VeskoNative::host()
{
    // Without a runtime every function answers with the defaults of the base host.
    static VeskoNativeHost fallback;
    return g_host ? *g_host : fallback;
}

// Both queries only read runtime option flags from the engine host, and nothing here caches them.
bool VeskoNative::isNativeRenderOn(const ScriptEngineHost& engineHost)
{
    return engineHost.optionFlag(option::nativeRender);
}

bool VeskoNative::isNativeGLBatchOn(const ScriptEngineHost& engineHost)
{
    return engineHost.optionFlag(option::nativeGLBatch);
}

// Returns true only when no main canvas existed and canvas is non-null. Trace: canvas A takes main
// through a context request and is marked for it. Canvas B is later offered InDocument, so A loses
// main and B becomes main unmarked, but the call returns false because A existed. A null canvas,
// or a canvas that is already main, changes nothing else and gives false.
bool VeskoNative::setMainCanvasIfNone(HTMLCanvasElement* canvas, HTMLCanvasElement::MainCanvasOffer offer)
{
    using Offer = HTMLCanvasElement::MainCanvasOffer;
    VeskoNativeHost& runtime = host();
    if (!canvas)
        return false;
    HTMLCanvasElement* current = runtime.mainCanvas();
    // An already-main canvas that is now offered in the document loses its context-request mark,
    // so no later in-document canvas can displace it.
    if (current == canvas) {
        if (offer == Offer::InDocument)
            canvas->setMainByContextRequest(false);
        return false;
    }
    // AD-HOC: engines probe WebGL on a throwaway canvas before they make and add the one they
    // draw to; a main canvas taken outside the document gives way to the first one added.
    const bool replace = current && offer == Offer::InDocument && current->isMainByContextRequest();
    // Only an in-document offer may displace a main canvas, and only one that became main through
    // a context request. Every other case with a main canvas stops here.
    if (current && !replace)
        return false;
    // With the native renderer drawing the screen, no canvas becomes the main one.
    if (!runtime.nativeRendererInitialised()) {
        if (current)
            current->setMainCanvas(false);
        canvas->setMainCanvas(true);
        canvas->setMainByContextRequest(offer == Offer::ContextRequest);
        runtime.setMainCanvas(canvas);
    }
    // A replacement returns false because current was non-null.
    return !current;
}

// Both size setters go straight to ScreenMetrics and add no checks of their own.
void VeskoNative::setCanvasWidth(int width)
{
    ScreenMetrics::setCanvasWidth(width);
}

void VeskoNative::setCanvasHeight(int height)
{
    ScreenMetrics::setCanvasHeight(height);
}

// Both pass their text to whichever host() answers, which may be the fallback.
void VeskoNative::setGameUrl(std::string_view url)
{
    host().setGameUrl(url);
}

void VeskoNative::reportStartFailed(std::string_view json)
{
    host().reportStartFailed(json);
}

// Reads one property by C-string name. A null object or name, or a null result, gives undefined.
// Passing nullptr as the exception argument means a throwing getter is not reported to the caller.
JSValueRef VeskoNative::getNamedProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    if (!object || !name)
        return JSValueMakeUndefined(context);
    ScriptString propertyName(name);
    JSValueRef value = JSObjectGetProperty(context, object, propertyName, nullptr);
    return value ? value : JSValueMakeUndefined(context);
}

} // namespace vesko
