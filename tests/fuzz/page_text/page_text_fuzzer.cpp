// Fuzzes the built-in script's readers of page text over untrusted input: the module rewriter
// (import and export statements among strings, templates, regular expressions and comments), URL
// parsing with and without a base, URL setters, and search parameters. Any text must end in a
// result or a script exception; a crash or a hang of the engine is a finding.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rt2/core/RunMode.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/builtin/BuiltinBundle.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"
#include "tests/support/builtin/FakeNative.h"
#include "tests/support/script/EngineStatics.h"

namespace {

const char kReaders[] = R"JS(
(function (kind, text) {
    var wg = vesko_native._webgame;
    try {
        if (kind === 0) {
            wg.rewriteModule(text, 'http://fuzz.test/dir/module.js');
        } else if (kind === 1) {
            var url = new URL(text, 'http://user@fuzz.test:81/a/b?c=d#e');
            url.searchParams.append(text, text);
            String(url) + url.origin + url.host + url.pathname + url.search + url.hash;
        } else if (kind === 2) {
            var other = new URL('https://fuzz.test/p?q#h');
            ['protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'href']
                .forEach(function (name) {
                    try { other[name] = text; } catch (e) {}
                    String(other);
                });
        } else {
            var params = new URLSearchParams(text);
            params.sort();
            params.toString();
        }
    } catch (e) {
        // A script exception is an answer.
    }
})
)JS";

struct Readers {
    vesko::ScriptEngine* engine { nullptr };
    JSObjectRef function { nullptr };
};

Readers& readers()
{
    static Readers made = [] {
        vesko::test::makeEngineStatics();
        vesko::ScriptEngineHost host;
        host.runMode = vesko::RunMode::Web;
        Readers result;
        result.engine = new vesko::ScriptEngine(std::move(host));
        result.engine->init();
        result.engine->evaluateNoResult(vesko::test::kFakeNativeScript, "fuzz://fake-native.js", 1);
        if (!vesko::BuiltinBundle::evaluateAtLaunch(*result.engine, vesko::RunMode::Web))
            __builtin_trap();
        JSGlobalContextRef context = result.engine->context();
        JSStringRef source = JSStringCreateWithUTF8CString(kReaders);
        JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, nullptr);
        JSStringRelease(source);
        if (!value || !JSValueIsObject(context, value))
            __builtin_trap();
        result.function = JSValueToObject(context, value, nullptr);
        JSValueProtect(context, result.function);
        // The engine goes before the leak check at exit.
        std::atexit([] {
            Readers& done = readers();
            JSValueUnprotect(done.engine->context(), done.function);
            done.engine->destroy();
            delete done.engine;
        });
        return result;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const int kind = input.byte() % 4;
    // The text as UTF-16 code units, two bytes each, so that any unit (lone surrogates too) can
    // appear; an odd last byte is a unit of its own.
    std::vector<JSChar> units;
    while (input.remaining() >= 2)
        units.push_back(input.u16());
    if (input.remaining())
        units.push_back(input.byte());
    Readers& made = readers();
    JSContextRef context = made.engine->context();
    JSStringRef text = JSStringCreateWithCharacters(units.data(), units.size());
    JSValueRef args[2] = { JSValueMakeNumber(context, kind), JSValueMakeString(context, text) };
    JSStringRelease(text);
    JSObjectCallAsFunction(context, made.function, nullptr, 2, args, nullptr);
    return 0;
}
