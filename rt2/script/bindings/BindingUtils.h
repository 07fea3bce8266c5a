#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"

namespace vesko {

class ScriptFunctionHandle;

// The conventions every binding follows: script classes made once per process from static
// function and value tables, constructor objects, argument readers with their defaults, result
// makers, and plain objects from {name, function} tables.

// ---- Classes ----

struct ScriptClassInfo {
    const char* name;
    const char* parent { nullptr }; // a class registered before this one
    const JSStaticValue* values { nullptr }; // ends with an empty entry
    const JSStaticFunction* functions { nullptr }; // ends with an empty entry
    // Null gives throwNotConstructor: objects of the class are made only by native code.
    JSObjectCallAsConstructorCallback constructor { nullptr };
    // The class once defined: bindings ask for their class on every call, so the lookup by name
    // happens only the first time.
    mutable std::atomic<JSClassRef> defined { nullptr };
};

// The class definition of `info.name`, made on first use and kept for the process.
JSClassRef defineScriptClass(const ScriptClassInfo& info);
// The class made under `name`, or null.
JSClassRef findScriptClass(std::string_view name);

// Defines the class and, when a target is given, stores its constructor object in the target
// under the class name.
JSClassRef registerScriptClass(JSContextRef context, JSObjectRef target, const ScriptClassInfo& info);
JSObjectRef makeScriptConstructor(
    JSContextRef context, JSClassRef scriptClass, JSObjectCallAsConstructorCallback constructor);

// Throws the script string "TypeError: function is not a constructor" (a string, not an Error).
JSObjectRef throwNotConstructor(JSContextRef context, JSObjectRef constructor, size_t argc,
    const JSValueRef argv[], JSValueRef* exception);

// Stores `value` in `target` under `name` with default attributes.
void setProperty(JSContextRef context, JSObjectRef target, const char* name, JSValueRef value);

// ---- Native objects behind script values ----

// The native object of `value` when it is an object of `scriptClass` (or of a class derived from
// it); null otherwise. No reference is taken.
CoreObject* nativeObjectOf(JSContextRef context, JSValueRef value, JSClassRef scriptClass);

template <typename T> T* nativeThis(JSContextRef context, JSObjectRef thisObject, JSClassRef scriptClass)
{
    return static_cast<T*>(nativeObjectOf(context, thisObject, scriptClass));
}

// ---- Arguments ----
// Argument i counts only when it is below argc; missing arguments read as "undefined", 0, false
// or null.

std::string argText(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i);
double argNumber(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i); // NaN as 0
int32_t argInt(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i); // truncated, wrapped
// Web IDL's unrestricted float: NaN and the infinities pass through (a missing argument is 0).
float argFloat(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i);
bool argBool(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i);
JSValueRef argValue(size_t argc, const JSValueRef argv[], size_t i); // null pointer when missing

// An object argument of `scriptClass`; anything else reads as null. No reference is taken.
template <typename T>
T* argObject(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, JSClassRef scriptClass)
{
    return i < argc ? static_cast<T*>(nativeObjectOf(context, argv[i], scriptClass)) : nullptr;
}

// A script function as a counted handle (empty for anything else).
ObjectRef<ScriptFunctionHandle> argFunction(
    JSContextRef context, size_t argc, const JSValueRef argv[], size_t i);
// Any object as a native object: the wrapped object or a script handle (empty for non-objects).
ObjectRef<CoreObject> argHandle(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i);

// ---- Results ----

// "No value": scripts receive undefined.
inline JSValueRef noValue()
{
    return nullptr;
}
JSValueRef resultBool(JSContextRef context, bool value);
JSValueRef resultNumber(JSContextRef context, double value);
JSValueRef resultText(JSContextRef context, std::string_view text);
JSValueRef resultNull(JSContextRef context);
// The object's wrapper, or no value when there is none.
JSValueRef resultObject(JSContextRef context, CoreObject* object);
// A script array of wrappers (null elements for objects without one).
JSValueRef resultObjectList(JSContextRef context, const std::vector<CoreObject*>& objects);

// ---- Plain objects ----

struct NamedFunction {
    const char* name;
    JSObjectCallAsFunctionCallback function;
};

JSObjectRef makePlainObject(JSContextRef context);
// One script function per entry, stored in `object` under the entry's name.
void addFunctions(JSContextRef context, JSObjectRef object, const NamedFunction* functions, size_t count);

} // namespace vesko
