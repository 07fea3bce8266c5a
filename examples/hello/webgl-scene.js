// A small WebGL scene for the hello example: a vertical colour gradient behind a turning
// triangle with a colour at each corner. It uses only WebGL 1.0: two shader programs, an
// interleaved vertex buffer, an index buffer, uniforms and requestAnimationFrame when the
// page has it (a single frame otherwise).
(function () {
    "use strict";

    var canvas = document.getElementById("stage");
    var gl = canvas.getContext("webgl") || canvas.getContext("experimental-webgl");
    if (!gl) {
        console.error("hello: no WebGL context");
        return;
    }

    function compile(type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
            console.error("hello: shader: " + gl.getShaderInfoLog(shader));
        return shader;
    }

    function link(vertexSource, fragmentSource) {
        var program = gl.createProgram();
        gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexSource));
        gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentSource));
        gl.bindAttribLocation(program, 0, "position");
        gl.bindAttribLocation(program, 1, "colour");
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS))
            console.error("hello: program: " + gl.getProgramInfoLog(program));
        return program;
    }

    var varyingColour = "precision mediump float;\n"
        + "varying vec3 vColour;\n"
        + "void main() { gl_FragColor = vec4(vColour, 1.0); }\n";

    // The background: a full-canvas quad, dark blue at the top, teal at the bottom.
    var background = link(
        "attribute vec2 position; attribute vec3 colour; varying vec3 vColour;\n"
        + "void main() { vColour = colour; gl_Position = vec4(position, 0.0, 1.0); }\n",
        varyingColour);
    var backgroundVertices = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, backgroundVertices);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([
        // x, y, r, g, b
        -1, -1, 0.05, 0.45, 0.50,
         1, -1, 0.05, 0.45, 0.50,
         1,  1, 0.06, 0.10, 0.30,
        -1,  1, 0.06, 0.10, 0.30,
    ]), gl.STATIC_DRAW);
    var backgroundIndices = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, backgroundIndices);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 0, 2, 3]), gl.STATIC_DRAW);

    // The triangle: turned by an angle and kept in shape on any canvas by a scale uniform that
    // fits it into the shorter side.
    var triangle = link(
        "attribute vec2 position; attribute vec3 colour; varying vec3 vColour;\n"
        + "uniform float angle; uniform vec2 scale;\n"
        + "void main() {\n"
        + "    float c = cos(angle), s = sin(angle);\n"
        + "    vec2 p = vec2(c * position.x - s * position.y, s * position.x + c * position.y);\n"
        + "    vColour = colour;\n"
        + "    gl_Position = vec4(p * scale, 0.0, 1.0);\n"
        + "}\n",
        varyingColour);
    var angle = gl.getUniformLocation(triangle, "angle");
    var scale = gl.getUniformLocation(triangle, "scale");
    var triangleVertices = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, triangleVertices);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([
         0.0,  0.7, 1.0, 0.35, 0.30,
        -0.6, -0.4, 1.0, 0.85, 0.25,
         0.6, -0.4, 0.30, 0.75, 1.0,
    ]), gl.STATIC_DRAW);

    function bindVertices(buffer) {
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(0);
        gl.enableVertexAttribArray(1);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 20, 0);
        gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 20, 8);
    }

    var start = Date.now();
    function draw() {
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);

        gl.useProgram(background);
        bindVertices(backgroundVertices);
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, backgroundIndices);
        gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 0);

        gl.useProgram(triangle);
        bindVertices(triangleVertices);
        gl.uniform1f(angle, ((Date.now() - start) / 1000) * 0.5);
        var aspect = canvas.width / canvas.height;
        if (aspect < 1)
            gl.uniform2f(scale, 1, aspect);
        else
            gl.uniform2f(scale, 1 / aspect, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);

        if (typeof requestAnimationFrame === "function")
            requestAnimationFrame(draw);
    }
    draw();
    console.log("hello: WebGL scene drawn");
})();
