/*
 * Turns native callbacks into guarded ones. Each distinct callback is stored in a numbered slot of
 * a per-kind pool and replaced by a trampoline for that slot, built at compile time. The
 * trampoline looks up the original, runs it with the thread's guard depth raised, and catches the
 * ScriptReadAbort that scriptReadThrew throws. The abort carries a retained global context and a
 * protected exception, which the trampoline writes to the engine's exception out-parameter before
 * dropping both. The pools, the shared mutex and the copied static tables are allocated once and
 * never freed.
 */
#include "rt2/script/ScriptCallGuard.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rt2/core/Log.h"

namespace vesko {

namespace {

// Counts nested guarded calls on this thread; scriptReadThrew throws only while it is above zero.
thread_local int t_guardDepth = 0;

// Thrown by scriptReadThrew inside a guard and caught by that guard only. The exception value
// is protected while it travels: the collector does not scan the unwinder's memory.
struct ScriptReadAbort {
    JSGlobalContextRef context;
    JSValueRef exception;
};

class GuardScope {
public:
    // Raises the depth for the callback's duration. The destructor also runs while an abort
    // unwinds, so the depth drops back even when the callback ends by exception.
    GuardScope() { ++t_guardDepth; }
    ~GuardScope() { --t_guardDepth; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
};

// Hands the exception of `abort` to the engine through `exception`.
void deliver(const ScriptReadAbort& abort, JSValueRef* exception)
{
    // A null out-parameter discards the exception; the retain and protect taken in scriptReadThrew
    // are dropped either way.
    if (exception)
        *exception = abort.exception;
    JSValueUnprotect(abort.context, abort.exception);
    JSGlobalContextRelease(abort.context);
}

// ---- The guarded callbacks ----
//
// A callback has no data of its own, so each guarded callback is one instance of a template
// indexed into a table of the callbacks it guards: `kSlots` instances of each kind, handed out
// in order.

constexpr size_t kFunctionSlots = 4096;
constexpr size_t kConstructorSlots = 256;
constexpr size_t kSetterSlots = 1024;
constexpr size_t kGetterSlots = 2048;

// originals[slot] is the callback that a trampoline slot runs; guarded maps both originals and
// trampolines to their trampoline; used is the next free slot.
template <typename Callback, size_t Slots> struct Pool {
    std::array<Callback, Slots> originals {};
    std::unordered_map<Callback, Callback> guarded;
    size_t used { 0 };
};

std::mutex& poolMutex()
{
    // Allocated and never deleted, so it stays usable by callbacks that run during static
    // destruction at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

Pool<JSObjectCallAsFunctionCallback, kFunctionSlots>& functionPool()
{
    static auto* pool = new Pool<JSObjectCallAsFunctionCallback, kFunctionSlots>;
    return *pool;
}
Pool<JSObjectCallAsConstructorCallback, kConstructorSlots>& constructorPool()
{
    static auto* pool = new Pool<JSObjectCallAsConstructorCallback, kConstructorSlots>;
    return *pool;
}
Pool<JSObjectSetPropertyCallback, kSetterSlots>& setterPool()
{
    static auto* pool = new Pool<JSObjectSetPropertyCallback, kSetterSlots>;
    return *pool;
}
Pool<JSObjectGetPropertyCallback, kGetterSlots>& getterPool()
{
    static auto* pool = new Pool<JSObjectGetPropertyCallback, kGetterSlots>;
    return *pool;
}

template <size_t N>
JSValueRef guardedFunctionSlot(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
    size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    GuardScope scope;
    try {
        // Slot N reads only its own entry, which guard filled before it handed out this
        // trampoline.
        return functionPool().originals[N](context, function, thisObject, argc, argv, exception);
    } catch (const ScriptReadAbort& abort) {
        deliver(abort, exception);
        return nullptr;
    }
}

template <size_t N>
JSObjectRef guardedConstructorSlot(JSContextRef context, JSObjectRef constructor, size_t argc,
    const JSValueRef argv[], JSValueRef* exception)
{
    GuardScope scope;
    try {
        return constructorPool().originals[N](context, constructor, argc, argv, exception);
    } catch (const ScriptReadAbort& abort) {
        deliver(abort, exception);
        return nullptr;
    }
}

template <size_t N>
bool guardedSetterSlot(
    JSContextRef context, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception)
{
    GuardScope scope;
    try {
        return setterPool().originals[N](context, object, name, value, exception);
    } catch (const ScriptReadAbort& abort) {
        deliver(abort, exception);
        // True tells the engine the set was handled, so it does not go on to store the value
        // itself; the exception is reported alongside.
        return true;
    }
}

template <size_t N>
JSValueRef guardedGetterSlot(
    JSContextRef context, JSObjectRef object, JSStringRef name, JSValueRef* exception)
{
    GuardScope scope;
    try {
        return getterPool().originals[N](context, object, name, exception);
    } catch (const ScriptReadAbort& abort) {
        deliver(abort, exception);
        return nullptr;
    }
}

// Expands to one trampoline instantiation per index, so each slot's address is known at compile
// time; for example, kFunctionTrampolines[3] is &guardedFunctionSlot<3>.
template <size_t... N>
constexpr std::array<JSObjectCallAsFunctionCallback, sizeof...(N)> functionSlots(std::index_sequence<N...>)
{
    return { &guardedFunctionSlot<N>... };
}
template <size_t... N>
constexpr std::array<JSObjectCallAsConstructorCallback, sizeof...(N)> constructorSlots(
    std::index_sequence<N...>)
{
    return { &guardedConstructorSlot<N>... };
}
template <size_t... N>
constexpr std::array<JSObjectSetPropertyCallback, sizeof...(N)> setterSlots(std::index_sequence<N...>)
{
    return { &guardedSetterSlot<N>... };
}
template <size_t... N>
constexpr std::array<JSObjectGetPropertyCallback, sizeof...(N)> getterSlots(std::index_sequence<N...>)
{
    return { &guardedGetterSlot<N>... };
}

constexpr auto kFunctionTrampolines = functionSlots(std::make_index_sequence<kFunctionSlots> {});
constexpr auto kConstructorTrampolines = constructorSlots(std::make_index_sequence<kConstructorSlots> {});
constexpr auto kSetterTrampolines = setterSlots(std::make_index_sequence<kSetterSlots> {});
constexpr auto kGetterTrampolines = getterSlots(std::make_index_sequence<kGetterSlots> {});

template <typename Callback, size_t Slots>
Callback guard(Pool<Callback, Slots>& pool, const std::array<Callback, Slots>& trampolines, Callback callback,
    const char* kind)
{
    // Null stays null and takes no slot.
    if (!callback)
        return nullptr;
    std::lock_guard lock(poolMutex());
    // Holds the guarded callbacks too, each as its own guarded form.
    auto found = pool.guarded.find(callback);
    if (found != pool.guarded.end())
        return found->second;
    // Registering past the last slot logs and aborts the process, since no trampoline is left to
    // hand out.
    if (pool.used == Slots) {
        logPrint(LOG_ERROR, "script call guard: more than %zu %s callbacks", Slots, kind);
        std::abort();
    }
    // Example: the first function callback takes slot 0. Guarding it again, or guarding
    // trampolines[0] itself, returns trampolines[0] without using a new slot.
    const size_t slot = pool.used++;
    pool.originals[slot] = callback;
    pool.guarded.emplace(callback, trampolines[slot]);
    pool.guarded.emplace(trampolines[slot], trampolines[slot]);
    return trampolines[slot];
}

} // namespace

JSObjectCallAsFunctionCallback guardedFunction(JSObjectCallAsFunctionCallback callback)
{
    return guard(functionPool(), kFunctionTrampolines, callback, "function");
}

JSObjectCallAsConstructorCallback guardedConstructor(JSObjectCallAsConstructorCallback callback)
{
    return guard(constructorPool(), kConstructorTrampolines, callback, "constructor");
}

JSObjectSetPropertyCallback guardedSetter(JSObjectSetPropertyCallback callback)
{
    return guard(setterPool(), kSetterTrampolines, callback, "setter");
}

JSObjectGetPropertyCallback guardedGetter(JSObjectGetPropertyCallback callback)
{
    return guard(getterPool(), kGetterTrampolines, callback, "getter");
}

const JSStaticFunction* guardedStaticFunctions(const JSStaticFunction* table)
{
    if (!table)
        return nullptr;
    std::vector<JSStaticFunction> copy;
    // Copies up to the entry with a null name. Names are copied as pointers, so the caller's
    // strings must outlive the copy.
    for (const JSStaticFunction* entry = table; entry->name; ++entry)
        copy.push_back({ entry->name, guardedFunction(entry->callAsFunction), entry->attributes });
    // The terminator is added back so the copy ends the way the engine expects.
    copy.push_back({ nullptr, nullptr, 0 });
    // Kept for the process, like the tables they copy.
    static auto* tables = new std::deque<std::vector<JSStaticFunction>>;
    std::lock_guard lock(poolMutex());
    // A deque keeps earlier elements in place on emplace_back, so data() pointers already handed
    // out stay valid.
    return tables->emplace_back(std::move(copy)).data();
}

const JSStaticValue* guardedStaticValues(const JSStaticValue* table)
{
    if (!table)
        return nullptr;
    std::vector<JSStaticValue> copy;
    // Getter and setter are guarded separately, and a read-only entry keeps its null setter.
    for (const JSStaticValue* entry = table; entry->name; ++entry)
        copy.push_back({ entry->name, guardedGetter(entry->getProperty), guardedSetter(entry->setProperty),
            entry->attributes });
    copy.push_back({ nullptr, nullptr, nullptr, 0 });
    static auto* tables = new std::deque<std::vector<JSStaticValue>>;
    std::lock_guard lock(poolMutex());
    return tables->emplace_back(std::move(copy)).data();
}

JSObjectRef makeGuardedFunction(
    JSContextRef context, JSStringRef name, JSObjectCallAsFunctionCallback callback)
{
    return JSObjectMakeFunctionWithCallback(context, name, guardedFunction(callback));
}

bool insideGuardedCall()
{
    return t_guardDepth > 0;
}

void scriptReadThrew(JSContextRef context, JSValueRef exception)
{
    // Outside any guard, or with no exception, it returns, so the reader uses its default.
    if (t_guardDepth <= 0 || !exception)
        return;
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    // The global context is retained and the exception protected before the throw; deliver
    // releases both once the guard catches the abort.
    JSGlobalContextRetain(global);
    JSValueProtect(global, exception);
    throw ScriptReadAbort { global, exception };
}

} // namespace vesko
