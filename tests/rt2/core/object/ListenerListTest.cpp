/*
 * Tests ListenerList, which holds pairs of a script function and an optional self object. The
 * fixture runs a live script context, and function() wraps an evaluated script function in a
 * handle the test adopts. The tests check that a pair is kept once and holds one script count on
 * each of its non-null objects. They also check that a dispatch calls only listeners present when
 * it began and skips those removed along the way.
 */
#include "rt2/core/object/ListenerList.h"

#include <gtest/gtest.h>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ValueRef.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

class ListenerListTest : public test::ScriptTestEngine {
protected:
    void SetUp() override { start(); }

    ObjectRef<ScriptFunctionHandle> function(const std::string& code)
    {
        return ObjectRef<ScriptFunctionHandle>::adopt(
            ScriptFunctionHandle::fromScript(context(), evalValue(code)));
    }
};

TEST_F(ListenerListTest, PairsAreRegisteredOnceAndHoldScriptCounts)
{
    auto f = function("(function () {})");
    auto self = ObjectRef<CoreObject>::adopt(CoreObject::fromScript(context(), evalValue("({})")));
    ListenerList list;
    list.add(f.get(), self.get());
    list.add(f.get(), self.get());
    // A null function is not added, so the size stays 1.
    list.add(nullptr, self.get());
    EXPECT_EQ(list.size(), 1u);
    // The held pair adds one script count to its function and one to its self, on top of the one
    // each started with.
    EXPECT_EQ(f->scriptRefCount(), 2);
    EXPECT_EQ(self->scriptRefCount(), 2);
    list.add(f.get(), nullptr); // another pair
    EXPECT_EQ(list.size(), 2u);
    list.remove(f.get(), self.get());
    EXPECT_EQ(f->scriptRefCount(), 2);
    EXPECT_EQ(self->scriptRefCount(), 1);
    EXPECT_EQ(self->refCount(), 1);
    list.clear();
    // Clearing returns f to the counts it had before any add.
    EXPECT_EQ(f->scriptRefCount(), 1);
    EXPECT_EQ(f->refCount(), 1);
}

TEST_F(ListenerListTest, DispatchSkipsListenersRemovedMeanwhileAndDefersNewOnes)
{
    eval("var calls = [];");
    auto second = function("(function (v) { calls.push('second:' + v); })");
    auto late = function("(function (v) { calls.push('late:' + v); })");
    ListenerList list;
    // The first listener removes the second and adds a third through native hooks.
    static ListenerList* s_list;
    static ScriptFunctionHandle* s_second;
    static ScriptFunctionHandle* s_late;
    s_list = &list;
    s_second = second.get();
    s_late = late.get();
    JSObjectRef hook = JSObjectMakeFunctionWithCallback(context(), nullptr,
        [](JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) -> JSValueRef {
            s_list->remove(s_second, nullptr);
            s_list->add(s_late, nullptr);
            return nullptr;
        });
    // Exposes the hook to script as the global mutate.
    ValueRef(context(), JSContextGetGlobalObject(context())).set("mutate", hook);
    auto first = function("(function (v) { calls.push('first:' + v); mutate(); })");
    list.add(first.get(), nullptr);
    list.add(second.get(), nullptr);
    ScriptValue arg = ScriptValue::fromNumber(7);
    // Only first runs: second is removed before its turn, and late, added during this dispatch,
    // waits for the next one.
    list.dispatch(1, &arg);
    EXPECT_EQ(evalText("calls.join(',')"), "first:7");
    list.dispatch(1, &arg);
    // The second dispatch calls first and then late. first's hook removes the absent second and
    // adds late again, which stays one entry, so the size is 2.
    EXPECT_EQ(evalText("calls.join(',')"), "first:7,first:7,late:7");
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
} // namespace vesko
