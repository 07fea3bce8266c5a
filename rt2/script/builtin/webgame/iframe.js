// <iframe>: HTMLIFrameElement and the child browsing contexts it shows. A child window is a
// global of its own in the page's context group (vesko_native.frameCreate), so objects pass
// between the windows as they do in a browser; its document is parsed by a page parser of its
// own, whose scripts run in that window. The child window gets the page window's built-in
// members (the constructors, console, ...) and its own window members: document, location,
// parent, top, frameElement, postMessage, listeners, timers, animation frames and workers, whose
// callbacks run as the child's script. Navigating the frame again or taking the element out of
// the document tears the old child down: its timers, animation frames and workers end, and its
// document goes with its canvases and their rendering contexts.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    if (typeof native.frameCreate !== 'function' || !native.HTMLElement || !native.Node)
        return;

    // This part comes last: the window's own names now are the built-in ones, before any page
    // script adds its own.
    var builtinNames = Object.getOwnPropertyNames(global).filter(function (name) {
        return name.charAt(0) !== '_';
    });
    // Members every child window has its own of.
    var ownMembers = [
        'window', 'self', 'parent', 'top', 'frames', 'length', 'frameElement', 'opener', 'name', 'document',
        'location', 'postMessage', 'addEventListener', 'removeEventListener', 'dispatchEvent', 'setTimeout',
        'setInterval', 'clearTimeout', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame',
        'webkitRequestAnimationFrame', 'webkitCancelAnimationFrame', 'Worker', 'vesko_native', 'onload',
        'onmessage', 'onerror', 'onunload', 'onbeforeunload'
    ];

    var setTimeoutOf = global.setTimeout;
    var setIntervalOf = global.setInterval;
    var clearTimerOf = global.clearTimeout;
    var requestFrameOf = global.requestAnimationFrame;
    var cancelFrameOf = global.cancelAnimationFrame;
    var PageWorker = global.Worker;
    var PageRequest = global.XMLHttpRequest;
    var elementProto = native.HTMLElement.prototype;
    var nodeProto = native.Node.prototype;

    // The frames whose element is in a document: { element, frame (NativeFrame), window,
    // document, parentWindow, timers, animationFrames, workers, navigation }.
    var liveFrames = [];

    function recordOf(element) {
        return Object.prototype.hasOwnProperty.call(element, '_wgFrame') ? element._wgFrame : null;
    }

    // The document of a node of a child window's document; null for the page's own nodes.
    wg.frameDocumentOf = function (node) {
        if (!liveFrames.length || node === null || typeof node !== 'object')
            return null;
        for (var i = 0; i < liveFrames.length; i++) {
            var record = liveFrames[i];
            if (record.frame && record.frame.parser && record.frame.parser.ownsNode(node))
                return record.document;
        }
        return null;
    };

    // How the scripts a script adds to a child document run: in its window, their URLs
    // resolved against its document's; null for the page's own elements.
    wg.frameScriptRunner = function (element) {
        var document = wg.frameDocumentOf(element);
        if (!document)
            return null;
        for (var i = 0; i < liveFrames.length; i++) {
            var record = liveFrames[i];
            if (record.document === document)
                return record.scripts;
        }
        return null;
    };

    wg.isLiveWindow = function (win) {
        if (win === global)
            return true;
        for (var i = 0; i < liveFrames.length; i++) {
            if (liveFrames[i].window === win)
                return true;
        }
        return false;
    };

    // Whether the element is in its document (the page's or a child window's).
    function connected(element) {
        var document = wg.frameDocumentOf(element) || global.document;
        var root = document.documentElement;
        for (var node = element; node; node = node.parentNode) {
            if (node === root)
                return true;
        }
        return false;
    }

    function windowOfElement(element) {
        var document = wg.frameDocumentOf(element);
        return document ? document.defaultView : global;
    }

    // ---- HTMLIFrameElement ----

    function HTMLIFrameElement() {
        throw new TypeError('Illegal constructor');
    }
    HTMLIFrameElement.prototype = Object.create(elementProto);
    Object.defineProperty(HTMLIFrameElement.prototype, 'constructor', {
        configurable: true, writable: true, value: HTMLIFrameElement
    });
    Object.defineProperty(HTMLIFrameElement.prototype, 'tagName', { configurable: true, writable: true, value: 'IFRAME' });
    Object.defineProperty(HTMLIFrameElement.prototype, 'nodeName', { configurable: true, writable: true, value: 'IFRAME' });
    global.HTMLIFrameElement = HTMLIFrameElement;

    function define(name, getter, setter) {
        Object.defineProperty(HTMLIFrameElement.prototype, name, { configurable: true, get: getter, set: setter });
    }

    // src reads as the attribute resolved against the document's URL.
    define('src', function () {
        var value = this.getAttribute('src');
        if (value === null || value === '')
            return '';
        try {
            return new global.URL(value, windowOfElement(this).location.href).href;
        } catch (e) {
            return String(value);
        }
    }, function (value) {
        this.setAttribute('src', String(value));
    });
    define('contentWindow', function () {
        var record = recordOf(this);
        return record && record.window ? record.window : null;
    });
    define('contentDocument', function () {
        var record = recordOf(this);
        return record && record.document ? record.document : null;
    });
    ['name', 'width', 'height', 'allow'].forEach(function (name) {
        define(name, function () {
            var value = this.getAttribute(name);
            return value === null ? '' : value;
        }, function (value) {
            this.setAttribute(name, String(value));
        });
    });

    // Setting src (the property or the attribute) navigates the frame again, even to the same URL.
    var setAttribute = elementProto.setAttribute;
    HTMLIFrameElement.prototype.setAttribute = function (name, value) {
        setAttribute.call(this, name, value);
        if (String(name).toLowerCase() === 'src') {
            var record = recordOf(this);
            if (record && record.parentWindow)
                navigate(record);
        }
    };

    // Whether an <iframe> element may exist: one was made (createElement), found in parsed markup
    // (before each page script and at load) or set through innerHTML. Until then no tree change
    // can insert or remove one, and pages without frames pay nothing for them.
    var framesMade = false;

    // Makes an <iframe> element an HTMLIFrameElement; one in a document gets its browsing
    // context at once.
    function adopt(element) {
        if (recordOf(element))
            return recordOf(element);
        framesMade = true;
        Object.setPrototypeOf(element, HTMLIFrameElement.prototype);
        var record = {
            element: element, frame: null, window: null, document: null, parentWindow: null,
            timers: Object.create(null), animationFrames: Object.create(null), workers: [], navigation: 0
        };
        Object.defineProperty(element, '_wgFrame', { value: record });
        return record;
    }
    wg.elementSetup = wg.elementSetup || {};
    wg.elementSetup.iframe = adopt;

    function attach(element) {
        var record = adopt(element);
        if (record.parentWindow || !connected(element))
            return;
        record.parentWindow = windowOfElement(element);
        liveFrames.push(record);
        // The markup's onload attribute is a handler over the element's window.
        var onload = element.getAttribute('onload');
        if (onload !== null && typeof element.onload !== 'function') {
            try {
                element.onload = new record.parentWindow.Function('event', String(onload));
            } catch (error) {
                wg.reportLater(error);
            }
        }
        indexFrames(record.parentWindow);
        navigate(record);
    }

    // window[i] and window.frames[i]: the child windows of the window's frames, in the order
    // they joined.
    function indexFrames(win) {
        var list = framesOf(win);
        var before = Object.prototype.hasOwnProperty.call(win, '_wgFrameCount') ? win._wgFrameCount : 0;
        for (var i = list.length; i < before; i++)
            delete win[i];
        list.forEach(function (record, index) {
            Object.defineProperty(win, index, {
                configurable: true,
                get: function () {
                    return record.window;
                }
            });
        });
        Object.defineProperty(win, '_wgFrameCount', { configurable: true, value: list.length });
    }

    // The iframes of a document's markup get their browsing contexts before the next script runs.
    function attachFramesOf(document) {
        if (!document || typeof document.getElementsByTagName !== 'function')
            return;
        var found = document.getElementsByTagName('iframe');
        for (var i = 0; i < found.length; i++)
            attach(found[i]);
    }

    // ---- Navigation and teardown ----

    var kBlank = /^about:blank([?#].*)?$/i;

    // Loads the element's src into the frame, or `to` (an absolute URL its own location went to:
    // the element's src stays as it is, as in browsers).
    function navigate(record, to) {
        tearDown(record);
        var parentWindow = record.parentWindow;
        var src = record.element.getAttribute('src');
        var url = 'about:blank';
        if (to !== undefined) {
            url = to;
        } else if (src !== null && String(src).trim() !== '') {
            try {
                url = new global.URL(String(src).trim(), parentWindow.location.href).href;
            } catch (e) {
                url = 'about:blank';
            }
        }
        var navigation = ++record.navigation;
        // From the first frame on, listeners remember the window whose script added them.
        if (!wg.listenerWindows)
            wg.listenerWindows = new WeakMap();
        var frame = native.frameCreate(url);
        if (!frame)
            return;
        setUpWindow(record, frame, url);
        if (kBlank.test(url)) {
            // The empty document loads at once, and the element's load event follows as a task.
            frame.loadText('');
            return;
        }
        if (!/^https?:/i.test(url) || nestsTooDeep(parentWindow, url)) {
            // An address a page may not load (a local file, another scheme), or a frame that
            // would nest without end, leaves the frame with its empty document and fires no load
            // event, as browsers block it.
            record.quiet = frame;
            frame.loadText('');
            return;
        }
        var status = 200;
        function loadBody(localPath) {
            if (navigation !== record.navigation || record.frame !== frame)
                return;
            if (!localPath || !frame.load(localPath))
                frame.loadText('');
        }
        // A document that cannot be fetched (a missing file, an address the game may not read)
        // is an empty one: the frame still loads, as a browser's shows its error page.
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (requestUrl, localPath) {
                loadBody(localPath);
            },
            onError: function () {
                loadBody(null);
            },
            onTimeout: function () {
                loadBody(null);
            }
        }, 'iframe');
    }

    // A document that one of the frame's own ancestors shows (a page framing itself), or a
    // frame deeper than kMaxDepth, would nest frames without end.
    var kMaxDepth = 16;
    function withoutFragment(href) {
        var at = String(href).indexOf('#');
        return at === -1 ? String(href) : String(href).substring(0, at);
    }
    function nestsTooDeep(parentWindow, url) {
        var depth = 0;
        for (var win = parentWindow; win; win = win === global ? null : win.parent) {
            if (++depth > kMaxDepth || withoutFragment(win.location.href) === withoutFragment(url))
                return true;
        }
        return false;
    }

    function tearDown(record) {
        var frame = record.frame;
        if (!frame)
            return;
        var win = record.window;
        record.frame = null;
        record.window = null;
        record.document = null;
        record.scripts = null;
        // The frames inside the child go first.
        liveFrames.slice().forEach(function (inner) {
            if (inner.parentWindow === win)
                detach(inner);
        });
        Object.keys(record.timers).forEach(function (id) {
            clearTimerOf(Number(id));
        });
        record.timers = Object.create(null);
        Object.keys(record.animationFrames).forEach(function (id) {
            cancelFrameOf(Number(id));
        });
        record.animationFrames = Object.create(null);
        record.workers.forEach(function (worker) {
            try {
                worker.terminate();
            } catch (e) {
                // Ended already.
            }
        });
        record.workers = [];
        frame.beforeScript = frame.afterScript = frame.onDocumentLoaded = frame.onScriptError = null;
        frame.destroy();
        collectTornDown();
    }

    // What a torn-down child held is garbage once the wrappers handed to scripts in the last
    // frames are let go (5 frames): a full collection then releases its rendering contexts and
    // their drawing buffers, which the collector does not count. One at a time; a teardown while
    // one waits gets one more after it. Timers of delay 0 run one frame apart.
    var collectWaiting = false, collectAgain = false;
    var kFramesBeforeCollect = 6;
    function collectTornDown() {
        if (typeof native.frameCollect !== 'function')
            return;
        if (collectWaiting) {
            collectAgain = true;
            return;
        }
        collectWaiting = true;
        var frames = 0;
        (function wait() {
            if (++frames <= kFramesBeforeCollect) {
                setTimeoutOf.call(global, wait, 0);
                return;
            }
            collectWaiting = false;
            native.frameCollect();
            if (collectAgain) {
                collectAgain = false;
                collectTornDown();
            }
        })();
    }

    function detach(record) {
        tearDown(record);
        var parentWindow = record.parentWindow;
        record.parentWindow = null;
        var at = liveFrames.indexOf(record);
        if (at !== -1)
            liveFrames.splice(at, 1);
        if (parentWindow && wg.isLiveWindow(parentWindow))
            indexFrames(parentWindow);
    }

    // After a tree change: iframes that joined a document get their browsing contexts, and
    // the ones that left lose theirs.
    function isFrameElement(node) {
        return !!recordOf(node) || String(node.localName || '').toLowerCase() === 'iframe';
    }
    function holdsFrameElement(node) {
        if (isFrameElement(node))
            return true;
        if (node.nodeType === 3 || node.nodeType === 8)
            return false;
        var children = node.childNodes;
        for (var i = 0; children && i < children.length; i++) {
            if (holdsFrameElement(children[i]))
                return true;
        }
        return false;
    }
    // Pages build documents of many thousands of nodes one append at a time: a change that
    // neither inserts nor removes a frame costs no look at the whole document (whether a node is
    // connected is read from the document's root element, a search of the tree).
    function afterTreeChange(inserted, removed) {
        if (!framesMade)
            return;
        var holds = function (node) {
            return !!node && typeof node === 'object' && holdsFrameElement(node);
        };
        var insertsFrame = holds(inserted);
        if (liveFrames.length && (insertsFrame || holds(removed))) {
            liveFrames.slice().forEach(function (record) {
                if (!connected(record.element))
                    detach(record);
            });
        }
        if (insertsFrame && connected(inserted)) {
            (function walk(item) {
                if (isFrameElement(item))
                    attach(item);
                var children = item.childNodes;
                for (var i = 0; children && i < children.length; i++)
                    walk(children[i]);
            })(inserted);
        }
    }
    // The node each change takes out: replaceChild's second argument, removeChild's first.
    // `arguments` is only forwarded and read by index, never handed on as an object, so a page
    // removing many nodes allocates nothing per call.
    ['appendChild', 'insertBefore', 'replaceChild', 'removeChild'].forEach(function (name) {
        var method = nodeProto[name];
        if (typeof method !== 'function')
            return;
        nodeProto[name] = function (child) {
            // A fragment inserts its children and is empty afterwards.
            var moved = framesMade && name !== 'removeChild' && child && typeof child === 'object' && child.nodeType === 11
                ? Array.prototype.slice.call(child.childNodes || []) : null;
            var result = method.apply(this, arguments);
            if (!framesMade)
                return result;
            var removed = name === 'replaceChild' ? arguments[1] : name === 'removeChild' ? child : null;
            if (moved) {
                moved.forEach(function (node) {
                    afterTreeChange(node, null);
                });
                if (removed)
                    afterTreeChange(null, removed);
            } else {
                afterTreeChange(name === 'removeChild' ? null : child, removed);
            }
            return result;
        };
    });
    // Markup set through innerHTML: the children it replaces leave through removeChild; the
    // frames of the new markup join here. Markup without an <iframe> tag costs no walk.
    var innerHTML = Object.getOwnPropertyDescriptor(elementProto, 'innerHTML');
    if (innerHTML && innerHTML.set && innerHTML.configurable) {
        Object.defineProperty(elementProto, 'innerHTML', {
            configurable: true,
            get: innerHTML.get,
            set: function (value) {
                innerHTML.set.call(this, value);
                if (/<iframe/i.test(String(value))) {
                    framesMade = true;
                    afterTreeChange(this, null);
                }
            }
        });
    }
    if (typeof elementProto.remove === 'function') {
        var remove = elementProto.remove;
        elementProto.remove = function () {
            remove.apply(this, arguments);
            afterTreeChange(null, this);
        };
    }

    // ---- The child window ----

    // Runs `fn` as script of `win`: what it posts comes from that window.
    // What it throws is the child window's error.
    function asScriptOf(record, win, fn, self, args) {
        if (record.window !== win)
            return undefined;
        return wg.withIncumbentWindow(win, function () {
            try {
                return fn.apply(self, args || []);
            } catch (error) {
                reportError(record, win, error);
                return undefined;
            }
        });
    }

    function recordOfWindow(win) {
        for (var i = 0; i < liveFrames.length; i++) {
            if (liveFrames[i].window === win)
                return liveFrames[i];
        }
        return null;
    }

    // An uncaught error of a child window's script: its onerror, then its "error" listeners. One
    // that they throw in turn is reported as the page's, so a throwing handler cannot loop.
    function reportError(record, win, error) {
        if (record.window !== win)
            return;
        if (record.reportingError) {
            wg.reportLater(error);
            return;
        }
        var isObject = error !== null && typeof error === 'object';
        var message = isObject && error.message !== undefined ? String(error.message) : String(error);
        var filename = isObject && error.sourceURL !== undefined ? error.sourceURL : '';
        var lineno = isObject && error.line !== undefined ? error.line : 0;
        var colno = isObject && error.column !== undefined ? error.column : 0;
        record.reportingError = true;
        var onerror = win.onerror;
        try {
            if (typeof onerror === 'function') {
                try {
                    onerror.call(win, message, filename, lineno, colno, error);
                } catch (e) {
                    wg.reportLater(e);
                }
            }
            win.onerror = null;
            wg.dispatch(win, wg.makeEvent('error', {
                message: message, filename: filename, lineno: lineno, colno: colno, error: error
            }));
        } finally {
            record.reportingError = false;
            if (record.window === win)
                win.onerror = onerror;
        }
    }

    // A listener's error goes to the window whose script added it, else to the window of the
    // target (a child window, or a node of its document); the page's own to the page.
    wg.reportListenerError = function (error, target, owner) {
        var win = owner;
        if (!win && liveFrames.length) {
            if (recordOfWindow(target))
                win = target;
            else if (target && typeof target === 'object') {
                var document = wg.frameDocumentOf(target);
                win = document ? document.defaultView : null;
            }
        }
        var record = win ? recordOfWindow(win) : null;
        if (record)
            reportError(record, win, error);
        else if (!owner)
            wg.reportLater(error);
        // A window torn down meanwhile hears of nothing, and its error is not the page's.
    };

    var locationHref = Object.getOwnPropertyDescriptor(wg.Location.prototype, 'href').get;
    var locationOrigin = Object.getOwnPropertyDescriptor(wg.Location.prototype, 'origin').get;

    function frameLocation(record, win, url) {
        var location = new wg.Location(url);
        var blank = kBlank.test(url);
        Object.defineProperty(location, 'href', {
            get: function () {
                return locationHref.call(location);
            },
            set: function (value) {
                if (record.window !== win)
                    return;
                var to;
                try {
                    to = new global.URL(String(value), locationHref.call(location)).href;
                } catch (e) {
                    throw wg.domException ? wg.domException('SyntaxError', "Failed to set the 'href' property on "
                        + "'Location': '" + String(value) + "' is not a valid URL.") : e;
                }
                // A navigation to the same document and another fragment stays in the document.
                if (withoutFragment(to) === withoutFragment(locationHref.call(location)) && to.indexOf('#') !== -1) {
                    location._parts = wg.parseUrl(to);
                    return;
                }
                navigate(record, to);
            }
        });
        // An empty document has the origin of the document that made it.
        Object.defineProperty(location, 'origin', {
            get: function () {
                return blank ? record.parentWindow.location.origin
                    : locationOrigin.call(location);
            }
        });
        location.reload = function () {
            if (record.window === win)
                navigate(record, locationHref.call(location));
        };
        location.assign = location.replace = function (value) {
            location.href = value;
        };
        return location;
    }

    // What the runtime hands a child window's scripts is made in the child's realm, as a
    // browser makes it: the bodies of its requests and responses answer its own instanceof
    // ArrayBuffer, Uint8Array, Object and Array. The child's own constructors are taken before
    // any of its scripts runs.
    function makeRealm(win) {
        var OwnUint8Array = win.Uint8Array;
        var ownJSON = win.JSON;
        var transfer = win.ArrayBuffer && win.ArrayBuffer.prototype.transfer;
        return {
            // `owned`: the buffer is nobody else's, and moves into the child without a copy.
            buffer: function (value, owned) {
                if (!(value instanceof ArrayBuffer))
                    return value;
                if (owned && typeof transfer === 'function')
                    return transfer.call(value);
                var copy = new OwnUint8Array(value.byteLength);
                copy.set(new Uint8Array(value));
                return copy.buffer;
            },
            bytes: function (buffer) {
                return new OwnUint8Array(buffer);
            },
            parseJSON: function (text) {
                return ownJSON.parse(text);
            }
        };
    }
    function setUpWindow(record, frame, url) {
        var win = frame.window;
        record.frame = frame;
        record.window = win;
        var realm = makeRealm(win);
        if (wg.addWasmStreaming && win.WebAssembly)
            wg.addWasmStreaming(win.WebAssembly, win.TypeError);
        // The child copies the page's globals as they are: parts still waiting for their first
        // use run now, so that it gets their values rather than the page's stand-ins.
        if (wg.settleDeferredParts)
            wg.settleDeferredParts();
        builtinNames.forEach(function (name) {
            // The engine gives every global a console of its own that prints nowhere: the child
            // takes the page's, whose lines name the child's script by its URL.
            if (ownMembers.indexOf(name) !== -1
                || (name !== 'console' && Object.prototype.hasOwnProperty.call(win, name)))
                return;
            var descriptor = Object.getOwnPropertyDescriptor(global, name);
            if (descriptor)
                Object.defineProperty(win, name, descriptor);
        });
        // The child's own fetch and XMLHttpRequest, whose answers are of its realm; the
        // page's prototypes, so that its requests and responses are the page's kinds.
        if (wg.fetchInRealm) {
            win.fetch = function fetch(input, init) {
                return wg.fetchInRealm(realm, input, init);
            };
        }
        if (wg.requestInRealm && typeof PageRequest === 'function') {
            var FrameRequest = function XMLHttpRequest() {
                if (!(this instanceof FrameRequest))
                    throw new TypeError("Failed to construct 'XMLHttpRequest': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
                return wg.requestInRealm(realm);
            };
            FrameRequest.prototype = PageRequest.prototype;
            ['UNSENT', 'OPENED', 'HEADERS_RECEIVED', 'LOADING', 'DONE'].forEach(function (name) {
                FrameRequest[name] = PageRequest[name];
            });
            win.XMLHttpRequest = FrameRequest;
        }
        var parentWindow = record.parentWindow;
        var location = frameLocation(record, win, url);
        Object.defineProperty(win, 'location', {
            configurable: true,
            get: function () {
                return location;
            },
            set: function (value) {
                location.href = value;
            }
        });
        win.window = win;
        win.self = win;
        win.frames = win;
        win.parent = parentWindow;
        win.top = parentWindow.top || parentWindow;
        win.opener = null;
        win.frameElement = record.element;
        win.name = record.element.getAttribute('name') || '';
        Object.defineProperty(win, 'length', {
            configurable: true,
            get: function () {
                return frameCount(win);
            }
        });

        // Listeners of the window itself, also when called without a `this`.
        var listenerTarget = {};
        wg.addEventMethods(listenerTarget);
        ['addEventListener', 'removeEventListener', 'dispatchEvent'].forEach(function (name) {
            var method = listenerTarget[name];
            win[name] = function () {
                return method.apply(win, arguments);
            };
        });
        win.postMessage = function () {
            return wg.postWindowMessage(win, arguments);
        };

        // Timers, animation frames and workers: their callbacks run as the child's script and
        // end with the child.
        function addTimer(repeat) {
            var start = repeat ? setIntervalOf : setTimeoutOf;
            return function (handler, delay) {
                var args = Array.prototype.slice.call(arguments, 2);
                if (typeof handler === 'string') {
                    var code = handler;
                    handler = function () {
                        win.eval(code);
                    };
                }
                if (typeof handler !== 'function')
                    return 0;
                var id = start.call(global, function () {
                    if (!repeat)
                        delete record.timers[id];
                    asScriptOf(record, win, handler, win, args);
                }, delay);
                if (record.window === win)
                    record.timers[id] = true;
                return id;
            };
        }
        win.setTimeout = addTimer(false);
        win.setInterval = addTimer(true);
        win.clearTimeout = win.clearInterval = function (id) {
            if (id === undefined || id === null)
                return;
            delete record.timers[Number(id) | 0];
            clearTimerOf(id);
        };
        win.requestAnimationFrame = win.webkitRequestAnimationFrame = function (callback) {
            if (typeof callback !== 'function')
                return 0;
            var id = requestFrameOf.call(global, function (ms) {
                delete record.animationFrames[id];
                asScriptOf(record, win, callback, win, [ms]);
            });
            if (record.window === win)
                record.animationFrames[id] = true;
            return id;
        };
        win.cancelAnimationFrame = win.webkitCancelAnimationFrame = function (id) {
            delete record.animationFrames[id];
            cancelFrameOf(id);
        };
        if (typeof PageWorker === 'function') {
            var FrameWorker = function Worker(scriptURL, options) {
                if (!(this instanceof FrameWorker))
                    throw new TypeError("Failed to construct 'Worker': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
                var href = scriptURL;
                try {
                    href = new global.URL(String(scriptURL), location.href).href;
                } catch (e) {
                    // The page's constructor reports it.
                }
                var worker = arguments.length < 1 ? new PageWorker() : new PageWorker(href, options);
                if (record.window === win)
                    record.workers.push(worker);
                else
                    worker.terminate();
                return worker;
            };
            FrameWorker.prototype = PageWorker.prototype;
            win.Worker = FrameWorker;
        }

        var document = wg.makeDocument(frame.parser, win);
        record.document = document;
        record.scripts = {
            resolve: function (src) {
                try {
                    return new global.URL(String(src), location.href).href;
                } catch (e) {
                    return String(src);
                }
            },
            runFile: function (href) {
                if (record.window === win)
                    frame.runScriptFile(href);
            },
            runText: function (text) {
                if (record.window === win)
                    frame.evaluate(text, location.href);
            }
        };
        win.document = document;

        var incumbents = [];
        frame.beforeScript = function () {
            incumbents.push(wg.incumbentWindow);
            wg.incumbentWindow = win;
            attachFramesOf(document);
        };
        frame.afterScript = function () {
            wg.incumbentWindow = incumbents.length ? incumbents.pop() : null;
        };
        // An uncaught error of the child's scripts: the child window's onerror and "error"
        // listeners hear of it.
        frame.onScriptError = function (error) {
            reportError(record, win, error);
        };
        frame.onDocumentLoaded = function () {
            if (record.window !== win)
                return;
            attachFramesOf(document);
            wg.withIncumbentWindow(win, function () {
                document.readyState = 'interactive';
                wg.dispatch(document, new Event('DOMContentLoaded'));
                wg.dispatch(win, new Event('DOMContentLoaded'));
                document.readyState = 'complete';
                wg.dispatch(win, new Event('load'));
            });
            // The element's load event follows the child's, as a task of the parent's.
            if (record.quiet === frame)
                return;
            wg.queueTask(function () {
                if (record.window === win)
                    wg.withIncumbentWindow(record.parentWindow, function () {
                        wg.dispatch(record.element, new Event('load'));
                    });
            });
        };
    }

    function frameCount(win) {
        var count = 0;
        for (var i = 0; i < liveFrames.length; i++) {
            if (liveFrames[i].parentWindow === win)
                count++;
        }
        return count;
    }

    // The frames of the window's document in the order they joined it: Chromium's order too,
    // also for a frame inserted before one that joined earlier.
    function framesOf(win) {
        return liveFrames.filter(function (record) {
            return record.parentWindow === win;
        });
    }
    Object.defineProperty(global, 'length', {
        configurable: true,
        get: function () {
            return frameCount(global);
        }
    });

    var beforePageScript = native.beforePageScript;
    native.beforePageScript = function () {
        if (typeof beforePageScript === 'function')
            beforePageScript.apply(this, arguments);
        attachFramesOf(global.document);
    };
    var htmlLoaded = native.onHtmlLoaded;
    native.onHtmlLoaded = function () {
        attachFramesOf(global.document);
        if (typeof htmlLoaded === 'function')
            htmlLoaded.apply(this, arguments);
    };
})(this, vesko_native);
