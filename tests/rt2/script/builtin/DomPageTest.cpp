// The DOM as games use it, in the whole runtime: canvases made, set up and sized in the order
// engines do it, lookups, the tree changes games make, and the odd arguments careless pages pass.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

std::string page(const std::string& script)
{
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
           "<div id=\"loading\" class=\"loading\">Loading</div><script>\n"
        + script + "\n</script></body></html>";
}

// What a page sets on a canvas made with createElement before it appends it, and how it reads it.
struct BeforeAppendCase {
    const char* name;
    const char* set; // runs on the new canvas `c`
    const char* read; // an expression over `c`, read before and after the append
    const char* expected;
};

const BeforeAppendCase kBeforeAppend[] = {
    { "id", "c.id = 'game'", "c.id + '/' + c.getAttribute('id')", "game/game" },
    { "data attribute", "c.setAttribute('data-x', 1)", "c.getAttribute('data-x')", "1" },
    { "attribute names ignore case", "c.setAttribute('Data-Level', 'hard')", "c.getAttribute('DATA-level')",
        "hard" },
    { "removed attribute", "c.setAttribute('data-y', 'a'); c.removeAttribute('data-y')", "c.hasAttribute('data-y')",
        "false" },
    { "attribute list", "c.setAttribute('data-a', '1'); c.setAttribute('data-b', '2')",
        "c.attributes.map(function (a) { return a.nodeName + '=' + a.nodeValue; }).join()", "data-a=1,data-b=2" },
    { "class", "c.className = 'screen'", "c.className + '/' + c.getAttribute('class')", "screen/screen" },
    { "style", "c.style.width = '100%'; c.style.position = 'absolute'", "c.style.width + ' ' + c.style.position",
        "100% absolute" },
    { "size", "c.width = 640; c.height = 360", "c.width + 'x' + c.height", "640x360" },
    { "size attributes", "c.setAttribute('width', '320'); c.setAttribute('height', '200')",
        "c.width + 'x' + c.height", "320x200" },
    // A lookup after the append must not take the size from the attributes again.
    { "size set after its attribute", "c.id = 'sized'; c.setAttribute('width', '100'); c.width = 1024",
        "c.width + '/' + (document.getElementById('sized') || c).width", "1024/1024" },
    { "context made before", "c.getContext('2d')", "c.getContext('2d') !== null && c.getContext('webgl') === null",
        "true" },
};

TEST(DomPage, ACanvasKeepsWhatThePageSetBeforeAppendingIt)
{
    std::string cases = "var cases = [\n";
    for (const BeforeAppendCase& item : kBeforeAppend) {
        cases += std::string("{ name: '") + item.name + "', set: function (c) { " + item.set
            + "; }, read: function (c) { return String(" + item.read + "); }, expected: '" + item.expected + "' },\n";
    }
    cases += "];\n";
    test::PageHarness harness;
    harness.addPage("/index.html", page(cases + R"JS(
        cases.forEach(function (item) {
            var c = document.createElement('canvas');
            item.set(c);
            test.equal(item.read(c), item.expected, item.name + ', before the append');
            document.body.appendChild(c);
            test.equal(item.read(c), item.expected, item.name + ', after the append');
            test.check(document.getElementsByTagName('canvas').indexOf(c) !== -1, item.name + ', in the document');
        });
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

TEST(DomPage, LookupsFindACanvasMadeByScript)
{
    test::PageHarness harness;
    harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        c.id = 'game';
        c.className = 'screen';
        c.setAttribute('name', 'stage');
        test.equal(document.getElementById('game'), null, 'not found before the append');
        document.body.appendChild(c);
        var lookups = {
            'getElementById': document.getElementById('game'),
            'querySelector #id': document.querySelector('#game'),
            'querySelector tag': document.querySelector('canvas'),
            'querySelector .class': document.querySelector('.screen'),
            'querySelectorAll #id': document.querySelectorAll('#game')[0],
            'querySelectorAll tag': document.querySelectorAll('canvas')[0],
            'querySelectorAll .class': document.querySelectorAll('.screen')[0],
            'getElementsByClassName': document.getElementsByClassName('screen')[0],
            'getElementsByName': document.getElementsByName('stage')[0],
            'getElementsByTagName': document.getElementsByTagName('canvas')[0]
        };
        Object.keys(lookups).forEach(function (how) {
            test.check(lookups[how] === c, how);
        });
        test.equal(document.querySelector('#nothing'), null, 'a missing id');
        test.equal(document.querySelectorAll('#nothing').length, 0, 'a missing id, all');
        test.equal(document.querySelector('#loading').textContent, 'Loading', 'an element of the markup');
        test.check(document.body.contains(c), 'a child of the body');
        test.equal(c.parentNode, document.body, 'its parent');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

} // namespace
} // namespace vesko
