#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>

namespace vesko {

class CoreObject;

// The process-wide bookkeeping of script wrappers: the bound-object set, the recent-wrapper list
// with its presented-frame counter, and the queue of wrappers finalised by the collector.
//
// The collector may run finalizers inside a collection, possibly on another thread, where the
// engine must not be called and native objects must not be destroyed. A finalizer therefore only
// queues (native object, dead wrapper); the main thread drains the queue at safe points: after
// each outermost native-to-script call, at frame start, and before any wrapper of the queue's
// objects could be used again.
class ScriptWrapperRegistry {
public:
    static JSObjectRef getScriptObject(JSContextRef context, CoreObject* object);
    // The bound wrapper when it is alive (a dead one is let go first); null otherwise. Does not
    // make a wrapper. The caller holds a reference to `object`.
    static JSObjectRef liveScriptObject(CoreObject* object);
    static void bind(JSContextRef context, CoreObject* object, JSObjectRef scriptObject);
    static void unbind(CoreObject* object);
    // From a destructor: cuts the tie without dropping a reference.
    static void detach(CoreObject* object);
    static void unbindAll();

    static void protect(CoreObject* object);
    static void unprotect(CoreObject* object);

    // Releases wrappers not handed to scripts for more than 4 presented frames, then advances
    // the presented-frame counter. Run by the frame loop after every presented frame.
    static void endScriptFrame();
    static void releaseRecentWrappers();
    static void resetPresentedFrame();
    static uint32_t presentedFrame();
    static size_t recentCount();
    static size_t boundCount();

    static void finalize(JSObjectRef scriptObject);
    static void drainFinalized();

    // The engine's WeakRef machinery of the global context, used to tell whether an unprotected
    // wrapper is still alive. The script engine attaches it at start and detaches it at the end.
    static void attachContext(JSGlobalContextRef context);
    static void detachContext();

    // While one lives, wrappers that lose their last script holder keep their protection and get
    // their weak references together when the outermost batch ends.
    class WeakRefBatch {
    public:
        WeakRefBatch();
        ~WeakRefBatch();
        WeakRefBatch(const WeakRefBatch&) = delete;
        WeakRefBatch& operator=(const WeakRefBatch&) = delete;
    };
    static void flushWeakRefs();

private:
    static bool takeOffRecentList(CoreObject* object);
    static void forgetBinding(CoreObject* object);
    static void makeWeakRef(CoreObject* object);
    static void dropWeakRef(CoreObject* object);
    static bool wrapperAlive(CoreObject* object);
    static bool settleIfDead(CoreObject* object);
};

// The finalizer of every binding class.
void finalizeScriptObject(JSObjectRef scriptObject);

// Advances whenever a wrapper of a binding class is finalized or loses its native object. A
// check of a wrapper's class made while it holds the same value still holds: the wrapper is alive
// at the same address with the same native object (the collector does not move objects).
uint64_t wrapperEpoch();

// Safe point for finalized wrappers: frame start.
inline void drainFinalizedWrappers()
{
    ScriptWrapperRegistry::drainFinalized();
}
inline void endScriptFrame()
{
    ScriptWrapperRegistry::endScriptFrame();
}
inline void releaseRecentWrappers()
{
    ScriptWrapperRegistry::releaseRecentWrappers();
}

// Marks a native-to-script call; the outermost one drains the finalized-wrapper queue when it
// ends, since script code is where collections happen.
class ScriptCallScope {
public:
    ScriptCallScope() { ++s_depth; }
    ~ScriptCallScope()
    {
        if (--s_depth == 0)
            ScriptWrapperRegistry::drainFinalized();
    }
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    static inline int s_depth = 0;
};

} // namespace vesko
