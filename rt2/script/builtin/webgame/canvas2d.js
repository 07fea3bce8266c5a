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

    // The CSS colour names as "name:rrggbb" words.
    var NAMED_COLOURS = {};
    ('aliceblue:f0f8ff antiquewhite:faebd7 aqua:00ffff aquamarine:7fffd4 azure:f0ffff beige:f5f5dc ' +
        'bisque:ffe4c4 black:000000 blanchedalmond:ffebcd blue:0000ff blueviolet:8a2be2 brown:a52a2a ' +
        'burlywood:deb887 cadetblue:5f9ea0 chartreuse:7fff00 chocolate:d2691e coral:ff7f50 ' +
        'cornflowerblue:6495ed cornsilk:fff8dc crimson:dc143c cyan:00ffff darkblue:00008b darkcyan:008b8b ' +
        'darkgoldenrod:b8860b darkgray:a9a9a9 darkgreen:006400 darkgrey:a9a9a9 darkkhaki:bdb76b ' +
        'darkmagenta:8b008b darkolivegreen:556b2f darkorange:ff8c00 darkorchid:9932cc darkred:8b0000 ' +
        'darksalmon:e9967a darkseagreen:8fbc8f darkslateblue:483d8b darkslategray:2f4f4f ' +
        'darkslategrey:2f4f4f darkturquoise:00ced1 darkviolet:9400d3 deeppink:ff1493 deepskyblue:00bfff ' +
        'dimgray:696969 dimgrey:696969 dodgerblue:1e90ff firebrick:b22222 floralwhite:fffaf0 ' +
        'forestgreen:228b22 fuchsia:ff00ff gainsboro:dcdcdc ghostwhite:f8f8ff gold:ffd700 goldenrod:daa520 ' +
        'gray:808080 green:008000 greenyellow:adff2f grey:808080 honeydew:f0fff0 hotpink:ff69b4 ' +
        'indianred:cd5c5c indigo:4b0082 ivory:fffff0 khaki:f0e68c lavender:e6e6fa lavenderblush:fff0f5 ' +
        'lawngreen:7cfc00 lemonchiffon:fffacd lightblue:add8e6 lightcoral:f08080 lightcyan:e0ffff ' +
        'lightgoldenrodyellow:fafad2 lightgray:d3d3d3 lightgreen:90ee90 lightgrey:d3d3d3 lightpink:ffb6c1 ' +
        'lightsalmon:ffa07a lightseagreen:20b2aa lightskyblue:87cefa lightslategray:778899 ' +
        'lightslategrey:778899 lightsteelblue:b0c4de lightyellow:ffffe0 lime:00ff00 limegreen:32cd32 ' +
        'linen:faf0e6 magenta:ff00ff maroon:800000 mediumaquamarine:66cdaa mediumblue:0000cd ' +
        'mediumorchid:ba55d3 mediumpurple:9370db mediumseagreen:3cb371 mediumslateblue:7b68ee ' +
        'mediumspringgreen:00fa9a mediumturquoise:48d1cc mediumvioletred:c71585 midnightblue:191970 ' +
        'mintcream:f5fffa mistyrose:ffe4e1 moccasin:ffe4b5 navajowhite:ffdead navy:000080 oldlace:fdf5e6 ' +
        'olive:808000 olivedrab:6b8e23 orange:ffa500 orangered:ff4500 orchid:da70d6 palegoldenrod:eee8aa ' +
        'palegreen:98fb98 paleturquoise:afeeee palevioletred:db7093 papayawhip:ffefd5 peachpuff:ffdab9 ' +
        'peru:cd853f pink:ffc0cb plum:dda0dd powderblue:b0e0e6 purple:800080 rebeccapurple:663399 ' +
        'red:ff0000 rosybrown:bc8f8f royalblue:4169e1 saddlebrown:8b4513 salmon:fa8072 sandybrown:f4a460 ' +
        'seagreen:2e8b57 seashell:fff5ee sienna:a0522d silver:c0c0c0 skyblue:87ceeb slateblue:6a5acd ' +
        'slategray:708090 slategrey:708090 snow:fffafa springgreen:00ff7f steelblue:4682b4 tan:d2b48c ' +
        'teal:008080 thistle:d8bfd8 tomato:ff6347 turquoise:40e0d0 violet:ee82ee wheat:f5deb3 white:ffffff ' +
        'whitesmoke:f5f5f5 yellow:ffff00 yellowgreen:9acd32').split(' ').forEach(function (word) {
        var pair = word.split(':');
        NAMED_COLOURS[pair[0]] = ((parseInt(pair[1], 16) << 8) | 255) >>> 0;
    });
    NAMED_COLOURS.transparent = 0;

    function rgba(r, g, b, a) {
        return (((r & 255) << 24) | ((g & 255) << 16) | ((b & 255) << 8) | (a & 255)) >>> 0;
    }

    function clamp(value, low, high) {
        return value < low ? low : value > high ? high : value;
    }

    var NUMBER = /^[-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?$/;

    // A number, or a percentage of `hundredPercent`; NaN for anything else.
    function component(text, hundredPercent, percentAllowed, numberAllowed) {
        var percent = text.charAt(text.length - 1) === '%';
        var digits = percent ? text.substring(0, text.length - 1) : text;
        if (!NUMBER.test(digits) || (percent && !percentAllowed) || (!percent && !numberAllowed))
            return NaN;
        var value = parseFloat(digits);
        return percent ? value * hundredPercent / 100 : value;
    }

    function alphaByte(text) {
        var alpha = component(text, 1, true, true);
        return isNaN(alpha) ? NaN : Math.round(clamp(alpha, 0, 1) * 255);
    }

    function channelByte(value) {
        return Math.round(clamp(value, 0, 255));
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

    // A hue in degrees from a number or an angle with its unit.
    function hueDegrees(text) {
        var units = { deg: 1, grad: 0.9, rad: 180 / Math.PI, turn: 360 };
        var match = /^(.*?)(deg|grad|rad|turn)?$/.exec(text);
        if (!NUMBER.test(match[1]))
            return NaN;
        return parseFloat(match[1]) * (match[2] ? units[match[2]] : 1);
    }

    // The colour number of a CSS colour text, or null.
    function parseColour(text) {
        text = String(text).toLowerCase().trim();
        if (text.charAt(0) === '#')
            return hexColour(text.substring(1));
        if (Object.prototype.hasOwnProperty.call(NAMED_COLOURS, text))
            return NAMED_COLOURS[text];
        var call = /^(rgba?|hsla?)\(\s*([^)]*?)\s*\)$/.exec(text);
        if (!call)
            return null;
        var body = call[2];
        var parts;
        var alpha = '1';
        if (body.indexOf(',') >= 0) {
            // The comma syntax: three or four parts.
            parts = body.split(/\s*,\s*/);
            if (parts.length === 4)
                alpha = parts.pop();
        } else {
            // The space syntax, with the alpha after a slash.
            var halves = body.split(/\s*\/\s*/);
            if (halves.length > 2)
                return null;
            parts = halves[0].split(/\s+/);
            if (halves.length === 2)
                alpha = halves[1];
        }
        if (parts.length !== 3)
            return null;
        var a = alphaByte(alpha);
        if (isNaN(a))
            return null;
        if (call[1].charAt(0) === 'h') {
            var h = hueDegrees(parts[0]);
            var sat = component(parts[1], 1, true, false);
            var light = component(parts[2], 1, true, false);
            if (isNaN(h) || isNaN(sat) || isNaN(light))
                return null;
            h = (((h % 360) + 360) % 360) / 360;
            sat = clamp(sat, 0, 1);
            light = clamp(light, 0, 1);
            var q = light <= 0.5 ? light * (sat + 1) : light + sat - light * sat;
            var p = 2 * light - q;
            return rgba(channelByte(hueToChannel(p, q, h + 1 / 3) * 255), channelByte(hueToChannel(p, q, h) * 255),
                channelByte(hueToChannel(p, q, h - 1 / 3) * 255), a);
        }
        // Channels are all numbers or all percentages.
        var percents = parts[0].charAt(parts[0].length - 1) === '%';
        var channels = parts.map(function (part) {
            return component(part, 255, percents, !percents);
        });
        if (channels.some(isNaN))
            return null;
        return rgba(channelByte(channels[0]), channelByte(channels[1]), channelByte(channels[2]), a);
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
        // Two decimals when they name the same byte, else three.
        var alpha = Math.round(a / 255 * 100) / 100;
        if (Math.round(alpha * 255) !== a)
            alpha = Math.round(a / 255 * 1000) / 1000;
        return 'rgba(' + r + ', ' + g + ', ' + b + ', ' + alpha + ')';
    }

    // ---- Gradients ----

    function CanvasGradient(type, geometry) {
        this._type = type;
        this._geometry = geometry;
        this._stops = [];
    }
    // Stops stay sorted by offset, later ones after earlier ones of the same offset.
    CanvasGradient.prototype.addColorStop = function (offset, colour) {
        offset = Number(offset);
        if (!isFinite(offset))
            throw new TypeError('addColorStop: the offset is not a finite number');
        if (offset < 0 || offset > 1)
            throw indexSizeError('addColorStop: the offset is outside 0..1');
        var parsed = tryParseColour(colour);
        if (parsed === null) {
            var error = new SyntaxError('addColorStop: not a colour: ' + colour);
            throw error;
        }
        var at = this._stops.length;
        while (at > 0 && this._stops[at - 2] > offset)
            at -= 2;
        this._stops.splice(at, 0, offset, parsed);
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
        if (r0 < 0 || r1 < 0)
            throw indexSizeError('createRadialGradient: a radius is negative');
        return new CanvasGradient(1, [+x0, +y0, +r0, +x1, +y1, +r1]);
    };
    // ---- Patterns ----

    var REPETITIONS = { 'repeat': 3, 'repeat-x': 1, 'repeat-y': 2, 'no-repeat': 0 };

    function CanvasPattern(source, repeat) {
        this._source = source;
        this._repeat = repeat;
        this._transform = [1, 0, 0, 1, 0, 0];
    }
    // Takes a DOMMatrix2DInit: a field given under both of its names must agree, and a matrix
    // with a value that is not finite leaves the transform as it was.
    var MATRIX_FIELDS = [['a', 'm11', 1], ['b', 'm12', 0], ['c', 'm21', 0], ['d', 'm22', 1], ['e', 'm41', 0],
        ['f', 'm42', 0]];
    CanvasPattern.prototype.setTransform = function (m) {
        if (m !== undefined && m !== null && typeof m !== 'object' && typeof m !== 'function')
            throw new TypeError('setTransform: the matrix is not an object');
        m = m || {};
        var values = [];
        for (var i = 0; i < 6; ++i) {
            var short = m[MATRIX_FIELDS[i][0]];
            var long = m[MATRIX_FIELDS[i][1]];
            if (short !== undefined && long !== undefined && !Object.is(+short, +long)
                && !(+short === 0 && +long === 0))
                throw new TypeError('setTransform: ' + MATRIX_FIELDS[i][0] + ' and ' + MATRIX_FIELDS[i][1]
                    + ' differ');
            values.push(long !== undefined ? +long : short !== undefined ? +short : MATRIX_FIELDS[i][2]);
        }
        for (var j = 0; j < 6; ++j) {
            if (!isFinite(values[j]))
                return;
        }
        this._transform = values;
    };
    global.CanvasPattern = CanvasPattern;

    // An error of a DOM name: a DOMException where the page has the class, else an Error.
    function imageSourceError(name, message) {
        if (wg && wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    var NativeImage = native.Image;

    // What drawImage and createPattern take an image source as: the canvas, or the native image
    // of an image (an element or a bitmap), or null while the image is not ready (loading, or
    // without a source), which draws nothing. Anything else is a TypeError; an image that could
    // not be loaded or a canvas without pixels an InvalidStateError.
    function imageSourceOf(source, method) {
        if (source !== null && typeof source === 'object') {
            if (typeof source.getContext === 'function') {
                if (!(source.width > 0 && source.height > 0))
                    throw imageSourceError('InvalidStateError', method + ': the canvas has no pixels');
                return source;
            }
            var image = source._native;
            if (image) {
                var state = source._state;
                if (state === 1)
                    return image;
                if (state === 2)
                    throw imageSourceError('InvalidStateError', method + ': the image could not be loaded');
                return null;
            }
            if (NativeImage && source instanceof NativeImage)
                return source;
        }
        throw new TypeError(method + ': the source is not an image, a canvas or a bitmap');
    }

    // The pattern source of a canvas: the canvas itself, whose later drawing the pattern shows
    // (a copy would cost a context per pattern, too slow for games that make patterns each
    // frame); a canvas without a context yet is transparent, shown by one shared canvas.
    var transparentCanvas = null;
    function patternCanvas(canvas) {
        if (canvas._wgState && canvas._wgState.context)
            return canvas;
        if (!transparentCanvas && global.document) {
            transparentCanvas = global.document.createElement('canvas');
            transparentCanvas.width = transparentCanvas.height = 1;
            transparentCanvas.getContext('2d');
        }
        return transparentCanvas || canvas;
    }

    // The pattern of an image or a canvas; null for an image that is not ready.
    // The repetition is a string ("" and null mean "repeat"); another value is a SyntaxError.
    proto.createPattern = function (source, repetition) {
        if (arguments.length < 2)
            throw new TypeError('createPattern: 2 arguments required, but only ' + arguments.length + ' present');
        var image = imageSourceOf(source, 'createPattern');
        repetition = repetition === null ? '' : String(repetition);
        if (repetition === '')
            repetition = 'repeat';
        if (!Object.prototype.hasOwnProperty.call(REPETITIONS, repetition))
            throw imageSourceError('SyntaxError', 'createPattern: ' + repetition + ' is no repetition');
        if (!image)
            return null;
        return new CanvasPattern(isCanvas(source) ? patternCanvas(source) : image, REPETITIONS[repetition]);
    };

    function setPatternStyle(context, name, pattern, setNative) {
        var source = pattern._source;
        var t = pattern._transform;
        stateOf(context).current[name] = pattern;
        setNative.call(context, source, pattern._repeat, t[0], t[1], t[2], t[3], t[4], t[5]);
    }

    // ---- Script-side state, following save and restore ----

    function defaultState() {
        return {
            fillStyle: '#000000', strokeStyle: '#000000', font: '10px sans-serif', fontFamily: '',
            globalAlpha: 1, globalCompositeOperation: 'source-over', lineCap: 'butt', lineWidth: 1,
            textAlign: 'start', nativeTextAlign: 'left', direction: 'inherit', textBaseline: 'alphabetic', lineJoin: 'miter', miterLimit: 10, lineDash: [],
            lineDashOffset: 0, imageSmoothingEnabled: true, imageSmoothingQuality: 'low',
            shadowColor: 'rgba(0, 0, 0, 0)', shadowColourNumber: 0, shadowBlur: 0, shadowOffsetX: 0, shadowOffsetY: 0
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
        } else if (value instanceof CanvasPattern) {
            setPatternStyle(context, name, value,
                name === 'fillStyle' ? context.nativeSetFillPattern : context.nativeSetStrokePattern);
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
        if (value !== 'butt' && value !== 'round' && value !== 'square')
            return;
        stateOf(this).current.lineCap = value;
        this.nativeSetLineCap(value === 'round' ? 1 : value === 'square' ? 2 : 0);
    });

    property('lineJoin', function (value) {
        value = String(value);
        if (value !== 'miter' && value !== 'round' && value !== 'bevel')
            return;
        stateOf(this).current.lineJoin = value;
        this.nativeSetLineJoin(value === 'round' ? 1 : value === 'bevel' ? 2 : 0);
    });

    property('miterLimit', function (value) {
        var limit = Number(value);
        if (!(limit > 0) || !isFinite(limit))
            return;
        stateOf(this).current.miterLimit = limit;
        this.nativeSetMiterLimit(limit);
    });

    property('lineDashOffset', function (value) {
        var offset = Number(value);
        if (!isFinite(offset))
            return;
        var state = stateOf(this).current;
        state.lineDashOffset = offset;
        this.nativeSetLineDash.apply(this, [offset].concat(state.lineDash));
    });

    property('imageSmoothingEnabled', function (value) {
        stateOf(this).current.imageSmoothingEnabled = !!value;
        this.nativeSetImageSmoothing(!!value);
    });

    // The shadow: a colour (transparent black by default), a blur that is not negative, offsets.
    function applyShadow(context, state) {
        context.nativeSetShadow(state.shadowColourNumber, state.shadowBlur, state.shadowOffsetX,
            state.shadowOffsetY);
    }
    property('shadowColor', function (value) {
        var colour = tryParseColour(value);
        if (colour === null)
            return;
        var state = stateOf(this).current;
        state.shadowColor = serializeColour(colour);
        state.shadowColourNumber = colour;
        applyShadow(this, state);
    });
    ['shadowBlur', 'shadowOffsetX', 'shadowOffsetY'].forEach(function (name) {
        property(name, function (value) {
            var number = Number(value);
            if (!isFinite(number) || (name === 'shadowBlur' && number < 0))
                return;
            var state = stateOf(this).current;
            state[name] = number;
            applyShadow(this, state);
        });
    });

    property('imageSmoothingQuality', function (value) {
        value = String(value);
        if (value === 'low' || value === 'medium' || value === 'high')
            stateOf(this).current.imageSmoothingQuality = value;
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
        'multiply': 12, 'screen': 13, 'overlay': 14, 'darken': 15, 'lighten': 16, 'color-dodge': 17,
        'color-burn': 18, 'hard-light': 19, 'soft-light': 20, 'difference': 21, 'exclusion': 22, 'hue': 23,
        'saturation': 24, 'color': 25, 'luminosity': 26
    };
    property('globalCompositeOperation', function (value) {
        value = String(value);
        if (!Object.prototype.hasOwnProperty.call(COMPOSITES, value))
            return;
        stateOf(this).current.globalCompositeOperation = value;
        this.nativeSetComposite(COMPOSITES[value]);
    });

    // start and end follow the direction: left and right for ltr (and inherit), the other
    // way round for rtl.
    function applyTextAlign(context, state) {
        var align = state.textAlign;
        if (align === 'start' || align === 'end')
            align = (align === 'start') === (state.direction !== 'rtl') ? 'left' : 'right';
        if (align !== state.nativeTextAlign) {
            state.nativeTextAlign = align;
            context.nativeSetTextAlign(align);
        }
    }

    property('textAlign', function (value) {
        value = String(value);
        if (['start', 'end', 'left', 'right', 'center'].indexOf(value) < 0)
            return;
        var state = stateOf(this).current;
        state.textAlign = value;
        applyTextAlign(this, state);
    });

    property('direction', function (value) {
        value = String(value);
        if (value !== 'ltr' && value !== 'rtl' && value !== 'inherit')
            return;
        var state = stateOf(this).current;
        state.direction = value;
        applyTextAlign(this, state);
    });

    property('textBaseline', function (value) {
        value = String(value);
        if (['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom'].indexOf(value) < 0)
            return;
        var state = stateOf(this).current;
        if (value === state.textBaseline)
            return;
        state.textBaseline = value;
        this.nativeSetTextBaseline(value);
    });

    // ---- Fonts ----

    var FONT_SIZE_KEYWORDS = {
        'xx-small': 9, 'x-small': 10, 'small': 13, 'medium': 16, 'large': 18, 'x-large': 24, 'xx-large': 32,
        'xxx-large': 48, 'smaller': 10 / 1.2, 'larger': 12
    };
    // Pixels per unit; em, rem and % are relative to the canvas default of 10px.
    var FONT_UNITS = { px: 1, pt: 4 / 3, pc: 16, 'in': 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6, em: 10,
        rem: 10, '%': 0.1 };

    // The CSS font shorthand: style, variant, weight and stretch in any order, the size (with
    // an optional line height) and the family list. Null when it is not a font.
    function parseFont(text) {
        var match = /^\s*((?:[a-z0-9-]+\s+)*?)((?:[-+]?(?:\d+\.?\d*|\.\d+)(?:px|pt|pc|in|cm|mm|q|em|rem|%))|xx-small|x-small|small|medium|large|x-large|xx-large|xxx-large|smaller|larger)(?:\s*\/\s*[^\s]+)?\s+(.+?)\s*$/i
            .exec(text);
        if (!match)
            return null;
        var font = { style: 'normal', variant: 'normal', weight: 'normal', stretch: 'normal', size: 10 };
        var words = match[1].trim() ? match[1].trim().toLowerCase().split(/\s+/) : [];
        for (var i = 0; i < words.length; ++i) {
            var word = words[i];
            if (word === 'normal')
                continue;
            if (word === 'italic' || word === 'oblique')
                font.style = word;
            else if (word === 'small-caps')
                font.variant = word;
            else if (word === 'bold' || word === 'bolder' || word === 'lighter' || /^[1-9]00$/.test(word))
                font.weight = word;
            else if (/^(ultra-|extra-|semi-)?(condensed|expanded)$/.test(word))
                font.stretch = word;
            else
                return null;
        }
        var sizeText = match[2].toLowerCase();
        if (Object.prototype.hasOwnProperty.call(FONT_SIZE_KEYWORDS, sizeText)) {
            font.size = FONT_SIZE_KEYWORDS[sizeText];
        } else {
            var unit = /[a-z%]+$/.exec(sizeText)[0];
            font.size = parseFloat(sizeText) * FONT_UNITS[unit];
            if (!(font.size >= 0))
                return null;
        }
        font.families = match[3].split(',').map(function (name) {
            return name.trim().replace(/^["']|["']$/g, '');
        });
        if (font.families.some(function (name) {
            return !name;
        }))
            return null;
        font.bold = font.weight === 'bold' || font.weight === 'bolder' || parseInt(font.weight, 10) >= 600;
        font.italic = font.style !== 'normal';
        // As a browser gives it back: style (oblique as italic), weight (700 as bold) and variant
        // when not normal, the size in pixels, the families as written.
        var parts = [];
        if (font.style !== 'normal')
            parts.push('italic');
        if (font.weight !== 'normal')
            parts.push(font.weight === '700' ? 'bold' : font.weight === '400' ? 'normal' : font.weight);
        if (parts[parts.length - 1] === 'normal')
            parts.pop();
        if (font.variant !== 'normal')
            parts.push(font.variant);
        parts.push(Math.round(font.size * 10000) / 10000 + 'px');
        font.serialized = parts.join(' ') + ' ' + match[3].trim().replace(/\s*,\s*/g, ', ');
        return font;
    }

    property('font', function (value) {
        var font = parseFont(String(value));
        // A text that is no font leaves the font as it was.
        if (!font)
            return;
        var state = stateOf(this).current;
        var family = font.families.join(', ');
        var mapping = native.fontMapping;
        if (mapping) {
            // The first family of the list that was registered.
            for (var n = 0; n < font.families.length; ++n) {
                if (Object.prototype.hasOwnProperty.call(mapping, font.families[n])) {
                    family = mapping[font.families[n]];
                    break;
                }
            }
        }
        state.font = font.serialized;
        if (family !== state.fontFamily) {
            state.fontFamily = family;
            this.nativeSetFontPath(family);
        }
        this.nativeSetFontInfo(font.size, font.bold, font.italic);
    });

    var framework = global.vesko = global.vesko || {};
    framework.registerFontMapping = function (name, path) {
        if (!native.fontMapping)
            native.fontMapping = {};
        native.fontMapping[name] = path;
        if (native.nativeRenderActive && typeof native.nrSetCustomFont === 'function')
            native.nrSetCustomFont(name, path);
    };

    // ---- Fonts a game loads: FontFace and document.fonts ----

    // A face from a url() source is registered under its family name when it is added to
    // document.fonts (or loaded); the canvas font then finds it by that name.
    function FontFace(family, source, descriptors) {
        this.family = String(family).replace(/^\s*["']|["']\s*$/g, '');
        this.style = (descriptors && descriptors.style) || 'normal';
        this.weight = (descriptors && descriptors.weight) || 'normal';
        this.status = 'unloaded';
        var match = typeof source === 'string' ? /url\(\s*(["']?)([^"')]+)\1\s*\)/.exec(source) : null;
        this._path = match ? match[2] : null;
        var face = this;
        this.loaded = new Promise(function (resolve, reject) {
            face._settle = function () {
                if (face._path) {
                    face.status = 'loaded';
                    resolve(face);
                } else {
                    face.status = 'error';
                    reject(new Error('FontFace: only url() sources are supported'));
                }
            };
        });
        // Unhandled rejections of the promise nobody asked for stay quiet.
        this.loaded.catch(function () {});
    }
    FontFace.prototype.load = function () {
        if (this._path)
            framework.registerFontMapping(this.family, this._path);
        this._settle();
        return this.loaded;
    };
    global.FontFace = FontFace;

    var fontSet = [];
    var fonts = {
        add: function (face) {
            if (fontSet.indexOf(face) < 0)
                fontSet.push(face);
            if (face instanceof FontFace)
                face.load();
            return fonts;
        },
        delete: function (face) {
            var at = fontSet.indexOf(face);
            if (at >= 0)
                fontSet.splice(at, 1);
            return at >= 0;
        },
        has: function (face) {
            return fontSet.indexOf(face) >= 0;
        },
        clear: function () {
            fontSet.length = 0;
        },
        forEach: function (callback, thisArg) {
            fontSet.slice().forEach(function (face) {
                callback.call(thisArg, face, face, fonts);
            });
        },
        check: function () {
            return true;
        },
        load: function () {
            return Promise.resolve(fontSet.slice());
        },
        status: 'loaded',
        addEventListener: function () {},
        removeEventListener: function () {}
    };
    Object.defineProperty(fonts, 'size', {
        get: function () {
            return fontSet.length;
        }
    });
    // Made when asked for: no promise exists before a game uses the fonts.
    Object.defineProperty(fonts, 'ready', {
        get: function () {
            return Promise.resolve(fonts);
        }
    });
    if (global.document && !global.document.fonts)
        global.document.fonts = fonts;

    // The width, and boxes from the font's ascent and descent (the ink box is taken as the
    // font's), relative to the text's baseline and alignment.
    function TextMetrics(width, ascent, descent, baseline, align) {
        var shift = 0;
        if (baseline === 'top' || baseline === 'hanging')
            shift = -ascent;
        else if (baseline === 'middle')
            shift = (descent - ascent) / 2;
        else if (baseline === 'bottom' || baseline === 'ideographic')
            shift = descent;
        var left = align === 'center' ? width / 2 : align === 'right' ? width : 0;
        this.width = width;
        this.actualBoundingBoxLeft = left;
        this.actualBoundingBoxRight = width - left;
        this.actualBoundingBoxAscent = ascent + shift;
        this.actualBoundingBoxDescent = descent - shift;
        this.fontBoundingBoxAscent = ascent + shift;
        this.fontBoundingBoxDescent = descent - shift;
        this.emHeightAscent = ascent + shift;
        this.emHeightDescent = descent - shift;
        this.alphabeticBaseline = shift;
        this.hangingBaseline = ascent + shift;
        this.ideographicBaseline = shift - descent;
    }
    global.TextMetrics = TextMetrics;

    proto.measureText = function (text) {
        var state = stateOf(this).current;
        var extents = this.nativeGetFontExtents();
        return new TextMetrics(this.nativeGetTextWidth(String(text)), extents[0], extents[1], state.textBaseline,
            state.nativeTextAlign);
    };

    // ---- Paths and the rest of the browser API ----

    // fill and clip take the rule: "nonzero" (the default) or "evenodd". The native ones stay
    // reachable for the GLBatch writer.
    proto._nativeFill = proto.fill;
    proto._nativeClip = proto.clip;
    function fillOrClip(context, a, b, evenOdd, nonZero) {
        var rule = typeof a === 'string' ? a : b;
        var run = function () {
            if (rule === 'evenodd')
                evenOdd.call(context);
            else
                nonZero.call(context);
        };
        if (a instanceof global.Path2D)
            withPath(context, a, run);
        else
            run();
    }
    proto.fill = function (a, b) {
        fillOrClip(this, a, b, this.nativeFillEvenOdd, this._nativeFill);
    };
    proto.clip = function (a, b) {
        fillOrClip(this, a, b, this.nativeClipEvenOdd, this._nativeClip);
    };

    // Non-finite arguments make the call do nothing (the native side takes integers).
    var nativeClearRect = proto.clearRect;
    proto.clearRect = function (x, y, width, height) {
        if (isFinite(x) && isFinite(y) && isFinite(width) && isFinite(height))
            nativeClearRect.call(this, x, y, width, height);
    };

    function indexSizeError(message) {
        var error = new RangeError(message);
        error.name = 'IndexSizeError';
        return error;
    }

    proto.arc = function (x, y, radius, start, end, anticlockwise) {
        if (radius < 0)
            throw indexSizeError('arc: the radius is negative');
        this.nativeArc(x, y, radius, start, end, !!anticlockwise);
    };
    proto.arcTo = function (x1, y1, x2, y2, radius) {
        if (radius < 0)
            throw indexSizeError('arcTo: the radius is negative');
        this.nativeArcTo(x1, y1, x2, y2, radius);
    };
    proto.ellipse = function (x, y, radiusX, radiusY, rotation, start, end, anticlockwise) {
        if (radiusX < 0 || radiusY < 0)
            throw indexSizeError('ellipse: a radius is negative');
        if (!(isFinite(x) && isFinite(y) && isFinite(radiusX) && isFinite(radiusY) && isFinite(rotation)
            && isFinite(start) && isFinite(end)))
            return;
        // A unit circle's arc through the ellipse's transform; the path keeps device points.
        this.save();
        this.translate(x, y);
        this.rotate(rotation);
        this.scale(radiusX || 1e-6, radiusY || 1e-6);
        this.nativeArc(0, 0, 1, start, end, !!anticlockwise);
        this.restore();
    };

    // The four corner radii [top left, top right, bottom right, bottom left] of roundRect.
    function cornerRadii(radii) {
        if (radii === undefined)
            radii = 0;
        var list = typeof radii === 'number' || (radii && typeof radii === 'object' && !('length' in radii))
            ? [radii] : Array.prototype.slice.call(radii);
        if (list.length < 1 || list.length > 4)
            throw indexSizeError('roundRect: 1 to 4 radii');
        list = list.map(function (r) {
            var value = typeof r === 'object' && r ? Number(r.x) : Number(r);
            if (value < 0)
                throw indexSizeError('roundRect: a radius is negative');
            return value;
        });
        if (list.length === 1)
            return [list[0], list[0], list[0], list[0]];
        if (list.length === 2)
            return [list[0], list[1], list[0], list[1]];
        if (list.length === 3)
            return [list[0], list[1], list[2], list[1]];
        return list;
    }

    function roundRect(target, x, y, w, h, radii) {
        var r = cornerRadii(radii);
        if (!(isFinite(x) && isFinite(y) && isFinite(w) && isFinite(h)))
            return;
        if (w < 0) {
            x += w;
            w = -w;
            r = [r[1], r[0], r[3], r[2]];
        }
        if (h < 0) {
            y += h;
            h = -h;
            r = [r[3], r[2], r[1], r[0]];
        }
        var scale = Math.min(1, w / (r[0] + r[1]) || 1, w / (r[3] + r[2]) || 1, h / (r[0] + r[3]) || 1,
            h / (r[1] + r[2]) || 1);
        for (var i = 0; i < 4; ++i)
            r[i] *= scale;
        var half = Math.PI / 2;
        target.moveTo(x + r[0], y);
        target.lineTo(x + w - r[1], y);
        target.arc(x + w - r[1], y + r[1], r[1], -half, 0);
        target.lineTo(x + w, y + h - r[2]);
        target.arc(x + w - r[2], y + h - r[2], r[2], 0, half);
        target.lineTo(x + r[3], y + h);
        target.arc(x + r[3], y + h - r[3], r[3], half, Math.PI);
        target.lineTo(x, y + r[0]);
        target.arc(x + r[0], y + r[0], r[0], Math.PI, Math.PI + half);
        target.closePath();
        target.moveTo(x, y);
    }
    proto.roundRect = function (x, y, w, h, radii) {
        roundRect(this, x, y, w, h, radii);
    };

    // ---- Transforms ----

    proto._nativeSetTransform = proto.setTransform;
    proto.setTransform = function (a, b, c, d, e, f) {
        if (arguments.length <= 1) {
            // A matrix object (or nothing: the identity).
            var m = a || {};
            var pick = function (first, second, fallback) {
                return m[first] !== undefined ? +m[first] : m[second] !== undefined ? +m[second] : fallback;
            };
            this._nativeSetTransform(pick('a', 'm11', 1), pick('b', 'm12', 0), pick('c', 'm21', 0),
                pick('d', 'm22', 1), pick('e', 'm41', 0), pick('f', 'm42', 0));
            return;
        }
        this._nativeSetTransform(a, b, c, d, e, f);
    };
    proto.resetTransform = function () {
        this._nativeSetTransform(1, 0, 0, 1, 0, 0);
    };
    proto.getTransform = function () {
        var t = this.nativeGetTransform();
        if (typeof global.DOMMatrix === 'function')
            return new global.DOMMatrix(t);
        return {
            a: t[0], b: t[1], c: t[2], d: t[3], e: t[4], f: t[5],
            m11: t[0], m12: t[1], m21: t[2], m22: t[3], m41: t[4], m42: t[5], is2D: true,
            isIdentity: t[0] === 1 && t[1] === 0 && t[2] === 0 && t[3] === 1 && t[4] === 0 && t[5] === 0
        };
    };

    // ---- Path objects ----

    // The recorded calls of a path, replayed onto a context's (set aside) path when it is used.
    function Path2D(source) {
        this._calls = [];
        if (source instanceof Path2D)
            this._calls = source._calls.slice();
        else if (typeof source === 'string')
            parseSvgPath(this, source);
    }
    ['moveTo', 'lineTo', 'bezierCurveTo', 'quadraticCurveTo', 'arc', 'arcTo', 'ellipse', 'rect', 'roundRect',
        'closePath'].forEach(function (name) {
        Path2D.prototype[name] = function () {
            if (name === 'arc' && arguments[2] < 0 || name === 'arcTo' && arguments[4] < 0)
                throw indexSizeError(name + ': the radius is negative');
            if (name === 'roundRect')
                cornerRadii(arguments[4]);
            this._calls.push(name, Array.prototype.slice.call(arguments));
        };
    });
    Path2D.prototype.addPath = function (path, transform) {
        if (!(path instanceof Path2D))
            throw new TypeError('addPath: not a Path2D');
        if (transform) {
            this._calls.push('_transform', [transform]);
            this._calls.push.apply(this._calls, path._calls);
            this._calls.push('_endTransform', []);
        } else {
            this._calls.push.apply(this._calls, path._calls);
        }
    };
    Path2D.prototype._replay = function (context) {
        var calls = this._calls;
        for (var i = 0; i < calls.length; i += 2) {
            var name = calls[i], args = calls[i + 1];
            if (name === '_transform') {
                var m = args[0];
                context.save();
                context.transform(m.a !== undefined ? m.a : 1, m.b || 0, m.c || 0, m.d !== undefined ? m.d : 1,
                    m.e || 0, m.f || 0);
            } else if (name === '_endTransform') {
                context.restore();
            } else if (name === 'roundRect') {
                roundRect(context, args[0], args[1], args[2], args[3], args[4]);
            } else {
                context[name].apply(context, args);
            }
        }
    };
    global.Path2D = Path2D;

    // SVG path data into path calls; parsing stops at the first error, as in browsers.
    function parseSvgPath(path, text) {
        var tokens = String(text).match(/[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d*\.\d+|\d+\.?)(?:[eE][-+]?\d+)?/g) || [];
        var i = 0, command = '', x = 0, y = 0, startX = 0, startY = 0, lastControlX = 0, lastControlY = 0;
        var previous = '';
        function number() {
            if (i >= tokens.length || /[A-Za-z]/.test(tokens[i]))
                throw new Error('number expected');
            return parseFloat(tokens[i++]);
        }
        try {
            while (i < tokens.length) {
                if (/[A-Za-z]/.test(tokens[i]))
                    command = tokens[i++];
                else if (!command)
                    return;
                var relative = command === command.toLowerCase();
                var dx = relative ? x : 0, dy = relative ? y : 0;
                var c1x, c1y, c2x, c2y;
                switch (command.toUpperCase()) {
                case 'M':
                    x = number() + dx;
                    y = number() + dy;
                    path.moveTo(x, y);
                    startX = x;
                    startY = y;
                    // Further pairs are lines.
                    command = relative ? 'l' : 'L';
                    break;
                case 'L':
                    x = number() + dx;
                    y = number() + dy;
                    path.lineTo(x, y);
                    break;
                case 'H':
                    x = number() + dx;
                    path.lineTo(x, y);
                    break;
                case 'V':
                    y = number() + dy;
                    path.lineTo(x, y);
                    break;
                case 'C':
                    c1x = number() + dx;
                    c1y = number() + dy;
                    c2x = number() + dx;
                    c2y = number() + dy;
                    x = number() + dx;
                    y = number() + dy;
                    path.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
                    lastControlX = c2x;
                    lastControlY = c2y;
                    break;
                case 'S':
                    c1x = /[CcSs]/.test(previous) ? 2 * x - lastControlX : x;
                    c1y = /[CcSs]/.test(previous) ? 2 * y - lastControlY : y;
                    c2x = number() + dx;
                    c2y = number() + dy;
                    x = number() + dx;
                    y = number() + dy;
                    path.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
                    lastControlX = c2x;
                    lastControlY = c2y;
                    break;
                case 'Q':
                    c1x = number() + dx;
                    c1y = number() + dy;
                    x = number() + dx;
                    y = number() + dy;
                    path.quadraticCurveTo(c1x, c1y, x, y);
                    lastControlX = c1x;
                    lastControlY = c1y;
                    break;
                case 'T':
                    c1x = /[QqTt]/.test(previous) ? 2 * x - lastControlX : x;
                    c1y = /[QqTt]/.test(previous) ? 2 * y - lastControlY : y;
                    x = number() + dx;
                    y = number() + dy;
                    path.quadraticCurveTo(c1x, c1y, x, y);
                    lastControlX = c1x;
                    lastControlY = c1y;
                    break;
                case 'A': {
                    var rx = Math.abs(number()), ry = Math.abs(number()), angle = number() * Math.PI / 180;
                    var large = number() !== 0, sweep = number() !== 0;
                    var x2 = number() + dx, y2 = number() + dy;
                    svgArc(path, x, y, rx, ry, angle, large, sweep, x2, y2);
                    x = x2;
                    y = y2;
                    break;
                }
                case 'Z':
                    path.closePath();
                    x = startX;
                    y = startY;
                    break;
                default:
                    return;
                }
                previous = command;
            }
        } catch (error) {
            // What was parsed before the error stays.
        }
    }

    // An SVG arc from its end points to its centre form.
    function svgArc(path, x1, y1, rx, ry, angle, large, sweep, x2, y2) {
        if (x1 === x2 && y1 === y2)
            return;
        if (rx === 0 || ry === 0) {
            path.lineTo(x2, y2);
            return;
        }
        var cos = Math.cos(angle), sin = Math.sin(angle);
        var hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
        var px = cos * hx + sin * hy, py = -sin * hx + cos * hy;
        var lambda = (px * px) / (rx * rx) + (py * py) / (ry * ry);
        if (lambda > 1) {
            rx *= Math.sqrt(lambda);
            ry *= Math.sqrt(lambda);
        }
        var numerator = rx * rx * ry * ry - rx * rx * py * py - ry * ry * px * px;
        var factor = Math.sqrt(Math.max(0, numerator / (rx * rx * py * py + ry * ry * px * px)));
        if (large === sweep)
            factor = -factor;
        var cxp = factor * rx * py / ry, cyp = -factor * ry * px / rx;
        var cx = cos * cxp - sin * cyp + (x1 + x2) / 2, cy = sin * cxp + cos * cyp + (y1 + y2) / 2;
        var start = Math.atan2((py - cyp) / ry, (px - cxp) / rx);
        var end = Math.atan2((-py - cyp) / ry, (-px - cxp) / rx);
        var delta = end - start;
        if (sweep && delta < 0)
            delta += 2 * Math.PI;
        else if (!sweep && delta > 0)
            delta -= 2 * Math.PI;
        path.ellipse(cx, cy, rx, ry, angle, start, start + delta, !sweep);
    }

    // fill, stroke and clip take a path object first, or only the rule ("nonzero" or "evenodd").
    function withPath(context, path, use) {
        context.nativePushPath();
        try {
            path._replay(context);
            use();
        } finally {
            context.nativePopPath();
        }
    }
    proto._nativeStroke = proto.stroke;
    proto.stroke = function (path) {
        if (path instanceof Path2D) {
            var context = this;
            withPath(this, path, function () {
                context._nativeStroke();
            });
            return;
        }
        this._nativeStroke();
    };
    proto.isPointInPath = function (a, b, c, d) {
        if (a instanceof Path2D) {
            var context = this, inside = false;
            withPath(this, a, function () {
                inside = context.nativeIsPointInPath(b, c, d === 'evenodd');
            });
            return inside;
        }
        return this.nativeIsPointInPath(a, b, c === 'evenodd');
    };
    proto.isPointInStroke = function (a, b, c) {
        if (a instanceof Path2D) {
            var context = this, inside = false;
            withPath(this, a, function () {
                inside = context.nativeIsPointInStroke(b, c);
            });
            return inside;
        }
        return this.nativeIsPointInStroke(a, b);
    };
    // Non-negative finite lengths, an odd list repeated once; anything else is ignored.
    proto.setLineDash = function (segments) {
        var list = Array.prototype.slice.call(segments || []).map(Number);
        if (list.some(function (length) {
            return !(length >= 0) || !isFinite(length);
        }))
            return;
        if (list.length % 2)
            list = list.concat(list);
        var state = stateOf(this).current;
        state.lineDash = list;
        this.nativeSetLineDash.apply(this, [state.lineDashOffset].concat(list));
    };
    proto.getLineDash = function () {
        return stateOf(this).current.lineDash.slice();
    };
    proto.getContextAttributes = function () {
        return { alpha: true };
    };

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
        var count = arguments.length;
        if (count !== 3 && count !== 5 && count !== 9)
            throw new TypeError('drawImage: 3, 5 or 9 arguments required, but ' + count + ' present');
        var draw;
        var image = imageSourceOf(source, 'drawImage');
        if (image === source && isCanvas(source)) {
            draw = this.nativeDrawCanvas;
        } else {
            if (!image)
                return; // an image still loading, or without a source: nothing to draw
            draw = this.nativeDrawImage;
            source = image;
        }
        if (count === 3)
            draw.call(this, source, a, b);
        else if (count === 5)
            draw.call(this, source, a, b, c, d);
        else if (count === 9)
            draw.call(this, source, a, b, c, d, e, f, g, h);
    };

    // ---- Script-visible class and context set-up ----

    // toDataURL('image/jpeg', quality) of a 2D canvas gives a JPEG; other types a PNG.
    var canvasClass = native.HTMLCanvasElement;
    if (canvasClass && canvasClass.prototype && typeof canvasClass.prototype.toDataURL === 'function') {
        var pngDataURL = canvasClass.prototype.toDataURL;
        canvasClass.prototype.toDataURL = function (type, quality) {
            if (String(type).toLowerCase() === 'image/jpeg' && this._context2d)
                return this._context2d.nativeToJpegDataURL(quality);
            return pngDataURL.call(this);
        };
    }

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
    // The interfaces as globals (functions, as in browsers), for the instanceof checks of
    // engines: they share the prototype of the native class, and its constants.
    ['CanvasRenderingContext2D', 'HTMLCanvasElement', 'WebGLRenderingContext', 'HTMLImageElement'].forEach(
        function (name) {
            var existing = global[name] || native[name];
            if (!existing || typeof existing === 'function' || !existing.prototype)
                return;
            var constructor = function () {
                throw new TypeError('Illegal constructor');
            };
            constructor.prototype = existing.prototype;
            Object.getOwnPropertyNames(existing).forEach(function (key) {
                if (key !== 'prototype' && !(key in constructor))
                    constructor[key] = existing[key];
            });
            global[name] = constructor;
        });

    if (wg) {
        wg.contextSetup = wg.contextSetup || {};
        var previousSetup = wg.contextSetup[0];
        wg.contextSetup[0] = function (context, canvas, bits) {
            Object.defineProperty(context, 'canvas', { value: canvas, configurable: true });
            Object.defineProperty(canvas, '_context2d', { value: context, configurable: true });
            stateOf(context);
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    }
})(typeof window !== 'undefined' ? window : this, vesko_native);
