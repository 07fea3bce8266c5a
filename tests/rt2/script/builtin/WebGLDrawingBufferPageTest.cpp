// A WebGL context's drawing buffer and textures as a page sees them in the whole runtime: the
// boxes a context starts with, its pictures as data URLs, what a draw counts as a feedback loop,
// and WebGL 1's float luminance and alpha textures (expected values are headless Chromium's).

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// A program that samples texture unit 0 at one point over a triangle covering the canvas, set
// up on `gl` with its attribute at 0.
constexpr const char* kSampleOneTexture = R"JS(
function shader(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec4 p; void main() { gl_Position = p; }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; uniform sampler2D t; void main() { gl_FragColor = texture2D(t, vec2(0.5)); }'));
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
)JS";

// The viewport and scissor boxes are the drawing buffer's size when the context is made; a
// canvas resized before the context's first call keeps them (the main canvas draws through the
// screen's GL context at once, another only from its first call).
TEST(WebGLDrawingBufferPage, BoxesKeepTheSizeTheContextWasMadeWith)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<canvas id="main" width="16" height="16"></canvas><canvas id="other" width="16" height="16"></canvas>
<script>
['main', 'other'].forEach(function (id) {
    var canvas = document.getElementById(id);
    var gl = canvas.getContext('webgl', { antialias: false });
    canvas.width = 32;
    canvas.height = 32;
    test.equal([gl.getParameter(gl.VIEWPORT).join(), gl.getParameter(gl.SCISSOR_BOX).join()].join(' / '),
        '0,0,16,16 / 0,0,16,16', id + ' boxes');
    gl.enable(gl.SCISSOR_TEST);
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var p = new Uint8Array(32 * 32 * 4);
    gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, p);
    var at = function (x, y) { return p[(y * 32 + x) * 4 + 1]; };
    test.equal([at(0, 0), at(15, 15), at(16, 0), at(0, 16), at(31, 31)].join(), '255,255,0,0,0', id + ' scissored clear');
});
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

// toDataURL writes a PNG of colours not multiplied by alpha whatever the context's
// premultipliedAlpha, and for "image/jpeg" (in any case) a JPEG of the picture over black.
// Each URL is loaded as an image and read back through a texture.
TEST(WebGLDrawingBufferPage, DataUrlsHoldUnmultipliedPngsAndJpegsOverBlack)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var cases = [
    // attributes, colour drawn (as stored), type, expected texel, tolerance
    [{}, [32, 64, 128, 128], 'image/png', [64, 128, 255, 128], 2],
    [{ antialias: true }, [32, 64, 128, 128], 'image/png', [64, 128, 255, 128], 2],
    [{ premultipliedAlpha: false }, [255, 192, 128, 1], 'image/png', [255, 192, 128, 1], 0],
    [{ premultipliedAlpha: false }, [255, 255, 255, 128], 'image/jpeg', [128, 128, 128, 255], 2],
    [{}, [128, 128, 128, 128], 'IMAGE/JPEG', [128, 128, 128, 255], 2],
    [{ alpha: false }, [10, 200, 30, 255], 'image/png', [10, 200, 30, 255], 0],
];
var reader = document.createElement('canvas').getContext('webgl');
function texel(image) {
    var gl = reader;
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
    var f = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, f);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
    var p = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
    return Array.from(p);
}
var left = cases.length;
cases.forEach(function (c) {
    var canvas = document.createElement('canvas');
    canvas.width = canvas.height = 2;
    var gl = canvas.getContext('webgl', c[0]);
    gl.clearColor(c[1][0] / 255, c[1][1] / 255, c[1][2] / 255, c[1][3] / 255);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var url = canvas.toDataURL(c[2]);
    var name = JSON.stringify(c[0]) + ' ' + c[2];
    test.equal(url.split(';')[0], 'data:' + c[2].toLowerCase(), name + ' type');
    var image = new Image();
    image.onload = function () {
        var got = texel(image);
        var near = got.every(function (v, i) { return Math.abs(v - c[3][i]) <= c[4]; });
        test.equal(near ? 'near' : got.join(), 'near', name + ' texel (want ' + c[3].join() + ')');
        if (--left === 0)
            test.finish();
    };
    image.src = url;
});
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

// A draw that samples the texture its framebuffer draws into is refused, unless the texture is
// incomplete by WebGL 1's rules: it is then sampled as black, never read.
TEST(WebGLDrawingBufferPage, OnlyACompleteTextureMakesAFeedbackLoop)
{
    test::PageHarness harness;
    harness.addPage("/index.html",
        R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var gl = document.createElement('canvas').getContext('webgl');
)HTML" + std::string(kSampleOneTexture)
            + R"HTML(var cases = [
    // size, min filter, wrap, mipmaps made, error
    [2, gl.NEAREST, gl.CLAMP_TO_EDGE, false, gl.INVALID_OPERATION],
    [2, gl.NEAREST_MIPMAP_NEAREST, gl.CLAMP_TO_EDGE, false, gl.NO_ERROR],
    [2, gl.NEAREST_MIPMAP_NEAREST, gl.CLAMP_TO_EDGE, true, gl.INVALID_OPERATION],
    [3, gl.NEAREST, gl.REPEAT, false, gl.NO_ERROR],
    [3, gl.LINEAR, gl.CLAMP_TO_EDGE, false, gl.INVALID_OPERATION],
];
cases.forEach(function (c, i) {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, c[0], c[0], 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    if (c[3])
        gl.generateMipmap(gl.TEXTURE_2D);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, c[1]);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, c[2]);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, c[2]);
    var f = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, f);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    test.equal(gl.getError(), c[4], 'case ' + i);
});
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

// OES_texture_float's luminance and alpha textures sample as (l, l, l, 1), (0, 0, 0, a) and
// (l, l, l, a), from a full upload and a sub-image one; they are no colour attachments; a
// texture that held one renders as RGBA once given an RGBA image; and an RGB float texture is
// a colour attachment that stays RGB (alpha 1) whatever draws and clears write.
TEST(WebGLDrawingBufferPage, FloatLuminanceAndAlphaTexturesSampleAsWebGL1Formats)
{
    test::PageHarness harness;
    harness.addPage("/index.html",
        R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var canvas = document.createElement('canvas');
canvas.width = canvas.height = 1;
var gl = canvas.getContext('webgl', { premultipliedAlpha: false, antialias: false });
test.equal(!!gl.getExtension('OES_texture_float'), true, 'OES_texture_float');
)HTML" + std::string(kSampleOneTexture)
            + R"HTML(function sampled() {
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    var p = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
    return Array.from(p).join();
}
var texture = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
var framebuffer = gl.createFramebuffer();
var out = [];
[['LUMINANCE', [0.6]], ['ALPHA', [0.25]], ['LUMINANCE_ALPHA', [0.6, 0.25]]].forEach(function (c) {
    var format = gl[c[0]];
    gl.texImage2D(gl.TEXTURE_2D, 0, format, 1, 1, 0, format, gl.FLOAT, new Float32Array(c[1]));
    var full = sampled();
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, format, gl.FLOAT, new Float32Array(c[1].map(function (v) { return 1 - v; })));
    var sub = sampled();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    out.push(c[0] + ': ' + full + ' | ' + sub + ' | ' + gl.checkFramebufferStatus(gl.FRAMEBUFFER));
});
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.FLOAT, null);
out.push('RGBA: ' + gl.checkFramebufferStatus(gl.FRAMEBUFFER));
gl.clearColor(0.25, 0.5, 0.75, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
var f = new Float32Array(4);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.FLOAT, f);
out.push('cleared: ' + Array.from(f).join());
// RGB float: a colour attachment whose alpha reads 1 after draws and clears that write another.
var rgb = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, rgb);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 1, 1, 0, gl.RGB, gl.FLOAT, new Float32Array([0.5, 0.25, 2]));
gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, rgb, 0);
out.push('RGB: ' + gl.checkFramebufferStatus(gl.FRAMEBUFFER));
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.FLOAT, f);
out.push('RGB uploaded: ' + Array.from(f).join());
gl.clearColor(0.75, 0.5, 0.25, 0);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.FLOAT, f);
out.push('RGB cleared: ' + Array.from(f).join());
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.ALPHA, 1, 1, 0, gl.ALPHA, gl.FLOAT, new Float32Array([0.5]));
gl.drawArrays(gl.TRIANGLES, 0, 3);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.FLOAT, f);
out.push('RGB drawn: ' + Array.from(f).join());
gl.bindTexture(gl.TEXTURE_2D, rgb);
gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, null, 0);
out.push('RGB sampled: ' + sampled());
test.equal(gl.getError(), gl.NO_ERROR, 'no error');
test.equal(out.join('\n'), [
    'LUMINANCE: 153,153,153,255 | 102,102,102,255 | 36054',
    'ALPHA: 0,0,0,64 | 0,0,0,191 | 36054',
    'LUMINANCE_ALPHA: 153,153,153,64 | 102,102,102,191 | 36054',
    'RGBA: 36053',
    'cleared: 0.25,0.5,0.75,1',
    'RGB: 36053',
    'RGB uploaded: 0.5,0.25,2,1',
    'RGB cleared: 0.75,0.5,0.25,1',
    'RGB drawn: 0,0,0,1',
    'RGB sampled: 0,0,0,255'
].join('\n'), 'samples');
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

} // namespace
} // namespace vesko
