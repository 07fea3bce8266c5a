// WebGL contexts under pages that misuse them: shaders with gl_DrawID directives in odd places
// (compared with headless Chromium's answers), getContext called again from inside its own
// attributes, prototypes wrapped or emptied by the page, and methods called on objects that
// are no context. The page must get browsers' answers or harmless ones, never a broken runtime.

#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Reads a file as raw bytes. A file that cannot be opened gives an empty string, which the
// ASSERT_FALSE checks in expectChromiumLines turn into a failure.
std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored, so the newline handling below sees exactly what the
    // file holds.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // One insertion copies the whole buffer. If nothing is inserted, only the stringstream's
    // failbit is set, and str() still returns the empty text.
    text << in.rdbuf();
    return text.str();
}

// A Chromium page run in the runtime gives Chromium's lines (one per case), but for the known
// differences, which stand in the expected text as the runtime's own lines.
struct KnownDifference {
    // A line's text exactly as headless Chromium printed it. It is searched for anywhere in the
    // expected file, so it may match inside a longer line.
    const char* chromium;
    // The runtime's line that takes its place in the expected text.
    const char* ours;
};

// Loads name.html and name.txt from this test's folder, edits the expected text with the known
// differences, and appends a reporting script to the page. It then runs the page under both GL
// call paths and compares the reported lines with the edited text. Both files must exist under the
// same base name.
void expectChromiumLines(const char* name, std::initializer_list<KnownDifference> differences)
{
    // VESKO_SOURCE_ROOT is a macro supplied to the build; the page and its expected lines sit
    // beside this test.
    const std::string dir = std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/";
    std::string page = readFile(dir + name + ".html");
    std::string expected = readFile(dir + name + ".txt");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(expected.empty());
    // The page's lines are joined with "\n" and so end without one, so trailing newlines of the
    // file are dropped. For example, "a\nb\n\n" becomes "a\nb".
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    // Entries apply in order, each to the text the earlier ones left. Each replaces only the first
    // match. Two equal Chromium texts therefore take two entries, and the second reaches the next
    // occurrence only if the first replacement does not itself contain the text.
    for (const KnownDifference& difference : differences) {
        const size_t at = expected.find(difference.chromium);
        // A Chromium text that is not in the file fails the case, so a difference that no longer
        // applies is reported instead of being ignored.
        ASSERT_NE(at, std::string::npos) << difference.chromium;
        // Only the length of the Chromium text is replaced. Anything after it on the same line
        // stays, and the runtime's text may be longer or shorter.
        expected.replace(at, std::string_view(difference.chromium).size(), difference.ours);
    }
    // The appended script reports the page's global array out, joined by "\n", as the value
    // "lines", and finishes the page. A Chromium page must therefore fill out before this script
    // runs. The script follows the page's closing tags, but an HTML parser still runs it after the
    // page's own scripts.
    page += R"HTML(<script src="/test/assert.js"></script><script>
test.report("lines", out.join("\n"));
test.finish();
</script>)HTML";
    // Each page runs twice, with enableGLBatch off ("direct") and on ("GLBatch"), against the same
    // expected text. A fresh harness per pass keeps nothing from the first run.
    for (const bool glbatch : { false, true }) {
        test::PageHarness harness;
        // Set before the page is added and run, so the page's contexts are made under the chosen
        // path.
        harness.runtime().host().config().enableGLBatch = glbatch;
        harness.addPage("/index.html", page);
        // On a failed run, ASSERT_TRUE returns from this helper, so the other path is not run
        // either.
        ASSERT_TRUE(harness.run("/index.html", 60));
        harness.expectClean();
        // The streamed label tells which call path gave a mismatch.
        EXPECT_EQ(harness.value("lines"), expected) << (glbatch ? "GLBatch" : "direct");
    }
}

// The directive cases of the Chromium page: whether each compiled, and it linked or the line its
// message names (none known to differ but for these).
TEST(WebGLHostilePage, DrawIdDirectivesCompileAsInBrowsers)
{
    expectChromiumLines("webgl_draw_id_directives_chromium",
        {
            // The rewrite does not run the preprocessor: a directive in a group it skips still enables.
            { "webgl inside #if 0: false 4", "webgl inside #if 0: true true" },
            { "webgl2 inside #if 0: false 5", "webgl2 inside #if 0: true true" },
        });
}

// Macro and other names with webgl_, GL_ and gl_ prefixes, and lines continued by a backslash
// (in directives, comments, names and numbers): whether each compiled, linked and drew.
TEST(WebGLHostilePage, ShaderNamesAndContinuedLinesCompileAsInBrowsers)
{
    // With no differences, the runtime's lines must equal Chromium's file as it is, apart from its
    // trailing newlines.
    expectChromiumLines("webgl_shader_lexing_chromium", {});
}

// The page checks itself with test.check and test.equal and reports no lines. It wraps
// getParameter and deletes isContextLost on the WebGL 1 prototype, then puts both back before
// later cases use them. Its only test.finish is in the webglcontextrestored listener. That
// listener is reached because the lost listener prevents the default and restores on a zero
// timeout after the final loseContext. In the list of non-contexts, gl itself still must throw for
// WebGL 2's texStorage3D, but it is skipped for drawArrays, which is a lawful call on it.
constexpr const char* kMisusePage
    = R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<canvas id="main" width="16" height="16"></canvas>
<script>
function threw(f) { try { f(); return false; } catch (e) { return true; } }
// getContext from a getter of its own attributes: the outer call answers the context the inner
// one made (or null for another kind), and the canvas has that one context.
[['main', 'webgl', 'webgl', true], [null, 'webgl', 'webgl2', false], [null, 'webgl2', '2d', false],
    [null, '2d', 'webgl', false]].forEach(function (c) {
    var canvas = c[0] ? document.getElementById(c[0]) : document.createElement('canvas');
    var inner;
    var outer = canvas.getContext(c[1], { get alpha() { inner = canvas.getContext(c[2]); return true; } });
    var name = c[1] + ' inside ' + c[2];
    test.check(inner !== null && typeof inner === 'object', name + ': inner context');
    test.equal(outer === inner, c[3], name + ': outer is inner');
    if (!c[3])
        test.equal(outer, null, name + ': outer');
    test.equal(canvas.getContext(c[2]), inner, name + ': kept');
});

// Objects print as their interface.
var gl = document.getElementById('main').getContext('webgl');
var gl2 = document.createElement('canvas').getContext('webgl2');
test.equal(Object.prototype.toString.call(gl), '[object WebGLRenderingContext]', 'WebGL 1 tag');
test.equal(Object.prototype.toString.call(gl2), '[object WebGL2RenderingContext]', 'WebGL 2 tag');

// A page's wrappers and deletions on the prototype do not reach the context's own answers.
var P = WebGLRenderingContext.prototype;
var saved = { getParameter: P.getParameter, isContextLost: P.isContextLost };
P.getParameter = function () { throw new Error('wrapped'); };
delete P.isContextLost;
test.equal(gl.drawingBufferWidth, 16, 'drawingBufferWidth past a throwing getParameter');
test.check(gl.getExtension('OES_vertex_array_object') !== null, 'getExtension without isContextLost');
test.equal(gl.getContextAttributes().alpha, true, 'getContextAttributes without isContextLost');
P.getParameter = saved.getParameter;
P.isContextLost = saved.isContextLost;

// Methods called on objects that are no context throw, as in browsers ("Illegal invocation"),
// and touch no context.
var key = Object.getOwnPropertySymbols(gl)[0];
var handle1 = gl[key], handle2 = gl2[key];
var texture3d = gl2.createTexture();
gl2.bindTexture(gl2.TEXTURE_3D, texture3d);
[5, handle1, handle2, 'x', {}, [], undefined, Object.create(gl), Object.create(gl2), new Proxy(gl, {}), new Proxy(gl2, {}),
    gl].forEach(function (notAContext, n) {
    test.check(threw(function () { gl2.texStorage3D.call(notAContext, gl2.TEXTURE_3D, 1, gl2.RGBA8, 2, 2, 2); }),
        'texStorage3D on ' + n);
    if (notAContext !== gl)
        test.check(threw(function () { gl.drawArrays.call(notAContext, gl.TRIANGLES, 0, 3); }), 'drawArrays on ' + n);
});
// The native object behind a WebGL 1 context under WebGL 2's own native function.
var native2 = Object.getPrototypeOf(handle2);
if (typeof native2.texStorage3D === 'function')
    native2.texStorage3D.call(handle1, gl2.TEXTURE_3D, 1, gl2.RGBA8, 2, 2, 2);
test.check(handle2 !== handle1, 'each context has its own');
var revoked = Proxy.revocable({}, {});
revoked.revoke();
test.check(threw(function () { gl.clear.call(revoked.proxy, gl.COLOR_BUFFER_BIT); }), 'a revoked proxy throws');
test.equal(gl2.getTexParameter(gl2.TEXTURE_3D, gl2.TEXTURE_IMMUTABLE_FORMAT), false, 'no storage from elsewhere');
test.equal(gl.getError(), gl.NO_ERROR, 'WebGL 1 untouched');
test.equal(gl2.getError(), gl2.NO_ERROR, 'WebGL 2 untouched');

// Extension objects got before a loss do nothing once the context is restored; new ones draw.
var canvas = document.createElement('canvas');
canvas.width = canvas.height = 4;
var g = canvas.getContext('webgl', { antialias: false });
var before = { multi: g.getExtension('WEBGL_multi_draw'), instanced: g.getExtension('ANGLE_instanced_arrays'),
    vao: g.getExtension('OES_vertex_array_object') };
var lose = g.getExtension('WEBGL_lose_context');
canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    setTimeout(function () { lose.restoreContext(); }, 0);
});
canvas.addEventListener('webglcontextrestored', function () {
    function shader(type, source) {
        var s = g.createShader(type);
        g.shaderSource(s, source);
        g.compileShader(s);
        return s;
    }
    var p = g.createProgram();
    g.attachShader(p, shader(g.VERTEX_SHADER, 'attribute vec2 a; void main() { gl_Position = vec4(a, 0, 1); }'));
    g.attachShader(p, shader(g.FRAGMENT_SHADER, 'precision mediump float; void main() { gl_FragColor = vec4(1, 0, 0, 1); }'));
    g.bindAttribLocation(p, 0, 'a');
    g.linkProgram(p);
    g.useProgram(p);
    g.bindBuffer(g.ARRAY_BUFFER, g.createBuffer());
    g.bufferData(g.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), g.STATIC_DRAW);
    g.enableVertexAttribArray(0);
    g.vertexAttribPointer(0, 2, g.FLOAT, false, 0, 0);
    function red(draw) {
        g.clearColor(0, 0, 0, 0);
        g.clear(g.COLOR_BUFFER_BIT);
        draw();
        var px = new Uint8Array(4);
        g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);
        return px[0];
    }
    var now = g.getExtension('WEBGL_multi_draw');
    test.check(now !== before.multi, 'a new extension object after the restore');
    test.equal(red(function () { before.multi.multiDrawArraysWEBGL(g.TRIANGLES, [0], 0, [3], 0, 1); }), 0, 'old multi-draw');
    test.equal(red(function () { before.instanced.drawArraysInstancedANGLE(g.TRIANGLES, 0, 3, 1); }), 0, 'old instanced');
    test.equal(before.vao.createVertexArrayOES() instanceof Object, true, 'old vertex arrays still made');
    test.equal(red(function () { now.multiDrawArraysWEBGL(g.TRIANGLES, [0], 0, [3], 0, 1); }), 255, 'new multi-draw');
    test.equal(before.multi.multiDrawArraysWEBGL.name, 'multiDrawArraysWEBGL', 'names kept');
    test.equal(g.getError(), g.NO_ERROR, 'no error');
    test.finish();
});
lose.loseContext();
</script></body></html>)HTML";

// Runs the misuse page under both call paths. Finishing depends on the page's own context loss
// being followed by a restore.
TEST(WebGLHostilePage, ContextsHoldUpAgainstTheirPage)
{
    // Same two passes as expectChromiumLines, each with a fresh harness configured before the page
    // is added.
    for (const bool glbatch : { false, true }) {
        test::PageHarness harness;
        harness.runtime().host().config().enableGLBatch = glbatch;
        harness.addPage("/index.html", kMisusePage);
        ASSERT_TRUE(harness.run("/index.html", 60));
        harness.expectClean();
    }
}

// Calls on the wrong object, extension objects and multi-draw lists as headless Chromium
// answers them (its answers are the expected values below; Chromium's messages say "Illegal
// invocation", ours name the private field), in both call paths. One known difference: Chromium's WebGL 2
// prototype holds its own copies of WebGL 1's calls, so WebGLRenderingContext.prototype.clear.call(gl2)
// throws there; here WebGL 2's prototype derives from WebGL 1's and the call works.
TEST(WebGLHostilePage, CallsAndExtensionObjectsAnswerAsInChromium)
{
    // The expected text below holds for both call paths. Only the failure label differs.
    for (const bool glbatch : { false, true }) {
        test::PageHarness harness;
        harness.runtime().host().config().enableGLBatch = glbatch;
        // The page's t helper records either String of the result or "THROW" and the error's
        // constructor name. Error messages, which differ from Chromium's, therefore never enter
        // the comparison. Lines are pushed in call order, so the expected text must list them in
        // the same order.
        harness.addPage("/index.html",
            R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var out = [];
function t(name, f) {
    try { out.push(name + ' => ' + String(f())); }
    catch (e) { out.push(name + ' => THROW ' + e.constructor.name); }
}
var gl = document.createElement('canvas').getContext('webgl');
var gl2 = document.createElement('canvas').getContext('webgl2');
var P1 = WebGLRenderingContext.prototype, P2 = WebGL2RenderingContext.prototype;
t('clear on {}', function () { return P1.clear.call({}, 16384); });
t('clear on 1', function () { return P1.clear.call(1, 16384); });
t('clear on undefined', function () { return P1.clear.call(undefined, 16384); });
t('clear on Object.create(gl)', function () { return P1.clear.call(Object.create(gl), 16384); });
t('clear on a proxy of gl', function () { return P1.clear.call(new Proxy(gl, {}), 16384); });
t('getParameter on {}', function () { return P1.getParameter.call({}, 3042); });
t('clear on gl', function () { return P1.clear.call(gl, 16384); });
t('texStorage2D on gl', function () { return P2.texStorage2D.call(gl, 3553, 1, 32856, 1, 1); });
t('texStorage2D on Object.create(gl2)', function () { return P2.texStorage2D.call(Object.create(gl2), 3553, 1, 32856, 1, 1); });
var md = gl.getExtension('WEBGL_multi_draw');
var mdProto = Object.getPrototypeOf(md);
t('multi-draw prints', function () { return Object.prototype.toString.call(md); });
t('multi-draw prototype', function () { return Object.getOwnPropertyNames(mdProto).filter(function (k) { return /WEBGL$/.test(k); }).sort().join(); });
t('multi-draw prototype parent', function () { return Object.getPrototypeOf(mdProto) === Object.prototype; });
t('multi-draw constructor', function () { return md.constructor === Object; });
t('multi-draw interface global', function () { return typeof window.WebGLMultiDraw; });
t('multi-draw call on {}', function () { return mdProto.multiDrawArraysWEBGL.call({}, 4, new Int32Array(1), 0, new Int32Array(1), 0, 1); });
t('multi-draw list over Int32Array.prototype', function () {
    md.multiDrawArraysWEBGL(4, Object.create(Int32Array.prototype), 0, new Int32Array(1), 0, 1); return gl.getError(); });
t('multi-draw list 5', function () { md.multiDrawArraysWEBGL(4, 5, 0, new Int32Array(1), 0, 1); return gl.getError(); });
t('multi-draw list null', function () { md.multiDrawArraysWEBGL(4, null, 0, new Int32Array(1), 0, 1); return gl.getError(); });
['ANGLE_instanced_arrays', 'OES_vertex_array_object', 'WEBGL_lose_context', 'OES_texture_float', 'EXT_sRGB',
    'WEBGL_compressed_texture_s3tc', 'EXT_texture_filter_anisotropic'].forEach(function (name) {
    t(name + ' prints', function () { var e = gl.getExtension(name); return e && Object.prototype.toString.call(e); });
});
t('EXT_disjoint_timer_query_webgl2 prints', function () {
    var e = gl2.getExtension('EXT_disjoint_timer_query_webgl2'); return e && Object.prototype.toString.call(e); });
// Uploads from a canvas whose WebGL context is lost.
var lostCanvas = document.createElement('canvas');
lostCanvas.width = lostCanvas.height = 2;
var lost = lostCanvas.getContext('webgl');
lost.clearColor(1, 0, 0, 1);
lost.clear(16384);
lost.getExtension('WEBGL_lose_context').loseContext();
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
t('texImage2D from a lost canvas', function () {
    gl.getError(); gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, lostCanvas); return gl.getError(); });
t('texSubImage2D from a lost canvas', function () {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.getError(); gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, lostCanvas); return gl.getError(); });
gl2.bindTexture(gl2.TEXTURE_2D, gl2.createTexture());
t('WebGL 2 texImage2D from a lost canvas', function () {
    gl2.getError(); gl2.texImage2D(gl2.TEXTURE_2D, 0, gl2.RGBA, gl2.RGBA, gl2.UNSIGNED_BYTE, lostCanvas); return gl2.getError(); });
t('WebGL 2 sized texImage2D from a lost canvas', function () {
    gl2.getError(); gl2.texImage2D(gl2.TEXTURE_2D, 0, gl2.RGBA, 2, 2, 0, gl2.RGBA, gl2.UNSIGNED_BYTE, lostCanvas); return gl2.getError(); });
test.report('lines', out.join('\n'));
test.finish();
</script></body></html>)HTML");
        ASSERT_TRUE(harness.run("/index.html", 60));
        harness.expectClean();
        // Traced from t: clear returns nothing, so "clear on gl" prints "undefined". texStorage2D
        // on a WebGL 1 context throws like any non-WebGL-2 receiver. The multi-draw object prints
        // its tag, yet typeof window.WebGLMultiDraw is "undefined". The four uploads from a lost
        // canvas each record the same GL error number instead of throwing.
        EXPECT_EQ(harness.value("lines"),
            "clear on {} => THROW TypeError\n"
            "clear on 1 => THROW TypeError\n"
            "clear on undefined => THROW TypeError\n"
            "clear on Object.create(gl) => THROW TypeError\n"
            "clear on a proxy of gl => THROW TypeError\n"
            "getParameter on {} => THROW TypeError\n"
            "clear on gl => undefined\n"
            "texStorage2D on gl => THROW TypeError\n"
            "texStorage2D on Object.create(gl2) => THROW TypeError\n"
            "multi-draw prints => [object WebGLMultiDraw]\n"
            "multi-draw prototype => "
            "multiDrawArraysInstancedWEBGL,multiDrawArraysWEBGL,multiDrawElementsInstancedWEBGL,"
            "multiDrawElementsWEBGL\n"
            "multi-draw prototype parent => true\n"
            "multi-draw constructor => true\n"
            "multi-draw interface global => undefined\n"
            "multi-draw call on {} => THROW TypeError\n"
            "multi-draw list over Int32Array.prototype => THROW TypeError\n"
            "multi-draw list 5 => THROW TypeError\n"
            "multi-draw list null => THROW TypeError\n"
            "ANGLE_instanced_arrays prints => [object ANGLEInstancedArrays]\n"
            "OES_vertex_array_object prints => [object OESVertexArrayObject]\n"
            "WEBGL_lose_context prints => [object WebGLLoseContext]\n"
            "OES_texture_float prints => [object OESTextureFloat]\n"
            "EXT_sRGB prints => [object EXTsRGB]\n"
            "WEBGL_compressed_texture_s3tc prints => [object WebGLCompressedTextureS3TC]\n"
            "EXT_texture_filter_anisotropic prints => [object EXTTextureFilterAnisotropic]\n"
            "EXT_disjoint_timer_query_webgl2 prints => [object EXTDisjointTimerQueryWebGL2]\n"
            "texImage2D from a lost canvas => 1282\n"
            "texSubImage2D from a lost canvas => 1282\n"
            "WebGL 2 texImage2D from a lost canvas => 1282\n"
            "WebGL 2 sized texImage2D from a lost canvas => 1282")
            << (glbatch ? "GLBatch" : "direct");
    }
}

// A canvas's picture as other contexts take it, whatever state the contexts are left in: a lost
// context's canvas is transparent black (its data URL still a PNG of its size), and a WebGL 2
// context's bound PIXEL_UNPACK_BUFFER (on the canvas's context) or PIXEL_PACK_BUFFER (on the one
// it is uploaded to) neither spoils the picture nor records an error the page never caused.
// Expected values are headless Chromium's.
TEST(WebGLHostilePage, CanvasPicturesDoNotDependOnTheContextsState)
{
    // Unlike the other cases, this runs once, under the harness's default GL path.
    test::PageHarness harness;
    // Both alpha settings must read opaque green, because the clear sets alpha 1. The source
    // context's unpack buffer holds 16 bytes, far less than its 33 x 17 picture needs (561 pixels
    // x 4 = 2244 bytes). On g2, the pack buffer is unbound before each readPixels, so the test's
    // own read lands in px, and rebound before the next upload. The four cases cover flipped and
    // unflipped RGBA, RGB565 and RGBA8, each named by its internal format in hex. The image's
    // onerror also calls test.finish, so a data URL that fails to load ends the page with a failed
    // check.
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head><body>
<script>
var reader = document.createElement('canvas').getContext('2d');
function drawn(canvas) {
    reader.clearRect(0, 0, 1, 1);
    reader.drawImage(canvas, 0, 0);
    return Array.from(reader.getImageData(0, 0, 1, 1).data).join();
}
var target = document.createElement('canvas').getContext('webgl');
target.bindTexture(target.TEXTURE_2D, target.createTexture());
function uploaded(canvas) {
    target.texImage2D(target.TEXTURE_2D, 0, target.RGBA, target.RGBA, target.UNSIGNED_BYTE, canvas);
    return target.getError();
}
[true, false].forEach(function (alpha) {
    var canvas = document.createElement('canvas');
    canvas.width = 33;
    canvas.height = 17;
    var gl = canvas.getContext('webgl2', { alpha: alpha });
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, gl.createBuffer());
    gl.bufferData(gl.PIXEL_UNPACK_BUFFER, 16, gl.STATIC_DRAW);
    var name = alpha ? 'with alpha' : 'opaque';
    test.equal(drawn(canvas), '0,255,0,255', name + ': drawn');
    test.equal(uploaded(canvas), target.NO_ERROR, name + ': uploaded');
    test.equal(gl.getError(), gl.NO_ERROR, name + ': no error of its own');
});
// Nor does a PIXEL_PACK_BUFFER bound on the context a canvas is uploaded to.
var green = document.createElement('canvas');
green.width = 5;
green.height = 3;
var paint = green.getContext('2d');
paint.fillStyle = '#00ff00';
paint.fillRect(0, 0, 5, 3);
var g2 = document.createElement('canvas').getContext('webgl2');
var packBuffer = g2.createBuffer();
g2.bindBuffer(g2.PIXEL_PACK_BUFFER, packBuffer);
g2.bufferData(g2.PIXEL_PACK_BUFFER, 64, g2.STREAM_READ);
var framebuffer = g2.createFramebuffer();
[[false, g2.RGBA, g2.RGBA, g2.UNSIGNED_BYTE], [true, g2.RGBA, g2.RGBA, g2.UNSIGNED_BYTE],
    [false, g2.RGB565, g2.RGB, g2.UNSIGNED_SHORT_5_6_5], [false, g2.RGBA8, g2.RGBA, g2.UNSIGNED_BYTE]].forEach(function (c) {
    g2.pixelStorei(g2.UNPACK_FLIP_Y_WEBGL, c[0]);
    var texture = g2.createTexture();
    g2.bindTexture(g2.TEXTURE_2D, texture);
    g2.texImage2D(g2.TEXTURE_2D, 0, c[1], c[2], c[3], green);
    var name = 'uploaded with a pack buffer bound (' + c[1].toString(16) + (c[0] ? ', flipped)' : ')');
    test.equal(g2.getError(), g2.NO_ERROR, name);
    g2.bindBuffer(g2.PIXEL_PACK_BUFFER, null);
    g2.bindFramebuffer(g2.FRAMEBUFFER, framebuffer);
    g2.framebufferTexture2D(g2.FRAMEBUFFER, g2.COLOR_ATTACHMENT0, g2.TEXTURE_2D, texture, 0);
    var px = new Uint8Array(4);
    g2.readPixels(0, 0, 1, 1, g2.RGBA, g2.UNSIGNED_BYTE, px);
    g2.bindFramebuffer(g2.FRAMEBUFFER, null);
    g2.bindBuffer(g2.PIXEL_PACK_BUFFER, packBuffer);
    test.equal(Array.from(px).join(), '0,255,0,255', name + ': pixels');
});
var lost = document.createElement('canvas');
lost.width = 4;
lost.height = 3;
var gl = lost.getContext('webgl');
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.getExtension('WEBGL_lose_context').loseContext();
test.equal(drawn(lost), '0,0,0,0', 'a lost context drawn');
var url = lost.toDataURL();
test.check(/^data:image\/png;base64,/.test(url), 'a lost context as a data URL: ' + url);
var image = new Image();
image.onload = function () {
    test.equal(image.width + 'x' + image.height, '4x3', 'its size');
    test.equal(drawn(image), '0,0,0,0', 'its pixels');
    test.finish();
};
image.onerror = function () {
    test.check(false, 'the data URL loads');
    test.finish();
};
image.src = url;
</script></body></html>)HTML");
    // A single run. The page finishes only from the image's onload or onerror.
    ASSERT_TRUE(harness.run("/index.html", 60));
    harness.expectClean();
}

} // namespace
} // namespace vesko
