#include <array>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptEngineHost.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

// The order is the order of registration, which scripts can observe through the object's keys.
constexpr std::array<NamedFunction, VeskoNative::kFunctionCount> kFunctions { {
    { "getUserAgent", VeskoNative::getUserAgent },
    { "getPlatform", VeskoNative::getPlatform },
    { "getSystemInfo", VeskoNative::getSystemInfo },
    { "getVersion", VeskoNative::getVersion },
    { "loglevel", VeskoNative::loglevel },
    { "reload", VeskoNative::reload },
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
    { "startSensor", VeskoNative::startSensor },
    { "stopSensor", VeskoNative::stopSensor },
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
    { "nrSetCanvasScaleFactor", VeskoNative::nrSetCanvasScaleFactor },
    { "getOption", VeskoNative::getOption },
    { "setFrameRate", VeskoNative::setFrameRate },
    { "loadResource", VeskoNative::loadResource },
    { "loadResourceSync", VeskoNative::loadResourceSync },
    { "httpRequest", VeskoNative::httpRequest },
    { "abortNetworkTask", VeskoNative::abortNetworkTask },
    { "readResource", VeskoNative::readResource },
    { "addTimer", VeskoNative::addTimer },
    { "removeTimer", VeskoNative::removeTimer },
    { "performanceNow", VeskoNative::performanceNow },
    { "log", VeskoNative::log },
    { "sendInfoToPlugin", VeskoNative::sendInfoToPlugin },
    { "localStorageGetItemKeyList", VeskoNative::localStorageGetItemKeyList },
    { "localStorageSetItem", VeskoNative::localStorageSetItem },
    { "localStorageGetItem", VeskoNative::localStorageGetItem },
    { "localStorageRemoveItem", VeskoNative::localStorageRemoveItem },
    { "localStorageClear", VeskoNative::localStorageClear },
    { "sessionStorageSetItem", VeskoNative::sessionStorageSetItem },
    { "sessionStorageGetItem", VeskoNative::sessionStorageGetItem },
    { "sessionStorageRemoveItem", VeskoNative::sessionStorageRemoveItem },
    { "sessionStorageClear", VeskoNative::sessionStorageClear },
    { "capability", VeskoNative::capability },
    { "sendFpsLog", VeskoNative::sendFpsLog },
    { "nrInit", VeskoNative::nrInit },
    { "nrSetRenderMode", VeskoNative::nrSetRenderMode },
    { "nrResize", VeskoNative::nrResize },
    { "nrUpdate", VeskoNative::nrUpdate },
    { "nrUpdateCallbackList", VeskoNative::nrUpdateCallbackList },
    { "nrRender", VeskoNative::nrRender },
    { "nrRenderDisplayObject", VeskoNative::nrRenderDisplayObject },
    { "nrRenderDisplayObject2", VeskoNative::nrRenderDisplayObject2 },
    { "nrSendTextFieldData", VeskoNative::nrSendTextFieldData },
    { "nrLocalToGlobal", VeskoNative::nrLocalToGlobal },
    { "nrGlobalToLocal", VeskoNative::nrGlobalToLocal },
    { "nrGetPixels", VeskoNative::nrGetPixels },
    { "nrActiveBuffer", VeskoNative::nrActiveBuffer },
    { "nrSetCustomFont", VeskoNative::nrSetCustomFont },
    { "nrGetTextFieldWidth", VeskoNative::nrGetTextFieldWidth },
    { "nrGetTextFieldHeight", VeskoNative::nrGetTextFieldHeight },
    { "nrGetTextWidth", VeskoNative::nrGetTextWidth },
    { "nrGetTextHeight", VeskoNative::nrGetTextHeight },
    { "toDataUrl", VeskoNative::toDataUrl },
    { "saveToFile", VeskoNative::saveToFile },
    { "gameLoadFont", VeskoNative::gameLoadFont },
    { "getTextHeight", VeskoNative::getTextHeight },
} };

const std::array<const char*, VeskoNative::kFunctionCount> kFunctionNames = [] {
    std::array<const char*, VeskoNative::kFunctionCount> names {};
    for (size_t i = 0; i < kFunctions.size(); ++i)
        names[i] = kFunctions[i].name;
    return names;
}();

VeskoNativeHost* g_host = nullptr;

} // namespace

const char* const* VeskoNative::functionNames()
{
    return kFunctionNames.data();
}

void VeskoNative::registerFunctions(JSContextRef context, JSObjectRef target)
{
    addFunctions(context, target, kFunctions.data(), kFunctions.size());
}

void VeskoNative::addBindingHook()
{
    BindingRegistry::add(BindingSlot::NativeFunctions, "vesko_native.functions",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerFunctions(context, target);
        });
}

void VeskoNative::setHost(VeskoNativeHost* host)
{
    g_host = host;
}

VeskoNativeHost& VeskoNative::host()
{
    // Without a runtime every function answers with the defaults of the base host.
    static VeskoNativeHost fallback;
    return g_host ? *g_host : fallback;
}

bool VeskoNative::isNativeRenderOn(const ScriptEngineHost& engineHost)
{
    return engineHost.optionFlag("nativeRender", false);
}

bool VeskoNative::isNativeGLBatchOn(const ScriptEngineHost& engineHost)
{
    return engineHost.optionFlag("nativeGLBatch", false);
}

bool VeskoNative::setMainCanvasIfNone(HTMLCanvasElement* canvas)
{
    VeskoNativeHost& runtime = host();
    if (!canvas || runtime.mainCanvas())
        return false;
    // With the native renderer drawing the screen, no canvas becomes the main one.
    if (!runtime.nativeRendererInitialised()) {
        canvas->setMainCanvas(true);
        runtime.setMainCanvas(canvas);
    }
    return true;
}

void VeskoNative::setCanvasWidth(int width)
{
    ScreenMetrics::setCanvasWidth(width);
}

void VeskoNative::setCanvasHeight(int height)
{
    ScreenMetrics::setCanvasHeight(height);
}

void VeskoNative::setGameUrl(std::string_view url)
{
    host().setGameUrl(url);
}

void VeskoNative::reportStartFailed(std::string_view json)
{
    host().reportStartFailed(json);
}

JSValueRef VeskoNative::getNamedProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    if (!object || !name)
        return JSValueMakeUndefined(context);
    ScriptString propertyName(name);
    JSValueRef value = JSObjectGetProperty(context, object, propertyName, nullptr);
    return value ? value : JSValueMakeUndefined(context);
}

} // namespace vesko
