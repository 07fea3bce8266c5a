/*
 * Exposes the native text input to script as a class with four methods, no values and no
 * constructor, so its only object is the one native code supplies. Each method takes a counted
 * reference to the native object behind `this` for the length of the call. It then forwards its
 * converted arguments and returns no value. A call on an object without a native text input does
 * nothing. addTextInputBindingHook queues registerTextInputBinding in the engine's binding table
 * under the text input slot.
 */
#include "rt2/script/bindings/input/TextInputBinding.h"

#include "rt2/core/ObjectRef.h"
#include "rt2/input/TextInput.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

namespace {

// The object behind `this`, held for the call: a handler of an event the call sends may drop
// the last other reference.
ObjectRef<TextInput> thisInput(JSContextRef context, JSObjectRef object)
{
    // Callers test the returned reference in their `if`, so when `this` has no native input the
    // call is skipped.
    return ObjectRef<TextInput>(nativeThis<TextInput>(context, object, textInputClass()));
}

// Arguments are read by position as int, int, text. A missing one takes whatever argInt or argText
// gives for an absent index, and the call still goes through.
JSValueRef show(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ObjectRef<TextInput> input = thisInput(context, thisObject))
        input->show(
            argInt(context, argc, argv, 0), argInt(context, argc, argv, 1), argText(context, argc, argv, 2));
    return noValue();
}

JSValueRef hide(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (ObjectRef<TextInput> input = thisInput(context, thisObject))
        input->hide();
    return noValue();
}

JSValueRef setBound(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ObjectRef<TextInput> input = thisInput(context, thisObject))
        input->setBound(argText(context, argc, argv, 0));
    return noValue();
}

// The text comes first and the colour second, as an int.
JSValueRef setText(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ObjectRef<TextInput> input = thisInput(context, thisObject))
        input->setText(argText(context, argc, argv, 0), argInt(context, argc, argv, 1));
    return noValue();
}

const JSStaticFunction kFunctions[] = {
    { "show", show, kJSPropertyAttributeDontDelete },
    { "hide", hide, kJSPropertyAttributeDontDelete },
    { "setBound", setBound, kJSPropertyAttributeDontDelete },
    { "setText", setText, kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, 0 },
};

// With no values and a null constructor, scripts can call only the four functions in kFunctions.
const ScriptClassInfo kTextInputInfo { "TextInput", nullptr, nullptr, kFunctions, nullptr };

} // namespace

JSClassRef textInputClass()
{
    return defineScriptClass(kTextInputInfo);
}

void registerTextInputBinding(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kTextInputInfo);
}

// The hook ignores the engine host it is given.
void addTextInputBindingHook()
{
    BindingRegistry::add(BindingSlot::TextInput, "textInput",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerTextInputBinding(context, target);
        });
}

} // namespace vesko
