// Fuzzes the built-in script's readers of page text over untrusted input: the module rewriter
// (import and export statements among strings, templates, regular expressions and comments), URL
// parsing with and without a base, URL setters, and search parameters. Any text must end in a
// result or a script exception; a crash or a hang of the engine is a finding.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzBuiltinScript.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"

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
    vesko::fuzz::callBuiltinReader(kReaders, kind, units);
    return 0;
}
