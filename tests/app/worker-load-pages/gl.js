var gl = new OffscreenCanvas(256, 256).getContext('webgl');
var b = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, b);
for (;;) {
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(250000), gl.STATIC_DRAW);
    gl.clearColor(Math.random(), 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
}
