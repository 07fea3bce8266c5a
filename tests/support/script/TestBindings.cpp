/*
 * Defines three script classes for testing the binding helpers. TestWidget can be constructed and
 * called from scripts with mixed arguments. TestNode and its derived TestLeaf exist only as
 * wrappers of native objects. Each callback first resolves the native object behind its wrapper
 * with nativeThis, and gives up with noValue() when the wrapper is of another class. The class
 * getters define each class from its ScriptClassInfo. The native objects use these getters to
 * build their wrappers, and registerTestBindings, called directly or through the registry hook,
 * publishes the classes on a target object.
 */
#include "tests/support/script/TestBindings.h"

#include <cstdio>

#include "rt2/script/BindingRegistry.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko::test {

namespace {

JSValueRef widgetSum3(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (!nativeThis<TestWidget>(context, thisObject, testWidgetClass()))
        return noValue();
    return resultNumber(context,
        argNumber(context, argc, argv, 0) + argNumber(context, argc, argv, 1)
            + argNumber(context, argc, argv, 2));
}

JSValueRef widgetDescribe(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (!nativeThis<TestWidget>(context, thisObject, testWidgetClass()))
        return noValue();
    char number[64];
    // %g picks the shorter of fixed or exponent form, so 2.5 becomes "2.5" and 1000000 becomes
    // "1e+06".
    std::snprintf(number, sizeof number, "%g", argNumber(context, argc, argv, 1));
    // Argument 4 yields null unless it wraps a TestWidget, and the text then reports it as "null".
    auto* other = argObject<TestWidget>(context, argc, argv, 4, testWidgetClass());
    std::string text = argText(context, argc, argv, 0) + "|" + number + "|"
        + std::to_string(argInt(context, argc, argv, 2)) + "|"
        + (argBool(context, argc, argv, 3) ? "true" : "false") + "|" + (other ? "widget" : "null");
    return resultText(context, text);
}

JSValueRef widgetSelf(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // Passes the pointer nativeThis found, which is null when the receiver is not a TestWidget
    // wrapper.
    return resultObject(context, nativeThis<TestWidget>(context, thisObject, testWidgetClass()));
}

JSValueRef widgetPeer(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    auto* widget = nativeThis<TestWidget>(context, thisObject, testWidgetClass());
    if (!widget)
        return noValue();
    // An unset peer answers null rather than noValue(), so scripts can tell a widget without a
    // peer from a receiver of the wrong class.
    return widget->peer ? resultObject(context, widget->peer) : resultNull(context);
}

JSValueRef widgetSetPeer(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    auto* widget = nativeThis<TestWidget>(context, thisObject, testWidgetClass());
    // The peer is a plain pointer that takes no reference. An argument that is not a widget clears
    // it, because argObject then yields null.
    if (widget)
        widget->peer = argObject<TestWidget>(context, argc, argv, 0, testWidgetClass());
    return noValue();
}

JSValueRef widgetGetSize(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    auto* widget = nativeThis<TestWidget>(context, object, testWidgetClass());
    return widget ? resultNumber(context, widget->size) : noValue();
}

bool widgetSetSize(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    auto* widget = nativeThis<TestWidget>(context, object, testWidgetClass());
    if (!widget)
        return false;
    // The single assigned value is passed as a one-element argument list, so argInt reads it as
    // argument 0.
    widget->size = argInt(context, 1, &value, 0);
    return true;
}

JSObjectRef widgetConstruct(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // The constructor raises TestWidget::s_live, so tests can count widgets created from scripts.
    auto* widget = new TestWidget;
    JSObjectRef wrapper = CoreObject::getScriptObject(context, widget);
    widget->release(); // the binding and the recent-wrapper list hold it now
    return wrapper;
}

JSValueRef nodeLabel(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    auto* node = nativeThis<TestNode>(context, object, testNodeClass());
    return node ? resultText(context, node->label) : noValue();
}

JSValueRef nodeName(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // TestLeaf is tested first because its class names TestNode as parent, so a leaf's wrapper may
    // also pass the node test and would then be reported as "node".
    if (nativeThis<TestLeaf>(context, thisObject, testLeafClass()))
        return resultText(context, "leaf");
    if (nativeThis<TestNode>(context, thisObject, testNodeClass()))
        return resultText(context, "node");
    return noValue();
}

// Each table ends with an all-null entry, which JavaScriptCore uses to find the table's end.
const JSStaticFunction kWidgetFunctions[] = {
    { "sum3", widgetSum3, kJSPropertyAttributeNone },
    { "describe", widgetDescribe, kJSPropertyAttributeNone },
    { "self", widgetSelf, kJSPropertyAttributeNone },
    { "peer", widgetPeer, kJSPropertyAttributeNone },
    { "setPeer", widgetSetPeer, kJSPropertyAttributeNone },
    { nullptr, nullptr, 0 },
};

const JSStaticValue kWidgetValues[] = {
    { "size", widgetGetSize, widgetSetSize, kJSPropertyAttributeNone },
    { nullptr, nullptr, nullptr, 0 },
};

const JSStaticFunction kNodeFunctions[] = {
    { "name", nodeName, kJSPropertyAttributeNone },
    { nullptr, nullptr, 0 },
};

const JSStaticValue kNodeValues[] = {
    { "label", nodeLabel, nullptr, kJSPropertyAttributeNone },
    { nullptr, nullptr, nullptr, 0 },
};

// Only the widget has a constructor, so scripts can call new TestWidget(); TestNode and TestLeaf
// pass null and can only come from native objects.
const ScriptClassInfo kWidgetInfo { "TestWidget", nullptr, kWidgetValues, kWidgetFunctions, widgetConstruct };
const ScriptClassInfo kNodeInfo { "TestNode", nullptr, kNodeValues, kNodeFunctions, nullptr };
// TestLeaf names its parent by the string "TestNode" and adds no members, so it gets name() and
// label from its parent.
const ScriptClassInfo kLeafInfo { "TestLeaf", "TestNode", nullptr, nullptr, nullptr };

} // namespace

TestWidget::~TestWidget()
{
    --s_live;
    // A test that passed a flag to the constructor sees the flag set when the widget is destroyed.
    if (m_destroyed)
        *m_destroyed = true;
}

JSClassRef testWidgetClass()
{
    return defineScriptClass(kWidgetInfo);
}
JSClassRef testNodeClass()
{
    return defineScriptClass(kNodeInfo);
}
JSClassRef testLeafClass()
{
    // Defines the parent class first, so the parent named in kLeafInfo exists when the leaf class
    // is defined.
    testNodeClass();
    return defineScriptClass(kLeafInfo);
}

void TestWidget::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, testWidgetClass(), this);
}
void TestNode::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, testNodeClass(), this);
}
void TestLeaf::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, testLeafClass(), this);
}

void registerTestBindings(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kWidgetInfo);
    registerScriptClass(context, target, kNodeInfo);
    registerScriptClass(context, target, kLeafInfo);
}

void addTestBindingHook()
{
    // The host argument is ignored, so the same three classes are registered for every engine that
    // runs this slot.
    BindingRegistry::add(BindingSlot::DomNodes, "test.bindings",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerTestBindings(context, target);
        });
}

} // namespace vesko::test
