// ImageBitmap as engines use it: a real interface, closed bitmaps refused, WebGL uploads that
// follow the bitmap's own premultiply and orientation rather than the context's unpack flags
// (pixels read back from a framebuffer), bad options refused, and OffscreenCanvas with its 2D
// context, transferToImageBitmap and convertToBlob. The expected values are headless Chromium's.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Each step in the page returns a promise or nothing, and reduce chains them so they run one after
// another and log in order. A rejected step skips the rest and fails the check with the lines
// logged so far. In the upload steps the bitmap's own alpha setting decides the result, not the
// context's. With 'premultiply', the half-transparent red 255,0,0,128 reads back as 128,0,0,128,
// since 255×128/255 rounds to 128. With 'none' it stays 255,0,0,128, even though the context asks
// to premultiply.
TEST(ImageBitmapPage, BitmapsDrawUploadAndTransferAsInABrowser)
{
    // The harness serves the page added below, and run then loads it by the same path.
    test::PageHarness harness;
    // The expected lines follow from the page as traced here. A closed bitmap reads 0x0, and both
    // drawImage and createImageBitmap refuse it with InvalidStateError. In uploaded, readPixels
    // row 0 is the texture's first uploaded row. The context's flip, still reported true, leaves
    // red first, while the bitmap's own flipY puts green first. A transparent pixel kept apart
    // from its alpha keeps its 255 red. An unknown premultiplyAlpha value, a string source, a
    // direct constructor call and a one-argument OffscreenCanvas all give TypeError. After
    // transferToImageBitmap, the bitmap holds the red while the OffscreenCanvas's own context
    // reads 0,0,0,0. The blob made after one pixel is refilled with red decodes back to 4x2 with
    // red at its corner.
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var out = [];
function log(v) { out.push(String(v)); }
function pixelsOf(bitmap) {
    var c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    var x = c.getContext('2d');
    x.drawImage(bitmap, 0, 0);
    return Array.prototype.join.call(x.getImageData(0, 0, 1, 1).data, ',');
}
// A texture of the bitmap, read back from a framebuffer: its first row's pixel and its last
// row's, after an upload with the context's flip set as given and premultiply on.
var gl = document.createElement('canvas').getContext('webgl');
function uploaded(bitmap, flip) {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    var f = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, f);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
    var p = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
    var q = new Uint8Array(4);
    gl.readPixels(0, bitmap.height - 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, q);
    return [gl.getError(), Array.prototype.join.call(p, ','), Array.prototype.join.call(q, ','),
        gl.getParameter(gl.UNPACK_FLIP_Y_WEBGL)].join(' ');
}
// Two rows: the top one half-transparent red, the bottom one opaque green.
var data = new ImageData(new Uint8ClampedArray([255, 0, 0, 128, 0, 255, 0, 255]), 1, 2);
var source = document.createElement('canvas');
source.width = 3;
source.height = 2;
source.getContext('2d').fillStyle = '#0000ff';
source.getContext('2d').fillRect(0, 0, 3, 2);
var steps = [
    function () {
        return createImageBitmap(source).then(function (b) {
            log([b instanceof ImageBitmap, Object.prototype.toString.call(b), b.width, b.height, pixelsOf(b)].join());
            b.close();
            log(b.width + 'x' + b.height);
            try {
                document.createElement('canvas').getContext('2d').drawImage(b, 0, 0);
                log('drawn');
            } catch (e) {
                log(e.name);
            }
            return createImageBitmap(b).then(function () { log('made'); }, function (e) { log(e.name); });
        });
    },
    function () { return createImageBitmap(data, { premultiplyAlpha: 'none' }).then(function (b) { log(uploaded(b, true)); }); },
    function () { return createImageBitmap(data, { premultiplyAlpha: 'premultiply' }).then(function (b) { log(uploaded(b, false)); }); },
    function () {
        return createImageBitmap(data, { imageOrientation: 'flipY', premultiplyAlpha: 'none' }).then(function (b) {
            log(uploaded(b, false));
        });
    },
    // A clear pixel keeps its colour when the bitmap keeps alpha apart.
    function () {
        var clear = new ImageData(new Uint8ClampedArray([255, 0, 0, 0, 0, 255, 0, 255]), 1, 2);
        return createImageBitmap(clear, { premultiplyAlpha: 'none' }).then(function (b) { log(uploaded(b, false)); });
    },
    function () {
        return createImageBitmap(data, { premultiplyAlpha: 'sometimes' }).then(function () { log('made'); },
            function (e) { log(e.name); });
    },
    function () { return createImageBitmap('x').then(function () { log('made'); }, function (e) { log(e.name); }); },
    function () {
        try {
            new ImageBitmap();
            log('constructed');
        } catch (e) {
            log(e.name);
        }
    },
    function () {
        var oc = new OffscreenCanvas(4, 2);
        var x = oc.getContext('2d');
        x.fillStyle = '#ff0000';
        x.fillRect(0, 0, 4, 2);
        var b = oc.transferToImageBitmap();
        log([oc instanceof OffscreenCanvas, oc instanceof HTMLCanvasElement, typeof oc.style, oc.width, oc.height,
            b.width, b.height, pixelsOf(b), Array.prototype.join.call(x.getImageData(0, 0, 1, 1).data, ',')].join());
        var d = document.createElement('canvas');
        d.width = 4;
        d.height = 2;
        d.getContext('2d').drawImage(oc, 0, 0);
        x.fillRect(0, 0, 1, 1);
        return oc.convertToBlob().then(function (blob) {
            log(blob.type + ' ' + (blob.size > 0));
            return createImageBitmap(blob);
        }).then(function (b2) { log(b2.width + 'x' + b2.height + ' ' + pixelsOf(b2)); });
    },
    function () {
        try {
            new OffscreenCanvas(1);
            log('made');
        } catch (e) {
            log(e.name);
        }
    },
];
steps.reduce(function (p, s) { return p.then(s); }, Promise.resolve()).then(function () {
    test.equal(out.join('\n'), [
        'true,[object ImageBitmap],3,2,0,0,255,255',
        '0x0',
        'InvalidStateError',
        'InvalidStateError',
        '0 255,0,0,128 0,255,0,255 true',
        '0 128,0,0,128 0,255,0,255 false',
        '0 0,255,0,255 255,0,0,128 false',
        '0 255,0,0,0 0,255,0,255 false',
        'TypeError',
        'TypeError',
        'TypeError',
        'true,false,undefined,4,2,4,2,255,0,0,255,0,0,0,0',
        'image/png true',
        '4x2 255,0,0,255',
        'TypeError'
    ].join('\n'), 'bitmaps');
    test.finish();
}, function (e) {
    test.check(false, 'a step threw ' + e + ' after ' + out.join(' | '));
    test.finish();
});
</script></body></html>)HTML");
    // Under a loaded machine the sanitized build needs more than the usual time for its
    // contexts; a passing run ends as soon as the page finishes.
    ASSERT_TRUE(harness.run("/index.html", 60));
    // This line is reached only after run returned true, because ASSERT_TRUE ends the test on a
    // failed or unfinished run.
    harness.expectClean();
}

} // namespace
} // namespace vesko
