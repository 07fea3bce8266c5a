// The types of fetch (https://fetch.spec.whatwg.org/): Headers, Request and Response with their
// bodies, AbortController; the reading side of Blob, File and FileReader; TextEncoder and
// TextDecoder; data: URLs read as fetch reads them. The page (fetch.js sends the requests) and
// every worker's global (rt2/script/worker/worker-global.js sends them through the page) run
// this part.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var Blob = global.Blob;

    // ---- TextEncoder / TextDecoder ----

    function utf8Encode(text) {
        text = String(text);
        var bytes = [];
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
                var low = text.charCodeAt(i + 1);
                if (low >= 0xdc00 && low <= 0xdfff) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i++;
                }
            }
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xfffd;
            if (c < 0x80) {
                bytes.push(c);
            } else if (c < 0x800) {
                bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));
            } else if (c < 0x10000) {
                bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
            } else {
                bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
            }
        }
        return new Uint8Array(bytes);
    }

    function TextEncoder() {}
    TextEncoder.prototype.encoding = 'utf-8';
    TextEncoder.prototype.encode = function (text) {
        return utf8Encode(text === undefined ? '' : text);
    };
    TextEncoder.prototype.encodeInto = function (text, target) {
        var bytes = utf8Encode(text);
        var written = Math.min(bytes.length, target.length);
        // Only whole characters: step back over a cut sequence.
        while (written > 0 && written < bytes.length && (bytes[written] & 0xc0) === 0x80)
            written--;
        target.set(bytes.subarray(0, written));
        return { read: wg.utf8Decode(bytes.subarray(0, written)).length, written: written };
    };

    function bytesOf(input) {
        if (input === undefined || input === null)
            return new Uint8Array(0);
        if (input instanceof ArrayBuffer)
            return new Uint8Array(input);
        if (ArrayBuffer.isView(input))
            return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
        throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'");
    }

    // https://encoding.spec.whatwg.org/#names-and-labels: each encoding's name, the name of
    // ICU's converter for it, and its labels.
    var kEncodings = [
        ['utf-8', '', 'unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8'],
        ['ibm866', 'ibm-866', '866 cp866 csibm866 ibm866'],
        ['iso-8859-2', 'ISO-8859-2', 'csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2'],
        ['iso-8859-3', 'ISO-8859-3', 'csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3'],
        ['iso-8859-4', 'ISO-8859-4', 'csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4'],
        ['iso-8859-5', 'ISO-8859-5', 'csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988'],
        ['iso-8859-6', 'ISO-8859-6', 'arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987'],
        ['iso-8859-7', 'ISO-8859-7', 'csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek'],
        ['iso-8859-8', 'ISO-8859-8', 'csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual'],
        ['iso-8859-8-i', 'ISO-8859-8', 'csiso88598i iso-8859-8-i logical'],
        ['iso-8859-10', 'ISO-8859-10', 'csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6'],
        ['iso-8859-13', 'ISO-8859-13', 'iso-8859-13 iso8859-13 iso885913'],
        ['iso-8859-14', 'ISO-8859-14', 'iso-8859-14 iso8859-14 iso885914'],
        ['iso-8859-15', 'ISO-8859-15', 'csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9'],
        ['iso-8859-16', 'ISO-8859-16', 'iso-8859-16'],
        ['koi8-r', 'KOI8-R', 'cskoi8r koi koi8 koi8-r koi8_r'],
        ['koi8-u', 'KOI8-U', 'koi8-ru koi8-u'],
        ['macintosh', 'macintosh', 'csmacintosh mac macintosh x-mac-roman'],
        ['windows-874', 'windows-874', 'dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874'],
        ['windows-1250', 'windows-1250', 'cp1250 windows-1250 x-cp1250'],
        ['windows-1251', 'windows-1251', 'cp1251 windows-1251 x-cp1251'],
        ['windows-1252', 'windows-1252', 'ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252'],
        ['windows-1253', 'windows-1253', 'cp1253 windows-1253 x-cp1253'],
        ['windows-1254', 'windows-1254', 'cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254'],
        ['windows-1255', 'windows-1255', 'cp1255 windows-1255 x-cp1255'],
        ['windows-1256', 'windows-1256', 'cp1256 windows-1256 x-cp1256'],
        ['windows-1257', 'windows-1257', 'cp1257 windows-1257 x-cp1257'],
        ['windows-1258', 'windows-1258', 'cp1258 windows-1258 x-cp1258'],
        ['x-mac-cyrillic', 'x-mac-cyrillic', 'x-mac-cyrillic x-mac-ukrainian'],
        ['gbk', 'GB18030', 'chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk'],
        ['gb18030', 'GB18030', 'gb18030'],
        ['big5', 'Big5-HKSCS', 'big5 big5-hkscs cn-big5 csbig5 x-x-big5'],
        ['euc-jp', 'EUC-JP', 'cseucpkdfmtjapanese euc-jp x-euc-jp'],
        ['iso-2022-jp', 'ISO-2022-JP', 'csiso2022jp iso-2022-jp'],
        ['shift_jis', 'windows-31j', 'csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis'],
        ['euc-kr', 'windows-949', 'cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949'],
        ['utf-16be', 'UTF-16BE', 'unicodefffe utf-16be'],
        ['utf-16le', 'UTF-16LE', 'csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le'],
        ['x-user-defined', '', 'x-user-defined']
    ];
    var encodingOfLabel = Object.create(null);
    kEncodings.forEach(function (entry) {
        entry[2].split(' ').forEach(function (label) {
            encodingOfLabel[label] = entry;
        });
    });

    function TextDecoder(label, options) {
        var name = label === undefined ? 'utf-8' : String(label).replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '').toLowerCase();
        var entry = encodingOfLabel[name];
        // An encoding ICU does not have is one this decoder does not know; without ICU (in a
        // worker) the Unicode ones are decoded here.
        var known = entry && (entry[1] === '' || typeof native.decodeText !== 'function'
            ? entry[0] === 'utf-8' || entry[0] === 'x-user-defined' || entry[0] === 'utf-16le' || entry[0] === 'utf-16be'
            : native.decodeText(new Uint8Array(0), entry[1], false) !== null);
        if (!known)
            throw new RangeError("Failed to construct 'TextDecoder': The encoding label provided ('" + label + "') is invalid.");
        Object.defineProperty(this, '_converter', { value: entry[1] });
        this.encoding = entry[0];
        this.fatal = !!(options && options.fatal);
        this.ignoreBOM = !!(options && options.ignoreBOM);
    }
    TextDecoder.prototype.decode = function (input) {
        var bytes = bytesOf(input);
        var encoding = this.encoding;
        if (encoding === 'x-user-defined') {
            var out = '';
            for (var j = 0; j < bytes.length; j++)
                out += String.fromCharCode(bytes[j] < 0x80 ? bytes[j] : 0xf700 + bytes[j]);
            return out;
        }
        // Only the Unicode encodings have a byte-order mark to drop.
        var bom = encoding === 'utf-8' ? [0xef, 0xbb, 0xbf] : encoding === 'utf-16le' ? [0xff, 0xfe]
            : encoding === 'utf-16be' ? [0xfe, 0xff] : null;
        if (bom && !this.ignoreBOM && bytes.length >= bom.length && bom.every(function (b, i) {
            return bytes[i] === b;
        }))
            bytes = bytes.subarray(bom.length);
        if ((encoding === 'utf-16le' || encoding === 'utf-16be') && typeof native.decodeText !== 'function')
            return utf16Decode(bytes, encoding === 'utf-16be', this.fatal);
        if (encoding !== 'utf-8') {
            var text = native.decodeText(bytes, this._converter, this.fatal);
            if (text === null)
                throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
            return text;
        }
        var decoded = wg.utf8Decode(bytes);
        // Valid UTF-8 encodes back to the same bytes; a replaced sequence does not.
        if (this.fatal && decoded.indexOf('\ufffd') !== -1 && !sameBytes(utf8Encode(decoded), bytes))
            throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        return decoded;
    };
    wg.TextDecoder = TextDecoder;

    // https://encoding.spec.whatwg.org/#shared-utf-16-decoder: a lone surrogate or an odd last
    // byte is U+FFFD, or an error when fatal.
    function utf16Decode(bytes, bigEndian, fatal) {
        var count = bytes.length >> 1;
        var units = new Uint16Array(count + (bytes.length & 1));
        var hi = bigEndian ? 0 : 1;
        for (var i = 0; i < count; i++)
            units[i] = (bytes[2 * i + hi] << 8) | bytes[2 * i + 1 - hi];
        var bad = !!(bytes.length & 1);
        if (bad)
            units[count] = 0xfffd;
        for (var k = 0; k < count; k++) {
            var unit = units[k];
            if (unit >= 0xd800 && unit <= 0xdbff && k + 1 < count && units[k + 1] >= 0xdc00 && units[k + 1] <= 0xdfff) {
                k++;
            } else if (unit >= 0xd800 && unit <= 0xdfff) {
                units[k] = 0xfffd;
                bad = true;
            }
        }
        if (bad && fatal)
            throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        var parts = [];
        for (var from = 0; from < units.length; from += 8192)
            parts.push(String.fromCharCode.apply(null, units.subarray(from, from + 8192)));
        return parts.join('');
    }

    function sameBytes(a, b) {
        if (a.length !== b.length)
            return false;
        for (var i = 0; i < a.length; i++) {
            if (a[i] !== b[i])
                return false;
        }
        return true;
    }

    global.TextEncoder = TextEncoder;
    global.TextDecoder = TextDecoder;

    // ---- Blob reading, File ----

    Blob.prototype.arrayBuffer = function () {
        return Promise.resolve(this._data.slice(0));
    };
    Blob.prototype.text = function () {
        return Promise.resolve(wg.utf8Decode(new Uint8Array(this._data)));
    };
    Blob.prototype.bytes = function () {
        return Promise.resolve(new Uint8Array(this._data.slice(0)));
    };

    function File(parts, name, options) {
        if (arguments.length < 2)
            throw new TypeError("Failed to construct 'File': 2 arguments required, but only " + arguments.length + ' present.');
        Blob.call(this, parts, options);
        this.name = String(name);
        this.lastModified = options && options.lastModified !== undefined ? Number(options.lastModified) : Date.now();
    }
    File.prototype = Object.create(Blob.prototype);
    File.prototype.constructor = File;
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(File.prototype, Symbol.toStringTag, { value: 'File', configurable: true });
    global.File = File;

    // https://w3c.github.io/FileAPI/#APIASynch: one read at a time; its events come from a
    // task of their own (loadstart, progress, load or error, loadend), and abort() ends a read
    // before its load.
    function FileReader() {
        this.readyState = 0;
        this.result = null;
        this.error = null;
        Object.defineProperty(this, '_read', { value: 0, writable: true });
    }
    FileReader.EMPTY = FileReader.prototype.EMPTY = 0;
    FileReader.LOADING = FileReader.prototype.LOADING = 1;
    FileReader.DONE = FileReader.prototype.DONE = 2;
    wg.addEventMethods(FileReader.prototype);
    function progress(reader, type, loaded, total) {
        wg.dispatch(reader, wg.makeEvent(type, { lengthComputable: true, loaded: loaded, total: total }));
    }
    function readAs(reader, method, blob, convert) {
        if (!(blob instanceof Blob))
            throw new TypeError("Failed to execute '" + method + "' on 'FileReader': parameter 1 is not of type 'Blob'.");
        if (reader.readyState === 1)
            throw namedError("Failed to execute '" + method + "' on 'FileReader': The object is already busy reading Blobs.", 'InvalidStateError');
        reader.readyState = 1;
        reader.result = null;
        reader.error = null;
        var read = ++reader._read;
        var size = blob.size;
        native.addTimer(function () {
            if (reader._read !== read)
                return;
            progress(reader, 'loadstart', 0, size);
            if (reader._read !== read)
                return;
            var result = convert(blob);
            progress(reader, 'progress', size, size);
            if (reader._read !== read)
                return;
            reader.readyState = 2;
            reader.result = result;
            progress(reader, 'load', size, size);
            if (reader.readyState !== 1)
                progress(reader, 'loadend', size, size);
        }, 0, false);
    }
    FileReader.prototype.readAsArrayBuffer = function (blob) {
        readAs(this, 'readAsArrayBuffer', blob, function (b) {
            return b._data.slice(0);
        });
    };
    FileReader.prototype.readAsText = function (blob, label) {
        var decoder;
        try {
            decoder = new TextDecoder(label === undefined ? 'utf-8' : label);
        } catch (e) {
            decoder = new TextDecoder('utf-8');
        }
        readAs(this, 'readAsText', blob, function (b) {
            return decoder.decode(b._data);
        });
    };
    FileReader.prototype.readAsBinaryString = function (blob) {
        readAs(this, 'readAsBinaryString', blob, function (b) {
            var bytes = new Uint8Array(b._data);
            var out = '';
            for (var i = 0; i < bytes.length; i += 8192)
                out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
            return out;
        });
    };
    FileReader.prototype.readAsDataURL = function (blob) {
        readAs(this, 'readAsDataURL', blob, dataUrlOf);
    };
    FileReader.prototype.abort = function () {
        if (this.readyState !== 1) {
            this.result = null;
            return;
        }
        this._read++;
        this.readyState = 2;
        this.result = null;
        progress(this, 'abort', 0, 0);
        if (this.readyState !== 1)
            progress(this, 'loadend', 0, 0);
    };
    if (!global.FileReader)
        global.FileReader = FileReader;

    var kBase64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    function base64Of(bytes) {
        var out = '';
        for (var i = 0; i < bytes.length; i += 3) {
            var a = bytes[i];
            var b = i + 1 < bytes.length ? bytes[i + 1] : 0;
            var c = i + 2 < bytes.length ? bytes[i + 2] : 0;
            out += kBase64.charAt(a >> 2) + kBase64.charAt(((a & 3) << 4) | (b >> 4))
                + (i + 1 < bytes.length ? kBase64.charAt(((b & 15) << 2) | (c >> 6)) : '=')
                + (i + 2 < bytes.length ? kBase64.charAt(c & 63) : '=');
        }
        return out;
    }

    function dataUrlOf(blob) {
        return 'data:' + (blob.type || 'application/octet-stream') + ';base64,' + base64Of(new Uint8Array(blob._data));
    }

    // Images are known by their bytes, not by the type they were given (a Blob may have none,
    // or a wrong one): the image decoder reads the format from the bytes of any "data:image/"
    // URL, so a Blob without an image type is given a neutral one.
    function imageDataUrlOf(blob) {
        var type = /^image\//i.test(blob.type) ? blob.type : 'image/unknown';
        return 'data:' + type + ';base64,' + base64Of(new Uint8Array(blob._data));
    }
    wg.imageDataUrlOf = imageDataUrlOf;

    // ---- Headers ----

    function Headers(init) {
        Object.defineProperty(this, '_list', { value: [], writable: true });
        if (init instanceof Headers) {
            init.forEach(function (value, name) {
                this.append(name, value);
            }, this);
        } else if (Array.isArray(init)) {
            init.forEach(function (pair) {
                if (!pair || typeof pair !== 'object' || pair.length !== 2)
                    throw new TypeError("Failed to construct 'Headers': Invalid value");
                this.append(pair[0], pair[1]);
            }, this);
        } else if (init && typeof init === 'object') {
            Object.keys(init).forEach(function (name) {
                this.append(name, init[name]);
            }, this);
        }
    }
    function headerName(name, method) {
        name = byteString(name, method);
        if (!/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(name))
            throw new TypeError("Failed to execute '" + (method || 'append') + "' on 'Headers': Invalid name");
        return name.toLowerCase();
    }
    // https://fetch.spec.whatwg.org/#concept-header-value-normalize, then the value's check:
    // no NUL, CR or LF inside.
    function byteString(value, method) {
        value = String(value);
        if (/[^\u0000-\u00ff]/.test(value))
            throw new TypeError("Failed to execute '" + (method || 'get') + "' on 'Headers': String contains non ISO-8859-1 code point.");
        return value;
    }
    function headerValue(value, method) {
        value = byteString(value, method).replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '');
        if (/[\0\r\n]/.test(value))
            throw new TypeError("Failed to execute '" + method + "' on 'Headers': Invalid value");
        return value;
    }
    Headers.prototype.append = function (name, value) {
        this._list.push([headerName(name, 'append'), headerValue(value, 'append')]);
    };
    Headers.prototype.set = function (name, value) {
        name = headerName(name, 'set');
        value = headerValue(value, 'set');
        this._list = this._list.filter(function (pair) {
            return pair[0] !== name;
        });
        this._list.push([name, value]);
    };
    Headers.prototype['delete'] = function (name) {
        name = headerName(name);
        this._list = this._list.filter(function (pair) {
            return pair[0] !== name;
        });
    };
    Headers.prototype.get = function (name) {
        name = headerName(name);
        var values = this._list.filter(function (pair) {
            return pair[0] === name;
        }).map(function (pair) {
            return pair[1];
        });
        return values.length ? values.join(', ') : null;
    };
    Headers.prototype.has = function (name) {
        return this.get(name) !== null;
    };
    // Sorted by name, values of one name combined, as iteration shows them.
    function sortedHeaders(headers) {
        var names = [];
        headers._list.forEach(function (pair) {
            if (names.indexOf(pair[0]) === -1)
                names.push(pair[0]);
        });
        return names.sort().map(function (name) {
            return [name, headers.get(name)];
        });
    }
    Headers.prototype.forEach = function (callback, thisArg) {
        var self = this;
        sortedHeaders(this).forEach(function (pair) {
            callback.call(thisArg, pair[1], pair[0], self);
        });
    };
    Headers.prototype.entries = function () {
        return sortedHeaders(this)[Symbol.iterator]();
    };
    Headers.prototype.keys = function () {
        return sortedHeaders(this).map(function (pair) {
            return pair[0];
        })[Symbol.iterator]();
    };
    Headers.prototype.values = function () {
        return sortedHeaders(this).map(function (pair) {
            return pair[1];
        })[Symbol.iterator]();
    };
    Headers.prototype[Symbol.iterator] = Headers.prototype.entries;

    // ---- Body ----

    // The body's bytes (an ArrayBuffer of its own, which a read hands over) from what a Response
    // or Request is made with, and the content type it implies.
    function extractBody(body) {
        if (body === undefined || body === null)
            return { data: null, type: null };
        if (body instanceof Blob)
            return { data: body._data.slice(0), type: body.type || null };
        if (body instanceof ArrayBuffer)
            return { data: body.slice(0), type: null };
        if (ArrayBuffer.isView(body))
            return { data: body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength), type: null };
        if (global.URLSearchParams && body instanceof global.URLSearchParams)
            return { data: utf8Encode(body.toString()).buffer, type: 'application/x-www-form-urlencoded;charset=UTF-8' };
        return { data: utf8Encode(String(body)).buffer, type: 'text/plain;charset=UTF-8' };
    }

    function addBodyMethods(proto) {
        function consume(body) {
            if (body.bodyUsed)
                return Promise.reject(new TypeError('Failed to execute on body: body stream already read'));
            Object.defineProperty(body, '_used', { value: true, writable: true });
            return Promise.resolve(body._data ? body._data : new ArrayBuffer(0));
        }
        Object.defineProperty(proto, 'bodyUsed', {
            get: function () {
                return !!this._used;
            }
        });
        // A response a child window fetched answers with objects of that window (iframe.js).
        proto.arrayBuffer = function () {
            var realm = this._realm;
            return consume(this).then(function (data) {
                return realm ? realm.buffer(data, false) : data;
            });
        };
        proto.bytes = function () {
            var realm = this._realm;
            return consume(this).then(function (data) {
                return realm ? realm.bytes(realm.buffer(data, false)) : new Uint8Array(data);
            });
        };
        proto.text = function () {
            return consume(this).then(function (data) {
                return new TextDecoder().decode(data);
            });
        };
        proto.json = function () {
            return this.text().then(this._realm ? this._realm.parseJSON : JSON.parse);
        };
        proto.blob = function () {
            var type = this.headers.get('content-type') || '';
            var sourceUrl = this._sourceUrl;
            return consume(this).then(function (data) {
                var blob = new Blob([data], { type: type });
                if (sourceUrl)
                    Object.defineProperty(blob, '_sourceUrl', { value: sourceUrl });
                return blob;
            });
        };
    }

    // ---- Request ----

    function Request(input, init) {
        init = init || {};
        var url = input instanceof Request ? input.url : String(input);
        try {
            url = new global.URL(url, wg.scriptBaseURL()).href;
        } catch (e) {
            throw new TypeError("Failed to construct 'Request': Invalid URL '" + url + "'");
        }
        this.url = url;
        this.method = String(init.method || (input instanceof Request ? input.method : 'GET')).toUpperCase();
        this.headers = new Headers(init.headers || (input instanceof Request ? input.headers : undefined));
        this.mode = init.mode || 'cors';
        this.credentials = init.credentials || 'same-origin';
        this.cache = init.cache || 'default';
        this.redirect = init.redirect || 'follow';
        this.signal = init.signal || null;
        var body = extractBody(init.body !== undefined ? init.body : (input instanceof Request ? input._body : undefined));
        if (body.data && (this.method === 'GET' || this.method === 'HEAD'))
            throw new TypeError("Failed to construct 'Request': Request with GET/HEAD method cannot have body.");
        if (body.type && !this.headers.has('content-type'))
            this.headers.set('content-type', body.type);
        Object.defineProperty(this, '_data', { value: body.data, writable: true });
        Object.defineProperty(this, '_body', { value: init.body, writable: true });
    }
    addBodyMethods(Request.prototype);
    Request.prototype.clone = function () {
        return new Request(this);
    };

    // ---- Response ----

    function Response(body, init) {
        init = init || {};
        var status = init.status === undefined ? 200 : Number(init.status);
        if (!(status >= 200 && status <= 599))
            throw new RangeError("Failed to construct 'Response': The status provided (" + status + ') is outside the range [200, 599].');
        this.status = status;
        this.statusText = init.statusText === undefined ? '' : String(init.statusText);
        this.ok = status >= 200 && status < 300;
        this.headers = new Headers(init.headers);
        this.type = 'default';
        this.url = '';
        this.redirected = false;
        var extracted = extractBody(body);
        if (extracted.type && !this.headers.has('content-type'))
            this.headers.set('content-type', extracted.type);
        Object.defineProperty(this, '_data', { value: extracted.data, writable: true });
    }
    addBodyMethods(Response.prototype);
    Response.prototype.clone = function () {
        if (this.bodyUsed)
            throw new TypeError("Failed to execute 'clone' on 'Response': Response body is already used");
        var copy = new Response(this._data ? this._data.slice(0) : null, {
            status: this.status, statusText: this.statusText, headers: this.headers
        });
        copy.type = this.type;
        copy.url = this.url;
        copy.redirected = this.redirected;
        return copy;
    };
    Response.error = function () {
        var response = new Response(null, { status: 200 });
        response.status = 0;
        response.ok = false;
        response.type = 'error';
        return response;
    };
    Response.json = function (data, init) {
        init = init || {};
        var headers = new Headers(init.headers);
        if (!headers.has('content-type'))
            headers.set('content-type', 'application/json');
        return new Response(JSON.stringify(data), { status: init.status, statusText: init.statusText, headers: headers });
    };
    Response.redirect = function (url, status) {
        var response = new Response(null, { status: status || 302, headers: { location: String(url) } });
        return response;
    };

    // A DOMException where the page has the class, else an Error of the name.
    function namedError(message, name) {
        if (wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    function abortError() {
        return namedError('signal is aborted without reason', 'AbortError');
    }

    // https://fetch.spec.whatwg.org/#data-url-processor: { type, bytes } of a data: URL, or null
    // when it has no comma or its base64 body is not valid.
    var kBase64Value = (function () {
        var table = Object.create(null);
        for (var i = 0; i < kBase64.length; i++)
            table[kBase64.charAt(i)] = i;
        return table;
    })();
    function forgivingBase64(text) {
        text = text.replace(/[\t\n\f\r ]/g, '');
        if (text.length % 4 === 0)
            text = text.replace(/==?$/, '');
        if (text.length % 4 === 1 || /[^A-Za-z0-9+\/]/.test(text))
            return null;
        var bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
        var buffer = 0, bits = 0, at = 0;
        for (var i = 0; i < text.length; i++) {
            buffer = (buffer << 6) | kBase64Value[text.charAt(i)];
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes[at++] = (buffer >> bits) & 255;
            }
        }
        return bytes;
    }
    function percentDecodedBytes(text) {
        var bytes = utf8Encode(text);
        var out = new Uint8Array(bytes.length);
        var at = 0;
        function hexValue(b) {
            return b >= 48 && b <= 57 ? b - 48 : b >= 65 && b <= 70 ? b - 55 : b >= 97 && b <= 102 ? b - 87 : -1;
        }
        for (var i = 0; i < bytes.length; i++) {
            var high = i + 2 < bytes.length ? hexValue(bytes[i + 1]) : -1;
            var low = i + 2 < bytes.length ? hexValue(bytes[i + 2]) : -1;
            if (bytes[i] === 37 && high >= 0 && low >= 0) {
                out[at++] = high * 16 + low;
                i += 2;
            } else {
                out[at++] = bytes[i];
            }
        }
        return out.subarray(0, at);
    }
    wg.readDataUrl = function (url) {
        var text = String(url).replace(/^data:/i, '');
        var hashAt = text.indexOf('#');
        if (hashAt !== -1)
            text = text.substring(0, hashAt);
        var comma = text.indexOf(',');
        if (comma === -1)
            return null;
        var type = text.substring(0, comma).replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '');
        var bytes = percentDecodedBytes(text.substring(comma + 1));
        var base64 = /;[ ]*base64$/i.exec(type);
        if (base64) {
            type = type.substring(0, base64.index);
            var binary = '';
            for (var i = 0; i < bytes.length; i++)
                binary += String.fromCharCode(bytes[i]);
            bytes = forgivingBase64(binary);
            if (!bytes)
                return null;
        }
        if (type.charAt(0) === ';')
            type = 'text/plain' + type;
        type = mimeTypeOf(type);
        return { type: type || 'text/plain;charset=US-ASCII', bytes: bytes };
    };

    // https://mimesniff.spec.whatwg.org/#parse-a-mime-type, serialized; '' when it is none.
    function mimeTypeOf(text) {
        var parts = text.split(';');
        var essence = parts[0].replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '');
        var match = /^([!#$%&'*+\-.^_`|~0-9A-Za-z]+)\/([!#$%&'*+\-.^_`|~0-9A-Za-z]+)$/.exec(essence);
        if (!match)
            return '';
        var out = essence.toLowerCase();
        var seen = Object.create(null);
        for (var i = 1; i < parts.length; i++) {
            var parameter = parts[i].replace(/^[\t\n\r ]+/, '');
            var equals = parameter.indexOf('=');
            if (equals <= 0)
                continue;
            var name = parameter.substring(0, equals).toLowerCase();
            var value = parameter.substring(equals + 1).replace(/[\t\n\r ]+$/, '');
            if (!/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(name) || value === '' || seen[name])
                continue;
            seen[name] = true;
            out += ';' + name + '=' + (/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(value) ? value : '"' + value.replace(/(["\\])/g, '\\$1') + '"');
        }
        return out;
    }

    wg.utf8Encode = utf8Encode;
    wg.abortError = abortError;

    global.Headers = Headers;
    global.Request = Request;
    global.Response = Response;

    if (typeof global.AbortController !== 'function') {
        var AbortSignal = function () {
            this.aborted = false;
            this.reason = undefined;
            this.onabort = null;
        };
        wg.addEventMethods(AbortSignal.prototype);
        AbortSignal.prototype.throwIfAborted = function () {
            if (this.aborted)
                throw this.reason;
        };
        var AbortController = function () {
            this.signal = new AbortSignal();
        };
        AbortController.prototype.abort = function (reason) {
            var signal = this.signal;
            if (signal.aborted)
                return;
            signal.aborted = true;
            signal.reason = reason === undefined ? abortError() : reason;
            wg.dispatch(signal, new Event('abort'));
        };
        global.AbortController = AbortController;
        global.AbortSignal = AbortSignal;
    }

})(this, vesko_native);
