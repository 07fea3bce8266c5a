#include "rt2/script/ScriptCallGuard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "tests/support/script/ScriptTestEngine.h"
#include "tests/support/script/TestBindings.h"

namespace vesko {
namespace {

std::vector<std::string> g_recorded;

// record(number, text, [numbers]): converts its arguments in order, then records them.
JSValueRef record(JSContextRef c, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    const double number = argNumber(c, argc, argv, 0);
    const std::string text = argText(c, argc, argv, 1);
    std::string list;
    if (JSValueRef array = argValue(argc, argv, 2)) {
        ValueRef ref(c, array);
        for (unsigned i = 0; i < 3; ++i)
            list += std::to_string(ValueRef(c, ref.getAt(i)).toInt()) + ",";
    }
    g_recorded.push_back(std::to_string(static_cast<int>(number)) + " " + text + " " + list);
    return resultNumber(c, static_cast<double>(g_recorded.size()));
}

class ScriptCallGuardTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        g_recorded.clear();
        test::addTestBindingHook();
        start();
        static const NamedFunction functions[] = { { "record", record } };
        JSObjectRef object = makePlainObject(context());
        addFunctions(context(), object, functions, 1);
        setProperty(context(), JSContextGetGlobalObject(context()), "tools", object);
    }
    void TearDown() override { BindingRegistry::remove("test.bindings"); }
};

// A read that throws ends the call there: the exception is the call's own, the arguments after
// it are not read and the native side does nothing.
TEST_F(ScriptCallGuardTest, AReadThatThrowsEndsTheCallWithItsException)
{
    checkScript(R"JS(
        var reads = [];
        function later(name) { return { valueOf: function () { reads.push(name); return 1; },
            toString: function () { reads.push(name); return name; } }; }
        var error = new Error('from valueOf');
        var cases = [
            [function () { tools.record({ valueOf: function () { throw error; } }, later('text')); }, error],
            [function () { tools.record(later('number'), { toString: function () { throw 'text'; } }, later('list')); }, 'text'],
            [function () { tools.record(1, 'a', [1, { valueOf: function () { throw 7; } }, later('third')]); }, 7],
            [function () { tools.record(Symbol('no number')); }, TypeError],
            [function () { var w = new vesko_native.TestWidget(); w.size = 5;
                try { w.size = { valueOf: function () { throw 'size'; } }; } finally { assertEqual(w.size, 5); } }, 'size'],
        ];
        cases.forEach(function (entry, index) {
            var caught = 'nothing';
            try { entry[0](); } catch (e) { caught = e; }
            if (typeof entry[1] === 'function')
                assertEqual(caught instanceof entry[1], true, 'case ' + index + ': ' + caught);
            else
                assertEqual(caught, entry[1], 'case ' + index);
        });
        assertEqual(reads.join(), 'number', 'only the reads before the throw ran');
    )JS");
    EXPECT_TRUE(g_recorded.empty());

    // The guard ends with the call: the next calls run as usual.
    checkScript("assertEqual(tools.record(2, 'b', [1, 2, 3]), 1);");
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_recorded[0], "2 b 1,2,3,");
}

// A valueOf that makes the same call again, twice: when the innermost level throws, every level
// ends with it, so the levels are counted once each. Carried on, each level would run both its
// calls and the count would double per level (2^40 here: it would never end). The stack running
// out at the engine's limit, with its RangeError, is the fuzz target's regression input.
TEST_F(ScriptCallGuardTest, AReentrantValueOfEndsAtTheInnermostThrow)
{
    checkScript(R"JS(
        var levels = 0;
        var value = { valueOf: function () {
            if (++levels === 40)
                throw new RangeError('deep enough');
            tools.record(value, value);
            return 1;
        } };
        var caught = null;
        try { tools.record(value, value); } catch (e) { caught = e; }
        assertEqual(caught instanceof RangeError && caught.message, 'deep enough');
        assertEqual(levels, 40);
    )JS");
    EXPECT_TRUE(g_recorded.empty());
}

// Outside a binding call (native code reading a value on its own), a throw reads as the default
// and is not carried anywhere.
TEST_F(ScriptCallGuardTest, OutsideACallAThrowReadsAsTheDefault)
{
    ASSERT_FALSE(insideGuardedCall());
    ScriptValue thrower = eval("({ valueOf: function () { throw 1; }, toString: function () { throw 2; } })");
    ValueRef value(context(), thrower.payload.raw);
    EXPECT_EQ(value.toNumber(), 0);
    EXPECT_EQ(value.toUtf8(), "");
    checkScript("assertEqual(tools.record(3, 'c'), 1);");
}

} // namespace
} // namespace vesko
