/*
 * Gives native code handles on script objects and functions. Making a handle protects its object
 * from the collector and records it in a process-wide map keyed by the script object. Releasing
 * the value, from the destructor or directly, removes that record and drops the protection.
 * findScriptHandle lets conversion code reuse the handle an object already has, and call runs a
 * held function with converted arguments.
 */
#include "rt2/script/ScriptHandles.h"

#include <unordered_map>

#include "rt2/script/ScriptArgs.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptWrappers.h"

namespace vesko {

namespace {

struct HandleMap {
    HandleMap() { handles.max_load_factor(1.0f); }
    std::unordered_map<JSObjectRef, ScriptHandle*> handles;
};

HandleMap& handleMap()
{
    // Allocated once and never destroyed, so the map's destructor never runs and handles released
    // late in the process still find it.
    static auto* map = new HandleMap;
    return *map;
}

template <typename Handle> Handle* makeHandle(Handle* handle, JSContextRef context, JSObjectRef object)
{
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    handle->setScriptObject(global, object);
    // Protection is taken in the global context, which the handle stores so that forget can
    // unprotect in the same context.
    JSValueProtect(global, object);
    // Any earlier entry for the object is overwritten, so findScriptHandle returns the newest
    // handle made for it.
    handleMap().handles[object] = handle;
    return handle;
}

void forget(ScriptHandle* handle)
{
    JSObjectRef object = handle->scriptObject();
    if (!object)
        return;
    auto& handles = handleMap().handles;
    auto it = handles.find(object);
    // Only this handle's own entry is erased. When a later handle replaced it, for example a
    // function handle made over a plain object handle, the newer record stays.
    if (it != handles.end() && it->second == handle)
        handles.erase(it);
    // The context is read before the script object is cleared, so that this unprotect pairs with
    // makeHandle's protect.
    JSGlobalContextRef context = handle->scriptContext();
    handle->clearScriptObject();
    JSValueUnprotect(context, object);
}

} // namespace

ScriptHandle* findScriptHandle(JSObjectRef object)
{
    auto& handles = handleMap().handles;
    auto it = handles.find(object);
    return it == handles.end() ? nullptr : it->second;
}

void clearScriptHandleMap()
{
    handleMap().handles.clear();
}

ScriptObjectHandle* ScriptObjectHandle::create(JSContextRef context, JSObjectRef object)
{
    return makeHandle(new ScriptObjectHandle, context, object);
}

ScriptObjectHandle::~ScriptObjectHandle()
{
    releaseScriptValue();
}

void ScriptObjectHandle::releaseScriptValue()
{
    forget(this);
}

ScriptFunctionHandle* ScriptFunctionHandle::create(JSContextRef context, JSObjectRef function)
{
    return makeHandle(new ScriptFunctionHandle, context, function);
}

ScriptFunctionHandle* ScriptFunctionHandle::fromScript(JSContextRef context, JSValueRef value)
{
    if (!value || !JSValueIsObject(context, value))
        return nullptr;
    auto object = const_cast<JSObjectRef>(value);
    if (!JSObjectIsFunction(context, object))
        return nullptr;
    // An existing handle is reused only when it is a function handle. A plain object handle for
    // the same function leads to create, which takes over the map entry.
    if (auto* existing = findScriptHandle(object)) {
        if (auto* function = dynamic_cast<ScriptFunctionHandle*>(existing)) {
            function->retain();
            return function;
        }
    }
    return create(context, object);
}

ScriptFunctionHandle::~ScriptFunctionHandle()
{
    releaseScriptValue();
}

void ScriptFunctionHandle::releaseScriptValue()
{
    forget(this);
}

ScriptValue ScriptFunctionHandle::call(
    uint32_t resultKind, CoreObject* thisObject, int argc, const ScriptValue* argv)
{
    JSObjectRef function = scriptObject();
    if (!function)
        return ScriptValue();
    // Keep the handle alive through the call even if the script drops its last holder.
    retain();
    JSGlobalContextRef context = scriptContext();
    ScriptValue result;
    {
        ScriptCallScope scope;
        ScriptArgs args(context, argc, argv);
        JSObjectRef thisValue = thisObject ? CoreObject::getScriptObject(context, thisObject)
                                           : JSContextGetGlobalObject(context);
        JSValueRef exception = nullptr;
        JSValueRef value
            = JSObjectCallAsFunction(context, function, thisValue, args.count(), args.values(), &exception);
        // A thrown call goes to the engine's error report. The null value then makes fromScript
        // convert undefined to the requested kind.
        if (exception) {
            ScriptEngine::fromContext(context, exception);
            value = nullptr;
        }
        result = ScriptValue::fromScript(resultKind, context, value);
    }
    release();
    return result;
}

} // namespace vesko
