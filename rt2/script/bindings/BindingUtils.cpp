/*
 * Defines script classes once per process from ScriptClassInfo tables and keeps them in a
 * name-keyed map. It also turns script values back into native objects and reads arguments with
 * defaults for missing ones. A class is made on first request; its JSClassRef is cached both in
 * the map and in the info's atomic, so later requests cost one atomic load. nativeObjectOf runs
 * the engine's class check only on a miss in a per-thread, 64-slot cache of wrapper/class pairs.
 * That cache is emptied whenever the wrapper epoch moves. The result makers and addFunctions go
 * the other way, from native values and callbacks to script values.
 */
#include "rt2/script/bindings/BindingUtils.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

// Allocated with new and never deleted, so the map stays usable during static destruction;
// std::less<> lets find take a string_view without building a std::string.
std::map<std::string, JSClassRef, std::less<>>& classes()
{
    static auto* map = new std::map<std::string, JSClassRef, std::less<>>;
    return *map;
}

} // namespace

JSClassRef findScriptClass(std::string_view name)
{
    auto& map = classes();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

JSClassRef defineScriptClass(const ScriptClassInfo& info)
{
    // Acquire pairs with the release stores below, so a thread that sees the pointer also sees the
    // class it names.
    if (JSClassRef known = info.defined.load(std::memory_order_acquire))
        return known;
    // Another ScriptClassInfo with the same name may already have made the class; reusing it keeps
    // one JSClassRef per name.
    if (JSClassRef existing = findScriptClass(info.name)) {
        info.defined.store(existing, std::memory_order_release);
        return existing;
    }
    JSClassRef parent = nullptr;
    if (info.parent) {
        parent = findScriptClass(info.parent);
        // A missing parent is only logged: the class is still made with no parent, so its objects
        // do not count as objects of that parent in class checks.
        if (!parent)
            logPrint(LOG_ERROR, "script class %s registered before its parent %s", info.name, info.parent);
    }
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = info.name;
    definition.parentClass = parent;
    // Every call of the class runs guarded: a script value read that throws ends the call.
    definition.staticValues = guardedStaticValues(info.values);
    definition.staticFunctions = guardedStaticFunctions(info.functions);
    definition.finalize = finalizeScriptObject;
    JSClassRef scriptClass = JSClassCreate(&definition);
    classes().emplace(info.name, scriptClass);
    info.defined.store(scriptClass, std::memory_order_release);
    return scriptClass;
}

JSObjectRef makeScriptConstructor(
    JSContextRef context, JSClassRef scriptClass, JSObjectCallAsConstructorCallback constructor)
{
    return JSObjectMakeConstructor(
        context, scriptClass, guardedConstructor(constructor ? constructor : throwNotConstructor));
}

JSClassRef registerScriptClass(JSContextRef context, JSObjectRef target, const ScriptClassInfo& info)
{
    JSClassRef scriptClass = defineScriptClass(info);
    // With a null target the class is only defined and no constructor object is made.
    if (target)
        setProperty(
            context, target, info.name, makeScriptConstructor(context, scriptClass, info.constructor));
    return scriptClass;
}

JSObjectRef throwNotConstructor(
    JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef* exception)
{
    // With no exception slot nothing is thrown and the call simply yields null.
    if (exception)
        *exception = JSValueMakeString(context, ScriptString("TypeError: function is not a constructor"));
    return nullptr;
}

void setProperty(JSContextRef context, JSObjectRef target, const char* name, JSValueRef value)
{
    ValueRef(context, target).set(name, value);
}

namespace {

// The wrappers whose class this thread checked lately, so that the next call on them (the
// `this` of a binding call, an object argument) needs no engine call: the engine drops its lock
// around every native callback, and any engine call in it takes the lock again. Entries hold
// while the wrapper epoch stays: no wrapper was finalized or lost its object since.
struct CheckedWrapper {
    JSValueRef value { nullptr };
    JSClassRef scriptClass { nullptr };
};
struct CheckedWrappers {
    static constexpr size_t kSize = 64;
    uint64_t epoch { 0 };
    std::array<CheckedWrapper, kSize> entries {};
};
thread_local CheckedWrappers t_checked;

// Direct-mapped: a pair lands in exactly one slot, and a new pair hashing there overwrites the old
// one, which just costs an engine check later. Example: value 0x1000 and class 0x2000 give key
// 0x100 ^ 0x400 = 0x500; 0x500 ^ (0x500 >> 6) = 0x514; 0x514 % 64 = 20.
CheckedWrapper& checkedSlot(JSValueRef value, JSClassRef scriptClass)
{
    CheckedWrappers& checked = t_checked;
    const uint64_t epoch = wrapperEpoch();
    // Any epoch change clears all 64 slots at once, so a wrapper address reused after a finalize
    // cannot match a stale entry.
    if (checked.epoch != epoch) {
        checked.entries.fill({});
        checked.epoch = epoch;
    }
    // Cells are 16-byte aligned.
    const auto key
        = (reinterpret_cast<uintptr_t>(value) >> 4) ^ (reinterpret_cast<uintptr_t>(scriptClass) >> 3);
    return checked.entries[(key ^ (key >> 6)) % CheckedWrappers::kSize];
}

} // namespace

CoreObject* nativeObjectOf(JSContextRef context, JSValueRef value, JSClassRef scriptClass)
{
    if (!value || !scriptClass)
        return nullptr;
    CheckedWrapper& slot = checkedSlot(value, scriptClass);
    // The native object is read from the wrapper each time (no engine lock): the entry holds
    // no pointer to it.
    if (slot.value == value && slot.scriptClass == scriptClass)
        return static_cast<CoreObject*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
    // Cache miss: the engine's class check, which also accepts classes derived from scriptClass,
    // decides; non-objects fail here too.
    if (!JSValueIsObjectOfClass(context, value, scriptClass))
        return nullptr;
    // A wrapper whose private pointer is null is not cached, so it is checked again on every call.
    auto* object = static_cast<CoreObject*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
    // Every binding class finalizes through finalizeScriptObject, which advances the epoch.
    if (object)
        slot = { value, scriptClass };
    return object;
}

JSValueRef argValue(size_t argc, const JSValueRef argv[], size_t i)
{
    return i < argc ? argv[i] : nullptr;
}

std::string argText(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    // A missing argument reads as the text a script would get from String(undefined).
    if (i >= argc)
        return "undefined";
    return ValueRef(context, argv[i]).toUtf8();
}

double argNumber(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return 0;
    const double d = ValueRef(context, argv[i]).toNumber();
    // Only NaN becomes 0; the infinities pass through unchanged.
    return std::isnan(d) ? 0 : d;
}

int32_t argInt(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    return i < argc ? ValueRef(context, argv[i]).toInt() : 0;
}

float argFloat(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    // Unlike argNumber, NaN is kept here, as the header's unrestricted float asks.
    return i < argc ? static_cast<float>(ValueRef(context, argv[i]).toNumber()) : 0.0f;
}

bool argBool(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    return i < argc && ValueRef(context, argv[i]).toBool();
}

ObjectRef<ScriptFunctionHandle> argFunction(
    JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return {};
    return ObjectRef<ScriptFunctionHandle>::adopt(ScriptFunctionHandle::fromScript(context, argv[i]));
}

ObjectRef<CoreObject> argHandle(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return {};
    return ObjectRef<CoreObject>::adopt(CoreObject::fromScript(context, argv[i]));
}

JSValueRef resultBool(JSContextRef context, bool value)
{
    return encodeBool(context, value);
}
JSValueRef resultNumber(JSContextRef context, double value)
{
    return encodeNumber(context, value);
}
JSValueRef resultNull(JSContextRef context)
{
    return JSValueMakeNull(context);
}

JSValueRef resultText(JSContextRef context, std::string_view text)
{
    ScriptString s(text);
    return JSValueMakeString(context, s);
}

JSValueRef resultObject(JSContextRef context, CoreObject* object)
{
    return CoreObject::getScriptObject(context, object);
}

JSValueRef resultObjectList(JSContextRef context, const std::vector<CoreObject*>& objects)
{
    // Sized up front and filled by index, so element i always answers objects[i], with null where
    // there is no wrapper.
    std::vector<JSValueRef> values(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        JSObjectRef wrapper = CoreObject::getScriptObject(context, objects[i]);
        values[i] = wrapper ? static_cast<JSValueRef>(wrapper) : JSValueMakeNull(context);
    }
    return makeArray(context, values.size(), values.data());
}

JSObjectRef makePlainObject(JSContextRef context)
{
    return JSObjectMake(context, nullptr, nullptr);
}

void addFunctions(JSContextRef context, JSObjectRef object, const NamedFunction* functions, size_t count)
{
    ValueRef target(context, object);
    for (size_t i = 0; i < count; ++i) {
        ScriptString name(functions[i].name);
        // Each function is wrapped by makeGuardedFunction under its own name, so plain-object
        // functions run guarded like class functions.
        target.set(name.get(), makeGuardedFunction(context, name, functions[i].function));
    }
}

} // namespace vesko
