#include "rt2/script/ScriptEngine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "rt2/core/Log.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/object/ScriptHandle.h"
#include "rt2/script/AtomicsWaitAsync.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/EngineRunLoop.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptConsole.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/ValueRef.h"

// Exported by the engine's library, not declared in its public headers: the function the engine
// calls with (promise, reason) for each rejected promise still without a handler once its
// microtask queue is empty.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(
    JSGlobalContextRef context, JSObjectRef function, JSValueRef* exception);

// Exported the same way: the execution time limit of a context group. Once a script has run for
// `limit` seconds the engine asks the callback (on the script's thread) whether to end it; when it
// answers no, it asks again after another `limit`.
using JSShouldTerminateCallback = bool (*)(JSContextRef context, void* data);
extern "C" JS_EXPORT void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void* data);
extern "C" JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);

namespace vesko {

namespace {

// Every supported system has the engine's typed-array interface.
constexpr bool kNativeTypedArrays = true;

// A rejection nobody handled: handed to vesko_native.onUnhandledRejection, which the built-in
// script fills in; reported at once when there is none.
JSValueRef unhandledRejection(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSValueRef promise = argc > 0 ? argv[0] : JSValueMakeUndefined(context);
    JSValueRef reason = argc > 1 ? argv[1] : JSValueMakeUndefined(context);
    ValueRef global(context, JSContextGetGlobalObject(context));
    ValueRef native(context, global.get("vesko_native"));
    ValueRef handler(context, native.isObject() ? native.get("onUnhandledRejection") : nullptr);
    if (handler.isFunction()) {
        JSValueRef args[2] = { promise, reason };
        handler.call(native.asObject(), 2, args);
    } else if (ScriptEngine* engine = ScriptEngine::engineOf(context)) {
        engine->onUnhandledRejection(promise, reason);
    }
    return JSValueMakeUndefined(context);
}

// ---- The run's end ----

// How much script time passes between two looks at the clock while a script runs past nothing:
// half of what is left of the run, between these bounds. A look costs more than the clock: the
// engine's timer for it fires once per limit while scripts run and then throws away the
// optimised code of the functions running at that moment. At 0.1 s that was a busy page's frame
// function nearly every frame, compiled again and again, never in the engine's top tier, its
// compiler faulting in fresh pages each time. Far from the end the limit is long; near it,
// short, so that a script still running ends soon after the end.
constexpr double kShortestDeadlineCheckSeconds = 0.1;
constexpr double kLongestDeadlineCheckSeconds = 5.0;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Main thread, like the engines: the end (steady seconds; NaN for none), whether it ended a
// script, and the engines whose groups carry the limit.
double g_runEnd = NAN;
bool g_endedScript = false;
// The run's length once the start page has loaded; NaN when none waits for the load.
double g_runAfterLoad = NAN;
bool g_endedDuringLoad = false;
// The live engines by their global context. Under its lock: a worker's thread may ask about its
// own context, which is none of them.
std::mutex& liveEnginesMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<std::pair<JSGlobalContextRef, ScriptEngine*>>& liveEngines()
{
    static auto* engines = new std::vector<std::pair<JSGlobalContextRef, ScriptEngine*>>;
    return *engines;
}

std::vector<JSGlobalContextRef>& limitedContexts()
{
    static auto* contexts = new std::vector<JSGlobalContextRef>;
    return *contexts;
}

bool endScriptAtRunEnd(JSContextRef context, void*);

void limitExecutionTime(JSContextGroupRef group)
{
    const double limit = std::clamp(
        (g_runEnd - steadySeconds()) / 2, kShortestDeadlineCheckSeconds, kLongestDeadlineCheckSeconds);
    JSContextGroupSetExecutionTimeLimit(group, limit, endScriptAtRunEnd, nullptr);
}

// Called by the engine on the thread of the script each time the script has used the time limit.
bool endScriptAtRunEnd(JSContextRef context, void*)
{
    if (std::isnan(g_runEnd) || steadySeconds() < g_runEnd) {
        // The engine asks again only when the limit is set anew (it takes a "no" that leaves the
        // limit alone for a limit set by the callback, and never asks again).
        if (!std::isnan(g_runEnd))
            limitExecutionTime(JSContextGetGroup(context));
        return false;
    }
    if (!g_endedScript)
        logPrint(LOG_ERROR, "a script still ran at the end of the run and was stopped");
    g_endedScript = true;
    return true;
}

void applyRunEnd(JSGlobalContextRef context)
{
    JSContextGroupRef group = JSContextGetGroup(context);
    if (std::isnan(g_runEnd))
        JSContextGroupClearExecutionTimeLimit(group);
    else
        limitExecutionTime(group);
}

} // namespace

void ScriptEngine::endScriptsAfter(double seconds)
{
    g_runEnd = seconds >= 0 ? steadySeconds() + seconds : NAN;
    g_endedScript = false;
    for (JSGlobalContextRef context : limitedContexts())
        applyRunEnd(context);
}

bool ScriptEngine::scriptEndedAtRunEnd()
{
    return g_endedScript;
}

std::optional<std::chrono::steady_clock::time_point> ScriptEngine::runEnd()
{
    if (std::isnan(g_runEnd))
        return std::nullopt;
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(g_runEnd)));
}

void ScriptEngine::endScriptsAfterLoad(double seconds)
{
    g_runAfterLoad = seconds >= 0 ? seconds : NAN;
    g_endedDuringLoad = false;
}

void ScriptEngine::startPageLoaded()
{
    if (std::isnan(g_runAfterLoad))
        return;
    g_endedDuringLoad = g_endedScript;
    endScriptsAfter(g_runAfterLoad);
    g_runAfterLoad = NAN;
}

bool ScriptEngine::scriptEndedDuringLoad()
{
    return g_endedDuringLoad;
}

bool ScriptEngineHost::optionFlag(const RuntimeOptionSpec& flag) const
{
    std::optional<std::string> value = option ? option(flag.key) : std::nullopt;
    return parseOptionFlag(value ? std::string_view(*value) : flag.unset);
}

void ScriptEngine::prepareEnvironment()
{
    // What a context may allocate before its collector runs, and the least it may allocate
    // between collections afterwards. The engine's default for contexts made through its C
    // interface is 1 MB, a size for small embedded scripts: a game allocates that while its
    // first scripts load, and a full collection then lands in whatever the page does next (a
    // downloaded megabyte handed over as an ArrayBuffer counts towards the budget). 16 MB
    // keeps the start and the first loads free of collections; a browser gives a page twice that.
    ::setenv("JSC_smallHeapSize", "16777216", 0);
}

void ScriptEngine::keepFreedMemory()
{
    // The switch of the engine's allocator's scavenger; a library without it is left as it is.
    using Disable = void (*)();
    if (auto disable = reinterpret_cast<Disable>(engineLibrarySymbol("_ZN3WTF20fastDisableScavengerEv")))
        disable();
}

ScriptEngine::ScriptEngine(ScriptEngineHost host)
    : m_host(std::move(host))
{
}

ScriptEngine::~ScriptEngine()
{
    if (m_context) {
        logPrint(LOG_ERROR, "ScriptEngine deleted without destroy");
        destroy();
    }
}

ScriptEngine* ScriptEngine::engineOf(JSContextRef context)
{
    if (!context)
        return nullptr;
    const JSGlobalContextRef global = JSContextGetGlobalContext(context);
    std::lock_guard lock(liveEnginesMutex());
    for (const auto& [live, engine] : liveEngines()) {
        if (live == global)
            return engine;
    }
    return nullptr;
}

void ScriptEngine::fromContext(JSContextRef context, JSValueRef exception)
{
    if (ScriptEngine* engine = engineOf(context))
        engine->reportException(exception);
}

void ScriptEngine::prepareProcess()
{
    // The engine makes its run loop for this thread with its first context; the loop must find
    // the thread's own GLib context then (see EngineRunLoop).
    EngineRunLoop::adoptMainThread();
    // The engine's first API call sets it up for the process.
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    JSClassRelease(JSClassCreate(&definition));
}

void ScriptEngine::init()
{
    if (m_context)
        return;

    // 1. The global object is the engine's plain one, of no class of ours: a global object of a
    // class answers every property lookup through the class first, so the engine could neither
    // cache nor compile a script's access to a global variable (a game's loop reads several per
    // call). The engine is found from its context in a list instead.
    EngineRunLoop::adoptMainThread();
    JSContextGroupRef group = JSContextGroupCreate();
    m_context = JSGlobalContextCreateInGroup(group, nullptr);
    JSContextGroupRelease(group);
    giveAtomicsWaitAsync(m_context);
    {
        std::lock_guard lock(liveEnginesMutex());
        liveEngines().emplace_back(m_context, this);
    }
    JSObjectRef global = JSContextGetGlobalObject(m_context);
    ValueRef globalRef(m_context, global);
    limitedContexts().push_back(m_context);
    if (!std::isnan(g_runEnd))
        applyRunEnd(m_context);

    // 2.-4. The console.
    m_console = std::make_unique<ScriptConsole>(*this);
    m_console->showOnScreen = m_host.optionFlag(option::jsConsole);
    m_console->forwardToInspector = m_host.developmentBuild;
    m_console->install(m_context, ValueRef(m_context, globalRef.get("console")).asObject());
    if (m_host.optionFlag(option::jsConsoleNoLogcat))
        m_console->logToSystem = false;

    // 5. The interned property names.
    makeInternedNames();

    // 6. The engine's value encoding and the wrapper registry of this context.
    m_rawValueEncoding = probeValueEncoding(m_context);
    ScriptWrapperRegistry::attachContext(m_context);
    releaseRecentWrappers();
    ScriptWrapperRegistry::resetPresentedFrame();

    // 7. The native renderer switch, for the host and the page.
    m_nativeRender = kNativeTypedArrays && m_host.optionFlag(option::nativeRender);
    if (m_host.setNativeRender)
        m_host.setNativeRender(m_nativeRender);
    globalRef.set("nativeRender", encodeBool(m_context, m_nativeRender));

    // Promise rejections that nobody handles come back to the runtime.
    JSGlobalContextSetUnhandledRejectionCallback(
        m_context, makeGuardedFunction(m_context, nullptr, unhandledRejection), nullptr);

    // 8. vesko_native with its functions.
    JSObjectRef nativeObject = JSObjectMake(m_context, nullptr, nullptr);
    globalRef.set("vesko_native", nativeObject);
    BindingRegistry::run(BindingSlot::NativeFunctions, m_context, nativeObject, m_host);

    // 9. vesko_native's fixed properties.
    ValueRef native(m_context, globalRef.get("vesko_native"));
    native.set("global", global);
    native.set("nativeConsole", encodeBool(m_context, true));
    native.set("jsengine", JSValueMakeString(m_context, ScriptString("jsc")));
    native.set("jsinspector", encodeBool(m_context, m_host.developmentBuild));
    if (m_host.debugMode)
        native.set("internal", encodeBool(m_context, true));

    // 10. vesko_native as the core object.
    CoreObject* core = CoreObject::fromScript(m_context, native.value);
    m_coreObject.reset(core);
    if (core)
        core->release();

    // 11. The GLBatch switch and the run mode.
    native.set("nativeGLBatch",
        encodeBool(m_context, kNativeTypedArrays && m_host.optionFlag(option::nativeGLBatch)));
    native.set("mode", encodeNumber(m_context, static_cast<int>(m_host.runMode)));

    // 12. The binding tables, in their fixed order.
    JSObjectRef target = native.asObject();
    for (int slot = static_cast<int>(BindingSlot::DomParser); slot < static_cast<int>(BindingSlot::Count);
         ++slot) {
        if (slot == static_cast<int>(BindingSlot::DomParser) && m_host.runMode == RunMode::Package)
            continue;
        BindingRegistry::run(static_cast<BindingSlot>(slot), m_context, target, m_host);
    }

    // 13.-14. The live text input and page parser.
    CoreObject* textInput = m_host.textInput ? m_host.textInput() : nullptr;
    JSObjectRef textInputWrapper = CoreObject::getScriptObject(m_context, textInput);
    native.set("textInput",
        textInputWrapper ? static_cast<JSValueRef>(textInputWrapper) : JSValueMakeNull(m_context));
    if (m_host.runMode != RunMode::Package) {
        CoreObject* parser = m_host.domParser ? m_host.domParser() : nullptr;
        if (JSObjectRef parserWrapper = CoreObject::getScriptObject(m_context, parser))
            native.set("DomParser", parserWrapper);
    }
}

void ScriptEngine::destroy()
{
    if (!m_context)
        return;
    BindingRegistry::runTeardown(m_context);
    CoreObject::unbindAll();
    ScriptHandle::releaseAll();
    releaseRecentWrappers();
    m_coreObject = nullptr;
    m_console.reset();
    ScriptWrapperRegistry::detachContext();
    {
        std::lock_guard lock(liveEnginesMutex());
        auto& engines = liveEngines();
        engines.erase(std::remove_if(engines.begin(), engines.end(),
                          [this](const auto& entry) { return entry.second == this; }),
            engines.end());
    }
    auto& limited = limitedContexts();
    limited.erase(std::remove(limited.begin(), limited.end(), m_context), limited.end());
    JSGlobalContextRelease(m_context);
    m_context = nullptr;
}

void ScriptEngine::onTouch(int type, int count, const int64_t* ids, const float* xs, const float* ys)
{
    if (!m_context || !m_coreObject || count < 0)
        return;
    std::vector<JSValueRef> idValues(count), xValues(count), yValues(count);
    for (int i = 0; i < count; ++i) {
        idValues[i] = encodeNumber(m_context, static_cast<double>(ids[i]));
        xValues[i] = encodeNumber(m_context, xs[i]);
        yValues[i] = encodeNumber(m_context, ys[i]);
    }
    ScriptValue args[4] = {
        ScriptValue::fromNumber(type),
        ScriptValue::fromRaw(makeArray(m_context, count, idValues.data())),
        ScriptValue::fromRaw(makeArray(m_context, count, xValues.data())),
        ScriptValue::fromRaw(makeArray(m_context, count, yValues.data())),
    };
    CoreObject::callScriptMethod(m_coreObject.get(), ScriptValue::Undefined, "onTouch", 4, args);
}

namespace {

// Whether the text may call import(): the word `import` not after a name's character or a dot,
// then `(` after blanks. A look through the text, far cheaper than the rewrite's tokens, which
// then tell a call from the word in a string or a comment.
bool mayCallImport(std::string_view code)
{
    constexpr std::string_view kWord = "import";
    for (size_t at = code.find(kWord); at != std::string_view::npos; at = code.find(kWord, at + 1)) {
        if (at > 0) {
            const char before = code[at - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '$'
                || before == '.')
                continue;
        }
        size_t next = at + kWord.size();
        while (next < code.size()
            && (code[next] == ' ' || code[next] == '\t' || code[next] == '\n' || code[next] == '\r'))
            ++next;
        if (next < code.size() && code[next] == '(')
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> ScriptEngine::withDynamicImports(std::string_view code, std::string_view sourceURL)
{
    if (!m_context || !mayCallImport(code))
        return std::nullopt;
    JSObjectRef native = nativeObject();
    if (!native)
        return std::nullopt;
    ScriptCallScope scope;
    ValueRef nativeRef(m_context, native);
    JSValueRef args[2] = { JSValueMakeString(m_context, ScriptString(code)),
        JSValueMakeString(m_context, ScriptString(sourceURL)) };
    JSValueRef exception = nullptr;
    JSValueRef result = nativeRef.callMethod("rewriteClassicImports", 2, args, &exception);
    // A text the rewrite cannot read is left to the engine, which reports it as it is.
    if (exception || !result || !JSValueIsString(m_context, result))
        return std::nullopt;
    return ValueRef(m_context, result).toUtf8();
}

ScriptValue ScriptEngine::evaluate(std::string_view code, std::string_view sourceURL)
{
    if (!m_context)
        return ScriptValue();
    const std::optional<std::string> rewritten = withDynamicImports(code, sourceURL);
    if (rewritten)
        code = *rewritten;
    ScriptCallScope scope;
    ScriptString script(code);
    ScriptString url(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(
        m_context, script, nullptr, sourceURL.empty() ? nullptr : url.get(), 0, &exception);
    if (exception) {
        reportEvaluationError(sourceURL, exception);
        return ScriptValue();
    }
    return ScriptValue::fromRaw(result);
}

void ScriptEngine::evaluateNoResult(std::string_view code, std::string_view sourceURL, int startingLine)
{
    if (!m_context)
        return;
    const std::optional<std::string> rewritten = withDynamicImports(code, sourceURL);
    if (rewritten)
        code = *rewritten;
    ScriptCallScope scope;
    ScriptString script(code);
    ScriptString url(sourceURL);
    JSValueRef exception = nullptr;
    JSEvaluateScript(
        m_context, script, nullptr, sourceURL.empty() ? nullptr : url.get(), startingLine, &exception);
    if (exception)
        reportEvaluationError(sourceURL, exception);
}

void ScriptEngine::evaluateBuiltin(const char* code, std::string_view sourceURL, int startingLine)
{
    if (!m_context)
        return;
    ScriptCallScope scope;
    // An ASCII text (the bundle's scripts are kept so) becomes one byte per character.
    ScriptString script = ScriptString::adopt(JSStringCreateWithUTF8CString(code));
    ScriptString url(sourceURL);
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, script, nullptr, url, startingLine, &exception);
    if (exception)
        reportEvaluationError(sourceURL, exception);
}

void ScriptEngine::reportEvaluationError(std::string_view sourceURL, JSValueRef exception)
{
    std::string message = "load " + std::string(sourceURL) + " error";
    logPrint(LOG_ERROR, "%s", message.c_str());
    if (m_host.fpsBoardLog)
        m_host.fpsBoardLog(2, message);
    reportException(exception);
}

void ScriptEngine::evaluateFile(std::string_view path)
{
    const std::string localPath = m_host.scriptLocalPath ? m_host.scriptLocalPath(path) : std::string(path);
    std::optional<std::string> text;
    if (m_host.readScript) {
        text = m_host.readScript(localPath, path);
    } else if (std::string read; platform::readWholeFile(localPath, read)) {
        text = std::move(read);
    }
    if (!text) {
        logPrint(LOG_ERROR, "%s does not exist.", localPath.c_str());
        return;
    }
    if (text->empty()) {
        logPrint(LOG_ERROR, "%s is empty.", localPath.c_str());
        return;
    }
    evaluateNoResult(*text, path, 0);
}

void ScriptEngine::reportToConsole(const char* prefix, JSValueRef value)
{
    if (!m_console || !m_console->showOnScreen)
        return;
    JSObjectRef record = JSObjectMake(m_context, nullptr, nullptr);
    ValueRef recordRef(m_context, record);
    recordRef.set("type", JSValueMakeString(m_context, ScriptString("error")));
    std::string line = std::string(prefix) + " " + ValueRef(m_context, value).toUtf8();
    JSValueRef lineValue = JSValueMakeString(m_context, ScriptString(line));
    recordRef.set("args", makeArray(m_context, 1, &lineValue));
    std::string stack;
    stackText(m_context, stack, 1);
    recordRef.set("stack", JSValueMakeString(m_context, ScriptString(stack)));
    JSValueRef exception = nullptr;
    std::string json = recordRef.toJSON(&exception);
    if (exception) {
        std::string text = ValueRef(m_context, exception).exceptionText();
        logPrint(LOG_ERROR, "JS Error: %s", text.c_str());
    } else if (m_host.addConsoleLog) {
        m_host.addConsoleLog(json);
    }
}

void ScriptEngine::reportException(JSValueRef exception)
{
    if (m_reporting || !m_context)
        return;
    m_reporting = 1;
    reportToConsole("Uncaught", exception);
    if (m_coreObject) {
        ScriptValue arg = ScriptValue::fromRaw(exception);
        CoreObject::callScriptMethod(m_coreObject.get(), ScriptValue::Undefined, "onError", 1, &arg);
    }
    ValueRef exceptionRef(m_context, exception);
    if (m_host.fpsBoardLog)
        m_host.fpsBoardLog(2, exceptionRef.toUtf8());
    const std::string text = exceptionRef.exceptionText();
    logPrint(LOG_ERROR, "JS Error: %s", text.c_str());
    if (m_host.reportToHost)
        m_host.reportToHost("@onJSError", text);
    m_reporting = 0;
}

void ScriptEngine::onUnhandledRejection(JSValueRef, JSValueRef reason)
{
    if (!m_context)
        return;
    reportToConsole("Uncaught (in promise)", reason);
    ValueRef reasonRef(m_context, reason);
    if (m_host.fpsBoardLog)
        m_host.fpsBoardLog(2, "Uncaught (in promise): " + reasonRef.toUtf8());
    const std::string text = reasonRef.exceptionText();
    logPrint(LOG_ERROR, "Uncaught (in promise): %s", text.c_str());
    // The host hears of it as of any uncaught error: a browser's console shows both alike.
    if (m_host.reportToHost)
        m_host.reportToHost("@onJSError", "Uncaught (in promise): " + text);
}

void ScriptEngine::enableConsole(bool on)
{
    if (!m_console)
        return;
    m_console->showOnScreen = on;
    if (m_host.reportToHost)
        m_host.reportToHost("@enableConsole", on ? "true" : "false");
}

void ScriptEngine::gc()
{
    if (m_context)
        JSGarbageCollect(m_context);
}

void ScriptEngine::printStack()
{
    if (!m_context)
        return;
    ScriptString script("throw new Error()");
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, script, nullptr, nullptr, 0, &exception);
    if (exception) {
        const std::string text = ValueRef(m_context, exception).exceptionText();
        logPrint(LOG_ERROR, "JS: PrintStack: %s", text.c_str());
    }
}

void ScriptEngine::tickPendingReject(bool due)
{
    if (due && m_coreObject)
        CoreObject::callScriptMethod(
            m_coreObject.get(), ScriptValue::Undefined, "tickPendingReject", 0, nullptr);
}

} // namespace vesko
