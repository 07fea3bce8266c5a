#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptEngineHost.h"

namespace vesko {

class ScriptConsole;

// The runtime's one JavaScriptCore engine: the global script context in which every game and
// built-in script runs, the script-visible globals and binding tables, evaluation, and the one
// place where script errors end. Main thread only.
class ScriptEngine {
public:
    // Sets what JavaScriptCore reads from the environment as it starts (unless the host set it):
    // its heap budget. The engine reads it once, when the first context of the process is made,
    // and the environment is no place to write once threads run: a program calls this before it
    // starts any.
    static void prepareEnvironment();
    // Makes the engine's own allocator keep the memory its heap frees, as keepFreedHeapMemory
    // does for the C heap: its background thread otherwise hands free pages back to the system
    // every few hundred milliseconds, and the engine's next allocations (the page's objects, the
    // compiler threads' work) fault them in again, several times a frame in a steady game.
    // Does nothing where the engine offers no way to stop that. Called once, at start.
    static void keepFreedMemory();

    explicit ScriptEngine(ScriptEngineHost host);
    // destroy() must have run.
    virtual ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Sets up what the engine keeps for the whole process (its allocator and its threads), which
    // the first init would otherwise do: starting threads waits for a library load under way
    // elsewhere, so a start-up calls this before it starts such a load. Cheap once done.
    static void prepareProcess();
    // Builds the script world: global context, console, vesko_native and every binding table.
    virtual void init();
    // Unbinds every wrapper, releases every handle and the recent wrappers, drops the console
    // and the global context.
    virtual void destroy();

    // Calls vesko_native.onTouch(type, ids, xs, ys).
    virtual void onTouch(int type, int count, const int64_t* ids, const float* xs, const float* ys);
    // Evaluates with `this` = the global object; the completion value as a raw value, undefined
    // when the code threw.
    virtual ScriptValue evaluate(std::string_view code, std::string_view sourceURL);
    virtual void evaluateNoResult(std::string_view code, std::string_view sourceURL, int startingLine);
    // The runtime's own scripts: evaluated as they are, without the look for import() calls that
    // a page's scripts get (ours make none, and the built-in bundle is a megabyte that the look
    // would copy twice at every launch).
    // `code` is a NUL-terminated text, handed to the engine without a copy of ours;
    // `startingLine` is the line of the whole script that it begins on (for errors and stacks).
    void evaluateBuiltin(const char* code, std::string_view sourceURL, int startingLine = 1);
    virtual void onUnhandledRejection(JSValueRef promise, JSValueRef reason);
    virtual void enableConsole(bool on);
    // Only a hint to the collector.
    virtual void gc();
    virtual void printStack();
    virtual void tickPendingReject(bool due);

    // The end of a run, for a host that must stop on time (the runner): a script still running
    // `seconds` from now is ended by the engine's execution time limit, whatever it does (a
    // loop, a long call). A negative value takes the end away. Main thread; applies to the
    // engines made before and after the call.
    static void endScriptsAfter(double seconds);
    // Whether a script was ended at the run's end (since the end was last set).
    static bool scriptEndedAtRunEnd();
    // The run's end as `endScriptsAfter` set it last, on the steady clock; none when unset.
    static std::optional<std::chrono::steady_clock::time_point> runEnd();
    // The end a run gets from the moment its start page has loaded (`startPageLoaded`), set
    // before the load: a timer the page sets at its load can start a loop before the host hears
    // of the load, so the limit cannot wait for the host. A negative value sets none.
    static void endScriptsAfterLoad(double seconds);
    // The start page has loaded: the end set by `endScriptsAfterLoad` applies from now (once).
    static void startPageLoaded();
    // Whether the load's end stopped a script before the start page loaded.
    static bool scriptEndedDuringLoad();

    // The body of `require` and of external page scripts.
    void evaluateFile(std::string_view path);
    // A classic script's text with every import() in it made a call of the runtime's module
    // loader (the engine's own rejects them); nothing when the text holds none.
    std::optional<std::string> withDynamicImports(std::string_view code, std::string_view sourceURL);

    // The uncaught-error report; a second error raised while one is reported is dropped.
    void reportException(JSValueRef exception);
    // Finds the engine of `context` and reports `exception`; nothing when there is none.
    static void fromContext(JSContextRef context, JSValueRef exception);
    static ScriptEngine* engineOf(JSContextRef context);

    JSGlobalContextRef context() const { return m_context; }
    ScriptConsole* console() const { return m_console.get(); }
    // vesko_native as a native object (a script object handle); null outside init..destroy.
    CoreObject* coreObject() const { return m_coreObject.get(); }
    JSObjectRef nativeObject() const { return m_coreObject ? m_coreObject->scriptObject() : nullptr; }
    const ScriptEngineHost& host() const { return m_host; }
    ScriptEngineHost& host() { return m_host; }
    bool nativeRender() const { return m_nativeRender; }
    bool rawValueEncoding() const { return m_rawValueEncoding; }

private:
    void reportToConsole(const char* prefix, JSValueRef value);
    void reportEvaluationError(std::string_view sourceURL, JSValueRef exception);

    ScriptEngineHost m_host;
    JSGlobalContextRef m_context { nullptr };
    std::unique_ptr<ScriptConsole> m_console;
    int m_reporting { 0 };
    ScriptRef<CoreObject> m_coreObject;
    bool m_nativeRender { false };
    bool m_rawValueEncoding { false };
};

} // namespace vesko
