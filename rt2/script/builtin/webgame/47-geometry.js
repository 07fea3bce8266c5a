// Geometry interfaces (https://drafts.fxtf.org/geometry/): DOMPointReadOnly/DOMPoint,
// DOMRectReadOnly/DOMRect and DOMMatrixReadOnly/DOMMatrix, as plain script classes. The 2D canvas
// takes and gives DOMMatrix objects (setTransform, getTransform, patterns) and DOMPointInit
// values (roundRect radii).
//
// A matrix keeps its 16 entries in m11, m12, m13, m14, m21, ... m44 order: a point (x, y, z, w)
// goes to (m11 x + m21 y + m31 z + m41 w, m12 x + m22 y + ..., ...), and a 2D matrix's a..f are
// m11, m12, m21, m22, m41, m42.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    function domError(name, message) {
        if (wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    function num(value) {
        return +value;
    }

    function defineClass(name, ctor) {
        Object.defineProperty(global, name, { value: ctor, writable: true, configurable: true });
    }

    function accessor(proto, name, get, set) {
        Object.defineProperty(proto, name, { get: get, set: set, enumerable: true, configurable: true });
    }

    function brandCheck(self, key, className) {
        if (self === null || typeof self !== 'object' || !self[key])
            throw new TypeError('The object is not a ' + className);
    }

    // ---- DOMPointReadOnly / DOMPoint ----

    var kPoint = typeof Symbol === 'function' ? Symbol('point') : '__vesko_point';

    function DOMPointReadOnly(x, y, z, w) {
        if (!(this instanceof DOMPointReadOnly))
            throw new TypeError("Constructor DOMPointReadOnly requires 'new'");
        Object.defineProperty(this, kPoint, {
            value: {
                x: x === undefined ? 0 : num(x),
                y: y === undefined ? 0 : num(y),
                z: z === undefined ? 0 : num(z),
                w: w === undefined ? 1 : num(w)
            }
        });
    }
    ['x', 'y', 'z', 'w'].forEach(function (key) {
        accessor(DOMPointReadOnly.prototype, key, function () {
            brandCheck(this, kPoint, 'DOMPointReadOnly');
            return this[kPoint][key];
        });
    });

    function pointInit(init) {
        if (init === undefined || init === null)
            init = {};
        else if (typeof init !== 'object' && typeof init !== 'function')
            throw new TypeError('A DOMPointInit must be an object');
        return {
            x: init.x === undefined ? 0 : num(init.x),
            y: init.y === undefined ? 0 : num(init.y),
            z: init.z === undefined ? 0 : num(init.z),
            w: init.w === undefined ? 1 : num(init.w)
        };
    }

    DOMPointReadOnly.fromPoint = function (other) {
        var p = pointInit(other);
        return new DOMPointReadOnly(p.x, p.y, p.z, p.w);
    };
    DOMPointReadOnly.prototype.matrixTransform = function (matrix) {
        brandCheck(this, kPoint, 'DOMPointReadOnly');
        var m = matrixFromInit(matrix);
        var p = this[kPoint];
        var r = transformPoint(m.m, p.x, p.y, p.z, p.w);
        return new DOMPoint(r[0], r[1], r[2], r[3]);
    };
    DOMPointReadOnly.prototype.toJSON = function () {
        brandCheck(this, kPoint, 'DOMPointReadOnly');
        var p = this[kPoint];
        return { x: p.x, y: p.y, z: p.z, w: p.w };
    };

    function DOMPoint(x, y, z, w) {
        if (!(this instanceof DOMPoint))
            throw new TypeError("Constructor DOMPoint requires 'new'");
        DOMPointReadOnly.call(this, x, y, z, w);
    }
    DOMPoint.prototype = Object.create(DOMPointReadOnly.prototype, {
        constructor: { value: DOMPoint, writable: true, configurable: true }
    });
    Object.setPrototypeOf(DOMPoint, DOMPointReadOnly);
    ['x', 'y', 'z', 'w'].forEach(function (key) {
        accessor(DOMPoint.prototype, key, function () {
            brandCheck(this, kPoint, 'DOMPoint');
            return this[kPoint][key];
        }, function (value) {
            brandCheck(this, kPoint, 'DOMPoint');
            this[kPoint][key] = num(value);
        });
    });
    DOMPoint.fromPoint = function (other) {
        var p = pointInit(other);
        return new DOMPoint(p.x, p.y, p.z, p.w);
    };

    // ---- DOMRectReadOnly / DOMRect ----

    var kRect = typeof Symbol === 'function' ? Symbol('rect') : '__vesko_rect';

    function DOMRectReadOnly(x, y, width, height) {
        if (!(this instanceof DOMRectReadOnly))
            throw new TypeError("Constructor DOMRectReadOnly requires 'new'");
        Object.defineProperty(this, kRect, {
            value: {
                x: x === undefined ? 0 : num(x),
                y: y === undefined ? 0 : num(y),
                width: width === undefined ? 0 : num(width),
                height: height === undefined ? 0 : num(height)
            }
        });
    }
    function nanSafeMin(a, b) {
        return a !== a || b !== b ? NaN : Math.min(a, b);
    }
    function nanSafeMax(a, b) {
        return a !== a || b !== b ? NaN : Math.max(a, b);
    }
    ['x', 'y', 'width', 'height'].forEach(function (key) {
        accessor(DOMRectReadOnly.prototype, key, function () {
            brandCheck(this, kRect, 'DOMRectReadOnly');
            return this[kRect][key];
        });
    });
    var kRectEdges = {
        top: function (r) {
            return nanSafeMin(r.y, r.y + r.height);
        },
        right: function (r) {
            return nanSafeMax(r.x, r.x + r.width);
        },
        bottom: function (r) {
            return nanSafeMax(r.y, r.y + r.height);
        },
        left: function (r) {
            return nanSafeMin(r.x, r.x + r.width);
        }
    };
    Object.keys(kRectEdges).forEach(function (key) {
        accessor(DOMRectReadOnly.prototype, key, function () {
            brandCheck(this, kRect, 'DOMRectReadOnly');
            return kRectEdges[key](this[kRect]);
        });
    });
    function rectInit(init) {
        init = init === undefined || init === null ? {} : init;
        return [init.x, init.y, init.width, init.height];
    }
    DOMRectReadOnly.fromRect = function (other) {
        var r = rectInit(other);
        return new DOMRectReadOnly(r[0], r[1], r[2], r[3]);
    };
    DOMRectReadOnly.prototype.toJSON = function () {
        brandCheck(this, kRect, 'DOMRectReadOnly');
        var out = {};
        var self = this;
        ['x', 'y', 'width', 'height', 'top', 'right', 'bottom', 'left'].forEach(function (key) {
            out[key] = self[key];
        });
        return out;
    };

    function DOMRect(x, y, width, height) {
        if (!(this instanceof DOMRect))
            throw new TypeError("Constructor DOMRect requires 'new'");
        DOMRectReadOnly.call(this, x, y, width, height);
    }
    DOMRect.prototype = Object.create(DOMRectReadOnly.prototype, {
        constructor: { value: DOMRect, writable: true, configurable: true }
    });
    Object.setPrototypeOf(DOMRect, DOMRectReadOnly);
    ['x', 'y', 'width', 'height'].forEach(function (key) {
        accessor(DOMRect.prototype, key, function () {
            brandCheck(this, kRect, 'DOMRect');
            return this[kRect][key];
        }, function (value) {
            brandCheck(this, kRect, 'DOMRect');
            this[kRect][key] = num(value);
        });
    });
    DOMRect.fromRect = function (other) {
        var r = rectInit(other);
        return new DOMRect(r[0], r[1], r[2], r[3]);
    };

    // ---- Matrix arithmetic on 16-entry arrays ----

    function identity() {
        return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    }

    // a x b, in the order the geometry interfaces post-multiply (a is the current matrix).
    function multiply(a, b) {
        var out = new Array(16);
        for (var c = 0; c < 4; c++) {
            for (var r = 0; r < 4; r++) {
                var sum = 0;
                for (var k = 0; k < 4; k++)
                    sum += a[k * 4 + r] * b[c * 4 + k];
                out[c * 4 + r] = sum;
            }
        }
        return out;
    }

    function transformPoint(m, x, y, z, w) {
        return [
            m[0] * x + m[4] * y + m[8] * z + m[12] * w,
            m[1] * x + m[5] * y + m[9] * z + m[13] * w,
            m[2] * x + m[6] * y + m[10] * z + m[14] * w,
            m[3] * x + m[7] * y + m[11] * z + m[15] * w
        ];
    }

    function translation(tx, ty, tz) {
        var m = identity();
        m[12] = tx;
        m[13] = ty;
        m[14] = tz;
        return m;
    }

    function scaling(sx, sy, sz) {
        var m = identity();
        m[0] = sx;
        m[5] = sy;
        m[10] = sz;
        return m;
    }

    function degToRad(deg) {
        return deg * Math.PI / 180;
    }

    // The rotation of `deg` degrees about the vector (x, y, z), as CSS rotate3d() gives it.
    function axisRotation(x, y, z, deg) {
        var length = Math.sqrt(x * x + y * y + z * z);
        var m = identity();
        if (length === 0)
            return m;
        x /= length;
        y /= length;
        z /= length;
        var half = degToRad(deg) / 2;
        var sc = Math.sin(half) * Math.cos(half);
        var sq = Math.sin(half) * Math.sin(half);
        m[0] = 1 - 2 * (y * y + z * z) * sq;
        m[1] = 2 * (x * y * sq + z * sc);
        m[2] = 2 * (x * z * sq - y * sc);
        m[4] = 2 * (x * y * sq - z * sc);
        m[5] = 1 - 2 * (x * x + z * z) * sq;
        m[6] = 2 * (y * z * sq + x * sc);
        m[8] = 2 * (x * z * sq + y * sc);
        m[9] = 2 * (y * z * sq - x * sc);
        m[10] = 1 - 2 * (x * x + y * y) * sq;
        return m;
    }

    // A rotation about the z axis, exact at multiples of 90 degrees.
    function zRotation(deg) {
        var m = identity();
        var turns = deg / 90;
        var cos, sin;
        if (turns === Math.floor(turns)) {
            var q = ((turns % 4) + 4) % 4;
            cos = [1, 0, -1, 0][q];
            sin = [0, 1, 0, -1][q];
        } else {
            cos = Math.cos(degToRad(deg));
            sin = Math.sin(degToRad(deg));
        }
        m[0] = cos;
        m[1] = sin;
        m[4] = -sin;
        m[5] = cos;
        return m;
    }

    function skewing(degX, degY) {
        var m = identity();
        m[4] = Math.tan(degToRad(degX));
        m[1] = Math.tan(degToRad(degY));
        return m;
    }

    function invert(m) {
        var inv = new Array(16);
        inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
            m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
        inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
            m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
        inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
            m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
        inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
        inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
            m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
        inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
            m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
        inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
            m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
        inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
        inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
            m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
        inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
            m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
        inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
        inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
        inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
            m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
        inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
            m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
        inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
        inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
        var det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
        if (det === 0 || !isFinite(det))
            return null;
        for (var i = 0; i < 16; i++)
            inv[i] /= det;
        return inv;
    }

    // 2D matrices invert exactly as 3x2 affine ones, without the rounding of the 4x4 route.
    function invert2D(m) {
        var det = m[0] * m[5] - m[1] * m[4];
        if (det === 0 || !isFinite(det))
            return null;
        var out = identity();
        out[0] = m[5] / det;
        out[1] = -m[1] / det;
        out[4] = -m[4] / det;
        out[5] = m[0] / det;
        out[12] = (m[4] * m[13] - m[5] * m[12]) / det;
        out[13] = (m[1] * m[12] - m[0] * m[13]) / det;
        return out;
    }

    // ---- Matrix initialisers ----

    var kEntryNames = ['m11', 'm12', 'm13', 'm14', 'm21', 'm22', 'm23', 'm24', 'm31', 'm32', 'm33', 'm34',
        'm41', 'm42', 'm43', 'm44'];
    var k2DAliases = { a: 'm11', b: 'm12', c: 'm21', d: 'm22', e: 'm41', f: 'm42' };
    // The entries a 2D matrix keeps at their identity values.
    var k3DOnly = { m13: 0, m14: 0, m23: 0, m24: 0, m31: 0, m32: 0, m33: 1, m34: 0, m43: 0, m44: 1 };

    function sameValueZero(a, b) {
        return a === b || a !== a && b !== b;
    }

    // Validates and fixes up a DOMMatrixInit dictionary: returns { m: entries, is2D }.
    function matrixFromInit(init) {
        if (init === undefined || init === null)
            init = {};
        else if (typeof init !== 'object' && typeof init !== 'function')
            throw new TypeError('A DOMMatrixInit must be an object');
        var values = {};
        kEntryNames.forEach(function (name) {
            if (init[name] !== undefined)
                values[name] = num(init[name]);
        });
        Object.keys(k2DAliases).forEach(function (alias) {
            if (init[alias] === undefined)
                return;
            var v = num(init[alias]);
            var entry = k2DAliases[alias];
            if (values[entry] !== undefined && !sameValueZero(values[entry], v))
                throw new TypeError('DOMMatrixInit: ' + alias + ' and ' + entry + ' differ');
            values[entry] = v;
        });
        var is2D = init.is2D === undefined ? undefined : !!init.is2D;
        var only3D = Object.keys(k3DOnly).some(function (name) {
            return values[name] !== undefined && values[name] !== k3DOnly[name];
        });
        if (is2D === true && only3D)
            throw new TypeError('DOMMatrixInit: is2D is true but the matrix is 3D');
        if (is2D === undefined)
            is2D = !only3D;
        var m = identity();
        kEntryNames.forEach(function (name, i) {
            if (values[name] !== undefined)
                m[i] = values[name];
        });
        return { m: m, is2D: is2D };
    }

    // ---- Transform lists (the string form of the constructor) ----

    function parseLength(token) {
        var match = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(px)?$/i.exec(token);
        if (!match || (!match[2] && +match[1] !== 0))
            return null;
        return +match[1];
    }

    function parseAngle(token) {
        var match = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(deg|rad|grad|turn)?$/i.exec(token);
        if (!match || (!match[2] && +match[1] !== 0))
            return null;
        var value = +match[1];
        switch ((match[2] || 'deg').toLowerCase()) {
            case 'rad':
                return value * 180 / Math.PI;
            case 'grad':
                return value * 0.9;
            case 'turn':
                return value * 360;
            default:
                return value;
        }
    }

    function parseNumber(token) {
        return /^[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i.test(token) ? +token : null;
    }

    // Parses a CSS transform list into { m, is2D }; throws a SyntaxError DOMException when the
    // text is not one.
    function parseTransformList(text) {
        var source = String(text).trim();
        if (source === '' || source.toLowerCase() === 'none')
            return { m: identity(), is2D: true };
        var m = identity();
        var is2D = true;
        var re = /\s*([a-zA-Z0-9]+)\(([^()]*)\)\s*/g;
        var at = 0;
        var match;
        var bad = function () {
            return domError('SyntaxError', "Failed to parse '" + source + "' as a transform list");
        };
        while (at < source.length) {
            re.lastIndex = at;
            match = re.exec(source);
            if (!match || match.index !== at)
                throw bad();
            at = re.lastIndex;
            var name = match[1].toLowerCase();
            var args = match[2].trim() === '' ? [] : match[2].split(',').map(function (s) {
                return s.trim();
            });
            var lengths = args.map(parseLength);
            var angles = args.map(parseAngle);
            var numbers = args.map(parseNumber);
            var all = function (list, min, max) {
                if (list.length < min || list.length > max)
                    return false;
                return list.every(function (v) {
                    return v !== null;
                });
            };
            var step;
            switch (name) {
                case 'matrix':
                    if (!all(numbers, 6, 6))
                        throw bad();
                    step = identity();
                    step[0] = numbers[0];
                    step[1] = numbers[1];
                    step[4] = numbers[2];
                    step[5] = numbers[3];
                    step[12] = numbers[4];
                    step[13] = numbers[5];
                    break;
                case 'matrix3d':
                    if (!all(numbers, 16, 16))
                        throw bad();
                    step = numbers.slice();
                    is2D = false;
                    break;
                case 'translate':
                    if (!all(lengths, 1, 2))
                        throw bad();
                    step = translation(lengths[0], lengths.length > 1 ? lengths[1] : 0, 0);
                    break;
                case 'translatex':
                case 'translatey':
                case 'translatez':
                    if (!all(lengths, 1, 1))
                        throw bad();
                    step = translation(name === 'translatex' ? lengths[0] : 0, name === 'translatey' ? lengths[0] : 0,
                        name === 'translatez' ? lengths[0] : 0);
                    if (name === 'translatez')
                        is2D = false;
                    break;
                case 'translate3d':
                    if (!all(lengths, 3, 3))
                        throw bad();
                    step = translation(lengths[0], lengths[1], lengths[2]);
                    is2D = false;
                    break;
                case 'scale':
                    if (!all(numbers, 1, 2))
                        throw bad();
                    step = scaling(numbers[0], numbers.length > 1 ? numbers[1] : numbers[0], 1);
                    break;
                case 'scalex':
                case 'scaley':
                case 'scalez':
                    if (!all(numbers, 1, 1))
                        throw bad();
                    step = scaling(name === 'scalex' ? numbers[0] : 1, name === 'scaley' ? numbers[0] : 1,
                        name === 'scalez' ? numbers[0] : 1);
                    if (name === 'scalez')
                        is2D = false;
                    break;
                case 'scale3d':
                    if (!all(numbers, 3, 3))
                        throw bad();
                    step = scaling(numbers[0], numbers[1], numbers[2]);
                    is2D = false;
                    break;
                case 'rotate':
                case 'rotatez':
                    if (!all(angles, 1, 1))
                        throw bad();
                    step = zRotation(angles[0]);
                    if (name === 'rotatez')
                        is2D = false;
                    break;
                case 'rotatex':
                case 'rotatey':
                    if (!all(angles, 1, 1))
                        throw bad();
                    step = axisRotation(name === 'rotatex' ? 1 : 0, name === 'rotatey' ? 1 : 0, 0, angles[0]);
                    is2D = false;
                    break;
                case 'rotate3d':
                    if (args.length !== 4 || !all(numbers.slice(0, 3), 3, 3) || angles[3] === null)
                        throw bad();
                    step = axisRotation(numbers[0], numbers[1], numbers[2], angles[3]);
                    is2D = false;
                    break;
                case 'skew':
                    if (!all(angles, 1, 2))
                        throw bad();
                    step = skewing(angles[0], angles.length > 1 ? angles[1] : 0);
                    break;
                case 'skewx':
                case 'skewy':
                    if (!all(angles, 1, 1))
                        throw bad();
                    step = skewing(name === 'skewx' ? angles[0] : 0, name === 'skewy' ? angles[0] : 0);
                    break;
                case 'perspective':
                    if (!all(lengths, 1, 1) || lengths[0] < 0)
                        throw bad();
                    step = identity();
                    if (lengths[0] !== 0)
                        step[11] = -1 / lengths[0];
                    is2D = false;
                    break;
                default:
                    throw bad();
            }
            m = multiply(m, step);
        }
        return { m: m, is2D: is2D };
    }

    // ---- DOMMatrixReadOnly / DOMMatrix ----

    var kMatrix = typeof Symbol === 'function' ? Symbol('matrix') : '__vesko_matrix';

    function setState(self, m, is2D) {
        Object.defineProperty(self, kMatrix, { value: { m: m, is2D: is2D } });
    }

    function stateOf(self) {
        brandCheck(self, kMatrix, 'DOMMatrixReadOnly');
        return self[kMatrix];
    }

    function initMatrix(self, init) {
        if (init === undefined) {
            setState(self, identity(), true);
            return;
        }
        if (typeof init === 'string') {
            var parsed = parseTransformList(init);
            setState(self, parsed.m, parsed.is2D);
            return;
        }
        if (init !== null && typeof init === 'object' && init[kMatrix]) {
            var other = init[kMatrix];
            setState(self, other.m.slice(), other.is2D);
            return;
        }
        var list = init !== null && typeof init === 'object' && typeof init.length === 'number'
            ? Array.prototype.slice.call(init) : null;
        if (list === null && init !== null && typeof init === 'object' && typeof Symbol === 'function' &&
            typeof init[Symbol.iterator] === 'function')
            list = Array.from(init);
        if (list === null) {
            // Anything else converts to a string, as the (DOMString or sequence) union does.
            initMatrix(self, String(init));
            return;
        }
        list = list.map(num);
        if (list.length === 6) {
            var m = identity();
            m[0] = list[0];
            m[1] = list[1];
            m[4] = list[2];
            m[5] = list[3];
            m[12] = list[4];
            m[13] = list[5];
            setState(self, m, true);
        } else if (list.length === 16) {
            setState(self, list, false);
        } else {
            throw new TypeError('DOMMatrix: a sequence of 6 or 16 numbers is expected, not ' + list.length);
        }
    }

    function DOMMatrixReadOnly(init) {
        if (!(this instanceof DOMMatrixReadOnly))
            throw new TypeError("Constructor DOMMatrixReadOnly requires 'new'");
        initMatrix(this, init);
    }

    function make(Ctor, m, is2D) {
        var out = Object.create(Ctor.prototype);
        setState(out, m, is2D);
        return out;
    }

    kEntryNames.forEach(function (name, i) {
        accessor(DOMMatrixReadOnly.prototype, name, function () {
            return stateOf(this).m[i];
        });
    });
    Object.keys(k2DAliases).forEach(function (alias) {
        var i = kEntryNames.indexOf(k2DAliases[alias]);
        accessor(DOMMatrixReadOnly.prototype, alias, function () {
            return stateOf(this).m[i];
        });
    });
    accessor(DOMMatrixReadOnly.prototype, 'is2D', function () {
        return stateOf(this).is2D;
    });
    accessor(DOMMatrixReadOnly.prototype, 'isIdentity', function () {
        var m = stateOf(this).m;
        var id = identity();
        for (var i = 0; i < 16; i++) {
            if (m[i] !== id[i])
                return false;
        }
        return true;
    });

    function fromMatrixOf(Ctor) {
        return function (other) {
            var init = matrixFromInit(other);
            return make(Ctor, init.m, init.is2D);
        };
    }

    function fromArrayOf(Ctor, ArrayType) {
        return function (array) {
            if (!(array instanceof ArrayType))
                throw new TypeError('from' + ArrayType.name + ': a ' + ArrayType.name + ' is expected');
            var out = Object.create(Ctor.prototype);
            initMatrix(out, Array.prototype.slice.call(array));
            return out;
        };
    }

    DOMMatrixReadOnly.fromMatrix = fromMatrixOf(DOMMatrixReadOnly);
    DOMMatrixReadOnly.fromFloat32Array = fromArrayOf(DOMMatrixReadOnly, Float32Array);
    DOMMatrixReadOnly.fromFloat64Array = fromArrayOf(DOMMatrixReadOnly, Float64Array);

    function isZeroOrUndefined(v) {
        return v === undefined || num(v) === 0;
    }

    // The in-place operations, shared by the read-only interface's copies and DOMMatrix's *Self.
    var ops = {
        multiply: function (s, other) {
            var o = matrixFromInit(other);
            s.m = multiply(s.m, o.m);
            s.is2D = s.is2D && o.is2D;
        },
        preMultiply: function (s, other) {
            var o = matrixFromInit(other);
            s.m = multiply(o.m, s.m);
            s.is2D = s.is2D && o.is2D;
        },
        translate: function (s, tx, ty, tz) {
            tx = tx === undefined ? 0 : num(tx);
            ty = ty === undefined ? 0 : num(ty);
            tz = tz === undefined ? 0 : num(tz);
            s.m = multiply(s.m, translation(tx, ty, tz));
            if (tz !== 0)
                s.is2D = false;
        },
        scale: function (s, sx, sy, sz, ox, oy, oz) {
            sx = sx === undefined ? 1 : num(sx);
            sy = sy === undefined ? sx : num(sy);
            sz = sz === undefined ? 1 : num(sz);
            ox = ox === undefined ? 0 : num(ox);
            oy = oy === undefined ? 0 : num(oy);
            oz = oz === undefined ? 0 : num(oz);
            var m = multiply(s.m, translation(ox, oy, oz));
            m = multiply(m, scaling(sx, sy, sz));
            s.m = multiply(m, translation(-ox, -oy, -oz));
            if (sz !== 1 || oz !== 0)
                s.is2D = false;
        },
        scale3d: function (s, scale, ox, oy, oz) {
            scale = scale === undefined ? 1 : num(scale);
            ops.scale(s, scale, scale, scale, ox, oy, oz);
        },
        rotate: function (s, rx, ry, rz) {
            rx = rx === undefined ? 0 : num(rx);
            if (ry === undefined && rz === undefined) {
                rz = rx;
                rx = 0;
                ry = 0;
            } else {
                ry = ry === undefined ? 0 : num(ry);
                rz = rz === undefined ? 0 : num(rz);
            }
            if (rx !== 0 || ry !== 0)
                s.is2D = false;
            if (rz !== 0)
                s.m = multiply(s.m, zRotation(rz));
            if (ry !== 0)
                s.m = multiply(s.m, axisRotation(0, 1, 0, ry));
            if (rx !== 0)
                s.m = multiply(s.m, axisRotation(1, 0, 0, rx));
        },
        rotateFromVector: function (s, x, y) {
            x = x === undefined ? 0 : num(x);
            y = y === undefined ? 0 : num(y);
            var deg = x === 0 && y === 0 ? 0 : Math.atan2(y, x) * 180 / Math.PI;
            s.m = multiply(s.m, zRotation(deg));
        },
        rotateAxisAngle: function (s, x, y, z, angle) {
            x = x === undefined ? 0 : num(x);
            y = y === undefined ? 0 : num(y);
            z = z === undefined ? 0 : num(z);
            angle = angle === undefined ? 0 : num(angle);
            s.m = multiply(s.m, axisRotation(x, y, z, angle));
            if (x !== 0 || y !== 0)
                s.is2D = false;
        },
        skewX: function (s, sx) {
            s.m = multiply(s.m, skewing(sx === undefined ? 0 : num(sx), 0));
        },
        skewY: function (s, sy) {
            s.m = multiply(s.m, skewing(0, sy === undefined ? 0 : num(sy)));
        },
        invert: function (s) {
            var inv = s.is2D ? invert2D(s.m) : invert(s.m);
            if (inv === null) {
                s.m = [NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN];
                s.is2D = false;
            } else {
                s.m = inv;
            }
        }
    };

    // The read-only interface's operations work on a DOMMatrix copy and return it.
    Object.keys(ops).forEach(function (name) {
        var publicName = name === 'invert' ? 'inverse' : name;
        DOMMatrixReadOnly.prototype[publicName] = function () {
            var own = stateOf(this);
            var copy = { m: own.m.slice(), is2D: own.is2D };
            var args = [copy].concat(Array.prototype.slice.call(arguments));
            ops[name].apply(null, args);
            return make(DOMMatrix, copy.m, copy.is2D);
        };
    });
    delete DOMMatrixReadOnly.prototype.preMultiply;
    DOMMatrixReadOnly.prototype.scaleNonUniform = function (sx, sy) {
        return this.scale(sx === undefined ? 1 : sx, sy === undefined ? 1 : sy, 1, 0, 0, 0);
    };
    DOMMatrixReadOnly.prototype.flipX = function () {
        var s = stateOf(this);
        return make(DOMMatrix, multiply(s.m, scaling(-1, 1, 1)), s.is2D);
    };
    DOMMatrixReadOnly.prototype.flipY = function () {
        var s = stateOf(this);
        return make(DOMMatrix, multiply(s.m, scaling(1, -1, 1)), s.is2D);
    };
    DOMMatrixReadOnly.prototype.transformPoint = function (point) {
        var s = stateOf(this);
        var p = pointInit(point);
        var r = transformPoint(s.m, p.x, p.y, p.z, p.w);
        return new DOMPoint(r[0], r[1], r[2], r[3]);
    };
    DOMMatrixReadOnly.prototype.toFloat32Array = function () {
        return new Float32Array(stateOf(this).m);
    };
    DOMMatrixReadOnly.prototype.toFloat64Array = function () {
        return new Float64Array(stateOf(this).m);
    };
    DOMMatrixReadOnly.prototype.toString = function () {
        var s = stateOf(this);
        if (!s.m.every(isFinite))
            throw domError('InvalidStateError', 'DOMMatrix: a matrix with non-finite entries has no string form');
        if (s.is2D)
            return 'matrix(' + [s.m[0], s.m[1], s.m[4], s.m[5], s.m[12], s.m[13]].join(', ') + ')';
        return 'matrix3d(' + s.m.join(', ') + ')';
    };
    DOMMatrixReadOnly.prototype.toJSON = function () {
        var self = this;
        var out = {};
        Object.keys(k2DAliases).concat(kEntryNames, ['is2D', 'isIdentity']).forEach(function (key) {
            out[key] = self[key];
        });
        return out;
    };

    function DOMMatrix(init) {
        if (!(this instanceof DOMMatrix))
            throw new TypeError("Constructor DOMMatrix requires 'new'");
        initMatrix(this, init);
    }
    DOMMatrix.prototype = Object.create(DOMMatrixReadOnly.prototype, {
        constructor: { value: DOMMatrix, writable: true, configurable: true }
    });
    Object.setPrototypeOf(DOMMatrix, DOMMatrixReadOnly);
    DOMMatrix.fromMatrix = fromMatrixOf(DOMMatrix);
    DOMMatrix.fromFloat32Array = fromArrayOf(DOMMatrix, Float32Array);
    DOMMatrix.fromFloat64Array = fromArrayOf(DOMMatrix, Float64Array);

    function mutableState(self) {
        brandCheck(self, kMatrix, 'DOMMatrix');
        if (!(self instanceof DOMMatrix))
            throw new TypeError('The object is not a DOMMatrix');
        return self[kMatrix];
    }

    kEntryNames.forEach(function (name, i) {
        accessor(DOMMatrix.prototype, name, function () {
            return stateOf(this).m[i];
        }, function (value) {
            var s = mutableState(this);
            s.m[i] = num(value);
            if (k3DOnly[name] !== undefined && s.m[i] !== k3DOnly[name])
                s.is2D = false;
        });
    });
    Object.keys(k2DAliases).forEach(function (alias) {
        var i = kEntryNames.indexOf(k2DAliases[alias]);
        accessor(DOMMatrix.prototype, alias, function () {
            return stateOf(this).m[i];
        }, function (value) {
            mutableState(this).m[i] = num(value);
        });
    });

    Object.keys(ops).forEach(function (name) {
        DOMMatrix.prototype[name + 'Self'] = function () {
            var s = mutableState(this);
            var args = [s].concat(Array.prototype.slice.call(arguments));
            ops[name].apply(null, args);
            return this;
        };
    });
    DOMMatrix.prototype.setMatrixValue = function (transformList) {
        var s = mutableState(this);
        var parsed = parseTransformList(transformList);
        s.m = parsed.m;
        s.is2D = parsed.is2D;
        return this;
    };

    wg.matrixFromInit = matrixFromInit;
    wg.pointInit = pointInit;

    defineClass('DOMPointReadOnly', DOMPointReadOnly);
    defineClass('DOMPoint', DOMPoint);
    defineClass('DOMRectReadOnly', DOMRectReadOnly);
    defineClass('DOMRect', DOMRect);
    defineClass('DOMMatrixReadOnly', DOMMatrixReadOnly);
    defineClass('DOMMatrix', DOMMatrix);
    if (global.WebKitCSSMatrix === undefined)
        defineClass('WebKitCSSMatrix', DOMMatrix);
})(this, vesko_native);
