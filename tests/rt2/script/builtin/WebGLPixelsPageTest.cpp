// Pixels that reach WebGL textures from a page's other sources, as a browser hands them over:
// a 2D canvas and a WebGL canvas under every combination of UNPACK_FLIP_Y_WEBGL and
// UNPACK_PREMULTIPLY_ALPHA_WEBGL, read back through a framebuffer. The expected values are
// headless Chromium's.

#include <gtest/gtest.h>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

TEST(WebGLPixelsPage, CanvasUploadsFollowTheUnpackFlags)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
// 2 x 2 sources: the top row green at half alpha, the bottom row opaque blue.
function source2d() {
    var c = document.createElement('canvas');
    c.width = 2;
    c.height = 2;
    var x = c.getContext('2d');
    x.fillStyle = 'rgba(0,255,0,0.5)';
    x.fillRect(0, 0, 2, 1);
    x.fillStyle = 'rgb(0,0,255)';
    x.fillRect(0, 1, 2, 1);
    return c;
}
function sourceWebGL() {
    var c = document.createElement('canvas');
    c.width = 2;
    c.height = 2;
    var g = c.getContext('webgl', { preserveDrawingBuffer: true });
    g.clearColor(0, 0, 1, 1);
    g.clear(g.COLOR_BUFFER_BIT);
    g.enable(g.SCISSOR_TEST);
    g.scissor(0, 1, 2, 1);
    g.clearColor(0, 0.5, 0, 0.5);
    g.clear(g.COLOR_BUFFER_BIT);
    return c;
}
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
var gl = canvas.getContext('webgl');
// Texture rows 0 and 1 (the source's top row first unless flipped).
function upload(source, flip, premultiply) {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    var f = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, f);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
    var p = new Uint8Array(16);
    gl.readPixels(0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, p);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    return [p[0], p[1], p[2], p[3]].join() + ' / ' + [p[8], p[9], p[10], p[11]].join();
}
var out = [];
var sources = { '2d': source2d(), 'webgl': sourceWebGL() };
for (var name in sources) {
    for (var flip = 0; flip < 2; ++flip) {
        for (var premultiply = 0; premultiply < 2; ++premultiply)
            out.push(name + ' flip=' + flip + ' premultiply=' + premultiply + ': ' + upload(sources[name], !!flip, !!premultiply));
    }
}
test.equal(gl.getError(), gl.NO_ERROR, 'no error');
test.equal(out.join('\n'), [
    '2d flip=0 premultiply=0: 0,255,0,128 / 0,0,255,255',
    '2d flip=0 premultiply=1: 0,128,0,128 / 0,0,255,255',
    '2d flip=1 premultiply=0: 0,0,255,255 / 0,255,0,128',
    '2d flip=1 premultiply=1: 0,0,255,255 / 0,128,0,128',
    'webgl flip=0 premultiply=0: 0,255,0,128 / 0,0,255,255',
    'webgl flip=0 premultiply=1: 0,128,0,128 / 0,0,255,255',
    'webgl flip=1 premultiply=0: 0,0,255,255 / 0,255,0,128',
    'webgl flip=1 premultiply=1: 0,0,255,255 / 0,128,0,128'
].join('\n'), 'uploads');
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

} // namespace
} // namespace vesko
