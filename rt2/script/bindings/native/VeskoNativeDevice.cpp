/*
 * Keeps one process-wide DeviceControls record that the script-facing device functions read and
 * write, and maps a hardware machine name to a model name and a tablet idiom. The setters for
 * keep-screen-on, brightness and the clipboard store into the record, and the getters read it
 * back. Whatever a host or test puts in the record is therefore what scripts see. Battery info is
 * reported as JSON text through a callback's onSuccess and raises the monitoring flag. Network
 * type, network status and vibration only log an error here.
 */
#include "rt2/script/bindings/native/VeskoNativeDevice.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"

namespace vesko {

DeviceControls& deviceControls()
{
    // A function-local static is built on first use; every function in this file shares this one
    // instance through the returned reference.
    static DeviceControls controls;
    return controls;
}

std::string deviceModelName(std::string_view machine)
{
    // Prefix tests only, so "iPad8,1" gives "iPad". Any name that is neither iPad nor iPod,
    // including an empty one, falls through to "iPhone".
    if (machine.starts_with("iPad"))
        return "iPad";
    if (machine.starts_with("iPod"))
        return "iPod touch";
    return "iPhone";
}

bool isPadIdiom(std::string_view machine)
{
    // This is the same prefix test as the first branch of deviceModelName, so it also holds for
    // the model name "iPad" itself.
    return machine.starts_with("iPad");
}

JSValueRef VeskoNative::setKeepScreenOn(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Only the flag is stored; nothing in this file applies it to the idle timer.
    deviceControls().idleTimerDisabled = argBool(context, argc, argv, 0);
    return noValue();
}

JSValueRef VeskoNative::getBatteryInfo(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 0);
    // Without a callback handle nothing is reported and the monitoring flag is left as it was.
    if (!callback)
        return noValue();
    DeviceControls& device = deviceControls();
    // The flag is raised before the read, but this call still reports the level and state already
    // in the record. With the defaults that is level -100 and isCharging false.
    device.batteryMonitoring = true;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("level");
    // The platform's -1 for an unknown level passes through as -100.
    writer.Double(std::round(static_cast<double>(device.batteryLevel) * 100.0));
    writer.Key("isCharging");
    // A full battery counts as charging; Unknown and Unplugged give false.
    writer.Bool(device.batteryState == DeviceControls::BatteryState::Charging
        || device.batteryState == DeviceControls::BatteryState::Full);
    writer.EndObject();
    // The whole object goes to onSuccess as one JSON text argument, not as a script object.
    callback->invoke("onSuccess", std::string_view(buffer.GetString(), buffer.GetSize()));
    return noValue();
}

JSValueRef VeskoNative::setClipboardData(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    DeviceControls& device = deviceControls();
    // Without a pasteboard the write is refused with false and any stored text is kept.
    if (!device.hasPasteboard)
        return resultBool(context, false);
    // The new text replaces the previous value outright.
    device.pasteboardText = argText(context, argc, argv, 0);
    return resultBool(context, true);
}

JSValueRef VeskoNative::getClipboardData(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    const DeviceControls& device = deviceControls();
    // No pasteboard and a pasteboard without strings both read as empty text, the same as a stored
    // empty string.
    if (!device.hasPasteboard || !device.pasteboardText)
        return resultText(context, "");
    return resultText(context, *device.pasteboardText);
}

JSValueRef VeskoNative::onNetworkStatusChange(
    JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Not available on this platform: the callback is never called.
    logPrint(LOG_ERROR, "VeskoNative::onNetworkStatusChange");
    return noValue();
}

JSValueRef VeskoNative::getNetworkType(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    logPrint(LOG_ERROR, "VeskoNative::getNetworkType");
    // Answers empty text because no network type is known here.
    return resultText(context, "");
}

JSValueRef VeskoNative::setScreenBrightness(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Never darker than 0.1, so a game cannot black the screen out.
    double value = argNumber(context, argc, argv, 0);
    // Example: 1.7 becomes 1.0, 0 becomes 0.1, and 0.35 is kept.
    deviceControls().brightness = static_cast<float>(std::clamp(value, 0.1, 1.0));
    return noValue();
}

JSValueRef VeskoNative::getScreenBrightness(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Reads the record back, so this gives a value a host set directly as well as the last clamped
    // setter value.
    return resultNumber(context, deviceControls().brightness);
}

JSValueRef VeskoNative::vibrate(
    JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Vibration is not carried out here; the call only logs.
    logPrint(LOG_ERROR, "VeskoNative::vibrate");
    return noValue();
}

} // namespace vesko
