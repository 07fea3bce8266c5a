// The browser's WebSocket over the runtime's native one (vesko_native.WebSocket). Part of the
// built-in WebGame script.
//
// Binary messages arrive as Blobs (binaryType "blob", the default) or ArrayBuffers (binaryType
// "arraybuffer"), in MessageEvents whose origin is the socket's; a Blob is sent as its bytes and
// a DataView as the bytes it views. The handshake carries the page's origin. The close event
// (a CloseEvent) carries the code and reason of the close frame that ended the connection (1005
// when it had none), and 1006 with wasClean false when the connection failed or dropped without
// one; only a failure, not a drop, fires an error first.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeWebSocket = native.WebSocket;

    var exceptionCodes = { SyntaxError: 12, InvalidStateError: 11, InvalidAccessError: 15 };

    function domException(name, message) {
        if (typeof global.DOMException === 'function') {
            try {
                return new global.DOMException(message, name);
            } catch (e) {
                // Not constructible: made below.
            }
        }
        var error = new Error(message);
        error.name = name;
        error.code = exceptionCodes[name] || 0;
        return error;
    }

    function utf8Length(text) {
        try {
            return unescape(encodeURIComponent(text)).length;
        } catch (e) {
            // Lone surrogates are sent as U+FFFD (3 bytes each).
            return unescape(encodeURIComponent(text.replace(/[\ud800-\udfff]/g, '\ufffd'))).length;
        }
    }

    var tokenPattern = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

    function checkedUrl(url) {
        var match = /^\s*([A-Za-z][A-Za-z0-9+.\-]*):/.exec(url);
        var scheme = match ? match[1].toLowerCase() : '';
        if (scheme === 'http' || scheme === 'https')
            url = (scheme === 'http' ? 'ws' : 'wss') + url.slice(url.indexOf(':'));
        else if (scheme !== 'ws' && scheme !== 'wss')
            throw domException('SyntaxError',
                "Failed to construct 'WebSocket': The URL's scheme must be either 'http', 'https', 'ws', or 'wss'. '"
                    + url + "' is not allowed.");
        if (url.indexOf('#') !== -1)
            throw domException('SyntaxError',
                "Failed to construct 'WebSocket': The URL contains a fragment identifier ('" + url.slice(url.indexOf('#'))
                    + "'). Fragment identifiers are not allowed in WebSocket URLs.");
        return url.trim();
    }

    function checkedProtocols(protocols) {
        var list = protocols === undefined ? [] : [].concat(protocols).map(String);
        var seen = {};
        list.forEach(function (protocol) {
            if (!tokenPattern.test(protocol))
                throw domException('SyntaxError',
                    "Failed to construct 'WebSocket': The subprotocol '" + protocol + "' is invalid.");
            if (seen[protocol])
                throw domException('SyntaxError',
                    "Failed to construct 'WebSocket': The subprotocol '" + protocol + "' is duplicated.");
            seen[protocol] = true;
        });
        return list;
    }

    // https://websockets.spec.whatwg.org/#the-closeevent-interface
    function CloseEvent(type, init) {
        if (arguments.length < 1)
            throw new TypeError("Failed to construct 'CloseEvent': 1 argument required, but only 0 present.");
        Event.call(this, type, init);
        init = init || {};
        this.wasClean = !!init.wasClean;
        this.code = init.code === undefined ? 0 : Number(init.code) & 0xffff;
        this.reason = init.reason === undefined ? '' : String(init.reason);
    }
    CloseEvent.prototype = Object.create(Event.prototype);
    CloseEvent.prototype.constructor = CloseEvent;

    // The origin of a ws: or wss: URL, as its messages name it.
    function originOf(url) {
        var match = /^(wss?):\/\/([^\/?#]*@)?([^\/?#]*)/i.exec(url);
        if (!match)
            return 'null';
        try {
            var parsed = new global.URL(url);
            return parsed.protocol + '//' + parsed.host;
        } catch (e) {
            return match[1].toLowerCase() + '://' + match[3].toLowerCase();
        }
    }

    // The page's origin, which the handshake names as a browser's does.
    function pageOrigin() {
        var origin = global.location && global.location.origin;
        return origin && origin !== 'null' ? String(origin) : null;
    }

    function WebSocket(url, protocols) {
        if (!(this instanceof WebSocket))
            throw new TypeError("Failed to construct 'WebSocket': Please use the 'new' operator");
        var self = this;
        var target = checkedUrl(String(url));
        var list = checkedProtocols(protocols);
        this.url = target;
        this.readyState = WebSocket.CONNECTING;
        Object.defineProperty(this, '_binaryType', { value: 'blob', writable: true });
        this.protocol = '';
        this.extensions = '';
        // Bytes sent after the close started: counted, never sent.
        this._unsent = 0;
        var origin = originOf(target);
        var headers = {};
        if (pageOrigin())
            headers.Origin = pageOrigin();
        this._native = new NativeWebSocket();
        this._native.open(target, list.join(','), {
            onOpen: function (protocol) {
                self.readyState = WebSocket.OPEN;
                self.protocol = protocol === undefined || protocol === null ? '' : String(protocol);
                wg.dispatch(self, new Event('open'));
            },
            onMsg: function (data) {
                if (typeof data !== 'string' && self._binaryType === 'blob')
                    data = new global.Blob([data]);
                wg.dispatch(self, new global.MessageEvent('message', { data: data, origin: origin }));
            },
            onError: function () {
                // A failed connection is closed by the time its error is seen.
                self.readyState = WebSocket.CLOSED;
                wg.dispatch(self, new Event('error'));
            },
            onClose: function (code, reason, wasClean) {
                self.readyState = WebSocket.CLOSED;
                wg.dispatch(self, new CloseEvent('close', {
                    code: code === undefined ? 1006 : Number(code),
                    reason: reason === undefined ? '' : String(reason),
                    wasClean: wasClean === true
                }));
            }
        }, headers);
    }

    WebSocket.CONNECTING = 0;
    WebSocket.OPEN = 1;
    WebSocket.CLOSING = 2;
    WebSocket.CLOSED = 3;
    WebSocket.prototype.CONNECTING = 0;
    WebSocket.prototype.OPEN = 1;
    WebSocket.prototype.CLOSING = 2;
    WebSocket.prototype.CLOSED = 3;
    wg.addEventMethods(WebSocket.prototype);

    // "blob" or "arraybuffer"; any other value is ignored, as a browser ignores a value outside
    // the enumeration.
    Object.defineProperty(WebSocket.prototype, 'binaryType', {
        get: function () {
            return this._binaryType;
        },
        set: function (value) {
            value = String(value);
            if (value === 'blob' || value === 'arraybuffer')
                this._binaryType = value;
            else
                console.warn("The provided value '" + value + "' is not a valid enum value of type BinaryType.");
        },
        enumerable: true,
        configurable: true
    });

    Object.defineProperty(WebSocket.prototype, 'bufferedAmount', {
        get: function () {
            return (this._native ? this._native.bufferedAmount() : 0) + (this._unsent || 0);
        },
        enumerable: true,
        configurable: true
    });

    WebSocket.prototype.send = function (data) {
        if (this.readyState === WebSocket.CONNECTING)
            throw domException('InvalidStateError', "Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.");
        if (data instanceof DataView)
            data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        else if (global.Blob && data instanceof global.Blob)
            data = data._data;
        else if (data === null || typeof data !== 'object' || !(data instanceof ArrayBuffer || ArrayBuffer.isView(data)))
            data = String(data);
        if (this.readyState !== WebSocket.OPEN) {
            this._unsent += typeof data === 'string' ? utf8Length(data) : data.byteLength;
            return;
        }
        this._native.send(data);
    };

    WebSocket.prototype.close = function (code, reason) {
        if (code !== undefined) {
            code = Number(code);
            code = isNaN(code) ? 0 : Math.min(65535, Math.max(0, Math.round(code)));
            if (!(code === 1000 || (code >= 3000 && code <= 4999)))
                throw domException('InvalidAccessError', "Failed to execute 'close' on 'WebSocket': The code must be either 1000, or between 3000 and 4999. "
                    + code + ' is neither.');
        }
        if (reason !== undefined) {
            reason = String(reason);
            if (utf8Length(reason) > 123)
                throw domException('SyntaxError', "Failed to execute 'close' on 'WebSocket': The message must not be greater than 123 bytes.");
        }
        if (this.readyState === WebSocket.CLOSING || this.readyState === WebSocket.CLOSED)
            return;
        this.readyState = WebSocket.CLOSING;
        if (code === undefined && reason !== undefined && reason !== '')
            code = 1000;
        this._native.close(code, reason);
    };

    global.WebSocket = WebSocket;
    global.CloseEvent = CloseEvent;
})(typeof window !== 'undefined' ? window : this, vesko_native);
