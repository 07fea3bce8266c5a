// The arguments of createImageBitmap (https://html.spec.whatwg.org/multipage/imagebitmap-and-animations.html#dom-createimagebitmap)
// read as browsers read them: the crop rectangle and the ImageBitmapOptions dictionary, with the
// errors they give. The page's createImageBitmap (imagebitmap.js) and a worker's
// (rt2/script/worker/worker-global.js) both read them here.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var kOrientations = ['from-image', 'flipY', 'none'];
    var kPremultiplyValues = ['default', 'none', 'premultiply'];
    var kColorSpace = ['default', 'none'];
    var kQuality = ['low', 'pixelated', 'medium', 'high'];

    // Reads createImageBitmap's arguments after the source, in the words of `scope` ("Window",
    // "WorkerGlobalScope"): { crop: [sx, sy, sw, sh] or null, settings: the options with their
    // defaults, resizeWidth and resizeHeight only when given }. Throws what the call rejects with.
    wg.readImageBitmapArguments = function (args, scope) {
        var prefix = "Failed to execute 'createImageBitmap' on '" + scope + "': ";
        function enumOption(options, name, values) {
            var value = options[name];
            if (value === undefined)
                return values[0];
            value = String(value);
            if (values.indexOf(value) === -1)
                throw new TypeError(prefix + "Failed to read the '" + name + "' property from 'ImageBitmapOptions': The "
                    + "provided value '" + value + "' is not a valid enum value of type " + name + '.');
            return value;
        }
        var crop = null;
        var options = args[1];
        if (args.length >= 5) {
            crop = [Math.trunc(+args[1]) || 0, Math.trunc(+args[2]) || 0, Math.trunc(+args[3]) || 0, Math.trunc(+args[4]) || 0];
            if (crop[2] === 0 || crop[3] === 0)
                throw new RangeError(prefix + 'The crop rect ' + (crop[2] === 0 ? 'width' : 'height') + ' is 0.');
            options = args[5];
        }
        if (options !== undefined && options !== null && typeof options !== 'object')
            throw new TypeError(prefix + "The provided value is not of type 'ImageBitmapOptions'.");
        options = options || {};
        var settings = {
            imageOrientation: enumOption(options, 'imageOrientation', kOrientations),
            premultiplyAlpha: enumOption(options, 'premultiplyAlpha', kPremultiplyValues),
            colorSpaceConversion: enumOption(options, 'colorSpaceConversion', kColorSpace),
            resizeQuality: enumOption(options, 'resizeQuality', kQuality)
        };
        ['resizeWidth', 'resizeHeight'].forEach(function (name) {
            if (options[name] !== undefined) {
                settings[name] = options[name] >>> 0;
                if (settings[name] === 0)
                    throw wg.domException('InvalidStateError', prefix + 'The resize width or height is 0.');
            }
        });
        return { crop: crop, settings: settings };
    };
})(this, vesko_native);
