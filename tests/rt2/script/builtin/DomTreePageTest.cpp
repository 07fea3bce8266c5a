// The node tree as pages and test harnesses walk and change it: what the tree changes return and
// throw, siblings and node types, cloneNode, dataset and expandos, the interface objects and
// their prototype chains, element ids as window globals, the body's onload attribute, a script
// element's text and img.decode. The expected values are headless Chromium's.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Each case: statements over fresh elements, the last of them the value read, and what that
// value reads as in Chromium.
struct TreeCase {
    // JavaScript run by an indirect eval at global scope, so each var it declares becomes a window
    // property that later cases can see and overwrite. Its value is the completion value of its
    // last statement, a try or catch block included. It is pasted between backticks in a template
    // literal, so it must hold no backtick or ${, and any backslash escape in it is read once
    // there before eval sees the text.
    const char* code;
    // Compared with String() of that completion value. Arrays are joined, so a null or undefined
    // member reads as nothing between two commas, as in "true,,true,1" where a.parentNode is null.
    // A case that throws out of its code reads as 'threw ' plus the error, which matches none of
    // these values. It goes between backticks too, under the same rules as code.
    const char* expected;
};

// Run in this order on one page, so state outlives a case: the deep-tree case leaves its 3,001
// divs under document.body. Traced, at is all[3000]; removing all[1500] cuts all[1500..3000] off
// the document, so at.isConnected is false, all[1499] stays connected but childless, and all[1500]
// still contains at. In the removal case, taking indices 0, 2, ..., 1998 of 2,000 leaves 1,000
// children from kids[1] to kids[1999], still linked as siblings in order.
const TreeCase kTreeCases[] = {
    { "var p = document.createElement('div'); var c = document.createElement('span'); p.appendChild(c) === c",
        "true" },
    { "var p = document.createElement('div'); var a = document.createElement('a'); var b = "
      "document.createElement('b');"
      "p.appendChild(b); p.insertBefore(a, b) === a && p.firstChild === a && a.nextSibling === b"
      "&& b.previousSibling === a",
        "true" },
    { "var p = document.createElement('div'); var a = document.createElement('a'); p.appendChild(a);"
      "p.removeChild(a) === a && a.parentNode === null && p.childNodes.length",
        "0" },
    { "var p = document.createElement('div'); var a = document.createElement('a'); var b = "
      "document.createElement('b');"
      "p.appendChild(a); [p.replaceChild(b, a) === a, a.parentNode, b.parentNode === p, "
      "p.childNodes.length].join()",
        "true,,true,1" },
    { "var p = document.createElement('div'); try { p.removeChild(document.createElement('a')); 'no error' }"
      "catch (e) { e.name }",
        "NotFoundError" },
    { "var p = document.createElement('div'); try { p.appendChild(null); 'no error' } catch (e) { e.name }",
        "TypeError" },
    { "var p = document.createElement('div'); try { p.appendChild({}); 'no error' } catch (e) { e.name }",
        "TypeError" },
    { "var p = document.createElement('div'); var c = document.createElement('div'); p.appendChild(c);"
      "try { c.appendChild(p); 'no error' } catch (e) { e.name }",
        "HierarchyRequestError" },
    { "var p = document.createElement('div');"
      "try { p.replaceChild(document.createElement('a'), document.createElement('b')); 'no error' }"
      "catch (e) { e.name }",
        "NotFoundError" },
    { "var p = document.createElement('div');"
      "try { p.insertBefore(document.createElement('a'), document.createElement('b')); 'no error' }"
      "catch (e) { e.name }",
        "NotFoundError" },
    { "var p = document.createElement('div'); var a = document.createElement('a'); p.appendChild(a);"
      "p.insertBefore(a, a) === a && p.childNodes.length",
        "1" },
    { "var s = document.createElement('script'); s.type = 'text/plain'; s.textContent = 'a'; var t = s.text;"
      "s.text = 'b'; [t, s.text, s.textContent].join()",
        "a,b,b" },
    { "var p = document.createElement('div'); var c = document.createElement('b'); p.appendChild(c);"
      "[p.contains(c), p.contains(p), c.contains(p), document.body.contains(c), document.contains(c)].join()",
        "true,true,false,false,false" },
    { "var p = document.createElement('div'); p.appendChild(document.createTextNode('t'));"
      "var a = p.appendChild(document.createElement('a')); p.appendChild(document.createTextNode('u'));"
      "var b = p.appendChild(document.createElement('b')); p.appendChild(document.createTextNode('v'));"
      "[p.firstElementChild === a, p.lastElementChild === b, a.nextElementSibling === b,"
      "b.previousElementSibling === a, p.firstChild.data, p.lastChild.data, a.nextSibling.data,"
      "b.nextSibling.nextSibling, p.childElementCount].join()",
        "true,true,true,true,t,v,u,,2" },
    // A deep tree: a node below 3,000 ancestors still may not take one of them, and one taken out
    // of the middle leaves its parent the rest.
    { "var top = document.createElement('div'), at = top, all = [top];"
      "for (var i = 0; i < 3000; i++) { at = at.appendChild(document.createElement('div')); all.push(at); }"
      "document.body.appendChild(top);"
      "var e; try { at.appendChild(top); } catch (x) { e = x.name; }"
      "all[1500].parentNode.removeChild(all[1500]);"
      "[e, at.isConnected, all[1499].isConnected, all[1499].firstChild, all[1501].parentNode === all[1500],"
      "top.contains(at), all[1500].contains(at)].join()",
        "HierarchyRequestError,false,true,,true,false,true" },
    // Every other of many children removed: the rest stay in order.
    { "var p = document.createElement('div'), kids = [];"
      "for (var i = 0; i < 2000; i++) kids.push(p.appendChild(document.createElement('i')));"
      "for (var i = 0; i < kids.length; i += 2) p.removeChild(kids[i]);"
      "[p.childNodes.length, p.firstChild === kids[1], p.lastChild === kids[1999], kids[1].nextSibling === "
      "kids[3],"
      "kids[3].previousSibling === kids[1], kids[0].parentNode, kids[0].nextSibling].join()",
        "1000,true,true,true,true,," },
    { "document.createElement('div').parentElement", "null" },
    { "document.body.parentElement === document.documentElement", "true" },
    { "document.documentElement.parentElement", "null" },
    { "[document.body.nodeType, document.createTextNode('x').nodeType, document.nodeType,"
      "document.createTextNode('x').nodeName, document.createElement('div').nodeName].join()",
        "1,3,9,#text,DIV" },
    { "var t = document.createTextNode('abc'); [t.data, t.length, t.textContent].join()", "abc,3,abc" },
    { "var p = document.createElement('div'); p.appendChild(document.createTextNode('a'));"
      "var s = document.createElement('span'); s.appendChild(document.createTextNode('b')); p.appendChild(s);"
      "p.appendChild(document.createTextNode('c')); p.textContent",
        "abc" },
    { "var p = document.createElement('div'); p.id = 'x'; p.className = 'k'; p.setAttribute('data-level', "
      "'3');"
      "var s = document.createElement('span'); s.appendChild(document.createTextNode('t')); p.appendChild(s);"
      "var q = p.cloneNode(true); [q !== p, q.id, q.className, q.getAttribute('data-level'), "
      "q.childNodes.length,"
      "q.firstChild.textContent, q.firstChild !== s].join()",
        "true,x,k,3,1,t,true" },
    { "var p = document.createElement('div'); p.appendChild(document.createElement('span'));"
      "p.cloneNode().childNodes.length",
        "0" },
    { "var p = document.createElement('div'); p.setAttribute('data-level-name', 'one'); p.dataset.speed = "
      "'2';"
      "p.dataset.maxHp = 10; [p.dataset.levelName, p.getAttribute('data-speed'), "
      "p.getAttribute('data-max-hp'),"
      "Object.keys(p.dataset).join('+'), 'speed' in p.dataset, p.dataset.none, p.dataset === "
      "p.dataset].join()",
        "one,2,10,levelName+speed+maxHp,true,,true" },
    { "var p = document.createElement('div'); p.dataset.a = '1'; delete p.dataset.a;"
      "[p.hasAttribute('data-a'), JSON.stringify(p.dataset)].join()",
        "false,{}" },
    { "var img = new Image(); img.dataset.src = 'x.png'; img.id = 'pic';"
      "[img.dataset.src, img.getAttribute('data-src'), img.id].join()",
        "x.png,x.png,pic" },
    { "var c = document.createElement('canvas'); c._game = 1; c.customState = { a: 2 }; c._game + "
      "c.customState.a",
        "3" },
    { "[window instanceof Window, window instanceof EventTarget, document instanceof Document,"
      "document instanceof Node, document instanceof HTMLDocument].join()",
        "true,true,true,true,true" },
    { "var d = document.createElement('div');"
      "[d instanceof Element, d instanceof HTMLElement, d instanceof Node, d instanceof EventTarget].join()",
        "true,true,true,true" },
    { "var c = document.createElement('canvas');"
      "[c instanceof HTMLCanvasElement, c instanceof HTMLElement, c instanceof Element].join()",
        "true,true,true" },
    { "var i = new Image();"
      "[i instanceof HTMLImageElement, i instanceof HTMLElement, i instanceof Element, i instanceof "
      "Node].join()",
        "true,true,true,true" },
    { "[typeof Element.prototype, typeof Element.prototype.getAttribute,"
      "Object.getPrototypeOf(HTMLElement.prototype) === Element.prototype,"
      "Object.getPrototypeOf(Element.prototype) === Node.prototype,"
      "Object.getPrototypeOf(Node.prototype) === EventTarget.prototype].join()",
        "object,function,true,true,true" },
    { "Object.getPrototypeOf(HTMLCanvasElement.prototype) === HTMLElement.prototype", "true" },
    // Engines tell contexts and elements apart by their constructor and its name.
    { "function made(tag, kind) {"
      "  var e = document.createElement(tag); return kind ? e.getContext(kind) : e;"
      "}"
      "[made('canvas', 'webgl2').constructor.name, made('canvas', 'webgl').constructor.name,"
      "made('canvas', '2d').constructor.name, made('canvas').constructor.name,"
      "document.createTextNode('x').constructor.name, new Image().constructor === HTMLImageElement,"
      "Node.prototype.constructor === Node, made('canvas', 'webgl2').constructor === WebGL2RenderingContext,"
      "made('canvas', 'webgl').createTexture().constructor.name].join()",
        "WebGL2RenderingContext,WebGLRenderingContext,CanvasRenderingContext2D,HTMLCanvasElement,"
        "Text,true,true,true,WebGLTexture" },
    { "try { new Element(); 'constructed' } catch (e) { e.name }", "TypeError" },
    { "try { new Node(); 'constructed' } catch (e) { e.name }", "TypeError" },
    { "var t = new EventTarget(); var n = 0; t.addEventListener('x', function () { n++; });"
      "t.dispatchEvent(new Event('x')); n",
        "1" },
    { "Object.prototype.toString.call(window) + Object.prototype.toString.call(document)",
        "[object Window][object HTMLDocument]" },
    { "var p = document.createElement('div'); p.appendChild(document.createElement('a'));"
      "p.appendChild(document.createTextNode('t')); p.appendChild(document.createElement('b'));"
      "[p.firstElementChild.nodeName, p.lastElementChild.nodeName, p.childElementCount,"
      "p.firstElementChild.nextElementSibling.nodeName, p.hasChildNodes()].join()",
        "A,B,2,B,true" },
    { "document.hasFocus()", "true" },
    // Fragments insert their children; innerHTML parses and serialises simple markup.
    { R"(var f = document.createDocumentFragment(); var a = document.createElement('a'); f.appendChild(a);
      f.appendChild(document.createTextNode('t')); var p = document.createElement('div'); var r = p.appendChild(f);
      [r === f, f.childNodes.length, p.childNodes.length, a.parentNode === p, f.nodeType, f.nodeName, f.parentNode,
      f instanceof DocumentFragment, f instanceof Node].join())",
        "true,0,2,true,11,#document-fragment,,true,true" },
    { R"(var p = document.createElement('div'); p.appendChild(document.createElement('i'));
      var f = new DocumentFragment(); f.appendChild(document.createElement('b')); f.appendChild(document.createElement('u'));
      p.insertBefore(f, p.firstChild); Array.from(p.childNodes).map(function (n) { return n.nodeName; }).join(''))",
        "BUI" },
    { R"(var p = document.createElement('div'); var f = document.createDocumentFragment();
      try { p.insertBefore(f, document.createElement('q')); 'no error' } catch (e) { e.name })",
        "NotFoundError" },
    { R"(var d = document.createElement('div');
      d.innerHTML = '<span id="a" class="k">hi <b>there</b></span><p>x &amp; y &lt;3 &#65;&#x42;</p>';
      [d.childNodes.length, d.firstChild.nodeName, d.firstChild.id, d.firstChild.className, d.textContent,
      d.firstChild.lastChild.nodeName].join('|'))",
        "2|SPAN|a|k|hi therex & y <3 AB|B" },
    { R"(var d = document.createElement('div'); d.innerHTML = 'a<br>b<input value="v">c' + 'd';
      [d.childNodes.length, d.innerHTML].join('|'))",
        R"(5|a<br>b<input value="v">cd)" },
    { R"(var d = document.createElement('div'); d.innerHTML = '<ul><li>1</li><li>2</li></ul>';
      [d.firstChild.childNodes.length, d.innerHTML].join('|'))",
        "2|<ul><li>1</li><li>2</li></ul>" },
    { R"(var d = document.createElement('div'); d.innerHTML = '<p style="width: 10px" data-x="1">q</p>';
      var p = d.firstChild; [p.style.width, p.dataset.x, d.innerHTML].join('|'))",
        R"(10px|1|<p style="width: 10px" data-x="1">q</p>)" },
    { "var d = document.createElement('div'); d.appendChild(document.createElement('i')); d.innerHTML = '';"
      "d.childNodes.length",
        "0" },
    { R"(var d = document.createElement('div'); d.innerHTML = '<style>a > b { }</style>x';
      [d.firstChild.nodeName, d.firstChild.textContent, d.innerHTML].join('|'))",
        "STYLE|a > b { }|<style>a > b { }</style>x" },
    // Comments in markup (the empty and unclosed ones, and the bogus comments of "<!x>" and
    // "</ y>" too) are read and, as this DOM's childNodes leaves every comment out, are not
    // children; a doctype is dropped. (Headless Chromium keeps the comments as children, nodeType 8,
    // and writes them back in innerHTML: "14|3:a 8: c1  3:b ...|a<!-- c1 -->b...".)
    { R"(var d = document.createElement('div');
      d.innerHTML = 'a<!-- c1 -->b<!---->c<!-->d<!--->e<!x>g</ y>h<!DOCTYPE html>i<!-- open';
      [d.childNodes.length, Array.from(d.childNodes).map(function (n) { return n.nodeType + ':' + n.nodeValue; }).join(' '),
      d.innerHTML].join('|'))",
        "7|3:a 3:b 3:c 3:d 3:e 3:g 3:hi|abcdeghi" },
    // Tags as the tokenizer reads them: "/>" closes no element, quotes only after "=", the first
    // of two attributes wins, a stray end tag and a tag the markup ends inside of are dropped.
    { R"(var d = document.createElement('div');
      d.innerHTML = '<i/>x<b title=it' + "'" + 's>y</b>z</q><p a="1" A="2" =q>w</p>v<span class="unclosed';
      [d.childNodes.length, d.innerHTML].join('|'))",
        R"(1|<i>x<b title="it's">y</b>z<p a="1" =q="">w</p>v</i>)" },
    { R"(var c = document.createComment('x'); [c.nodeType, c.nodeName, c.data, c.nodeValue, c.parentNode,
      c instanceof Comment, c instanceof CharacterData, c instanceof Node, c instanceof Element].join())",
        "8,#comment,x,x,,true,true,true,false" },
    { R"(var d = document.createElement('div'); d.innerHTML = '<p>a<!--z-->b</p>'; var e = d.cloneNode(true);
      [d.textContent, e.innerHTML, e.firstChild.childNodes[1].nodeName].join('|'))",
        "ab|<p>ab</p>|#text" },
    // Selectors on elements: the element itself is no match, its ancestors count for combinators.
    { R"(var d = document.createElement('div');
      d.innerHTML = '<ul class="m"><li id="x" data-k="v1">1</li><li class="a b">2</li></ul><p><span class="a">3</span></p>';
      [d.querySelector('li.a').textContent, d.querySelectorAll('li').length, d.querySelector('#x').textContent,
      d.querySelector('[data-k^=v]').id, d.querySelector('ul > li:last-child').textContent, d.querySelectorAll('.a').length,
      d.querySelector('ul li + li').textContent, d.querySelector('p span.a').textContent, d.querySelector('li:not(.a)').id,
      d.querySelectorAll('span, li').length, d.querySelectorAll('span, li')[0].nodeName, d.querySelector('div li').id,
      d.querySelector('div'), d.querySelector('[data-k="V1" i]').id, d.querySelector('li ~ li').className,
      d.querySelector('*').nodeName, d.querySelector('ul').querySelector('p'), d.firstChild.firstChild.matches('ul > li'),
      d.querySelector('span').closest('p').nodeName, d.querySelector('span').closest('ul')].join('|'))",
        "2|2|1|x|2|2|2|3|x|3|LI|x||x|a b|UL||true|P|" },
    { R"(var d = document.createElement('div'); ['[', 'li..a', 'a >', ':hover2', ''].map(function (s) {
      try { d.querySelector(s); return 'ok'; } catch (e) { return e.name; } }).join())",
        "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError" },
    { R"(var d = document.createElement('div'); d.innerHTML = '<img src="x.png" width="3" alt=a>'; var i = d.firstChild;
      [i.nodeName, i instanceof HTMLImageElement, i.parentNode === d, i.width, d.innerHTML, d.querySelector('img') === i].join('|'))",
        R"(IMG|true|true|3|<img src="x.png" width="3" alt="a">|true)" },
    // Shadow roots: open and closed, their markup, and the hosts and inits that are refused.
    { "var h = document.createElement('div'); var r = h.attachShadow({ mode: 'open' }); [r instanceof "
      "ShadowRoot,"
      "r instanceof DocumentFragment, r.host === h, r.mode, h.shadowRoot === r, r.nodeType, "
      "String(r)].join()",
        "true,true,true,open,true,11,[object ShadowRoot]" },
    { "var h = document.createElement('span'); var r = h.attachShadow({ mode: 'closed' });"
      "[String(h.shadowRoot), r.mode, document.createElement('p').shadowRoot].join()",
        "null,closed," },
    { "var h = document.createElement('section'); h.appendChild(document.createElement('canvas'));"
      "var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<slot></slot>';"
      "[r.innerHTML, r.firstChild.nodeName, h.childNodes.length, h.firstChild.nodeName].join()",
        "<slot></slot>,SLOT,1,CANVAS" },
    { "[{ mode: 'x' }, undefined, {}, null].map(function (init) { try {"
      "document.createElement('div').attachShadow(init); return 'ok'; } catch (e) { return e.name; } "
      "}).join()",
        "TypeError,TypeError,TypeError,TypeError" },
    { "['canvas', 'img', 'my-widget', 'h3'].map(function (name) { try {"
      "document.createElement(name).attachShadow({ mode: 'open' }); return 'ok'; } catch (e) { return "
      "e.name; }"
      "}).join()",
        "NotSupportedError,NotSupportedError,ok,ok" },
    { "var h = document.createElement('div'); h.attachShadow({ mode: 'open' });"
      "try { h.attachShadow({ mode: 'open' }); 'no error' } catch (e) { e.name }",
        "NotSupportedError" },
};

// Every case runs inside one page load and is judged by the page's own test.equal, labelled with
// the case's code, so a mismatch names its source. The C++ side builds the page, then checks only
// run's result and expectClean.
TEST(DomTreePage, TreeChangesNodesAndInterfacesReadAsInABrowser)
{
    // The cases become a JavaScript array literal of [code, expected] pairs, one per line; the
    // first case, for example, turns into [`var p = document.createElement('div'); ...
    // p.appendChild(c) === c`, `true`], and the comma after the last pair is allowed in an array
    // literal.
    std::string cases = "var cases = [\n";
    // std::string("[`") makes the left side a std::string, so each + appends; adding two const
    // char* pointers would not compile.
    for (const TreeCase& item : kTreeCases)
        cases += std::string("[`") + item.code + "`, `" + item.expected + "`],\n";
    // Closes the literal; the inline script below reads it as the global cases.
    cases += "];\n";
    // Each test builds its own harness and adds its own pages to it, so no page is shared between
    // tests.
    test::PageHarness harness;
    // The page loads /test/assert.js first, which the script relies on for test.equal and
    // test.finish. (0, eval) is an indirect call, so each case runs in global scope and cannot see
    // item or value from the forEach callback. Every case runs synchronously, so test.finish is
    // reached only after all of them have been compared.
    harness.addPage("/index.html",
        "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n" + cases
            + R"JS(
        cases.forEach(function (item) {
            var value;
            try {
                value = String((0, eval)(item[0]));
            } catch (e) {
                value = 'threw ' + e;
            }
            test.equal(value, item[1], item[0]);
        });
        test.finish();
    </script></body></html>)JS");
    // ASSERT_TRUE returns from the test when run reports failure, so expectClean runs only after a
    // run that reported success.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// An <img> from markup joins the tree and loads like one of the page's HTML: its load event
// fires and it draws.
TEST(DomTreePage, ImagesFromMarkupLoadAndDraw)
{
    // The image is found through document.querySelector only because holder was appended to
    // document.body before its innerHTML was set; parentNode.parentNode is holder because the
    // markup wraps the img in a p.
    test::PageHarness harness;
    // The load listener is added after innerHTML has set the src, in the same script, which relies
    // on the load event firing in a later task rather than during the assignment. test.finish is
    // called only from that listener. The canvas is 1 by 1, matching the expected naturalWidth of
    // 1, and an alpha of 255 at (0, 0) shows that drawImage wrote an opaque pixel.
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head>
<body><script>
    var png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    var holder = document.createElement('div');
    document.body.appendChild(holder);
    holder.innerHTML = '<p><img class="sprite" src="' + png + '"></p>';
    var image = document.querySelector('img.sprite');
    test.check(image !== null && image.parentNode.parentNode === holder, 'the image is in the tree');
    image.addEventListener('load', function () {
        var canvas = document.createElement('canvas');
        canvas.width = canvas.height = 1;
        var context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        test.equal(image.complete + ' ' + image.naturalWidth, 'true 1', 'loaded');
        test.equal(context.getImageData(0, 0, 1, 1).data[3], 255, 'drawn');
        test.finish();
    });
</script></body></html>)HTML");
    // The page's test ends only in the image's load listener, so this run needs that event to
    // fire.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// What a test harness's page relies on: the body's onload attribute runs at load with `event`,
// a script element's text is its child text node (a shader's source), ids of the markup above a
// script are window globals, and img.decode settles as the load does.
TEST(DomTreePage, HarnessPagesStartFromTheirMarkup)
{
    // Order matters on this page: the first inline script runs while the body is still being
    // parsed, the second defines finishLater, and the body's onload attribute calls finishLater
    // only at load, after both scripts have run. Only finishLater ends the page's test, once every
    // decode promise has settled.
    test::PageHarness harness;
    // In this raw string, escapes such as \n reach JavaScript unchanged; the shader text starts
    // with one because the element's text begins right after its tag's '>'. In the onload
    // attribute, typeof event reads 'object' and this is window. Promise.all keeps the order of
    // the pushes, not of settling: good gives 'decoded 1', bad and the src-less image reject with
    // EncodingError, and markupImage gives 'markup 1' despite its changed type. The second
    // script's var gameCanvas replaces the id global from then on.
    harness.addPage("/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script>
<script id="vshader" type="x-shader/x-vertex">
attribute vec4 position;
void main() { gl_Position = position; }
</script></head>
<body onload="window.loadedBy = 'attribute ' + typeof event + ' ' + (this === window); finishLater();">
<canvas id="gameCanvas" width="4" height="4"></canvas>
<img id="markupImage">
<script>
    var shader = document.getElementById('vshader');
    var source = '';
    for (var child = shader.firstChild; child; child = child.nextSibling) {
        if (child.nodeType == 3)
            source += child.textContent;
    }
    test.equal(source, '\nattribute vec4 position;\nvoid main() { gl_Position = position; }\n', 'the shader text');
    test.equal(shader.text, source, 'the script text');
    test.check(typeof gameCanvas === 'object' && gameCanvas === document.getElementById('gameCanvas'),
        'an id of the markup above is a global');
    test.equal(typeof vshader, 'object', 'so is a script element\'s');

    var png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    var decodes = [];
    var good = new Image();
    good.src = png;
    decodes.push(good.decode().then(function () { return 'decoded ' + good.naturalWidth; }, function (e) { return e.name; }));
    var bad = new Image();
    bad.src = 'data:image/png;base64,AAAA';
    decodes.push(bad.decode().then(function () { return 'decoded'; }, function (e) { return e.name; }));
    decodes.push(new Image().decode().then(function () { return 'decoded'; }, function (e) { return e.name; }));
    // An image of the markup above is one already, and decodes a data URL of any type by its bytes.
    markupImage.src = png.replace('image/png', 'type/png');
    decodes.push(markupImage.decode().then(function () { return 'markup ' + markupImage.naturalWidth; },
        function (e) { return e.name; }));

</script><script>
    // A page's own variable of the name wins.
    var gameCanvas = 5;
    test.equal(gameCanvas, 5, 'a variable of the id\'s name');
    var finishLater = function () {
        Promise.all(decodes).then(function (results) {
            test.equal(results.join(), 'decoded 1,EncodingError,EncodingError,markup 1', 'img.decode');
            test.equal(window.loadedBy, 'attribute object true', 'the body onload attribute');
            test.finish();
        });
    };
</script></body></html>)HTML");
    // The run has to reach the window's load, since finishLater is called only from the body's
    // onload attribute.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A 1x1 PNG, served as a file of the page.
const unsigned char kPixelPng[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00,
    0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xfc, 0xcf,
    0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x05, 0x02, 0x00, 0x5f, 0xc8, 0xf1, 0xd2, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

// An <img> of the markup above a script is an image already when the script runs: it has
// decode, one without a source is complete, one with a source is loading, and the window's load
// still waits for it.
TEST(DomTreePage, ImagesAboveAScriptAreImagesWhenItRuns)
{
    // Both the markup's sourced image and the src the script later gives empty point at
    // /pixel.png, so the harness serves it beside the page.
    test::PageHarness harness;
    // The array holds 0x00 bytes, so the std::string is built from a pointer and sizeof to keep
    // every byte; a constructor taking only a const char* would stop at the first zero.
    // reinterpret_cast is needed because the bytes are unsigned char.
    harness.addPage("/pixel.png", std::string(reinterpret_cast<const char*>(kPixelPng), sizeof(kPixelPng)));
    // When the script runs, empty has no src and reads complete, while sourced has begun fetching
    // and does not. The window's load listener then expects sourced loaded with naturalWidth 1.
    // empty.decode starts right after its src is set, but its promise is read only inside that
    // listener, and test.finish waits for it there.
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head>
<body><img id="empty"><img id="sourced" src="/pixel.png">
<script>
    var empty = document.getElementById('empty');
    var sourced = document.getElementById('sourced');
    test.equal([typeof empty.decode, empty.complete, typeof sourced.decode, sourced.complete].join(),
        'function,true,function,false', 'the images as the script sees them');
    empty.src = '/pixel.png';
    var decoded = empty.decode().then(function () { return 'decoded ' + empty.naturalWidth; },
        function (e) { return e.name; });
    window.addEventListener('load', function () {
        test.equal(sourced.complete + ' ' + sourced.naturalWidth, 'true 1', 'load waited for the image');
        decoded.then(function (result) {
            test.equal(result, 'decoded 1', 'decode of a source the script set');
            test.finish();
        });
    });
</script></body></html>)HTML");
    // test.finish runs only after both the window's load and empty's decode have settled, so the
    // run spans both.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// What libraries watch and search the tree with: an element's live collections, a
// MutationObserver's records (child lists, attributes with their old values, text, subtree,
// delivered as one microtask, taken early or stopped), the languages, style shorthands and
// computed colours. The expected values are headless Chromium's.
TEST(DomTreePage, ObserversCollectionsAndStylesReadAsInABrowser)
{
    // The observer's callback is queued as a microtask at the first change, before the
    // Promise.resolve().then below, so the log reads sync:0, then one cb with all seven records,
    // then micro. The first data-x record's oldValue is null, read as nothing; the record for the
    // appended i has SECTION as previousSibling. In the microtask, className 'k' queues one record
    // that takeRecords takes, giving taken 1; disconnect drops the 'later' record and 'after' is
    // never observed, so no second cb appears. The check waits for a timer, so any further
    // callback would already be logged.
    test::PageHarness harness;
    // The synchronous cases share root: the first appends a third element, a p, so the second's
    // getElementsByTagName('*') counts 3. Setting the first p's className to 'a' drops it from the
    // live 'b' list, from 2 to 1, and leaves nothing matching 'a b'. observe throws a TypeError
    // when none of childList, attributes or characterData is asked for, or when attributeOldValue
    // comes with attributes false.
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head>
<body><div id="root"><p class="a b">x</p><span class="b">y</span></div><script>
var root = document.getElementById('root');
var cases = [
    ["var ps = root.getElementsByTagName('p'); var n = ps.length; root.appendChild(document.createElement('p')); [n, ps.length, ps[1].nodeName, ps.item(5), typeof ps.namedItem, ps instanceof HTMLCollection, Array.isArray(ps)].join()",
        "1,2,P,,function,true,false"],
    ["var bs = root.getElementsByClassName('b'); var n = bs.length; root.firstChild.className = 'a'; [n, bs.length, bs[0].nodeName, root.getElementsByClassName('a b').length, root.getElementsByClassName('').length, root.getElementsByTagName('*').length].join()",
        "2,1,SPAN,0,0,3"],
    ["[navigator.languages[0] === navigator.language, navigator.languages === navigator.languages, Object.isFrozen(navigator.languages)].join()",
        "true,true,true"],
    ["var d = document.createElement('div'); d.style.background = '#1d2b53 url(a.png) no-repeat'; [d.style.backgroundColor !== '', d.style.backgroundImage].join('|')",
        'true|url("a.png")'],
    ["var d = document.createElement('div'); document.body.appendChild(d); d.style.cssText = 'margin: 1px 2px; padding: 3px; color: #1d2b53; background-color: rgba(255, 0, 0, 0.5); border: 2px solid red'; var s = getComputedStyle(d); [s.marginTop, s.marginRight, s.marginBottom, s.marginLeft, s.paddingLeft, s.color, s.backgroundColor, s.borderTopColor, s.borderLeftWidth].join('|')",
        "1px|2px|1px|2px|3px|rgb(29, 43, 83)|rgba(255, 0, 0, 0.5)|rgb(255, 0, 0)|2px"],
    ["var d = document.createElement('div'); document.body.appendChild(d); [getComputedStyle(d).color, getComputedStyle(d).backgroundColor, (d.style.color = 'hsl(120, 100%, 50%)', getComputedStyle(d).color), (d.style.color = 'transparent', getComputedStyle(d).color)].join('|')",
        "rgb(0, 0, 0)|rgba(0, 0, 0, 0)|rgb(0, 255, 0)|rgba(0, 0, 0, 0)"],
    ["var d = document.createElement('div'); d.style.font = 'bold 12px/1.5 Arial, sans-serif'; [d.style.fontWeight, d.style.fontSize, d.style.lineHeight, d.style.fontFamily].join('|')",
        "bold|12px|1.5|Arial, sans-serif"],
    ["try { new MutationObserver(function () {}).observe(root, {}); 'no error' } catch (e) { e.name }", "TypeError"],
    ["try { new MutationObserver(function () {}).observe(root, { attributeOldValue: true, attributes: false }); 'no error' } catch (e) { e.name }",
        "TypeError"],
    ["try { new MutationObserver(); 'no error' } catch (e) { e.name }", "TypeError"],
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
var log = [];
var box = document.createElement('div');
document.body.appendChild(box);
var inner = document.createElement('section');
box.appendChild(inner);
var text = document.createTextNode('one');
inner.appendChild(text);
var mo = new MutationObserver(function (records, observer) {
    log.push('cb:' + (observer === mo) + ':' + records.map(function (r) {
        return [r.type, r.target.nodeName, r.addedNodes.length, r.removedNodes.length, r.previousSibling && r.previousSibling.nodeName,
            r.nextSibling && r.nextSibling.nodeName, r.attributeName, r.oldValue].join('/');
    }).join(' '));
});
mo.observe(box, { childList: true, attributes: true, attributeOldValue: true, subtree: true, characterData: true,
    characterDataOldValue: true });
box.setAttribute('data-x', '1');
box.setAttribute('data-x', '2');
var a = document.createElement('i');
box.appendChild(a);
inner.appendChild(document.createElement('b'));
text.data = 'two';
box.removeChild(a);
box.removeAttribute('data-x');
log.push('sync:' + log.length);
var taken;
Promise.resolve().then(function () {
    log.push('micro');
    box.className = 'k';
    taken = mo.takeRecords().length;
    box.id = 'later';
    mo.disconnect();
    box.id = 'after';
    setTimeout(function () {
        test.equal(log.join(' ; ') + ' ; taken ' + taken, 'sync:0 ; cb:true:attributes/DIV/0/0///data-x/ '
            + 'attributes/DIV/0/0///data-x/1 childList/DIV/1/0/SECTION/// childList/SECTION/1/0/#text/// '
            + 'characterData/#text/0/0////one childList/DIV/0/1/SECTION/// attributes/DIV/0/0///data-x/2 ; micro ; taken 1',
            'the records');
        test.finish();
    }, 10);
});
</script></body></html>)HTML");
    // As in the tests above, a run that reports failure returns here, before expectClean.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

} // namespace
} // namespace vesko
