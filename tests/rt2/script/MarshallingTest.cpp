/*
 * Checks how values cross between native code and the script engine. It covers ScriptValue
 * conversion in both directions, the two string-making paths and how they handle broken UTF-8 and
 * oversized text, and the lifetime of the wrappers that CoreObject hands to scripts. For wrappers
 * it covers one wrapper per object, a hold from a recent list that endScriptFrame releases after
 * some frames, finalizer work settled by drainFinalizedWrappers, and survival through
 * collectGarbage. It also covers handles to script objects and functions, and calling script
 * methods from native code. Each test starts its own engine in SetUp.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptHandle.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/ValueRef.h"
#include "tests/support/script/ScriptTestEngine.h"
#include "tests/support/script/TestBindings.h"

namespace vesko {
namespace {

using test::TestWidget;

class MarshallingTest : public test::ScriptTestEngine {
protected:
    void SetUp() override { start(); }
    void setGlobal(const char* name, JSValueRef value)
    {
        // Sets a property on the context's global object, so later eval code can read it by name.
        ValueRef(context(), JSContextGetGlobalObject(context())).set(name, value);
    }
};

TEST_F(MarshallingTest, NativeValuesBecomeScriptValues)
{
    bool destroyed = false;
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget(&destroyed));
    int16_t shorts[3] = { -1, 2, 300 };
    ScriptValue typed = ScriptValue::fromTypedArray(ScriptValue::Int16Array, shorts, sizeof shorts);
    // 6 bytes are passed to fromTypedArray; the element count, 3, is set on its own.
    typed.count = 3;
    // The same object twice and a null between them: the check expects both slots to hold the one
    // wrapper `o`.
    CoreObject* objects[3] = { widget.get(), nullptr, widget.get() };
    struct Case {
        const char* name;
        ScriptValue value;
        const char* check;
    };
    Case cases[] = {
        { "u", ScriptValue::undefined(), "u === undefined" },
        { "n", ScriptValue::fromNumber(3), "n === 3" },
        { "d", ScriptValue::fromNumber(-0.0), "Object.is(d, -0)" },
        { "b", ScriptValue::fromBool(true), "b === true" },
        { "s", ScriptValue::fromString("h\xc3\xa9llo"), "s === 'h\\u00e9llo'" },
        { "o", ScriptValue::fromObject(widget.get()), "o instanceof Object && o.sum3(1, 2, 3) === 6" },
        { "z", ScriptValue::fromObject(nullptr), "z === null" },
        { "i", ScriptValue::fromName(19), "i === 'onSuccess'" },
        { "t", std::move(typed), "t instanceof Int16Array && t.length === 3 && t[2] === 300" },
        { "a", ScriptValue::fromObjectArray(objects, 3),
            "a.length === 3 && a[0] === o && a[1] === null && a[2] === o" },
        { "buf", ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, "abc", 3), "buf.byteLength === 3" },
        { "r", ScriptValue::fromRaw(JSValueMakeNumber(context(), 8)), "r === 8" },
    };
    // Every global is set before any check runs, because the check for `a` compares with `o`.
    for (Case& c : cases)
        setGlobal(c.name, c.value.toScript(context()));
    for (Case& c : cases)
        EXPECT_TRUE(evalBool(c.check)) << c.check;
    // The array was copied: changing the native bytes does not show.
    shorts[0] = 5;
    // t[0] is still -1.
    EXPECT_EQ(evalNumber("t[0]"), -1);
}

// Both ways of making a text give the same characters, whatever bytes it has and where.
TEST_F(MarshallingTest, TextsAreTheSameStringsMadeEitherWay)
{
    // 100003 characters cycling through the 95 printable ASCII codes from the space. The length is
    // not a multiple of 4 or 8, so a few bytes remain after the last whole word.
    std::string ascii(100003, ' ');
    for (size_t i = 0; i < ascii.size(); ++i)
        ascii[i] = static_cast<char>(' ' + i % 95);
    // Overwrites bytes in place, so the length stays the same except where more bytes are appended
    // after the call.
    auto with = [&](size_t at, std::string_view bytes) {
        std::string text = ascii;
        return text.replace(at, bytes.size(), bytes);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "empty", "" },
        { "short", "hello" },
        { "short with a NUL", std::string("a\0b", 3) },
        { "short UTF-8", "h\xC3\xA9llo" },
        { "large ASCII", ascii },
        { "large with a NUL in a word", with(50000, std::string("\0", 1)) },
        { "large with a NUL in the tail", with(ascii.size() - 1, std::string("\0", 1)) },
        { "large UTF-8 in the first word", with(3, "\xC3\xA9") },
        { "large UTF-8 in the tail", with(ascii.size() - 2, "\xE2\x82") + "\xAC" },
        { "large with a broken sequence", with(70000, "\xFF") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptString plain(ScriptString::adopt(createScriptString(c.text)));
        ScriptString quick(ScriptString::adopt(createScriptStringQuickly(c.text)));
        ASSERT_TRUE(plain.get() && quick.get());
        EXPECT_TRUE(JSStringIsEqual(plain, quick));
        EXPECT_EQ(quick.utf8(), plain.utf8());
        // Text with an invalid byte cannot come back unchanged, so only the other cases are
        // compared to the input bytes.
        if (c.text.find('\xFF') == std::string::npos) {
            EXPECT_TRUE(quick.utf8() == c.text);
        }
        setGlobal("t", JSValueMakeString(context(), quick));
        // The script's length counts UTF-16 units, the same count JSStringGetLength gives.
        EXPECT_EQ(evalNumber("t.length"), static_cast<double>(JSStringGetLength(plain)));
    }
}

// Bytes that are no UTF-8 become U+FFFD as a browser decodes them, each broken sequence one
// replacement, and never take the characters after them along (a quote or a brace of JSON).
TEST_F(MarshallingTest, BrokenUtf8BecomesReplacementCharactersAndKeepsWhatFollows)
{
    struct Case {
        std::string text;
        std::u16string expected;
    };
    // A valid but cut-off prefix becomes one U+FFFD, as in "a\xE4\xB8". Bytes that cannot form any
    // sequence (the overlong, surrogate and out-of-range cases) become one U+FFFD each, e.g. three
    // for the surrogate. A NUL in the middle is kept as a character.
    const Case cases[] = {
        { "{\"name\":\"Caf\xE9\"}", u"{\"name\":\"Caf\uFFFD\"}" },
        { "\xC3 x", u"\uFFFD x" },
        { "a\xE4\xB8", u"a\uFFFD" },
        { "\xE4\xB8\xAD\xE4\xB8", u"\u4E2D\uFFFD" },
        { "\xFF\xFEz", u"\uFFFD\uFFFDz" },
        { "\x80\xBF", u"\uFFFD\uFFFD" },
        { "\xC0\xAF", u"\uFFFD\uFFFD" }, // overlong
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // a surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // past U+10FFFF
        { "\xF0\x9F\x98\x80\xF0\x9F\x98", u"\U0001F600\uFFFD" },
        { std::string("\xE4\0\xB8", 3), std::u16string(u"\uFFFD\0\uFFFD", 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Both creation paths must give exactly the expected UTF-16 units.
        for (JSStringRef made : { createScriptString(c.text), createScriptStringQuickly(c.text) }) {
            ScriptString string(ScriptString::adopt(made));
            ASSERT_NE(string.get(), nullptr);
            const std::u16string units(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)),
                JSStringGetLength(string));
            EXPECT_EQ(units, c.expected);
        }
    }
}

// A text longer than the engine's strings makes no string (the engine would end the process),
// and a value of it reaches the script as an empty string. The bytes are never touched: pages
// of zeros mapped but never read.
TEST_F(MarshallingTest, ATextTooLongForTheEngineMakesNoString)
{
    const size_t size = kLongestScriptText + 1;
    // Read-only, unreserved anonymous pages. The string makers must reject the size without
    // reading the bytes.
    void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::string_view text(static_cast<const char*>(pages), size);
    EXPECT_EQ(createScriptString(text), nullptr);
    EXPECT_EQ(createScriptStringQuickly(text), nullptr);
    setGlobal(
        "t", ScriptValue::fromString(text.data(), text.size(), ScriptValue::Borrow).toScript(context()));
    EXPECT_EQ(evalText("typeof t + ':' + t.length"), "string:0");
    munmap(pages, size);
}

TEST_F(MarshallingTest, ScriptValuesBecomeNativeValues)
{
    JSContextRef ctx = context();
    auto read = [&](uint32_t kind, const char* code) {
        return ScriptValue::fromScript(kind, ctx, evalValue(code));
    };
    // Number conversion gives 0 for NaN, 1 for true, and parses '2.5'. Bool gives 0 for NaN and 1
    // for 'x'.
    EXPECT_EQ(read(ScriptValue::Number, "NaN").payload.number, 0);
    EXPECT_EQ(read(ScriptValue::Number, "true").payload.number, 1);
    EXPECT_EQ(read(ScriptValue::Number, "'2.5'").payload.number, 2.5);
    EXPECT_EQ(read(ScriptValue::Bool, "NaN").payload.bits, 0u);
    EXPECT_EQ(read(ScriptValue::Bool, "'x'").payload.bits, 1u);
    EXPECT_EQ(read(ScriptValue::String, "12").toString(), "12");
    // Asking for Undefined, or for a kind the table does not know, yields Undefined whatever the
    // value.
    EXPECT_EQ(read(ScriptValue::Undefined, "12").type(), ScriptValue::Undefined);
    EXPECT_EQ(read(0x33, "12").type(), ScriptValue::Undefined);

    // Typed arrays: exactly the requested type, element counts, borrowed.
    ScriptValue wrongType = read(ScriptValue::Int32Array, "new Int16Array(4)");
    // An Int16Array read as Int32Array is not converted: null bytes and a count of 0.
    EXPECT_EQ(wrongType.payload.bytes, nullptr);
    EXPECT_EQ(wrongType.count, 0u);
    ScriptValue shorts = read(ScriptValue::Int16Array, "var s = new Int16Array(4); s[1] = 7; s");
    EXPECT_EQ(shorts.count, 4u);
    // The result is flagged as borrowed and points at the script array's own storage, so s[1] = 7
    // is seen through it. The count is in elements.
    EXPECT_EQ(shorts.kind, ScriptValue::Int16Array | ScriptValue::BorrowedFlag);
    EXPECT_EQ(static_cast<int16_t*>(shorts.payload.bytes)[1], 7);
    // A Uint8ClampedArray is accepted where Uint8Array is asked for.
    EXPECT_EQ(read(ScriptValue::Uint8Array, "new Uint8ClampedArray(2)").count, 2u);

    // Automatic kinds.
    ScriptValue buffer = read(0, "new ArrayBuffer(10)");
    EXPECT_EQ(buffer.kind, 0x288u);
    EXPECT_EQ(buffer.count, 10u);
    EXPECT_EQ(read(0, "new Uint8ClampedArray(1)").type(), ScriptValue::Uint8Array);
    // Null reads as an Object with a null pointer, and a function reads as a ScriptFunctionHandle.
    EXPECT_EQ(read(0, "null").type(), ScriptValue::Object);
    EXPECT_EQ(read(0, "null").payload.object, nullptr);
    EXPECT_EQ(read(0, "undefined").type(), ScriptValue::Undefined);
    EXPECT_EQ(read(0, "NaN").payload.number, 0);
    EXPECT_EQ(read(0, "'s'").toString(), "s");
    EXPECT_EQ(read(0, "false").type(), ScriptValue::Bool);
    ScriptValue function = read(0, "(function () {})");
    ASSERT_EQ(function.type(), ScriptValue::Object);
    EXPECT_NE(dynamic_cast<ScriptFunctionHandle*>(function.payload.object), nullptr);

    // Object arrays: wrappers become their native objects, other values null.
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    setGlobal("w", CoreObject::getScriptObject(ctx, widget.get()));
    // A wrapper becomes its native object, a number becomes null, and a plain object becomes a
    // ScriptObjectHandle.
    ScriptValue objects = read(ScriptValue::ObjectArray, "[w, 1, {}]");
    ASSERT_EQ(objects.count, 3u);
    EXPECT_EQ(objects.payload.objects[0], widget.get());
    EXPECT_EQ(objects.payload.objects[1], nullptr);
    EXPECT_NE(dynamic_cast<ScriptObjectHandle*>(objects.payload.objects[2]), nullptr);
    EXPECT_EQ(read(ScriptValue::ObjectArray, "'no'").count, 0u);
    // A value that is not an array, or an array whose length is set to 4e9, gives 0 elements.
    EXPECT_EQ(read(ScriptValue::ObjectArray, "var h = []; h.length = 4e9; h").count, 0u);
}

TEST_F(MarshallingTest, OneWrapperPerObjectReleasedAtTheFifthPresentedFrame)
{
    bool destroyed = false;
    auto* widget = new TestWidget(&destroyed);
    JSObjectRef wrapper = CoreObject::getScriptObject(context(), widget);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(CoreObject::getScriptObject(context(), widget), wrapper);
    // The second request returns the same wrapper and does not add it to the recent list again.
    EXPECT_EQ(ScriptWrapperRegistry::recentCount(), 1u);
    // Creator, binding and the recent-wrapper list.
    EXPECT_EQ(widget->refCount(), 3);
    EXPECT_EQ(widget->scriptRefCount(), 1);
    // Drops the creator's reference, leaving the binding and the list.
    widget->release();

    // Created at frame 0, the wrapper is still held by the list after each of five frame ends.
    for (int frame = 0; frame < 5; ++frame) {
        endScriptFrame();
        EXPECT_EQ(widget->scriptRefCount(), 1) << frame;
    }
    endScriptFrame(); // counter minus last use is 5 now
    EXPECT_EQ(widget->scriptRefCount(), 0);
    EXPECT_EQ(ScriptWrapperRegistry::recentCount(), 0u);
    EXPECT_FALSE(destroyed); // the binding still holds it until the wrapper goes

    // A wrapper that is already bound is only refreshed, not listed or retained again.
    EXPECT_EQ(CoreObject::getScriptObject(context(), widget), wrapper);
    EXPECT_EQ(ScriptWrapperRegistry::recentCount(), 0u);
    EXPECT_EQ(widget->scriptRefCount(), 0);
    // Unbinding drops the binding's reference, which is the last one, so the widget is destroyed.
    CoreObject::unbindScriptObject(widget);
    EXPECT_TRUE(destroyed);
}

TEST_F(MarshallingTest, NewHandOverRefreshesTheDeferredRelease)
{
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    CoreObject::getScriptObject(context(), widget.get());
    endScriptFrame();
    endScriptFrame();
    endScriptFrame(); // counter is 3
    // Handing the object over again at frame 3 moves lastUsedFrame to 3, which starts the release
    // wait again.
    CoreObject::getScriptObject(context(), widget.get());
    EXPECT_EQ(widget->lastUsedFrame(), 3u);
    for (int frame = 0; frame < 7; ++frame)
        endScriptFrame(); // counter 3 .. 9: released when it reaches 8
    EXPECT_EQ(widget->scriptRefCount(), 0);
}

TEST_F(MarshallingTest, FinalizedWrappersAreSettledOnTheMainThread)
{
    bool destroyed = false;
    auto* widget = new TestWidget(&destroyed);
    JSObjectRef wrapper = CoreObject::getScriptObject(context(), widget);
    widget->release();
    // Six frame ends release the recent-list hold, so only the binding keeps the widget.
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    ASSERT_EQ(widget->scriptRefCount(), 0);
    // What the collector does to an unreachable wrapper: the finalizer only queues it.
    finalizeScriptObject(wrapper);
    JSObjectSetPrivate(wrapper, nullptr);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(widget->scriptObject(), wrapper);
    // Unbinds the queued wrapper and drops the binding's reference, the last one here.
    drainFinalizedWrappers();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ScriptWrapperRegistry::boundCount(), 0u);
}

TEST_F(MarshallingTest, WrappersSurviveRealCollectionsWhileReachable)
{
    const int baseline = TestWidget::s_live;
    eval("var kept = [];");
    JSObjectRef kept = ValueRef(context(), evalValue("kept")).asObject();
    for (int i = 0; i < 2000; ++i) {
        auto* widget = new TestWidget;
        JSObjectRef wrapper = CoreObject::getScriptObject(context(), widget);
        widget->release();
        // Every tenth wrapper is kept at index i / 10, giving 200 reachable wrappers out of 2000.
        if (i % 10 == 0)
            ValueRef(context(), kept).setAt(i / 10, wrapper);
    }
    // Once the recent list lets go, only script reachability keeps a wrapper alive.
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    EXPECT_EQ(ScriptWrapperRegistry::recentCount(), 0u);
    // Unreachable wrappers may now be collected at any time; reachable ones must keep working.
    for (int round = 0; round < 5; ++round) {
        // Allocation drives the collector; the explicit collection follows.
        eval("var garbage; for (var i = 0; i < 100000; i++) garbage = { a: [i], b: 'x' + i };");
        collectGarbage();
    }
    EXPECT_TRUE(
        evalBool("kept.length === 200 && kept.every(function (w) { return w.sum3(1, 1, 1) === 3; })"));
    EXPECT_GE(TestWidget::s_live, baseline + 200);
    stop(); // every remaining binding is released with the engine
    // Back to the baseline once stop() ends the engine.
    EXPECT_EQ(TestWidget::s_live, baseline);
}

TEST_F(MarshallingTest, WrappersLetGoTogetherAtAFrameEndCanBeCollected)
{
    // A frame's end lets go of all these wrappers at once; none may stay protected by it, and
    // an object native code still holds gets a new wrapper once its old one was collected.
    const int baseline = TestWidget::s_live;
    auto held = ObjectRef<TestWidget>::adopt(new TestWidget);
    // `held` keeps a native reference, so its later wrapper must still see size 7.
    held->size = 7;
    CoreObject::getScriptObject(context(), held.get());
    for (int i = 0; i < 2000; ++i) {
        auto* widget = new TestWidget;
        CoreObject::getScriptObject(context(), widget);
        widget->release();
    }
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    EXPECT_EQ(ScriptWrapperRegistry::recentCount(), 0u);
    for (int round = 0; round < 3; ++round) {
        eval("var garbage; for (var i = 0; i < 100000; i++) garbage = { a: [i], b: 'x' + i };");
        collectGarbage();
    }
    // The collector scans the stack conservatively: a few may be kept, not most.
    EXPECT_LT(TestWidget::s_live, baseline + 1 + 1000);
    setGlobal("again", CoreObject::getScriptObject(context(), held.get()));
    // self() returning the same wrapper shows the new binding is consistent.
    EXPECT_TRUE(evalBool("again.size === 7 && again.self() === again"));
}

TEST_F(MarshallingTest, AnObjectLetGoTwiceInOneBatchKeepsEveryWrapperItsOwn)
{
    auto a = ObjectRef<TestWidget>::adopt(new TestWidget);
    auto b = ObjectRef<TestWidget>::adopt(new TestWidget);
    JSObjectRef wrapperA = CoreObject::getScriptObject(context(), a.get());
    JSObjectRef wrapperB = CoreObject::getScriptObject(context(), b.get());
    setGlobal("a", wrapperA);
    setGlobal("b", wrapperB);
    // A script retain on each keeps the objects bound after the recent list lets go.
    a->scriptRetain();
    b->scriptRetain();
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    {
        // Releases, retains and releases `a` within one batch, and releases `b` once.
        ScriptWrapperRegistry::WeakRefBatch batch;
        a->scriptRelease();
        a->scriptRetain();
        a->scriptRelease();
        b->scriptRelease();
    }
    collectGarbage();
    // Each object is still bound to its own (reachable) wrapper.
    EXPECT_EQ(ScriptWrapperRegistry::liveScriptObject(a.get()), wrapperA);
    EXPECT_EQ(ScriptWrapperRegistry::liveScriptObject(b.get()), wrapperB);
    EXPECT_TRUE(evalBool("a.self() === a && b.self() === b"));
}

TEST_F(MarshallingTest, DeadWrappersAreNeverHandedBack)
{
    // The collector finds unreachable wrappers dead long before it sweeps them (and runs their
    // finalizers). Objects that native code still holds and hands out again in that window must
    // get a fresh wrapper, never the dead one.
    std::vector<ObjectRef<TestWidget>> widgets;
    for (int i = 0; i < 2000; ++i) {
        widgets.push_back(ObjectRef<TestWidget>::adopt(new TestWidget));
        // Each widget's size is its index, so a handed-back wrapper can be matched to its slot.
        widgets.back()->size = i;
        CoreObject::getScriptObject(context(), widgets.back().get());
    }
    eval("var back = new Array(2000);");
    JSObjectRef back = ValueRef(context(), evalValue("back")).asObject();
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    // No explicit collection here: these allocations let the collector run on its own.
    for (int round = 0; round < 5; ++round) {
        eval("var garbage; for (var i = 0; i < 100000; i++) garbage = { a: [i], b: 'x' + i };");
    }
    // No script runs between the last collection and the hand-back.
    drainFinalizedWrappers();
    // Only objects whose wrapper is still bound are handed back: that allocates no wrapper, so
    // nothing sweeps their (possibly dead) wrappers before they reach the script.
    std::vector<int> handedBack;
    for (int i = 0; i < 2000; ++i) {
        // Drawn only from objects whose wrapper the drain left bound.
        if (widgets[i]->scriptObject())
            handedBack.push_back(i);
    }
    ASSERT_FALSE(handedBack.empty());
    for (int i : handedBack)
        ValueRef(context(), back).setAt(i, CoreObject::getScriptObject(context(), widgets[i].get()));
    // New wrappers make the collector sweep the old ones and reuse their cells.
    std::vector<ObjectRef<TestWidget>> more;
    // Size -1 marks these, so a reused cell reached through `back` would fail the size check.
    for (int i = 0; i < 3000; ++i) {
        more.push_back(ObjectRef<TestWidget>::adopt(new TestWidget));
        more.back()->size = -1;
        CoreObject::getScriptObject(context(), more.back().get());
    }
    eval("var garbage; for (var i = 0; i < 100000; i++) garbage = { a: [i] };");
    drainFinalizedWrappers();
    // A slot counts as ok only if its size equals its index and self() returns the same wrapper.
    eval("var handed = 0, ok = 0; for (var i = 0; i < back.length; i++) if (back[i] !== undefined) {"
         "    handed++; if (back[i].size === i && back[i].self() === back[i]) ok++; }");
    EXPECT_EQ(evalNumber("handed"), handedBack.size());
    EXPECT_EQ(evalNumber("ok"), handedBack.size());
    for (int i : handedBack)
        EXPECT_NE(widgets[i]->scriptObject(), nullptr);
}

TEST_F(MarshallingTest, ScriptRetainKeepsANewWrapperBeyondTheRecentList)
{
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    widget->scriptRetain();
    setGlobal("kept", CoreObject::getScriptObject(context(), widget.get()));
    // 2 is the explicit retain plus the recent list's hold; after the frames only the retain
    // remains.
    EXPECT_EQ(widget->scriptRefCount(), 2);
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    EXPECT_EQ(widget->scriptRefCount(), 1);
    collectGarbage();
    EXPECT_TRUE(evalBool("kept.sum3(1, 1, 1) === 3"));
    // Balances the retain made before the hand-over.
    widget->scriptRelease();
}

TEST_F(MarshallingTest, HandlesKeepIdentityAndDieWithTheirLastHolder)
{
    JSValueRef object = evalValue("var plain = { v: 1 }; plain");
    CoreObject* a = CoreObject::fromScript(context(), object);
    CoreObject* b = CoreObject::fromScript(context(), object);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Both lookups return one handle and add a reference each, so two releases end it and
    // unregister it.
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_EQ(findScriptHandle(const_cast<JSObjectRef>(object)), a);
    a->release();
    b->release();
    EXPECT_EQ(findScriptHandle(const_cast<JSObjectRef>(object)), nullptr);
    // Numbers and null give no handle.
    EXPECT_EQ(CoreObject::fromScript(context(), evalValue("5")), nullptr);
    EXPECT_EQ(CoreObject::fromScript(context(), evalValue("null")), nullptr);

    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    setGlobal("w", CoreObject::getScriptObject(context(), widget.get()));
    // A wrapper gives back its native object. The returned reference is adopted, so it is released
    // when the test ends.
    auto fromWrapper = ObjectRef<CoreObject>::adopt(CoreObject::fromScript(context(), evalValue("w")));
    EXPECT_EQ(fromWrapper.get(), widget.get());
    // A wrapper is not a function, so no function handle is made.
    EXPECT_EQ(ScriptFunctionHandle::fromScript(context(), evalValue("w")), nullptr);
}

TEST_F(MarshallingTest, FunctionHandlesCallWithThisAndReportExceptions)
{
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    auto function = ObjectRef<ScriptFunctionHandle>::adopt(ScriptFunctionHandle::fromScript(context(),
        evalValue("(function (a, b) { return [this === globalThis ? 'global' : this.sum3(a, b, 0)]; })")));
    ASSERT_TRUE(function);
    // Nine slots with two set. The first call passes 2 arguments with the widget as `this`, giving
    // [7], which reads as "7".
    ScriptValue args[9] = { ScriptValue::fromNumber(2), ScriptValue::fromNumber(5) };
    ScriptValue withThis = function->call(ScriptValue::String, widget.get(), 2, args);
    EXPECT_EQ(withThis.toString(), "7");
    // A null `this` makes the function see globalThis.
    ScriptValue withGlobal = function->call(ScriptValue::String, nullptr, 9, args); // more than 8 arguments
    EXPECT_EQ(withGlobal.toString(), "global");

    auto thrower = ObjectRef<ScriptFunctionHandle>::adopt(ScriptFunctionHandle::fromScript(
        context(), evalValue("(function () { throw new Error('inside'); })")));
    // The thrown error gives a zero Number and a host report "@onJSError" that carries the
    // message.
    ScriptValue result = thrower->call(ScriptValue::Number, nullptr, 0, nullptr);
    EXPECT_EQ(result.type(), ScriptValue::Number);
    EXPECT_EQ(result.payload.number, 0);
    ASSERT_FALSE(hostReports.empty());
    EXPECT_EQ(hostReports.back().first, "@onJSError");
    EXPECT_NE(hostReports.back().second.find("Error: inside"), std::string::npos);
}

TEST_F(MarshallingTest, ReleaseAllMakesLaterCallsReturnUndefined)
{
    auto function = ObjectRef<ScriptFunctionHandle>::adopt(
        ScriptFunctionHandle::fromScript(context(), evalValue("(function () { return 42; })")));
    EXPECT_EQ(function->call(ScriptValue::Number, nullptr, 0, nullptr).payload.number, 42);
    // Releasing every handle drops the script object, so later calls return Undefined.
    ScriptHandle::releaseAll();
    EXPECT_EQ(function->scriptObject(), nullptr);
    EXPECT_EQ(function->call(ScriptValue::Number, nullptr, 0, nullptr).type(), ScriptValue::Undefined);
}

TEST_F(MarshallingTest, CallScriptMethodNeedsAWrapperAndAFunction)
{
    auto widget = ObjectRef<TestWidget>::adopt(new TestWidget);
    // The widget has no wrapper yet, so the call returns Undefined.
    EXPECT_EQ(CoreObject::callScriptMethod(widget.get(), ScriptValue::Number, "sum3", 0, nullptr).type(),
        ScriptValue::Undefined);
    setGlobal("w", CoreObject::getScriptObject(context(), widget.get()));
    eval("w.onSuccess = function (v) { this.got = v; return v * 2; }; w.notFunction = 3;");
    ScriptValue arg = ScriptValue::fromNumber(21);
    // NameOnSuccess calls w.onSuccess: 21 is stored in w.got and 42 is returned.
    EXPECT_EQ(CoreObject::callScriptMethodByIndex(widget.get(), ScriptValue::Number, NameOnSuccess, 1, &arg)
                  .payload.number,
        42);
    EXPECT_EQ(evalNumber("w.got"), 21);
    // A property that is not a function gives Undefined.
    EXPECT_EQ(CoreObject::callScriptMethod(widget.get(), ScriptValue::Number, "notFunction", 1, &arg).type(),
        ScriptValue::Undefined);
    // A null char pointer reaches the script as null.
    widget->invokeByIndex(NameOnSuccess, static_cast<const char*>(nullptr));
    EXPECT_TRUE(evalBool("w.got === null"));
    widget->invokeByIndex(NameOnSuccess, true);
    EXPECT_TRUE(evalBool("w.got === true"));
    widget->invoke("onSuccess", std::string("text"));
    EXPECT_EQ(evalText("w.got"), "text");
    eval("w.pair = function (a, b) { this.got = [a, b].join(); };");
    widget->invoke("pair", 3, "x");
    EXPECT_EQ(evalText("w.got"), "3,x");
    // onSuccess takes one parameter, so only "a" is stored.
    widget->invokeByIndex(NameOnSuccess, std::string("a"), std::string("b"));
    EXPECT_EQ(evalText("w.got"), "a");
}

} // namespace
} // namespace vesko
