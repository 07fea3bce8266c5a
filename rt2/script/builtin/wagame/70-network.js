// HTTP requests, downloads, uploads and sockets of `wx`.
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;

    function isBinary(value) {
        return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
    }

    function headerValue(headers, name) {
        var lower = name.toLowerCase();
        for (var key in headers) {
            if (key.toLowerCase() === lower)
                return String(headers[key]);
        }
        return undefined;
    }

    function formEncode(data) {
        var pairs = [];
        for (var key in data) {
            var value = data[key];
            if (value === undefined)
                continue;
            if (value !== null && typeof value === 'object')
                value = JSON.stringify(value);
            pairs.push(encodeURIComponent(key) + '=' + encodeURIComponent(value === null ? '' : value));
        }
        return pairs.join('&');
    }

    // The request body: a string or binary data as it is; an object as JSON for a POST without a
    // form content type, else as a URL-encoded form.
    function requestBody(data, method, headers) {
        if (data === undefined || data === null)
            return '';
        if (typeof data === 'string' || isBinary(data))
            return data;
        if (typeof data !== 'object')
            return String(data);
        var contentType = headerValue(headers, 'content-type');
        if (method === 'POST' && contentType.indexOf('application/x-www-form-urlencoded') === -1)
            return JSON.stringify(data);
        return formEncode(data);
    }

    function appendQuery(url, query) {
        if (query === '')
            return url;
        var hash = url.indexOf('#');
        var fragment = hash === -1 ? '' : url.slice(hash);
        var base = hash === -1 ? url : url.slice(0, hash);
        var separator = base.indexOf('?') === -1 ? '?' : (/[?&]$/.test(base) ? '' : '&');
        return base + separator + query + fragment;
    }

    function parseHeaders(text) {
        var headers = wa.parseJson(text, {});
        return typeof headers === 'object' ? headers : {};
    }

    // One readable errMsg for a failure: texts that already are one stay as they are; the
    // network's {"url", "path", "code"} answers say what went wrong.
    function errorMessage(text, fallback) {
        text = text === undefined || text === null ? '' : String(text);
        var prefix = fallback.replace(/:fail$/, '');
        if (/^[A-Za-z]+:fail/.test(text))
            return text;
        var result = wa.parseJson(text, null);
        if (result && typeof result === 'object') {
            if (result.errMsg)
                return errorMessage(String(result.errMsg), fallback);
            var code = Number(result.code) || 0;
            return prefix + ':fail ' + (code > 0 ? 'HTTP status ' + code : 'network error');
        }
        return text ? fallback + ' ' + text : fallback;
    }

    wx.request = function (options) {
        options = options || {};
        var method = options.method ? String(options.method).toUpperCase() : 'GET';
        var dataType = options.dataType === undefined ? 'json' : options.dataType;
        var responseType = options.responseType === undefined ? 'text' : options.responseType;
        var headers = {};
        if (options.header && typeof options.header === 'object') {
            for (var name in options.header)
                headers[name] = String(options.header[name]);
        }
        // Without a content type of the game's own, a body goes as JSON.
        if (headerValue(headers, 'content-type') === undefined)
            headers['content-type'] = 'application/json';
        var url = String(options.url === undefined ? '' : options.url);
        var body = requestBody(options.data, method, headers);
        if (method === 'GET') {
            if (body !== '' && !isBinary(body))
                url = appendQuery(url, body);
            body = '';
        }

        var status = 0;
        var responseHeaders = {};
        var finished = false;
        function finish(succeeded, result) {
            if (finished)
                return;
            finished = true;
            if (succeeded)
                wa.succeed(options, result);
            else
                wa.fail(options, result);
        }

        var callback = {
            onHeader: function (headersText, code) {
                status = Number(code) || 0;
                responseHeaders = parseHeaders(headersText);
            },
            onSuccess: function (requestUrl, data) {
                var contentType = headerValue(responseHeaders, 'content-type');
                if (dataType === 'json' && responseType !== 'arraybuffer' && typeof data === 'string' && data !== ''
                    && (contentType === undefined || contentType.indexOf('application/json') !== -1)) {
                    try {
                        data = JSON.parse(data);
                    } catch (e) {
                        // Not JSON after all: the text goes as it is.
                    }
                }
                finish(true, { data: data, statusCode: status, header: responseHeaders });
            },
            onError: function (text) {
                finish(false, { errMsg: errorMessage(text, 'request:fail') });
            },
            onTimeout: function () {
                finish(false, {});
            },
            onAbort: function () {
                finish(false, { errMsg: 'request:fail abort' });
            }
        };
        var taskId = native.httpRequest(url, method, JSON.stringify(headers), body, responseType === 'arraybuffer',
            callback, 1000000);
        return {
            abort: function () {
                if (typeof taskId === 'number' && taskId >= 0)
                    native.abortNetworkTask(taskId);
            }
        };
    };

    // A task of fs.downloadFile or fs.uploadFile with its progress listeners.
    function transferTask(getId) {
        var progress = [];
        return {
            listeners: progress,
            task: {
                abort: function () {
                    var id = getId();
                    if (typeof id === 'number' && id >= 0)
                        native.abortNetworkTask(id);
                },
                onProgressUpdate: function (fn) {
                    if (typeof fn === 'function')
                        progress.push(fn);
                },
                offProgressUpdate: function (fn) {
                    var index = progress.indexOf(fn);
                    if (index !== -1)
                        progress.splice(index, 1);
                }
            }
        };
    }

    function progressEvent(listeners, loaded, total) {
        loaded = Number(loaded) || 0;
        total = Number(total) || 0;
        var event = {
            progress: total > 0 ? Math.floor(loaded * 100 / total) : 0,
            totalBytesWritten: loaded,
            totalBytesExpectedToWrite: total
        };
        listeners.slice().forEach(function (fn) {
            wa.call(fn, [event]);
        });
    }

    wx.downloadFile = function (options) {
        options = options || {};
        var status = 0;
        var id = -1;
        var transfer = transferTask(function () { return id; });
        var filePath = options.filePath === undefined ? '' : String(options.filePath);
        id = native.fs.downloadFile(String(options.url === undefined ? '' : options.url), filePath,
            JSON.stringify(options.header && typeof options.header === 'object' ? options.header : {}), {
                onHeader: function (headers, code) {
                    status = Number(code) || 0;
                },
                onProgress: function (loaded, total) {
                    progressEvent(transfer.listeners, loaded, total);
                },
                // The native side gives the disk path and the game's own path of the file: the
                // game only ever sees its own (a user:// path or one of the temporary root).
                onSuccess: function (diskPath, gamePath) {
                    var result = { statusCode: status };
                    var path = gamePath === undefined || gamePath === null || gamePath === '' ? diskPath : gamePath;
                    if (filePath)
                        result.filePath = path;
                    else
                        result.tempFilePath = path;
                    wa.succeed(options, result);
                },
                onError: function (text) {
                    wa.fail(options, { errMsg: errorMessage(text, 'downloadFile:fail') });
                },
                onAbort: function () {
                    wa.fail(options, { errMsg: 'downloadFile:fail abort' });
                }
            });
        return transfer.task;
    };

    wx.uploadFile = function (options) {
        options = options || {};
        var status = 0;
        var id = -1;
        var transfer = transferTask(function () { return id; });
        var formData = options.formData && typeof options.formData === 'object' ? options.formData : {};
        id = native.fs.uploadFile(String(options.url === undefined ? '' : options.url),
            String(options.filePath === undefined ? '' : options.filePath),
            String(options.name === undefined ? 'file' : options.name),
            JSON.stringify(options.header && typeof options.header === 'object' ? options.header : {}),
            JSON.stringify(formData), {
                onHeader: function (headers, code) {
                    status = Number(code) || 0;
                },
                onProgress: function (loaded, total) {
                    progressEvent(transfer.listeners, loaded, total);
                },
                onSuccess: function (data) {
                    if (status >= 400) {
                        wa.fail(options, { errMsg: 'uploadFile:fail HTTP status ' + status, statusCode: status, data: data });
                        return;
                    }
                    wa.succeed(options, { data: data, statusCode: status });
                },
                onError: function (text) {
                    wa.fail(options, { errMsg: errorMessage(text, 'uploadFile:fail') });
                },
                onAbort: function () {
                    wa.fail(options, { errMsg: 'uploadFile:fail abort' });
                }
            });
        return transfer.task;
    };

    // ---- Sockets ----

    // The wx.onSocket* functions follow the socket of the last connectSocket.
    var currentSocket = null;
    var globalSocketListeners = { open: null, error: null, message: null, close: null };

    function SocketTask(options) {
        var task = this;
        var listeners = { open: [], error: [], message: [], close: [] };
        this.readyState = 0;

        function emit(kind, event) {
            listeners[kind].slice().forEach(function (fn) {
                wa.call(fn, [event]);
            });
            if (currentSocket === task && globalSocketListeners[kind])
                wa.call(globalSocketListeners[kind], [event]);
        }

        ['open', 'error', 'message', 'close'].forEach(function (kind) {
            var suffix = kind.charAt(0).toUpperCase() + kind.slice(1);
            task['on' + suffix] = function (fn) {
                if (typeof fn === 'function')
                    listeners[kind].push(fn);
            };
        });

        var protocols = Array.isArray(options.protocols) ? options.protocols.map(String).join(',') : '';
        var header = options.header && typeof options.header === 'object' ? options.header : {};
        this._socket = new native.WebSocket();
        this._socket.open(String(options.url === undefined ? '' : options.url), protocols, {
            onOpen: function (protocol) {
                task.readyState = 1;
                emit('open', { header: protocol ? { 'Sec-WebSocket-Protocol': String(protocol) } : {},
                    profile: {} });
            },
            onMsg: function (data) {
                emit('message', { data: data });
            },
            onError: function (message) {
                emit('error', { errMsg: String(message === undefined ? '' : message) });
            },
            onClose: function (code, reason) {
                task.readyState = 3;
                emit('close', { code: code === undefined ? 1006 : Number(code),
                    reason: reason === undefined ? '' : String(reason) });
            }
        }, header);

        this.send = function (sendOptions) {
            sendOptions = sendOptions || {};
            if (task.readyState !== 1) {
                wa.fail(sendOptions, { errMsg: 'sendSocketMessage:fail socket is not connected' });
                return;
            }
            var data = sendOptions.data;
            if (data instanceof DataView)
                data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
            task._socket.send(isBinary(data) ? data : String(data === undefined ? '' : data));
            wa.succeed(sendOptions, {});
        };
        this.close = function (closeOptions) {
            closeOptions = closeOptions || {};
            var code = closeOptions.code === undefined ? 1000 : Number(closeOptions.code);
            var reason = closeOptions.reason === undefined ? '' : String(closeOptions.reason);
            if (!(code === 1000 || (code >= 3000 && code <= 4999))) {
                wa.fail(closeOptions, { errMsg: 'closeSocket:fail the code must be 1000 or between 3000 and 4999' });
                return;
            }
            if (task.readyState === 2 || task.readyState === 3) {
                wa.fail(closeOptions, { errMsg: 'closeSocket:fail socket is not connected' });
                return;
            }
            task.readyState = 2;
            task._socket.close(code, reason);
            wa.succeed(closeOptions, {});
        };
    }

    wx.connectSocket = function (options) {
        options = options || {};
        if (!native.WebSocket) {
            wa.fail(options, { errMsg: 'connectSocket:fail not supported' });
            return null;
        }
        currentSocket = new SocketTask(options);
        wa.succeed(options, {});
        return currentSocket;
    };
    wx.closeSocket = function (options) {
        if (currentSocket)
            currentSocket.close(options);
        else
            wa.fail(options, { errMsg: 'closeSocket:fail socket is not connected' });
    };
    wx.sendSocketMessage = function (options) {
        if (currentSocket)
            currentSocket.send(options);
        else
            wa.fail(options, { errMsg: 'sendSocketMessage:fail socket is not connected' });
    };
    ['Open', 'Error', 'Message', 'Close'].forEach(function (suffix) {
        wx['onSocket' + suffix] = function (fn) {
            globalSocketListeners[suffix.toLowerCase()] = typeof fn === 'function' ? fn : null;
        };
    });
})(this, vesko_native);
