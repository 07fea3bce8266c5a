// fetch (https://fetch.spec.whatwg.org/) over XMLHttpRequest, so over the runtime's HTTP stack and
// cache, with the types of fetch-types.js; and object URLs (blob:) loaded by XMLHttpRequest, fetch
// and images.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var Blob = global.Blob;
    var Headers = global.Headers;
    var Request = global.Request;
    var Response = global.Response;
    var utf8Encode = wg.utf8Encode;
    var abortError = wg.abortError;
    var imageDataUrlOf = wg.imageDataUrlOf;

    function namedError(message, name) {
        return wg.domException(name, message);
    }

    // ---- fetch ----

    function networkError(request, reason) {
        return new TypeError('Failed to fetch' + (reason ? ': ' + reason : '') + ' (' + request.url + ')');
    }

    // The runtime's own request class: a page that replaces XMLHttpRequest does not see
    // fetch's requests.
    var RuntimeXHR = global.XMLHttpRequest;

    // fetch as the page calls it, and as the runtime's own loaders call it for what they load
    // (a module script): `initiator` names what asked when the load fails.
    global.fetch = function (input, init) {
        return fetchFor('fetch', input, init);
    };
    // A child window's fetch (iframe.js): its responses answer with objects of that window.
    wg.fetchInRealm = function (realm, input, init) {
        return fetchFor('fetch', input, init).then(function (response) {
            Object.defineProperty(response, '_realm', { value: realm });
            return response;
        });
    };
    wg.fetchAs = function (initiator, input, init) {
        return fetchFor(initiator, input, init);
    };

    function fetchFor(initiator, input, init) {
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
        if (request.url.substring(0, 5) === 'data:') {
            var parsed = wg.readDataUrl(request.url);
            if (!parsed)
                return Promise.reject(networkError(request));
            var fromData = new Response(parsed.bytes, { status: 200, statusText: 'OK', headers: { 'content-type': parsed.type } });
            fromData.url = request.url;
            return Promise.resolve(fromData);
        }
        return new Promise(function (resolve, reject) {
            var xhr = new RuntimeXHR();
            xhr._initiator = initiator;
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
                        xhr.abort();
                        reject(request.signal.reason !== undefined ? request.signal.reason : abortError());
                    }
                });
            }
            // Every answer, of any status, resolves (ok is false outside 200 to 299); only a
            // failed transfer rejects.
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
                var empty = status === 204 || status === 205 || status === 304 || request.method === 'HEAD';
                // The request's buffer is this answer's alone (nothing else sees this request):
                // the answer takes it over rather than copy a body of many megabytes on the
                // page's thread.
                var response = new Response(null,
                    { status: status < 200 ? 200 : status, statusText: xhr.statusText, headers: headers });
                if (!empty && data instanceof ArrayBuffer)
                    response._data = data;
                response.type = 'basic';
                response.url = xhr.responseURL || request.url;
                response.redirected = response.url !== request.url;
                if (request.method === 'GET' && response.ok)
                    Object.defineProperty(response, '_sourceUrl', { value: request.url });
                resolve(response);
            };
            xhr.onerror = function () {
                if (settled)
                    return;
                settled = true;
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
    }

    // ---- Object URLs in XMLHttpRequest and images ----

    var xhrProto = global.XMLHttpRequest.prototype;
    var xhrOpen = xhrProto.open;
    var xhrSend = xhrProto.send;
    xhrProto.open = function (method, url) {
        xhrOpen.apply(this, arguments);
        var scheme = String(url).substring(0, 5).toLowerCase();
        Object.defineProperty(this, '_localUrl', {
            configurable: true, writable: true,
            value: scheme === 'blob:' || scheme === 'data:' ? String(url) : null
        });
        // open() parses the URL, and parsing a blob: URL takes its Blob then: revoking the URL
        // after open() still loads it, revoking it before makes the send fail.
        Object.defineProperty(this, '_localBlob', {
            configurable: true, writable: true,
            value: scheme === 'blob:' ? wg.blobOfUrl(String(url)) : null
        });
    };
    // Object URLs and data: URLs are answered here, as a download would be: the headers, the
    // body, then the end in the one place where every request ends.
    xhrProto.send = function () {
        if (!this._localUrl)
            return xhrSend.apply(this, arguments);
        var xhr = this;
        if (xhr.readyState !== 1 || xhr._sent)
            return xhrSend.apply(this, arguments);
        var url = xhr._localUrl;
        var blob = url.substring(0, 5).toLowerCase() === 'blob:' ? xhr._localBlob : null;
        var parsed = blob ? null : url.substring(0, 5).toLowerCase() === 'data:' ? wg.readDataUrl(url) : null;
        var token = {};
        xhr._sent = true;
        xhr._download = token;
        if (xhr._async)
            wg.dispatch(xhr, wg.makeEvent('loadstart', { lengthComputable: false, loaded: 0, total: 0 }));
        function answer() {
            if (xhr._download !== token)
                return;
            if ((!blob && !parsed) || xhr._method !== 'get') {
                wg.finishXhr(xhr, 'error');
                return;
            }
            var bytes = blob ? new Uint8Array(blob._data) : parsed.bytes;
            var type = blob ? blob.type : parsed.type;
            xhr.status = 200;
            xhr.statusText = 'OK';
            xhr.responseURL = url;
            xhr._responseHeaders = blob ? { 'Content-Type': type, 'Content-Length': String(bytes.length) } : { 'Content-Type': type };
            if (xhr._async) {
                xhr.readyState = 2;
                wg.dispatch(xhr, new Event('readystatechange'));
            }
            var responseType = xhr.responseType;
            var text = responseType === '' || responseType === 'text' || responseType === 'json' ? wg.utf8Decode(bytes) : '';
            if (responseType === 'arraybuffer')
                xhr.response = bytes.slice(0).buffer;
            else if (responseType === 'blob')
                xhr.response = blob || new Blob([bytes], { type: type });
            else if (responseType === 'json')
                xhr.response = (function () {
                    try {
                        return JSON.parse(text);
                    } catch (e) {
                        return null;
                    }
                })();
            else
                xhr.response = text;
            xhr.responseText = responseType === '' || responseType === 'text' ? text : '';
            xhr._transferred = bytes.length;
            if (xhr._async && bytes.length) {
                xhr.readyState = 3;
                wg.dispatch(xhr, new Event('readystatechange'));
                wg.dispatch(xhr, wg.makeEvent('progress', { lengthComputable: true, loaded: bytes.length, total: bytes.length }));
            }
            wg.finishXhr(xhr, 'load');
        }
        if (xhr._async) {
            native.addTimer(answer, 0, false);
            return;
        }
        xhr._syncFailure = null;
        answer();
        if (xhr._syncFailure) {
            xhr._syncFailure = null;
            throw namedError("Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + url + "'.", 'NetworkError');
        }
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
                    wg.logError('Audio cannot play a Blob made by the page: ' + value);
                audioSrc.set.call(this, blob && blob._sourceUrl ? blob._sourceUrl : value);
            }
        });
    }
})(this, vesko_native);
