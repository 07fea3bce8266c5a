// Fuzzes the built-in script's markup reader (innerHTML's tokenizer and tree builder) and its
// selector reader over untrusted text, in a bare script engine: the markup is built into plain
// objects and written back, a selector is read and matched over a small tree, and a style
// block's declarations are read with their shorthands expanded. Any text must
// end in a result or a script exception; a crash or a hang of the engine is a finding.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzBuiltinScript.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"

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
            } else if (kind === 1) {
                wg.selectAll(fixed, text, 'querySelectorAll', 'Element');
            } else {
                wg.parseDeclarations(text).forEach(function (declaration) {
                    wg.expandShorthand(declaration.name, declaration.value);
                });
            }
        } catch (e) {
            // A script exception is an answer.
        }
    };
})()
)JS";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    // The lowest bit picks markup or a selector, as the corpus was made; a first byte from 0xf0
    // picks style declarations.
    const uint8_t first = input.byte();
    const int kind = first >= 0xf0 ? 2 : first % 2;
    // The text as Latin-1 bytes, one a unit: markup is mostly ASCII, and short inputs reach
    // deeper into the reader than two bytes a unit would.
    std::vector<JSChar> units;
    while (input.remaining())
        units.push_back(input.byte());
    vesko::fuzz::callBuiltinReader(kReaders, kind, units);
    return 0;
}
