#pragma once

#include <string>
#include <string_view>

namespace vesko::test {

// A page that draws an offscreen canvas over the whole of its size x size WebGL main canvas on
// every frame (texture row 0 at the bottom of the quad, as WebGL uploads it) and logs
// "page ready". `makeSource` is the script that makes and draws the offscreen canvas; it leaves
// it in a variable named `source`.
inline std::string offscreenCanvasTexturePage(int size, std::string_view makeSource)
{
    std::string side = std::to_string(size);
    std::string page = "<html><body><script>\n"
                       "var main = document.createElement('canvas');\n"
                       "document.body.appendChild(main);\n"
                       "main.width = "
        + side + ";\nmain.height = " + side + ";\nvar gl = main.getContext('webgl');\n";
    page += makeSource;
    page += R"(
function shader(type, text) {
    var s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; varying vec2 uv; void main() { uv = (p + 1.0) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 uv; uniform sampler2D t; void main() { gl_FragColor = texture2D(t, uv); }'));
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
var texture = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
function frame() {
    gl.viewport(0, 0, main.width, main.height);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(program);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
console.log('page ready');
</script></body></html>)";
    return page;
}

} // namespace vesko::test
