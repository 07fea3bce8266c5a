// Fuzzes the built-in script's markup reader (innerHTML's tokenizer and tree builder) and its
// selector reader over untrusted text, in a bare script engine: the markup is built into plain
// objects and written back, a selector is read and matched over a small tree. Any text must
// end in a result or a script exception; a crash or a hang of the engine is a finding.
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
(function () {
    var wg = vesko_native._webgame;
    // Plain nodes with what the reader and the matcher use of a node.
    function node(type, name, value) {
        return { nodeType: type, localName: name, nodeValue: value, childNodes: [], parentNode: null, attributes: [],
            getAttribute: function (key) {
                for (var i = 0; i < this.attributes.length; i++) {
                    if (this.attributes[i][0] === key)
                        return this.attributes[i][1];
                }
                return null;
            } };
    }
    var builder = {
        element: function (tag, attributes) {
            var element = node(1, tag, null);
            element.attributes = attributes;
            return element;
        },
        text: function (data) { return node(3, '#text', data); },
        comment: function (data) { return node(8, '#comment', data); },
        append: function (parent, child) {
            child.parentNode = parent;
            parent.childNodes.push(child);
        }
    };
    function write(root) {
        var out = '';
        var stack = [[root, 0]];
        while (stack.length) {
            var top = stack[stack.length - 1];
            if (top[1] >= top[0].childNodes.length) {
                stack.pop();
                if (top[0] !== root)
                    out += '</' + top[0].localName + '>';
                continue;
            }
            var child = top[0].childNodes[top[1]++];
            if (child.nodeType === 1) {
                out += '<' + child.localName + child.attributes.map(function (a) { return ' ' + a[0] + '="' + a[1] + '"'; }).join('') + '>';
                stack.push([child, 0]);
            } else {
                out += child.nodeType === 8 ? '<!--' + child.nodeValue + '-->' : child.nodeValue;
            }
        }
        return out;
    }
    var fixed = node(1, 'div', null);
    wg.parseMarkup('<ul class="m"><li id="x" data-k="v1">1</li><li class="a b">2</li></ul><p><span class="a">3</span><!--c--></p>',
        fixed, builder);
    // Both readers are there, or the set-up fails.
    wg.selectAll(fixed, 'li', 'querySelectorAll', 'Element');
    return function (kind, text) {
        try {
            if (kind === 0) {
                var root = node(1, 'div', null);
                wg.parseMarkup(text, root, builder);
                write(root);
            } else {
                wg.selectAll(fixed, text, 'querySelectorAll', 'Element');
            }
        } catch (e) {
            // A script exception is an answer.
        }
    };
})()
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
    const int kind = input.byte() % 2;
    // The text as Latin-1 bytes, one a unit: markup is mostly ASCII, and short inputs reach
    // deeper into the reader than two bytes a unit would.
    std::vector<JSChar> units;
    while (input.remaining())
        units.push_back(input.byte());
    Readers& made = readers();
    JSContextRef context = made.engine->context();
    JSStringRef text = JSStringCreateWithCharacters(units.data(), units.size());
    JSValueRef args[2] = { JSValueMakeNumber(context, kind), JSValueMakeString(context, text) };
    JSStringRelease(text);
    JSObjectCallAsFunction(context, made.function, nullptr, 2, args, nullptr);
    return 0;
}
