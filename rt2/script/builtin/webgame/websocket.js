// The browser's WebSocket over the runtime's native one (vesko_native.WebSocket). Part of the
// built-in WebGame script.
//
// Binary messages arrive as ArrayBuffers (binaryType "arraybuffer"); a DataView is sent as the
// bytes it views. The close event carries the code and reason of the close frame that ended the
// connection (1005 when it had none), and 1006 with wasClean false when the connection failed or
// dropped without one.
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

    function WebSocket(url, protocols) {
        if (!(this instanceof WebSocket))
            throw new TypeError("Failed to construct 'WebSocket': Please use the 'new' operator");
        var self = this;
        var target = checkedUrl(String(url));
        var list = checkedProtocols(protocols);
        this.url = target;
        this.readyState = WebSocket.CONNECTING;
        this.binaryType = 'arraybuffer';
        this.protocol = '';
        this.extensions = '';
        // Bytes sent after the close started: counted, never sent.
        this._unsent = 0;
        this._native = new NativeWebSocket();
        this._native.open(target, list.join(','), {
            onOpen: function (protocol) {
                self.readyState = WebSocket.OPEN;
                self.protocol = protocol === undefined || protocol === null ? '' : String(protocol);
                wg.dispatch(self, wg.makeEvent('open'));
            },
            onMsg: function (data) {
                wg.dispatch(self, wg.makeEvent('message', { data: data, origin: 'local', ports: -1, source: self }));
            },
            onError: function (message) {
                wg.dispatch(self, wg.makeEvent('error', { message: message }));
            },
            onClose: function (code, reason, wasClean) {
                self.readyState = WebSocket.CLOSED;
                wg.dispatch(self, wg.makeEvent('close', {
                    code: code === undefined ? 1006 : Number(code),
                    reason: reason === undefined ? '' : String(reason),
                    wasClean: wasClean === true
                }));
            }
        });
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
})(typeof window !== 'undefined' ? window : this, vesko_native);
