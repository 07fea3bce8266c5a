// Blob and XMLHttpRequest over the runtime's resource functions: asynchronous requests go through
// vesko_native.loadResource, synchronous ones through loadResourceSync. A GET lands in the on-disk
// cache; a small body also comes along in memory with the answer, a large one (or one that needs
// another form than the one sent along) is read back with readResource. The other methods keep
// the body in memory and hand it over directly.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // UTF-8 bytes of a text.
    function utf8Bytes(text) {
        var binary = unescape(encodeURIComponent(text));
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; i++)
            bytes[i] = binary.charCodeAt(i);
        return bytes;
    }

    function bytesOf(part) {
        if (part instanceof ArrayBuffer)
            return new Uint8Array(part);
        if (ArrayBuffer.isView(part))
            return new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
        if (part instanceof Blob)
            return new Uint8Array(part._data);
        return utf8Bytes(String(part));
    }

    // https://w3c.github.io/FileAPI/#blob-section: the parts joined into one ArrayBuffer.
    function Blob(parts, options) {
        var chunks = [];
        var size = 0;
        (parts || []).forEach(function (part) {
            var bytes = bytesOf(part);
            chunks.push(bytes);
            size += bytes.length;
        });
        var data = new Uint8Array(size);
        var offset = 0;
        chunks.forEach(function (bytes) {
            data.set(bytes, offset);
            offset += bytes.length;
        });
        this._data = data.buffer;
        this.size = size;
        this.type = options && options.type ? String(options.type).toLowerCase() : '';
    }
    Blob.prototype.slice = function (start, end, type) {
        var blob = new Blob([this._data.slice(start === undefined ? 0 : start, end === undefined ? this.size : end)]);
        blob.type = type ? String(type).toLowerCase() : '';
        return blob;
    };
    global.Blob = Blob;

    var UNSENT = 0;
    var OPENED = 1;
    var HEADERS_RECEIVED = 2;
    var LOADING = 3;
    var DONE = 4;

    // Asynchronous GETs in flight, by URL: the requests that wait for the same download. Only GET
    // is shared: every other method sends its own request and body.
    var inFlight = Object.create(null);

    function XMLHttpRequest() {
        this.readyState = UNSENT;
        this.status = 0;
        this.statusText = '';
        this.response = null;
        this.responseText = '';
        this.responseType = '';
        this.responseURL = '';
        this.timeout = 0;
        this.withCredentials = false;
        this.upload = { addEventListener: function () {}, removeEventListener: function () {} };
        this.onreadystatechange = null;
        this._method = 'get';
        this._url = '';
        this._async = true;
        this._requestHeaders = {};
        this._responseHeaders = {};
    }

    XMLHttpRequest.UNSENT = XMLHttpRequest.prototype.UNSENT = UNSENT;
    XMLHttpRequest.OPENED = XMLHttpRequest.prototype.OPENED = OPENED;
    XMLHttpRequest.HEADERS_RECEIVED = XMLHttpRequest.prototype.HEADERS_RECEIVED = HEADERS_RECEIVED;
    XMLHttpRequest.LOADING = XMLHttpRequest.prototype.LOADING = LOADING;
    XMLHttpRequest.DONE = XMLHttpRequest.prototype.DONE = DONE;
    wg.addEventMethods(XMLHttpRequest.prototype);

    var proto = XMLHttpRequest.prototype;

    function setReadyState(xhr, state) {
        xhr.readyState = state;
        wg.dispatch(xhr, new Event('readystatechange'));
    }

    function fire(xhr, type, fields) {
        wg.dispatch(xhr, wg.makeEvent(type, fields));
    }

    function logFailure(url, code) {
        wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
    }

    proto.open = function (method, url, async) {
        this._method = String(method).toLowerCase();
        this._url = String(url);
        this._async = async === undefined ? true : !!async;
        this._requestHeaders = {};
        this._responseHeaders = {};
        this.status = 0;
        this.response = null;
        this.responseText = '';
        this.responseURL = this._url;
        setReadyState(this, OPENED);
    };

    proto.setRequestHeader = function (name, value) {
        name = String(name);
        value = String(value);
        var headers = this._requestHeaders;
        headers[name] = Object.prototype.hasOwnProperty.call(headers, name) ? headers[name] + ', ' + value : value;
    };

    proto.overrideMimeType = function () {};

    // The method's body as the native side takes it.
    function requestBody(xhr, body) {
        if (xhr._method !== 'post' && xhr._method !== 'put')
            return '';
        if (body === undefined || body === null)
            return '';
        if (body instanceof ArrayBuffer || ArrayBuffer.isView(body))
            return body;
        if (body instanceof Blob) {
            if (body.type && !hasHeader(xhr._requestHeaders, 'content-type'))
                xhr._requestHeaders['Content-Type'] = body.type;
            return body._data;
        }
        return String(body);
    }

    function hasHeader(headers, lowerName) {
        for (var name in headers) {
            if (name.toLowerCase() === lowerName)
                return true;
        }
        return false;
    }

    proto.send = function (body) {
        var xhr = this;
        var data = requestBody(xhr, body);
        var headers = JSON.stringify(xhr._requestHeaders);
        // A GET's body comes in memory as bytes for the binary answer types, as text otherwise.
        var binary = xhr.responseType === 'arraybuffer' || (xhr._method === 'get' && xhr.responseType === 'blob');
        var timeout = xhr.timeout > 0 ? Math.floor(xhr.timeout) : 0;
        var shared = xhr._async && xhr._method === 'get';
        // What asked, named when the load fails: the page's own request, or fetch's.
        var initiator = xhr._initiator || 'xmlhttprequest';
        if (shared && inFlight[xhr._url]) {
            inFlight[xhr._url].push(xhr);
            return;
        }
        var callback = new Download(xhr, shared);
        if (shared)
            inFlight[xhr._url] = callback.requests;
        if (xhr._async)
            native.loadResource(xhr._url, xhr._method, headers, data, binary, callback, timeout, initiator);
        else
            native.loadResourceSync(xhr._url, xhr._method, headers, data, binary, callback, timeout, initiator);
    };

    // One download and the requests waiting for it (more than one for a shared GET): the
    // listener of the runtime's request, whose events go to every request; the final one ends
    // the sharing. A request that joined after the headers came gets them before the final event.
    function Download(xhr, shared) {
        this.url = xhr._url;
        this.shared = shared;
        this.requests = [xhr];
        this.header = null;
    }
    Download.prototype.catchUp = function (request) {
        var header = this.header;
        if (header && request.readyState < HEADERS_RECEIVED)
            onHeader(request, header[0], header[1]);
    };
    Download.prototype.endSharing = function () {
        if (this.shared && inFlight[this.url] === this.requests)
            delete inFlight[this.url];
    };
    Download.prototype.each = function (action, argument) {
        this.endSharing();
        var requests = this.requests;
        for (var i = 0; i < requests.length; i++) {
            this.catchUp(requests[i]);
            action(requests[i], argument);
        }
    };
    Download.prototype.onHeader = function (headerText, status) {
        this.header = [headerText, status];
        var requests = this.requests;
        for (var i = 0; i < requests.length; i++)
            this.catchUp(requests[i]);
        compileAnswerWay();
    };
    Download.prototype.onSuccess = function (url, result, body) {
        this.endSharing();
        var requests = this.requests;
        for (var i = 0; i < requests.length; i++) {
            this.catchUp(requests[i]);
            // Each request gets a buffer of its own: one may change what it got.
            onSuccess(requests[i], result, url, i > 0 && body instanceof ArrayBuffer ? body.slice(0) : body);
        }
    };
    Download.prototype.onError = function (json) {
        this.each(onError, json);
    };
    Download.prototype.onTimeout = function () {
        this.each(finish, 'timeout');
    };
    Download.prototype.onAbort = function () {
        this.each(finish, 'abort');
    };

    // Nothing to cancel: the runtime finishes every request it sent.
    proto.abort = function () {};

    function onHeader(xhr, headerText, status) {
        xhr.status = Number(status) || 0;
        if (xhr.status >= 400)
            logFailure(xhr._url, xhr.status);
        var headers = {};
        try {
            var parsed = JSON.parse(headerText);
            if (parsed && typeof parsed === 'object')
                headers = parsed;
        } catch (e) {
            // Not JSON: no headers.
        }
        xhr._responseHeaders = headers;
        setReadyState(xhr, HEADERS_RECEIVED);
    }

    // The engine compiles a function when it is first called. When the first answer's headers
    // come, a stand-in request no one listens to takes the way of an answer, so that the
    // functions on that way are compiled while the body is still coming rather than while the
    // page waits for it.
    var answerWayCompiled = false;
    function compileAnswerWay() {
        if (answerWayCompiled)
            return;
        answerWayCompiled = true;
        try {
            var standIn = { _method: 'get', _url: '', status: 200, responseType: 'arraybuffer' };
            new Download(standIn, false).onSuccess('', '', new ArrayBuffer(0));
        } catch (e) {
            // A page that replaced what the stand-in touches: the real answer finds out.
        }
    }

    // `url` is where the answer came from: the request's URL, or the target of its redirects.
    // `body` is a GET's body when it came along in memory: text or an ArrayBuffer.
    function onSuccess(xhr, result, url, body) {
        // Synchronous requests and answers from the cache come without headers.
        if (!xhr.status)
            xhr.status = 200;
        if (xhr._method !== 'get') {
            deliver(xhr, result);
            return;
        }
        var binary = xhr.responseType === 'arraybuffer' || xhr.responseType === 'blob';
        // A request that shares the download may want the other form: it reads the file.
        if (body !== undefined && (binary ? body instanceof ArrayBuffer : typeof body === 'string')) {
            deliver(xhr, body);
            return;
        }
        native.readResource(typeof url === 'string' && url ? url : xhr._url, {
            onSuccess: function (data) {
                deliver(xhr, data);
            },
            onError: function () {
                finish(xhr, 'error');
            }
        }, binary ? 1 : 0, xhr._async);
    }

    // A blob answer is a Blob of the body with the answer's content type; it remembers the URL
    // it was downloaded from, where images and audio given its object URL load it from the cache.
    function responseBlob(xhr, data) {
        var blob = new Blob(data === undefined || data === null ? [] : [data], {
            type: xhr.getResponseHeader('content-type') || ''
        });
        if (xhr._method === 'get')
            Object.defineProperty(blob, '_sourceUrl', { value: xhr._url });
        return blob;
    }

    function deliver(xhr, data) {
        if (xhr.responseType === 'blob') {
            xhr.response = responseBlob(xhr, data);
            xhr.responseText = '';
            setReadyState(xhr, LOADING);
            fire(xhr, 'progress', { lengthComputable: true, total: 1, loaded: 1 });
            setReadyState(xhr, DONE);
            fire(xhr, 'load');
            return;
        }
        if (xhr.responseType === 'arraybuffer' && typeof data === 'string')
            data = utf8Bytes(data).buffer;
        if (xhr.responseType === 'json') {
            try {
                xhr.response = typeof data === 'string' ? JSON.parse(data) : null;
            } catch (e) {
                xhr.response = null;
            }
        } else {
            xhr.response = data === undefined ? null : data;
        }
        xhr.responseText = typeof data === 'string' ? data : '';
        setReadyState(xhr, LOADING);
        fire(xhr, 'progress', { lengthComputable: true, total: 1, loaded: 1 });
        setReadyState(xhr, DONE);
        fire(xhr, 'load');
    }

    function onError(xhr, json) {
        var url = xhr._url;
        var code = 0;
        try {
            var parsed = JSON.parse(json);
            if (parsed.url !== undefined)
                url = parsed.url;
            if (parsed.code !== undefined)
                code = parsed.code;
        } catch (e) {
            // Not the network manager's JSON: keep the request's URL and code 0.
        }
        logFailure(url, code);
        xhr.status = Number(code) || 0;
        finish(xhr, 'error');
    }

    function finish(xhr, type) {
        setReadyState(xhr, DONE);
        fire(xhr, type);
    }

    // Header names are matched as given first, then ignoring case, as HTTP names are.
    proto.getResponseHeader = function (name) {
        var headers = this._responseHeaders;
        name = String(name);
        if (Object.prototype.hasOwnProperty.call(headers, name))
            return String(headers[name]);
        var lower = name.toLowerCase();
        for (var key in headers) {
            if (key.toLowerCase() === lower)
                return String(headers[key]);
        }
        return null;
    };

    proto.getAllResponseHeaders = function () {
        var headers = this._responseHeaders;
        var text = '';
        for (var name in headers)
            text += name + ':' + headers[name] + '\r\n';
        return text;
    };

    global.XMLHttpRequest = XMLHttpRequest;
})(this, vesko_native);
