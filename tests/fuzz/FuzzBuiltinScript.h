#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdlib>
#include <vector>

#include "rt2/core/RunMode.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/builtin/BuiltinBundle.h"
#include "tests/support/builtin/FakeNative.h"
#include "tests/support/script/EngineStatics.h"

namespace vesko::fuzz {

// The page run mode's built-in script in a bare engine (a fake native object), and the function
// `source` evaluates to, made on the first call for the whole run; the engine goes before the
// leak check at exit. Each call passes (kind, text) to that function; what it throws is an answer.
// A target uses one source for its whole run; the call answers 1 where the function returned a
// true value, 0 where it returned a false one and -1 where it threw. `prelude`, when given, runs
// before the built-in script: stand-ins of native classes that a part needs to set itself up.
inline int callBuiltinReader(
    const char* source, int kind, const std::vector<JSChar>& units, const char* prelude = nullptr)
{
    struct Reader {
        ScriptEngine* engine { nullptr };
        JSObjectRef function { nullptr };
    };
    static Reader reader = [source, prelude] {
        test::makeEngineStatics();
        ScriptEngineHost host;
        host.runMode = RunMode::Web;
        Reader made;
        made.engine = new ScriptEngine(std::move(host));
        made.engine->init();
        made.engine->evaluateNoResult(test::kFakeNativeScript, "fuzz://fake-native.js", 1);
        if (prelude)
            made.engine->evaluateNoResult(prelude, "fuzz://prelude.js", 1);
        if (!BuiltinBundle::evaluateAtLaunch(*made.engine, RunMode::Web))
            __builtin_trap();
        JSGlobalContextRef context = made.engine->context();
        JSStringRef text = JSStringCreateWithUTF8CString(source);
        JSValueRef value = JSEvaluateScript(context, text, nullptr, nullptr, 1, nullptr);
        JSStringRelease(text);
        if (!value || !JSValueIsObject(context, value))
            __builtin_trap();
        made.function = JSValueToObject(context, value, nullptr);
        JSValueProtect(context, made.function);
        std::atexit([] {
            JSValueUnprotect(reader.engine->context(), reader.function);
            reader.engine->destroy();
            delete reader.engine;
        });
        return made;
    }();
    JSContextRef context = reader.engine->context();
    JSStringRef text = JSStringCreateWithCharacters(units.data(), units.size());
    JSValueRef args[2] = { JSValueMakeNumber(context, kind), JSValueMakeString(context, text) };
    JSStringRelease(text);
    JSValueRef thrown = nullptr;
    JSValueRef result = JSObjectCallAsFunction(context, reader.function, nullptr, 2, args, &thrown);
    if (!result || thrown)
        return -1;
    return JSValueToBoolean(context, result) ? 1 : 0;
}

} // namespace vesko::fuzz
