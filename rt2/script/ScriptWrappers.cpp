#include "rt2/script/ScriptWrappers.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

struct BoundSet {
    BoundSet() { objects.max_load_factor(1.0f); }
    std::unordered_set<CoreObject*> objects;
};

BoundSet& boundSet()
{
    static BoundSet* set = new BoundSet; // lives for the process; objects may outlive static teardown
    return *set;
}

std::vector<CoreObject*>& recentList()
{
    static auto* list = new std::vector<CoreObject*>;
    return *list;
}

uint32_t g_presentedFrame = 0;

struct FinalizedEntry {
    CoreObject* object;
    JSObjectRef wrapper;
};

std::mutex g_finalizedMutex;
std::vector<FinalizedEntry> g_finalized;
std::atomic<bool> g_finalizedPending { false };

// The engine's WeakRef constructor and its deref function, taken from the global object before
// any game script runs.
struct WeakRefSupport {
    JSGlobalContextRef context { nullptr };
    JSObjectRef constructor { nullptr };
    JSObjectRef deref { nullptr };
    // Makes the weak references of many wrappers in one engine call: entering the engine costs
    // more than the reference itself.
    JSObjectRef makeMany { nullptr };
};
WeakRefSupport g_weak;

// A wrapper let go while weak references are batched: it stays protected, and its native object
// referenced, until the batch is flushed.
struct PendingWeak {
    CoreObject* object;
    JSObjectRef wrapper;
    JSGlobalContextRef context;
};
std::vector<PendingWeak> g_pendingWeak;
int g_weakBatchDepth = 0;

// Set while getScriptObject makes a wrapper that it protects right away.
bool g_freshBind = false;

std::atomic<uint64_t> g_wrapperEpoch { 0 };

// A wrapper is about to lose its native object or its life.
void advanceWrapperEpoch()
{
    g_wrapperEpoch.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// ---- Liveness of unprotected wrappers ----

void ScriptWrapperRegistry::attachContext(JSGlobalContextRef context)
{
    detachContext();
    ValueRef global(context, JSContextGetGlobalObject(context));
    JSObjectRef constructor = ValueRef(context, global.get("WeakRef")).asObject();
    if (!constructor)
        return;
    JSObjectRef prototype = ValueRef(context, ValueRef(context, constructor).get("prototype")).asObject();
    JSObjectRef deref
        = prototype ? ValueRef(context, ValueRef(context, prototype).get("deref")).asObject() : nullptr;
    if (!deref || !JSObjectIsFunction(context, deref))
        return;
    JSStringRef names[2] = { JSStringCreateWithUTF8CString("W"), JSStringCreateWithUTF8CString("a") };
    JSStringRef body
        = JSStringCreateWithUTF8CString("for (var i = 0; i < a.length; ++i) a[i] = new W(a[i]);");
    JSObjectRef makeMany = JSObjectMakeFunction(context, nullptr, 2, names, body, nullptr, 1, nullptr);
    JSStringRelease(body);
    JSStringRelease(names[0]);
    JSStringRelease(names[1]);
    JSValueProtect(context, constructor);
    JSValueProtect(context, deref);
    if (makeMany)
        JSValueProtect(context, makeMany);
    g_weak = { context, constructor, deref, makeMany };
}

void ScriptWrapperRegistry::detachContext()
{
    flushWeakRefs();
    if (!g_weak.context)
        return;
    JSValueUnprotect(g_weak.context, g_weak.constructor);
    JSValueUnprotect(g_weak.context, g_weak.deref);
    if (g_weak.makeMany)
        JSValueUnprotect(g_weak.context, g_weak.makeMany);
    g_weak = {};
}

ScriptWrapperRegistry::WeakRefBatch::WeakRefBatch()
{
    ++g_weakBatchDepth;
}

ScriptWrapperRegistry::WeakRefBatch::~WeakRefBatch()
{
    if (--g_weakBatchDepth == 0)
        flushWeakRefs();
}

void ScriptWrapperRegistry::flushWeakRefs()
{
    if (g_pendingWeak.empty())
        return;
    std::vector<PendingWeak> pending;
    pending.swap(g_pendingWeak);
    // Only a wrapper still bound, to the same object, in the weak machinery's context and with no
    // script holder gets a weak reference; the others only lose the batch's protection.
    // (An object let go twice in one batch is listed twice; only its first entry is used.)
    constexpr size_t kNoTarget = SIZE_MAX;
    std::vector<JSValueRef> targets;
    std::vector<size_t> targetOf(pending.size(), kNoTarget);
    targets.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingWeak& entry = pending[i];
        CoreObject* object = entry.object;
        if (object->m_scriptObject == entry.wrapper && object->m_scriptRefCount == 0 && !object->m_wrapperRef
            && g_weak.context && entry.context == g_weak.context) {
            targetOf[i] = targets.size();
            targets.push_back(entry.wrapper);
        }
    }
    JSObjectRef refs = nullptr;
    if (!targets.empty() && g_weak.makeMany) {
        JSValueRef exception = nullptr;
        JSObjectRef array = JSObjectMakeArray(g_weak.context, targets.size(), targets.data(), &exception);
        if (array && !exception) {
            JSValueProtect(g_weak.context, array);
            JSValueRef args[2] = { g_weak.constructor, array };
            JSObjectCallAsFunction(g_weak.context, g_weak.makeMany, nullptr, 2, args, &exception);
            if (exception)
                JSValueUnprotect(g_weak.context, array);
            else
                refs = array;
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingWeak& entry = pending[i];
        CoreObject* object = entry.object;
        // The weak reference made for this very entry, to this very wrapper, or none.
        if (targetOf[i] != kNoTarget && object->m_scriptObject == entry.wrapper && !object->m_wrapperRef) {
            if (refs) {
                JSValueRef ref = JSObjectGetPropertyAtIndex(
                    g_weak.context, refs, static_cast<unsigned>(targetOf[i]), nullptr);
                if (JSValueIsObject(g_weak.context, ref)) {
                    JSValueProtect(g_weak.context, ref);
                    object->m_wrapperRef = const_cast<JSObjectRef>(ref);
                }
            } else {
                makeWeakRef(object);
            }
        }
        JSValueUnprotect(entry.context, entry.wrapper);
    }
    if (refs)
        JSValueUnprotect(g_weak.context, refs);
    // Released last: a release may destroy an object, and with it other wrappers.
    for (const PendingWeak& entry : pending)
        entry.object->release();
}

void ScriptWrapperRegistry::makeWeakRef(CoreObject* object)
{
    if (object->m_wrapperRef || !g_weak.context || object->m_scriptContext != g_weak.context)
        return;
    JSValueRef target = object->m_scriptObject;
    JSValueRef exception = nullptr;
    JSObjectRef ref = JSObjectCallAsConstructor(g_weak.context, g_weak.constructor, 1, &target, &exception);
    if (!ref || exception)
        return;
    JSValueProtect(g_weak.context, ref);
    object->m_wrapperRef = ref;
}

void ScriptWrapperRegistry::dropWeakRef(CoreObject* object)
{
    if (!object->m_wrapperRef)
        return;
    JSValueUnprotect(
        object->m_scriptContext ? object->m_scriptContext : g_weak.context, object->m_wrapperRef);
    object->m_wrapperRef = nullptr;
}

bool ScriptWrapperRegistry::wrapperAlive(CoreObject* object)
{
    if (!object->m_wrapperRef || !g_weak.context)
        return true; // protected all along, or just made
    JSValueRef exception = nullptr;
    JSValueRef target
        = JSObjectCallAsFunction(g_weak.context, g_weak.deref, object->m_wrapperRef, 0, nullptr, &exception);
    return !exception && target == static_cast<JSValueRef>(object->m_scriptObject);
}

bool ScriptWrapperRegistry::settleIfDead(CoreObject* object)
{
    if (!object->m_scriptObject || wrapperAlive(object))
        return false;
    // Found dead by the last collection but not swept yet: cut the tie now, and clear the
    // private link so that its finalizer, whenever it runs, has nothing to report.
    advanceWrapperEpoch();
    JSObjectSetPrivate(object->m_scriptObject, nullptr);
    {
        std::lock_guard<std::mutex> lock(g_finalizedMutex);
        std::erase_if(g_finalized, [&](const FinalizedEntry& e) { return e.object == object; });
    }
    forgetBinding(object);
    return true;
}

// ---- Recent-wrapper list ----

namespace {
constexpr uint32_t kNotRecent = UINT32_MAX;
}

JSObjectRef ScriptWrapperRegistry::getScriptObject(JSContextRef context, CoreObject* object)
{
    if (!object)
        return nullptr;
    ObjectRef<CoreObject> hold(object);
    drainFinalized();
    if (object->m_scriptObject && object->m_scriptRefCount == 0)
        settleIfDead(object);
    if (!object->m_scriptObject) {
        g_freshBind = true;
        object->createScriptObject(context);
        g_freshBind = false;
        if (object->m_scriptObject && object->m_recentIndex == kNotRecent) {
            object->scriptRetain();
            auto& list = recentList();
            object->m_recentIndex = static_cast<uint32_t>(list.size());
            list.push_back(object);
        }
    }
    object->m_lastUsedFrame = g_presentedFrame;
    return object->m_scriptObject;
}

JSObjectRef ScriptWrapperRegistry::liveScriptObject(CoreObject* object)
{
    drainFinalized();
    if (object->m_scriptObject && object->m_scriptRefCount == 0)
        settleIfDead(object);
    return object->m_scriptObject;
}

// Takes `object` off the recent list (moving the last entry into its place); returns whether it
// was there.
bool ScriptWrapperRegistry::takeOffRecentList(CoreObject* object)
{
    const uint32_t index = object->m_recentIndex;
    if (index == kNotRecent)
        return false;
    auto& list = recentList();
    if (index < list.size() && list[index] == object) {
        CoreObject* last = list.back();
        list[index] = last;
        list.pop_back();
        if (last != object)
            last->m_recentIndex = index;
    }
    object->m_recentIndex = kNotRecent;
    return true;
}

void ScriptWrapperRegistry::endScriptFrame()
{
    auto& list = recentList();
    if (!list.empty()) {
        std::vector<CoreObject*> expired;
        size_t kept = 0;
        for (CoreObject* object : list) {
            if (g_presentedFrame - object->m_lastUsedFrame > 4) {
                object->m_recentIndex = kNotRecent;
                expired.push_back(object);
            } else {
                object->m_recentIndex = static_cast<uint32_t>(kept);
                list[kept++] = object;
            }
        }
        list.resize(kept);
        // Released only after the list is consistent again: a release may destroy the object.
        WeakRefBatch batch;
        for (CoreObject* object : expired)
            object->scriptRelease();
    }
    ++g_presentedFrame;
}

void ScriptWrapperRegistry::releaseRecentWrappers()
{
    std::vector<CoreObject*> list;
    list.swap(recentList());
    for (CoreObject* object : list)
        object->m_recentIndex = kNotRecent;
    WeakRefBatch batch;
    for (CoreObject* object : list)
        object->scriptRelease();
}

void ScriptWrapperRegistry::resetPresentedFrame()
{
    g_presentedFrame = 0;
}
uint32_t ScriptWrapperRegistry::presentedFrame()
{
    return g_presentedFrame;
}
size_t ScriptWrapperRegistry::recentCount()
{
    return recentList().size();
}
size_t ScriptWrapperRegistry::boundCount()
{
    return boundSet().objects.size();
}

// ---- Binding ----

void ScriptWrapperRegistry::bind(JSContextRef context, CoreObject* object, JSObjectRef scriptObject)
{
    if (!object || !scriptObject)
        return;
    object->setScriptObject(JSContextGetGlobalContext(context), scriptObject);
    object->retain();
    if (object->m_scriptRefCount > 0)
        JSValueProtect(object->m_scriptContext, scriptObject);
    else if (!g_freshBind)
        makeWeakRef(object);
    boundSet().objects.insert(object);
}

void ScriptWrapperRegistry::forgetBinding(CoreObject* object)
{
    dropWeakRef(object);
    object->clearScriptObject();
    ObjectRef<CoreObject> hold
        = boundSet().objects.erase(object) ? ObjectRef<CoreObject>::adopt(object) : ObjectRef<CoreObject>();
    if (takeOffRecentList(object))
        object->scriptRelease();
}

void ScriptWrapperRegistry::unbind(CoreObject* object)
{
    if (!object)
        return;
    // The queue may hold this object's wrapper; settle it first (which may unbind it already).
    ObjectRef<CoreObject> hold(object);
    drainFinalized();
    JSObjectRef wrapper = object->m_scriptObject;
    if (!wrapper)
        return;
    advanceWrapperEpoch();
    JSObjectSetPrivate(wrapper, nullptr);
    if (object->m_scriptRefCount > 0)
        JSValueUnprotect(object->m_scriptContext, wrapper);
    forgetBinding(object);
}

void ScriptWrapperRegistry::detach(CoreObject* object)
{
    JSObjectRef wrapper = object->m_scriptObject;
    bool finalized = false;
    {
        std::lock_guard<std::mutex> lock(g_finalizedMutex);
        std::erase_if(g_finalized, [&](const FinalizedEntry& e) {
            finalized = finalized || (e.object == object && e.wrapper == wrapper);
            return e.object == object;
        });
    }
    if (!finalized) {
        advanceWrapperEpoch();
        JSObjectSetPrivate(wrapper, nullptr);
        if (object->m_scriptRefCount > 0)
            JSValueUnprotect(object->m_scriptContext, wrapper);
    }
    dropWeakRef(object);
    object->clearScriptObject();
    takeOffRecentList(object);
    boundSet().objects.erase(object);
}

void ScriptWrapperRegistry::unbindAll()
{
    drainFinalized();
    auto& objects = boundSet().objects;
    while (!objects.empty())
        unbind(*objects.begin());
}

void ScriptWrapperRegistry::protect(CoreObject* object)
{
    // An unprotected wrapper may have died in a collection; a dead one is let go, and the next
    // hand-over makes a new wrapper (protected at once, since the object has a script holder).
    drainFinalized();
    if (!object->m_scriptObject || settleIfDead(object))
        return;
    JSValueProtect(object->m_scriptContext, object->m_scriptObject);
    dropWeakRef(object);
}

void ScriptWrapperRegistry::unprotect(CoreObject* object)
{
    if (!object->m_scriptObject)
        return;
    if (g_weakBatchDepth > 0 && g_weak.makeMany && !object->m_wrapperRef) {
        // Kept protected until the batch makes its weak reference.
        object->retain();
        g_pendingWeak.push_back({ object, object->m_scriptObject, object->m_scriptContext });
        return;
    }
    JSValueUnprotect(object->m_scriptContext, object->m_scriptObject);
    makeWeakRef(object);
}

// ---- Finalization ----

void ScriptWrapperRegistry::finalize(JSObjectRef scriptObject)
{
    // No engine calls and no native destruction here: only record the detachment.
    advanceWrapperEpoch();
    auto* object = static_cast<CoreObject*>(JSObjectGetPrivate(scriptObject));
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(g_finalizedMutex);
    g_finalized.push_back({ object, scriptObject });
    g_finalizedPending.store(true, std::memory_order_release);
}

void ScriptWrapperRegistry::drainFinalized()
{
    if (!g_finalizedPending.load(std::memory_order_acquire))
        return;
    std::vector<FinalizedEntry> entries;
    {
        std::lock_guard<std::mutex> lock(g_finalizedMutex);
        entries.swap(g_finalized);
        g_finalizedPending.store(false, std::memory_order_relaxed);
    }
    auto& objects = boundSet().objects;
    for (const FinalizedEntry& entry : entries) {
        CoreObject* object = entry.object;
        // Stale entries (the object was unbound or re-bound meanwhile) are skipped.
        if (!objects.contains(object) || object->m_scriptObject != entry.wrapper)
            continue;
        forgetBinding(object);
    }
}

uint64_t wrapperEpoch()
{
    return g_wrapperEpoch.load(std::memory_order_relaxed);
}

void finalizeScriptObject(JSObjectRef scriptObject)
{
    ScriptWrapperRegistry::finalize(scriptObject);
}

// ---- CoreObject members that deal with wrappers ----

JSObjectRef CoreObject::getScriptObject(JSContextRef context, CoreObject* object)
{
    return ScriptWrapperRegistry::getScriptObject(context, object);
}

void CoreObject::bindScriptObject(JSContextRef context, CoreObject* object, JSObjectRef scriptObject)
{
    ScriptWrapperRegistry::bind(context, object, scriptObject);
}

void CoreObject::makeScriptWrapper(JSContextRef context, JSClassRef scriptClass, CoreObject* object)
{
    if (!object || object->m_scriptObject)
        return;
    JSObjectRef wrapper = JSObjectMake(context, scriptClass, object);
    ScriptWrapperRegistry::bind(context, object, wrapper);
}

void CoreObject::unbindScriptObject(CoreObject* object)
{
    ScriptWrapperRegistry::unbind(object);
}
void CoreObject::unbindAll()
{
    ScriptWrapperRegistry::unbindAll();
}
void CoreObject::protectScriptObject()
{
    ScriptWrapperRegistry::protect(this);
}
void CoreObject::unprotectScriptObject()
{
    ScriptWrapperRegistry::unprotect(this);
}

} // namespace vesko
