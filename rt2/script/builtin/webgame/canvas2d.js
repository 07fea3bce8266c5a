// The 2D canvas adapter: part of the built-in WebGame script.
//
// The native side offers the class CanvasRenderingContext2D (on vesko_native) with the drawing
// calls and "native..." entry points that take numbers. This part completes it for games: the
// state properties (fillStyle, font, globalAlpha, ...) kept per context and following
// save/restore, the colour parser, gradients, fonts, measureText, image data and drawImage.
(function (global, native) {
    'use strict';

    var Context = native && native.CanvasRenderingContext2D;
    if (!Context)
        return;
    var wg = native._webgame;
    var proto = Context.prototype;

    // ---- Colours: 32-bit RGBA numbers, red in the highest byte ----

    var NAMED_COLOURS = {
        aqua: 0x00FFFFFF, black: 0x000000FF, blue: 0x0000FFFF, fuchsia: 0xFF00FFFF, gray: 0x808080FF,
        green: 0x008000FF, lime: 0x00FF00FF, maroon: 0x800000FF, navy: 0x000080FF, olive: 0x808000FF,
        orange: 0xFFA500FF, purple: 0x800080FF, red: 0xFF0000FF, silver: 0xC0C0C0FF, teal: 0x008080FF,
        white: 0xFFFFFFFF, yellow: 0xFFFF00FF, magenta: 0xFF00FFFF
    };

    function rgba(r, g, b, a) {
        return (((r & 255) << 24) | ((g & 255) << 16) | ((b & 255) << 8) | (a & 255)) >>> 0;
    }

    function clamp(value, low, high) {
        return value < low ? low : value > high ? high : value;
    }

    function channel(text) {
        var value = parseFloat(text);
        if (isNaN(value))
            throw new Error('not a number: ' + text);
        return value;
    }

    function alphaByte(text) {
        return Math.round(clamp(channel(text), 0, 1) * 255);
    }

    function hexColour(digits) {
        if (!/^[0-9a-f]+$/.test(digits))
            return null;
        if (digits.length === 3 || digits.length === 4) {
            var doubled = '';
            for (var i = 0; i < digits.length; ++i)
                doubled += digits[i] + digits[i];
            digits = doubled;
        }
        if (digits.length === 6)
            digits += 'ff';
        if (digits.length !== 8)
            return null;
        return parseInt(digits, 16) >>> 0;
    }

    function hueToChannel(p, q, t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1 / 6)
            return p + (q - p) * 6 * t;
        if (t < 1 / 2)
            return q;
        if (t < 2 / 3)
            return p + (q - p) * (2 / 3 - t) * 6;
        return p;
    }

    function percent(text) {
        if (text.charAt(text.length - 1) !== '%')
            return null;
        return clamp(channel(text), 0, 100) / 100;
    }

    function hslColour(parts) {
        var h = clamp(channel(parts[0]), 0, 360) / 360;
        var s = percent(parts[1]);
        var l = percent(parts[2]);
        if (s === null || l === null)
            return null;
        var q = l <= 0.5 ? l * (s + 1) : l + s - l * s;
        var p = 2 * l - q;
        var a = parts.length > 3 ? alphaByte(parts[3]) : 255;
        return rgba(Math.floor(hueToChannel(p, q, h + 1 / 3) * 255), Math.floor(hueToChannel(p, q, h) * 255),
            Math.floor(hueToChannel(p, q, h - 1 / 3) * 255), a);
    }

    // The colour number of a CSS colour text, or null.
    function parseColour(text) {
        text = String(text).toLowerCase().trim();
        if (text.charAt(0) === '#')
            return hexColour(text.substring(1));
        if (Object.prototype.hasOwnProperty.call(NAMED_COLOURS, text))
            return NAMED_COLOURS[text];
        var call = /^(rgba?|hsla?)\(([^)]*)\)$/.exec(text);
        if (!call)
            return null;
        var parts = call[2].replace(/\s+/g, '').split(',');
        var kind = call[1];
        var expected = kind.length === 4 ? 4 : 3;
        if (parts.length !== expected)
            return null;
        if (kind === 'hsl' || kind === 'hsla')
            return hslColour(parts);
        var r = Math.floor(clamp(channel(parts[0]), 0, 255));
        var g = Math.floor(clamp(channel(parts[1]), 0, 255));
        var b = Math.floor(clamp(channel(parts[2]), 0, 255));
        return rgba(r, g, b, kind === 'rgba' ? alphaByte(parts[3]) : 255);
    }

    // The colour number, or null for a text that is no colour.
    function tryParseColour(text) {
        try {
            return parseColour(text);
        } catch (error) {
            return null;
        }
    }

    function parseColorString(text) {
        var colour = null;
        try {
            colour = parseColour(text);
        } catch (error) {
            console.log('parseColorString error: ' + error);
        }
        if (colour === null) {
            console.warn('parseColorString failed: (' + text + ')');
            return 0xFFFFFFFF;
        }
        return colour;
    }
    wg.parseColorString = parseColorString;

    function hex2(value) {
        return (value < 16 ? '0' : '') + value.toString(16);
    }

    // A colour as the canvas's style properties give it back: #rrggbb when opaque, rgba() else.
    function serializeColour(colour) {
        var r = colour >>> 24, g = (colour >>> 16) & 255, b = (colour >>> 8) & 255, a = colour & 255;
        if (a === 255)
            return '#' + hex2(r) + hex2(g) + hex2(b);
        return 'rgba(' + r + ', ' + g + ', ' + b + ', ' + Math.round(a / 255 * 1000) / 1000 + ')';
    }

    // ---- Gradients ----

    function CanvasGradient(type, geometry) {
        this._type = type;
        this._geometry = geometry;
        this._stops = [];
    }
    CanvasGradient.prototype.addColorStop = function (offset, colour) {
        this._stops.push(Number(offset), parseColorString(colour));
    };
    // The native layout: the geometry as floats, then per stop its offset (float) and colour
    // (unsigned integer), all 32-bit words.
    CanvasGradient.prototype._data = function () {
        var words = this._geometry.length + this._stops.length;
        var buffer = new ArrayBuffer(words * 4);
        var floats = new Float32Array(buffer);
        var integers = new Uint32Array(buffer);
        var i;
        for (i = 0; i < this._geometry.length; ++i)
            floats[i] = this._geometry[i];
        for (var s = 0; s < this._stops.length; s += 2, i += 2) {
            floats[i] = this._stops[s];
            integers[i + 1] = this._stops[s + 1];
        }
        return buffer;
    };
    global.CanvasGradient = CanvasGradient;

    proto.createLinearGradient = function (x0, y0, x1, y1) {
        return new CanvasGradient(0, [+x0, +y0, +x1, +y1]);
    };
    proto.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
        return new CanvasGradient(1, [+x0, +y0, +r0, +x1, +y1, +r1]);
    };
    proto.createPattern = function () {
        return null;
    };

    // ---- Script-side state, following save and restore ----

    function defaultState() {
        return {
            fillStyle: '#000000', strokeStyle: '#000000', font: '10px sans-serif', fontFamily: '',
            globalAlpha: 1, globalCompositeOperation: 'source-over', lineCap: 'butt', lineWidth: 1,
            textAlign: 'left', textBaseline: 'alphabetic'
        };
    }

    function copyState(state) {
        var copy = {};
        for (var key in state)
            copy[key] = state[key];
        return copy;
    }

    function stateOf(context) {
        if (!Object.prototype.hasOwnProperty.call(context, '_c2d'))
            Object.defineProperty(context, '_c2d', { value: { current: defaultState(), saved: [] } });
        return context._c2d;
    }

    // The native save and restore stay reachable on the prototype, so that the GLBatch writer
    // can put its stream writers in their place.
    proto._nativeSave = proto.save;
    proto._nativeRestore = proto.restore;
    // The native side stops saving at this depth (a runaway save loop) and lets the matching
    // restores change nothing; the script side keeps the same pairing.
    var MAX_SAVE_DEPTH = 1024;
    proto.save = function () {
        var s = stateOf(this);
        if (s.saved.length < MAX_SAVE_DEPTH)
            s.saved.push(copyState(s.current));
        else
            s.overflow = (s.overflow || 0) + 1;
        this._nativeSave();
    };
    proto.restore = function () {
        var s = stateOf(this);
        if (s.overflow)
            s.overflow--;
        else if (s.saved.length)
            s.current = s.saved.pop();
        this._nativeRestore();
    };

    function property(name, setter) {
        Object.defineProperty(proto, name, {
            get: function () {
                return stateOf(this).current[name];
            },
            set: setter,
            configurable: true
        });
    }

    function setStyle(context, name, value, setNative) {
        if (typeof value === 'string') {
            // A text that is no colour leaves the style as it was.
            var colour = tryParseColour(value);
            if (colour === null)
                return;
            stateOf(context).current[name] = serializeColour(colour);
            setNative.call(context, colour);
        } else if (value instanceof CanvasGradient) {
            if (value._type !== 0 && value._type !== 1) {
                console.log('unsupport gradient type');
                return;
            }
            stateOf(context).current[name] = value;
            setNative.call(context, value._type, value._data());
        }
    }

    property('fillStyle', function (value) {
        setStyle(this, 'fillStyle', value, this.nativeSetFillStyle);
    });
    property('strokeStyle', function (value) {
        setStyle(this, 'strokeStyle', value, this.nativeSetStrokeStyle);
    });

    property('lineWidth', function (value) {
        if (Array.isArray(value))
            value = value[0];
        var width = typeof value === 'number' ? value : parseFloat(value);
        if (!(width > 0) || !isFinite(width))
            return;
        stateOf(this).current.lineWidth = width;
        this.nativeSetLineWidth(width);
    });

    property('lineCap', function (value) {
        value = String(value);
        stateOf(this).current.lineCap = value;
        this.nativeSetLineCap(value === 'round' ? 1 : value === 'square' ? 2 : 0);
    });

    property('globalAlpha', function (value) {
        var alpha = Number(value);
        var state = stateOf(this).current;
        // NaN, infinities and values outside 0..1 are ignored.
        if (!(alpha >= 0 && alpha <= 1) || alpha === state.globalAlpha)
            return;
        state.globalAlpha = alpha;
        this.nativeSetGlobalAlpha(alpha);
    });

    var COMPOSITES = {
        'source-over': 1, 'source-in': 2, 'source-out': 3, 'source-atop': 4, 'destination-over': 5,
        'destination-in': 6, 'destination-out': 7, 'destination-atop': 8, 'lighter': 9, 'copy': 10, 'xor': 11,
        'multiply': 12, 'screen': 13,
        // The other blend modes draw as source-over.
        'overlay': 1, 'darken': 1, 'lighten': 1, 'color-dodge': 1, 'color-burn': 1, 'hard-light': 1,
        'soft-light': 1, 'difference': 1, 'exclusion': 1, 'hue': 1, 'saturation': 1, 'color': 1, 'luminosity': 1
    };
    property('globalCompositeOperation', function (value) {
        value = String(value);
        if (!Object.prototype.hasOwnProperty.call(COMPOSITES, value))
            return;
        stateOf(this).current.globalCompositeOperation = value;
        this.nativeSetComposite(COMPOSITES[value]);
    });

    property('textAlign', function (value) {
        value = String(value);
        var state = stateOf(this).current;
        if (value === state.textAlign)
            return;
        state.textAlign = value;
        this.nativeSetTextAlign(value);
    });

    property('textBaseline', function (value) {
        value = String(value);
        var state = stateOf(this).current;
        if (value === state.textBaseline)
            return;
        state.textBaseline = value;
        this.nativeSetTextBaseline(value);
    });

    // ---- Fonts ----

    property('font', function (value) {
        var text = String(value);
        var state = stateOf(this).current;
        var size = 10;
        var family = '';
        var first = text.split(',')[0];
        var words = first.split(/\s+/);
        for (var i = 0; i < words.length; ++i) {
            if (words[i].indexOf('px') >= 0) {
                var number = parseFloat(words[i]);
                if (!isNaN(number))
                    size = number;
                var at = text.indexOf(words[i]) + words[i].length;
                family = text.substring(at).trim();
                break;
            }
        }
        var mapping = native.fontMapping;
        if (mapping && Object.prototype.hasOwnProperty.call(mapping, family))
            family = mapping[family];
        state.font = text;
        if (family !== state.fontFamily) {
            state.fontFamily = family;
            this.nativeSetFontPath(family);
        }
        this.nativeSetFontInfo(size, text.indexOf('bold') >= 0, text.indexOf('italic') >= 0);
    });

    var framework = global.vesko = global.vesko || {};
    framework.registerFontMapping = function (name, path) {
        if (!native.fontMapping)
            native.fontMapping = {};
        native.fontMapping[name] = path;
        if (native.nativeRenderActive && typeof native.nrSetCustomFont === 'function')
            native.nrSetCustomFont(name, path);
    };

    proto.measureText = function (text) {
        return { width: this.nativeGetTextWidth(String(text)) };
    };

    // ---- Paths and the rest of the browser API ----

    // fill and clip take the rule: "nonzero" (the default) or "evenodd". The native ones stay
    // reachable for the GLBatch writer.
    proto._nativeFill = proto.fill;
    proto._nativeClip = proto.clip;
    proto.fill = function (a, b) {
        var rule = typeof a === 'string' ? a : b;
        if (rule === 'evenodd')
            this.nativeFillEvenOdd();
        else
            this._nativeFill();
    };
    proto.clip = function (a, b) {
        var rule = typeof a === 'string' ? a : b;
        if (rule === 'evenodd')
            this.nativeClipEvenOdd();
        else
            this._nativeClip();
    };

    // Non-finite arguments make the call do nothing (the native side takes integers).
    var nativeClearRect = proto.clearRect;
    proto.clearRect = function (x, y, width, height) {
        if (isFinite(x) && isFinite(y) && isFinite(width) && isFinite(height))
            nativeClearRect.call(this, x, y, width, height);
    };

    proto.arc = function (x, y, radius, start, end, anticlockwise) {
        this.nativeArc(x, y, radius, start, end, !!anticlockwise);
    };
    proto.setLineDash = function () {};
    proto.getLineDash = function () {
        return [];
    };
    proto.getContextAttributes = function () {
        return { alpha: true };
    };
    Object.defineProperty(proto, 'imageSmoothingEnabled', {
        get: function () {
            return true;
        },
        set: function () {},
        configurable: true
    });

    // ---- Image data ----

    // No canvas is larger than this, and no pixel read or write can be: a page that asks for
    // more gets an error at once instead of gigabytes of zeroes.
    var kMaxImageSide = 16384;
    var kMaxImagePixels = 8192 * 8192;

    function ImageData(data, width, height) {
        if (typeof data === 'number') {
            height = width;
            width = data;
            data = null;
        }
        width = Math.max(1, width | 0);
        height = Math.max(1, height | 0);
        if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
            throw new RangeError('ImageData: ' + width + 'x' + height + ' is too large');
        this.width = width;
        this.height = height;
        this.data = data || new Uint8ClampedArray(4 * width * height);
    }
    global.ImageData = ImageData;

    proto.createImageData = function (width, height) {
        if (width && typeof width === 'object')
            return new ImageData(width.width, width.height);
        return new ImageData(width, height);
    };

    proto.getImageData = function (x, y, width, height) {
        var image = new ImageData(width, height);
        this.nativeGetImageData(x | 0, y | 0, image.width, image.height, image.data);
        return image;
    };

    proto.putImageData = function (image, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
        if (!image || !image.data)
            return;
        var width = image.width | 0;
        var height = image.height | 0;
        if (arguments.length < 7) {
            dirtyX = 0;
            dirtyY = 0;
            dirtyWidth = width;
            dirtyHeight = height;
        }
        this.nativePutImageData(image.data, width, height, dx | 0, dy | 0, dirtyX | 0, dirtyY | 0,
            dirtyWidth | 0, dirtyHeight | 0);
    };

    // ---- drawImage ----

    function isCanvas(source) {
        return typeof source.getContext === 'function';
    }

    // Games call this thousands of times a frame: the forms are spelled out rather than built
    // with apply.
    proto.drawImage = function (source, a, b, c, d, e, f, g, h) {
        if (!source)
            throw new Error('INVALID_STATE_ERR');
        var count = arguments.length;
        var draw;
        if (isCanvas(source)) {
            draw = this.nativeDrawCanvas;
        } else {
            if (count !== 3 && count !== 5 && count !== 9)
                throw new Error('ARGUMENTS_NUMBER_ERR');
            draw = this.nativeDrawImage;
            source = source._native || source;
        }
        if (count === 3)
            draw.call(this, source, a, b);
        else if (count === 5)
            draw.call(this, source, a, b, c, d);
        else if (count === 9)
            draw.call(this, source, a, b, c, d, e, f, g, h);
    };

    // ---- Script-visible class and context set-up ----

    // Called when the canvas's width or height is assigned, even the size it has: the canvas
    // is cleared and the state, save stack, clips and path go back to their defaults.
    proto._sizeAssigned = function () {
        var s = stateOf(this);
        s.current = defaultState();
        s.saved = [];
        s.overflow = 0;
        this.nativeReset();
    };

    if (!global.CanvasRenderingContext2D)
        global.CanvasRenderingContext2D = Context;

    if (wg) {
        wg.contextSetup = wg.contextSetup || {};
        var previousSetup = wg.contextSetup[0];
        wg.contextSetup[0] = function (context, canvas, bits) {
            Object.defineProperty(context, 'canvas', { value: canvas, configurable: true });
            stateOf(context);
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    }
})(typeof window !== 'undefined' ? window : this, vesko_native);
