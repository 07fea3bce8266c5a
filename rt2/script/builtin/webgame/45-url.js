// URL and URLSearchParams (https://url.spec.whatwg.org/): parsing against a base, every component
// with its getter and setter, the query as live search parameters, and object URLs for Blobs.
// Host names are taken as written (lower-cased for the special schemes), without IDNA.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var kSpecialPorts = { 'ftp:': 21, 'file:': null, 'http:': 80, 'https:': 443, 'ws:': 80, 'wss:': 443 };

    function isSpecial(scheme) {
        return Object.prototype.hasOwnProperty.call(kSpecialPorts, scheme + ':');
    }

    function defaultPort(scheme) {
        var port = kSpecialPorts[scheme + ':'];
        return port === undefined ? null : port;
    }

    // ---- Percent-encoding ----

    function inC0(c) {
        return c < 0x20 || c > 0x7e;
    }
    var kSets = {
        c0: inC0,
        fragment: function (c) {
            return inC0(c) || c === 0x20 || c === 0x22 || c === 0x3c || c === 0x3e || c === 0x60;
        },
        query: function (c) {
            return inC0(c) || c === 0x20 || c === 0x22 || c === 0x23 || c === 0x3c || c === 0x3e;
        },
        specialQuery: function (c) {
            return kSets.query(c) || c === 0x27;
        },
        path: function (c) {
            return kSets.query(c) || c === 0x3f || c === 0x60 || c === 0x7b || c === 0x7d;
        },
        userinfo: function (c) {
            return kSets.path(c) || c === 0x2f || c === 0x3a || c === 0x3b || c === 0x3d || c === 0x40
                || (c >= 0x5b && c <= 0x5e) || c === 0x7c;
        },
        form: function (c) {
            // application/x-www-form-urlencoded: everything but ASCII alphanumerics and *-._
            return !((c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a)
                || c === 0x2a || c === 0x2d || c === 0x2e || c === 0x5f);
        }
    };

    function hex(byte) {
        return '%' + (byte < 16 ? '0' : '') + byte.toString(16).toUpperCase();
    }

    function utf8Of(codePoint) {
        if (codePoint < 0x80)
            return [codePoint];
        if (codePoint < 0x800)
            return [0xc0 | (codePoint >> 6), 0x80 | (codePoint & 63)];
        if (codePoint < 0x10000)
            return [0xe0 | (codePoint >> 12), 0x80 | ((codePoint >> 6) & 63), 0x80 | (codePoint & 63)];
        return [0xf0 | (codePoint >> 18), 0x80 | ((codePoint >> 12) & 63), 0x80 | ((codePoint >> 6) & 63),
            0x80 | (codePoint & 63)];
    }

    // Percent-encodes the code points of `text` in `set`; a lone surrogate becomes U+FFFD.
    function encode(text, set, spaceAsPlus) {
        var out = '';
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
                var low = text.charCodeAt(i + 1);
                if (low >= 0xdc00 && low <= 0xdfff) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i++;
                } else {
                    c = 0xfffd;
                }
            } else if (c >= 0xd800 && c <= 0xdfff) {
                c = 0xfffd;
            }
            if (spaceAsPlus && c === 0x20) {
                out += '+';
                continue;
            }
            if (!set(c)) {
                out += String.fromCharCode(c);
                continue;
            }
            utf8Of(c).forEach(function (byte) {
                out += hex(byte);
            });
        }
        return out;
    }

    // Percent-decodes `text` into bytes and reads them as UTF-8 (bad sequences become U+FFFD).
    function decode(text) {
        var bytes = [];
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c === 0x25 && /^[0-9a-fA-F]{2}$/.test(text.substr(i + 1, 2))) {
                bytes.push(parseInt(text.substr(i + 1, 2), 16));
                i += 2;
            } else {
                utf8Of(c >= 0xd800 && c <= 0xdfff ? 0xfffd : c).forEach(function (byte) {
                    bytes.push(byte);
                });
                if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
                    var low = text.charCodeAt(i + 1);
                    if (low >= 0xdc00 && low <= 0xdfff) {
                        bytes.length -= 3;
                        utf8Of(0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00)).forEach(function (byte) {
                            bytes.push(byte);
                        });
                        i++;
                    }
                }
            }
        }
        return wg.utf8Decode(bytes);
    }

    // UTF-8 bytes (an array or a Uint8Array) to a string, replacing bad sequences with U+FFFD.
    wg.utf8Decode = function (bytes) {
        var out = '';
        var chunk = [];
        function push(codePoint) {
            if (codePoint > 0xffff) {
                codePoint -= 0x10000;
                chunk.push(0xd800 + (codePoint >> 10), 0xdc00 + (codePoint & 1023));
            } else {
                chunk.push(codePoint);
            }
            if (chunk.length > 4096) {
                out += String.fromCharCode.apply(null, chunk);
                chunk = [];
            }
        }
        var i = 0;
        var n = bytes.length;
        while (i < n) {
            var b = bytes[i];
            var need = 0;
            var codePoint = 0;
            var min = 0;
            if (b < 0x80) {
                push(b);
                i++;
                continue;
            } else if (b >= 0xc2 && b <= 0xdf) {
                need = 1;
                codePoint = b & 0x1f;
                min = 0x80;
            } else if (b >= 0xe0 && b <= 0xef) {
                need = 2;
                codePoint = b & 0x0f;
                min = 0x800;
            } else if (b >= 0xf0 && b <= 0xf4) {
                need = 3;
                codePoint = b & 0x07;
                min = 0x10000;
            } else {
                push(0xfffd);
                i++;
                continue;
            }
            var j = 1;
            for (; j <= need && i + j < n; j++) {
                var next = bytes[i + j];
                if ((next & 0xc0) !== 0x80)
                    break;
                codePoint = (codePoint << 6) | (next & 0x3f);
            }
            if (j <= need || codePoint < min || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
                push(0xfffd);
                i += Math.max(1, j - 1 > 0 ? j : 1);
                continue;
            }
            push(codePoint);
            i += need + 1;
        }
        return out + String.fromCharCode.apply(null, chunk);
    };

    // ---- Parsing ----

    function failure(input) {
        return new TypeError("Failed to construct 'URL': Invalid URL" + (input !== undefined ? " '" + input + "'" : ''));
    }

    // https://url.spec.whatwg.org/#concept-host-parser: an IPv6 address in brackets (made
    // canonical), an opaque host of a scheme that is not special, or a domain mapped by IDNA
    // (UTS #46, through ICU) to its ASCII form, or an IPv4 address; null when it is not a valid
    // host.
    function parseHost(text, special) {
        if (text.charAt(0) === '[') {
            if (text.charAt(text.length - 1) !== ']')
                return null;
            var address = canonicalIPv6(text.substring(1, text.length - 1));
            return address === null ? null : '[' + address + ']';
        }
        if (!special) {
            if (/[\u0000\t\n\r #\/:<>?@\[\\\]^|]/.test(text))
                return null;
            return encode(text, kSets.c0);
        }
        var ascii = domainToASCII(decode(text));
        // AD-HOC: percent escapes that the mapping made (full-width "\uFF05\uFF14\uFF11" becomes "%41") are
        // decoded and mapped once more, as Chromium does.
        if (ascii !== null && /%[0-9a-fA-F]{2}/.test(ascii))
            ascii = domainToASCII(decode(ascii));
        if (ascii === null || ascii === '' || /[\u0000-\u0020#%\/:<>?@\[\\\]^|\u007f]/.test(ascii))
            return null;
        if (endsInANumber(ascii))
            return parseIPv4(ascii);
        return ascii;
    }

    // https://url.spec.whatwg.org/#concept-domain-to-ascii; null on failure. AD-HOC: an ASCII
    // domain only needs lower case, its Punycode labels unchecked, as in Chromium.
    function domainToASCII(domain) {
        if (!/[^\u0000-\u007f]/.test(domain))
            return domain.toLowerCase();
        if (typeof native.domainToASCII === 'function')
            return native.domainToASCII(domain);
        // AD-HOC: without the runtime's IDNA (a bare script engine), labels are lower-cased and
        // encoded as they are, with ICU's limit of 1000 code points a label.
        var labels = domain.replace(/[\u3002\uff0e\uff61]/g, '.').toLowerCase().split('.');
        for (var i = 0; i < labels.length; i++) {
            if (!/[^\u0000-\u007f]/.test(labels[i]))
                continue;
            if (Array.from(labels[i]).length > 1000)
                return null;
            labels[i] = 'xn--' + punycode(labels[i]);
        }
        return labels.join('.');
    }

    // https://url.spec.whatwg.org/#concept-ipv6-parser and its serializer; null on failure.
    function canonicalIPv6(text) {
        if (typeof native.canonicalIPv6 === 'function')
            return native.canonicalIPv6(text);
        // AD-HOC: a bare script engine checks the characters only.
        return /^[0-9a-fA-F:.]+$/.test(text) ? text.toLowerCase() : null;
    }

    // https://url.spec.whatwg.org/#ends-in-a-number-checker
    function endsInANumber(name) {
        var parts = name.split('.');
        if (parts[parts.length - 1] === '') {
            if (parts.length === 1)
                return false;
            parts.pop();
        }
        var last = parts[parts.length - 1];
        return /^[0-9]+$/.test(last) || /^0[xX][0-9a-fA-F]*$/.test(last);
    }

    // https://url.spec.whatwg.org/#concept-ipv4-parser: the address in dotted decimal, or null.
    function parseIPv4(name) {
        var parts = name.split('.');
        if (parts[parts.length - 1] === '' && parts.length > 1)
            parts.pop();
        if (parts.length > 4)
            return null;
        var numbers = [];
        for (var i = 0; i < parts.length; i++) {
            var part = parts[i];
            var value;
            if (/^0[xX][0-9a-fA-F]*$/.test(part))
                value = part.length === 2 ? 0 : parseInt(part.substring(2), 16);
            else if (/^0[0-7]+$/.test(part))
                value = parseInt(part.substring(1), 8);
            else if (/^[0-9]+$/.test(part) && !/^0[0-9]/.test(part))
                value = parseInt(part, 10);
            else
                return null;
            numbers.push(value);
        }
        for (var j = 0; j < numbers.length - 1; j++) {
            if (numbers[j] > 255)
                return null;
        }
        if (numbers[numbers.length - 1] >= Math.pow(256, 5 - numbers.length))
            return null;
        var address = numbers[numbers.length - 1];
        for (var k = 0; k < numbers.length - 1; k++)
            address += numbers[k] * Math.pow(256, 3 - k);
        var out = [];
        for (var b = 3; b >= 0; b--)
            out.push(Math.floor(address / Math.pow(256, b)) % 256);
        return out.join('.');
    }

    // https://www.rfc-editor.org/rfc/rfc3492#section-6.3
    function punycode(label) {
        var codePoints = Array.from(label).map(function (c) {
            return c.codePointAt(0);
        });
        var base = 36;
        var tMin = 1;
        var tMax = 26;
        function digit(d) {
            return String.fromCharCode(d < 26 ? 97 + d : 22 + d);
        }
        function adapt(delta, count, first) {
            delta = first ? Math.floor(delta / 700) : delta >> 1;
            delta += Math.floor(delta / count);
            var k = 0;
            while (delta > ((base - tMin) * tMax) >> 1) {
                delta = Math.floor(delta / (base - tMin));
                k += base;
            }
            return k + Math.floor(((base - tMin + 1) * delta) / (delta + 38));
        }
        var output = codePoints.filter(function (c) {
            return c < 0x80;
        }).map(function (c) {
            return String.fromCharCode(c);
        }).join('');
        var basicCount = output.length;
        var handled = basicCount;
        if (basicCount)
            output += '-';
        var n = 128;
        var delta = 0;
        var bias = 72;
        while (handled < codePoints.length) {
            var m = Infinity;
            codePoints.forEach(function (c) {
                if (c >= n && c < m)
                    m = c;
            });
            delta += (m - n) * (handled + 1);
            n = m;
            for (var i = 0; i < codePoints.length; i++) {
                var c = codePoints[i];
                if (c < n)
                    delta++;
                if (c !== n)
                    continue;
                var q = delta;
                for (var k = base; ; k += base) {
                    var t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                    if (q < t)
                        break;
                    output += digit(t + ((q - t) % (base - t)));
                    q = Math.floor((q - t) / (base - t));
                }
                output += digit(q);
                bias = adapt(delta, handled + 1, handled === basicCount);
                delta = 0;
                handled++;
            }
            delta++;
            n++;
        }
        return output;
    }

    function parsePath(url, text) {
        var special = isSpecial(url.scheme);
        var segments = text.split(special ? /[\/\\]/ : /\//);
        var path = url.path;
        for (var i = 0; i < segments.length; i++) {
            var segment = segments[i];
            var last = i === segments.length - 1;
            var lower = segment.toLowerCase();
            if (lower === '..' || lower === '.%2e' || lower === '%2e.' || lower === '%2e%2e') {
                if (path.length)
                    path.pop();
                if (last)
                    path.push('');
            } else if (lower === '.' || lower === '%2e') {
                if (last)
                    path.push('');
            } else {
                path.push(encode(segment, kSets.path));
            }
        }
    }

    // Splits off "?query" and "#fragment" from the rest of `text` into `url`.
    function splitTail(url, text) {
        var hashAt = text.indexOf('#');
        if (hashAt !== -1) {
            url.fragment = encode(text.substring(hashAt + 1), kSets.fragment);
            text = text.substring(0, hashAt);
        }
        var queryAt = text.indexOf('?');
        if (queryAt !== -1) {
            url.query = encode(text.substring(queryAt + 1), isSpecial(url.scheme) ? kSets.specialQuery : kSets.query);
            text = text.substring(0, queryAt);
        }
        return text;
    }

    // Reads "userinfo@host:port" and the path after it from `text` (the part after "//").
    function parseAuthority(url, text, input) {
        var special = isSpecial(url.scheme);
        var end = text.search(special ? /[\/\\?#]/ : /[\/?#]/);
        var authority = end === -1 ? text : text.substring(0, end);
        var rest = end === -1 ? '' : text.substring(end);
        var at = authority.lastIndexOf('@');
        if (at !== -1) {
            var userinfo = authority.substring(0, at);
            authority = authority.substring(at + 1);
            var colon = userinfo.indexOf(':');
            url.username = encode(colon === -1 ? userinfo : userinfo.substring(0, colon), kSets.userinfo);
            url.password = colon === -1 ? '' : encode(userinfo.substring(colon + 1), kSets.userinfo);
        }
        var portAt = authority.lastIndexOf(':');
        var hostText = authority;
        if (portAt !== -1 && authority.indexOf(']', portAt) === -1) {
            hostText = authority.substring(0, portAt);
            var portText = authority.substring(portAt + 1);
            if (portText !== '') {
                if (!/^[0-9]+$/.test(portText) || Number(portText) > 65535)
                    throw failure(input);
                url.port = Number(portText) === defaultPort(url.scheme) ? null : Number(portText);
            }
        }
        if (url.scheme === 'file') {
            url.host = hostText === '' || hostText.toLowerCase() === 'localhost' ? '' : parseHost(hostText, true);
        } else if (hostText === '') {
            if (special || at !== -1 || url.port !== null)
                throw failure(input);
            url.host = '';
        } else {
            url.host = parseHost(hostText, special);
        }
        if (url.host === null)
            throw failure(input);
        rest = splitTail(url, rest);
        if (rest !== '' || special)
            parsePath(url, rest.replace(/^[\/\\]/, special ? '' : '').replace(/^\//, ''));
        return url;
    }

    function emptyRecord(scheme) {
        return {
            scheme: scheme, username: '', password: '', host: null, port: null, path: [], opaque: null,
            query: null, fragment: null
        };
    }

    function copyRecord(record) {
        var copy = {};
        for (var key in record)
            copy[key] = record[key];
        copy.path = record.path.slice();
        return copy;
    }

    // The URL record of `input` against the record `base` (or null); throws a TypeError when it
    // is not a valid URL.
    function parseRecord(input, base) {
        var text = String(input).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
        var schemeMatch = /^([a-zA-Z][a-zA-Z0-9+\-.]*):/.exec(text);
        var url;
        if (schemeMatch) {
            var scheme = schemeMatch[1].toLowerCase();
            var rest = text.substring(schemeMatch[0].length);
            url = emptyRecord(scheme);
            if (isSpecial(scheme)) {
                // "http:x" and "http:/x" are relative to an http base; "http://x" is not.
                if (scheme !== 'file' && base && base.scheme === scheme && rest.substring(0, 2) !== '//')
                    return relative(base, rest, input);
                if (scheme === 'file') {
                    if (/^[\/\\]{2}/.test(rest))
                        return parseAuthority(url, rest.substring(2), input);
                    if (base && base.scheme === 'file' && !/^[\/\\]/.test(rest))
                        return relative(base, rest, input);
                    url.host = '';
                    rest = splitTail(url, rest);
                    parsePath(url, rest.replace(/^[\/\\]/, ''));
                    return url;
                }
                return parseAuthority(url, rest.replace(/^[\/\\]+/, ''), input);
            }
            if (rest.substring(0, 2) === '//')
                return parseAuthority(url, rest.substring(2), input);
            if (rest.charAt(0) === '/') {
                rest = splitTail(url, rest);
                parsePath(url, rest.substring(1));
                return url;
            }
            rest = splitTail(url, rest);
            url.opaque = encode(rest, kSets.c0);
            return url;
        }
        if (!base)
            throw failure(input);
        if (base.opaque !== null) {
            if (text.charAt(0) !== '#')
                throw failure(input);
            url = copyRecord(base);
            url.fragment = encode(text.substring(1), kSets.fragment);
            return url;
        }
        return relative(base, text, input);
    }

    function relative(base, text, input) {
        var special = isSpecial(base.scheme);
        var url = emptyRecord(base.scheme);
        var slash = special ? /^[\/\\]/ : /^\//;
        if (slash.test(text) && slash.test(text.substring(1)))
            return parseAuthority(url, text.substring(2), input);
        url.username = base.username;
        url.password = base.password;
        url.host = base.host;
        url.port = base.port;
        if (slash.test(text)) {
            text = splitTail(url, text);
            parsePath(url, text.substring(1));
            return url;
        }
        url.path = base.path.slice();
        if (text === '' || text.charAt(0) === '?' || text.charAt(0) === '#') {
            url.query = base.query;
            if (text.charAt(0) === '?')
                url.query = null;
            text = splitTail(url, text);
            return url;
        }
        if (url.path.length)
            url.path.pop();
        text = splitTail(url, text);
        parsePath(url, text);
        return url;
    }

    function serializePath(record) {
        if (record.opaque !== null)
            return record.opaque;
        return record.path.length ? '/' + record.path.join('/') : '';
    }

    function serializeHost(record) {
        return record.host + (record.port !== null ? ':' + record.port : '');
    }

    function serialize(record, withoutFragment) {
        var out = record.scheme + ':';
        if (record.host !== null) {
            out += '//';
            if (record.username !== '' || record.password !== '')
                out += record.username + (record.password !== '' ? ':' + record.password : '') + '@';
            out += serializeHost(record);
        } else if (record.opaque === null && record.path.length > 1 && record.path[0] === '') {
            out += '/.';
        }
        out += serializePath(record);
        if (record.query !== null)
            out += '?' + record.query;
        if (!withoutFragment && record.fragment !== null)
            out += '#' + record.fragment;
        return out;
    }

    function originOf(record) {
        if (record.scheme === 'blob') {
            try {
                var inner = parseRecord(serializePath(record), null);
                if (inner.scheme === 'http' || inner.scheme === 'https')
                    return originOf(inner);
            } catch (e) {
                // An opaque origin.
            }
            return 'null';
        }
        if (isSpecial(record.scheme) && record.scheme !== 'file')
            return record.scheme + '://' + serializeHost(record);
        return 'null';
    }

    // ---- URLSearchParams ----

    function parseQuery(text) {
        var list = [];
        String(text).split('&').forEach(function (pair) {
            if (pair === '')
                return;
            var eq = pair.indexOf('=');
            var name = eq === -1 ? pair : pair.substring(0, eq);
            var value = eq === -1 ? '' : pair.substring(eq + 1);
            list.push([decode(name.replace(/\+/g, ' ')), decode(value.replace(/\+/g, ' '))]);
        });
        return list;
    }

    function serializeQuery(list) {
        return list.map(function (pair) {
            return encode(pair[0], kSets.form, true) + '=' + encode(pair[1], kSets.form, true);
        }).join('&');
    }

    function URLSearchParams(init) {
        var list = [];
        if (init instanceof URLSearchParams) {
            list = init._list.map(function (pair) {
                return pair.slice();
            });
        } else if (init !== null && typeof init === 'object') {
            var iterator = typeof Symbol === 'function' ? init[Symbol.iterator] : undefined;
            if (typeof iterator === 'function') {
                Array.from(init).forEach(function (pair) {
                    var items = Array.from(pair);
                    if (items.length !== 2)
                        throw new TypeError("Failed to construct 'URLSearchParams': Each query pair must be a name/value tuple");
                    list.push([String(items[0]), String(items[1])]);
                });
            } else {
                Object.keys(init).forEach(function (key) {
                    list.push([key, String(init[key])]);
                });
            }
        } else if (init !== undefined && init !== null) {
            var text = String(init);
            list = parseQuery(text.charAt(0) === '?' ? text.substring(1) : text);
        }
        Object.defineProperty(this, '_list', { value: list, writable: true });
        Object.defineProperty(this, '_url', { value: null, writable: true });
    }

    // The URL whose query these parameters are follows every change.
    function update(params) {
        var url = params._url;
        if (!url)
            return;
        var text = serializeQuery(params._list);
        url._record.query = text === '' ? null : text;
    }

    var paramsProto = URLSearchParams.prototype;
    paramsProto.append = function (name, value) {
        this._list.push([String(name), String(value)]);
        update(this);
    };
    paramsProto['delete'] = function (name, value) {
        name = String(name);
        var checkValue = arguments.length > 1 && value !== undefined;
        this._list = this._list.filter(function (pair) {
            return pair[0] !== name || (checkValue && pair[1] !== String(value));
        });
        update(this);
    };
    paramsProto.get = function (name) {
        name = String(name);
        for (var i = 0; i < this._list.length; i++) {
            if (this._list[i][0] === name)
                return this._list[i][1];
        }
        return null;
    };
    paramsProto.getAll = function (name) {
        name = String(name);
        return this._list.filter(function (pair) {
            return pair[0] === name;
        }).map(function (pair) {
            return pair[1];
        });
    };
    paramsProto.has = function (name, value) {
        name = String(name);
        var checkValue = arguments.length > 1 && value !== undefined;
        return this._list.some(function (pair) {
            return pair[0] === name && (!checkValue || pair[1] === String(value));
        });
    };
    paramsProto.set = function (name, value) {
        name = String(name);
        value = String(value);
        var found = false;
        this._list = this._list.filter(function (pair) {
            if (pair[0] !== name)
                return true;
            if (found)
                return false;
            found = true;
            pair[1] = value;
            return true;
        });
        if (!found)
            this._list.push([name, value]);
        update(this);
    };
    paramsProto.sort = function () {
        // A stable sort by code units of the names.
        this._list = this._list.map(function (pair, index) {
            return [pair, index];
        }).sort(function (a, b) {
            if (a[0][0] < b[0][0])
                return -1;
            if (a[0][0] > b[0][0])
                return 1;
            return a[1] - b[1];
        }).map(function (entry) {
            return entry[0];
        });
        update(this);
    };
    paramsProto.forEach = function (callback, thisArg) {
        for (var i = 0; i < this._list.length; i++)
            callback.call(thisArg, this._list[i][1], this._list[i][0], this);
    };
    paramsProto.toString = function () {
        return serializeQuery(this._list);
    };
    Object.defineProperty(paramsProto, 'size', {
        get: function () {
            return this._list.length;
        }
    });
    function listIterator(list, pick) {
        var index = 0;
        var iterator = {
            next: function () {
                if (index >= list.length)
                    return { value: undefined, done: true };
                return { value: pick(list[index++]), done: false };
            }
        };
        if (typeof Symbol === 'function' && Symbol.iterator) {
            iterator[Symbol.iterator] = function () {
                return iterator;
            };
        }
        return iterator;
    }
    paramsProto.entries = function () {
        return listIterator(this._list.slice(), function (pair) {
            return [pair[0], pair[1]];
        });
    };
    paramsProto.keys = function () {
        return listIterator(this._list.slice(), function (pair) {
            return pair[0];
        });
    };
    paramsProto.values = function () {
        return listIterator(this._list.slice(), function (pair) {
            return pair[1];
        });
    };
    if (typeof Symbol === 'function' && Symbol.iterator)
        paramsProto[Symbol.iterator] = paramsProto.entries;

    // ---- URL ----

    function URL(url, base) {
        if (!(this instanceof URL))
            throw new TypeError("Failed to construct 'URL': Please use the 'new' operator.");
        var baseRecord = null;
        if (base !== undefined)
            baseRecord = base instanceof URL ? base._record : parseRecord(String(base), null);
        Object.defineProperty(this, '_record', { value: parseRecord(String(url), baseRecord), writable: true });
        Object.defineProperty(this, '_params', { value: null, writable: true });
    }

    URL.canParse = function (url, base) {
        try {
            new URL(url, base);
            return true;
        } catch (e) {
            return false;
        }
    };
    URL.parse = function (url, base) {
        try {
            return new URL(url, base);
        } catch (e) {
            return null;
        }
    };

    var urlProto = URL.prototype;
    function accessor(name, get, set) {
        Object.defineProperty(urlProto, name, { configurable: true, enumerable: true, get: get, set: set });
    }

    function syncParams(url) {
        if (url._params)
            url._params._list = parseQuery(url._record.query || '');
    }

    accessor('href', function () {
        return serialize(this._record);
    }, function (value) {
        this._record = parseRecord(String(value), null);
        syncParams(this);
    });
    accessor('origin', function () {
        return originOf(this._record);
    });
    accessor('protocol', function () {
        return this._record.scheme + ':';
    }, function (value) {
        var match = /^([a-zA-Z][a-zA-Z0-9+\-.]*)(:|$)/.exec(String(value));
        if (!match)
            return;
        var scheme = match[1].toLowerCase();
        var record = this._record;
        // A special URL stays special and the other way round; a file URL keeps its scheme while
        // it has credentials or a port.
        if (isSpecial(scheme) !== isSpecial(record.scheme))
            return;
        if (scheme === 'file' && (record.username || record.password || record.port !== null))
            return;
        if (record.scheme === 'file' && record.host === '')
            return;
        record.scheme = scheme;
        if (record.port === defaultPort(scheme))
            record.port = null;
    });
    accessor('username', function () {
        return this._record.username;
    }, function (value) {
        var record = this._record;
        if (record.host === null || record.host === '' || record.scheme === 'file')
            return;
        record.username = encode(String(value), kSets.userinfo);
    });
    accessor('password', function () {
        return this._record.password;
    }, function (value) {
        var record = this._record;
        if (record.host === null || record.host === '' || record.scheme === 'file')
            return;
        record.password = encode(String(value), kSets.userinfo);
    });
    accessor('host', function () {
        var record = this._record;
        return record.host === null ? '' : serializeHost(record);
    }, function (value) {
        setHost(this._record, String(value), true);
    });
    accessor('hostname', function () {
        return this._record.host === null ? '' : this._record.host;
    }, function (value) {
        setHost(this._record, String(value), false);
    });
    accessor('port', function () {
        return this._record.port === null ? '' : String(this._record.port);
    }, function (value) {
        var record = this._record;
        if (record.host === null || record.host === '' || record.scheme === 'file')
            return;
        var text = String(value);
        if (text === '') {
            record.port = null;
            return;
        }
        var digits = /^[0-9]+/.exec(text);
        if (!digits || Number(digits[0]) > 65535)
            return;
        var port = Number(digits[0]);
        record.port = port === defaultPort(record.scheme) ? null : port;
    });
    accessor('pathname', function () {
        return serializePath(this._record);
    }, function (value) {
        var record = this._record;
        if (record.opaque !== null)
            return;
        record.path = [];
        var text = String(value);
        if (isSpecial(record.scheme))
            text = text.replace(/^[\/\\]/, '');
        else
            text = text.replace(/^\//, '');
        if (text !== '' || isSpecial(record.scheme))
            parsePath(record, text.replace(/[?#]/g, function (c) {
                return c === '?' ? '%3F' : '%23';
            }));
    });
    accessor('search', function () {
        var query = this._record.query;
        return query === null || query === '' ? '' : '?' + query;
    }, function (value) {
        var text = String(value);
        if (text.charAt(0) === '?')
            text = text.substring(1);
        this._record.query = text === '' ? null
            : encode(text, isSpecial(this._record.scheme) ? kSets.specialQuery : kSets.query);
        syncParams(this);
    });
    accessor('searchParams', function () {
        if (!this._params) {
            this._params = new URLSearchParams(this._record.query || '');
            this._params._url = this;
        }
        return this._params;
    });
    accessor('hash', function () {
        var fragment = this._record.fragment;
        return fragment === null || fragment === '' ? '' : '#' + fragment;
    }, function (value) {
        var text = String(value);
        if (text.charAt(0) === '#')
            text = text.substring(1);
        this._record.fragment = text === '' ? null : encode(text, kSets.fragment);
    });

    function setHost(record, text, withPort) {
        if (record.opaque !== null)
            return;
        var special = isSpecial(record.scheme);
        var end = text.search(special ? /[\/\\?#]/ : /[\/?#]/);
        if (end !== -1)
            text = text.substring(0, end);
        var hostText = text;
        var portText = null;
        if (record.scheme === 'file' && text.charAt(0) !== '[' && text.indexOf(':') !== -1)
            return;
        var colon = text.lastIndexOf(':');
        if (colon !== -1 && text.indexOf(']', colon) === -1) {
            hostText = text.substring(0, colon);
            portText = text.substring(colon + 1);
            if (!withPort)
                return;
        }
        if (hostText === '' && special)
            return;
        var host = parseHost(hostText, special);
        if (host === null)
            return;
        if (record.scheme === 'file' && host === 'localhost')
            host = '';
        record.host = host;
        if (portText !== null) {
            var digits = /^[0-9]+/.exec(portText);
            if (digits && Number(digits[0]) <= 65535)
                record.port = Number(digits[0]) === defaultPort(record.scheme) ? null : Number(digits[0]);
        }
    }

    urlProto.toString = urlProto.toJSON = function () {
        return this.href;
    };

    // ---- Object URLs ----

    // blob: URL -> Blob, until revoked.
    var objectUrls = Object.create(null);
    var objectUrlCount = 0;

    function randomId() {
        var id = '';
        for (var i = 0; i < 32; i++) {
            id += Math.floor(Math.random() * 16).toString(16);
            if (i === 7 || i === 11 || i === 15 || i === 19)
                id += '-';
        }
        return id;
    }

    // A Blob (or File) gets a URL of its own that images, audio, XHR and fetch load; anything
    // else is a TypeError, as in a browser.
    URL.createObjectURL = function (object) {
        if (!(global.Blob && object instanceof global.Blob))
            throw new TypeError("Failed to execute 'createObjectURL' on 'URL': Overload resolution failed.");
        var origin = global.location ? global.location.origin : 'null';
        objectUrlCount++;
        var url = 'blob:' + origin + '/' + randomId();
        objectUrls[url] = object;
        return url;
    };
    URL.revokeObjectURL = function (url) {
        delete objectUrls[String(url)];
    };

    // The Blob of an object URL still valid (its fragment ignored), else null.
    wg.blobOfUrl = function (url) {
        var text = String(url);
        if (text.substring(0, 5) !== 'blob:')
            return null;
        var hashAt = text.indexOf('#');
        if (hashAt !== -1)
            text = text.substring(0, hashAt);
        return objectUrls[text] || null;
    };

    wg.parseUrlRecord = parseRecord;
    wg.serializeUrl = serialize;
    global.URL = URL;
    global.webkitURL = URL;
    global.URLSearchParams = URLSearchParams;
})(this, vesko_native);
