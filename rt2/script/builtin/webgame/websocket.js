// The browser's WebSocket over the runtime's native one (vesko_native.WebSocket). Part of the
// built-in WebGame script.
//
// Binary messages arrive as ArrayBuffers (binaryType "arraybuffer"); a DataView is sent as the
// bytes it views. The close event carries the code given to close(), else 1005.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeWebSocket = native.WebSocket;

    function WebSocket(url, protocols) {
        if (!(this instanceof WebSocket))
            throw new TypeError("Failed to construct 'WebSocket': Please use the 'new' operator");
        var self = this;
        this.url = String(url);
        this.readyState = WebSocket.CONNECTING;
        this.binaryType = 'arraybuffer';
        this.protocol = '';
        this.extensions = '';
        this.bufferedAmount = 0;
        this._closeCode = 1005;
        this._closeReason = '';
        this._native = new NativeWebSocket();
        var list = protocols === undefined ? [] : [].concat(protocols);
        this._native.open(this.url, list.join(','), {
            onOpen: function () {
                self.readyState = WebSocket.OPEN;
                wg.dispatch(self, wg.makeEvent('open'));
            },
            onMsg: function (data) {
                wg.dispatch(self, wg.makeEvent('message', { data: data, origin: 'local', ports: -1, source: self }));
            },
            onError: function (message) {
                wg.dispatch(self, wg.makeEvent('error', { message: message }));
            },
            onClose: function () {
                self.readyState = WebSocket.CLOSED;
                wg.dispatch(self, wg.makeEvent('close', { code: self._closeCode, reason: self._closeReason,
                    wasClean: self._closeCode !== 1005 }));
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

    WebSocket.prototype.send = function (data) {
        if (data instanceof DataView)
            data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        else if (data !== null && typeof data === 'object' && !(data instanceof ArrayBuffer) && !ArrayBuffer.isView(data))
            data = String(data);
        else if (typeof data !== 'object')
            data = String(data);
        this._native.send(data);
    };

    WebSocket.prototype.close = function (code, reason) {
        if (this.readyState === WebSocket.CLOSING || this.readyState === WebSocket.CLOSED)
            return;
        if (code !== undefined)
            this._closeCode = code;
        if (reason !== undefined)
            this._closeReason = String(reason);
        this.readyState = WebSocket.CLOSING;
        this._native.close();
    };

    global.WebSocket = WebSocket;
})(typeof window !== 'undefined' ? window : this, vesko_native);
