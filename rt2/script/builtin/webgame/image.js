// Images for games: the browser's Image and HTMLImageElement over the runtime's native image
// (vesko_native.Image). Part of the built-in WebGame script.
//
// Setting src to a data URL (any text holding "base64,") decodes it natively. Any other URL is
// downloaded through vesko_native.loadResource into the on-disk cache, once per URL: images that
// ask for a URL already on its way wait for that download. The cached file is then loaded by
// path. Either way the native image reports back through its onload or onerror method, which
// marks the element complete and fires "load" or "error" on it.
(function (global, native) {
    'use strict';

    var NativeImage = native.Image;

    // A line of the runtime's own; to the console where the rest of the built-in script is not
    // there (the image part runs alone in some hosts).
    function logError(text) {
        var wg = native._webgame;
        if (wg && wg.logError)
            wg.logError(text);
        else
            console.error(text);
    }

    // An exception of a listener becomes an uncaught error of its own, reported after the
    // dispatch.
    function reportLater(error) {
        var wg = native._webgame;
        if (wg && wg.reportLater)
            wg.reportLater(error);
        else
            logError(String(error));
    }

    // URL -> the elements waiting for its download.
    var downloads = {};

    function logDownloadFailure(url, code) {
        logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
    }

    // Ends the download of url and hands each waiting element that still wants it to `action`.
    function finishDownload(url, action) {
        var waiting = downloads[url] || [];
        delete downloads[url];
        for (var i = 0; i < waiting.length; i++) {
            if (waiting[i]._src === url)
                action(waiting[i]);
        }
    }

    function failDownload(url, code) {
        logDownloadFailure(url, code);
        finishDownload(url, function (image) {
            image.complete = true;
            image._state = 2;
            image._dispatch('error');
        });
    }

    function requestDownload(image, url) {
        if (downloads[url]) {
            // An element that asks again for the URL it waits for still loads it once.
            if (downloads[url].indexOf(image) === -1)
                downloads[url].push(image);
            return;
        }
        downloads[url] = [image];
        // A response served from the cache may come without headers: no status means success.
        var status = 200;
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (requestUrl, localPath) {
                if (status !== 200) {
                    failDownload(url, status);
                    return;
                }
                finishDownload(url, function (image) {
                    image._native.loadByPath(localPath);
                });
            },
            onError: function (json) {
                var code = -1;
                try {
                    code = JSON.parse(json).code;
                } catch (e) {
                    // Not the network manager's JSON: keep -1.
                }
                failDownload(url, code);
            },
            onTimeout: function () {
                failDownload(url, 'timeout');
            },
            onAbort: function () {
                failDownload(url, 'abort');
            }
        }, 'img');
    }

    // Gives the element a new native image. A native image keeps the bytes of its first data URL
    // through any later one, so every source after the first gets a new image; the events of a
    // replaced image (a load still on its way) are dropped.
    function attachNative(element) {
        var image = new NativeImage();
        element._native = image;
        element._state = 0;
        image.onload = function () {
            if (element._native !== image)
                return;
            element.complete = true;
            element._state = 1;
            element._dispatch('load');
        };
        image.onerror = function () {
            if (element._native !== image)
                return;
            element.complete = true;
            // SVG is not decoded here: such an image draws as one of no size, not as a broken one.
            element._state = isSvg(element._src) ? 0 : 2;
            element._dispatch('error');
        };
    }

    // Whether the pixels of `url` are another origin's, which a page may show but not read
    // (https://html.spec.whatwg.org/#cors-same-origin): a page served over HTTP(S) reading an image
    // of another scheme, host or port without asking for CORS. An image with a crossorigin
    // attribute is taken as granted; data: and blob: URLs are the page's own. A game loaded from
    // a package or from files reads every image.
    function crossOriginTainted(element, url) {
        var page = global.location;
        if (!page || !/^https?:$/.test(page.protocol) || element.getAttribute('crossorigin') !== null)
            return false;
        var at;
        try {
            at = new global.URL(url, page.href);
        } catch (e) {
            return false;
        }
        if (at.protocol === 'data:' || at.protocol === 'blob:')
            return false;
        return at.protocol + '//' + at.host !== page.protocol + '//' + page.host;
    }

    function isSvg(url) {
        return /^data:image\/svg|\.svg(?:[?#]|$)/i.test(String(url));
    }

    // A relative URL set by a child window's script, or on an image a child window made, is
    // resolved against that window's document (a frame in a subfolder loads its own files); the
    // page's own stay as set, resolved by the download against the page.
    function resolvedInWindow(image, value) {
        var wg = native._webgame;
        var win = (wg && wg.incumbentWindow) || image._window;
        if (!win || !win.document || value === '' || /^(data|blob):/i.test(value))
            return value;
        try {
            return new global.URL(value, win.document.baseURI).href;
        } catch (e) {
            return value;
        }
    }

    function HTMLImageElement(width, height) {
        this._src = '';
        this._sourceSet = false;
        this._tainted = false;
        this._width = width === undefined ? undefined : width >>> 0;
        this._height = height === undefined ? undefined : height >>> 0;
        this._listeners = {};
        this.complete = false;
        this.onload = null;
        this.onerror = null;
        // The window whose script made it (a child window's, else null): its listeners run as
        // that window's script, and a relative src is resolved against its document.
        var wg = native._webgame;
        this._window = (wg && wg.incumbentWindow) || null;
        attachNative(this);
    }

    var proto = HTMLImageElement.prototype;
    proto.tagName = 'IMG';
    proto.nodeName = 'IMG';
    proto.nodeType = 1;

    Object.defineProperty(proto, 'src', {
        configurable: true,
        get: function () {
            return this._src;
        },
        set: function (value) {
            value = resolvedInWindow(this, String(value));
            this._src = value;
            this.complete = false;
            if (this._sourceSet)
                attachNative(this);
            this._sourceSet = true;
            this._state = 0;
            this._tainted = crossOriginTainted(this, value);
            if (value.indexOf('base64,') !== -1)
                this._native.loadByBase64(value);
            else if (value === '')
                this._native.loadByPath(''); // no such file: "error"
            else
                requestDownload(this, value);
        }
    });

    // The size the page set, else the image's own.
    Object.defineProperty(proto, 'width', {
        get: function () {
            return this._width !== undefined ? this._width : this._native.width;
        },
        set: function (value) {
            this._width = value >>> 0;
        }
    });
    Object.defineProperty(proto, 'height', {
        get: function () {
            return this._height !== undefined ? this._height : this._native.height;
        },
        set: function (value) {
            this._height = value >>> 0;
        }
    });
    Object.defineProperty(proto, 'naturalWidth', {
        get: function () {
            return this._native.width;
        }
    });
    Object.defineProperty(proto, 'naturalHeight', {
        get: function () {
            return this._native.height;
        }
    });

    // Attributes other than the source and the size are kept as they are set (id, class,
    // data-*, crossorigin, ...), by lower-case name.
    function otherAttributes(element) {
        if (!Object.prototype.hasOwnProperty.call(element, '_attributes'))
            Object.defineProperty(element, '_attributes', { value: {} });
        return element._attributes;
    }
    proto.getAttribute = function (name) {
        name = String(name).toLowerCase();
        if (name === 'src')
            return this._src;
        if (name === 'width' || name === 'height')
            return String(this[name]);
        var others = otherAttributes(this);
        return Object.prototype.hasOwnProperty.call(others, name) ? others[name] : null;
    };
    proto.setAttribute = function (name, value) {
        name = String(name).toLowerCase();
        if (name === 'src' || name === 'width' || name === 'height')
            this[name] = value;
        else
            otherAttributes(this)[name] = String(value);
        if (name === 'crossorigin')
            this._tainted = this._sourceSet && crossOriginTainted(this, this._src);
    };
    // Without a source the image is complete and has nothing to draw.
    proto.removeAttribute = function (name) {
        name = String(name).toLowerCase();
        if (name === 'src')
            dropSource(this);
        else if (name === 'width' || name === 'height')
            this['_' + name] = undefined;
        else
            delete otherAttributes(this)[name];
        if (name === 'crossorigin')
            this._tainted = this._sourceSet && crossOriginTainted(this, this._src);
    };
    ['crossOrigin', 'alt', 'decoding', 'loading', 'referrerPolicy'].forEach(function (name) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                var value = this.getAttribute(name);
                return value === null ? (name === 'crossOrigin' ? null : '') : value;
            },
            set: function (value) {
                if (value === null)
                    this.removeAttribute(name);
                else
                    this.setAttribute(name, value);
            }
        });
    });
    ['offsetWidth', 'clientWidth'].forEach(function (name) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this.width;
            }
        });
    });
    ['offsetHeight', 'clientHeight'].forEach(function (name) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this.height;
            }
        });
    });

    // Resolves once the image has loaded (at once when it has); rejects with an EncodingError
    // when it fails or has no source.
    proto.decode = function () {
        var image = this;
        function failure() {
            var message = 'The source image cannot be decoded.';
            var wg = native._webgame;
            return wg && wg.domException ? wg.domException('EncodingError', message) : new Error(message);
        }
        return new Promise(function (resolve, reject) {
            if (image._state === 1) {
                resolve();
                return;
            }
            if (image._state === 2 || !image._sourceSet) {
                reject(failure());
                return;
            }
            function settle(event) {
                image.removeEventListener('load', settle);
                image.removeEventListener('error', settle);
                if (event.type === 'load')
                    resolve();
                else
                    reject(failure());
            }
            image.addEventListener('load', settle);
            image.addEventListener('error', settle);
        });
    };
    function dropSource(element) {
        element._src = '';
        element._tainted = false;
        attachNative(element);
        element._sourceSet = false;
        element.complete = true;
    }

    proto.addEventListener = function (type, listener) {
        if (typeof listener !== 'function')
            return;
        var list = this._listeners[type] || (this._listeners[type] = []);
        if (list.indexOf(listener) === -1)
            list.push(listener);
    };
    proto.removeEventListener = function (type, listener) {
        var list = this._listeners[type];
        var index = list ? list.indexOf(listener) : -1;
        if (index !== -1)
            list.splice(index, 1);
    };

    // Fires `type` at the on-handler first, then at the listeners present when it started. A
    // throwing listener is reported and does not stop the others.
    proto._dispatch = function (type) {
        var event = { type: type, target: this, currentTarget: this };
        var handler = this['on' + type];
        var list = (this._listeners[type] || []).slice();
        if (typeof handler === 'function')
            list.unshift(handler);
        var wg = native._webgame;
        if (this._window && wg && wg.withIncumbentWindow && wg.incumbentWindow !== this._window) {
            var image = this;
            wg.withIncumbentWindow(this._window, function () {
                image._dispatch(type);
            });
            return;
        }
        for (var i = 0; i < list.length; i++) {
            try {
                list[i].call(this, event);
            } catch (e) {
                if (this._window && wg && wg.reportListenerError)
                    wg.reportListenerError(e, this, this._window);
                else
                    reportLater(e);
            }
        }
    };
    proto.dispatchEvent = function (event) {
        this._dispatch(event && event.type);
        return true;
    };

    // `new Image(w, h)` makes an HTMLImageElement.
    function Image(width, height) {
        HTMLImageElement.call(this, width, height);
    }
    Image.prototype = proto;

    global.HTMLImageElement = HTMLImageElement;
    global.Image = Image;

    // The <img> elements of the page's HTML (below) are images too for instanceof.
    [HTMLImageElement, Image].forEach(function (constructor) {
        Object.defineProperty(constructor, Symbol.hasInstance, {
            configurable: true,
            value: function (value) {
                return Function.prototype[Symbol.hasInstance].call(this, value)
                    || !!(value && typeof value === 'object' && value._adoptedImage);
            }
        });
    });

    // The <img> elements of the page's HTML are the parser's elements: each gets the image's
    // own state and properties (its source from the "src" attribute, the size from "width" and
    // "height"), so that it loads and draws like an Image the script made. Its events go through
    // the element's listeners.
    function adoptImageElement(element) {
        if (element._native)
            return;
        function sizeAttribute(name) {
            var value = element.getAttribute(name);
            return value === null || !/^\s*\d/.test(value) ? undefined : parseInt(value, 10) >>> 0;
        }
        Object.defineProperties(element, {
            _native: { writable: true, value: null },
            _src: { writable: true, value: '' },
            _sourceSet: { writable: true, value: false },
            _tainted: { writable: true, value: false },
            _width: { writable: true, value: sizeAttribute('width') },
            _height: { writable: true, value: sizeAttribute('height') },
            _state: { writable: true, value: 0 },
            _adoptedImage: { value: true },
            complete: { writable: true, enumerable: true, value: false },
            decode: { configurable: true, writable: true, value: proto.decode },
            _dispatch: {
                value: function (type) {
                    var wg = native._webgame;
                    if (wg && wg.dispatch)
                        wg.dispatch(this, new global.Event(type));
                }
            }
        });
        ['src', 'width', 'height', 'naturalWidth', 'naturalHeight'].forEach(function (name) {
            var descriptor = Object.getOwnPropertyDescriptor(proto, name);
            Object.defineProperty(element, name, {
                configurable: true,
                get: descriptor.get,
                set: descriptor.set
            });
        });
        // The attribute calls also change the image.
        var elementProto = Object.getPrototypeOf(element);
        Object.defineProperties(element, {
            setAttribute: {
                configurable: true,
                writable: true,
                value: function (name, value) {
                    elementProto.setAttribute.call(this, name, value);
                    name = String(name).toLowerCase();
                    if (name === 'src')
                        this.src = value;
                    else if (name === 'width' || name === 'height')
                        this['_' + name] = sizeAttribute(name);
                    else if (name === 'crossorigin')
                        this._tainted = this._sourceSet && crossOriginTainted(this, this._src);
                }
            },
            removeAttribute: {
                configurable: true,
                writable: true,
                value: function (name) {
                    elementProto.removeAttribute.call(this, name);
                    name = String(name).toLowerCase();
                    if (name === 'src')
                        dropSource(this);
                    else if (name === 'width' || name === 'height')
                        this['_' + name] = undefined;
                    else if (name === 'crossorigin')
                        this._tainted = this._sourceSet && crossOriginTainted(this, this._src);
                }
            }
        });
        attachNative(element);
        // An SVG <image> names its source with href (or the older xlink:href).
        var source = element.getAttribute('src');
        if (source === null && element.localName === 'image')
            source = element.getAttribute('href') || element.getAttribute('xlink:href');
        if (source === null)
            element.complete = true; // no source: nothing to wait for
        else
            element.src = source;
    }

    // Sets up the document's <img> elements, which start loading, and returns the function
    // that calls `done` once each of them has loaded or failed (at once when none is waiting).
    // The elements are kept: their state lives on them.
    var wg = native._webgame;
    if (wg) {
        wg.documentImages = [];
        // The <img> elements of the page's HTML set up so far.
        var parsedImages = [];
        // An <img> made from markup (innerHTML) is set up and loads as those of the page's HTML.
        wg.adoptImageElement = function (element) {
            if (element._native || typeof element.getAttribute !== 'function')
                return;
            adoptImageElement(element);
            wg.documentImages.push(element);
        };
        // The elements the parse has reached become images as it reaches each script, so that a
        // script sees the <img> above it as one (with decode, complete, ...) that is loading.
        wg.adoptParsedImages = function () {
            var document = global.document;
            var found = document && document.getElementsByTagName
                ? document.getElementsByTagName('img').concat(document.getElementsByTagName('image')) : [];
            for (var i = 0; i < found.length; i++) {
                var element = found[i];
                if (element._native || typeof element.getAttribute !== 'function')
                    continue;
                adoptImageElement(element);
                wg.documentImages.push(element);
                parsedImages.push(element);
            }
        };
        wg.adoptDocumentImages = function () {
            wg.adoptParsedImages();
            var adopted = parsedImages.slice();
            return function (done) {
                var pending = 0;
                adopted.forEach(function (element) {
                    if (element.complete)
                        return;
                    ++pending;
                    function settled() {
                        element.removeEventListener('load', settled);
                        element.removeEventListener('error', settled);
                        if (--pending === 0)
                            done();
                    }
                    element.addEventListener('load', settled);
                    element.addEventListener('error', settled);
                });
                if (pending === 0)
                    done();
            };
        };
    }
})(typeof window !== 'undefined' ? window : this, vesko_native);
