// Starts the way browser game engines do: probe WebGL on a throwaway canvas, then make the
// canvas to draw to, add it to the page, size it to the screen's pixels and draw every
// animation frame.
(function () {
    // 1. Probe: what can this WebGL do? The canvas is dropped afterwards.
    var probe = document.createElement("canvas");
    var probeGl = probe.getContext("webgl") || probe.getContext("experimental-webgl");
    if (!probeGl) {
        console.error("engine: no WebGL");
        return;
    }
    var caps = {
        maxTextureSize: probeGl.getParameter(probeGl.MAX_TEXTURE_SIZE),
        floatTextures: !!probeGl.getExtension("OES_texture_float")
    };
    probe = probeGl = null;
    console.log("engine: max texture " + caps.maxTextureSize + ", float textures " + caps.floatTextures);

    // 2. The game canvas: created, added to the body, then sized.
    var canvas = document.createElement("canvas");
    document.body.appendChild(canvas);
    var ratio = window.devicePixelRatio || 1;
    var width = window.innerWidth, height = window.innerHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    var gl = canvas.getContext("webgl");

    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, gl.COMPILE_STATUS))
            console.error("engine: " + gl.getShaderInfoLog(s));
        return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
        "attribute vec2 a_position; attribute vec3 a_colour; uniform float u_angle; uniform vec2 u_aspect;" +
        "varying vec3 v_colour;" +
        "void main() {" +
        "  float c = cos(u_angle), s = sin(u_angle);" +
        "  vec2 p = vec2(c * a_position.x - s * a_position.y, s * a_position.x + c * a_position.y);" +
        "  gl_Position = vec4(p * u_aspect, 0.0, 1.0); v_colour = a_colour;" +
        "}"));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
        "precision mediump float; varying vec3 v_colour;" +
        "void main() { gl_FragColor = vec4(v_colour, 1.0); }"));
    gl.linkProgram(program);
    gl.useProgram(program);

    // A ring of coloured triangles around the centre.
    var data = [];
    var count = 6;
    for (var i = 0; i < count; i++) {
        var a0 = i / count * Math.PI * 2, a1 = (i + 0.5) / count * Math.PI * 2;
        var hue = i / count;
        var r = Math.abs(hue * 6 - 3) - 1, g = 2 - Math.abs(hue * 6 - 2), b = 2 - Math.abs(hue * 6 - 4);
        r = Math.min(Math.max(r, 0), 1); g = Math.min(Math.max(g, 0), 1); b = Math.min(Math.max(b, 0), 1);
        data.push(0, 0, 1, 1, 1);
        data.push(0.8 * Math.cos(a0), 0.8 * Math.sin(a0), r, g, b);
        data.push(0.8 * Math.cos(a1), 0.8 * Math.sin(a1), r, g, b);
    }
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
    var position = gl.getAttribLocation(program, "a_position");
    var colour = gl.getAttribLocation(program, "a_colour");
    gl.enableVertexAttribArray(position);
    gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 20, 0);
    gl.enableVertexAttribArray(colour);
    gl.vertexAttribPointer(colour, 3, gl.FLOAT, false, 20, 8);
    var angle = gl.getUniformLocation(program, "u_angle");
    var aspect = gl.getUniformLocation(program, "u_aspect");

    var start = performance.now();
    function frame(now) {
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.clearColor(0.08, 0.09, 0.16, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.uniform1f(angle, ((now || performance.now()) - start) / 1000);
        gl.uniform2f(aspect, 1, canvas.width / canvas.height);
        gl.drawArrays(gl.TRIANGLES, 0, count * 3);
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
    console.log("engine: canvas " + canvas.width + "x" + canvas.height + " at " + width + "x" + height + " points");
})();
