// Cost of the binding layer against a hand-written JavaScriptCore callback doing the same work:
// a script calls a native method taking three numbers 10 million times. Both methods check that
// `this` is an object of their class, read three numbers and return their sum.
//
// Target: the binding layer costs at most 1.2x the hand-written callback (counter "ratio" of
// BM_Sum3Ratio).

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace {

using namespace vesko;

// The function expression is evaluated once in Fixture; each call runs o.sum3(i, 2, 3) 10,000,000
// times and returns the running sum, so the result is used and the count matches the items each
// bench reports.
constexpr const char* kLoop
    = "(function (o) { var s = 0; for (var i = 0; i < 10000000; i++) s += o.sum3(i, 2, 3); "
      "return s; })";

// ---- Our binding layer ----

JSClassRef benchClass();

class BenchObject : public CoreObject {
public:
    // Wraps this object in a script object of benchClass, which is the class bindingSum3 checks
    // `this` against.
    void createScriptObject(JSContextRef context) override { makeScriptWrapper(context, benchClass(), this); }
};

JSValueRef bindingSum3(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // Any `this` that is not a BenchObject of this class gets noValue() instead of a sum.
    if (!nativeThis<BenchObject>(context, thisObject, benchClass()))
        return noValue();
    return resultNumber(context,
        argNumber(context, argc, argv, 0) + argNumber(context, argc, argv, 1)
            + argNumber(context, argc, argv, 2));
}

// The entry of null pointers ends the table, as JavaScriptCore reads staticFunctions up to it.
const JSStaticFunction kBindingFunctions[] = {
    { "sum3", bindingSum3, kJSPropertyAttributeNone },
    { nullptr, nullptr, 0 },
};

JSClassRef benchClass()
{
    static const ScriptClassInfo info { "BenchObject", nullptr, nullptr, kBindingFunctions, nullptr };
    return defineScriptClass(info);
}

// ---- Hand-written callback ----

struct HandWritten {
    int tag = 0;
};

JSClassRef handWrittenClass();

// The same work written straight against the JavaScriptCore C API, with no helper between the
// script and the arithmetic.
JSValueRef handWrittenSum3(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // Rejects objects of other classes and objects of this class that have no private pointer.
    if (!JSValueIsObjectOfClass(context, thisObject, handWrittenClass()) || !JSObjectGetPrivate(thisObject))
        return nullptr;
    double sum = 0;
    // Reads at most three arguments; if fewer are passed, the missing ones add nothing.
    for (size_t i = 0; i < 3 && i < argc; ++i) {
        double d = JSValueToNumber(context, argv[i], nullptr);
        // d == d is false only for NaN, so a NaN argument counts as 0: sum3("x", 2, 3) returns 5.
        sum += d == d ? d : 0;
    }
    return JSValueMakeNumber(context, sum);
}

const JSStaticFunction kHandWrittenFunctions[] = {
    { "sum3", handWrittenSum3, kJSPropertyAttributeNone },
    { nullptr, nullptr, 0 },
};

JSClassRef handWrittenClass()
{
    // The class is created on the first call only, and the same reference is returned after that.
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "HandWritten";
        definition.staticFunctions = kHandWrittenFunctions;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// ---- Harness ----

struct Fixture {
    Fixture()
        : engine(ScriptEngineHost {})
    {
        engine.init();
        context = engine.context();
        ScriptString code(kLoop);
        // The script evaluates to a function object, so the value can be used as a JSObjectRef;
        // protecting it keeps it alive between runs.
        loop = const_cast<JSObjectRef>(JSEvaluateScript(context, code, nullptr, nullptr, 1, nullptr));
        JSValueProtect(context, loop);
        object = ObjectRef<BenchObject>::adopt(new BenchObject);
        bindingObject = CoreObject::getScriptObject(context, object.get());
        // The private pointer is the address of the handWritten member, so it is never null while
        // the fixture lives.
        handWrittenObject = JSObjectMake(context, handWrittenClass(), &handWritten);
        JSValueProtect(context, handWrittenObject);
    }
    // Both protected values are released and the BenchObject is dropped before the engine is
    // destroyed.
    ~Fixture()
    {
        JSValueUnprotect(context, loop);
        JSValueUnprotect(context, handWrittenObject);
        object = nullptr;
        engine.destroy();
    }

    double run(JSObjectRef target)
    {
        JSValueRef arg = target;
        JSValueRef result = JSObjectCallAsFunction(context, loop, nullptr, 1, &arg, nullptr);
        // The loop's sum comes back as a number, which the benches pass to DoNotOptimize.
        return ValueRef(context, result).toNumber();
    }

    ScriptEngine engine;
    JSGlobalContextRef context;
    JSObjectRef loop;
    ObjectRef<BenchObject> object;
    JSObjectRef bindingObject;
    HandWritten handWritten;
    JSObjectRef handWrittenObject;
};

void BM_Sum3Binding(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.run(fixture.bindingObject));
    state.SetItemsProcessed(state.iterations() * 10000000);
}

void BM_Sum3HandWritten(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.run(fixture.handWrittenObject));
    state.SetItemsProcessed(state.iterations() * 10000000);
}

// Both in alternation in one engine, so that both see the same warm-up and machine state.
void BM_Sum3Ratio(benchmark::State& state)
{
    Fixture fixture;
    using Clock = std::chrono::steady_clock;
    double binding = 0, handWritten = 0;
    // Each iteration times the hand-written run first and then the binding run, back to back in
    // the same engine.
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(fixture.run(fixture.handWrittenObject));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(fixture.run(fixture.bindingObject));
        auto t2 = Clock::now();
        handWritten += std::chrono::duration<double>(t1 - t0).count();
        binding += std::chrono::duration<double>(t2 - t1).count();
    }
    // Seconds divided by iterations and by 1e7 calls, then converted to nanoseconds: 0.5 s over 5
    // iterations gives 0.5 / 5 / 1e7 * 1e9 = 10 ns.
    state.counters["binding_ns_per_call"] = binding / state.iterations() / 1e7 * 1e9;
    state.counters["handwritten_ns_per_call"] = handWritten / state.iterations() / 1e7 * 1e9;
    // Above 1 the binding layer is slower; the target is at most 1.2.
    state.counters["ratio"] = binding / handWritten;
}

BENCHMARK(BM_Sum3Binding)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sum3HandWritten)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sum3Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
