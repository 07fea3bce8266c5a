/*
 * Calls a script method on a native object's live script wrapper, converting the ScriptValue
 * arguments in and the result out as resultKind. A missing object, wrapper or function, or a
 * throw, gives an empty value or a null converted by fromScript.
 */
#include <cstring>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ScriptArgs.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"

namespace vesko {

namespace {

ScriptValue callMethod(
    CoreObject* object, uint32_t resultKind, JSStringRef name, int argc, const ScriptValue* argv)
{
    if (!object)
        return ScriptValue();
    // The call may drop the script's last holder of the object; keep it for the call.
    ObjectRef<CoreObject> hold(object);
    // An object without a live script wrapper has nothing to call on and gives an empty value.
    JSObjectRef target = ScriptWrapperRegistry::liveScriptObject(object);
    if (!target)
        return ScriptValue();
    JSGlobalContextRef context = object->scriptContext();
    ScriptCallScope scope;
    JSValueRef exception = nullptr;
    JSValueRef method = JSObjectGetProperty(context, target, name, &exception);
    if (exception) {
        // A throwing property read is handed to ScriptEngine::fromContext with the exception, and
        // the call ends there.
        ScriptEngine::fromContext(context, exception);
        return ScriptValue();
    }
    if (!method || !JSValueIsObject(context, method)
        || !JSObjectIsFunction(context, const_cast<JSObjectRef>(method)))
        return ScriptValue();
    ScriptArgs args(context, argc, argv);
    // The wrapper is passed as this, so the method runs as if script had called it on the object.
    JSValueRef result = JSObjectCallAsFunction(
        context, const_cast<JSObjectRef>(method), target, args.count(), args.values(), &exception);
    if (exception) {
        ScriptEngine::fromContext(context, exception);
        // On a throw the result is null, and fromScript converts that for resultKind.
        result = nullptr;
    }
    return ScriptValue::fromScript(resultKind, context, result);
}

} // namespace

ScriptValue CoreObject::callScriptMethod(
    CoreObject* object, uint32_t resultKind, const char* name, int argc, const ScriptValue* argv)
{
    // A null name looks up the property with the empty name.
    ScriptString methodName(name ? name : "");
    return callMethod(object, resultKind, methodName, argc, argv);
}

ScriptValue CoreObject::callScriptMethodByIndex(
    CoreObject* object, uint32_t resultKind, int nameIndex, int argc, const ScriptValue* argv)
{
    return callMethod(object, resultKind, internedName(nameIndex), argc, argv);
}

} // namespace vesko
