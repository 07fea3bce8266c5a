// Pixels that reach WebGL textures from a page's other sources, as a browser hands them over:
// a 2D canvas and a WebGL canvas under every combination of UNPACK_FLIP_Y_WEBGL and
// UNPACK_PREMULTIPLY_ALPHA_WEBGL, and an SVG picture, read back through a framebuffer (the
// expected values are headless Chromium's); and a context lost and restored around them.

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The numbers of a line after its name.
std::vector<double> numbers(const std::string& line)
{
    std::vector<double> out;
    std::istringstream in(line.substr(line.find(':') + 1));
    for (std::string word; in >> word;) {
        if (word != "|" && word != "||" && word != "error")
            out.push_back(std::stod(word));
    }
    return out;
}

// How far a texel may be from Chromium's where the GPUs, not the uploads, differ: the sRGB
// decode, the conversion of bytes into 4- and 5-bit channels and of floats into small floats,
// a half float's last bit (browsers' paths round or cut), and bitmaps that went through a
// premultiplied canvas. Everything else (which pixel lands where, integer values, the errors)
// must match exactly.
double texelTolerance(const std::string& line)
{
    const auto has = [&](const char* part) { return line.find(part) != std::string::npos; };
    if (has("RGB565") || has("RGB5_A1") || has("RGBA4") || has("_4_4_4_4") || has("_5_5_5_1")
        || has("_5_6_5"))
        return 0.068;
    if (has("R11F_G11F_B10F"))
        return 0.016;
    if (has("bitmap"))
        return 0.005;
    if (has("SRGB") || has("RGB9_E5") || has("16F") || has("32F") || has("3D"))
        return 0.002;
    return 0;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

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

// WEBGL_lose_context on an OffscreenCanvas, as browsers run it: a lost context answers its
// queries with null and its framebuffer status as unsupported, and still makes vertex arrays; a
// restore is refused (INVALID_OPERATION) unless the loss's event was prevented, and otherwise
// comes after the call with its own event, without the extensions asked for before (but with
// the same WEBGL_lose_context).
TEST(WebGLPixelsPage, ALostContextComesBackOnlyWhenItsLossWasPrevented)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var canvas = new OffscreenCanvas(4, 4);
var gl = canvas.getContext('webgl');
var lose = gl.getExtension('WEBGL_lose_context');
var vao = gl.getExtension('OES_vertex_array_object');
gl.getExtension('OES_texture_float');
var shader = gl.createShader(gl.VERTEX_SHADER);
var prevent = false, log = [];
canvas.addEventListener('webglcontextlost', function (e) {
    log.push('lost');
    if (prevent)
        e.preventDefault();
    setTimeout(function () {
        lose.restoreContext();
        // Asked again while the restore is on its way: nothing more.
        if (prevent)
            lose.restoreContext();
        log.push('restore ' + gl.getError() + ' ' + gl.isContextLost());
        if (!prevent) {
            // Once more, prevented this time.
            prevent = true;
            gl._restoreContext(true);
            lose = gl.getExtension('WEBGL_lose_context');
            lose.loseContext();
            gl.getError();
        }
    }, 0);
});
canvas.addEventListener('webglcontextrestored', function () {
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.FLOAT, null);
    var withoutFloat = gl.getError();
    var again = gl.getExtension('OES_vertex_array_object');
    log.push('restored ' + gl.isContextLost() + ' ' + withoutFloat + ' ' + (again !== vao) + ' '
        + (gl.getExtension('WEBGL_lose_context') === lose));
    test.equal(log.join(', '), 'lost, restore 1282 true, lost, restore 0 true, restored false 1280 true true', 'events');
    test.finish();
});
lose.loseContext();
test.equal([gl.isContextLost(), gl.getError(), gl.getError()].join(), 'true,37442,0', 'lost at once');
test.equal([gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.getContextAttributes(), gl.getSupportedExtensions(),
    gl.getExtension('OES_vertex_array_object'), gl.getShaderSource(shader), gl.getShaderInfoLog(shader)].join(),
    gl.FRAMEBUFFER_UNSUPPORTED + ',,,,,', 'answers while lost');
test.equal(!!vao.createVertexArrayOES(), true, 'vertex arrays while lost');
lose.loseContext();
test.equal(gl.getError(), gl.INVALID_OPERATION, 'losing a lost context');
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 120));
    harness.expectClean();
}

// A canvas shown beside the main one is composited each frame; after that a WebGL drawing
// buffer without preserveDrawingBuffer is clear (a scissored clear then leaves zeros around it),
// also for a canvas placed under the main one, which the runtime does not lay out. One with
// preserveDrawingBuffer keeps its pixels, and one outside the document is never composited.
TEST(WebGLPixelsPage, ShownCanvasesClearTheirBufferAfterCompositingUnlessPreserved)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<canvas id="main" width="8" height="8"></canvas>
<script>
function shown(preserve, beforeMain) {
    var canvas = document.createElement('canvas');
    canvas.width = 20;
    canvas.height = 20;
    canvas.style.position = 'fixed';
    canvas.style.left = preserve ? '30px' : '0';
    canvas.style.top = '0';
    if (beforeMain)
        document.body.insertBefore(canvas, document.getElementById('main'));
    else
        document.body.appendChild(canvas);
    return canvas.getContext('webgl', { antialias: false, preserveDrawingBuffer: preserve });
}
var contexts = { cleared: shown(false), kept: shown(true), under: shown(false, true),
    offscreen: document.createElement('canvas').getContext('webgl') };
function pixel(gl, x, y) {
    var px = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.prototype.join.call(px);
}
Object.keys(contexts).forEach(function (name) {
    var gl = contexts[name];
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.scissor(0, 10, 10, 10);
    gl.enable(gl.SCISSOR_TEST);
});
var frames = 5;
function frame() {
    if (--frames > 0) {
        requestAnimationFrame(frame);
        return;
    }
    var seen = Object.keys(contexts).map(function (name) {
        var gl = contexts[name];
        gl.clearColor(0, 0, 1, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        return name + ' ' + pixel(gl, 2, 12) + ' ' + pixel(gl, 2, 2);
    });
    test.equal(seen.join(' | '), 'cleared 0,0,255,255 0,0,0,0 | kept 0,0,255,255 255,0,0,255 | '
        + 'under 0,0,255,255 0,0,0,0 | offscreen 0,0,255,255 255,0,0,255', 'after compositing');
    test.finish();
}
requestAnimationFrame(frame);
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

// A 1x1 PNG, served as a file of the page.
const unsigned char kPixelPng[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00,
    0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xfc, 0xcf,
    0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x05, 0x02, 0x00, 0x5f, 0xc8, 0xf1, 0xd2, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

// Another origin's picture (the same server named localhost instead of 127.0.0.1) shows but
// never reaches the page's script: uploads of it, or of a canvas it was drawn on, throw a
// SecurityError in WebGL 1 and 2 with no GL error, and the 2D canvas it was drawn on no longer
// reads back. The page's own pictures, data URLs and those asked for with crossorigin stay
// readable, and so does the WebGL canvas. (Up to 6 s under the sanitizers: a WebGL 2 context and
// four pictures loaded.)
TEST(WebGLPixelsPage, CrossOriginPicturesNeverReachTexturesOrReadBack)
{
    test::PageHarness harness;
    harness.addPage("/pixel.png", std::string(reinterpret_cast<const char*>(kPixelPng), sizeof(kPixelPng)));
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var other = 'http://localhost:' + location.port + '/pixel.png';
function load(url, crossOrigin) {
    var image = new Image();
    if (crossOrigin)
        image.crossOrigin = 'anonymous';
    image.src = url;
    return image.decode().then(function () { return image; });
}
function attempt(what) {
    try {
        what();
        return 'ok';
    } catch (e) {
        return e.name;
    }
}
// What each source gives: WebGL 1 and 2 uploads, then a 2D canvas it was drawn on read back.
var contexts = ['webgl', 'webgl2'].map(function (kind) {
    var gl = document.createElement('canvas').getContext(kind);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    return gl;
});
function uses(source) {
    var results = [];
    contexts.forEach(function (gl) {
        results.push(attempt(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source); }));
        results.push(attempt(function () { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source); }));
        results.push(gl.getError());
        results.push(attempt(function () { gl.canvas.toDataURL(); }));
    });
    var canvas = document.createElement('canvas');
    canvas.width = canvas.height = 2;
    var context = canvas.getContext('2d');
    context.drawImage(source, 0, 0);
    results.push(attempt(function () { context.getImageData(0, 0, 1, 1); }));
    results.push(attempt(function () { canvas.toDataURL(); }));
    var gl = contexts[0];
    results.push(attempt(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, canvas); }));
    return results.join();
}
var data = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
Promise.all([load('/pixel.png'), load(data), load(other, true), load(other)]).then(function (images) {
    var clean = 'ok,ok,0,ok,ok,ok,0,ok,ok,ok,ok';
    test.equal(uses(images[0]), clean, 'the page\'s own picture');
    test.equal(uses(images[1]), clean, 'a data URL');
    test.equal(uses(images[2]), clean, 'another origin\'s picture asked for with crossorigin');
    test.equal(uses(images[3]),
        'SecurityError,SecurityError,0,ok,SecurityError,SecurityError,0,ok,SecurityError,SecurityError,SecurityError',
        'another origin\'s picture');
    // Taking the attribute away makes it another origin's again.
    images[2].removeAttribute('crossorigin');
    test.equal(uses(images[2]).split(',')[0], 'SecurityError', 'crossorigin taken away');
    test.finish();
}, function (e) {
    test.check(false, 'a picture did not load: ' + e);
    test.finish();
});
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// An SVG picture loads as an image of its own size, uploads top row first and draws into a 2D
// canvas. Its bottom-right pixel is the edge of a half-transparent lime disc over red, which
// renderers smooth differently (Chromium: 159,96,0,255): only its kind is compared. Sized by its
// element, it uploads at that size.
TEST(WebGLPixelsPage, SvgPicturesLoadUploadAndDraw)
{
    test::PageHarness harness;
    harness.server().routes().Get("/pic.svg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"SVG(<?xml version="1.0" encoding="utf-8"?>
<!-- two bands and a half-transparent disc -->
<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4" viewBox="0 0 8 8">
  <g fill="#00f">
    <rect width="8" height="4"/>
    <rect y="4" width="8" height="4" style="fill: rgb(255, 0, 0)"/>
  </g>
  <circle cx="8" cy="8" r="2" fill="lime" fill-opacity="0.5"/>
</svg>
)SVG",
            "image/svg+xml");
    });
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var gl = document.createElement('canvas').getContext('webgl');
function pixel(p, i) {
    var v = Array.prototype.slice.call(p, i, i + 4);
    // The disc's edge: red with some lime, opaque.
    if (v[3] === 255 && v[0] > 128 && v[1] > 64 && v[1] < 128 && v[2] === 0)
        return 'edge';
    return v.join();
}
function upload(image, premultiply) {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
    var f = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, f);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
    var p = new Uint8Array(64);
    gl.readPixels(0, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, p);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    // Rows 0 and 3 (the picture's top and bottom), their first and last pixels.
    return [0, 12, 48, 60].map(function (i) { return pixel(p, i); }).join(' ');
}
var img = new Image();
img.onload = function () {
    var out = [img.width + 'x' + img.height, upload(img, false), upload(img, true)];
    var c = document.createElement('canvas');
    c.width = 4;
    c.height = 4;
    var x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    out.push(Array.prototype.join.call(x.getImageData(0, 0, 1, 1).data) + ' '
        + Array.prototype.join.call(x.getImageData(0, 3, 1, 1).data));
    test.equal(gl.getError(), gl.NO_ERROR, 'no error');
    test.equal(out.join('\n'), [
        '4x4',
        '0,0,255,255 0,0,255,255 255,0,0,255 edge',
        '0,0,255,255 0,0,255,255 255,0,0,255 edge',
        '0,0,255,255 255,0,0,255'
    ].join('\n'), 'svg');
    // Sized by its element, the picture uploads at that size.
    img.width = 8;
    img.height = 6;
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
    var one = new Uint8Array(4);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 7, 5, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, one);
    var inside = gl.getError();
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 8, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, one);
    test.equal(inside + ' ' + gl.getError(), '0 ' + gl.INVALID_VALUE, 'uploaded at the size of its element');
    test.finish();
};
img.onerror = function () {
    test.check(false, 'the picture did not load');
    test.finish();
};
img.src = '/pic.svg';
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

// WebGL 2's uploads from every element source (image data, 2D and WebGL canvases, an image and
// bitmaps) into each format, sub-rectangles placed by the unpack parameters, 3D uploads and the
// refusals: webgl2_sources/index.html's texels, fetched into float colour buffers, against
// what headless Chromium gives for the same page (chromium.txt beside it).
TEST(WebGLPixelsPage, WebGL2UploadsFromElementsMatchChromium)
{
    const std::string folder = std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/webgl2_sources/";
    std::string page = readFile(folder + "index.html");
    const std::string expected = readFile(folder + "chromium.txt");
    const std::string png = readFile(folder + "pixels.png");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(png.empty());
    const std::string body = "<body>";
    page.replace(page.find(body), body.size(),
        body
            + "<script src=\"/test/assert.js\"></script><script>window.done = function (text) { "
              "test.report('texels', text); test.finish(); };</script>");
    test::PageHarness harness;
    harness.server().routes().Get("/pixels.png", [png](const httplib::Request&, httplib::Response& response) {
        response.set_content(png, "image/png");
    });
    harness.addPage("/index.html", page);
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
    const std::vector<std::string> ours = lines(harness.value("texels"));
    const std::vector<std::string> theirs = lines(expected);
    EXPECT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        const std::vector<double> a = numbers(ours[i]);
        const std::vector<double> b = numbers(theirs[i]);
        const double tolerance = texelTolerance(theirs[i]);
        bool same = a.size() == b.size()
            && ours[i].substr(0, ours[i].find(':')) == theirs[i].substr(0, theirs[i].find(':'));
        for (size_t j = 0; same && j < a.size(); ++j)
            same = std::fabs(a[j] - b[j]) <= tolerance;
        EXPECT_TRUE(same) << "ours:     " << ours[i] << "\nChromium: " << theirs[i];
    }
}

// Images that overlap in the source (an image height of one row) can name gigabytes from a
// small source: the upload is refused as too large instead of packing them.
TEST(WebGLPixelsPage, WebGL2OverlappingImagesOfASourceStayWithinAnUpload)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var gl = document.createElement('canvas').getContext('webgl2');
var data = new ImageData(256, 2048);
gl.bindTexture(gl.TEXTURE_3D, gl.createTexture());
gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, 1);
// 256 x 1024 x 1024 pixels of 16 bytes: 4 GiB out of 2 MiB.
gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA32F, 256, 1024, 1024, 0, gl.RGBA, gl.FLOAT, data);
test.equal(gl.getError(), gl.OUT_OF_MEMORY, 'too large');
// A few overlapping images are taken.
gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA8, 4, 4, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, data);
test.equal(gl.getError(), gl.NO_ERROR, 'overlapping images');
test.finish();
</script></body></html>)HTML");
    ASSERT_TRUE(harness.run("/index.html", 30));
    harness.expectClean();
}

// GL clips a read to the framebuffer in int arithmetic: a rectangle that ends past the int range
// once made the driver read far outside the image. Such reads leave the destination as it was,
// and a read partly inside still gets the part inside.
TEST(WebGLPixelsPage, ReadsThatEndPastTheIntRangeLeaveTheDestinationAlone)
{
    for (const bool glbatch : { false, true }) {
        test::PageHarness harness;
        harness.runtime().host().config().enableGLBatch = glbatch;
        harness.addPage("/index.html",
            R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var big = 2147483647;
['webgl', 'webgl2'].forEach(function (kind) {
    var canvas = document.createElement('canvas');
    canvas.width = 4;
    canvas.height = 4;
    var gl = canvas.getContext(kind);
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    [[big, 0], [0, big], [big - 2, big - 2], [big, big]].forEach(function (at) {
        var pixels = new Uint8Array(16).fill(7);
        gl.readPixels(at[0], at[1], 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        test.equal(gl.getError(), gl.NO_ERROR, kind + ' at ' + at);
        test.equal(Array.from(pixels).join(), new Uint8Array(16).fill(7).join(), kind + ' at ' + at);
    });
    var corner = new Uint8Array(16).fill(7);
    gl.readPixels(3, 3, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, corner);
    test.equal(Array.from(corner.subarray(0, 4)).join(), '255,0,0,255', kind + ' inside');
    if (kind === 'webgl2') {
        var pack = gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pack);
        gl.bufferData(gl.PIXEL_PACK_BUFFER, new Uint8Array(16).fill(7), gl.STREAM_READ);
        gl.readPixels(big, big - 1, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, 0);
        test.equal(gl.getError(), gl.NO_ERROR, 'into a pack buffer');
        var back = new Uint8Array(16);
        gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, back);
        test.equal(back.join(), new Uint8Array(16).fill(7).join(), 'pack buffer left alone');
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    }
});
test.finish();
</script></body></html>)HTML");
        ASSERT_TRUE(harness.run("/index.html", 30)) << (glbatch ? "GLBatch" : "direct");
        harness.expectClean();
    }
}

} // namespace
} // namespace vesko
