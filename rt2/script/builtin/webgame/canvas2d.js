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
    // The system colours, with the values a browser gives them in its light scheme.
    ('activeborder:000000 activecaption:ffffff appworkspace:ffffff background:ffffff buttonface:efefef ' +
        'buttonhighlight:efefef buttonshadow:efefef buttontext:000000 captiontext:000000 graytext:808080 ' +
        'highlighttext:ffffff inactiveborder:000000 inactivecaption:ffffff inactivecaptiontext:808080 ' +
        'infobackground:ffffff infotext:000000 menu:ffffff menutext:000000 scrollbar:ffffff ' +
        'threeddarkshadow:000000 threedface:efefef threedhighlight:000000 threedlightshadow:000000 ' +
        'threedshadow:000000 window:ffffff windowframe:000000 windowtext:000000 canvas:ffffff ' +
        'canvastext:000000 linktext:0000ee visitedtext:551a8b activetext:ff0000 buttonborder:000000 ' +
        'field:ffffff fieldtext:000000 mark:ffff00 marktext:000000 selecteditem:1967d2 ' +
        'selecteditemtext:ffffff').split(' ').forEach(function (word) {
        var pair = word.split(':');
        NAMED_COLOURS[pair[0]] = ((parseInt(pair[1], 16) << 8) | 255) >>> 0;
    });
    NAMED_COLOURS.highlight = 0x0041c6cc;

    // A DOMException of the given name (an Error of that name where there is none).
    function domError(name, message) {
        if (wg && wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    function rgba(r, g, b, a) {
        return (((r & 255) << 24) | ((g & 255) << 16) | ((b & 255) << 8) | (a & 255)) >>> 0;
    }

    function clamp(value, low, high) {
        return value < low ? low : value > high ? high : value;
    }

    var NUMBER = /^[-+]?(?:\d+(?:\.\d+)?|\.\d+)(?:e[-+]?\d+)?$/;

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
        var call = /^(rgba?|hsla?)\(\s*([^)]*?)\s*\)?$/.exec(text);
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
        var number = null;
        try {
            number = parseColour(text);
        } catch (error) {
            return null;
        }
        if (number !== null)
            return number;
        var colour = parseColourValue(text);
        return colour ? colourNumber(colour) : null;
    }

    // ---- Colours beyond sRGB bytes: color(), lab(), lch(), oklab(), oklch(), hwb(),
    // color-mix() and relative colours ("rgb(from red g r b)") ----
    // Such a colour is kept as {space, c: [three channels], alpha}, a channel NaN where it is
    // `none`; it draws as the nearest sRGB bytes and reads back in its own space, as browsers
    // give it back.

    function multiply(m, v) {
        return [m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]];
    }
    function invert(m) {
        var a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
        var A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
        var det = a * A + b * B + c * C;
        return [A / det, (c * h - b * i) / det, (b * f - c * e) / det, B / det, (a * i - c * g) / det,
            (c * d - a * f) / det, C / det, (b * g - a * h) / det, (a * e - b * d) / det];
    }
    var D50_TO_D65 = [0.955473421488075, -0.02309845494876471, 0.06325924320057072, -0.0283697093338637,
        1.0099953980813041, 0.021041441191917323, 0.012314014864481998, -0.020507649298898964, 1.330365926242124];
    var D65_TO_D50 = invert(D50_TO_D65);
    var D50_WHITE = [0.3457 / 0.3585, 1, (1 - 0.3457 - 0.3585) / 0.3585];
    function signed(f) {
        return function (c) {
            return c < 0 ? -f(-c) : f(c);
        };
    }
    var SRGB_CURVE = [signed(toLinear), signed(fromLinear)];
    function identity(c) {
        return c;
    }
    // RGB spaces: linear RGB to XYZ (D65, or D50 where `d50`), and their transfer curves.
    var RGB_SPACES = {
        'srgb': { m: [0.41239079926595934, 0.357584339383878, 0.1804807884018343, 0.21263900587151027,
            0.715168678767756, 0.07219231536073371, 0.01933081871559182, 0.11919477979462598, 0.9505321522496607],
        curve: SRGB_CURVE },
        'display-p3': { m: [0.4865709486482162, 0.26566769316909306, 0.1982172852343625, 0.2289745640697488,
            0.6917385218365064, 0.079286914093745, 0, 0.04511338185890264, 1.043944368900976], curve: SRGB_CURVE },
        'a98-rgb': { m: [0.5766690429101305, 0.1855582379065463, 0.1882286462349947, 0.29734497525053605,
            0.6273635662554661, 0.07529145849399788, 0.02703136138641234, 0.07068885253582723, 0.9913375368376388],
        curve: [signed(function (c) { return Math.pow(c, 563 / 256); }),
            signed(function (c) { return Math.pow(c, 256 / 563); })] },
        'rec2020': { m: [0.6369580483012914, 0.14461690358620832, 0.1688809751641721, 0.2627002120112671,
            0.6779980715188708, 0.05930171646986196, 0, 0.028072693049087428, 1.060985057710791],
        curve: [signed(function (c) {
            return c < 0.018053968510807 * 4.5 ? c / 4.5 : Math.pow((c + 0.09929682680944) / 1.09929682680944, 1 / 0.45);
        }), signed(function (c) {
            return c < 0.018053968510807 ? c * 4.5 : 1.09929682680944 * Math.pow(c, 0.45) - 0.09929682680944;
        })] },
        'prophoto-rgb': { m: [0.7977604896723027, 0.13518583717574031, 0.0313493495815248, 0.2880711282292934,
            0.7118432178101014, 0.00008565396060525902, 0, 0, 0.8251046025104601], d50: true,
        curve: [signed(function (c) { return c <= 16 / 512 ? c / 16 : Math.pow(c, 1.8); }),
            signed(function (c) { return c >= 1 / 512 ? Math.pow(c, 1 / 1.8) : 16 * c; })] },
        'xyz-d65': { m: [1, 0, 0, 0, 1, 0, 0, 0, 1], curve: [identity, identity] },
        'xyz-d50': { m: [1, 0, 0, 0, 1, 0, 0, 0, 1], d50: true, curve: [identity, identity] }
    };
    RGB_SPACES['srgb-linear'] = { m: RGB_SPACES.srgb.m, curve: [identity, identity] };
    RGB_SPACES.xyz = RGB_SPACES['xyz-d65'];
    Object.keys(RGB_SPACES).forEach(function (name) {
        var space = RGB_SPACES[name];
        space.toXyz = space.d50 ? multiplyMatrices(D50_TO_D65, space.m) : space.m;
        space.fromXyz = invert(space.toXyz);
    });
    function multiplyMatrices(a, b) {
        var out = [];
        for (var r = 0; r < 3; ++r)
            for (var c = 0; c < 3; ++c)
                out.push(a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c]);
        return out;
    }
    var XYZ_TO_LMS = [0.8190224379967030, 0.3619062600528904, -0.1288737815209879, 0.0329836539323885,
        0.9292868615863434, 0.0361446663506424, 0.0481771893596242, 0.2642395317527308, 0.6335478284694309];
    var LMS_TO_OKLAB = [0.2104542683093140, 0.7936177747023054, -0.0040720430116193, 1.9779985324311684,
        -2.4285922420485799, 0.4505937096174110, 0.0259040424655478, 0.7827717124575296, -0.8086757549788774];
    var LMS_TO_XYZ = invert(XYZ_TO_LMS), OKLAB_TO_LMS = invert(LMS_TO_OKLAB);
    var LAB_K = 24389 / 27, LAB_E = 216 / 24389;

    function labToXyz(lab) {
        var f1 = (lab[0] + 16) / 116, f0 = lab[1] / 500 + f1, f2 = f1 - lab[2] / 200;
        var x = Math.pow(f0, 3) > LAB_E ? Math.pow(f0, 3) : (116 * f0 - 16) / LAB_K;
        var y = lab[0] > LAB_K * LAB_E ? Math.pow(f1, 3) : lab[0] / LAB_K;
        var z = Math.pow(f2, 3) > LAB_E ? Math.pow(f2, 3) : (116 * f2 - 16) / LAB_K;
        return multiply(D50_TO_D65, [x * D50_WHITE[0], y, z * D50_WHITE[2]]);
    }
    function xyzToLab(xyz) {
        var d50 = multiply(D65_TO_D50, xyz);
        var f = [d50[0] / D50_WHITE[0], d50[1], d50[2] / D50_WHITE[2]].map(function (v) {
            return v > LAB_E ? Math.cbrt(v) : (LAB_K * v + 16) / 116;
        });
        return [116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])];
    }
    function oklabToXyz(lab) {
        return multiply(LMS_TO_XYZ, multiply(OKLAB_TO_LMS, lab).map(function (v) {
            return v * v * v;
        }));
    }
    function xyzToOklab(xyz) {
        return multiply(LMS_TO_OKLAB, multiply(XYZ_TO_LMS, xyz).map(Math.cbrt));
    }
    function toPolar(lab) {
        var hue = Math.atan2(lab[2], lab[1]) * 180 / Math.PI;
        var chroma = Math.sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
        return [lab[0], chroma, chroma < 1e-6 ? NaN : (hue + 360) % 360];
    }
    function fromPolar(lch) {
        var h = (isNaN(lch[2]) ? 0 : lch[2]) * Math.PI / 180;
        return [lch[0], lch[1] * Math.cos(h), lch[1] * Math.sin(h)];
    }
    function hslToRgb(hsl) {
        var h = ((((isNaN(hsl[0]) ? 0 : hsl[0]) % 360) + 360) % 360) / 360, s = hsl[1] / 100, l = hsl[2] / 100;
        var q = l <= 0.5 ? l * (s + 1) : l + s - l * s, p = 2 * l - q;
        return [hueToChannel(p, q, h + 1 / 3), hueToChannel(p, q, h), hueToChannel(p, q, h - 1 / 3)];
    }
    function rgbToHsl(rgb) {
        var max = Math.max(rgb[0], rgb[1], rgb[2]), min = Math.min(rgb[0], rgb[1], rgb[2]);
        var l = (max + min) / 2, d = max - min, h = NaN, s = 0;
        if (d !== 0) {
            s = l === 0 || l === 1 ? 0 : (max - l) / Math.min(l, 1 - l);
            h = max === rgb[0] ? (rgb[1] - rgb[2]) / d + (rgb[1] < rgb[2] ? 6 : 0)
                : max === rgb[1] ? (rgb[2] - rgb[0]) / d + 2 : (rgb[0] - rgb[1]) / d + 4;
            h *= 60;
        }
        return [h, s * 100, l * 100];
    }
    function hwbToRgb(hwb) {
        var w = hwb[1] / 100, b = hwb[2] / 100;
        if (w + b >= 1)
            return [w / (w + b), w / (w + b), w / (w + b)];
        return hslToRgb([hwb[0], 100, 50]).map(function (c) {
            return c * (1 - w - b) + w;
        });
    }
    function rgbToHwb(rgb) {
        var hsl = rgbToHsl(rgb);
        return [hsl[0], Math.min(rgb[0], rgb[1], rgb[2]) * 100, (1 - Math.max(rgb[0], rgb[1], rgb[2])) * 100];
    }

    // The channels of `colour` as XYZ (D65); `none` counts as zero.
    function colourToXyz(colour) {
        var c = colour.c.map(function (v) {
            return isNaN(v) ? 0 : v;
        });
        var space = colour.space;
        if (space === 'lab')
            return labToXyz(c);
        if (space === 'lch')
            return labToXyz(fromPolar(c));
        if (space === 'oklab')
            return oklabToXyz(c);
        if (space === 'oklch')
            return oklabToXyz(fromPolar(c));
        if (space === 'hsl')
            c = hslToRgb(c);
        else if (space === 'hwb')
            c = hwbToRgb(c);
        var rgb = RGB_SPACES[space === 'hsl' || space === 'hwb' || space === 'rgb' ? 'srgb' : space];
        return multiply(rgb.toXyz, c.map(rgb.curve[0]));
    }
    function xyzToSpace(xyz, space) {
        if (space === 'lab')
            return xyzToLab(xyz);
        if (space === 'lch')
            return toPolar(xyzToLab(xyz));
        if (space === 'oklab')
            return xyzToOklab(xyz);
        if (space === 'oklch')
            return toPolar(xyzToOklab(xyz));
        var rgbSpace = space === 'hsl' || space === 'hwb' || space === 'rgb' ? 'srgb' : space;
        var rgb = RGB_SPACES[rgbSpace];
        var c = multiply(rgb.fromXyz, xyz).map(rgb.curve[1]);
        return space === 'hsl' ? rgbToHsl(c) : space === 'hwb' ? rgbToHwb(c) : c;
    }
    // The colour in another space; channels that carry over (a hue, a lightness) keep `none`.
    function convertColour(colour, space) {
        if (colour.space === space)
            return { space: space, c: colour.c.slice(), alpha: colour.alpha };
        var c = xyzToSpace(colourToXyz(colour), space);
        // Hue-less results (greys) have no hue.
        return { space: space, c: c, alpha: colour.alpha };
    }
    // The colour number (0xRRGGBBAA) it draws with: sRGB, out-of-range channels clipped.
    function colourNumber(colour) {
        var rgb = colour.space === 'srgb' ? colour.c.map(function (v) {
            return isNaN(v) ? 0 : v;
        }) : xyzToSpace(colourToXyz(colour), 'srgb');
        var alpha = isNaN(colour.alpha) ? 0 : colour.alpha;
        return rgba(channelByte(rgb[0] * 255), channelByte(rgb[1] * 255), channelByte(rgb[2] * 255),
            Math.round(clamp(alpha, 0, 1) * 255));
    }
    function colourFromNumber(number) {
        return { space: 'srgb', c: [(number >>> 24) / 255, ((number >>> 16) & 255) / 255, ((number >>> 8) & 255) / 255],
            alpha: (number & 255) / 255, legacy: number };
    }

    // Numbers as browsers serialize them in colours: at most six significant digits.
    function serializeNumber(value) {
        if (isNaN(value))
            return 'none';
        // What the conversions leave of a zero reads as zero.
        if (Math.abs(value) < 5e-7)
            value = 0;
        var text = String(parseFloat(value.toPrecision(6)));
        return text === '-0' ? '0' : text;
    }
    var FUNCTION_SPACES = { lab: 1, lch: 1, oklab: 1, oklch: 1 };
    function serializeModern(colour) {
        var body = colour.c.map(serializeNumber).join(' ');
        var alpha = isNaN(colour.alpha) ? ' / none' : colour.alpha >= 1 ? '' : ' / ' + serializeNumber(colour.alpha);
        if (FUNCTION_SPACES[colour.space])
            return colour.space + '(' + body + alpha + ')';
        return 'color(' + (colour.space === 'xyz' ? 'xyz-d65' : colour.space) + ' ' + body + alpha + ')';
    }

    // The tokens of a function's arguments: words, numbers (with their unit or %), nested
    // functions as {name, body}, ',' and '/'.
    function argumentTokens(body) {
        var tokens = [];
        var at = 0;
        while (at < body.length) {
            var ch = body.charAt(at);
            if (/\s/.test(ch)) {
                ++at;
                continue;
            }
            if (ch === ',' || ch === '/') {
                tokens.push(ch);
                ++at;
                continue;
            }
            var word = /^[^\s,\/()]+/.exec(body.substring(at));
            var name = word ? word[0] : '';
            at += name.length;
            if (body.charAt(at) === '(') {
                var depth = 0, start = at;
                for (; at < body.length; ++at) {
                    if (body.charAt(at) === '(')
                        ++depth;
                    else if (body.charAt(at) === ')' && --depth === 0)
                        break;
                }
                if (depth !== 0)
                    return null;
                tokens.push({ name: name, body: body.substring(start + 1, at) });
                ++at;
            } else if (name) {
                tokens.push(name);
            } else {
                return null;
            }
        }
        return tokens;
    }

    // A channel value: `none`, a number, a percentage of `percent`, an angle where `hue`, or a
    // channel name of a relative colour's origin (`names`).
    function channelValue(token, percent, hue, names) {
        if (typeof token === 'object') {
            if (token.name !== 'calc')
                return undefined;
            return calcValue(token.body, percent, hue, names);
        }
        if (typeof token !== 'string' || token === ',' || token === '/')
            return undefined;
        if (names && Object.prototype.hasOwnProperty.call(names, token))
            return names[token];
        if (token === 'none')
            return NaN;
        if (hue) {
            var degrees = hueDegrees(token);
            return isNaN(degrees) ? undefined : degrees;
        }
        var value = component(token, percent, true, true);
        return isNaN(value) ? undefined : value;
    }
    // calc() over numbers, percentages and channel names: + - * / and parentheses.
    function calcValue(body, percent, hue, names) {
        var parts = body.match(/\d*\.?\d+(?:e[-+]?\d+)?(?:%|deg|grad|rad|turn)?|[a-z][a-z0-9-]*|[-+*\/()]/g) || [];
        var at = 0;
        function primary() {
            var part = parts[at++];
            if (part === '(') {
                var inner = sum();
                return parts[at++] === ')' ? inner : NaN;
            }
            if (part === '-')
                return -primary();
            if (part === '+')
                return primary();
            if (part === undefined)
                return NaN;
            var value = channelValue(part, percent, hue, names);
            return value === undefined ? NaN : value;
        }
        function product() {
            var value = primary();
            while (parts[at] === '*' || parts[at] === '/')
                value = parts[at++] === '*' ? value * primary() : value / primary();
            return value;
        }
        function sum() {
            var value = product();
            while (parts[at] === '+' || parts[at] === '-')
                value = parts[at++] === '+' ? value + product() : value - product();
            return value;
        }
        var result = sum();
        return at === parts.length && isFinite(result) ? result : undefined;
    }

    // Per function: its space, its channels' names and what 100% of each is, which is a hue.
    var COLOUR_FUNCTIONS = {
        rgb: { space: 'rgb', names: ['r', 'g', 'b'], percent: [255, 255, 255], hue: -1 },
        hsl: { space: 'hsl', names: ['h', 's', 'l'], percent: [1, 100, 100], hue: 0 },
        hwb: { space: 'hwb', names: ['h', 'w', 'b'], percent: [1, 100, 100], hue: 0 },
        lab: { space: 'lab', names: ['l', 'a', 'b'], percent: [100, 125, 125], hue: -1 },
        lch: { space: 'lch', names: ['l', 'c', 'h'], percent: [100, 150, 1], hue: 2 },
        oklab: { space: 'oklab', names: ['l', 'a', 'b'], percent: [1, 0.4, 0.4], hue: -1 },
        oklch: { space: 'oklch', names: ['l', 'c', 'h'], percent: [1, 0.4, 1], hue: 2 }
    };
    COLOUR_FUNCTIONS.rgba = COLOUR_FUNCTIONS.rgb;
    COLOUR_FUNCTIONS.hsla = COLOUR_FUNCTIONS.hsl;

    // The channels of `colour` by name as a relative colour in `fn` reads them.
    function originNames(colour, fn, space) {
        var converted = convertColour(colour, space);
        var names = { alpha: converted.alpha };
        var scale = fn.space === 'rgb' ? 255 : 1;
        fn.names.forEach(function (name, i) {
            names[name] = converted.c[i] * scale;
        });
        return names;
    }

    // A colour written as a function (name and argument text), or null; `current` is the
    // colour number currentcolor stands for.
    function parseColourFunction(name, body, current) {
        var tokens = argumentTokens(body);
        if (!tokens || !tokens.length)
            return null;
        if (name === 'color-mix')
            return parseColourMix(tokens, current);
        var names = null;
        var origin = null;
        if (tokens[0] === 'from') {
            origin = tokens.length > 1 ? colourFromToken(tokens[1], current) : null;
            if (!origin)
                return null;
            tokens = tokens.slice(2);
        }
        var fn, space;
        if (name === 'color') {
            space = tokens.shift();
            if (typeof space !== 'string' || !RGB_SPACES[space])
                return null;
            var xyz = space.indexOf('xyz') === 0;
            fn = { space: space, names: xyz ? ['x', 'y', 'z'] : ['r', 'g', 'b'], percent: [1, 1, 1], hue: -1 };
        } else {
            fn = COLOUR_FUNCTIONS[name];
            if (!fn)
                return null;
            space = fn.space;
        }
        if (origin)
            names = originNames(origin, fn, space === 'rgb' ? 'srgb' : space);
        var alphaToken = null;
        var slash = tokens.indexOf('/');
        if (slash >= 0) {
            if (slash !== tokens.length - 2)
                return null;
            alphaToken = tokens[slash + 1];
            tokens = tokens.slice(0, slash);
        }
        if (tokens.length !== 3 || tokens.indexOf(',') >= 0)
            return null;
        var c = [];
        for (var i = 0; i < 3; ++i) {
            var value = channelValue(tokens[i], fn.percent[i], fn.hue === i, names);
            if (value === undefined)
                return null;
            c.push(value);
        }
        var alpha = alphaToken === null ? (names ? names.alpha : 1) : channelValue(alphaToken, 1, false, names);
        if (alpha === undefined)
            return null;
        alpha = isNaN(alpha) ? alpha : clamp(alpha, 0, 1);
        var colour;
        if (fn.space === 'rgb') {
            colour = { space: 'srgb', c: c.map(function (v) { return v / 255; }), alpha: alpha };
        } else {
            if (space === 'lab' || space === 'lch')
                c[0] = clamp(c[0], 0, 100);
            if (space === 'oklab' || space === 'oklch')
                c[0] = clamp(c[0], 0, 1);
            if ((space === 'lch' || space === 'oklch') && c[1] < 0)
                c[1] = 0;
            colour = { space: space, c: c, alpha: alpha };
        }
        // A relative colour in rgb(), hsl() or hwb() reads back as color(srgb ...); in the
        // legacy functions without `from` it reads back as bytes.
        if (space === 'rgb' || space === 'hsl' || space === 'hwb') {
            if (origin)
                return convertColour(colour, 'srgb');
            var number = colourNumber(convertColour(colour, 'srgb'));
            return colourFromNumber(number);
        }
        return colour;
    }

    function colourFromToken(token, current) {
        if (typeof token === 'object')
            return parseColourFunction(token.name, token.body, current);
        if (typeof token !== 'string')
            return null;
        if (token === 'currentcolor')
            return colourFromNumber(current === undefined ? 0xff : current);
        var number = parseColour(token);
        return number === null ? null : colourFromNumber(number);
    }

    var POLAR_SPACES = { hsl: 0, hwb: 0, lch: 2, oklch: 2 };
    function parseColourMix(tokens, current) {
        // in SPACE [HUE-METHOD hue] , colour [p%] , colour [p%]
        var groups = [[]];
        tokens.forEach(function (t) {
            if (t === ',')
                groups.push([]);
            else
                groups[groups.length - 1].push(t);
        });
        if (groups.length !== 3 || groups[0][0] !== 'in')
            return null;
        var space = groups[0][1];
        var method = 'shorter';
        if (groups[0].length === 4 && groups[0][3] === 'hue')
            method = groups[0][2];
        else if (groups[0].length !== 2)
            return null;
        if (space === 'rgb' || (!RGB_SPACES[space] && !FUNCTION_SPACES[space] && space !== 'hsl' && space !== 'hwb'))
            return null;
        if (!/^(shorter|longer|increasing|decreasing)$/.test(method) || (method !== 'shorter' && !(space in POLAR_SPACES)))
            return null;
        var mixes = [];
        for (var g = 1; g < 3; ++g) {
            var colour = null, percent = null;
            for (var k = 0; k < groups[g].length; ++k) {
                var t = groups[g][k];
                if (typeof t === 'string' && /%$/.test(t) && percent === null) {
                    percent = component(t, 1, true, false);
                    if (isNaN(percent) || percent < 0 || percent > 1)
                        return null;
                } else if (colour === null) {
                    colour = colourFromToken(t, current);
                    if (!colour)
                        return null;
                } else {
                    return null;
                }
            }
            if (!colour)
                return null;
            mixes.push({ colour: colour, percent: percent });
        }
        var p1 = mixes[0].percent, p2 = mixes[1].percent;
        if (p1 === null && p2 === null) {
            p1 = p2 = 0.5;
        } else if (p1 === null) {
            p1 = 1 - p2;
        } else if (p2 === null) {
            p2 = 1 - p1;
        }
        var total = p1 + p2;
        if (total === 0)
            return null;
        var scale = total < 1 ? total : 1;
        var t = p2 / total;
        var mixed = interpolateColours(convertColour(mixes[0].colour, space), convertColour(mixes[1].colour, space), t,
            method);
        if (!isNaN(mixed.alpha))
            mixed.alpha *= scale;
        if (space === 'hsl' || space === 'hwb')
            return convertColour(mixed, 'srgb');
        return mixed;
    }

    // Interpolates two colours of one space at `t`, premultiplied by alpha, as CSS does.
    function interpolateColours(a, b, t, method) {
        var hue = a.space in POLAR_SPACES ? POLAR_SPACES[a.space] : -1;
        var alphaA = isNaN(a.alpha) ? b.alpha : a.alpha, alphaB = isNaN(b.alpha) ? a.alpha : b.alpha;
        var alpha = isNaN(alphaA) ? NaN : alphaA + (alphaB - alphaA) * t;
        var wa = isNaN(alphaA) ? 1 : alphaA, wb = isNaN(alphaB) ? 1 : alphaB;
        var c = [];
        for (var i = 0; i < 3; ++i) {
            var x = a.c[i], y = b.c[i];
            if (isNaN(x) && isNaN(y)) {
                c.push(NaN);
                continue;
            }
            if (isNaN(x))
                x = y;
            if (isNaN(y))
                y = x;
            if (i === hue) {
                x = ((x % 360) + 360) % 360;
                y = ((y % 360) + 360) % 360;
                var d = y - x;
                if (method === 'shorter') {
                    if (d > 180)
                        x += 360;
                    else if (d < -180)
                        y += 360;
                } else if (method === 'longer') {
                    if (d > 0 && d < 180)
                        x += 360;
                    else if (d > -180 && d <= 0)
                        y += 360;
                } else if (method === 'increasing') {
                    if (d < 0)
                        y += 360;
                } else if (d > 0) {
                    x += 360;
                }
                c.push((((x + (y - x) * t) % 360) + 360) % 360);
            } else {
                var premultiplied = x * wa + (y * wb - x * wa) * t;
                c.push(isNaN(alpha) || alpha === 0 ? x + (y - x) * t : premultiplied / alpha);
            }
        }
        return { space: a.space, c: c, alpha: alpha };
    }

    // A CSS colour text as a colour ({space, c, alpha, legacy: the colour number when it reads
    // back as bytes}), or null; `current` is what currentcolor stands for.
    function parseColourValue(text, current) {
        text = String(text).toLowerCase().trim();
        if (text === 'currentcolor')
            return colourFromNumber(current === undefined ? 0xff : current);
        var number = null;
        try {
            number = parseColour(text);
        } catch (error) {
            number = null;
        }
        if (number !== null)
            return colourFromNumber(number);
        var call = /^([a-z-]+)\(([\s\S]*)\)$/.exec(text);
        if (!call)
            return null;
        try {
            return parseColourFunction(call[1], call[2], current);
        } catch (error) {
            return null;
        }
    }
    // The text a colour style reads back as.
    function serializeColourValue(colour) {
        return colour.legacy !== undefined ? serializeColour(colour.legacy) : serializeModern(colour);
    }
    wg.parseColourValue = parseColourValue;
    wg.colourText = serializeColourValue;
    wg.colourNumber = colourNumber;

    function parseColorString(text) {
        var colour = tryParseColour(text);
        if (colour === null) {
            wg.logWarning('parseColorString failed: (' + text + ')');
            return 0xFFFFFFFF;
        }
        return colour;
    }
    wg.parseColorString = parseColorString;
    // A CSS colour's number (0xRRGGBBAA), or null: the style layer's colours.
    wg.cssColour = tryParseColour;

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
        colour = String(colour);
        // A gradient belongs to no element: its currentColor is opaque black.
        var value = parseColourValue(colour, 0xff);
        if (value === null)
            throw domError('SyntaxError', 'addColorStop: not a colour: ' + colour);
        var parsed = value.legacy !== undefined ? value.legacy : colourNumber(value);
        var at = this._stops.length;
        while (at > 0 && this._stops[at - 2] > offset)
            at -= 2;
        this._stops.splice(at, 0, offset, parsed);
        if (!this._colours)
            this._colours = [];
        this._colours.splice(at / 2, 0, value);
        refreshGradientUsers(this);
    };
    // A stop added to a gradient in use shows in the next drawing of every context that has it
    // as its fill or stroke style.
    function refreshGradientUsers(gradient) {
        var users = gradient._users;
        if (!users)
            return;
        gradient._users = users.filter(function (context) {
            var current = stateOf(context).current;
            var inUse = false;
            if (current.fillStyle === gradient) {
                context.nativeSetFillStyle(gradient._type, gradient._data());
                inUse = true;
            }
            if (current.strokeStyle === gradient) {
                context.nativeSetStrokeStyle(gradient._type, gradient._data());
                inUse = true;
            }
            return inUse;
        });
    }
    // The native layout: the geometry as floats, then per stop its offset (float) and colour
    // (unsigned integer), all 32-bit words.
    // Between stops of colours beyond the legacy ones, browsers interpolate in Oklab: the
    // stops drawn are then the given ones with Oklab steps between them.
    var OKLAB_STEPS = 32;
    function drawnStops(gradient) {
        var colours = gradient._colours || [];
        var modern = colours.some(function (colour) {
            return colour.legacy === undefined;
        });
        if (!modern)
            return gradient._stops;
        var stops = [];
        for (var i = 0; i < colours.length; ++i) {
            var offset = gradient._stops[i * 2];
            stops.push(offset, gradient._stops[i * 2 + 1]);
            var next = gradient._stops[i * 2 + 2];
            if (i + 1 >= colours.length || !(next > offset))
                continue;
            var from = convertColour(colours[i], 'oklab'), to = convertColour(colours[i + 1], 'oklab');
            for (var k = 1; k < OKLAB_STEPS; ++k) {
                var t = k / OKLAB_STEPS;
                stops.push(offset + (next - offset) * t, colourNumber(interpolateColours(from, to, t, 'shorter')));
            }
        }
        return stops;
    }
    CanvasGradient.prototype._data = function () {
        var drawn = drawnStops(this);
        var words = this._geometry.length + drawn.length;
        var buffer = new ArrayBuffer(words * 4);
        var floats = new Float32Array(buffer);
        var integers = new Uint32Array(buffer);
        var i;
        for (i = 0; i < this._geometry.length; ++i)
            floats[i] = this._geometry[i];
        for (var s = 0; s < drawn.length; s += 2, i += 2) {
            floats[i] = drawn[s];
            integers[i + 1] = drawn[s + 1];
        }
        return buffer;
    };
    global.CanvasGradient = CanvasGradient;

    // The arguments as finite numbers: a TypeError for too few of them or a non-finite one.
    function finiteArguments(args, count, method) {
        if (args.length < count)
            throw new TypeError(method + ': ' + count + ' arguments required, but only ' + args.length + ' present');
        var out = new Array(count);
        for (var i = 0; i < count; ++i) {
            out[i] = Number(args[i]);
            if (!isFinite(out[i]))
                throw new TypeError(method + ': the arguments must be finite numbers');
        }
        return out;
    }

    proto.createLinearGradient = function (x0, y0, x1, y1) {
        return new CanvasGradient(0, finiteArguments(arguments, 4, 'createLinearGradient'));
    };
    proto.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
        var geometry = finiteArguments(arguments, 6, 'createRadialGradient');
        if (geometry[2] < 0 || geometry[5] < 0)
            throw indexSizeError('createRadialGradient: a radius is negative');
        return new CanvasGradient(1, geometry);
    };
    proto.createConicGradient = function (startAngle, x, y) {
        return new CanvasGradient(2, finiteArguments(arguments, 3, 'createConicGradient'));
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

    var NativeImage = native.Image;
    var VideoElement = native.HTMLVideoElement;

    // What drawImage and createPattern take an image source as: the canvas, or the native image
    // of an image (an element or a bitmap), or null while the image is not ready (loading, or
    // without a source), which draws nothing. Anything else is a TypeError; an image that could
    // not be loaded or a canvas without pixels an InvalidStateError.
    function imageSourceOf(source, method) {
        if (source !== null && typeof source === 'object') {
            // A bitmap draws as the image or canvas it holds (imagebitmap.js).
            if (source._bitmapSource !== undefined)
                source = wg.bitmapSource(source, method);
            if (typeof source.getContext === 'function') {
                if (!(source.width > 0 && source.height > 0))
                    throw domError('InvalidStateError', method + ': the canvas has no pixels');
                return source;
            }
            var image = source._native;
            if (image) {
                var state = source._state;
                if (state === 1)
                    return image;
                if (state === 2)
                    throw domError('InvalidStateError', method + ': the image could not be loaded');
                return null;
            }
            if (NativeImage && source instanceof NativeImage)
                return source;
            // A video draws through its own path (video.js); as a pattern it is not ready.
            if (VideoElement && source instanceof VideoElement)
                return null;
        }
        throw new TypeError(method + ': the source is not an image, a canvas or a bitmap');
    }

    // The pattern source of a canvas: a snapshot of its pixels as they are now (a copy only when
    // it changed since the last one), which later drawing on it does not change; a canvas
    // without a context is transparent, shown by one shared canvas.
    var transparentCanvas = null;
    function patternCanvas(context, canvas) {
        var snapshot = canvas._wgState && canvas._wgState.context ? context.nativeCanvasSnapshot(canvas) : null;
        if (snapshot)
            return snapshot;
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
        if (source && source._context2d)
            checkNoLayers(source._context2d, 'createPattern');
        if (source && (source._tainted || source._originDirty) && this.canvas)
            this.canvas._originDirty = true;
        repetition = repetition === null ? '' : String(repetition);
        if (repetition === '')
            repetition = 'repeat';
        if (!Object.prototype.hasOwnProperty.call(REPETITIONS, repetition))
            throw domError('SyntaxError', 'createPattern: ' + repetition + ' is no repetition');
        if (!image)
            return null;
        return new CanvasPattern(isCanvas(source) ? patternCanvas(this, source) : image, REPETITIONS[repetition]);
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
            textAlign: 'start', nativeTextAlign: 'left', direction: 'inherit', rightToLeft: false, language: '', textBaseline: 'alphabetic', lineJoin: 'miter', miterLimit: 10, lineDash: [],
            lineDashOffset: 0, imageSmoothingEnabled: true, imageSmoothingQuality: 'low', fontSize: 10,
            letterSpacing: '0px', letterSpacingPx: 0, letterSpacingEm: 0, wordSpacing: '0px', wordSpacingPx: 0,
            wordSpacingEm: 0, fontKerning: 'auto', fontStretch: 'normal', fontVariantCaps: 'normal',
            textRendering: 'auto', lang: 'inherit', textStyleSet: false, fontHead: '', fontTail: '10px sans-serif',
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
        var family = s.current.fontFamily;
        var hadFilter = s.filterCalls;
        if (s.overflow) {
            s.overflow--;
        } else if (s.saved.length) {
            if (s.saved[s.saved.length - 1].layerOps)
                throw domError('InvalidStateError', "Failed to execute 'restore': a layer is open; endLayer ends it");
            s.current = s.saved.pop();
        }
        this._nativeRestore();
        if (hadFilter || s.current.filterOps)
            syncFilterCalls(this);
        // The native side keeps no family per saved state: the restored one is set again.
        if (s.current.fontFamily !== family)
            this.nativeSetFontPath(s.current.fontFamily);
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

    // The colour an element's inline style gives it ('color'), or null.
    function inlineColour(element) {
        var text = element.style && element.style.color;
        if (!text && typeof element.getAttribute === 'function') {
            var declarations = element.getAttribute('style');
            var match = declarations && /(?:^|;)\s*color\s*:\s*([^;]*)/i.exec(String(declarations));
            text = match && match[1];
        }
        return text ? tryParseColour(text) : null;
    }

    // currentColor: the colour of the canvas element as its inline styles and its ancestors' give
    // it; opaque black for a canvas outside the document.
    function currentColour(context) {
        var canvas = context.canvas;
        if (!canvas || !canvas.isConnected)
            return 0xff;
        for (var node = canvas; node && node !== global.document; node = node.parentNode) {
            var colour = inlineColour(node);
            if (colour !== null)
                return colour;
        }
        return 0xff;
    }

    // ---- Colour spaces ----
    // https://html.spec.whatwg.org/multipage/canvas.html#colour-spaces-and-colour-correction
    // A display-p3 canvas keeps display-p3 values: colours given in sRGB are converted as they
    // are set, and pixels cross getImageData and putImageData in the space asked for. Both
    // spaces share the sRGB transfer curve and the D65 white point.
    function canvasColourSpace(context) {
        var settings = context._settings;
        return settings && settings.colorSpace === 'display-p3' ? 'display-p3' : 'srgb';
    }
    var SRGB_TO_P3 = [0.8224621, 0.1775380, 0, 0.0331941, 0.9668058, 0, 0.0170827, 0.0723974, 0.9105199];
    var P3_TO_SRGB = [1.2249401, -0.2249404, 0, -0.0420569, 1.0420571, 0, -0.0196376, -0.0786361, 1.0982735];
    function toLinear(c) {
        return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    }
    function fromLinear(c) {
        return c <= 0.0031308 ? c * 12.92 : 1.055 * Math.pow(c, 1 / 2.4) - 0.055;
    }
    // Converts 8-bit channels r, g, b (0..255) through `m`, into `out` at `at`.
    function convertChannels(r, g, b, m, out, at) {
        var lr = toLinear(r / 255), lg = toLinear(g / 255), lb = toLinear(b / 255);
        out[at] = Math.round(clamp(fromLinear(m[0] * lr + m[1] * lg + m[2] * lb), 0, 1) * 255);
        out[at + 1] = Math.round(clamp(fromLinear(m[3] * lr + m[4] * lg + m[5] * lb), 0, 1) * 255);
        out[at + 2] = Math.round(clamp(fromLinear(m[6] * lr + m[7] * lg + m[8] * lb), 0, 1) * 255);
    }
    // A colour number (0xRRGGBBAA) of sRGB in the canvas's space.
    function canvasColour(context, colour) {
        if (canvasColourSpace(context) === 'srgb')
            return colour;
        var out = [0, 0, 0];
        convertChannels((colour >>> 24) & 255, (colour >>> 16) & 255, (colour >>> 8) & 255, SRGB_TO_P3, out, 0);
        return ((out[0] << 24) | (out[1] << 16) | (out[2] << 8) | (colour & 255)) >>> 0;
    }
    // RGBA bytes from one space to the other, in place.
    function convertPixels(data, from, to) {
        if (from === to)
            return;
        var m = to === 'display-p3' ? SRGB_TO_P3 : P3_TO_SRGB;
        for (var i = 0; i < data.length; i += 4)
            convertChannels(data[i], data[i + 1], data[i + 2], m, data, i);
    }

    // A style's colour text as a colour; currentcolor (alone or within) is the element's now.
    function styleColour(context, text) {
        return parseColourValue(text, /currentcolor/i.test(text) ? currentColour(context) : 0xff);
    }
    // The colour number a colour draws with in the context's space: a colour given in
    // display-p3 keeps what sRGB cannot show on a display-p3 canvas.
    function drawnColour(context, colour) {
        if (colour.legacy !== undefined)
            return canvasColour(context, colour.legacy);
        if (canvasColourSpace(context) === 'srgb')
            return colourNumber(colour);
        var p3 = convertColour(colour, 'display-p3');
        p3.space = 'srgb';
        return colourNumber(p3);
    }

    function setStyle(context, name, value, setNative) {
        // Anything but a gradient or a pattern is taken as its string.
        if (typeof value !== 'string' && !(value instanceof CanvasPattern) && !(value instanceof CanvasGradient))
            value = String(value);
        if (typeof value === 'string') {
            // A text that is no colour leaves the style as it was; currentColor is taken now.
            var colour = styleColour(context, value);
            if (colour === null)
                return;
            stateOf(context).current[name] = serializeColourValue(colour);
            setNative.call(context, drawnColour(context, colour));
        } else if (value instanceof CanvasPattern) {
            setPatternStyle(context, name, value,
                name === 'fillStyle' ? context.nativeSetFillPattern : context.nativeSetStrokePattern);
        } else if (value instanceof CanvasGradient) {
            if (value._type !== 0 && value._type !== 1 && value._type !== 2) {
                wg.logInfo('unsupport gradient type');
                return;
            }
            stateOf(context).current[name] = value;
            if (!value._users)
                Object.defineProperty(value, '_users', { value: [], writable: true });
            if (value._users.indexOf(context) < 0)
                value._users.push(context);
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
        // As a number, like a browser's conversion: true is 1, a text that is no number NaN.
        var width = Number(value);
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
        context.nativeSetShadow(state.shadowColourValue ? drawnColour(context, state.shadowColourValue)
            : canvasColour(context, state.shadowColourNumber), state.shadowBlur, state.shadowOffsetX,
            state.shadowOffsetY);
    }
    property('shadowColor', function (value) {
        value = String(value);
        var colour = styleColour(this, value);
        if (colour === null)
            return;
        var state = stateOf(this).current;
        state.shadowColor = serializeColourValue(colour);
        state.shadowColourNumber = colour.legacy !== undefined ? colour.legacy : colourNumber(colour);
        state.shadowColourValue = colour.legacy !== undefined ? null : colour;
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
        'saturation': 24, 'color': 25, 'luminosity': 26, 'clear': 27
    };
    property('globalCompositeOperation', function (value) {
        value = String(value);
        if (!Object.prototype.hasOwnProperty.call(COMPOSITES, value))
            return;
        stateOf(this).current.globalCompositeOperation = value;
        this.nativeSetComposite(COMPOSITES[value]);
    });

    // start and end follow the direction: left and right for ltr, the other way round for rtl;
    // an rtl line is also ordered from the right (see applyTextStyle).
    function isRightToLeft(context, state) {
        if (state.direction !== 'inherit')
            return state.direction === 'rtl';
        return inheritedTextStyle(context).rightToLeft;
    }

    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-direction
    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-lang
    // What inherit takes, as the canvas element is when the text is drawn: { rightToLeft: its
    // computed direction (the direction its style gives it, a style sheet's or its own, else its
    // dir attribute's, else its parent's), language: the lang attribute of it or its nearest
    // ancestor }. An OffscreenCanvas of the page takes the document element's as they were when
    // its context was made, as Chromium gives them; a disconnected canvas still has its own.
    // AD-HOC: the answer is kept until the tree or an attribute changes (a style sheet read per
    // drawn text would cost games dearly); a direction set through an element's style object
    // alone is seen at the next such change.
    function inheritedTextStyle(context) {
        var s = stateOf(context);
        var version = typeof wg.treeVersion === 'function' ? wg.treeVersion() : NaN;
        if (s.inherited && s.inherited.canvas === context.canvas && (s.inherited.fixed || s.inherited.version === version))
            return s.inherited;
        var start = context.canvas;
        var offscreen = typeof global.OffscreenCanvas === 'function' && start instanceof global.OffscreenCanvas;
        var inherited = { version: version, canvas: context.canvas, fixed: offscreen, rightToLeft: false, language: '' };
        if (!start || offscreen || typeof start.getAttribute !== 'function')
            start = global.document ? global.document.documentElement : null;
        var element;
        for (element = start; element && typeof element.getAttribute === 'function'; element = element.parentNode) {
            var styled = wg.declaredStyle ? String(wg.declaredStyle(element).direction || '').trim().toLowerCase() : '';
            var dir = String(element.getAttribute('dir') || '').trim().toLowerCase();
            var found = styled === 'rtl' || styled === 'ltr' ? styled : dir === 'rtl' || dir === 'ltr' ? dir : '';
            if (found) {
                inherited.rightToLeft = found === 'rtl';
                break;
            }
        }
        for (element = start; element && typeof element.getAttribute === 'function'; element = element.parentNode) {
            var lang = element.getAttribute('lang');
            if (lang !== null) {
                inherited.language = String(lang);
                break;
            }
        }
        s.inherited = inherited;
        return inherited;
    }

    // Before text is drawn or measured: an inherited direction or language that changed since
    // the last text (the canvas's dir or lang set again, a style sheet added) reaches the
    // alignment and the line.
    function syncInheritedText(context) {
        var state = stateOf(context).current;
        if (state.direction !== 'inherit' && state.lang !== 'inherit')
            return;
        var inherited = inheritedTextStyle(context);
        // (The alignment only reaches the native side when it changed.)
        if (state.direction === 'inherit')
            applyTextAlign(context, state);
        var rtl = state.direction === 'inherit' ? inherited.rightToLeft : state.rightToLeft;
        var language = state.lang === 'inherit' ? inherited.language : state.language;
        if (rtl !== state.rightToLeft || language !== state.language)
            applyTextStyle(context, state);
    }
    wg.syncTextDirection = syncInheritedText;

    function applyTextAlign(context, state) {
        var align = state.textAlign;
        if (align === 'start' || align === 'end')
            align = (align === 'start') === !isRightToLeft(context, state) ? 'left' : 'right';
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
        if (isRightToLeft(this, state) !== state.rightToLeft)
            applyTextStyle(this, state);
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
        'xxx-large': 48
    };
    // A font of the generic monospace family alone starts from the browsers' smaller default
    // size for it (13 px instead of 16): its keywords are these, and sizes relative to the
    // canvas's font size are scaled by 13/16.
    var MONOSPACE_SIZE_KEYWORDS = {
        'xx-small': 9, 'x-small': 9, 'small': 10, 'medium': 13, 'large': 16, 'x-large': 20, 'xx-large': 26,
        'xxx-large': 40
    };
    var MONOSPACE_SCALE = 13 / 16;
    // Pixels per absolute unit; the relative ones come from the canvas (see fontBase).
    var ABSOLUTE_UNITS = { px: 1, pt: 4 / 3, pc: 16, 'in': 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6 };
    var GENERIC_FAMILIES = ['serif', 'sans-serif', 'cursive', 'fantasy', 'monospace', 'system-ui', 'math',
        'emoji', 'fangsong', 'ui-serif', 'ui-sans-serif', 'ui-monospace', 'ui-rounded'];
    var WIDE_KEYWORDS = ['initial', 'inherit', 'unset', 'default', 'revert', 'revert-layer'];
    var SYSTEM_FONTS = ['caption', 'icon', 'menu', 'message-box', 'small-caption', 'status-bar'];
    var STRETCHES = ['ultra-condensed', 'extra-condensed', 'condensed', 'semi-condensed', 'normal',
        'semi-expanded', 'expanded', 'extra-expanded', 'ultra-expanded'];
    var STRETCH_PERCENTS = [50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200];
    var LENGTH = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)([a-zA-Z]+|%)?$/;

    // What relative sizes start from: the canvas element's font size and line height (its
    // style attribute's, in pixels), else 16 px for a canvas in the document and 10 px for one
    // outside it.
    function fontBase(context) {
        var canvas = context && context.canvas;
        var base = { size: 10, lineHeight: 0, root: 10 };
        if (!canvas || !canvas.parentNode)
            return base;
        base.size = 16;
        base.root = 16;
        var style = typeof canvas.getAttribute === 'function' ? canvas.getAttribute('style') : null;
        if (style) {
            var size = /(?:^|;)\s*font-size\s*:\s*([\d.]+)px/i.exec(style);
            if (size)
                base.size = parseFloat(size[1]);
            var line = /(?:^|;)\s*line-height\s*:\s*([\d.]+)px/i.exec(style);
            if (line)
                base.lineHeight = parseFloat(line[1]);
        }
        return base;
    }

    // A CSS length in pixels, or NaN: `em` is the given font size.
    function lengthPixels(number, unit, em, base) {
        unit = unit.toLowerCase();
        if (Object.prototype.hasOwnProperty.call(ABSOLUTE_UNITS, unit))
            return number * ABSOLUTE_UNITS[unit];
        switch (unit) {
        case 'em':
        case 'ic':
            return number * em;
        case 'ex':
        case 'ch':
            return number * em / 2;
        case 'rem':
            return number * base.root;
        case 'lh':
            return number * (base.lineHeight || Math.round(em * 1.1));
        case 'rlh':
            return number * Math.round(base.root * 1.1);
        case 'vw':
            return number * (global.innerWidth || 0) / 100;
        case 'vh':
            return number * (global.innerHeight || 0) / 100;
        case 'vmin':
        case 'vmax':
            var w = global.innerWidth || 0, h = global.innerHeight || 0;
            return number * (unit === 'vmin' ? Math.min(w, h) : Math.max(w, h)) / 100;
        }
        return NaN;
    }

    // A family name as CSS writes it back: an identifier when it is one (and no generic
    // name), else a string.
    function serializeFamily(family) {
        if (family.generic)
            return family.name;
        var name = family.name;
        if (/^-?[a-zA-Z_\u0080-\uffff][-a-zA-Z0-9_\u0080-\uffff]*$/.test(name) && name.indexOf('--') !== 0
            && GENERIC_FAMILIES.indexOf(name.toLowerCase()) < 0 && WIDE_KEYWORDS.indexOf(name.toLowerCase()) < 0)
            return name;
        return '"' + name.replace(/[\\"]/g, '\\$&').replace(/[\u0000-\u001f\u007f]/g, function (c) {
            return '\\' + c.charCodeAt(0).toString(16) + ' ';
        }) + '"';
    }

    // The family list of the font shorthand: names (quoted strings or identifiers separated by
    // spaces) separated by commas. Null when it is no list.
    function parseFamilies(text) {
        var families = [];
        var i = 0, n = text.length;
        function skipSpace() {
            while (i < n && /\s/.test(text[i]))
                ++i;
        }
        function escape() {
            // After a backslash: up to six hex digits and one space, or the character itself.
            var hex = /^[0-9a-fA-F]{1,6}/.exec(text.substring(i, i + 6));
            if (hex) {
                i += hex[0].length;
                if (i < n && /\s/.test(text[i]))
                    ++i;
                var code = parseInt(hex[0], 16);
                return code && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
            }
            return text[i++];
        }
        for (;;) {
            skipSpace();
            if (i >= n)
                return null;
            var quote = text[i];
            if (quote === '"' || quote === '\'') {
                var value = '';
                ++i;
                while (i < n && text[i] !== quote) {
                    if (text[i] === '\n')
                        return null;
                    if (text[i] === '\\') {
                        ++i;
                        if (i < n)
                            value += escape();
                    } else {
                        value += text[i++];
                    }
                }
                ++i;
                families.push({ name: value, generic: false });
            } else {
                var words = [];
                while (i < n && text[i] !== ',') {
                    var word = '';
                    while (i < n && /[-a-zA-Z0-9_\u0080-\uffff\\]/.test(text[i])) {
                        if (text[i] === '\\') {
                            ++i;
                            if (i >= n)
                                return null;
                            word += escape();
                        } else {
                            word += text[i++];
                        }
                    }
                    if (!word || /^-?\d/.test(word) || /^-$/.test(word))
                        return null;
                    words.push(word);
                    skipSpace();
                }
                if (!words.length)
                    return null;
                var lower = words[0].toLowerCase();
                if (words.length === 1 && WIDE_KEYWORDS.indexOf(lower) >= 0)
                    return null;
                if (words.length === 1 && GENERIC_FAMILIES.indexOf(lower) >= 0)
                    families.push({ name: lower, generic: true });
                else
                    families.push({ name: words.join(' '), generic: false });
            }
            skipSpace();
            if (i >= n)
                return families;
            if (text[i] !== ',')
                return null;
            ++i;
        }
    }

    function serializeFontParts(head, variant, tail) {
        return (head ? head + ' ' : '') + (variant === 'small-caps' ? 'small-caps ' : '') + tail;
    }

    // A font size as the canvas writes it: six significant digits.
    function formatPixels(size) {
        var text = size.toPrecision(6);
        return text.indexOf('e') < 0 && text.indexOf('.') >= 0 ? text.replace(/\.?0+$/, '') : text;
    }

    // The CSS font shorthand: style, variant, weight and stretch in any order, the size (with
    // an optional line height) and the family list. Null when it is not a font. `base` gives
    // what relative sizes start from.
    function parseFont(text, base) {
        base = base || { size: 10, lineHeight: 0, root: 10 };
        text = String(text).trim();
        var font = { style: 'normal', variant: 'normal', weight: 'normal', stretch: 'normal', size: 10 };
        var lower = text.toLowerCase();
        if (SYSTEM_FONTS.indexOf(lower) >= 0) {
            font.size = 16;
            font.families = [{ name: 'Arial', generic: false }];
        } else {
            var seen = {};
            var rest = text;
            var count = 0;
            var sizeText = null;
            for (;;) {
                var token = /^(\S+?)(?=\s|\/|$)\s*/.exec(rest);
                if (!token)
                    return null;
                var word = token[1].toLowerCase();
                var kind = null;
                if (word === 'normal')
                    kind = 'normal';
                else if (word === 'italic' || word === 'oblique')
                    kind = 'style';
                else if (word === 'small-caps')
                    kind = 'variant';
                else if (word === 'bold' || word === 'bolder' || word === 'lighter'
                    || (/^\d+(\.\d+)?$/.test(word) && +word >= 1 && +word <= 1000))
                    kind = 'weight';
                else if (STRETCHES.indexOf(word) >= 0)
                    kind = 'stretch';
                if (!kind) {
                    sizeText = word;
                    rest = rest.substring(token[0].length);
                    break;
                }
                if (++count > 4 || (kind !== 'normal' && seen[kind]))
                    return null;
                seen[kind] = true;
                if (kind !== 'normal')
                    font[kind] = word;
                rest = rest.substring(token[0].length);
            }
            var sizeKeyword = null;
            var scalesWithBase = false;
            if (Object.prototype.hasOwnProperty.call(FONT_SIZE_KEYWORDS, sizeText)) {
                sizeKeyword = sizeText;
                font.size = FONT_SIZE_KEYWORDS[sizeText];
            } else if (sizeText === 'smaller' || sizeText === 'larger') {
                font.relative = true;
                scalesWithBase = true;
                font.size = sizeText === 'larger' ? base.size * 1.2 : base.size / 1.2;
            } else {
                var length = LENGTH.exec(sizeText);
                if (!length)
                    return null;
                var number = parseFloat(length[1]);
                font.relative = !!length[2]
                    && !Object.prototype.hasOwnProperty.call(ABSOLUTE_UNITS, length[2].toLowerCase());
                scalesWithBase = !!length[2] && /^(%|em|ex|ch|ic)$/i.test(length[2]);
                if (length[2] === '%')
                    font.size = number * base.size / 100;
                else if (length[2])
                    font.size = lengthPixels(number, length[2], base.size, base);
                else
                    font.size = number === 0 ? 0 : NaN;
                if (!(font.size >= 0) || number < 0)
                    return null;
            }
            // The line height: normal, a number, a length or a percentage (the canvas forces
            // normal).
            var line = /^\/\s*(\S+)\s*/.exec(rest);
            if (line) {
                var height = line[1].toLowerCase();
                var heightLength = LENGTH.exec(height);
                if (height !== 'normal' && !(heightLength && (!heightLength[2] || heightLength[2] === '%'
                    || lengthPixels(1, heightLength[2], font.size, base) >= 0)))
                    return null;
                rest = rest.substring(line[0].length);
            } else if (/^\s*\//.test(rest)) {
                return null;
            }
            font.families = parseFamilies(rest);
            if (!font.families)
                return null;
            if (font.families.length === 1 && font.families[0].generic
                && font.families[0].name.toLowerCase() === 'monospace') {
                if (sizeKeyword)
                    font.size = MONOSPACE_SIZE_KEYWORDS[sizeKeyword];
                else if (scalesWithBase)
                    font.size *= MONOSPACE_SCALE;
            }
        }
        font.size = Math.min(font.size, 10000);
        if (font.weight === 'bolder')
            font.weight = '700';
        else if (font.weight === 'lighter')
            font.weight = '100';
        else if (font.weight === 'bold')
            font.weight = '700';
        font.bold = parseFloat(font.weight) >= 600;
        font.italic = font.style !== 'normal';
        // As a browser gives it back: style (oblique as italic), variant and weight (700 as
        // bold, 400 left out) when not normal, the size in pixels, the families.
        var parts = [];
        if (font.style !== 'normal')
            parts.push('italic');
        if (font.weight !== 'normal' && +font.weight !== 400)
            parts.push(+font.weight === 700 ? 'bold' : String(+font.weight));
        // The parts around the variant, which fontVariantCaps changes on its own.
        font.head = parts.join(' ');
        font.tail = formatPixels(font.size) + 'px ' + font.families.map(serializeFamily).join(', ');
        font.serialized = serializeFontParts(font.head, font.variant, font.tail);
        font.families = font.families.map(function (family) {
            return family.name;
        });
        return font;
    }

    var checkedFamilies = {};
    // Fonts of absolute sizes, by their text: games set the same few fonts again and again.
    var parsedFonts = {};
    var parsedFontCount = 0;
    property('font', function (value) {
        var text = String(value);
        var font = Object.prototype.hasOwnProperty.call(parsedFonts, text) ? parsedFonts[text] : null;
        if (!font) {
            font = parseFont(text, fontBase(this));
            if (font && !font.relative) {
                if (++parsedFontCount > 256) {
                    parsedFonts = {};
                    parsedFontCount = 1;
                }
                parsedFonts[text] = font;
            }
        }
        // A text that is no font leaves the font as it was.
        if (!font)
            return;
        var state = stateOf(this).current;
        var family = font.families.join(', ');
        var mapping = native.fontMapping;
        // A family no face was registered for may come from an @font-face rule not read yet (a
        // style sheet the game adds later is found within a second).
        var key = font.families.join(',');
        var now = Date.now();
        if (!(now - checkedFamilies[key] < 1000) && !font.families.some(function (name) {
            return mapping && Object.prototype.hasOwnProperty.call(mapping, name);
        })) {
            checkedFamilies[key] = now;
            readFontFaceRules();
        }
        var mapped = false;
        state.fontFaceFamily = undefined;
        if (mapping) {
            // The first family of the list that was registered (family names match in any case).
            for (var n = 0; n < font.families.length; ++n) {
                var name = font.families[n];
                if (!Object.prototype.hasOwnProperty.call(mapping, name))
                    name = lowerCaseFamilies[name.toLowerCase()];
                if (name !== undefined && Object.prototype.hasOwnProperty.call(mapping, name)) {
                    family = faceFileFor(name, font.stretch);
                    state.fontFaceFamily = name;
                    mapped = true;
                    break;
                }
            }
        }
        if (!mapped && font.families.some(function (name) {
            return GENERIC_FAMILIES.indexOf(name) < 0;
        }))
            waitForFaces(this);
        state.font = font.serialized;
        if (family !== state.fontFamily) {
            state.fontFamily = family;
            this.nativeSetFontPath(family);
        }
        this.nativeSetFontInfo(font.size, font.bold, font.italic);
        state.fontStretch = font.stretch;
        state.fontVariantCaps = font.variant;
        state.fontHead = font.head;
        state.fontTail = font.tail;
        // Spacing in ems follows the size.
        var spacingChanged = state.fontSize !== font.size && (state.letterSpacingEm || state.wordSpacingEm);
        state.fontSize = font.size;
        if (spacingChanged || font.variant !== 'normal' || state.textStyleSet)
            applyTextStyle(this, state);
    });

    // ---- Text style attributes ----

    // The spacings in pixels (ems of the current size), kerning, small capitals, the language
    // and the direction go to the native side together.
    function applyTextStyle(context, state) {
        state.textStyleSet = true;
        state.rightToLeft = isRightToLeft(context, state);
        state.language = state.lang === 'inherit' ? inheritedTextStyle(context).language : state.lang;
        if (typeof context.nativeSetTextStyle !== 'function')
            return;
        var em = state.fontSize;
        context.nativeSetTextStyle(state.letterSpacingPx + state.letterSpacingEm * em,
            state.wordSpacingPx + state.wordSpacingEm * em, state.fontKerning === 'none',
            state.fontVariantCaps === 'small-caps' || state.fontVariantCaps === 'all-small-caps', state.language,
            state.rightToLeft);
    }

    ['letterSpacing', 'wordSpacing'].forEach(function (name) {
        property(name, function (value) {
            var length = LENGTH.exec(String(value).trim());
            if (!length || !length[2] || length[2] === '%')
                return;
            var number = parseFloat(length[1]);
            var unit = length[2].toLowerCase();
            var em = unit === 'em' || unit === 'ic' ? number : unit === 'ex' || unit === 'ch' ? number / 2 : 0;
            var px = em ? 0 : lengthPixels(number, unit, 0, fontBase(this));
            if (!isFinite(number) || !isFinite(px))
                return;
            var state = stateOf(this).current;
            state[name] = String(number) + unit;
            state[name + 'Px'] = px;
            state[name + 'Em'] = em;
            applyTextStyle(this, state);
        });
    });

    // Enumerations: only their exact values are taken.
    function enumProperty(name, values, apply) {
        property(name, function (value) {
            value = String(value);
            if (values.indexOf(value) < 0)
                return;
            var state = stateOf(this).current;
            state[name] = value;
            // Small capitals show in the font as well.
            if (name === 'fontVariantCaps')
                state.font = serializeFontParts(state.fontHead, value, state.fontTail);
            // A family with faces of several widths draws with the one nearest the new stretch.
            if (name === 'fontStretch' && state.fontFaceFamily !== undefined) {
                var family = faceFileFor(state.fontFaceFamily, value);
                if (family !== state.fontFamily) {
                    state.fontFamily = family;
                    this.nativeSetFontPath(family);
                }
            }
            if (apply)
                applyTextStyle(this, state);
        });
    }
    enumProperty('fontKerning', ['auto', 'normal', 'none'], true);
    enumProperty('fontStretch', STRETCHES, false);
    enumProperty('fontVariantCaps', ['normal', 'small-caps', 'all-small-caps', 'petite-caps', 'all-petite-caps',
        'unicase', 'titling-caps'], true);
    enumProperty('textRendering', ['auto', 'optimizeSpeed', 'optimizeLegibility', 'geometricPrecision'], false);
    property('lang', function (value) {
        var state = stateOf(this).current;
        state.lang = String(value);
        applyTextStyle(this, state);
    });

    var framework = global.vesko = global.vesko || {};
    // Contexts whose font names families no face was registered for (yet): when one is, their
    // font is resolved again, as a browser draws with a web font once it has loaded. Held
    // weakly where the engine can.
    var waitingContexts = [];
    function waitForFaces(context) {
        var s = stateOf(context);
        if (s.waiting)
            return;
        s.waiting = true;
        waitingContexts.push(typeof global.WeakRef === 'function' ? new global.WeakRef(context) : {
            deref: function () {
                return context;
            }
        });
        // Without weak references the list keeps the latest contexts only.
        if (typeof global.WeakRef !== 'function' && waitingContexts.length > 64) {
            var dropped = waitingContexts.shift().deref();
            if (dropped)
                stateOf(dropped).waiting = false;
        }
    }
    function resolveWaitingFonts() {
        var waiting = waitingContexts;
        waitingContexts = [];
        waiting.forEach(function (reference) {
            var context = reference.deref();
            if (!context)
                return;
            var s = stateOf(context);
            s.waiting = false;
            context.font = s.current.font;
        });
    }

    // Lower-case family name -> the name it was registered under.
    var lowerCaseFamilies = {};
    framework.registerFontMapping = function (name, path) {
        if (!native.fontMapping)
            native.fontMapping = {};
        native.fontMapping[name] = path;
        lowerCaseFamilies[String(name).toLowerCase()] = name;
        resolveWaitingFonts();
        if (native.nativeRenderActive && typeof native.nrSetCustomFont === 'function')
            native.nrSetCustomFont(name, path);
    };

    // ---- Fonts a game loads: FontFace, document.fonts and @font-face rules ----

    // A face from a url() source is downloaded into the cache when it is loaded (or added to
    // document.fonts); once there, it is registered under its family name and the canvas font
    // finds it by that name. The @font-face rules of the page's <style> elements become faces
    // of document.fonts, loaded at once.
    var pendingFaces = 0;
    var readyWaiters = [];

    // The faces that loaded and failed since the set was last idle, for its events.
    var facesLoaded = [];
    var facesFailed = [];
    var fontListeners = {};

    // "loading", "loadingdone" and "loadingerror" go to the listeners and the on... handler
    // after the current script, as a browser queues them.
    function fireFontEvent(type, faces) {
        Promise.resolve().then(function () {
            var event = { type: type, fontfaces: faces, target: fonts, currentTarget: fonts };
            var listeners = (fontListeners[type] || []).slice();
            if (typeof fonts['on' + type] === 'function')
                listeners.push(fonts['on' + type]);
            listeners.forEach(function (listener) {
                try {
                    listener.call(fonts, event);
                } catch (error) {
                    wg.logError(String(error));
                }
            });
        });
    }

    function settleReady() {
        if (pendingFaces > 0)
            return;
        if (facesLoaded.length || facesFailed.length) {
            fireFontEvent('loadingdone', facesLoaded);
            if (facesFailed.length)
                fireFontEvent('loadingerror', facesFailed);
            facesLoaded = [];
            facesFailed = [];
        }
        var waiting = readyWaiters;
        readyWaiters = [];
        waiting.forEach(function (resolve) {
            resolve(fonts);
        });
    }

    function absoluteUrl(url) {
        try {
            return new global.URL(url, global.document ? global.document.baseURI : undefined).href;
        } catch (e) {
            return url;
        }
    }

    function unquoteFamily(text) {
        var family = String(text).trim();
        var quoted = /^(["'])([\s\S]*)\1$/.exec(family);
        return quoted ? quoted[2].replace(/\\([\s\S])/g, '$1') : family.replace(/\s+/g, ' ');
    }

    function FontFace(family, source, descriptors) {
        this.family = unquoteFamily(family);
        this.style = (descriptors && descriptors.style) || 'normal';
        this.weight = (descriptors && descriptors.weight) || 'normal';
        this.stretch = (descriptors && descriptors.stretch) || 'normal';
        this.display = (descriptors && descriptors.display) || 'auto';
        this.status = 'unloaded';
        var match = typeof source === 'string' ? /url\(\s*(["']?)([^"')]+)\1\s*\)/.exec(source) : null;
        this._path = match ? match[2] : null;
        var face = this;
        this.loaded = new Promise(function (resolve, reject) {
            face._resolve = resolve;
            face._reject = reject;
        });
        // Unhandled rejections of the promise nobody asked for stay quiet.
        this.loaded.catch(function () {});
        // Font data given as bytes is read at once, as browsers read it: the face is loaded, or
        // failed, when the constructor returns.
        var bytes = source instanceof ArrayBuffer ? new Uint8Array(source)
            : ArrayBuffer.isView(source) ? new Uint8Array(source.buffer, source.byteOffset, source.byteLength) : null;
        if (bytes) {
            this.status = 'loading';
            settleFace(face, fontFileOf(bytes), false, 'SyntaxError', 'Invalid font data in ArrayBuffer.');
        } else if (!this._path) {
            this.status = 'error';
            this._reject(domError('SyntaxError', "Failed to construct 'FontFace': The source provided ('"
                + String(source) + "') could not be parsed as a value list."));
        }
    }

    // The file a font face's bytes were kept in, "" when they hold no font.
    function fontFileOf(bytes) {
        return typeof native.loadFontFaceData === 'function' ? String(native.loadFontFaceData(bytes) || '') : '';
    }

    // The faces loaded per family, for the choice by width: family -> [{ file, stretch, regular }].
    var familyFaces = {};

    // A loaded face: its family is mapped to its file, a family's regular face winning over its
    // bold or italic ones (one file per family and width: weight and slant are drawn by the
    // renderer).
    function registerFace(face, file) {
        var faces = Object.prototype.hasOwnProperty.call(familyFaces, face.family) ? familyFaces[face.family]
            : (familyFaces[face.family] = []);
        var regular = (face.weight === 'normal' || String(face.weight) === '400') && face.style === 'normal';
        faces.push({ file: file, stretch: stretchRange(face.stretch), regular: regular });
        var mapping = native.fontMapping;
        if (regular || !mapping || !Object.prototype.hasOwnProperty.call(mapping, face.family))
            framework.registerFontMapping(face.family, file);
    }

    // A font-stretch descriptor as the range of widths it covers, in percent (a keyword, a
    // percentage or two of them); normal for anything else.
    function stretchRange(text) {
        var widths = String(text).trim().toLowerCase().split(/\s+/).map(function (word) {
            var at = STRETCHES.indexOf(word);
            if (at >= 0)
                return STRETCH_PERCENTS[at];
            var percent = /^(\d+\.?\d*|\.\d+)%$/.exec(word);
            return percent ? parseFloat(percent[1]) : NaN;
        });
        if (widths.length > 2 || widths.some(function (width) {
            return !isFinite(width);
        }))
            return [100, 100];
        return [Math.min(widths[0], widths[widths.length - 1]), Math.max(widths[0], widths[widths.length - 1])];
    }

    // https://drafts.csswg.org/css-fonts/#font-style-matching
    // The file of the family's face nearest the stretch: a face covering it, else for widths up
    // to normal the nearest narrower face before any wider one, and for wider widths the nearest
    // wider face first. Among faces of that width, the family's mapped file (its regular face)
    // when it is one of them, else the first one loaded.
    function faceFileFor(family, stretch) {
        var mapping = native.fontMapping || {};
        var faces = Object.prototype.hasOwnProperty.call(familyFaces, family) ? familyFaces[family] : null;
        if (!faces || !faces.length)
            return mapping[family];
        var wanted = STRETCH_PERCENTS[Math.max(0, STRETCHES.indexOf(stretch))];
        function distance(range) {
            if (range[0] <= wanted && wanted <= range[1])
                return 0;
            var narrower = range[1] < wanted;
            // Faces on the preferred side come first, nearest first; then the other side.
            var gap = narrower ? wanted - range[1] : range[0] - wanted;
            return (narrower === (wanted <= 100) ? 0 : 1000) + gap;
        }
        var best = Infinity;
        faces.forEach(function (face) {
            best = Math.min(best, distance(face.stretch));
        });
        var chosen = faces.filter(function (face) {
            return distance(face.stretch) === best;
        });
        for (var i = 0; i < chosen.length; ++i) {
            if (chosen[i].file === mapping[family])
                return mapping[family];
        }
        for (var j = chosen.length - 1; j >= 0; --j) {
            if (chosen[j].regular)
                return chosen[j].file;
        }
        return chosen[0].file;
    }

    // A face loaded from `file` (or not, for ""): registered for its family when it loaded.
    function settleFace(face, file, counted, errorName, errorMessage) {
        var ok = !!file;
        // Only faces that went through a load are named by document.fonts' events.
        if (counted)
            (ok ? facesLoaded : facesFailed).push(face);
        face.status = ok ? 'loaded' : 'error';
        if (ok)
            registerFace(face, file);
        if (ok)
            face._resolve(face);
        else
            face._reject(domError(errorName || 'NetworkError', errorMessage || 'A network error occurred.'));
        if (counted) {
            --pendingFaces;
            settleReady();
        }
    }

    FontFace.prototype.load = function () {
        var face = this;
        if (face.status !== 'unloaded')
            return face.loaded;
        face.status = 'loading';
        // data: and blob: URLs are read here and kept as a file of their own: the HTTP cache,
        // which holds the other downloads, keeps neither.
        if (/^(data|blob):/i.test(String(face._path).trim()) && typeof global.fetch === 'function') {
            if (++pendingFaces === 1)
                fireFontEvent('loading', [face]);
            global.fetch(String(face._path).trim()).then(function (response) {
                return response.ok ? response.arrayBuffer() : null;
            }).then(function (buffer) {
                settleFace(face, buffer ? fontFileOf(buffer) : '', true);
            }, function () {
                settleFace(face, '', true);
            });
            return face.loaded;
        }
        if (typeof native.loadResource !== 'function') {
            face.status = 'error';
            face._reject(domError('NetworkError', 'FontFace: fonts cannot be downloaded'));
            return face.loaded;
        }
        var url = absoluteUrl(face._path);
        var status = 200;
        if (++pendingFaces === 1)
            fireFontEvent('loading', [face]);
        function finish(ok) {
            // A file that holds no font (garbage, text, nothing) fails as a download does.
            if (ok && typeof native.loadFontFace === 'function' && !native.loadFontFace(url))
                ok = false;
            (ok ? facesLoaded : facesFailed).push(face);
            face.status = ok ? 'loaded' : 'error';
            if (ok)
                registerFace(face, url);
            if (ok) {
                face._resolve(face);
            } else {
                face._reject(domError('NetworkError', 'FontFace: ' + url + ' did not load'));
            }
            --pendingFaces;
            settleReady();
        }
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function () {
                finish(status === 200);
            },
            onError: function () {
                finish(false);
            },
            onTimeout: function () {
                finish(false);
            },
            onAbort: function () {
                finish(false);
            }
        }, 'font');
        return face.loaded;
    };
    global.FontFace = FontFace;

    var fontSet = [];
    // The texts of the <style> elements already read.
    var readStyles = [];
    // The style sheets of <link> elements already asked for.
    var readSheets = [];

    // Faces for the @font-face rules of a style sheet; their url()s are relative to `base`.
    function addFontFaceRules(text, base) {
        var rule = /@font-face\s*\{([^}]*)\}/g, found;
        while ((found = rule.exec(text))) {
            var declarations = {};
            found[1].split(';').forEach(function (declaration) {
                var colon = declaration.indexOf(':');
                if (colon > 0)
                    declarations[declaration.substring(0, colon).trim().toLowerCase()]
                        = declaration.substring(colon + 1).trim();
            });
            var source = declarations.src;
            if (!declarations['font-family'] || !source)
                continue;
            var url = /url\(\s*(["']?)([^"')]+)\1\s*\)/.exec(source);
            if (url && base) {
                try {
                    source = 'url("' + new global.URL(url[2], base).href + '")';
                } catch (e) {
                    // Not a URL: the face fails when it loads.
                }
            }
            fonts.add(new FontFace(declarations['font-family'], source, {
                style: declarations['font-style'], weight: declarations['font-weight'],
                stretch: declarations['font-stretch']
            }));
        }
    }

    // A linked style sheet is downloaded; document.fonts is not ready before its faces are.
    function readStyleSheet(url) {
        if (typeof global.XMLHttpRequest !== 'function')
            return;
        var request = new global.XMLHttpRequest();
        var settled = false;
        function done() {
            if (settled)
                return;
            settled = true;
            if (request.status === 200)
                addFontFaceRules(String(request.responseText || ''), url);
            --pendingFaces;
            settleReady();
        }
        ++pendingFaces;
        try {
            request.open('GET', url);
            request.onreadystatechange = function () {
                if (request.readyState === 4)
                    done();
            };
            request.onerror = done;
            request.ontimeout = done;
            request.timeout = 10000;
            request.send();
        } catch (e) {
            done();
        }
    }

    // Faces for the @font-face rules of <style> elements and linked style sheets not read yet.
    function readFontFaceRules() {
        var document = global.document;
        if (!document || typeof document.getElementsByTagName !== 'function')
            return;
        var styles = document.getElementsByTagName('style');
        for (var i = 0; i < styles.length; ++i) {
            var text = String(styles[i].textContent || '');
            if (text.indexOf('@font-face') < 0 || readStyles.indexOf(text) >= 0)
                continue;
            readStyles.push(text);
            addFontFaceRules(text, null);
        }
        var links = document.getElementsByTagName('link');
        for (var j = 0; j < links.length; ++j) {
            var link = links[j];
            var rel = String(link.getAttribute('rel') || '').toLowerCase().split(/\s+/);
            var href = link.getAttribute('href');
            if (rel.indexOf('stylesheet') < 0 || !href)
                continue;
            var sheet = absoluteUrl(href);
            if (readSheets.indexOf(sheet) >= 0)
                continue;
            readSheets.push(sheet);
            readStyleSheet(sheet);
        }
    }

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
            readFontFaceRules();
            fontSet.slice().forEach(function (face) {
                callback.call(thisArg, face, face, fonts);
            });
        },
        check: function () {
            readFontFaceRules();
            return pendingFaces === 0;
        },
        // The faces of the font's families, once every face on its way has loaded.
        load: function (font) {
            readFontFaceRules();
            var parsed = parseFont(String(font));
            var families = parsed ? parsed.families : [];
            return fonts.ready.then(function () {
                return fontSet.filter(function (face) {
                    return face.status === 'loaded' && families.indexOf(face.family) >= 0;
                });
            });
        },
        addEventListener: function (type, listener) {
            if (typeof listener !== 'function')
                return;
            var list = fontListeners[type] || (fontListeners[type] = []);
            if (list.indexOf(listener) < 0)
                list.push(listener);
        },
        removeEventListener: function (type, listener) {
            var list = fontListeners[type] || [];
            var at = list.indexOf(listener);
            if (at >= 0)
                list.splice(at, 1);
        },
        onloading: null,
        onloadingdone: null,
        onloadingerror: null
    };
    // Iterated like a set: values and keys are the faces, entries pairs of them.
    fonts.values = fonts.keys = function () {
        readFontFaceRules();
        return fontSet.slice()[Symbol.iterator]();
    };
    fonts.entries = function () {
        readFontFaceRules();
        return fontSet.map(function (face) {
            return [face, face];
        })[Symbol.iterator]();
    };
    fonts[Symbol.iterator] = fonts.values;
    Object.defineProperty(fonts, 'size', {
        get: function () {
            readFontFaceRules();
            return fontSet.length;
        }
    });
    Object.defineProperty(fonts, 'status', {
        get: function () {
            readFontFaceRules();
            return pendingFaces > 0 ? 'loading' : 'loaded';
        }
    });
    // Settles once no face is loading. Made when asked for: no promise exists before a game uses
    // the fonts.
    Object.defineProperty(fonts, 'ready', {
        get: function () {
            readFontFaceRules();
            return new Promise(function (resolve) {
                readyWaiters.push(resolve);
                settleReady();
            });
        }
    });
    if (global.document && !global.document.fonts)
        global.document.fonts = fonts;

    // What measureText reports, from the native numbers (see nativeMeasureText): the boxes and
    // baselines relative to the text's anchor, as its alignment and baseline place it.
    function TextMetrics(m, baseline, align) {
        var shift = 0;
        if (baseline === 'top')
            shift = m[7];
        else if (baseline === 'hanging')
            shift = m[9];
        else if (baseline === 'middle')
            shift = (m[7] - m[8]) / 2;
        else if (baseline === 'ideographic')
            shift = m[10];
        else if (baseline === 'bottom')
            shift = -m[8];
        var width = m[0];
        var left = align === 'center' ? width / 2 : align === 'right' ? width : 0;
        this.width = width;
        this.actualBoundingBoxLeft = m[1] + left;
        this.actualBoundingBoxRight = m[2] - left;
        this.actualBoundingBoxAscent = m[3] - shift;
        this.actualBoundingBoxDescent = m[4] + shift;
        this.fontBoundingBoxAscent = m[5] - shift;
        this.fontBoundingBoxDescent = m[6] + shift;
        this.emHeightAscent = m[7] - shift;
        this.emHeightDescent = m[8] + shift;
        this.alphabeticBaseline = -shift;
        this.hangingBaseline = m[9] - shift;
        this.ideographicBaseline = m[10] - shift;
    }
    global.TextMetrics = TextMetrics;

    // (The native side measures tabs, line feeds, form feeds and carriage returns as spaces.)
    proto.measureText = function (text) {
        syncInheritedText(this);
        var state = stateOf(this).current;
        return new TextMetrics(this.nativeMeasureText(String(text)), state.textBaseline, state.nativeTextAlign);
    };

    // Text takes the canvas's direction as it is when the text is drawn.
    ['fillText', 'strokeText'].forEach(function (name) {
        var draw = proto[name];
        proto[name] = function () {
            syncInheritedText(this);
            return draw.apply(this, arguments);
        };
    });

    // ---- Paths and the rest of the browser API ----

    // fill and clip take the rule: "nonzero" (the default) or "evenodd". The native ones stay
    // reachable for the GLBatch writer.
    proto._nativeFill = proto.fill;
    proto._nativeClip = proto.clip;
    // The fill rule argument: "nonzero" when left out, a TypeError when it names no rule.
    function fillRule(value) {
        if (value === undefined)
            return 'nonzero';
        value = String(value);
        if (value !== 'nonzero' && value !== 'evenodd')
            throw new TypeError('"' + value + '" is not a fill rule');
        return value;
    }
    function fillOrClip(context, a, b, evenOdd, nonZero) {
        var rule = fillRule(a instanceof global.Path2D ? b : a);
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
        return domError('IndexSizeError', message);
    }

    function finite() {
        for (var i = 0; i < arguments.length; ++i) {
            if (!isFinite(arguments[i]))
                return false;
        }
        return true;
    }

    // The angles of an arc as a browser takes them: a whole circle once the sweep in the arc's
    // direction reaches 2 pi, otherwise the end wrapped to within one turn of the start in that
    // direction. [start, end] with the start within 0..2 pi.
    var TWO_PI = 2 * Math.PI;
    function arcAngles(start, end, anticlockwise) {
        var sweep = end - start;
        if (!anticlockwise) {
            if (sweep >= TWO_PI)
                sweep = TWO_PI;
            else if (sweep < 0)
                sweep = TWO_PI - ((-sweep) % TWO_PI);
        } else if (-sweep >= TWO_PI) {
            sweep = -TWO_PI;
        } else if (sweep > 0) {
            sweep = -(TWO_PI - (sweep % TWO_PI));
        }
        start %= TWO_PI;
        if (start < 0)
            start += TWO_PI;
        return [start, start + sweep];
    }

    // Arguments that are not all finite make the call do nothing; a negative radius then throws.
    proto.arc = function (x, y, radius, start, end, anticlockwise) {
        x = +x;
        y = +y;
        radius = +radius;
        start = +start;
        end = +end;
        if (!finite(x, y, radius, start, end))
            return;
        if (radius < 0)
            throw indexSizeError('arc: the radius is negative');
        var angles = arcAngles(start, end, !!anticlockwise);
        this.nativeArc(x, y, radius, angles[0], angles[1], !!anticlockwise);
    };
    proto.arcTo = function (x1, y1, x2, y2, radius) {
        x1 = +x1;
        y1 = +y1;
        x2 = +x2;
        y2 = +y2;
        radius = +radius;
        if (!finite(x1, y1, x2, y2, radius))
            return;
        if (radius < 0)
            throw indexSizeError('arcTo: the radius is negative');
        this.nativeArcTo(x1, y1, x2, y2, radius);
    };
    proto.ellipse = function (x, y, radiusX, radiusY, rotation, start, end, anticlockwise) {
        x = +x;
        y = +y;
        radiusX = +radiusX;
        radiusY = +radiusY;
        rotation = +rotation;
        start = +start;
        end = +end;
        if (!finite(x, y, radiusX, radiusY, rotation, start, end))
            return;
        if (radiusX < 0 || radiusY < 0)
            throw indexSizeError('ellipse: a radius is negative');
        var angles = arcAngles(start, end, !!anticlockwise);
        // A unit circle's arc through the ellipse's transform; the path keeps device points.
        this.save();
        this.translate(x, y);
        this.rotate(rotation);
        this.scale(radiusX || 1e-6, radiusY || 1e-6);
        this.nativeArc(0, 0, 1, angles[0], angles[1], !!anticlockwise);
        this.restore();
    };

    // One radius of roundRect as a browser converts it: an object is a DOMPointInit, whose x and
    // y count (missing ones 0), anything else a number for both (a BigInt is a TypeError).
    function cornerRadius(value) {
        if (value === undefined || value === null || typeof value === 'object' || typeof value === 'function')
            return wg.pointInit(value);
        var r = +value;
        return { x: r, y: r };
    }

    // What roundRect draws: the rectangle and its four corner radii [top left, top right,
    // bottom right, bottom left] as {x, y}, or null when an argument is not finite. Throws a
    // RangeError for no radii, more than four or a negative one.
    function roundRectShape(x, y, w, h, radii) {
        var list;
        if (radii === undefined)
            list = [{ x: 0, y: 0 }];
        else if (radii !== null && typeof radii === 'object' && typeof radii[Symbol.iterator] === 'function')
            list = Array.from(radii, cornerRadius);
        else
            list = [cornerRadius(radii)];
        x = +x;
        y = +y;
        w = +w;
        h = +h;
        if (!finite(x, y, w, h))
            return null;
        if (list.length < 1 || list.length > 4)
            throw new RangeError('roundRect: ' + list.length + ' radii, not 1 to 4');
        for (var i = 0; i < list.length; ++i) {
            if (!finite(list[i].x, list[i].y))
                return null;
            if (list[i].x < 0 || list[i].y < 0)
                throw new RangeError('roundRect: a radius is negative');
        }
        var r;
        if (list.length === 1)
            r = [list[0], list[0], list[0], list[0]];
        else if (list.length === 2)
            r = [list[0], list[1], list[0], list[1]];
        else if (list.length === 3)
            r = [list[0], list[1], list[2], list[1]];
        else
            r = list;
        return { x: x, y: y, w: w, h: h, r: r };
    }

    // A rectangle of negative width or height is drawn from its other side, its corners
    // swapped to match and, for each flip, the other way round (as the non-zero rule sees it).
    function drawRoundRect(target, shape) {
        var x = shape.x, y = shape.y, w = shape.w, h = shape.h;
        var ul = shape.r[0], ur = shape.r[1], lr = shape.r[2], ll = shape.r[3], swap;
        var reversed = false;
        if (w < 0) {
            x += w;
            w = -w;
            swap = ul;
            ul = ur;
            ur = swap;
            swap = ll;
            ll = lr;
            lr = swap;
            reversed = !reversed;
        }
        if (h < 0) {
            y += h;
            h = -h;
            swap = ul;
            ul = ll;
            ll = swap;
            swap = ur;
            ur = lr;
            lr = swap;
            reversed = !reversed;
        }
        // Radii that do not fit are scaled down together.
        var scale = Math.min(1, w / (ul.x + ur.x), h / (ur.y + lr.y), w / (lr.x + ll.x), h / (ul.y + ll.y));
        if (!(scale >= 0))
            scale = 1;
        var radius = function (r) {
            return { x: r.x * scale, y: r.y * scale };
        };
        ul = radius(ul);
        ur = radius(ur);
        lr = radius(lr);
        ll = radius(ll);
        var half = Math.PI / 2;
        var corner = function (cx, cy, r, from, to) {
            if (r.x > 0 && r.y > 0) {
                target.ellipse(cx, cy, r.x, r.y, 0, from, to, reversed);
            } else {
                target.lineTo(cx + r.x * Math.cos(from), cy + r.y * Math.sin(from));
                target.lineTo(cx + r.x * Math.cos(to), cy + r.y * Math.sin(to));
            }
        };
        target.moveTo(x + ul.x, y);
        if (!reversed) {
            target.lineTo(x + w - ur.x, y);
            corner(x + w - ur.x, y + ur.y, ur, -half, 0);
            target.lineTo(x + w, y + h - lr.y);
            corner(x + w - lr.x, y + h - lr.y, lr, 0, half);
            target.lineTo(x + ll.x, y + h);
            corner(x + ll.x, y + h - ll.y, ll, half, Math.PI);
            target.lineTo(x, y + ul.y);
            corner(x + ul.x, y + ul.y, ul, Math.PI, Math.PI + half);
        } else {
            corner(x + ul.x, y + ul.y, ul, -half, -Math.PI);
            target.lineTo(x, y + h - ll.y);
            corner(x + ll.x, y + h - ll.y, ll, Math.PI, half);
            target.lineTo(x + w - lr.x, y + h);
            corner(x + w - lr.x, y + h - lr.y, lr, half, 0);
            target.lineTo(x + w, y + ur.y);
            corner(x + w - ur.x, y + ur.y, ur, 0, -half);
        }
        target.closePath();
        target.moveTo(shape.x, shape.y);
    }
    proto.roundRect = function (x, y, w, h, radii) {
        var shape = roundRectShape(x, y, w, h, radii);
        if (shape)
            drawRoundRect(this, shape);
    };

    // ---- Transforms ----

    proto._nativeSetTransform = proto.setTransform;
    // setTransform takes none, one (a matrix) or six arguments.
    proto.setTransform = function (a, b, c, d, e, f) {
        var count = arguments.length;
        if (count > 1 && count < 6)
            throw new TypeError('setTransform: 0, 1 or 6 arguments are taken, not ' + count);
        if (count <= 1) {
            // A DOMMatrix2DInit (nothing: the identity): a TypeError for anything else or for
            // inconsistent members.
            var m = wg.matrixFromInit(a).m;
            this._nativeSetTransform(m[0], m[1], m[4], m[5], m[12], m[13]);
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
            var args = Array.prototype.slice.call(arguments);
            // The argument errors come at once, as the context's own calls give them.
            if (name === 'roundRect') {
                var shape = roundRectShape(args[0], args[1], args[2], args[3], args[4]);
                if (shape)
                    this._calls.push('_roundRect', [shape]);
                return;
            }
            var radii = name === 'arc' ? [args[2]] : name === 'arcTo' ? [args[4]]
                : name === 'ellipse' ? [args[2], args[3]] : [];
            if (radii.length && finite.apply(null, args.slice(0, name === 'arcTo' ? 5 : name === 'arc' ? 5 : 7))
                && (radii[0] < 0 || radii[radii.length - 1] < 0))
                throw indexSizeError(name + ': a radius is negative');
            this._calls.push(name, args);
        };
    });
    Path2D.prototype.addPath = function (path, transform) {
        if (!(path instanceof Path2D))
            throw new TypeError('addPath: not a Path2D');
        // One by one: a path of a million calls is more arguments than one call takes.
        var calls = this._calls, added = path._calls, count = added.length;
        if (transform)
            calls.push('_transform', [transform]);
        for (var i = 0; i < count; ++i)
            calls.push(added[i]);
        if (transform)
            calls.push('_endTransform', []);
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
            } else if (name === '_roundRect') {
                drawRoundRect(context, args[0]);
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
    // With a path object first (which four arguments must have), or only the point and rule.
    proto.isPointInPath = function (a, b, c, d) {
        if (a instanceof Path2D || arguments.length >= 4) {
            if (!(a instanceof Path2D))
                throw new TypeError('isPointInPath: not a Path2D');
            var evenOdd = fillRule(d) === 'evenodd';
            var context = this, inside = false;
            withPath(this, a, function () {
                inside = context.nativeIsPointInPath(+b, +c, evenOdd);
            });
            return inside;
        }
        return this.nativeIsPointInPath(+a, +b, fillRule(c) === 'evenodd');
    };
    proto.isPointInStroke = function (a, b, c) {
        if (a instanceof Path2D || arguments.length >= 3) {
            if (!(a instanceof Path2D))
                throw new TypeError('isPointInStroke: not a Path2D');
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
    // The settings the context was made with (an opaque canvas still keeps its alpha channel).
    proto.getContextAttributes = function () {
        var settings = this._settings;
        return settings ? { alpha: settings.alpha, colorSpace: settings.colorSpace,
            desynchronized: settings.desynchronized, willReadFrequently: settings.willReadFrequently }
            : { alpha: true, colorSpace: 'srgb', desynchronized: false, willReadFrequently: false };
    };

    // ---- Image data ----

    // No canvas is larger than this, and no pixel read or write can be: a page that asks for
    // more gets an error at once instead of gigabytes of zeroes.
    var kMaxImageSide = 16384;
    var kMaxImagePixels = 8192 * 8192;

    var kImageSlot = typeof Symbol === 'function' ? Symbol('imageData') : '__vesko_imageData';
    var kMaxImageDataBytes = 2147483647;

    // A [EnforceRange] long argument: a TypeError for non-finite or out-of-range values,
    // fractions dropped.
    function enforceLong(value, what) {
        var n = Number(value);
        if (!isFinite(n))
            throw new TypeError(what + ' is not a finite number');
        n = n < 0 ? Math.ceil(n) : Math.floor(n);
        if (n < -2147483648 || n > 2147483647)
            throw new TypeError(what + ' is outside the range of a long');
        return n === 0 ? 0 : n;
    }

    function checkContext(self, method) {
        var Offscreen = global.OffscreenCanvasRenderingContext2D;
        if (!(self instanceof Context) && !(typeof Offscreen === 'function' && self instanceof Offscreen))
            throw new TypeError(method + ': the object is not a CanvasRenderingContext2D');
    }

    var kColorSpaces = { 'srgb': true, 'display-p3': true };
    var kPixelFormats = { 'rgba-unorm8': true, 'rgba-float16': true };

    // An ImageDataSettings dictionary: { colorSpace, pixelFormat } (colorSpace null when not
    // given, so that a source's own colour space can be kept).
    function imageDataSettings(settings) {
        if (settings === undefined || settings === null)
            return { colorSpace: null, pixelFormat: 'rgba-unorm8' };
        if (typeof settings !== 'object' && typeof settings !== 'function')
            throw new TypeError('ImageDataSettings must be an object');
        var colorSpace = settings.colorSpace === undefined ? null : String(settings.colorSpace);
        if (colorSpace !== null && !kColorSpaces[colorSpace])
            throw new TypeError("'" + colorSpace + "' is not a valid colour space");
        var pixelFormat = settings.pixelFormat === undefined ? 'rgba-unorm8' : String(settings.pixelFormat);
        if (!Object.prototype.hasOwnProperty.call(kPixelFormats, pixelFormat))
            throw new TypeError("'" + pixelFormat + "' is not a valid pixel format");
        return { colorSpace: colorSpace, pixelFormat: pixelFormat };
    }

    function hasFloat16() {
        return typeof global.Float16Array === 'function';
    }

    // An ImageData of width x height (both above zero), fresh zeroes unless `data` is given.
    function makeImageData(width, height, data, colorSpace, pixelFormat) {
        if (width * height * 4 > kMaxImageDataBytes)
            throw domError('IndexSizeError', 'ImageData: ' + width + 'x' + height + ' is out of range');
        // Pixels the page already holds are taken at any size; new ones only up to a canvas's.
        if (!data && (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels))
            throw new RangeError('ImageData: ' + width + 'x' + height + ' is too large');
        if (!data) {
            if (pixelFormat === 'rgba-float16') {
                if (!hasFloat16())
                    throw domError('NotSupportedError', 'ImageData: rgba-float16 is not supported');
                data = new global.Float16Array(4 * width * height);
            } else {
                data = new Uint8ClampedArray(4 * width * height);
            }
        }
        var image = Object.create(ImageData.prototype);
        Object.defineProperty(image, kImageSlot, {
            value: {
                width: width,
                height: height,
                data: data,
                colorSpace: colorSpace || 'srgb',
                pixelFormat: pixelFormat || 'rgba-unorm8'
            }
        });
        return image;
    }

    function isImageData(value) {
        return value !== null && typeof value === 'object' && !!value[kImageSlot];
    }

    // new ImageData(sw, sh, settings) or new ImageData(data, sw, sh, settings): the overload is
    // picked by the first argument, a pixel array or not.
    function ImageData(first, second, third, fourth) {
        if (!(this instanceof ImageData))
            throw new TypeError("Constructor ImageData requires 'new'");
        if (arguments.length < 2)
            throw new TypeError('ImageData: 2 arguments required, but only ' + arguments.length + ' present');
        var settings;
        if (first instanceof Uint8ClampedArray || (hasFloat16() && first instanceof global.Float16Array)) {
            var sw = second >>> 0;
            var sh = third === undefined ? undefined : third >>> 0;
            settings = imageDataSettings(fourth);
            var isFloat = !(first instanceof Uint8ClampedArray);
            if (isFloat !== (settings.pixelFormat === 'rgba-float16'))
                throw domError('InvalidStateError', 'ImageData: the array does not match the pixel format');
            var length = first.length;
            if (length === 0 || length % 4 !== 0)
                throw domError('InvalidStateError', 'ImageData: the array length is not a non-zero multiple of 4');
            var pixels = length / 4;
            if (sw === 0 || pixels % sw !== 0)
                throw domError('IndexSizeError', 'ImageData: the array length is not a multiple of 4 * width');
            var height = pixels / sw;
            if (sh !== undefined && sh !== height)
                throw domError('IndexSizeError', 'ImageData: the array length is not 4 * width * height');
            return makeImageData(sw, height, first, settings.colorSpace, settings.pixelFormat);
        }
        var width = first >>> 0;
        var rows = second >>> 0;
        settings = imageDataSettings(third);
        if (width === 0 || rows === 0)
            throw domError('IndexSizeError', 'ImageData: the width or height is zero');
        return makeImageData(width, rows, null, settings.colorSpace, settings.pixelFormat);
    }
    ['width', 'height', 'data', 'colorSpace', 'pixelFormat'].forEach(function (key) {
        Object.defineProperty(ImageData.prototype, key, {
            get: function () {
                if (!isImageData(this))
                    throw new TypeError('The object is not an ImageData');
                return this[kImageSlot][key];
            },
            enumerable: true,
            configurable: true
        });
    });
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(ImageData.prototype, Symbol.toStringTag, { value: 'ImageData', configurable: true });
    global.ImageData = ImageData;

    // createImageData(imagedata) or createImageData(sw, sh, settings): the absolute size, zero
    // refused.
    proto.createImageData = function (first, second, third) {
        checkContext(this, 'createImageData');
        if (arguments.length === 0)
            throw new TypeError('createImageData: 1 argument required, but only 0 present');
        if (arguments.length === 1) {
            if (!isImageData(first))
                throw new TypeError('createImageData: the argument is not an ImageData');
            var source = first[kImageSlot];
            return makeImageData(source.width, source.height, null, source.colorSpace, source.pixelFormat);
        }
        var width = enforceLong(first, 'createImageData: the width');
        var height = enforceLong(second, 'createImageData: the height');
        var settings = imageDataSettings(third);
        if (width === 0 || height === 0)
            throw domError('IndexSizeError', 'createImageData: the width or height is zero');
        return makeImageData(Math.abs(width), Math.abs(height), null, settings.colorSpace || canvasColourSpace(this),
            settings.pixelFormat);
    };

    // A negative width or height reads the rectangle that ends at x or y.
    proto.getImageData = function (x, y, width, height, settings) {
        checkContext(this, 'getImageData');
        checkNoLayers(this, 'getImageData');
        if (arguments.length < 4)
            throw new TypeError('getImageData: 4 arguments required, but only ' + arguments.length + ' present');
        if (this.canvas && this.canvas._originDirty)
            throw domError('SecurityError', 'getImageData: the canvas has been tainted by cross-origin data');
        x = enforceLong(x, 'getImageData: x');
        y = enforceLong(y, 'getImageData: y');
        width = enforceLong(width, 'getImageData: the width');
        height = enforceLong(height, 'getImageData: the height');
        var options = imageDataSettings(settings);
        if (width === 0 || height === 0)
            throw domError('IndexSizeError', 'getImageData: the width or height is zero');
        if (width < 0) {
            x += width;
            width = -width;
        }
        if (height < 0) {
            y += height;
            height = -height;
        }
        var space = canvasColourSpace(this);
        var image = makeImageData(width, height, null, options.colorSpace || space, 'rgba-unorm8');
        this.nativeGetImageData(x, y, width, height, image[kImageSlot].data);
        convertPixels(image[kImageSlot].data, space, image[kImageSlot].colorSpace);
        return image;
    };

    proto.putImageData = function (image, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
        checkContext(this, 'putImageData');
        checkNoLayers(this, 'putImageData');
        var count = arguments.length;
        if (count !== 3 && count !== 7)
            throw new TypeError('putImageData: 3 or 7 arguments are taken, not ' + count);
        if (!isImageData(image))
            throw new TypeError('putImageData: the first argument is not an ImageData');
        dx = enforceLong(dx, 'putImageData: dx');
        dy = enforceLong(dy, 'putImageData: dy');
        var slot = image[kImageSlot];
        var width = slot.width;
        var height = slot.height;
        if (count === 7) {
            dirtyX = enforceLong(dirtyX, 'putImageData: dirtyX');
            dirtyY = enforceLong(dirtyY, 'putImageData: dirtyY');
            dirtyWidth = enforceLong(dirtyWidth, 'putImageData: dirtyWidth');
            dirtyHeight = enforceLong(dirtyHeight, 'putImageData: dirtyHeight');
        } else {
            dirtyX = 0;
            dirtyY = 0;
            dirtyWidth = width;
            dirtyHeight = height;
        }
        if (slot.pixelFormat !== 'rgba-unorm8')
            return;
        var pixels = slot.data;
        var space = canvasColourSpace(this);
        if (slot.colorSpace !== space) {
            pixels = new Uint8ClampedArray(slot.data);
            convertPixels(pixels, slot.colorSpace, space);
        }
        this.nativePutImageData(pixels, width, height, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight);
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
        if (source && source._bitmapSource !== undefined)
            source = wg.bitmapSource(source, 'drawImage');
        var image = imageSourceOf(source, 'drawImage');
        // Another origin's pixels make the canvas unreadable for good.
        if ((source._tainted || source._originDirty) && this.canvas)
            this.canvas._originDirty = true;
        if (image === source && isCanvas(source)) {
            if (source._context2d && openLayers(source._context2d))
                checkNoLayers(source._context2d, 'drawImage');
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

    // ---- Argument counts ----

    // The script-side methods throw a TypeError when called with fewer arguments than they
    // require, as a browser's do (the native ones check their own).
    function requireArguments(target, name, count) {
        var method = target[name];
        if (typeof method !== 'function')
            return;
        target[name] = function () {
            if (arguments.length < count)
                throw new TypeError(name + ': ' + count + ' arguments required, but only ' + arguments.length +
                    ' present');
            return method.apply(this, arguments);
        };
    }
    var kRequiredArguments = { arc: 5, arcTo: 5, ellipse: 7, clearRect: 4, isPointInPath: 2, isPointInStroke: 2,
        measureText: 1, createPattern: 2 };
    Object.keys(kRequiredArguments).forEach(function (name) {
        requireArguments(proto, name, kRequiredArguments[name]);
    });
    requireArguments(CanvasGradient.prototype, 'addColorStop', 2);

    // ---- Script-visible class and context set-up ----

    // Called when the canvas's width or height is assigned, even the size it has: the canvas
    // is cleared and the state, save stack, clips and path go back to their defaults.
    proto._sizeAssigned = function () {
        var s = stateOf(this);
        s.current = defaultState();
        s.saved = [];
        s.overflow = 0;
        s.layers = 0;
        this.nativeReset();
        syncFilterCalls(this);
        // The font's family goes back to the default as well.
        this.nativeSetFontPath('');
    };

    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-drawfocusifneeded
    // A ring along the path (the given one or the current one, which stays) when the element
    // has the focus and is the canvas's fallback content; the ring takes the clip and the
    // transform but none of the shadow, alpha, composite or dash.
    proto.drawFocusIfNeeded = function (pathOrElement, element) {
        var path = arguments.length >= 2 ? pathOrElement : null;
        var target = arguments.length >= 2 ? element : pathOrElement;
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'drawFocusIfNeeded' on 'CanvasRenderingContext2D': 1 argument required, but only 0 present.");
        if (!target || typeof target !== 'object' || typeof target.getAttribute !== 'function')
            throw new TypeError("Failed to execute 'drawFocusIfNeeded' on 'CanvasRenderingContext2D': parameter 1 is not of type 'Element'.");
        if (path !== null && !(path instanceof Path2D))
            throw new TypeError("Failed to execute 'drawFocusIfNeeded' on 'CanvasRenderingContext2D': parameter 1 is not of type 'Path2D'.");
        var focused = wg && wg.focusedElement ? wg.focusedElement() : null;
        var canvas = this.canvas;
        if (!focused || focused !== target || !canvas)
            return;
        var inside = false;
        for (var node = target.parentNode; node && !inside; node = node.parentNode)
            inside = node === canvas;
        if (!inside)
            return;
        this.save();
        this.globalAlpha = 1;
        this.globalCompositeOperation = 'source-over';
        this.shadowColor = 'rgba(0, 0, 0, 0)';
        this.setLineDash([]);
        this.lineWidth = 2;
        this.strokeStyle = '#101010';
        if (path)
            this.stroke(path);
        else
            this.stroke();
        this.restore();
    };

    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-reset
    // What assigning the canvas's size does, with the size left as it is.
    proto.reset = function () {
        this._sizeAssigned();
    };

    // ---- Filters ----
    // https://html.spec.whatwg.org/multipage/canvas.html#filters
    // A filter, whether a CSS filter text, a CanvasFilter or a layer's filter description, is
    // turned into the flat list of numbers the native side runs (CanvasFilterOps.h).
    var FILTER_BLUR = 1, FILTER_DROP_SHADOW = 2, FILTER_COLOR_MATRIX = 3, FILTER_TRANSFER = 4,
        FILTER_TURBULENCE = 5;

    function filterError(name, message) {
        return new TypeError("Failed to read the '" + name + "' filter: " + message);
    }
    // A member read as a double is, refusing what is not finite.
    function filterNumber(value, filter, member) {
        var number = Number(value);
        if (!isFinite(number))
            throw filterError(filter, member + ' is not a finite number');
        return number;
    }
    // One number, or a pair given as a list of two.
    function filterPair(value, filter, member) {
        if (Array.isArray(value) && value.length === 2)
            return [filterNumber(value[0], filter, member), filterNumber(value[1], filter, member)];
        var number = filterNumber(value, filter, member);
        return [number, number];
    }
    function has(object, name) {
        return name in object;
    }
    function colourChannels(colour) {
        return [((colour >>> 24) & 255) / 255, ((colour >>> 16) & 255) / 255, ((colour >>> 8) & 255) / 255,
            (colour & 255) / 255];
    }
    var SYSTEM_COLOURS = { canvas: 0xffffffff, canvastext: 0xff, linktext: 0x0000eeff, graytext: 0x808080ff,
        buttonface: 0xefefefff, buttontext: 0xff, field: 0xffffffff, fieldtext: 0xff, highlight: 0x3399ffff,
        highlighttext: 0xffffffff, mark: 0xffff00ff, marktext: 0xff, visitedtext: 0x551a8bff,
        activetext: 0xff0000ff, accentcolor: 0x0075ffff, accentcolortext: 0xffffffff, selecteditem: 0x3399ffff,
        selecteditemtext: 0xffffffff, buttonborder: 0x767676ff };
    function filterColour(value, filter, member) {
        if (typeof value !== 'string')
            throw filterError(filter, member + ' is not a colour');
        var key = value.trim().toLowerCase();
        var colour = Object.prototype.hasOwnProperty.call(SYSTEM_COLOURS, key) ? SYSTEM_COLOURS[key] : tryParseColour(value);
        if (colour === null)
            throw filterError(filter, member + ' is not a colour');
        return colour;
    }
    function filterEnum(value, values, filter, member) {
        if (typeof value !== 'string' || values.indexOf(value) < 0)
            throw filterError(filter, member + ' is not one of ' + values.join(', '));
        return value;
    }

    // https://drafts.fxtf.org/filter-effects/#feColorMatrixElement
    function hueRotateMatrix(degrees) {
        var r = degrees * Math.PI / 180, c = Math.cos(r), s = Math.sin(r);
        return [0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928, 0, 0,
            0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283, 0, 0,
            0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072, 0, 0,
            0, 0, 0, 1, 0];
    }
    function saturateMatrix(s) {
        return [0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0, 0,
            0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, 0, 0,
            0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s, 0, 0,
            0, 0, 0, 1, 0];
    }
    function scaleMatrix(rgbScale, rgbOffset, alphaScale) {
        return [rgbScale, 0, 0, 0, rgbOffset, 0, rgbScale, 0, 0, rgbOffset, 0, 0, rgbScale, 0, rgbOffset,
            0, 0, 0, alphaScale, 0];
    }

    var TRANSFER_TYPES = ['identity', 'table', 'discrete', 'linear', 'gamma'];
    function transferFunction(description, filter) {
        if (description === undefined || description === null)
            return [0, 0];
        if (typeof description !== 'object')
            throw filterError(filter, 'a transfer function is not an object');
        var type = has(description, 'type') ? filterEnum(description.type, TRANSFER_TYPES, filter, 'type') : 'identity';
        function number(name, fallback) {
            return has(description, name) ? filterNumber(description[name], filter, name) : fallback;
        }
        if (type === 'table' || type === 'discrete') {
            var values = has(description, 'tableValues') ? description.tableValues : [];
            if (!values || typeof values !== 'object' || typeof values.length !== 'number')
                throw filterError(filter, 'tableValues is not a list');
            var numbers = Array.prototype.map.call(values, function (value) {
                return filterNumber(value, filter, 'tableValues');
            });
            return [type === 'table' ? 1 : 2, numbers.length].concat(numbers);
        }
        if (type === 'linear')
            return [3, 2, number('slope', 1), number('intercept', 0)];
        if (type === 'gamma')
            return [4, 3, number('amplitude', 1), number('exponent', 1), number('offset', 0)];
        return [0, 0];
    }

    // The numbers of one primitive of a filter description ({name: ..., ...}); nothing for a
    // name no filter has.
    function filterPrimitive(description) {
        if (description === null || typeof description !== 'object')
            return [];
        var name = description.name;
        function number(member, fallback) {
            return has(description, member) ? filterNumber(description[member], name, member) : fallback;
        }
        switch (name) {
        case 'gaussianBlur': {
            if (!has(description, 'stdDeviation'))
                throw filterError(name, 'stdDeviation is required');
            var deviation = filterPair(description.stdDeviation, name, 'stdDeviation');
            return [FILTER_BLUR, deviation[0], deviation[1]];
        }
        case 'dropShadow': {
            var dx = number('dx', 2), dy = number('dy', 2);
            var spread = has(description, 'stdDeviation') ? filterPair(description.stdDeviation, name, 'stdDeviation') : [2, 2];
            var colour = colourChannels(has(description, 'floodColor')
                ? filterColour(description.floodColor, name, 'floodColor') : 0xff);
            var opacity = clamp(number('floodOpacity', 1), 0, 1);
            return [FILTER_DROP_SHADOW, dx, dy, spread[0], spread[1], colour[0], colour[1], colour[2], colour[3] * opacity];
        }
        case 'colorMatrix': {
            var type = has(description, 'type')
                ? filterEnum(description.type, ['matrix', 'saturate', 'hueRotate', 'luminanceToAlpha'], name, 'type') : 'matrix';
            if (type === 'hueRotate')
                return [FILTER_COLOR_MATRIX].concat(hueRotateMatrix(number('values', 0)));
            if (type === 'saturate')
                return [FILTER_COLOR_MATRIX].concat(saturateMatrix(number('values', 1)));
            if (type === 'luminanceToAlpha')
                return [FILTER_COLOR_MATRIX, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0];
            var values = description.values;
            if (!values || typeof values !== 'object' || values.length !== 20)
                throw filterError(name, 'values is not a list of 20 numbers');
            return [FILTER_COLOR_MATRIX].concat(Array.prototype.map.call(values, function (value) {
                return filterNumber(value, name, 'values');
            }));
        }
        case 'componentTransfer':
            return [FILTER_TRANSFER].concat(transferFunction(description.funcR, name), transferFunction(description.funcG, name),
                transferFunction(description.funcB, name), transferFunction(description.funcA, name));
        case 'convolveMatrix': {
            // AD-HOC: read and checked as browsers do, but drawn without the convolution.
            var kernel = description.kernelMatrix;
            if (!Array.isArray(kernel) || !kernel.length)
                throw filterError(name, 'kernelMatrix is not a list of rows');
            var width = -1;
            kernel.forEach(function (row) {
                if (!Array.isArray(row) || (width >= 0 && row.length !== width) || (!row.length && kernel.length > 1))
                    throw filterError(name, 'kernelMatrix rows differ');
                width = row.length;
                row.forEach(function (value) {
                    filterNumber(value, name, 'kernelMatrix');
                });
            });
            return [];
        }
        case 'turbulence': {
            var frequency = has(description, 'baseFrequency') ? filterPair(description.baseFrequency, name, 'baseFrequency') : [0, 0];
            if (frequency[0] < 0 || frequency[1] < 0)
                throw filterError(name, 'baseFrequency is negative');
            var octaves = number('numOctaves', 1);
            if (octaves < 0)
                throw filterError(name, 'numOctaves is negative');
            var stitch = has(description, 'stitchTiles') ? filterEnum(description.stitchTiles, ['stitch', 'noStitch'], name, 'stitchTiles') : 'noStitch';
            var kind = has(description, 'type') ? filterEnum(description.type, ['fractalNoise', 'turbulence'], name, 'type') : 'turbulence';
            return [FILTER_TURBULENCE, frequency[0], frequency[1], Math.floor(octaves), number('seed', 0),
                stitch === 'stitch' ? 1 : 0, kind === 'fractalNoise' ? 1 : 0];
        }
        default:
            return [];
        }
    }
    // A description or a list of them.
    function filterDescriptionOps(description) {
        var list = Array.isArray(description) ? description : [description];
        var ops = [];
        list.forEach(function (item) {
            ops = ops.concat(filterPrimitive(item));
        });
        return ops;
    }

    // https://drafts.fxtf.org/filter-effects/#FilterProperty: the filter functions, or null for a
    // text that is no filter.
    var FILTER_LENGTH = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)(px|em|rem|pt|pc|in|cm|mm|q)?$/i;
    function filterLength(text, fontSize) {
        var match = FILTER_LENGTH.exec(text);
        if (!match)
            return NaN;
        var value = Number(match[1]);
        var unit = (match[2] || '').toLowerCase();
        if (!unit)
            return value === 0 ? 0 : NaN;
        if (unit === 'em')
            return value * fontSize;
        if (unit === 'rem')
            return value * 16;
        return value * ABSOLUTE_UNITS[unit];
    }
    function filterAmount(text, fallback) {
        if (text === '')
            return fallback;
        var percent = /%$/.test(text);
        var value = Number(percent ? text.slice(0, -1) : text);
        if (!/^[-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?%?$/i.test(text) || !isFinite(value) || value < 0)
            return NaN;
        return percent ? value / 100 : value;
    }
    function filterAngle(text) {
        if (text === '' || text === '0')
            return 0;
        var match = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)(deg|rad|grad|turn)$/i.exec(text);
        if (!match)
            return NaN;
        var factor = { deg: 1, rad: 180 / Math.PI, grad: 0.9, turn: 360 }[match[2].toLowerCase()];
        return Number(match[1]) * factor;
    }
    // The parts of a drop-shadow's arguments: spaces split them, except inside a colour's
    // brackets.
    function splitSpaces(text) {
        var parts = [], depth = 0, current = '';
        for (var i = 0; i < text.length; i++) {
            var ch = text.charAt(i);
            if (ch === '(')
                depth++;
            else if (ch === ')')
                depth--;
            if (/\s/.test(ch) && depth === 0) {
                if (current)
                    parts.push(current);
                current = '';
            } else {
                current += ch;
            }
        }
        if (current)
            parts.push(current);
        return parts;
    }
    function parseCssFilter(text, context) {
        text = String(text).trim();
        if (text.toLowerCase() === 'none')
            return [];
        var fontSize = context ? stateOf(context).current.fontSize || 10 : 10;
        var ops = [];
        var rest = text;
        var functionPattern = /^([a-z-]+)\(((?:[^()]|\([^()]*\))*)\)\s*/i;
        if (!rest)
            return null;
        while (rest) {
            var match = functionPattern.exec(rest);
            if (!match)
                return null;
            rest = rest.slice(match[0].length);
            var name = match[1].toLowerCase();
            var body = match[2].trim();
            var amount;
            switch (name) {
            case 'blur': {
                var radius = body === '' ? 0 : filterLength(body, fontSize);
                if (!(radius >= 0))
                    return null;
                ops.push(FILTER_BLUR, radius, radius);
                break;
            }
            case 'drop-shadow': {
                var parts = splitSpaces(body);
                var colour = null, colourAt = -1;
                var lengths = [];
                for (var i = 0; i < parts.length; i++) {
                    var length = filterLength(parts[i], fontSize);
                    if (!isNaN(length)) {
                        lengths.push(length);
                        continue;
                    }
                    // One colour, before or after the lengths.
                    if (colourAt >= 0 || (i > 0 && i < parts.length - 1))
                        return null;
                    colourAt = i;
                    colour = /^currentcolor$/i.test(parts[i]) ? (context ? currentColour(context) : 0xff) : tryParseColour(parts[i]);
                    if (colour === null)
                        return null;
                }
                if (lengths.length < 2 || lengths.length > 3 || (lengths.length === 3 && lengths[2] < 0))
                    return null;
                var c = colourChannels(colour === null ? (context ? currentColour(context) : 0xff) : colour);
                // The blur length is the shadow's standard deviation itself, unlike shadowBlur's.
                var deviation = lengths[2] || 0;
                ops.push(FILTER_DROP_SHADOW, lengths[0], lengths[1], deviation, deviation, c[0], c[1], c[2], c[3]);
                break;
            }
            case 'hue-rotate':
                amount = filterAngle(body);
                if (isNaN(amount))
                    return null;
                ops.push(FILTER_COLOR_MATRIX);
                Array.prototype.push.apply(ops, hueRotateMatrix(amount));
                break;
            case 'grayscale':
            case 'sepia':
            case 'invert':
            case 'opacity':
                amount = filterAmount(body, 1);
                if (isNaN(amount))
                    return null;
                amount = Math.min(amount, 1);
                ops.push(FILTER_COLOR_MATRIX);
                if (name === 'grayscale') {
                    var g = 1 - amount;
                    Array.prototype.push.apply(ops, [0.2126 + 0.7874 * g, 0.7152 - 0.7152 * g, 0.0722 - 0.0722 * g, 0, 0,
                        0.2126 - 0.2126 * g, 0.7152 + 0.2848 * g, 0.0722 - 0.0722 * g, 0, 0,
                        0.2126 - 0.2126 * g, 0.7152 - 0.7152 * g, 0.0722 + 0.9278 * g, 0, 0, 0, 0, 0, 1, 0]);
                } else if (name === 'sepia') {
                    var s = 1 - amount;
                    Array.prototype.push.apply(ops, [0.393 + 0.607 * s, 0.769 - 0.769 * s, 0.189 - 0.189 * s, 0, 0,
                        0.349 - 0.349 * s, 0.686 + 0.314 * s, 0.168 - 0.168 * s, 0, 0,
                        0.272 - 0.272 * s, 0.534 - 0.534 * s, 0.131 + 0.869 * s, 0, 0, 0, 0, 0, 1, 0]);
                } else if (name === 'invert') {
                    Array.prototype.push.apply(ops, scaleMatrix(1 - 2 * amount, amount, 1));
                } else {
                    Array.prototype.push.apply(ops, scaleMatrix(1, 0, amount));
                }
                break;
            case 'saturate':
            case 'brightness':
            case 'contrast':
                amount = filterAmount(body, 1);
                if (isNaN(amount))
                    return null;
                ops.push(FILTER_COLOR_MATRIX);
                if (name === 'saturate')
                    Array.prototype.push.apply(ops, saturateMatrix(amount));
                else if (name === 'brightness')
                    Array.prototype.push.apply(ops, scaleMatrix(amount, 0, 1));
                else
                    Array.prototype.push.apply(ops, scaleMatrix(amount, 0.5 - 0.5 * amount, 1));
                break;
            case 'url':
                // AD-HOC: a reference to an SVG filter element draws unfiltered.
                break;
            default:
                return null;
            }
        }
        return ops;
    }

    // https://html.spec.whatwg.org/multipage/canvas.html#canvasfilter (as browsers ship it)
    function CanvasFilter(init) {
        if (!(this instanceof CanvasFilter))
            throw new TypeError("Failed to construct 'CanvasFilter': Please use the 'new' operator.");
        Object.defineProperty(this, '_ops', {
            value: init === undefined || init === null ? [] : filterDescriptionOps(init)
        });
    }
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(CanvasFilter.prototype, Symbol.toStringTag, { configurable: true, value: 'CanvasFilter' });
    if (!global.CanvasFilter)
        global.CanvasFilter = CanvasFilter;
    wg.canvasFilterOps = function (value) {
        if (value instanceof CanvasFilter)
            return value._ops;
        if (value !== null && typeof value === 'object')
            return filterDescriptionOps(value);
        return parseCssFilter(String(value), null) || [];
    };

    // A drawing call under a filter draws into a layer of its own, which the filter runs on
    // before it is laid over the canvas with the alpha, composite, shadow and clip in force. The
    // calls are replaced on the context itself while it has a filter, so that the prototype's
    // calls cost nothing more without one.
    var FILTERED_CALLS = ['fill', 'stroke', 'fillRect', 'strokeRect', 'fillText', 'strokeText', 'drawImage'];
    function filteredCall(name) {
        return function () {
            var ops = stateOf(this).current.filterOps;
            if (!ops || !ops.length)
                return proto[name].apply(this, arguments);
            this.nativeBeginLayer(true);
            try {
                return proto[name].apply(this, arguments);
            } finally {
                this.nativeEndLayer.apply(this, ops);
            }
        };
    }
    var filteredCalls = {};
    FILTERED_CALLS.forEach(function (name) {
        filteredCalls[name] = filteredCall(name);
    });
    function syncFilterCalls(context) {
        var s = stateOf(context);
        var on = !!(s.current.filterOps && s.current.filterOps.length);
        if (on === !!s.filterCalls)
            return;
        s.filterCalls = on;
        FILTERED_CALLS.forEach(function (name) {
            if (on)
                Object.defineProperty(context, name, { value: filteredCalls[name], configurable: true, writable: true });
            else
                delete context[name];
        });
    }

    Object.defineProperty(proto, 'filter', {
        get: function () {
            var state = stateOf(this).current;
            return state.filter === undefined ? 'none' : state.filter;
        },
        set: function (value) {
            var state = stateOf(this).current;
            if (value instanceof CanvasFilter) {
                state.filter = value;
                state.filterOps = value._ops;
            } else {
                var text = String(value);
                var ops = parseCssFilter(text, this);
                if (ops === null)
                    return;
                state.filter = text;
                state.filterOps = ops;
            }
            syncFilterCalls(this);
        },
        configurable: true
    });

    // ---- Layers ----
    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-beginlayer
    // A layer is a saved state marked as one: restore cannot end it, endLayer ends nothing else.

    function openLayers(context) {
        return context && Object.prototype.hasOwnProperty.call(context, '_c2d') ? context._c2d.layers || 0 : 0;
    }
    // Whether the canvas (or OffscreenCanvas) of a page has a context with a layer open: its
    // pixels are not ready to be read.
    wg.canvasHasOpenLayers = function (canvas) {
        return !!(canvas && canvas._context2d && openLayers(canvas._context2d));
    };
    function checkNoLayers(context, method) {
        if (openLayers(context))
            throw domError('InvalidStateError', method + ': the canvas has layers that are not ended');
    }

    proto.beginLayer = function (options) {
        if (options !== undefined && options !== null && typeof options !== 'object' && typeof options !== 'function')
            throw new TypeError("Failed to execute 'beginLayer': the options are not an object");
        var ops = [];
        var filter = options ? options.filter : undefined;
        if (filter !== undefined && filter !== null) {
            if (filter instanceof CanvasFilter)
                ops = filter._ops;
            else if (typeof filter === 'object')
                ops = filterDescriptionOps(filter);
            else
                ops = parseCssFilter(String(filter), this) || [];
        }
        var s = stateOf(this);
        var saved = copyState(s.current);
        saved.layerOps = ops;
        s.saved.push(saved);
        s.layers = (s.layers || 0) + 1;
        this.nativeBeginLayer();
        var state = s.current;
        state.globalAlpha = 1;
        state.globalCompositeOperation = 'source-over';
        state.shadowColor = 'rgba(0, 0, 0, 0)';
        state.shadowColourNumber = 0;
        state.shadowColourValue = null;
        state.shadowBlur = 0;
        state.shadowOffsetX = 0;
        state.shadowOffsetY = 0;
        state.filter = 'none';
        state.filterOps = [];
        state.layerOps = undefined;
        syncFilterCalls(this);
    };

    proto.endLayer = function () {
        var s = stateOf(this);
        var top = s.saved[s.saved.length - 1];
        if (s.overflow || !top || !top.layerOps)
            throw domError('InvalidStateError', "Failed to execute 'endLayer': no layer is open at this level of the state stack");
        var family = s.current.fontFamily;
        s.saved.pop();
        s.layers--;
        var ops = top.layerOps;
        top.layerOps = undefined;
        s.current = top;
        // The layer is drawn as an image would be: its own filter first, then the context's.
        this.nativeEndLayer.apply(this, ops.concat(top.filterOps || []));
        if (top.fontFamily !== family)
            this.nativeSetFontPath(top.fontFamily);
        syncFilterCalls(this);
    };

    if (!global.CanvasRenderingContext2D)
        global.CanvasRenderingContext2D = Context;
    // The interfaces as globals (functions, as in browsers), for the instanceof checks of
    // engines, made as canvasexport.js made the element classes' at launch.
    ['CanvasRenderingContext2D', 'WebGLRenderingContext'].forEach(function (name) {
        // The WebGL part, still waiting, puts its own interface there when it runs.
        if (wg && wg.standsIn && wg.standsIn(global, name))
            return;
        if (wg && wg.exposeInterface)
            wg.exposeInterface(name);
    });

    if (wg) {
        wg.contextSetup = wg.contextSetup || {};
        var previousSetup = wg.contextSetup[0];
        wg.contextSetup[0] = function (context, canvas, bits) {
            Object.defineProperty(context, 'canvas', { value: canvas, configurable: true });
            Object.defineProperty(canvas, '_context2d', { value: context, configurable: true });
            // A canvas of right-to-left text starts its lines at the right; one of a language
            // shapes its text for it.
            syncInheritedText(context);
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    }
})(typeof window !== 'undefined' ? window : this, vesko_native);
