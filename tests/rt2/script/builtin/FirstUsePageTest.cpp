// The drawing parts of the built-in scripts run at their first use: whatever a page touches
// first (a context of either kind, an OffscreenCanvas's, an interface's prototype, a colour of a
// computed style, a child window), it sees the part completed, and the other kind still waits.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// A test page: `script` after the assert helper and waits(name), whether a global is still a
// stand-in of a waiting part; it ends the test itself unless `finishes` is false.
std::string page(const std::string& script, bool finishes = true)
{
    // waits(name) is true only while window has an own accessor of that name with a getter
    // function, so it turns false once the name holds a plain value or is gone. With `finishes`
    // false no test.finish() is appended and the script must call it itself, as the child-window
    // test does from the frame's onload.
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n"
           "function waits(name) {\n"
           "    var d = Object.getOwnPropertyDescriptor(window, name);\n"
           "    return !!d && typeof d.get === 'function';\n"
           "}\n"
        + script + (finishes ? "\ntest.finish();" : "") + "\n</script></body></html>";
}

// Each case loads its own page and touches one drawing feature first, then checks through waits()
// that the other kind has not run yet.
TEST(FirstUsePage, WhatAPageTouchesFirstIsCompleteAndTheOtherKindWaits)
{
    // One page per case: `name` labels failures through SCOPED_TRACE, and `script` is wrapped by
    // page() with test.finish() appended.
    struct Case {
        const char* name;
        const char* script;
    };
    // The prototypes case replaces save and getParameter on the interfaces' prototypes before any
    // context exists; contexts made afterwards must call the page's wrappers, so one save is
    // counted, restore brings fillStyle back to '#ff0000', and the VERSION query is recorded. The
    // OffscreenCanvas case fills a 4 by 4 canvas with lime and reads the first pixel as
    // 0,255,0,255.
    const Case cases[] = {
        { "a 2D context first", R"JS(
            test.check(waits('CanvasRenderingContext2D') && waits('WebGLRenderingContext'), 'both wait at first');
            var x = document.createElement('canvas').getContext('2d');
            x.fillStyle = 'magenta';
            test.equal(x.fillStyle, '#ff00ff');
            test.equal(x.constructor, CanvasRenderingContext2D);
            test.equal(typeof x.measureText('a').width, 'number');
            test.equal(typeof document.fonts.ready, 'object');
            test.check(waits('WebGLRenderingContext') && waits('WebGL2RenderingContext'), 'WebGL still waits');
        )JS" },
        { "a WebGL context first", R"JS(
            var gl = document.createElement('canvas').getContext('webgl');
            test.equal(String(gl), '[object WebGLRenderingContext]');
            test.equal(gl.constructor, WebGLRenderingContext);
            test.equal(WebGLBuffer.prototype.constructor, WebGLBuffer);
            test.equal(String(gl.createBuffer()), '[object WebGLBuffer]');
            test.equal(gl.getError(), 0);
            test.check(waits('CanvasRenderingContext2D') && waits('Path2D'), '2D still waits');
        )JS" },
        { "a WebGL 2 context first", R"JS(
            var gl = document.createElement('canvas').getContext('webgl2');
            test.equal(String(gl), '[object WebGL2RenderingContext]');
            test.equal(gl.constructor, WebGL2RenderingContext);
            test.equal(String(gl.createVertexArray()), '[object WebGLVertexArrayObject]');
            test.check(waits('CanvasRenderingContext2D'), '2D still waits');
        )JS" },
        { "prototypes patched before any context", R"JS(
            var saves = 0, save = CanvasRenderingContext2D.prototype.save;
            test.equal(typeof CanvasRenderingContext2D.prototype.roundRect, 'function', 'the completed prototype');
            CanvasRenderingContext2D.prototype.save = function () {
                saves++;
                return save.apply(this, arguments);
            };
            var asked = [], getParameter = WebGLRenderingContext.prototype.getParameter;
            WebGLRenderingContext.prototype.getParameter = function (name) {
                asked.push(name);
                return getParameter.apply(this, arguments);
            };
            var x = document.createElement('canvas').getContext('2d');
            x.fillStyle = '#ff0000';
            x.save();
            x.fillStyle = '#0000ff';
            x.restore();
            test.equal(saves + ' ' + x.fillStyle, '1 #ff0000', 'the page wraps the part\'s save');
            var gl = document.createElement('canvas').getContext('webgl');
            test.equal(typeof gl.getParameter(gl.VERSION), 'string');
            test.check(asked.indexOf(gl.VERSION) >= 0, 'the page wraps the part\'s getParameter');
        )JS" },
        { "an OffscreenCanvas first", R"JS(
            var x = new OffscreenCanvas(4, 4).getContext('2d');
            test.equal(Object.getPrototypeOf(x), OffscreenCanvasRenderingContext2D.prototype);
            test.check(Object.prototype.hasOwnProperty.call(OffscreenCanvasRenderingContext2D.prototype, 'measureText'),
                'the 2D members are copied');
            x.fillStyle = 'lime';
            x.fillRect(0, 0, 4, 4);
            test.equal(Array.prototype.join.call(x.getImageData(0, 0, 1, 1).data), '0,255,0,255');
            test.equal(String(new OffscreenCanvas(4, 4).getContext('webgl')), '[object WebGLRenderingContext]');
        )JS" },
        { "a colour of a computed style first", R"JS(
            var d = document.createElement('div');
            document.body.appendChild(d);
            d.style.color = 'magenta';
            test.equal(getComputedStyle(d).color, 'rgb(255, 0, 255)');
            test.check(waits('WebGLRenderingContext'), 'WebGL still waits');
        )JS" },
        { "a canvas exported before any context", R"JS(
            var c = document.createElement('canvas');
            test.equal(c.toDataURL().slice(0, 22), 'data:image/png;base64,');
            test.equal(typeof c.toBlob, 'function');
            test.check(waits('CanvasRenderingContext2D') && waits('WebGLRenderingContext'), 'both still wait');
        )JS" },
    };
    // The harness lives inside the loop body, so every case starts from a page of its own where
    // nothing has been touched yet.
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure raised until the end of this iteration,
        // including those from expectClean.
        SCOPED_TRACE(c.name);
        test::PageHarness harness;
        harness.addPage("/index.html", page(c.script));
        // ASSERT_TRUE returns from the whole test, so a page that fails to run stops the remaining
        // cases as well.
        ASSERT_TRUE(harness.run("/index.html"));
        harness.expectClean();
    }
}

// A child window copies the page's globals: the waiting parts run first, and the child's
// contexts of both kinds are complete.
TEST(FirstUsePage, AChildWindowGetsTheCompletedDrawingParts)
{
    test::PageHarness harness;
    // finishes is false: the check that both parts ran happens right after the frame is appended,
    // and test.finish() waits for the frame's onload, where the child's result string is compared.
    harness.addPage("/index.html",
        page(R"JS(
        var frame = document.createElement('iframe');
        frame.src = 'child.html';
        document.body.appendChild(frame);
        test.check(!waits('CanvasRenderingContext2D') && !waits('WebGLRenderingContext'), 'both ran');
        frame.onload = function () {
            test.equal(frame.contentWindow.result, '#ff00ff,[object WebGLRenderingContext],true,true,function');
            test.finish();
        };
    )JS",
            false));
    // The child page loads no assert helper; it only joins its findings into window.result, which
    // the parent reads through contentWindow and matches whole: the normalised fillStyle, the
    // context's string, constructor identity, instanceof and typeof Path2D.
    harness.addPage("/child.html", R"HTML(<!DOCTYPE html><html><body><script>
var x = document.createElement('canvas').getContext('2d');
x.fillStyle = 'magenta';
var gl = document.createElement('canvas').getContext('webgl');
window.result = [x.fillStyle, String(gl), gl.constructor === WebGLRenderingContext,
    x instanceof CanvasRenderingContext2D, typeof Path2D].join();
</script></body></html>)HTML");
    // ASSERT_TRUE ends the test here when the run fails, so expectClean only runs after a
    // successful run.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

} // namespace
} // namespace vesko
