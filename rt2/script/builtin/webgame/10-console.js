// Console: where the runtime does not intercept the console natively, the five logging functions
// also write to the native log; and vesko_native.encodeArgs, the structured form in which console
// arguments reach an on-screen console or inspector.
(function (global, native) {
    'use strict';

    var console = global.console || (global.console = {});

    function joinArgs(args, from) {
        var parts = [];
        for (var i = from; i < args.length; i++)
            parts.push(String(args[i]));
        return parts.join(' ');
    }

    if (!native.nativeConsole && !native.jsinspector) {
        var levels = { debug: 0, info: 1, log: 1, warn: 2, error: 3 };
        Object.keys(levels).forEach(function (name) {
            var previous = console[name];
            console[name] = function () {
                native.log(levels[name], joinArgs(arguments, 0));
                if (typeof previous === 'function')
                    previous.apply(console, arguments);
            };
        });
        console.assert = function (condition) {
            if (!condition)
                native.log(3, 'Assertion failed: ' + joinArgs(arguments, 1));
        };
    }

    // encodeArgs(...): {a: [encoded arguments], o: [referenced objects]}. Primitives are encoded
    // in place; an object or function becomes {r: index} into o, where each object is listed once
    // with its class name and its own enumerable members encoded the same way. At most 100
    // objects are listed; references past that are {r: -1}.
    var kMaxObjects = 100;

    native.encodeArgs = function () {
        var objects = [];
        var seen = [];

        function encode(value) {
            var type = typeof value;
            if (value === null)
                return { t: 'null' };
            if (type === 'undefined')
                return { t: 'undefined' };
            if (type === 'number' || type === 'boolean')
                return { t: type, v: isFinite(value) || type === 'boolean' ? value : String(value) };
            if (type === 'string')
                return { t: 'string', v: value };
            if (type === 'symbol' || type === 'bigint')
                return { t: type, v: String(value) };
            var index = seen.indexOf(value);
            if (index !== -1)
                return { r: index };
            if (seen.length >= kMaxObjects)
                return { r: -1 };
            index = seen.length;
            seen.push(value);
            var record = { c: className(value) };
            objects[index] = record;
            if (type === 'function') {
                record.v = 'function ' + (value.name || '') + '()';
            } else if (value instanceof Error) {
                record.v = String(value);
                record.s = value.stack ? String(value.stack) : '';
            } else {
                var members = Object.create(null);
                var keys;
                try {
                    keys = Object.keys(value);
                } catch (e) {
                    keys = [];
                }
                for (var i = 0; i < keys.length; i++) {
                    try {
                        members[keys[i]] = encode(value[keys[i]]);
                    } catch (e) {
                        members[keys[i]] = { t: 'string', v: '<unreadable>' };
                    }
                }
                record.m = members;
            }
            return { r: index };
        }

        var encoded = [];
        for (var i = 0; i < arguments.length; i++)
            encoded.push(encode(arguments[i]));
        return { a: encoded, o: objects };
    };

    function className(value) {
        if (Array.isArray(value))
            return 'Array';
        var proto = Object.getPrototypeOf(value);
        var ctor = proto && proto.constructor;
        return ctor && ctor.name ? ctor.name : 'Object';
    }
})(this, vesko_native);
