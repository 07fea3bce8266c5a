// XMLHttpRequest over the runtime's resource functions: asynchronous requests go through
// vesko_native.loadResource, synchronous ones through loadResourceSync. A GET lands in the on-disk
// cache; a small body also comes along in memory with the answer, a large one (or one that needs
// another form than the one sent along) is read back with readResource. The other methods keep
// the body in memory and hand it over directly.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var Blob = global.Blob;
    var utf8Bytes = wg.utf8Bytes;

    var UNSENT = 0;
    var OPENED = 1;
    var HEADERS_RECEIVED = 2;
    var LOADING = 3;
    var DONE = 4;

    // Asynchronous GETs in flight, by URL: the requests that wait for the same download. Only GET
    // is shared: every other method sends its own request and body.
    var inFlight = Object.create(null);
    // What a run that ends while the page waits names: the downloads still under way.
    native._webgame.downloadsInFlight = function () {
        return Object.keys(inFlight);
    };

    // https://fetch.spec.whatwg.org/#forbidden-request-header: the headers the runtime's HTTP
    // stack owns. A page that sets one is ignored, as in a browser.
    var forbiddenHeaders = ['accept-charset', 'accept-encoding', 'access-control-request-headers',
        'access-control-request-method', 'connection', 'content-length', 'cookie', 'cookie2', 'date', 'dnt',
        'expect', 'host', 'keep-alive', 'origin', 'referer', 'set-cookie', 'te', 'trailer',
        'transfer-encoding', 'upgrade', 'via'];
    var methodOverrideHeaders = ['x-http-method', 'x-http-method-override', 'x-method-override'];
    var forbiddenMethods = ['connect', 'trace', 'track'];
    var tokenPattern = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

    function isForbiddenHeader(lowerName, value) {
        if (forbiddenHeaders.indexOf(lowerName) !== -1 || /^(proxy|sec)-/.test(lowerName))
            return true;
        if (methodOverrideHeaders.indexOf(lowerName) === -1)
            return false;
        return String(value).split(',').some(function (method) {
            return forbiddenMethods.indexOf(method.trim().toLowerCase()) !== -1;
        });
    }
    wg.isForbiddenRequestHeader = isForbiddenHeader;

    // The reason phrases of HTTP/1.1 (RFC 9110) that servers send with their statuses.
    var reasonPhrases = {
        100: 'Continue', 101: 'Switching Protocols', 200: 'OK', 201: 'Created', 202: 'Accepted',
        203: 'Non-Authoritative Information', 204: 'No Content', 205: 'Reset Content', 206: 'Partial Content',
        300: 'Multiple Choices', 301: 'Moved Permanently', 302: 'Found', 303: 'See Other', 304: 'Not Modified',
        307: 'Temporary Redirect', 308: 'Permanent Redirect', 400: 'Bad Request', 401: 'Unauthorized',
        402: 'Payment Required', 403: 'Forbidden', 404: 'Not Found', 405: 'Method Not Allowed',
        406: 'Not Acceptable', 407: 'Proxy Authentication Required', 408: 'Request Timeout', 409: 'Conflict',
        410: 'Gone', 411: 'Length Required', 412: 'Precondition Failed', 413: 'Content Too Large',
        414: 'URI Too Long', 415: 'Unsupported Media Type', 416: 'Range Not Satisfiable',
        417: 'Expectation Failed', 418: "I'm a teapot", 421: 'Misdirected Request', 422: 'Unprocessable Content',
        425: 'Too Early', 426: 'Upgrade Required', 428: 'Precondition Required', 429: 'Too Many Requests',
        431: 'Request Header Fields Too Large', 451: 'Unavailable For Legal Reasons',
        500: 'Internal Server Error', 501: 'Not Implemented', 502: 'Bad Gateway', 503: 'Service Unavailable',
        504: 'Gateway Timeout', 505: 'HTTP Version Not Supported', 507: 'Insufficient Storage',
        511: 'Network Authentication Required'
    };
    wg.reasonPhrase = function (status) {
        return reasonPhrases[status] || '';
    };

    function domError(name, message) {
        if (wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    function XMLHttpRequest() {
        this.readyState = UNSENT;
        this.status = 0;
        this.statusText = '';
        this.response = '';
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
        this._sent = false;
        this._requestHeaders = {};
        this._responseHeaders = {};
        // The request now being answered; a new open() or an abort() makes a new one, and the
        // answers of an older one are dropped.
        this._download = null;
    }
    // A child window's XMLHttpRequest (iframe.js): its requests answer with objects of that window.
    wg.requestInRealm = function (realm) {
        var xhr = new XMLHttpRequest();
        Object.defineProperty(xhr, '_realm', { value: realm });
        return xhr;
    };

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

    function fire(xhr, type, loaded, total) {
        wg.dispatch(xhr, wg.makeEvent(type, {
            lengthComputable: total > 0, loaded: loaded || 0, total: total || 0
        }));
    }

    // The empty answer of each type, which a failed request has.
    function emptyResponse(xhr) {
        return xhr.responseType === '' || xhr.responseType === 'text' ? '' : null;
    }

    function resetAnswer(xhr) {
        xhr.status = 0;
        xhr.statusText = '';
        xhr.response = emptyResponse(xhr);
        xhr.responseText = '';
        xhr.responseURL = '';
        xhr._responseHeaders = {};
    }

    function absoluteUrl(url) {
        try {
            return new global.URL(url, wg.scriptBaseURL()).href;
        } catch (e) {
            return url;
        }
    }

    // https://xhr.spec.whatwg.org/#the-open()-method
    proto.open = function (method, url, async) {
        method = String(method);
        if (!tokenPattern.test(method))
            throw domError('SyntaxError', "Failed to execute 'open' on 'XMLHttpRequest': '" + method + "' is not a valid HTTP method.");
        if (forbiddenMethods.indexOf(method.toLowerCase()) !== -1)
            throw domError('SecurityError', "Failed to execute 'open' on 'XMLHttpRequest': '" + method + "' HTTP method is unsupported.");
        // A request still running is dropped without an event.
        detach(this);
        this._method = method.toLowerCase();
        // A child window's request is for a URL of its own document's (a page's own relative
        // URL is resolved by the download, against the page).
        this._url = wg.incumbentWindow ? absoluteUrl(String(url)) : String(url);
        this._async = arguments.length < 3 ? true : !!async;
        this._sent = false;
        this._requestHeaders = {};
        resetAnswer(this);
        setReadyState(this, OPENED);
    };

    // https://xhr.spec.whatwg.org/#the-setrequestheader()-method
    proto.setRequestHeader = function (name, value) {
        if (this.readyState !== OPENED || this._sent)
            throw domError('InvalidStateError', "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': The object's state must be OPENED.");
        name = String(name);
        value = String(value);
        if (/[^\u0000-\u00ff]/.test(name + value))
            throw new TypeError("Failed to execute 'setRequestHeader' on 'XMLHttpRequest': String contains non ISO-8859-1 code point.");
        // Leading and trailing HTTP white space goes; CR, LF or NUL inside may not be sent.
        value = value.replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '');
        if (!tokenPattern.test(name))
            throw domError('SyntaxError', "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': '" + name + "' is not a valid HTTP header field name.");
        if (/[\0\r\n]/.test(value))
            throw domError('SyntaxError', "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': '" + value + "' is not a valid HTTP header field value.");
        if (isForbiddenHeader(name.toLowerCase(), value))
            return;
        var headers = this._requestHeaders;
        for (var key in headers) {
            if (key.toLowerCase() === name.toLowerCase()) {
                headers[key] += ', ' + value;
                return;
            }
        }
        headers[name] = value;
    };

    proto.overrideMimeType = function () {};

    // The method's body as the native side takes it.
    function requestBody(xhr, body) {
        if (xhr._method === 'get' || xhr._method === 'head')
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
        if (xhr.readyState !== OPENED || xhr._sent)
            throw domError('InvalidStateError', "Failed to execute 'send' on 'XMLHttpRequest': The object's state must be OPENED.");
        var data = requestBody(xhr, body);
        var headers = JSON.stringify(xhr._requestHeaders);
        // A GET's body comes in memory as bytes for the binary answer types, as text otherwise.
        var binary = xhr.responseType === 'arraybuffer' || (xhr._method === 'get' && xhr.responseType === 'blob');
        var timeout = xhr.timeout > 0 ? Math.floor(xhr.timeout) : 0;
        var shared = xhr._async && xhr._method === 'get';
        xhr._sent = true;
        if (xhr._async)
            fire(xhr, 'loadstart', 0, 0);
        // A listener of loadstart may have called abort() or open().
        if (!xhr._sent || xhr.readyState !== OPENED)
            return;
        // What asked, named when the load fails: the page's own request, or fetch's.
        var initiator = xhr._initiator || 'xmlhttprequest';
        if (shared && inFlight[xhr._url]) {
            var joined = inFlight[xhr._url];
            joined.requests.push(xhr);
            xhr._download = joined;
            return;
        }
        var download = new Download(xhr, shared);
        xhr._download = download;
        if (shared)
            inFlight[xhr._url] = download;
        if (xhr._async) {
            var handle = native.loadResource(xhr._url, xhr._method, headers, data, binary, download, timeout, initiator);
            download.handle = typeof handle === 'number' ? handle : -1;
        } else {
            xhr._syncFailure = null;
            native.loadResourceSync(xhr._url, xhr._method, headers, data, binary, download, timeout, initiator);
            var failure = xhr._syncFailure;
            xhr._syncFailure = null;
            if (failure)
                throw domError(failure === 'timeout' ? 'TimeoutError' : 'NetworkError',
                    "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + absoluteUrl(xhr._url) + "'.");
        }
    };

    // One download and the requests waiting for it (more than one for a shared GET): the
    // listener of the runtime's request, whose events go to every request; the final one ends
    // the sharing. A request that joined after the headers came gets them before the final event.
    function Download(xhr, shared) {
        this.url = xhr._url;
        this.shared = shared;
        this.requests = [xhr];
        this.header = null;
        this.handle = -1;
    }
    Download.prototype.catchUp = function (request) {
        var header = this.header;
        if (header && request.readyState < HEADERS_RECEIVED)
            onHeader(request, header[0], header[1]);
    };
    Download.prototype.endSharing = function () {
        if (this.shared && inFlight[this.url] === this)
            delete inFlight[this.url];
    };
    // The requests still waiting for this download, taken at once: a handler may open or
    // abort any of them while they are served.
    Download.prototype.waiting = function () {
        var download = this;
        return this.requests.filter(function (request) {
            return request._download === download;
        });
    };
    Download.prototype.each = function (action, argument) {
        this.endSharing();
        var requests = this.waiting();
        for (var i = 0; i < requests.length; i++) {
            if (requests[i]._download !== this)
                continue;
            this.catchUp(requests[i]);
            if (requests[i]._download === this)
                action(requests[i], argument);
        }
    };
    Download.prototype.onHeader = function (headerText, status) {
        this.header = [headerText, status];
        var requests = this.waiting();
        for (var i = 0; i < requests.length; i++) {
            if (requests[i]._download === this)
                this.catchUp(requests[i]);
        }
        compileAnswerWay();
    };
    Download.prototype.onSuccess = function (url, result, body) {
        this.endSharing();
        var requests = this.waiting();
        for (var i = 0; i < requests.length; i++) {
            var request = requests[i];
            if (request._download !== this)
                continue;
            this.catchUp(request);
            // Each request gets a buffer of its own: one may change what it got.
            if (request._download === this)
                onSuccess(request, result, url, i > 0 && body instanceof ArrayBuffer ? body.slice(0) : body);
        }
    };
    // The network manager's JSON names the failure's code (0 when the server never answered).
    Download.prototype.onError = function (json) {
        var code = 0;
        try {
            var parsed = JSON.parse(json);
            if (parsed && parsed.code !== undefined)
                code = parsed.code;
        } catch (e) {
            // Not the network manager's JSON: code 0.
        }
        this.each(function (xhr) {
            finishRequest(xhr, 'error', code);
        });
    };
    Download.prototype.onTimeout = function () {
        this.each(finishRequest, 'timeout');
    };
    Download.prototype.onAbort = function () {
        this.each(finishRequest, 'error');
    };

    // Takes the request off its download; the download itself stops when no request waits for
    // it any more.
    function detach(xhr) {
        var download = xhr._download;
        xhr._download = null;
        if (!(download instanceof Download))
            return;
        if (download.waiting().length)
            return;
        download.endSharing();
        if (download.handle > 0 && typeof native.abortNetworkTask === 'function')
            native.abortNetworkTask(download.handle);
    }

    // https://xhr.spec.whatwg.org/#the-abort()-method
    proto.abort = function () {
        var running = (this.readyState === OPENED && this._sent) || this.readyState === HEADERS_RECEIVED
            || this.readyState === LOADING;
        detach(this);
        if (running)
            finishRequest(this, 'abort');
        if (this.readyState === DONE) {
            this.readyState = UNSENT;
            resetAnswer(this);
        }
    };

    function onHeader(xhr, headerText, status) {
        xhr.status = Number(status) || 0;
        xhr.statusText = wg.reasonPhrase(xhr.status);
        xhr.responseURL = absoluteUrl(xhr._url);
        var headers = {};
        try {
            var parsed = JSON.parse(headerText);
            if (parsed && typeof parsed === 'object')
                headers = parsed;
        } catch (e) {
            // Not JSON: no headers.
        }
        // The cache's own book-keeping is no header of the answer.
        for (var name in headers) {
            if (/^vesko-/i.test(name))
                delete headers[name];
        }
        xhr._responseHeaders = headers;
        if (xhr._async)
            setReadyState(xhr, HEADERS_RECEIVED);
        else
            xhr.readyState = HEADERS_RECEIVED;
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
            var standIn = { _method: 'get', _url: '', _async: true, status: 200, responseType: 'arraybuffer',
                readyState: HEADERS_RECEIVED, _responseHeaders: {}, getResponseHeader: proto.getResponseHeader };
            var download = new Download(standIn, false);
            standIn._download = download;
            download.onSuccess('', '', new ArrayBuffer(0));
        } catch (e) {
            // A page that replaced what the stand-in touches: the real answer finds out.
        }
    }

    function isGoodStatus(status) {
        return status >= 200 && status < 300;
    }

    // `url` is where the answer came from: the request's URL, or the target of its redirects.
    // `body` is a GET's body when it came along in memory: text or an ArrayBuffer. An error
    // status is an answer like any other: its body is kept beside the cached copy, which it
    // never replaces.
    function onSuccess(xhr, result, url, body) {
        // Synchronous requests and answers from the cache come without headers.
        if (!xhr.status) {
            xhr.status = 200;
            xhr.statusText = 'OK';
        }
        if (typeof url === 'string' && url)
            xhr.responseURL = absoluteUrl(url);
        else if (!xhr.responseURL)
            xhr.responseURL = absoluteUrl(xhr._url);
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
        var download = xhr._download;
        var good = isGoodStatus(xhr.status) || xhr.status === 304;
        native.readResource(typeof url === 'string' && url ? url : xhr._url, {
            onSuccess: function (data) {
                if (xhr._download === download)
                    deliver(xhr, data);
            },
            onError: function () {
                // An error answer without a body has no side file.
                if (xhr._download === download)
                    good ? finishRequest(xhr, 'error') : deliver(xhr, binary ? new ArrayBuffer(0) : '');
            }
        }, (binary ? 1 : 0) | (good ? 0 : 2), xhr._async);
    }

    // A blob answer is a Blob of the body with the answer's content type; a good one remembers
    // the URL it was downloaded from, where images and audio given its object URL load it from
    // the cache.
    function responseBlob(xhr, data) {
        var blob = new Blob(data === undefined || data === null ? [] : [data], {
            type: xhr.getResponseHeader('content-type') || ''
        });
        if (xhr._method === 'get' && isGoodStatus(xhr.status))
            Object.defineProperty(blob, '_sourceUrl', { value: xhr._url });
        return blob;
    }

    function byteLength(data) {
        if (data instanceof ArrayBuffer)
            return data.byteLength;
        return typeof data === 'string' ? utf8Bytes(data).length : 0;
    }

    function deliver(xhr, data) {
        var loaded = byteLength(data);
        if (xhr.responseType === 'blob') {
            xhr.response = responseBlob(xhr, data);
            xhr.responseText = '';
        } else {
            if (xhr.responseType === 'arraybuffer' && typeof data === 'string')
                data = utf8Bytes(data).buffer;
            if (xhr.responseType === 'json') {
                try {
                    xhr.response = typeof data === 'string' ? (xhr._realm ? xhr._realm.parseJSON(data) : JSON.parse(data)) : null;
                } catch (e) {
                    xhr.response = null;
                }
            } else if (xhr.responseType === '' || xhr.responseType === 'text') {
                xhr.response = typeof data === 'string' ? data : '';
            } else {
                // Each request's buffer is its own (Download.onSuccess).
                xhr.response = data === undefined ? null : xhr._realm ? xhr._realm.buffer(data, true) : data;
            }
            // AD-HOC: a JSON answer keeps its text too (a browser throws when it is read).
            xhr.responseText = typeof data === 'string' ? data : '';
        }
        xhr._transferred = loaded;
        // An answer without a body (a 204, a HEAD) goes from its headers to its end.
        if (xhr._async && loaded > 0) {
            setReadyState(xhr, LOADING);
            fire(xhr, 'progress', loaded, loaded);
        }
        finishRequest(xhr, 'load');
    }

    // Every request ends here, once, with its outcome: 'load' for an answer of any status,
    // 'error' for a network failure, 'timeout', or 'abort'. A synchronous request that failed
    // fires nothing: its send() throws.
    function finishRequest(xhr, outcome, code) {
        xhr._download = null;
        xhr._sent = false;
        if (outcome === 'load') {
            if (xhr.status >= 400)
                logFailure(xhr._url, xhr.status);
            var loaded = xhr._transferred || 0;
            setReadyState(xhr, DONE);
            fire(xhr, 'load', loaded, loaded);
            fire(xhr, 'loadend', loaded, loaded);
            return;
        }
        if (outcome !== 'abort')
            logFailure(xhr._url, outcome === 'error' ? code || 0 : outcome);
        resetAnswer(xhr);
        if (!xhr._async && outcome !== 'abort') {
            xhr.readyState = DONE;
            xhr._syncFailure = outcome;
            return;
        }
        setReadyState(xhr, DONE);
        fire(xhr, outcome, 0, 0);
        fire(xhr, 'loadend', 0, 0);
    }
    wg.finishXhr = finishRequest;

    function logFailure(url, code) {
        wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
    }

    // Header names are matched ignoring case, as HTTP names are.
    proto.getResponseHeader = function (name) {
        if (this.readyState < HEADERS_RECEIVED)
            return null;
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

    // https://xhr.spec.whatwg.org/#dom-xmlhttprequest-getallresponseheaders: lower-case names,
    // sorted, each line "name: value".
    proto.getAllResponseHeaders = function () {
        if (this.readyState < HEADERS_RECEIVED)
            return '';
        var headers = this._responseHeaders;
        return Object.keys(headers).map(function (name) {
            return [name.toLowerCase(), headers[name]];
        }).sort(function (a, b) {
            return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
        }).map(function (pair) {
            return pair[0] + ': ' + pair[1] + '\r\n';
        }).join('');
    };

    global.XMLHttpRequest = XMLHttpRequest;
})(this, vesko_native);
