/*
 * Replaces the script console's level functions with native ones that send each call to up to
 * three places. These are the runtime log (with the calling script's url, line and column when
 * enabled), the console functions that were replaced, and a JSON record handed to the host.
 * install runs once per console and protects the console and each saved function until the
 * destructor. write runs on every call and picks the outputs from the logToSystem,
 * forwardToInspector and showOnScreen fields. The call site can be read only while logPrintJS
 * runs.
 */
#include "rt2/script/ScriptConsole.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

// Indexed by level: kNames holds the property names that are replaced and kJsLevels their log
// levels, so log and info share level 1.
constexpr const char* kNames[ScriptConsole::LevelCount] = { "debug", "info", "log", "warn", "error" };
// Script log levels of logPrintJS: JS:DEBUG, JS:INFO, JS:INFO, JS:WARNING, JS:ERROR.
constexpr int kJsLevels[ScriptConsole::LevelCount] = { 0, 1, 1, 2, 3 };

// One instantiation per level, since a callback carries no level of its own; it returns nullptr,
// which the engine reads as undefined.
template <int Level>
JSValueRef consoleFunction(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    ScriptEngine* engine = ScriptEngine::engineOf(context);
    if (engine && engine->console())
        engine->console()->write(Level, context, thisObject, argc, argv);
    return nullptr;
}

constexpr JSObjectCallAsFunctionCallback kCallbacks[ScriptConsole::LevelCount] = {
    consoleFunction<0>,
    consoleFunction<1>,
    consoleFunction<2>,
    consoleFunction<3>,
    consoleFunction<4>,
};

std::atomic<bool> g_locateCalls { false };
// Points at write's local CallSite only while logPrintJS runs, and is reset to null right after.
thread_local const ScriptConsole::CallSite* t_callSite = nullptr;

// The first frame of a stack ("name@url:line:column", one a line) that is in a script: native
// frames (the console function itself) have no line.
bool parseCallSite(std::string_view stack, ScriptConsole::CallSite& site)
{
    while (!stack.empty()) {
        // Each frame runs up to the next newline; the last frame has none.
        const size_t end = std::min(stack.find('\n'), stack.size());
        std::string_view frame = stack.substr(0, end);
        stack.remove_prefix(std::min(end + 1, stack.size()));
        const size_t at = frame.find('@');
        if (at != std::string_view::npos)
            frame.remove_prefix(at + 1);
        const size_t columnColon = frame.rfind(':');
        if (columnColon == std::string_view::npos || columnColon == 0)
            continue;
        const size_t lineColon = frame.rfind(':', columnColon - 1);
        if (lineColon == std::string_view::npos)
            continue;
        const std::string lineText(frame.substr(lineColon + 1, columnColon - lineColon - 1));
        const std::string columnText(frame.substr(columnColon + 1));
        char* lineEnd = nullptr;
        char* columnEnd = nullptr;
        const long line = std::strtol(lineText.c_str(), &lineEnd, 10);
        const long column = std::strtol(columnText.c_str(), &columnEnd, 10);
        // Both numbers must be whole digits with nothing after them; the line must be positive,
        // while the column may be 0.
        if (lineText.empty() || *lineEnd || columnText.empty() || *columnEnd || line <= 0 || line > INT32_MAX
            || column < 0 || column > INT32_MAX)
            continue;
        site.url.assign(frame.substr(0, lineColon));
        site.line = static_cast<int>(line);
        site.column = static_cast<int>(column);
        return true;
    }
    return false;
}

} // namespace

void ScriptConsole::setLocateCalls(bool on)
{
    g_locateCalls.store(on, std::memory_order_relaxed);
}

const ScriptConsole::CallSite* ScriptConsole::currentCallSite()
{
    return t_callSite;
}

ScriptConsole::ScriptConsole(ScriptEngine& engine)
    : m_engine(engine)
{
}

ScriptConsole::~ScriptConsole()
{
    // Nothing was protected unless install ran on a console.
    if (!m_context)
        return;
    for (JSObjectRef saved : m_saved) {
        if (saved)
            JSValueUnprotect(m_context, saved);
    }
    if (m_console)
        JSValueUnprotect(m_context, m_console);
}

void ScriptConsole::install(JSContextRef context, JSObjectRef console)
{
    // A second install, or a null console, does nothing.
    if (m_console || !console)
        return;
    m_context = JSContextGetGlobalContext(context);
    m_console = console;
    JSValueProtect(m_context, m_console);
    ValueRef consoleRef(context, console);
    for (int level = 0; level < LevelCount; ++level) {
        ValueRef previous(context, consoleRef.get(kNames[level]));
        // A level the console has no function for is left as it is and has no saved original to
        // forward to.
        if (!previous.isFunction())
            continue;
        m_saved[level] = previous.asObject();
        JSValueProtect(m_context, m_saved[level]);
        ScriptString name(kNames[level]);
        consoleRef.set(name.get(), JSObjectMakeFunctionWithCallback(context, name, kCallbacks[level]));
    }
}

void ScriptConsole::write(
    int level, JSContextRef context, JSObjectRef thisObject, size_t argc, const JSValueRef argv[])
{
    if (argc == 0 || level < 0 || level >= LevelCount)
        return;
    std::string stack;
    // Only the error level collects stack text, for the on-screen record.
    if (level == Error)
        stackText(context, stack, 1);

    if (logToSystem) {
        std::string line;
        for (size_t i = 0; i < argc; ++i) {
            if (i)
                line += ' ';
            // A value whose conversion throws prints as nothing; logging never throws.
            JSValueRef ignored = nullptr;
            line += ValueRef(context, argv[i]).toUtf8(&ignored);
        }
        CallSite site;
        bool located = false;
        if (g_locateCalls.load(std::memory_order_relaxed)) {
            // A fresh Error made here has a stack that runs through the calling script;
            // parseCallSite skips the native frames and takes the first script frame as the call
            // site.
            JSValueRef message = JSValueMakeString(context, ScriptString(""));
            JSValueRef exception = nullptr;
            JSObjectRef error = JSObjectMakeError(context, 1, &message, &exception);
            if (error && !exception) {
                JSValueRef ignored = nullptr;
                located = parseCallSite(
                    ValueRef(context, ValueRef(context, error).get("stack")).toUtf8(&ignored), site);
            }
        }
        t_callSite = located ? &site : nullptr;
        logPrintJS(kJsLevels[level], line.data(), line.size());
        t_callSite = nullptr;
    }

    if (forwardToInspector && m_saved[level]) {
        JSValueRef exception = nullptr;
        // The original function gets the same this and arguments; its exception is printed, not
        // passed on to the caller.
        JSObjectCallAsFunction(context, m_saved[level], thisObject, argc, argv, &exception);
        if (exception)
            ValueRef(context, exception).printException();
    }

    if (showOnScreen) {
        JSObjectRef record = JSObjectMake(context, nullptr, nullptr);
        ValueRef recordRef(context, record);
        recordRef.set("type", JSValueMakeString(context, ScriptString(kNames[level])));
        if (CoreObject* core = m_engine.coreObject()) {
            std::vector<ScriptValue> raw;
            raw.reserve(argc);
            for (size_t i = 0; i < argc; ++i)
                raw.push_back(ScriptValue::fromRaw(argv[i]));
            // The script's encodeArgs method on the engine's core object turns the raw arguments
            // into one value, which is kept only when it is an object.
            ScriptValue encoded = CoreObject::callScriptMethod(
                core, ScriptValue::Raw, "encodeArgs", static_cast<int>(argc), raw.data());
            if (encoded.type() == ScriptValue::Raw && ValueRef(context, encoded.payload.raw).isObject())
                recordRef.set("args", encoded.payload.raw);
        }
        if (level == Error)
            recordRef.set("stack", JSValueMakeString(context, ScriptString(stack)));
        JSValueRef exception = nullptr;
        std::string json = recordRef.toJSON(&exception);
        // A record that cannot be turned into JSON is logged as an error and not handed to the
        // host.
        if (exception) {
            std::string text = ValueRef(context, exception).exceptionText();
            logPrint(LOG_ERROR, "JS Error: %s", text.c_str());
        } else if (m_engine.host().addConsoleLog) {
            m_engine.host().addConsoleLog(json);
        }
    }
}

} // namespace vesko
