/*
 * Tests the BindingUtils helpers and BindingRegistry through a running script engine. It covers
 * how bound classes refuse or allow construction, how missing or wrongly typed arguments and a
 * wrong this are converted, and how plain objects are built from function tables. It also covers
 * how registered hooks run in slot order and how the live parser and text input are published. The
 * fixture adds the test binding hook before start() and removes it in TearDown. Tests that
 * register their own hooks stop the engine first, because hooks only run when start() builds
 * vesko_native.
 */
#include "rt2/script/bindings/BindingUtils.h"

#include <gtest/gtest.h>

#include "rt2/core/ObjectRef.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ValueRef.h"
#include "tests/support/script/ScriptTestEngine.h"
#include "tests/support/script/TestBindings.h"

namespace vesko {
namespace {

using test::TestLeaf;
using test::TestNode;
using test::TestWidget;

class BindingUtilsTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        test::addTestBindingHook();
        start();
    }
    void TearDown() override { BindingRegistry::remove("test.bindings"); }
    // Wraps a native object in its script object and stores it on the global object, so scripts
    // can reach objects that script itself cannot construct.
    void setGlobal(const char* name, CoreObject* object)
    {
        ValueRef(context(), JSContextGetGlobalObject(context()))
            .set(name, CoreObject::getScriptObject(context(), object));
    }
};

TEST_F(BindingUtilsTest, NativeOnlyClassesThrowTheTypeErrorString)
{
    // The thrown value is a plain string, not an Error, hence the typeof check; the subclass
    // TestLeaf refuses construction just as TestNode does.
    checkScript("var caught;"
                "try { new vesko_native.TestNode(); } catch (e) { caught = e; }"
                "assertEqual(caught, 'TypeError: function is not a constructor');"
                "assertEqual(typeof caught, 'string');"
                "try { new vesko_native.TestLeaf(); caught = 'none'; } catch (e) { caught = e; }"
                "assertEqual(caught, 'TypeError: function is not a constructor');");
}

TEST_F(BindingUtilsTest, ConstructibleClassesMakeTheirNativeObject)
{
    const int before = TestWidget::s_live;
    // The widget made by the script is still held by the global w, so s_live is one higher
    // afterwards; size = 12.9 reads back 12, truncated toward zero.
    checkScript("var w = new vesko_native.TestWidget();"
                "assertEqual(w.sum3(1, 2, 3.5), 6.5);"
                "assertEqual(w.self(), w);"
                "w.size = 12.9; assertEqual(w.size, 12);");
    EXPECT_EQ(TestWidget::s_live, before + 1);
}

TEST_F(BindingUtilsTest, MissingArgumentsReadAsTheirDefaults)
{
    // The five arguments read as text, number, integer, boolean and widget; missing ones give
    // undefined, 0, 0, false and null. NaN becomes 0, -7.9 becomes -7, 'x' becomes true, '2.5'
    // becomes 2.5, 4294967297 wraps to 1, and {} becomes null.
    checkScript("var w = new vesko_native.TestWidget();"
                "assertEqual(w.describe(), 'undefined|0|0|false|null');"
                "assertEqual(w.describe('t', NaN, -7.9, 'x', w), 't|0|-7|true|widget');"
                "assertEqual(w.describe(null, '2.5', 4294967297, 0, {}), 'null|2.5|1|false|null');"
                "assertEqual(w.sum3(), 0);"
                "assertEqual(w.sum3(1), 1);");
}

TEST_F(BindingUtilsTest, WrongThisOrWrongArgumentClassIsHarmless)
{
    // Made in C++ because script cannot construct these classes; adopt takes over the first
    // reference.
    auto node = ObjectRef<TestNode>::adopt(new TestNode("n"));
    auto leaf = ObjectRef<TestLeaf>::adopt(new TestLeaf("l"));
    setGlobal("node", node.get());
    setGlobal("leaf", leaf.get());
    // A this that is not a TestWidget makes a method return undefined instead of throwing, and an
    // argument of another class reads as null.
    checkScript("var w = new vesko_native.TestWidget();"
                "var sum3 = w.sum3;"
                "assertEqual(sum3(1, 2, 3), undefined);" // this is the global object
                "assertEqual(sum3.call({}, 1, 2, 3), undefined);"
                "assertEqual(sum3.call(node, 1, 2, 3), undefined);"
                "assertEqual(sum3.call(vesko_native, 1, 2, 3), undefined);"
                "assertEqual(w.describe('a', 1, 1, true, node), 'a|1|1|true|null');"
                "w.setPeer(leaf); assertEqual(w.peer(), null);"
                "w.setPeer(w); assertEqual(w.peer(), w);"
                "assertEqual(Object.getOwnPropertyDescriptor(Object.getPrototypeOf(w), 'size'), undefined);"
                "assertEqual(node.name(), 'node');"
                "assertEqual(leaf.name(), 'leaf');" // inherited from TestNode's table
                "assertEqual(leaf.label, 'l');"
                "assertEqual(node.name.call(w), undefined);");
}

TEST_F(BindingUtilsTest, PlainObjectsFromNamedFunctionTables)
{
    static const NamedFunction functions[] = {
        { "twice",
            [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                JSValueRef*) { return resultNumber(ctx, 2 * argNumber(ctx, argc, argv, 0)); } },
        { "hello",
            [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                JSValueRef*) { return resultText(ctx, "hello " + argText(ctx, argc, argv, 0)); } },
    };
    JSObjectRef object = makePlainObject(context());
    // The count 2 is the table's length; hello() with no argument reads its text as 'undefined',
    // and each function's name comes from the table.
    addFunctions(context(), object, functions, 2);
    setProperty(context(), JSContextGetGlobalObject(context()), "tools", object);
    checkScript("assertEqual(tools.twice(21), 42);"
                "assertEqual(tools.hello(), 'hello undefined');"
                "assertEqual(tools.twice.name, 'twice');");
}

TEST_F(BindingUtilsTest, RegistryRunsSlotsInTheirFixedOrder)
{
    // Stopped first because hooks registered now only run at the next start().
    stop();
    std::vector<std::string> order;
    // Registered in reverse order, yet they run as NativeFunctions, DomParser, NativeRenderer, so
    // slot order wins over registration order.
    BindingRegistry::add(BindingSlot::NativeRenderer, "test.last",
        [&](JSContextRef, JSObjectRef, const ScriptEngineHost&) { order.push_back("renderer"); });
    BindingRegistry::add(BindingSlot::DomParser, "test.parser",
        [&](JSContextRef, JSObjectRef, const ScriptEngineHost&) { order.push_back("parser"); });
    BindingRegistry::add(BindingSlot::NativeFunctions, "test.functions",
        [&](JSContextRef ctx, JSObjectRef target, const ScriptEngineHost&) {
            order.push_back("functions");
            // target is vesko_native, which is why the probe is read from there.
            setProperty(ctx, target, "probe", resultNumber(ctx, 1));
        });
    start();
    EXPECT_EQ(order, (std::vector<std::string> { "functions", "parser", "renderer" }));
    EXPECT_EQ(evalNumber("vesko_native.probe"), 1);
    stop();
    order.clear();
    // In Package mode the DomParser slot is skipped, while the other slots still run.
    runMode = RunMode::Package; // no page parser in this mode
    start();
    EXPECT_EQ(order, (std::vector<std::string> { "functions", "renderer" }));
    // Each remove returns true because registrations last across stop and start until removed.
    for (const char* name : { "test.last", "test.parser", "test.functions" })
        EXPECT_TRUE(BindingRegistry::remove(name));
}

TEST_F(BindingUtilsTest, LiveParserAndTextInputArePublished)
{
    stop();
    auto parser = ObjectRef<TestNode>::adopt(new TestNode("parser"));
    auto input = ObjectRef<TestNode>::adopt(new TestNode("input"));
    BindingRegistry::add(BindingSlot::DomParser, "test.parserClass",
        [](JSContextRef ctx, JSObjectRef target, const ScriptEngineHost&) {
            setProperty(ctx, target, "DomParser", resultText(ctx, "class"));
        });
    // Set before start(), which publishes them on vesko_native.
    textInput = input.get();
    domParser = parser.get();
    start();
    // The live parser replaces the class registered under its name.
    checkScript("assertEqual(vesko_native.DomParser.label, 'parser');"
                "assertEqual(vesko_native.textInput.label, 'input');");
    stop();
    runMode = RunMode::Package;
    start();
    // In Package mode neither the live parser nor the registered class appears, while textInput is
    // still published.
    checkScript("assertEqual('DomParser' in vesko_native, false);"
                "assertEqual(vesko_native.textInput.label, 'input');");
    stop();
    BindingRegistry::remove("test.parserClass");
}

} // namespace
} // namespace vesko
