#include "rt2/script/ScriptConsole.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

constexpr const char* kNames[ScriptConsole::LevelCount] = { "debug", "info", "log", "warn", "error" };
// Script log levels of logPrintJS: JS:DEBUG, JS:INFO, JS:INFO, JS:WARNING, JS:ERROR.
constexpr int kJsLevels[ScriptConsole::LevelCount] = { 0, 1, 1, 2, 3 };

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

} // namespace

ScriptConsole::ScriptConsole(ScriptEngine& engine)
    : m_engine(engine)
{
}

ScriptConsole::~ScriptConsole()
{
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
    if (m_console || !console)
        return;
    m_context = JSContextGetGlobalContext(context);
    m_console = console;
    JSValueProtect(m_context, m_console);
    ValueRef consoleRef(context, console);
    for (int level = 0; level < LevelCount; ++level) {
        ValueRef previous(context, consoleRef.get(kNames[level]));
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
        logPrintJS(kJsLevels[level], line.data(), line.size());
    }

    if (forwardToInspector && m_saved[level]) {
        JSValueRef exception = nullptr;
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
            ScriptValue encoded = CoreObject::callScriptMethod(
                core, ScriptValue::Raw, "encodeArgs", static_cast<int>(argc), raw.data());
            if (encoded.type() == ScriptValue::Raw && ValueRef(context, encoded.payload.raw).isObject())
                recordRef.set("args", encoded.payload.raw);
        }
        if (level == Error)
            recordRef.set("stack", JSValueMakeString(context, ScriptString(stack)));
        JSValueRef exception = nullptr;
        std::string json = recordRef.toJSON(&exception);
        if (exception) {
            std::string text = ValueRef(context, exception).exceptionText();
            logPrint(LOG_ERROR, "JS Error: %s", text.c_str());
        } else if (m_engine.host().addConsoleLog) {
            m_engine.host().addConsoleLog(json);
        }
    }
}

} // namespace vesko
