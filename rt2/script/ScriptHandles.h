#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdint>

#include "rt2/core/object/ScriptHandle.h"
#include "rt2/core/object/ScriptValue.h"

namespace vesko {

// A handle for a plain script object that native code keeps (a callback object, a request).
// One script object always gives the same handle while the handle lives.
class ScriptObjectHandle final : public ScriptHandle {
public:
    // A new handle (both counts 1) that protects `object` and is recorded in the value-handle map.
    static ScriptObjectHandle* create(JSContextRef context, JSObjectRef object);
    ~ScriptObjectHandle() override;
    void releaseScriptValue() override;

private:
    ScriptObjectHandle() = default;
};

// A handle for a script function that native code calls with ScriptValue arguments.
class ScriptFunctionHandle final : public ScriptHandle {
public:
    static ScriptFunctionHandle* create(JSContextRef context, JSObjectRef function);
    // The handle of a script function with one reference taken for the caller; null for
    // anything that is not a function.
    static ScriptFunctionHandle* fromScript(JSContextRef context, JSValueRef value);
    ~ScriptFunctionHandle() override;
    void releaseScriptValue() override;

    // Calls the function with `this` = the wrapper of `thisObject` (the global object when it is
    // null). Undefined once the value has been released; exceptions are reported by the engine.
    ScriptValue call(uint32_t resultKind, CoreObject* thisObject, int argc, const ScriptValue* argv);

private:
    ScriptFunctionHandle() = default;
};

// The handle recorded for `object`, or null.
ScriptHandle* findScriptHandle(JSObjectRef object);
// Empties the value-handle map (after every handle released its value).
void clearScriptHandleMap();

} // namespace vesko
