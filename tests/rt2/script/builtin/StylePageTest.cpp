// Sizes as game templates give them: the rules of the page's style sheets (tag, id, class and
// compound selectors, child and descendant combinators, !important, @media blocks), markup
// style attributes reflected in element.style, getComputedStyle, the main canvas sized 100% by
// a sheet, matchMedia and ResizeObserver. The expected values are headless Chromium's.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

TEST(StylePage, SheetsAndStyleAttributesSizeElementsAsInABrowser)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script><style>
/* the template's reset */
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; }
#stage { width: 300px; height: 150px; position: relative; }
.box { width: 50%; display: block }
div.box > p { height: 20px; margin: 0 }
#stage .deep { width: 30px !important; }
.deep { width: 60px; }
@media (min-width: 100000px) { #stage { width: 1px; } }
@media screen and (min-width: 1px) { #stage { height: 160px; } }
#c { width: 100%; height: 100%; display: block }
</style></head><body><div id="stage"><div class="box" style="height: 40px; color: red"><p id="para"></p><span class="deep" style="display:block"></span></div></div><canvas id="c" width="100" height="50"></canvas>
<script>
var stage = document.getElementById('stage');
var box = stage.firstChild;
var para = document.getElementById('para');
var deep = document.querySelector('.deep');
var c = document.getElementById('c');
var cases = [
    ["stage.style.width", ""],
    ["box.style.height + '/' + box.style.color", "40px/red"],
    ["getComputedStyle(box).height + ' ' + getComputedStyle(box).width", "40px 150px"],
    ["getComputedStyle(stage).width + ' ' + getComputedStyle(stage).height + ' ' + getComputedStyle(stage).position",
        "300px 160px relative"],
    ["getComputedStyle(para).height + ' ' + getComputedStyle(para).width", "20px 150px"],
    ["getComputedStyle(deep).width", "30px"],
    ["getComputedStyle(stage).getPropertyValue('width')", "300px"],
    ["box.setAttribute('style', 'width: 10px'); box.style.width + '/' + box.style.height", "10px/"],
    ["c.clientWidth === innerWidth && c.clientHeight === innerHeight", "true"],
    ["getComputedStyle(c).width === innerWidth + 'px'", "true"],
    ["try { getComputedStyle(null); 'no error' } catch (e) { e.name }", "TypeError"],
    ["[matchMedia('(min-width: ' + innerWidth + 'px)').matches, matchMedia('(max-width: ' + (innerWidth - 1) + 'px)').matches, matchMedia('print').matches, matchMedia('not print').matches, matchMedia('screen and (min-height: 1px)').matches, matchMedia('').matches].join()",
        "true,false,false,true,true,true"],
    ["matchMedia('(orientation: portrait)').matches === (innerHeight >= innerWidth)", "true"],
    ["matchMedia('(min-resolution: ' + devicePixelRatio + 'dppx)').matches + ' ' + matchMedia('(-webkit-min-device-pixel-ratio: ' + (devicePixelRatio + 1) + ')').matches",
        "true false"],
    ["matchMedia('(prefers-color-scheme: dark)').matches + ' ' + matchMedia('(prefers-reduced-motion: reduce)').matches",
        "false false"],
    ["var m = matchMedia('(min-width: 1px)'); typeof m.addListener + typeof m.addEventListener + (m instanceof MediaQueryList)",
        "functionfunctiontrue"],
    ["try { matchMedia(); 'no error' } catch (e) { e.name }", "TypeError"],
    ["try { new ResizeObserver(); 'no error' } catch (e) { e.name }", "TypeError"],
];
cases.forEach(function (item) {
    var value;
    try {
        value = String((0, eval)(item[0]));
    } catch (e) {
        value = 'threw ' + e;
    }
    test.equal(value, item[1], item[0]);
});
// The observer reports the canvas's size once, on the frame after it started observing.
new ResizeObserver(function (entries, observer) {
    var e = entries[0];
    test.equal([entries.length, e.target === c, e.contentRect.width === innerWidth, e.contentRect.height === innerHeight,
        e.contentBoxSize[0].inlineSize === innerWidth].join(), '1,true,true,true,true', 'the resize entry');
    observer.disconnect();
    test.finish();
}).observe(c);
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Engines centre their canvas with top and left 50% and translate(-50%, -50%): the translation's
// shares are of the canvas's own box and follow its size. The box read back is the layout's,
// halves and all, as browsers give it (where it is shown is rounded; see CanvasOnScreenTest).
TEST(StylePage, ATranslatedMainCanvasIsShownWhereTheBrowserPutsIt)
{
    test::PageHarness harness;
    harness.addPage("/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script>
<style>html, body { margin: 0; }</style></head><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.style.cssText = 'position:absolute;top:50%;left:50%;transform:translate(-50%,-50%)';
function box() {
    var r = c.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].join();
}
var cases = [
    ["c.style.width = '200px'; c.style.height = '100px'; box()",
        [(innerWidth - 200) / 2, (innerHeight - 100) / 2, 200, 100].join()],
    ["c.style.width = '100px'; box()", [(innerWidth - 100) / 2, (innerHeight - 100) / 2, 100, 100].join()],
    ["c.style.transform = 'translate(10px, -20px)'; box()",
        [innerWidth / 2 + 10, innerHeight / 2 - 20, 100, 100].join()],
    ["c.style.transform = 'translateX(-50%)'; box()", [(innerWidth - 100) / 2, innerHeight / 2, 100, 100].join()],
    ["c.style.transform = 'none'; box()", [innerWidth / 2, innerHeight / 2, 100, 100].join()],
];
cases.forEach(function (item) {
    test.equal(String((0, eval)(item[0])), item[1], item[0]);
});
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Libraries measure a font's ascent and height with a span of text beside an empty inline-block
// (bottom-aligned, then on the baseline) in a block that does not wrap. The expected numbers are
// headless Chromium's on the same fonts: [block top at the bottom, span top, span height, span
// width, line height, span width unrounded, block top on the baseline].
TEST(StylePage, InlineTextBoxesTakeTheirFontsMetrics)
{
    test::PageHarness harness;
    harness.addPage("/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script>
<style>html, body { margin: 0 }</style></head><body><script>
var cases = [
    ['18px Arial', '21,0,20,23,21,23.015625,16'],
    ['bold 24px Arial', '28,0,27,32,28,32,22'],
    ['12px sans-serif', '18,3,14,15,18,15.34375,11'],
    ['30px serif', '34,0,33,37,34,36.671875,27'],
    ['20px "DejaVu Sans"', '24,0,24,28,24,27.734375,19'],
];
cases.forEach(function (item) {
    var text = document.createElement('span');
    text.innerHTML = 'Hg';
    text.setAttribute('style', 'font: ' + item[0] + ' !important');
    var block = document.createElement('div');
    block.style.display = 'inline-block';
    block.style.width = '1px';
    block.style.height = '0px';
    block.style.verticalAlign = 'bottom';
    var div = document.createElement('div');
    div.style.whiteSpace = 'nowrap';
    div.appendChild(text);
    div.appendChild(block);
    document.body.appendChild(div);
    var r = [block.offsetTop, text.offsetTop, text.offsetHeight, text.offsetWidth, div.offsetHeight,
        text.getBoundingClientRect().width];
    block.style.verticalAlign = 'baseline';
    r.push(block.getBoundingClientRect().top - text.getBoundingClientRect().top);
    document.body.removeChild(div);
    test.equal(r.join(), item[1], item[0]);
});
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A <style> element's sheet as games use it: its rules read, rules inserted and deleted with
// browsers' errors, a sheet for a style element a script added, and rules inserted there applied
// to the body's background and an element's size. The lines are headless Chromium's.
TEST(StylePage, StyleElementsGiveSheetsWhoseRulesChange)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script><style id=a>
/* c */ body { margin: 2px; color: red }
@media (min-width: 1px) { #x, .y { width: 10px } }
</style></head>
<body><div id=x></div><script>
var out = [];
var a = document.getElementById('a'), sh = a.sheet;
out.push([sh instanceof CSSStyleSheet, sh.ownerNode === a, sh.cssRules.length, document.styleSheets.length, document.styleSheets[0] === sh].join());
out.push(sh.cssRules[0].type + ' ' + sh.cssRules[0].selectorText + ' | ' + sh.cssRules[0].cssText + ' | ' + sh.cssRules[0].style.color);
out.push(sh.cssRules[1].type + ' ' + sh.cssRules[1].conditionText + ' ' + sh.cssRules[1].cssRules.length + ' ' + sh.cssRules[1].cssRules[0].selectorText);
out.push(sh.insertRule('div { height: 5px }', 1) + ' ' + sh.cssRules.length + ' ' + sh.cssRules[1].selectorText);
out.push(sh.insertRule('p { }') + ' ' + sh.cssRules[0].cssText);
try { sh.insertRule('nonsense', 0); } catch (e) { out.push(e.name + ': ' + e.message); }
try { sh.insertRule('a {} b {}', 0); } catch (e) { out.push(e.name + ': ' + e.message); }
try { sh.insertRule('a {}', 9); } catch (e) { out.push(e.name + ': ' + e.message); }
sh.deleteRule(0); out.push(sh.cssRules.length + ' ' + sh.cssRules[0].selectorText);
try { sh.deleteRule(7); } catch (e) { out.push(e.name + ': ' + e.message); }
out.push(JSON.stringify(a.textContent.length));
var s = document.createElement('style'); out.push(String(s.sheet));
document.head.appendChild(s); out.push(s.sheet.cssRules.length + ' ' + document.styleSheets.length);
s.sheet.insertRule('body { background: rgb(0, 0, 255) }', 0);
out.push(getComputedStyle(document.body).backgroundColor + ' ' + getComputedStyle(document.getElementById('x')).height);
out.push(String(document.createElement('div').sheet));
test.report('lines', out.join('\n'));
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    EXPECT_EQ(harness.value("lines") + "\n",
        "true,true,2,1,true\n"
        "1 body | body { margin: 2px; color: red; } | red\n"
        "4 (min-width: 1px) 1 #x, .y\n"
        "1 3 div\n"
        "0 p { }\n"
        "SyntaxError: Failed to execute 'insertRule' on 'CSSStyleSheet': Failed to parse the rule "
        "'nonsense'.\n"
        "SyntaxError: Failed to execute 'insertRule' on 'CSSStyleSheet': Failed to parse the rule 'a {} b "
        "{}'.\n"
        "IndexSizeError: Failed to execute 'insertRule' on 'CSSStyleSheet': The index provided (9) is larger "
        "than the maximum index (4).\n"
        "3 body\n"
        "IndexSizeError: Failed to execute 'deleteRule' on 'CSSStyleSheet': The index provided (7) is larger "
        "than the maximum index (2).\n"
        "93\n"
        "null\n"
        "0 2\n"
        "rgb(0, 0, 255) 5px\n"
        "undefined\n");
}

} // namespace
} // namespace vesko
