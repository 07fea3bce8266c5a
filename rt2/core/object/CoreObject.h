#pragma once

#include <JavaScriptCore/JSBase.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "rt2/core/object/ScriptValue.h"

namespace vesko {

// The base of every native object that a game script can hold.
//
// Two counts keep it alive: `refCount` is the plain intrusive count of native holders, and
// `scriptRefCount` counts the holders that also need the object's script wrapper to survive
// garbage collection. The wrapper is protected exactly while `scriptRefCount` is above 0 and a
// wrapper is bound. Every script-side step also moves `refCount`, so a script holder is a native
// holder too.
//
// A new object starts with `refCount` 1: the creator owns that first reference and gives it up
// with release(). Objects are always heap-allocated and die through release().
class CoreObject {
public:
    CoreObject() { s_liveCount.fetch_add(1, std::memory_order_relaxed); }
    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;

    // Unbinds a still-bound wrapper first.
    virtual ~CoreObject();

    // Makes this object's script wrapper of its class (normally one call to makeScriptWrapper).
    // Objects that scripts never see keep the empty base version.
    virtual void createScriptObject(JSContextRef context);

    void retain() { ++m_refCount; }
    void release();

    // Adds a script-side holder; the first one protects a bound wrapper. Returns this.
    CoreObject* scriptRetain();
    // Drops a script-side holder; the last one unprotects a bound wrapper.
    void scriptRelease();

    int32_t refCount() const { return m_refCount; }
    int32_t scriptRefCount() const { return m_scriptRefCount; }
    uint32_t lastUsedFrame() const { return m_lastUsedFrame; }

    // Objects alive in the process: a runtime that went down leaves the count where it found it,
    // which is how leaks hidden from leak checkers (an object still listed in a registry, or
    // held only by a wrapper whose engine is gone) show up in tests.
    static size_t liveCount() { return s_liveCount.load(std::memory_order_relaxed); }

    // The bound wrapper as stored. An unprotected one may already be dead: hand objects to
    // scripts with getScriptObject, which checks.
    JSObjectRef scriptObject() const { return m_scriptObject; }
    JSGlobalContextRef scriptContext() const { return m_scriptContext; }

    // Stores the context and value as they are: no protection and no private link.
    void setScriptObject(JSGlobalContextRef context, JSObjectRef object);
    void clearScriptObject();

    // ---- Wrappers (rt2/script/ScriptWrappers.cpp) ----

    // The object's single script wrapper, made on first use; null for a null object or an object
    // of no script class. A new wrapper stays alive for the five presented frames after its last
    // hand-over (endScriptFrame), which gives the script time to store it.
    static JSObjectRef getScriptObject(JSContextRef context, CoreObject* object);

    // The native object behind a script value, with one reference taken for the caller: the
    // wrapped object of a wrapper, else the script handle of a plain object or function; null for
    // anything that is not an object.
    static CoreObject* fromScript(JSContextRef context, JSValueRef value);

    // Ties `object` to `scriptObject`: one reference for the binding, protection when the object
    // already has script holders, membership in the bound-object set.
    static void bindScriptObject(JSContextRef context, CoreObject* object, JSObjectRef scriptObject);

    // Makes a wrapper of `scriptClass` for an object that has none yet, and binds it.
    static void makeScriptWrapper(JSContextRef context, JSClassRef scriptClass, CoreObject* object);

    // Cuts the tie to the wrapper (the wrapper then has no native object); may delete the object
    // when the binding held the last reference.
    static void unbindScriptObject(CoreObject* object);

    // Unbinds every object that still has a wrapper. The script engine calls it when it goes down.
    static void unbindAll();

    void protectScriptObject();
    void unprotectScriptObject();

    // ---- Calls into scripts (rt2/script/ScriptCalls.cpp) ----

    // Calls method `name` of the bound wrapper with `this` = the wrapper. Exceptions go to the
    // script engine's uncaught-error report; the result is converted to `resultKind` (undefined
    // when nothing was called or the call threw).
    static ScriptValue callScriptMethod(
        CoreObject* object, uint32_t resultKind, const char* name, int argc, const ScriptValue* argv);
    static ScriptValue callScriptMethodByIndex(
        CoreObject* object, uint32_t resultKind, int nameIndex, int argc, const ScriptValue* argv);

    // Shorthands with the result discarded: each argument becomes a ScriptValue through
    // scriptArg (texts are passed without copying; a null C string is the script null).
    template <typename... Args> void invoke(const char* name, const Args&... args)
    {
        ScriptValue values[] = { scriptArg(args)..., ScriptValue() };
        callScriptMethod(this, ScriptValue::Undefined, name, static_cast<int>(sizeof...(Args)), values);
    }
    template <typename... Args> void invokeByIndex(int nameIndex, const Args&... args)
    {
        ScriptValue values[] = { scriptArg(args)..., ScriptValue() };
        callScriptMethodByIndex(
            this, ScriptValue::Undefined, nameIndex, static_cast<int>(sizeof...(Args)), values);
    }

protected:
    // For script handles, whose held value counts as a script holder from the start and which
    // protect that value themselves.
    void setHandleScriptCount(int32_t count) { m_scriptRefCount = count; }

private:
    friend class ScriptWrapperRegistry;

    JSObjectRef m_scriptObject { nullptr };
    JSGlobalContextRef m_scriptContext { nullptr };
    int32_t m_refCount { 1 };
    int32_t m_scriptRefCount { 0 };
    uint32_t m_lastUsedFrame { 0 };
    // Position on the recent-wrapper list, or kNotRecent.
    uint32_t m_recentIndex { kNotRecent };
    // While the wrapper is bound but unprotected: a protected script WeakRef to it. The collector
    // runs finalizers only when it sweeps, long after it found a wrapper dead; the WeakRef tells
    // at once, so a dead wrapper is never handed back to scripts.
    JSObjectRef m_wrapperRef { nullptr };

    static constexpr uint32_t kNotRecent = UINT32_MAX;
    static inline std::atomic<size_t> s_liveCount { 0 };
};

} // namespace vesko
