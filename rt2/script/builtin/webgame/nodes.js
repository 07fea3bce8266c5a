// The node tree as pages walk and change it, over the native node classes: the tree changes
// return what browsers return and throw what they throw, siblings and node types, cloneNode,
// dataset, the interface objects with browsers' prototype chains (EventTarget, Node, Element,
// HTMLElement, Document, Window, ...), element ids as window globals and the body's onload
// attribute.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeNode = native.Node;
    var NativeElement = native.HTMLElement;
    var NativeText = native.Text;
    var NativeComment = native.Comment;
    if (!NativeNode || !NativeElement)
        return;
    var nodeProto = NativeNode.prototype;
    var elementProto = NativeElement.prototype;

    function define(proto, name, getter, setter) {
        Object.defineProperty(proto, name, { configurable: true, get: getter, set: setter });
    }

    function domError(name, message) {
        return wg.domException ? wg.domException(name, message) : new Error(message);
    }

    function isNativeNode(value) {
        return value instanceof NativeNode;
    }

    // Nodes the script layer makes on its own (images, audio): objects that say they are nodes.
    function isNodeLike(value) {
        return value !== null && typeof value === 'object'
            && (isNativeNode(value) || typeof value.nodeType === 'number');
    }

    function requireNode(value, method, index) {
        if (!isNodeLike(value))
            throw new TypeError("Failed to execute '" + method + "' on 'Node': parameter " + index
                + " is not of type 'Node'.");
    }

    // ---- Tree changes ----

    // The native calls change the tree; the script side checks the arguments as a browser does
    // and returns the node. A node made by the script layer (an image) is taken and returned,
    // though the page's tree does not hold it.
    var nativeAppend = nodeProto.appendChild;
    var nativeInsert = nodeProto.insertBefore;
    var nativeRemove = nodeProto.removeChild;

    var nativeContains = nodeProto.contains;

    // Tree nodes ask their parser, which walks nothing for a child without children (the usual
    // new node added deep in a tree); nodes of the script layer are walked here.
    function hierarchyCheck(parent, child, method) {
        var contains = child === parent;
        if (!contains && isNativeNode(child) && isNativeNode(parent) && nativeContains) {
            contains = nativeContains.call(child, parent);
        } else {
            for (var node = parent; node && !contains; node = node.parentNode)
                contains = node === child;
        }
        if (contains)
            throw domError('HierarchyRequestError', "Failed to execute '" + method
                + "' on 'Node': The new child element contains the parent.");
    }

    nodeProto.appendChild = function (child) {
        requireNode(child, 'appendChild', 1);
        hierarchyCheck(this, child, 'appendChild');
        if (isNativeNode(child))
            nativeAppend.call(this, child);
        return child;
    };
    nodeProto.insertBefore = function (child, reference) {
        requireNode(child, 'insertBefore', 1);
        if (arguments.length < 2)
            throw new TypeError("Failed to execute 'insertBefore' on 'Node': 2 arguments required, but only 1 present.");
        if (reference !== null && reference !== undefined) {
            requireNode(reference, 'insertBefore', 2);
            if (reference.parentNode !== this)
                throw domError('NotFoundError', "Failed to execute 'insertBefore' on 'Node': The node before which "
                    + 'the new node is to be inserted is not a child of this node.');
        }
        hierarchyCheck(this, child, 'insertBefore');
        if (isNativeNode(child)) {
            if (reference === child)
                reference = child.nextSibling;
            nativeInsert.call(this, child, reference === undefined ? null : reference);
        }
        return child;
    };
    // The native call takes out only a child of this node and says whether it did: a removal
    // costs one call, and the child's parent is looked at only when it was not taken out.
    nodeProto.removeChild = function (child) {
        requireNode(child, 'removeChild', 1);
        if (isNativeNode(child)) {
            if (nativeRemove.call(this, child) !== true && child.parentNode !== this)
                throw domError('NotFoundError', "Failed to execute 'removeChild' on 'Node': The node to be removed is "
                    + 'not a child of this node.');
            if (wg.nodeRemoved)
                wg.nodeRemoved(child);
        }
        return child;
    };
    nodeProto.replaceChild = function (child, old) {
        requireNode(child, 'replaceChild', 1);
        requireNode(old, 'replaceChild', 2);
        if (isNativeNode(old) && old.parentNode !== this)
            throw domError('NotFoundError', "Failed to execute 'replaceChild' on 'Node': The node to be replaced is "
                + 'not a child of this node.');
        hierarchyCheck(this, child, 'replaceChild');
        if (child !== old) {
            this.insertBefore(child, old);
            this.removeChild(old);
        }
        return old;
    };
    nodeProto.hasChildNodes = function () {
        var children = this.childNodes;
        return !!(children && children.length);
    };

    // ---- Types, names and siblings ----

    define(nodeProto, 'nodeType', function () {
        if (NativeText && this instanceof NativeText)
            return 3;
        if (NativeComment && this instanceof NativeComment)
            return 8;
        return this instanceof NativeElement ? 1 : 0;
    });
    var textProto = NativeText && NativeText.prototype;
    var commentProto = NativeComment && NativeComment.prototype;
    [[textProto, '#text'], [commentProto, '#comment']].forEach(function (kind) {
        if (!kind[0])
            return;
        Object.defineProperty(kind[0], 'nodeName', { configurable: true, writable: true, value: kind[1] });
        define(kind[0], 'data', function () {
            return this.nodeValue;
        });
        define(kind[0], 'length', function () {
            return String(this.nodeValue).length;
        });
    });
    if (textProto) {
        define(textProto, 'wholeText', function () {
            return this.nodeValue;
        });
    }
    define(nodeProto, 'parentElement', function () {
        var parent = this.parentNode;
        return parent instanceof NativeElement ? parent : null;
    });

    function sibling(node, step, elementsOnly) {
        // A tree node follows its own links, one step per sibling passed.
        var next = step > 0 ? node._nextSibling : node._previousSibling;
        if (next !== undefined) {
            while (next && elementsOnly && !(next instanceof NativeElement))
                next = step > 0 ? next._nextSibling : next._previousSibling;
            return next || null;
        }
        var parent = node.parentNode;
        var list = parent ? parent.childNodes : null;
        if (!list)
            return null;
        for (var i = list.indexOf(node) + step; i >= 0 && i < list.length; i += step) {
            if (!elementsOnly || list[i] instanceof NativeElement)
                return list[i];
        }
        return null;
    }
    define(nodeProto, 'nextSibling', function () {
        return sibling(this, 1, false);
    });
    define(nodeProto, 'previousSibling', function () {
        return sibling(this, -1, false);
    });
    define(nodeProto, 'nextElementSibling', function () {
        return sibling(this, 1, true);
    });
    define(nodeProto, 'previousElementSibling', function () {
        return sibling(this, -1, true);
    });
    define(elementProto, 'firstElementChild', function () {
        var first = this._firstChild;
        if (first !== undefined)
            return first === null || first instanceof NativeElement ? first : sibling(first, 1, true);
        return this.children[0] || null;
    });
    define(elementProto, 'lastElementChild', function () {
        var last = this._lastChild;
        if (last !== undefined)
            return last === null || last instanceof NativeElement ? last : sibling(last, -1, true);
        var children = this.children;
        return children[children.length - 1] || null;
    });
    define(elementProto, 'childElementCount', function () {
        return this.children.length;
    });

    // The text of an element is the text of all its descendants, in order; text a script set
    // (kept by 50-dom.js) stays what it reads.
    var textContent = Object.getOwnPropertyDescriptor(nodeProto, 'textContent');
    if (textContent) {
        define(nodeProto, 'textContent', function () {
            var state = this._wgState;
            if ((state && state.textContent !== undefined) || !(this instanceof NativeElement))
                return textContent.get.call(this);
            var text = '';
            (function walk(node) {
                (node.childNodes || []).forEach(function (child) {
                    if (NativeText && child instanceof NativeText)
                        text += child.nodeValue;
                    else if (!(NativeComment && child instanceof NativeComment))
                        walk(child);
                });
            })(this);
            return text;
        }, textContent.set);
    }

    // ---- cloneNode ----

    function cloneOf(node, deep) {
        var document = global.document;
        if (NativeText && node instanceof NativeText)
            return document.createTextNode(node.nodeValue);
        if (NativeComment && node instanceof NativeComment)
            return document.createComment(node.nodeValue);
        var copy = document.createElement(node.localName);
        if (!copy)
            return null;
        (node.attributes || []).forEach(function (attribute) {
            copy.setAttribute(attribute.nodeName, attribute.nodeValue);
        });
        var style = node._wgState && node._wgState.style;
        if (style && style.cssText)
            copy.style.cssText = style.cssText;
        if (deep) {
            (node.childNodes || []).forEach(function (child) {
                var childCopy = cloneOf(child, true);
                if (childCopy)
                    copy.appendChild(childCopy);
            });
        }
        return copy;
    }
    nodeProto.cloneNode = function (deep) {
        return cloneOf(this, !!deep);
    };

    // ---- dataset ----

    // "data-level-name" <-> "levelName".
    function datasetKey(attribute) {
        return attribute.substring(5).replace(/-([a-z])/g, function (match, letter) {
            return letter.toUpperCase();
        });
    }
    function datasetAttribute(key) {
        return 'data-' + String(key).replace(/[A-Z]/g, function (letter) {
            return '-' + letter.toLowerCase();
        });
    }

    // The data-* attributes as a map that reads and writes them; the same object every time.
    function datasetOf(element) {
        var state = element._wgState;
        if (!state) {
            Object.defineProperty(element, '_wgState', { value: {} });
            state = element._wgState;
        }
        if (state.dataset)
            return state.dataset;
        function keys() {
            var names = element.attributes ? element.attributes.map(function (attribute) {
                return attribute.nodeName;
            }) : Object.keys(element._attributes || {});
            return names.filter(function (name) {
                return /^data-/.test(name);
            }).map(datasetKey);
        }
        state.dataset = new Proxy({}, {
            get: function (target, key) {
                if (typeof key !== 'string')
                    return undefined;
                var value = element.getAttribute(datasetAttribute(key));
                return value === null ? undefined : value;
            },
            set: function (target, key, value) {
                if (typeof key === 'string')
                    element.setAttribute(datasetAttribute(key), String(value));
                return true;
            },
            has: function (target, key) {
                return typeof key === 'string' && element.getAttribute(datasetAttribute(key)) !== null;
            },
            deleteProperty: function (target, key) {
                if (typeof key === 'string')
                    element.removeAttribute(datasetAttribute(key));
                return true;
            },
            ownKeys: function () {
                return keys();
            },
            getOwnPropertyDescriptor: function (target, key) {
                if (typeof key !== 'string')
                    return undefined;
                var value = element.getAttribute(datasetAttribute(key));
                return value === null ? undefined
                    : { value: value, writable: true, enumerable: true, configurable: true };
            }
        });
        return state.dataset;
    }
    define(elementProto, 'dataset', function () {
        return datasetOf(this);
    });

    // ---- Interface objects ----

    function illegalConstructor() {
        throw new TypeError('Illegal constructor');
    }

    function makeInterface(name, parentProto) {
        var ctor = function () {
            illegalConstructor();
        };
        Object.defineProperty(ctor, 'name', { value: name });
        ctor.prototype = Object.create(parentProto || Object.prototype);
        Object.defineProperty(ctor.prototype, 'constructor', { configurable: true, writable: true, value: ctor });
        Object.defineProperty(ctor.prototype, Symbol.toStringTag, { configurable: true, value: name });
        return ctor;
    }

    // EventTarget is the root of every node and of the window.
    var EventTarget = function () {
        if (!(this instanceof EventTarget))
            throw new TypeError("Failed to construct 'EventTarget': Please use the 'new' operator.");
    };
    wg.addEventMethods(EventTarget.prototype);
    global.EventTarget = EventTarget;
    Object.setPrototypeOf(nodeProto, EventTarget.prototype);

    // Element stands between Node and HTMLElement, as in browsers, with the attribute methods;
    // CharacterData between Node and Text.
    var Element = makeInterface('Element', nodeProto);
    Object.setPrototypeOf(elementProto, Element.prototype);
    ['getAttribute', 'setAttribute', 'removeAttribute', 'hasAttribute', 'getBoundingClientRect', 'getClientRects',
        'remove', 'append'].forEach(function (name) {
        if (typeof elementProto[name] === 'function')
            Element.prototype[name] = elementProto[name];
    });
    global.Element = Element;
    if (textProto || commentProto) {
        var CharacterData = makeInterface('CharacterData', nodeProto);
        [textProto, commentProto].forEach(function (proto) {
            if (proto)
                Object.setPrototypeOf(proto, CharacterData.prototype);
        });
        global.CharacterData = CharacterData;
    }
    // The page sees the native classes as interface objects: `new` throws a TypeError, instanceof
    // and the prototypes are the native classes'.
    ['Node', 'Text', 'Comment', 'HTMLElement', 'HTMLAnchorElement', 'HTMLCanvasElement', 'HTMLVideoElement', 'HTMLInputElement',
        'HTMLTextAreaElement', 'HTMLScriptElement'].forEach(function (name) {
        var ctor = native[name];
        if (!ctor || !ctor.prototype)
            return;
        if (!Object.prototype.hasOwnProperty.call(ctor.prototype, Symbol.toStringTag))
            Object.defineProperty(ctor.prototype, Symbol.toStringTag, { configurable: true, value: name });
        var face = function () {
            illegalConstructor();
        };
        Object.defineProperty(face, 'name', { value: name });
        face.prototype = ctor.prototype;
        global[name] = face;
    });
    // The kinds of element the page parser makes as plain HTMLElements.
    ['HTMLDivElement', 'HTMLBodyElement', 'HTMLHtmlElement', 'HTMLHeadElement', 'HTMLSpanElement',
        'HTMLParagraphElement', 'HTMLStyleElement', 'HTMLIFrameElement', 'HTMLButtonElement'].forEach(function (name) {
        if (!global[name])
            global[name] = makeInterface(name, elementProto);
    });

    // Images and other elements of the script layer are HTMLElements too.
    var HTMLImageElement = global.HTMLImageElement;
    if (HTMLImageElement && HTMLImageElement.prototype)
        Object.setPrototypeOf(HTMLImageElement.prototype, elementProto);

    // The document: an HTMLDocument, a Document and a Node.
    var Document = makeInterface('Document', nodeProto);
    var HTMLDocument = makeInterface('HTMLDocument', Document.prototype);
    global.Document = Document;
    global.HTMLDocument = HTMLDocument;
    var document = global.document;
    Object.setPrototypeOf(document, HTMLDocument.prototype);
    define(document, 'childNodes', function () {
        var root = document.documentElement;
        return root ? [root] : [];
    });
    // Own values of the document where Node.prototype has read-only ones.
    ['parentNode', 'parentElement', 'nextSibling', 'previousSibling'].forEach(function (name) {
        Object.defineProperty(document, name, { configurable: true, value: null });
    });
    document.hasChildNodes = function () {
        return !!document.documentElement;
    };
    define(document, 'firstElementChild', function () {
        return document.documentElement;
    });
    define(document, 'children', function () {
        return document.childNodes;
    });
    document.appendChild = document.insertBefore = document.removeChild = document.replaceChild = function () {
        throw domError('HierarchyRequestError', 'Only one element on document allowed.');
    };
    define(document, 'textContent', function () {
        return null;
    }, function () {});
    document.getRootNode = function () {
        return document;
    };
    document.contains = function (node) {
        return node === document || !!(node && node.isConnected);
    };
    define(document, 'activeElement', function () {
        return (wg.focusedElement && wg.focusedElement()) || document.body;
    });
    document.hasFocus = function () {
        return !document.hidden;
    };
    define(document, 'styleSheets', function () {
        return wg.styleSheets ? wg.styleSheets() : [];
    });

    // The window: `window instanceof Window`, its prototype chain through EventTarget.
    var Window = makeInterface('Window', EventTarget.prototype);
    global.Window = Window;
    try {
        Object.setPrototypeOf(global, Window.prototype);
    } catch (e) {
        // An engine whose global object's prototype is fixed: instanceof still answers.
    }
    if (!(global instanceof Window)) {
        // The engine keeps the global object's prototype: instanceof and the class name answer
        // as they would.
        [Window, EventTarget].forEach(function (ctor) {
            Object.defineProperty(ctor, Symbol.hasInstance, {
                value: function (value) {
                    return value === global || Function.prototype[Symbol.hasInstance].call(this, value);
                }
            });
        });
        Object.defineProperty(global, Symbol.toStringTag, { configurable: true, value: 'Window' });
    }

    // ---- Element ids as window globals ----

    // A name the window does not have of its own reads as the element with that id, while the
    // element has it; a script that assigns the name takes it over.
    var idGlobals = {};
    function exposeIds() {
        var root = document.documentElement;
        if (!root)
            return;
        (function walk(node) {
            (node.children || []).forEach(function (element) {
                var id = element.getAttribute('id');
                if (id && !idGlobals[id] && !(id in global) && /^[A-Za-z_$][\w$]*$/.test(id)) {
                    idGlobals[id] = true;
                    Object.defineProperty(global, id, {
                        configurable: true,
                        enumerable: false,
                        get: function () {
                            return document.getElementById(id);
                        },
                        set: function (value) {
                            Object.defineProperty(global, id, {
                                configurable: true, enumerable: true, writable: true, value: value
                            });
                        }
                    });
                }
                walk(element);
            });
        })(root);
    }
    // The page parser calls this before each script of the page runs, so that the ids of the
    // markup above the script are names it can use and its images are images.
    native.beforePageScript = function () {
        if (wg.pageScriptStarts)
            wg.pageScriptStarts();
        exposeIds();
        if (wg.adoptParsedImages)
            wg.adoptParsedImages();
    };

    // ---- The body's onload attribute ----

    // An event-handler attribute is a function of `event` over the window, as the markup wrote it.
    function attributeHandler(text, where) {
        try {
            return new Function('event', String(text));
        } catch (error) {
            wg.reportLater(error);
            console.error(where + ': ' + error);
            return null;
        }
    }

    var htmlLoaded = native.onHtmlLoaded;
    native.onHtmlLoaded = function () {
        exposeIds();
        var body = document.body;
        var onload = body && body.getAttribute('onload');
        if (onload !== null && onload !== undefined && typeof global.onload !== 'function') {
            var handler = attributeHandler(onload, 'body onload');
            if (handler)
                global.onload = handler;
        }
        if (typeof htmlLoaded === 'function')
            htmlLoaded.apply(this, arguments);
    };
})(this, vesko_native);
