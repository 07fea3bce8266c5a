#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rt2/script/ScriptHandles.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/native/Timers.h"

namespace vesko {

JSValueRef VeskoNative::addTimer(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    Timers* timers = host().timers();
    ObjectRef<ScriptFunctionHandle> callback = argFunction(context, argc, argv, 0);
    if (!timers || !callback)
        return resultNumber(context, 0);
    // Whole milliseconds; the interval keeps 64 bits so long delays do not wrap around.
    double interval = argNumber(context, argc, argv, 1);
    int64_t milliseconds = 0;
    if (std::isfinite(interval))
        milliseconds = static_cast<int64_t>(std::clamp(std::trunc(interval), -9.0e15, 9.0e15));
    bool repeat = argBool(context, argc, argv, 2);
    return resultNumber(context, timers->add(repeat, milliseconds, std::move(callback)));
}

// queueTask(callback): a messaging task, run at the next tick within the tasks' budget.
JSValueRef VeskoNative::queueTask(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    Timers* timers = host().timers();
    ObjectRef<ScriptFunctionHandle> callback = argFunction(context, argc, argv, 0);
    if (timers && callback)
        timers->queueTask(std::move(callback));
    return noValue();
}

JSValueRef VeskoNative::removeTimer(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    Timers* timers = host().timers();
    double id = argNumber(context, argc, argv, 0);
    // Ids start at 1: zero, negative and fractional ids name no timer.
    if (timers && id >= 1 && id <= UINT32_MAX && std::trunc(id) == id)
        timers->remove(static_cast<uint32_t>(id));
    return noValue();
}

} // namespace vesko
