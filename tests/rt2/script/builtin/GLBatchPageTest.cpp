/*
 * Runs scripted WebGL and 2D canvas scenes in whole runtimes, most of them twice (once with the
 * host's enableGLBatch off and once with it on), and compares what each page reports. Each run
 * helper sets the config before adding and running the page, wraps a scene in a page that loads
 * the assert helper, and collects the values the script passed to test.report through
 * harness.value. The tests pin the direct mode's values to fixed expectations before requiring the
 * batched mode to match, so two runs that are wrong in the same way still fail. A LogCapture
 * around the runs fails a test on any line containing 'glbatch:'.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/LogCapture.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// A page written the way games are: a throwaway probe context, then its canvas made and sized,
// shaders, buffers, a texture, uniforms, draws of every kind, buffer data changed between
// draws, and a 2D canvas with paths, thin strokes, transforms and a clip. It reports checksums of
// the read-back pixels and a few pixels themselves.
constexpr const char* kScene = R"JS(
    function checksum(bytes) {
        var h = 2166136261;
        for (var i = 0; i < bytes.length; i++)
            h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
        return h.toString(16);
    }
    function pixel(bytes, width, x, y) {
        var i = (y * width + x) * 4;
        return [bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]].join(' ');
    }

    var probe = document.createElement('canvas').getContext('webgl');
    test.check(!!probe, 'the probe context');
    // Off the page, so that its pixels are read back one to one (a main canvas is scaled to the
    // screen).
    var canvas = document.createElement('canvas');
    canvas.width = 32;
    canvas.height = 32;
    var gl = canvas.getContext('webgl');

    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        test.check(gl.getShaderParameter(s, gl.COMPILE_STATUS), 'compiled: ' + gl.getShaderInfoLog(s));
        return s;
    }
    function program(vertex, fragment) {
        var p = gl.createProgram();
        gl.attachShader(p, shader(gl.VERTEX_SHADER, vertex));
        gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fragment));
        gl.bindAttribLocation(p, 0, 'position');
        gl.linkProgram(p);
        test.check(gl.getProgramParameter(p, gl.LINK_STATUS), 'linked: ' + gl.getProgramInfoLog(p));
        return p;
    }
    var flat = program(
        'attribute vec2 position; uniform mat4 matrix;' +
        'void main() { gl_Position = matrix * vec4(position, 0.0, 1.0); }',
        'precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }');
    var textured = program(
        'attribute vec2 position; varying vec2 uv;' +
        'void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position * 0.25 + 0.6, 0.0, 1.0); }',
        'precision mediump float; varying vec2 uv; uniform sampler2D image; uniform float alpha;' +
        'void main() { gl_FragColor = vec4(texture2D(image, uv).rgb, alpha); }');
    test.equal(gl.getUniformLocation(flat, 'nothing'), null, 'a missing uniform');
    var colour = gl.getUniformLocation(flat, 'colour');
    var matrix = gl.getUniformLocation(flat, 'matrix');

    var quad = gl.createBuffer();
    test.report('batched', String(typeof quad._oid === 'number'));
    gl.bindBuffer(gl.ARRAY_BUFFER, quad);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    var indices = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 3]), gl.STATIC_DRAW);
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
        new Uint8Array([255, 0, 255, 255, 0, 255, 255, 255, 255, 255, 0, 255, 40, 40, 40, 255]));

    var c2d = document.createElement('canvas');
    c2d.width = 24;
    c2d.height = 24;
    var ctx = c2d.getContext('2d');

    requestAnimationFrame(function () {
        gl.viewport(0, 0, 32, 32);
        gl.clearColor(0.1, 0.2, 0.3, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.useProgram(flat);
        gl.enableVertexAttribArray(0);
        gl.bindBuffer(gl.ARRAY_BUFFER, quad);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.uniformMatrix4fv(matrix, false, [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, -0.5, -0.5, 0, 1]);
        gl.uniform4f(colour, 1, 0, 0, 1);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(20, 20, 8, 8);
        gl.uniformMatrix4fv(matrix, false, new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));
        gl.uniform4fv(colour, new Float32Array([0, 1, 0, 1]));
        gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 0);
        gl.disable(gl.SCISSOR_TEST);
        // New vertices after a draw that used the old ones.
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Float32Array([0.5, -1, 1, -1, 0.5, -0.5, 1, -0.5]));
        gl.uniform4f(colour, 1, 1, 0, 1);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        gl.enable(gl.BLEND);
        gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
        gl.useProgram(textured);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.uniform1i(gl.getUniformLocation(textured, 'image'), 0);
        gl.uniform1f(gl.getUniformLocation(textured, 'alpha'), 0.5);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        gl.disable(gl.BLEND);
        gl.deleteBuffer(indices);

        var pixels = new Uint8Array(32 * 32 * 4);
        gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        test.equal(gl.getError(), gl.NO_ERROR, 'no GL error');
        test.report('webgl', checksum(pixels));
        test.report('red', pixel(pixels, 32, 8, 8));
        test.report('green', pixel(pixels, 32, 20, 20));
        test.report('yellow', pixel(pixels, 32, 30, 2));

        ctx.fillStyle = '#204060';
        ctx.fillRect(0, 0, 24, 24);
        ctx.save();
        ctx.translate(12, 12);
        ctx.rotate(0.3);
        ctx.fillStyle = 'rgba(255, 128, 0, 0.75)';
        ctx.beginPath();
        ctx.arc(0, 0, 7, 0, Math.PI * 1.5);
        ctx.closePath();
        ctx.fill();
        ctx.restore();
        ctx.strokeStyle = 'white';
        ctx.lineWidth = 0.5;
        ctx.beginPath();
        ctx.moveTo(2, 20);
        ctx.lineTo(22, 20);
        ctx.quadraticCurveTo(22, 2, 12, 2);
        ctx.stroke();
        ctx.save();
        ctx.beginPath();
        ctx.rect(0, 0, 6, 6);
        ctx.clip();
        ctx.fillStyle = 'lime';
        ctx.fillRect(0, 0, 12, 12);
        ctx.restore();
        ctx.clearRect(20, 0, 4, 4);
        var image = ctx.getImageData(0, 0, 24, 24);
        test.report('2d', checksum(image.data));
        test.report('stroke', pixel(image.data, 24, 12, 20));
        test.report('clip', pixel(image.data, 24, 3, 3));
        test.finish();
    });
)JS";

// Holds kScene's reported values, one field per test.report key read in runScene; canvas2d takes
// the '2d' key. batched is 'true' only when the page's first buffer carries a numeric _oid.
struct Result {
    std::string batched, webgl, red, green, yellow, canvas2d, stroke, clip;
};

// Runs kScene once in the given mode and returns its values. Setting the flag before run() means
// it is already in place when the page script creates its contexts.
Result runScene(bool glbatch)
{
    test::PageHarness harness;
    harness.runtime().host().config().enableGLBatch = glbatch;
    harness.addPage("/index.html",
        std::string(
            "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n")
            + kScene + "\n</script></body></html>");
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which only
    // compiles in functions returning void, and this one returns a Result.
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // Reads back the runtime's own view of the mode after the run: String() turns the boolean into
    // 'true' or 'false', so a config value that did not reach vesko_native fails here.
    EXPECT_EQ(harness.runtime().evaluate("String(vesko_native.nativeGLBatch)"), glbatch ? "true" : "false");
    // Fields in declaration order: batched, webgl, red, green, yellow, then the '2d' checksum,
    // stroke and clip.
    return { harness.value("batched"), harness.value("webgl"), harness.value("red"), harness.value("green"),
        harness.value("yellow"), harness.value("2d"), harness.value("stroke"), harness.value("clip") };
}

// The same scene through the stream and through direct calls gives the same pixels. Two whole
// runtimes start, one per mode, which takes a few seconds under the sanitizers.
TEST(GLBatchPage, TheStreamDrawsWhatDirectCallsDraw)
{
    // One capture spans both runs; the checks at the end of the test look at what it holds after
    // both.
    test::LogCapture log;
    const Result direct = runScene(false);
    const Result batched = runScene(true);
    // The _oid probe tells the modes apart from inside the page, showing that the second run
    // really went through the stream.
    EXPECT_EQ(direct.batched, "false");
    EXPECT_EQ(batched.batched, "true");

    // Direct-mode pixels on the 32 by 32 target: the red quad is scaled by 0.5 and moved by -0.5,
    // covering clip space -1..0 (pixels 0..16), so (8,8) is red; the green indexed draw is cut by
    // the scissor to 20..27; the yellow quad, rewritten by bufferSubData to x 0.5..1 and y
    // -1..-0.5, covers pixels 24..32 by 0..8, holding (30,2). The half-alpha textured quad lands
    // at 0.35..0.85 (pixels 21.6..29.6) and misses all three.
    EXPECT_EQ(direct.red, "255 0 0 255");
    EXPECT_EQ(direct.green, "0 255 0 255");
    EXPECT_EQ(direct.yellow, "255 255 0 255");
    // The 2D background is #204060, which reads 32 64 96 255; (12,20) sits on the 0.5-wide line
    // along y = 20, so any value but the background shows the stroke was drawn.
    EXPECT_NE(direct.stroke, "32 64 96 255") << "a stroke half a pixel wide still shows";
    // (3,3) lies inside the 6 by 6 clip, where lime was filled; the arc around (12,12) with radius
    // 7 stays more than 7 pixels away from it.
    EXPECT_EQ(direct.clip, "0 255 0 255");
    // Then every batched value must equal the direct one; the checksums cover all 32*32 and 24*24
    // pixels, so a difference anywhere fails, not only at the sampled points.
    EXPECT_EQ(batched.red, direct.red);
    EXPECT_EQ(batched.green, direct.green);
    EXPECT_EQ(batched.yellow, direct.yellow);
    EXPECT_EQ(batched.stroke, direct.stroke);
    EXPECT_EQ(batched.clip, direct.clip);
    EXPECT_EQ(batched.webgl, direct.webgl);
    EXPECT_EQ(batched.canvas2d, direct.canvas2d);
    // No line of either run may carry 'glbatch:'; the loop below then rejects WebGL and error
    // lines as well.
    EXPECT_FALSE(log.contains("glbatch:"));
    // 'rror' matches both 'Error' and 'error'; each matching line becomes a failure of its own, so
    // all of them are shown.
    for (const auto& line : log.lines())
        if (line.find("WebGL") != std::string::npos || line.find("rror") != std::string::npos)
            ADD_FAILURE() << line;
}

// A WebGL 2 page: a vertex array drawn in instances with an unsigned uniform and a uniform block,
// and the calls that answer (statuses, a shader's source, uniforms, attached shaders). Through
// the stream its WebGL 1 calls are written as commands and WebGL 2's own calls go to the context
// after the pending ones, taking the stream's objects and locations.
constexpr const char* kScene2 = R"JS(
    var canvas = document.createElement('canvas');
    canvas.width = 16;
    canvas.height = 16;
    var gl = canvas.getContext('webgl2');
    test.report('types', [gl instanceof WebGL2RenderingContext, gl instanceof WebGLRenderingContext,
        document.createElement('canvas').getContext('webgl') instanceof WebGLRenderingContext].join(' '));

    var vertexSource = '#version 300 es\n' +
        'in vec2 position; uniform uint shift;\n' +
        'void main() { gl_Position = vec4(position * 0.25 + vec2(float(gl_InstanceID) - 0.5, float(shift) * 0.5), 0.0, 1.0); }';
    var fragmentSource = '#version 300 es\nprecision mediump float;\n' +
        'uniform Colours { vec4 colour; };\nout vec4 result;\n' +
        'void main() { result = colour; }';
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
    }
    var vs = shader(gl.VERTEX_SHADER, vertexSource);
    var fs = shader(gl.FRAGMENT_SHADER, fragmentSource);
    var p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.linkProgram(p);
    var attached = gl.getAttachedShaders(p);
    test.report('answers', [gl.getShaderParameter(vs, gl.COMPILE_STATUS), gl.getProgramParameter(p, gl.LINK_STATUS),
        gl.getProgramParameter(p, gl.ATTACHED_SHADERS), gl.getShaderSource(fs) === fragmentSource,
        attached.length, attached.indexOf(vs) >= 0 && attached.indexOf(fs) >= 0].join(' '));

    var vao = gl.createVertexArray();
    gl.bindVertexArray(vao);
    var quad = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, quad);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    var at = gl.getAttribLocation(p, 'position');
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
    gl.bindVertexArray(null);

    var block = gl.createBuffer();
    gl.bindBuffer(gl.UNIFORM_BUFFER, block);
    gl.bufferData(gl.UNIFORM_BUFFER, new Float32Array([1, 0.5, 0, 1]), gl.STATIC_DRAW);
    gl.uniformBlockBinding(p, gl.getUniformBlockIndex(p, 'Colours'), 1);
    gl.bindBufferBase(gl.UNIFORM_BUFFER, 1, block);

    gl.viewport(0, 0, 16, 16);
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(p);
    var shift = gl.getUniformLocation(p, 'shift');
    gl.uniform1ui(shift, 1);
    gl.bindVertexArray(vao);
    gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, 2);
    test.report('uniform', String(gl.getUniform(p, shift)));
    test.report('block', String(gl.getActiveUniformBlockParameter(p, 0, gl.UNIFORM_BLOCK_BINDING)));

    var out = new Uint8Array(16 * 16 * 4);
    gl.readPixels(0, 0, 16, 16, gl.RGBA, gl.UNSIGNED_BYTE, out);
    function pixel(x, y) {
        var i = (y * 16 + x) * 4;
        return [out[i], out[i + 1], out[i + 2], out[i + 3]].join(' ');
    }
    // Instance 0 left of the middle, instance 1 right of it, both in the upper half (by the
    // unsigned uniform).
    test.report('pixels', [pixel(4, 12), pixel(12, 12), pixel(4, 8), pixel(8, 2)].join(', '));
    test.equal(gl.getError(), gl.NO_ERROR, 'no GL error');
    test.finish();
)JS";

// Runs kScene2 in the given mode and returns the five reported values under their report keys, so
// the test can compare both modes with a single map equality.
std::map<std::string, std::string> runScene2(bool glbatch)
{
    test::PageHarness harness;
    // Same mode switch as in runScene, set before the page is added, and the same EXPECT-only
    // checks, since this helper too returns a value.
    harness.runtime().host().config().enableGLBatch = glbatch;
    harness.addPage("/index.html",
        std::string(
            "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n")
            + kScene2 + "\n</script></body></html>");
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    std::map<std::string, std::string> values;
    // These keys must be kept in step with the test.report calls in kScene2.
    for (const char* key : { "types", "answers", "uniform", "block", "pixels" })
        values[key] = harness.value(key);
    return values;
}

// Two whole runtimes again, as above.
TEST(GLBatchPage, WebGL2CallsAnswerAndDrawAsInTheDirectMode)
{
    test::LogCapture log;
    const auto direct = runScene2(false);
    const auto batched = runScene2(true);
    EXPECT_EQ(direct.at("types"), "true false true") << "a WebGL 2 context is no WebGLRenderingContext";
    // The answers, in order: COMPILE_STATUS true, LINK_STATUS true, two attached shaders,
    // getShaderSource returning the exact fragment source, getAttachedShaders giving two entries,
    // and both entries being the very objects the script holds.
    EXPECT_EQ(direct.at("answers"), "true true 2 true 2 true");
    EXPECT_EQ(direct.at("uniform"), "1");
    // The program has one uniform block, so index 0 is 'Colours', which uniformBlockBinding bound
    // to point 1.
    EXPECT_EQ(direct.at("block"), "1");
    // Each instance draws the quad at quarter size, moved by gl_InstanceID - 0.5 across and by
    // shift * 0.5 = 0.5 up: instance 0 covers pixels 2..6 across, instance 1 covers 10..14, and
    // both cover rows 10..14. So (4,12) and (12,12) take the block's colour 1, 0.5, 0, 1, read as
    // 255 128 0 255, while (4,8) and (8,2) keep the blue clear.
    EXPECT_EQ(direct.at("pixels"), "255 128 0 255, 255 128 0 255, 0 0 255 255, 0 0 255 255");
    // std::map equality compares every key and value, so one mismatch anywhere fails.
    EXPECT_EQ(batched, direct);
    // The 'glbatch:' check covers both runs here as well, since the capture was made before
    // either.
    EXPECT_FALSE(log.contains("glbatch:"));
}

// Batched WebGL 1 calls and WebGL 2's own calls taking turns within one frame, on state the two
// share: the element buffer a vertex array holds, the generic uniform buffer binding that
// bindBufferBase sets, a buffer deleted while bound, and a draw WebGL 2 makes right after
// batched set-up. Each step's pixels are read back; the stream must give the direct mode's.
constexpr const char* kMixed = R"JS(
    var canvas = document.createElement('canvas');
    canvas.width = 8;
    canvas.height = 8;
    var gl = canvas.getContext('webgl2');
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
    }
    var p = gl.createProgram();
    gl.attachShader(p, shader(gl.VERTEX_SHADER, '#version 300 es\nin vec2 position;\n' +
        'void main() { gl_Position = vec4(position, 0.0, 1.0); }'));
    gl.attachShader(p, shader(gl.FRAGMENT_SHADER, '#version 300 es\nprecision mediump float;\n' +
        'uniform Colours { vec4 colour; };\nuniform vec4 tint;\nout vec4 result;\n' +
        'void main() { result = colour + tint; }'));
    gl.bindAttribLocation(p, 0, 'position');
    gl.linkProgram(p);
    gl.uniformBlockBinding(p, gl.getUniformBlockIndex(p, 'Colours'), 0);
    var tint = gl.getUniformLocation(p, 'tint');

    var quad = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, quad);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    // Two vertex arrays over the same vertices, each with an element buffer of its own: the left
    // half's triangles and the right half's (filled in later).
    function vertexArray() {
        var vao = gl.createVertexArray();
        gl.bindVertexArray(vao);
        gl.bindBuffer(gl.ARRAY_BUFFER, quad);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        var elements = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, 12, gl.STATIC_DRAW);
        return vao;
    }
    var left = vertexArray();
    var right = vertexArray();
    gl.bindVertexArray(null);
    var block = gl.createBuffer();
    gl.bindBuffer(gl.UNIFORM_BUFFER, block);
    gl.bufferData(gl.UNIFORM_BUFFER, 16, gl.DYNAMIC_DRAW);
    var other = gl.createBuffer();
    gl.bindBuffer(gl.UNIFORM_BUFFER, other);

    var out = new Uint8Array(8 * 8 * 4);
    function pixels() {
        gl.readPixels(0, 0, 8, 8, gl.RGBA, gl.UNSIGNED_BYTE, out);
        var at = function (x, y) {
            var i = (y * 8 + x) * 4;
            return [out[i], out[i + 1], out[i + 2]].join(' ');
        };
        return at(1, 4) + ' / ' + at(6, 4);
    }
    var steps = [];
    requestAnimationFrame(function () {
        gl.viewport(0, 0, 8, 8);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.useProgram(p);
        gl.uniform4f(tint, 0, 0, 0, 0);
        // The generic binding is now `block`: its data is the colour.
        gl.bindBufferBase(gl.UNIFORM_BUFFER, 0, block);
        gl.bufferSubData(gl.UNIFORM_BUFFER, 0, new Float32Array([1, 0, 0, 1]));
        // Indices into the vertex array bound when they are given.
        gl.bindVertexArray(left);
        gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, 0, new Uint16Array([0, 2, 0, 0, 0, 0]));
        gl.bindVertexArray(right);
        gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, 0, new Uint16Array([1, 3, 2, 0, 0, 0]));
        gl.bindVertexArray(left);
        gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, 0, new Uint16Array([0, 1, 2, 0, 0, 0]));
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);
        steps.push('left ' + pixels());
        gl.bindVertexArray(right);
        gl.uniform4f(tint, 0, 0, 1, 0);
        gl.drawElementsInstanced(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0, 1);
        steps.push('right ' + pixels());
        // A batched clear and scissor before a WebGL 2 clear of its own.
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(0, 0, 4, 8);
        gl.clearBufferfv(gl.COLOR, 0, new Float32Array([0, 1, 0, 1]));
        gl.disable(gl.SCISSOR_TEST);
        steps.push('cleared ' + pixels());
        // A buffer deleted while bound is no longer bound: its data call fails.
        var doomed = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, doomed);
        gl.deleteBuffer(doomed);
        gl.bufferData(gl.ARRAY_BUFFER, 4, gl.STATIC_DRAW);
        steps.push('deleted ' + gl.getError());
        gl.bindVertexArray(null);
        steps.push('error ' + gl.getError());
        test.report('steps', steps.join('\n'));
        test.finish();
    });
)JS";

// Runs kMixed in the given mode and returns the page's 'steps' string, one line per step.
std::string runMixed(bool glbatch)
{
    test::PageHarness harness;
    harness.runtime().host().config().enableGLBatch = glbatch;
    harness.addPage("/index.html",
        std::string(
            "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n")
            + kMixed + "\n</script></body></html>");
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    return harness.value("steps");
}

TEST(GLBatchPage, WebGL2CallsKeepTheirPlaceAmongBatchedCalls)
{
    test::LogCapture log;
    // The direct run goes first, so its string is pinned to the expected steps before the batched
    // run is compared with it.
    const std::string direct = runMixed(false);
    // Direct-mode steps on the 8 by 8 target. left: indices 0,1,2 give the lower-left triangle, so
    // (1,4) takes the block's red and (6,4) stays black; this holds only if each earlier
    // bufferSubData reached the element buffer of the vertex array bound at that moment. right:
    // 1,3,2 fills the upper-right triangle, and red plus the blue tint gives 255 0 255. cleared:
    // the scissor limits the green clear to x 0..4. 1282 is INVALID_OPERATION, and the next
    // getError gives 0 because reading the error clears it.
    EXPECT_EQ(direct,
        "left 255 0 0 / 0 0 0\n"
        "right 255 0 0 / 255 0 255\n"
        "cleared 0 255 0 / 255 0 255\n"
        "deleted 1282\n"
        "error 0");
    // The batched run is compared as a whole string, so the step that differs shows in gtest's
    // diff.
    EXPECT_EQ(runMixed(true), direct);
    EXPECT_FALSE(log.contains("glbatch:"));
}

// The calls that answer with objects or booleans, on a WebGL 1 and a WebGL 2 context: bindings
// answer with the very objects the script holds, boolean uniforms with booleans (bvecs as
// arrays of them). Each line is "query=answer"; the stream must give the direct mode's lines.
constexpr const char* kAnswers = R"JS(
    var lines = [];
    ['webgl', 'webgl2'].forEach(function (kind) {
        var canvas = document.createElement('canvas');
        canvas.width = 4;
        canvas.height = 4;
        var gl = canvas.getContext(kind);
        function shader(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return s;
        }
        var p = gl.createProgram();
        gl.attachShader(p, shader(gl.VERTEX_SHADER, 'attribute vec2 position;' +
            'void main() { gl_Position = vec4(position, 0.0, 1.0); }'));
        gl.attachShader(p, shader(gl.FRAGMENT_SHADER, 'precision mediump float;' +
            'uniform bool b1; uniform bvec2 b2; uniform bvec3 b3; uniform bvec4 b4; uniform int i1;' +
            'void main() { gl_FragColor = vec4(b1 || b2.x || b3.y || b4.z ? 1.0 : float(i1)); }'));
        gl.linkProgram(p);
        gl.useProgram(p);
        var buffer = gl.createBuffer();
        var elements = gl.createBuffer();
        var texture = gl.createTexture();
        var framebuffer = gl.createFramebuffer();
        var renderbuffer = gl.createRenderbuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindRenderbuffer(gl.RENDERBUFFER, renderbuffer);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        gl.uniform1i(gl.getUniformLocation(p, 'b1'), 1);
        gl.uniform2i(gl.getUniformLocation(p, 'b2'), 0, 7);
        gl.uniform3f(gl.getUniformLocation(p, 'b3'), 1, 0, 1);
        gl.uniform4i(gl.getUniformLocation(p, 'b4'), 1, 1, 0, 1);
        gl.uniform1i(gl.getUniformLocation(p, 'i1'), 3);
        function same(name, value, expected) {
            lines.push(kind + ' ' + name + '=' + (value === expected));
        }
        same('ARRAY_BUFFER_BINDING', gl.getParameter(gl.ARRAY_BUFFER_BINDING), buffer);
        same('ELEMENT_ARRAY_BUFFER_BINDING', gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING), elements);
        same('TEXTURE_BINDING_2D', gl.getParameter(gl.TEXTURE_BINDING_2D), texture);
        same('CURRENT_PROGRAM', gl.getParameter(gl.CURRENT_PROGRAM), p);
        same('FRAMEBUFFER_BINDING', gl.getParameter(gl.FRAMEBUFFER_BINDING), framebuffer);
        same('RENDERBUFFER_BINDING', gl.getParameter(gl.RENDERBUFFER_BINDING), renderbuffer);
        same('TEXTURE_BINDING_CUBE_MAP', gl.getParameter(gl.TEXTURE_BINDING_CUBE_MAP), null);
        same('VERTEX_ATTRIB_ARRAY_BUFFER_BINDING',
            gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), buffer);
        same('FRAMEBUFFER_ATTACHMENT_OBJECT_NAME', gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER,
            gl.COLOR_ATTACHMENT0, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), texture);
        if (kind === 'webgl2') {
            gl.bindBuffer(gl.COPY_READ_BUFFER, buffer);
            same('COPY_READ_BUFFER_BINDING', gl.getParameter(gl.COPY_READ_BUFFER_BINDING), buffer);
            gl.bindBufferBase(gl.UNIFORM_BUFFER, 0, gl.createBuffer());
            var uniformBuffer = gl.getIndexedParameter(gl.UNIFORM_BUFFER_BINDING, 0);
            same('UNIFORM_BUFFER_BINDING', gl.getParameter(gl.UNIFORM_BUFFER_BINDING), uniformBuffer);
            same('indexed UNIFORM_BUFFER_BINDING is a buffer', gl.isBuffer(uniformBuffer), true);
        }
        ['b1', 'b2', 'b3', 'b4', 'i1'].forEach(function (name) {
            lines.push(kind + ' ' + name + '=' + JSON.stringify(gl.getUniform(p, gl.getUniformLocation(p, name))));
        });
        lines.push(kind + ' error=' + gl.getError());
    });
    test.report('answers', lines.join('\n') + '\n');
    test.finish();
)JS";

// Runs kAnswers in the given mode and returns the joined query=answer lines, each ending in a
// newline.
std::string runAnswers(bool glbatch)
{
    test::PageHarness harness;
    harness.runtime().host().config().enableGLBatch = glbatch;
    harness.addPage("/index.html",
        std::string(
            "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n")
            + kAnswers + "\n</script></body></html>");
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    return harness.value("answers");
}

// The page's `same` helper compares with ===, so a binding line reads 'true' only when the query
// returns the very object the script created; TEXTURE_BINDING_CUBE_MAP must answer null, since
// nothing was bound to it.
TEST(GLBatchPage, ObjectAndBooleanAnswersAreTheDirectModes)
{
    test::LogCapture log;
    const std::string direct = runAnswers(false);
    // Each expected line is searched for with its kind and a trailing newline: 'webgl ' cannot
    // match a 'webgl2 ' line, and the newline stops 'i1=3' from matching a longer value. The
    // boolean answers follow the setters: uniform2i(0, 7) gives [false,true], uniform3f(1, 0, 1)
    // gives [true,false,true], and uniform4i(1, 1, 0, 1) gives [true,true,false,true].
    for (const char* kind : { "webgl", "webgl2" }) {
        for (const char* line :
            { "ARRAY_BUFFER_BINDING=true", "ELEMENT_ARRAY_BUFFER_BINDING=true", "TEXTURE_BINDING_2D=true",
                "CURRENT_PROGRAM=true", "FRAMEBUFFER_BINDING=true", "RENDERBUFFER_BINDING=true",
                "TEXTURE_BINDING_CUBE_MAP=true", "VERTEX_ATTRIB_ARRAY_BUFFER_BINDING=true",
                "FRAMEBUFFER_ATTACHMENT_OBJECT_NAME=true", "b1=true", "b2=[false,true]",
                "b3=[true,false,true]", "b4=[true,true,false,true]", "i1=3", "error=0" })
            EXPECT_NE(direct.find(std::string(kind) + " " + line + "\n"), std::string::npos)
                << kind << " " << line << " in\n"
                << direct;
    }
    // WebGL 2's own bindings are checked only for 'webgl2'; these searches carry no trailing
    // newline.
    EXPECT_NE(direct.find("webgl2 COPY_READ_BUFFER_BINDING=true"), std::string::npos) << direct;
    EXPECT_NE(direct.find("webgl2 UNIFORM_BUFFER_BINDING=true"), std::string::npos) << direct;
    // The batched run must reproduce the direct text exactly, for both kinds.
    EXPECT_EQ(runAnswers(true), direct);
    EXPECT_FALSE(log.contains("glbatch:"));
}

// Two WebGL contexts taking turns call by call within one frame: each command reaches the
// context it was called on, and a context, whose prototype is its interface's, reaches the same
// functions and constants through the stream's writers as that prototype holds.
constexpr const char* kTurns = R"JS(
    function context() {
        var canvas = document.createElement('canvas');
        canvas.width = 8;
        canvas.height = 8;
        return canvas.getContext('webgl');
    }
    var a = context();
    var b = context();
    var proto = WebGLRenderingContext.prototype;
    var same = Object.getOwnPropertyNames(proto).every(function (name) {
        var descriptor = Object.getOwnPropertyDescriptor(proto, name);
        return !descriptor || !('value' in descriptor) || a[name] === descriptor.value;
    });
    test.report('prototype', [a instanceof WebGLRenderingContext, Object.getPrototypeOf(a) === proto, same,
        typeof a.drawArrays, a.TRIANGLES].join(' '));
    function pixels(gl) {
        var out = new Uint8Array(8 * 8 * 4);
        gl.readPixels(0, 0, 8, 8, gl.RGBA, gl.UNSIGNED_BYTE, out);
        return [out[(1 * 8 + 1) * 4], out[(1 * 8 + 1) * 4 + 1], out[(1 * 8 + 1) * 4 + 2], '/',
            out[(1 * 8 + 6) * 4], out[(1 * 8 + 6) * 4 + 1], out[(1 * 8 + 6) * 4 + 2]].join(' ');
    }
    requestAnimationFrame(function () {
        a.clearColor(1, 0, 0, 1);
        b.clearColor(0, 1, 0, 1);
        a.clear(a.COLOR_BUFFER_BIT);
        b.clear(b.COLOR_BUFFER_BIT);
        a.enable(a.SCISSOR_TEST);
        b.enable(b.SCISSOR_TEST);
        a.scissor(0, 0, 4, 8);
        b.scissor(4, 0, 4, 8);
        a.clearColor(0, 0, 1, 1);
        b.clearColor(1, 1, 0, 1);
        b.clear(b.COLOR_BUFFER_BIT);
        a.clear(a.COLOR_BUFFER_BIT);
        test.report('a', pixels(a));
        test.report('b', pixels(b));
        test.finish();
    });
)JS";

// Runs only in batched mode, so the expected pixels are fixed here rather than taken from a direct
// run.
TEST(GLBatchPage, ContextsTakingTurnsGetTheirOwnCommands)
{
    test::LogCapture log;
    test::PageHarness harness;
    harness.runtime().host().config().enableGLBatch = true;
    harness.addPage("/index.html",
        std::string(
            "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n")
            + kTurns + "\n</script></body></html>");
    // EXPECT_TRUE lets the value checks below still run and report after a failed run.
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // The expected string 'true true true function 4' means that a is a WebGLRenderingContext, its
    // prototype is the interface's, every data property of the prototype has the same value on a,
    // drawArrays is a function, and TRIANGLES is 4.
    EXPECT_EQ(harness.value("prototype"), "true true true function 4");
    // a is cleared red, then blue within its scissor x 0..4, so (1,1) is blue and (6,1) red. b is
    // cleared green, then yellow within x 4..8, so (1,1) is green and (6,1) yellow. A command sent
    // to the other context would mix these colours.
    EXPECT_EQ(harness.value("a"), "0 0 255 / 255 0 0");
    EXPECT_EQ(harness.value("b"), "0 255 0 / 255 255 0");
    EXPECT_FALSE(log.contains("glbatch:"));
}

} // namespace
} // namespace vesko
