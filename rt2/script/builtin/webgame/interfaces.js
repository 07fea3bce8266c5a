// The constructor property of the interfaces' prototypes: part of the built-in WebGame script.
//
// In browsers every interface's prototype names its interface object (`gl.constructor ===
// WebGL2RenderingContext`, `canvas.constructor.name === 'HTMLCanvasElement'`), and engines tell
// contexts and elements apart by it. The classes the runtime registers natively have prototypes
// without one, so they would answer a parent's constructor or Object, and the engine names such a
// class "constructor"; each gets its own constructor and name here, once every part before has
// exposed its interfaces; those of a part that waits for its first use (the drawing parts),
// once it has run.
(function (global) {
    'use strict';

    var wg = global.vesko_native && global.vesko_native._webgame;
    var whenMade = wg && wg.whenMade ? wg.whenMade : function (object, name, fn) {
        fn();
    };
    ['Node', 'Text', 'HTMLElement', 'HTMLAnchorElement', 'HTMLCanvasElement', 'HTMLVideoElement',
        'HTMLInputElement', 'HTMLTextAreaElement', 'HTMLScriptElement', 'HTMLImageElement',
        'CanvasRenderingContext2D', 'WebGLRenderingContext', 'WebGL2RenderingContext', 'WebGLObject',
        'WebGLBuffer', 'WebGLFramebuffer', 'WebGLProgram', 'WebGLRenderbuffer', 'WebGLShader', 'WebGLTexture',
        'WebGLUniformLocation', 'WebGLSampler', 'WebGLQuery', 'WebGLSync', 'WebGLTransformFeedback',
        'WebGLVertexArrayObject'].forEach(function (name) {
        whenMade(global, name, function () {
            nameInterface(name);
        });
    });
    function nameInterface(name) {
        var face = global[name];
        // A native class can be an object that only constructs (typeof 'object').
        var proto = face && (typeof face === 'function' || typeof face === 'object') ? face.prototype : null;
        if (!proto || typeof proto !== 'object' || proto === Object.prototype)
            return;
        // A natively made class is named "constructor" by the engine.
        if (face.name !== name && proto.constructor !== global.Image) {
            try {
                Object.defineProperty(face, 'name', { configurable: true, value: name });
            } catch (e) {
                // A name that cannot change stays.
            }
        }
        if (!Object.prototype.hasOwnProperty.call(proto, 'constructor'))
            Object.defineProperty(proto, 'constructor', { configurable: true, writable: true, value: face });
    }
})(typeof window !== 'undefined' ? window : this);
