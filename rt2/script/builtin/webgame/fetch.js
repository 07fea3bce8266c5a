// fetch with Headers, Request and Response (https://fetch.spec.whatwg.org/) over XMLHttpRequest,
// so over the runtime's HTTP stack and cache; the reading side of Blob and File; TextEncoder and
// TextDecoder (UTF-8); and object URLs (blob:) loaded by
// XMLHttpRequest, fetch and images.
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

    function TextDecoder(label, options) {
        var name = label === undefined ? 'utf-8' : String(label).trim().toLowerCase();
        if (name !== 'utf-8' && name !== 'utf8' && name !== 'unicode-1-1-utf-8')
            throw new RangeError("Failed to construct 'TextDecoder': The encoding label provided ('" + label + "') is invalid.");
        this.encoding = 'utf-8';
        this.fatal = !!(options && options.fatal);
        this.ignoreBOM = !!(options && options.ignoreBOM);
    }
    TextDecoder.prototype.decode = function (input) {
        var bytes = bytesOf(input);
        if (!this.ignoreBOM && bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf)
            bytes = bytes.subarray(3);
        var text = wg.utf8Decode(bytes);
        // Valid UTF-8 encodes back to the same bytes; a replaced sequence does not.
        if (this.fatal && text.indexOf('\ufffd') !== -1 && !sameBytes(utf8Encode(text), bytes))
            throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        return text;
    };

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
    global.File = File;

    function FileReader() {
        this.readyState = 0;
        this.result = null;
        this.error = null;
    }
    FileReader.EMPTY = 0;
    FileReader.LOADING = 1;
    FileReader.DONE = 2;
    wg.addEventMethods(FileReader.prototype);
    function readAs(reader, blob, convert) {
        reader.readyState = 1;
        queueMicrotask(function () {
            reader.result = convert(blob);
            reader.readyState = 2;
            wg.dispatch(reader, new Event('load'));
            wg.dispatch(reader, new Event('loadend'));
        });
    }
    FileReader.prototype.readAsArrayBuffer = function (blob) {
        readAs(this, blob, function (b) {
            return b._data.slice(0);
        });
    };
    FileReader.prototype.readAsText = function (blob) {
        readAs(this, blob, function (b) {
            return wg.utf8Decode(new Uint8Array(b._data));
        });
    };
    FileReader.prototype.readAsDataURL = function (blob) {
        readAs(this, blob, dataUrlOf);
    };
    FileReader.prototype.abort = function () {};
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
                this.append(pair[0], pair[1]);
            }, this);
        } else if (init && typeof init === 'object') {
            Object.keys(init).forEach(function (name) {
                this.append(name, init[name]);
            }, this);
        }
    }
    function headerName(name) {
        name = String(name);
        if (!/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(name))
            throw new TypeError("Failed to execute on 'Headers': Invalid name");
        return name.toLowerCase();
    }
    Headers.prototype.append = function (name, value) {
        this._list.push([headerName(name), String(value).trim()]);
    };
    Headers.prototype.set = function (name, value) {
        name = headerName(name);
        this['delete'](name);
        this._list.push([name, String(value).trim()]);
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

    // The body's bytes (an ArrayBuffer) from what a Response or Request is made with, and the
    // content type it implies.
    function extractBody(body) {
        if (body === undefined || body === null)
            return { data: null, type: null };
        if (body instanceof Blob)
            return { data: body._data, type: body.type || null };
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
        proto.arrayBuffer = function () {
            return consume(this);
        };
        proto.bytes = function () {
            return consume(this).then(function (data) {
                return new Uint8Array(data);
            });
        };
        proto.text = function () {
            return consume(this).then(function (data) {
                return new TextDecoder().decode(data);
            });
        };
        proto.json = function () {
            return this.text().then(JSON.parse);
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
            url = new global.URL(url, global.document ? global.document.baseURI : undefined).href;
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

    // ---- fetch ----

    function networkError(request, reason) {
        return new TypeError('Failed to fetch' + (reason ? ': ' + reason : '') + ' (' + request.url + ')');
    }

    // The runtime's own request class: a page that replaces XMLHttpRequest does not see
    // fetch's requests.
    var RuntimeXHR = global.XMLHttpRequest;

    global.fetch = function (input, init) {
        var request;
        try {
            request = new Request(input, init);
        } catch (e) {
            return Promise.reject(e);
        }
        if (request.signal && request.signal.aborted)
            return Promise.reject(abortError());
        var blob = wg.blobOfUrl(request.url);
        if (request.url.substring(0, 5) === 'blob:') {
            if (!blob || request.method !== 'GET')
                return Promise.reject(networkError(request));
            var fromBlob = new Response(blob, { status: 200, headers: { 'content-type': blob.type, 'content-length': String(blob.size) } });
            fromBlob.url = request.url;
            return Promise.resolve(fromBlob);
        }
        if (request.url.substring(0, 5) === 'data:')
            return Promise.resolve(dataUrlResponse(request));
        return new Promise(function (resolve, reject) {
            var xhr = new RuntimeXHR();
            xhr.open(request.method, request.url, true);
            xhr.responseType = 'arraybuffer';
            request.headers.forEach(function (value, name) {
                xhr.setRequestHeader(name, value);
            });
            var settled = false;
            if (request.signal && typeof request.signal.addEventListener === 'function') {
                request.signal.addEventListener('abort', function () {
                    if (!settled) {
                        settled = true;
                        reject(abortError());
                    }
                });
            }
            xhr.onload = function () {
                if (settled)
                    return;
                settled = true;
                var headers = new Headers();
                var raw = xhr._responseHeaders || {};
                Object.keys(raw).forEach(function (name) {
                    try {
                        headers.append(name, raw[name]);
                    } catch (e) {
                        // A name that no header may have is left out.
                    }
                });
                var data = xhr.response;
                if (typeof data === 'string')
                    data = utf8Encode(data).buffer;
                var status = xhr.status || 200;
                var response = new Response(status === 204 || status === 304 ? null : data,
                    { status: status < 200 ? 200 : status, statusText: xhr.statusText, headers: headers });
                response.url = xhr.responseURL || request.url;
                response.redirected = response.url !== request.url;
                if (request.method === 'GET')
                    Object.defineProperty(response, '_sourceUrl', { value: request.url });
                resolve(response);
            };
            // Statuses of 400 and above are answers, not failures: the XHR layer reports them as
            // errors with the status set.
            xhr.onerror = function () {
                if (settled)
                    return;
                settled = true;
                if (xhr.status >= 400 && xhr.status <= 599) {
                    var response = new Response(null, { status: xhr.status });
                    response.url = request.url;
                    resolve(response);
                    return;
                }
                reject(networkError(request));
            };
            xhr.ontimeout = xhr.onabort = function () {
                if (settled)
                    return;
                settled = true;
                reject(networkError(request, 'the request did not end'));
            };
            xhr.send(request._data);
        });
    };
    // The runtime's loaders (module scripts) fetch with this, whatever the page puts in
    // window.fetch.
    wg.fetch = global.fetch;

    function abortError() {
        var error = new Error('The user aborted a request.');
        error.name = 'AbortError';
        return error;
    }

    function dataUrlResponse(request) {
        var text = request.url.substring(5);
        var comma = text.indexOf(',');
        var meta = comma === -1 ? '' : text.substring(0, comma);
        var payload = comma === -1 ? '' : text.substring(comma + 1);
        var bytes;
        if (/;base64$/i.test(meta)) {
            var binary = global.atob(decodeURIComponent(payload));
            bytes = new Uint8Array(binary.length);
            for (var i = 0; i < binary.length; i++)
                bytes[i] = binary.charCodeAt(i) & 255;
            meta = meta.replace(/;base64$/i, '');
        } else {
            bytes = utf8Encode(decodeURIComponent(payload));
        }
        var response = new Response(bytes, { status: 200, headers: { 'content-type': meta || 'text/plain;charset=US-ASCII' } });
        response.url = request.url;
        return response;
    }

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

    // ---- Object URLs in XMLHttpRequest and images ----

    var xhrProto = global.XMLHttpRequest.prototype;
    var xhrOpen = xhrProto.open;
    var xhrSend = xhrProto.send;
    xhrProto.open = function (method, url) {
        xhrOpen.apply(this, arguments);
        Object.defineProperty(this, '_blobUrl', {
            configurable: true, writable: true,
            value: String(url).substring(0, 5) === 'blob:' ? String(url) : null
        });
    };
    xhrProto.send = function (body) {
        if (!this._blobUrl)
            return xhrSend.apply(this, arguments);
        var xhr = this;
        var blob = wg.blobOfUrl(xhr._blobUrl);
        function finish() {
            if (!blob || xhr._method !== 'get') {
                xhr.status = 0;
                xhr.readyState = 4;
                wg.dispatch(xhr, new Event('readystatechange'));
                wg.dispatch(xhr, new Event('error'));
                return;
            }
            xhr.status = 200;
            xhr.statusText = 'OK';
            xhr._responseHeaders = { 'Content-Type': blob.type, 'Content-Length': String(blob.size) };
            xhr.readyState = 2;
            wg.dispatch(xhr, new Event('readystatechange'));
            var type = xhr.responseType;
            var text = type === '' || type === 'text' || type === 'json' ? wg.utf8Decode(new Uint8Array(blob._data)) : '';
            if (type === 'arraybuffer')
                xhr.response = blob._data.slice(0);
            else if (type === 'blob')
                xhr.response = blob;
            else if (type === 'json')
                xhr.response = (function () {
                    try {
                        return JSON.parse(text);
                    } catch (e) {
                        return null;
                    }
                })();
            else
                xhr.response = text;
            xhr.responseText = text;
            xhr.readyState = 3;
            wg.dispatch(xhr, new Event('readystatechange'));
            xhr.readyState = 4;
            wg.dispatch(xhr, new Event('readystatechange'));
            wg.dispatch(xhr, wg.makeEvent('load', { lengthComputable: true, loaded: blob.size, total: blob.size }));
            wg.dispatch(xhr, new Event('loadend'));
        }
        if (xhr._async)
            native.addTimer(finish, 0, false);
        else
            finish();
    };

    // An image given an object URL decodes the Blob's bytes; its src still reads as the URL.
    var Image = global.Image;
    var imageSrc = Image && Object.getOwnPropertyDescriptor(Image.prototype, 'src');
    if (imageSrc && imageSrc.set) {
        Object.defineProperty(Image.prototype, 'src', {
            configurable: true,
            get: function () {
                return this._objectUrl !== undefined ? this._objectUrl : imageSrc.get.call(this);
            },
            set: function (value) {
                var blob = wg.blobOfUrl(value);
                this._objectUrl = undefined;
                if (!blob) {
                    imageSrc.set.call(this, value);
                    return;
                }
                // A downloaded Blob loads from where it came from (the cache has it); any
                // other decodes from its bytes. The element's own source stays the download's,
                // so that the download's end finds the element still waiting for it.
                imageSrc.set.call(this, blob._sourceUrl || imageDataUrlOf(blob));
                this._objectUrl = String(value);
            }
        });
    }

    // Audio given the object URL of a downloaded Blob plays the download; the native player
    // reads files only, so a Blob made by the page cannot be played.
    var Audio = global.Audio;
    var audioSrc = Audio && Object.getOwnPropertyDescriptor(Audio.prototype, 'src');
    if (audioSrc && audioSrc.set && audioSrc.configurable) {
        Object.defineProperty(Audio.prototype, 'src', {
            configurable: true,
            get: audioSrc.get,
            set: function (value) {
                var blob = wg.blobOfUrl(value);
                if (blob && !blob._sourceUrl)
                    console.error('Audio cannot play a Blob made by the page: ' + value);
                audioSrc.set.call(this, blob && blob._sourceUrl ? blob._sourceUrl : value);
            }
        });
    }
})(this, vesko_native);
