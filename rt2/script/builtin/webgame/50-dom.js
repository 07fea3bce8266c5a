// The document and the DOM classes: the native node classes get listeners, attribute helpers and
// set-up hooks; `document` answers its queries through the native page parser; canvases get their
// contexts, the main canvas its style hooks; script elements that games add are loaded; and
// onHtmlLoaded moves the document through its ready states.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // The node classes, as the runtime registered them.
    var classNames = ['Node', 'Text', 'HTMLElement', 'HTMLAnchorElement', 'HTMLCanvasElement',
        'HTMLVideoElement', 'HTMLInputElement', 'HTMLTextAreaElement', 'HTMLScriptElement'];
    classNames.forEach(function (name) {
        if (native[name])
            global[name] = native[name];
    });

    // The prototype shared by the wrappers of a native class; null when the class is missing or
    // has none of its own (never Object.prototype, which must stay untouched).
    function prototypeOf(name) {
        var ctor = native[name];
        var proto = ctor && ctor.prototype;
        return proto && proto !== Object.prototype ? proto : null;
    }

    function define(proto, name, getter, setter) {
        Object.defineProperty(proto, name, { configurable: true, get: getter, set: setter });
    }

    // Per-object script state (style, context, ...) kept out of enumeration.
    function stateOf(node) {
        if (!Object.prototype.hasOwnProperty.call(node, '_wgState'))
            Object.defineProperty(node, '_wgState', { value: {} });
        return node._wgState;
    }

    // A style declaration: what the page assigns is kept and read back; the methods are not
    // enumerable, so a style reads as the properties the page set.
    function makeStyle() {
        return new Proxy(makeStyleTarget(), styleHandler);
    }

    // A property the style does not have reads as "" when its name is a CSS property's, as a
    // browser's style declaration reads its unset properties.
    var styleHandler = {
        get: function (target, key, receiver) {
            if (key in target || typeof key !== 'string')
                return Reflect.get(target, key, receiver);
            return /^(webkit|moz|ms)?[a-z][a-zA-Z]*$/.test(key) && key !== 'then' && key !== 'toJSON' ? '' : undefined;
        },
        // A shorthand (background, margin, font, ...) sets its longhands too, and emptying it
        // empties them.
        set: function (target, key, value, receiver) {
            if (typeof key === 'string' && wg.expandShorthand) {
                var text = value === null || value === undefined ? '' : String(value);
                var longhands = wg.expandShorthand(key, text === '' ? 'initial' : text);
                longhands.forEach(function (longhand) {
                    Reflect.set(target, longhand[0], text === '' ? '' : longhand[1], receiver);
                });
            }
            return Reflect.set(target, key, value, receiver);
        }
    };

    function makeStyleTarget() {
        var style = {};
        Object.defineProperties(style, {
            setProperty: {
                value: function (name, value) {
                    this[cssName(name)] = value === null || value === undefined ? '' : String(value);
                }
            },
            getPropertyValue: {
                value: function (name) {
                    var value = this[cssName(name)];
                    return value === undefined || value === null ? '' : String(value);
                }
            },
            removeProperty: {
                value: function (name) {
                    var key = cssName(name);
                    var old = this.getPropertyValue(name);
                    this[key] = '';
                    return old;
                }
            },
            cssText: {
                get: function () {
                    var style = this;
                    return Object.keys(style).filter(function (key) {
                        return style[key] !== '' && style[key] !== undefined && style[key] !== null;
                    }).map(function (key) {
                        return key.replace(/[A-Z]/g, function (c) {
                            return '-' + c.toLowerCase();
                        }) + ': ' + style[key] + ';';
                    }).join(' ');
                },
                set: function (text) {
                    var style = this;
                    String(text).split(';').forEach(function (declaration) {
                        var colon = declaration.indexOf(':');
                        // The declaration's priority is not kept: the value holds without it.
                        if (colon > 0)
                            style[cssName(declaration.substring(0, colon))] = declaration.substring(colon + 1)
                                .replace(/!\s*important\s*$/i, '').trim();
                    });
                }
            }
        });
        return style;
    }

    // "background-color" -> "backgroundColor", as the style's properties are named.
    function cssName(name) {
        return String(name).trim().replace(/-([a-z])/g, function (match, letter) {
            return letter.toUpperCase();
        });
    }

    var nodeProto = prototypeOf('Node');
    if (nodeProto) {
        wg.addEventMethods(nodeProto);
        // The markup's style attribute is the declaration the page starts with.
        define(nodeProto, 'style', function () {
            var state = stateOf(this);
            if (!state.style) {
                state.style = makeStyle();
                var markup = typeof this.getAttribute === 'function' ? this.getAttribute('style') : null;
                if (markup)
                    state.style.cssText = markup;
            }
            return state.style;
        }, function (value) {
            if (typeof value === 'string')
                this.style.cssText = value;
        });
        // A node of an <iframe>'s document belongs to that document (iframe.js).
        define(nodeProto, 'ownerDocument', function () {
            return (wg.frameDocumentOf && wg.frameDocumentOf(this)) || global.document;
        });
        // The document for a node in it, else the topmost node of its own tree.
        nodeProto.getRootNode = function () {
            var node = this;
            while (node.parentNode && node !== global.document.documentElement)
                node = node.parentNode;
            return node === global.document.documentElement ? global.document : node;
        };
        // A tree node answers from its own links (no list of all its children made); a node the
        // script layer made answers from its childNodes.
        define(nodeProto, 'firstChild', function () {
            var first = this._firstChild;
            if (first !== undefined)
                return first;
            var children = this.childNodes;
            return children && children.length ? children[0] : null;
        });
        define(nodeProto, 'lastChild', function () {
            var last = this._lastChild;
            if (last !== undefined)
                return last;
            var children = this.childNodes;
            return children && children.length ? children[children.length - 1] : null;
        });
        // The page's tree takes no text from scripts: text a game sets is kept on the node and read
        // back, so that loading screens that write their progress there run on (a strict-mode
        // assignment to a property without a setter would throw).
        define(nodeProto, 'textContent', function () {
            var state = stateOf(this);
            if (state.textContent !== undefined)
                return state.textContent;
            return this.nodeValue !== null && this.nodeValue !== undefined ? this.nodeValue : this.innerText;
        }, function (value) {
            stateOf(this).textContent = value === null || value === undefined ? '' : String(value);
        });
    }

    var elementProto = prototypeOf('HTMLElement');
    if (elementProto) {
        // A style attribute set by a script replaces the declaration, as the markup's would.
        var nativeSetAttribute = elementProto.setAttribute;
        elementProto.setAttribute = function (name, value) {
            nativeSetAttribute.call(this, name, value);
            if (String(name).toLowerCase() === 'style') {
                var style = this.style;
                Object.keys(style).forEach(function (key) {
                    style[key] = '';
                });
                style.cssText = String(value);
            }
        };
        elementProto.hasAttribute = function (name) {
            return this.getAttribute(name) !== null;
        };
        define(elementProto, 'id', function () {
            var id = this.getAttribute('id');
            return id === null ? '' : id;
        }, function (value) {
            this.setAttribute('id', String(value));
        });
        define(elementProto, 'className', function () {
            var value = this.getAttribute('class');
            return value === null ? '' : value;
        }, function (value) {
            this.setAttribute('class', String(value));
        });
        define(elementProto, 'children', function () {
            return (this.childNodes || []).filter(function (node) {
                return node instanceof native.HTMLElement;
            });
        });
        define(elementProto, 'tagName', function () {
            var name = this.localName;
            return name ? String(name).toUpperCase() : '';
        });
        define(elementProto, 'nodeName', function () {
            return this.tagName;
        });
        // The box a plain element gets: the size its style gives, else its container's (a block
        // that fills its parent); the document element and the body fill the window. An element
        // outside the document has no box.
        ['offsetWidth', 'clientWidth', 'scrollWidth'].forEach(function (name) {
            define(elementProto, name, function () {
                return Math.round(boxOf(this).width);
            });
        });
        ['offsetHeight', 'clientHeight', 'scrollHeight'].forEach(function (name) {
            define(elementProto, name, function () {
                return Math.round(boxOf(this).height);
            });
        });
        // An inline box on a line of its container is placed on that line.
        define(elementProto, 'offsetLeft', function () {
            var item = lineItemOf(this);
            return item ? Math.round(item.left) : 0;
        }, function () {});
        define(elementProto, 'offsetTop', function () {
            var item = lineItemOf(this);
            return item ? Math.round(item.top) : 0;
        }, function () {});
        ['clientLeft', 'clientTop', 'scrollLeft', 'scrollTop'].forEach(function (name) {
            define(elementProto, name, function () {
                return 0;
            }, function () {});
        });
        define(elementProto, 'offsetParent', function () {
            return this.parentNode || null;
        });
        // The box as a rectangle at the view's origin (the runtime lays out no flow); canvases
        // keep the runtime's own rectangle.
        var canvasClass = native.HTMLCanvasElement;
        var nativeRect = elementProto.getBoundingClientRect;
        var canvasPrototype = prototypeOf('HTMLCanvasElement');
        if (canvasPrototype && typeof nativeRect === 'function'
            && !Object.prototype.hasOwnProperty.call(canvasPrototype, 'getBoundingClientRect'))
            canvasPrototype.getBoundingClientRect = nativeRect;
        elementProto.getBoundingClientRect = function () {
            if (canvasClass && this instanceof canvasClass && typeof nativeRect === 'function')
                return nativeRect.call(this);
            var box = boxOf(this);
            var item = lineItemOf(this);
            var left = item ? item.left : 0;
            var top = item ? item.top : 0;
            return {
                x: left, y: top, left: left, top: top,
                width: box.width, height: box.height, right: left + box.width, bottom: top + box.height
            };
        };
        elementProto.getClientRects = function () {
            return [this.getBoundingClientRect()];
        };
        // https://dom.spec.whatwg.org/#dom-element-setattributens
        // Attributes are kept under their qualified name; the namespace itself is not kept. An
        // SVG image's xlink:href is the picture it shows, as an <img>'s src is.
        function localNameOf(qualifiedName) {
            var name = String(qualifiedName);
            var colon = name.indexOf(':');
            return colon >= 0 ? name.substring(colon + 1) : name;
        }
        elementProto.setAttributeNS = function (namespace, qualifiedName, value) {
            if (arguments.length < 3)
                throw new TypeError("Failed to execute 'setAttributeNS' on 'Element': 3 arguments required, but only "
                    + arguments.length + ' present.');
            if (localNameOf(qualifiedName) === 'href' && typeof global.Image === 'function'
                && this instanceof global.Image)
                this.src = String(value);
            this.setAttribute(String(qualifiedName), value);
        };
        // The attribute of that local name, with or without a prefix.
        function qualifiedNameOf(element, localName) {
            var name = String(localName).toLowerCase();
            if (element.getAttribute(name) !== null)
                return name;
            var list = element.attributes || [];
            for (var i = 0; i < list.length; i++) {
                var each = String(list[i].nodeName);
                if (localNameOf(each) === name)
                    return each;
            }
            return null;
        }
        elementProto.getAttributeNS = function (namespace, localName) {
            var name = qualifiedNameOf(this, localName);
            return name === null ? null : this.getAttribute(name);
        };
        elementProto.hasAttributeNS = function (namespace, localName) {
            return qualifiedNameOf(this, localName) !== null;
        };
        elementProto.removeAttributeNS = function (namespace, localName) {
            var name = qualifiedNameOf(this, localName);
            if (name !== null)
                this.removeAttribute(name);
        };

        // https://html.spec.whatwg.org/multipage/interaction.html#focusable-area
        // The element that has the focus: what document.activeElement answers and what a 2D
        // canvas draws a focus ring for. Only elements that take the focus take it.
        var kFocusable = { a: 'href', area: 'href', button: '', input: '', select: '', textarea: '', iframe: '' };
        function focusable(element) {
            if (typeof element.getAttribute !== 'function' || !element.isConnected)
                return false;
            if (element.getAttribute('tabindex') !== null && element.getAttribute('tabindex') !== undefined)
                return true;
            var tag = String(element.localName || '').toLowerCase();
            if (!Object.prototype.hasOwnProperty.call(kFocusable, tag))
                return false;
            return !kFocusable[tag] || element.getAttribute(kFocusable[tag]) !== null;
        }
        wg.focusedElement = function () {
            return wg.focused && wg.focused.isConnected ? wg.focused : null;
        };
        elementProto.focus = function () {
            if (focusable(this))
                wg.focused = this;
        };
        elementProto.blur = function () {
            if (wg.focused === this)
                wg.focused = null;
        };
        elementProto.remove = function () {
            var parent = this.parentNode;
            if (parent && typeof parent.removeChild === 'function')
                parent.removeChild(this);
        };
        elementProto.append = function () {
            for (var i = 0; i < arguments.length; i++) {
                var child = arguments[i];
                if (child !== null && typeof child === 'object')
                    this.appendChild(child);
            }
        };
        define(elementProto, 'isConnected', function () {
            var connected = this._isConnected;
            if (typeof connected === 'boolean')
                return connected;
            var root = global.document.documentElement;
            for (var node = this; node; node = node.parentNode) {
                if (node === root)
                    return true;
            }
            return false;
        });
        define(elementProto, 'baseURI', function () {
            return global.document.baseURI;
        });
        // The class attribute as a token list.
        define(elementProto, 'classList', function () {
            var element = this;
            function tokens() {
                return element.className.split(/\s+/).filter(function (token) {
                    return token !== '';
                });
            }
            function store(list) {
                element.className = list.join(' ');
            }
            return {
                get length() {
                    return tokens().length;
                },
                item: function (index) {
                    var list = tokens();
                    return index >= 0 && index < list.length ? list[index] : null;
                },
                contains: function (token) {
                    return tokens().indexOf(String(token)) !== -1;
                },
                add: function () {
                    var list = tokens();
                    for (var i = 0; i < arguments.length; i++) {
                        if (list.indexOf(String(arguments[i])) === -1)
                            list.push(String(arguments[i]));
                    }
                    store(list);
                },
                remove: function () {
                    var remove = Array.prototype.map.call(arguments, String);
                    store(tokens().filter(function (token) {
                        return remove.indexOf(token) === -1;
                    }));
                },
                toggle: function (token, force) {
                    token = String(token);
                    var has = tokens().indexOf(token) !== -1;
                    var want = force === undefined ? !has : !!force;
                    if (want && !has)
                        this.add(token);
                    else if (!want && has)
                        this.remove(token);
                    return want;
                },
                toString: function () {
                    return element.className;
                }
            };
        });
    }

    // A colour as computed styles give it: rgb(r, g, b), or rgba(r, g, b, a) when not opaque;
    // null for a text that is no colour.
    function computedColour(text) {
        var value = String(text).trim();
        if (/^transparent$/i.test(value))
            return 'rgba(0, 0, 0, 0)';
        var colour = wg.cssColour ? wg.cssColour(value) : null;
        if (colour === null || colour === undefined)
            return null;
        var r = colour >>> 24, g = (colour >>> 16) & 255, b = (colour >>> 8) & 255, a = colour & 255;
        if (a === 255)
            return 'rgb(' + r + ', ' + g + ', ' + b + ')';
        // The shortest alpha that names the same byte, as browsers print it.
        var alpha = Math.round(a / 255 * 100) / 100;
        if (Math.round(alpha * 255) !== a)
            alpha = Math.round(a / 255 * 1000) / 1000;
        return 'rgba(' + r + ', ' + g + ', ' + b + ', ' + alpha + ')';
    }

    function isColourProperty(key) {
        return key === 'color' || /Color$/.test(key);
    }

    // The colour an element's text takes: its own, else its parent's (color is inherited).
    function inheritedColour(element) {
        for (var node = element; node && typeof node.localName === 'string'; node = node.parentNode) {
            var value = declaredStyle(node).color;
            if (value !== undefined && !/^(inherit|unset|currentcolor)$/i.test(String(value).trim())) {
                if (/^initial$/i.test(String(value).trim()))
                    break;
                var colour = computedColour(value);
                if (colour)
                    return colour;
            }
        }
        return 'rgb(0, 0, 0)';
    }

    // The style a page reads back for an element: what it set, with the box's width and height
    // in pixels and colours as browsers serialise them.
    global.getComputedStyle = function (element) {
        if (element === null || typeof element !== 'object')
            throw new TypeError("Failed to execute 'getComputedStyle' on 'Window': parameter 1 is not of type 'Element'.");
        var computed = makeStyle();
        var style = declaredStyle(element);
        Object.keys(style).forEach(function (key) {
            computed[key] = style[key];
        });
        var textColour = inheritedColour(element);
        computed.color = textColour;
        if (computed.backgroundColor === undefined || computed.backgroundColor === '')
            computed.backgroundColor = 'rgba(0, 0, 0, 0)';
        Object.keys(computed).forEach(function (key) {
            if (!isColourProperty(key) || key === 'color')
                return;
            var value = String(computed[key]).trim();
            if (/^(initial|unset)$/i.test(value))
                computed[key] = key === 'backgroundColor' ? 'rgba(0, 0, 0, 0)' : textColour;
            else if (/^currentcolor$/i.test(value))
                computed[key] = textColour;
            else
                computed[key] = computedColour(value) || computed[key];
        });
        var box = element && typeof element === 'object' && elementProto && element instanceof native.HTMLElement
            ? boxOf(element) : null;
        if (box) {
            computed.width = box.width + 'px';
            computed.height = box.height + 'px';
        }
        ['paddingLeft', 'paddingRight', 'paddingTop', 'paddingBottom', 'marginLeft', 'marginRight', 'marginTop',
            'marginBottom', 'borderLeftWidth', 'borderRightWidth', 'borderTopWidth', 'borderBottomWidth'].forEach(function (key) {
            if (computed[key] === undefined || computed[key] === '')
                computed[key] = '0px';
        });
        if (!computed.display)
            computed.display = 'block';
        return computed;
    };

    function boxOf(element) {
        var canvasClass = native.HTMLCanvasElement;
        if (canvasClass && element instanceof canvasClass) {
            // A side no style sets is the canvas's own size, as a browser lays it out; the
            // runtime may still show the main canvas over the whole screen.
            var declared = declaredStyle(element);
            return {
                width: declared.width ? element.clientWidth : element.width,
                height: declared.height ? element.clientHeight : element.height
            };
        }
        var tag = String(element.localName || '').toLowerCase();
        if (tag === 'html' || tag === 'body')
            return { width: global.innerWidth, height: global.innerHeight };
        var parent = element.parentNode;
        if (!parent || typeof parent.localName !== 'string')
            return { width: 0, height: 0 };
        var item = lineItemOf(element);
        if (item)
            return { width: item.width, height: item.height };
        var container = boxOf(parent);
        var style = declaredStyle(element);
        var width = styleLength(style.width, function () {
            return container.width;
        }, container.width);
        // A block holding one line of inline boxes is as tall as the line.
        var line = style.height === undefined || style.height === '' ? inlineLine(element) : null;
        var height = line ? line.height : styleLength(style.height, function () {
            return container.height;
        }, container.height);
        return { width: width, height: height };
    }

    // ---- One line of inline boxes ----
    // A block whose children are text, inline elements (a span) and inline-blocks is laid out
    // as one line that does not wrap, as browsers lay it out: an inline box of text is as tall
    // as its font's ascent and descent (whole pixels), centred in its line height (normal: the
    // ascent, descent and line gap), and every box sits on one baseline, with the container's
    // font as the line's strut; an inline-block stands on the baseline or, by its
    // vertical-align, at the line's top or bottom. Libraries measure a font's ascent this way
    // (a span of text beside an empty inline-block). Any other content is not laid out here.
    var kInlineTags = /^(span|a|b|i|em|strong|small|big|label|font|code|sub|sup|u|s|abbr|q|cite|mark)$/;

    function displayOf(element) {
        var display = declaredStyle(element).display;
        if (display !== undefined && String(display).trim() !== '')
            return String(display).trim().toLowerCase();
        return kInlineTags.test(String(element.localName).toLowerCase()) ? 'inline' : 'block';
    }

    // A style value the element inherits: its own, else its nearest ancestor's.
    function inherited(element, key) {
        for (var node = element; node && typeof node.localName === 'string'; node = node.parentNode) {
            var value = declaredStyle(node)[key];
            if (value !== undefined && value !== '' && !/^(inherit|unset)$/i.test(String(value).trim()))
                return /^initial$/i.test(String(value).trim()) ? undefined : String(value).trim();
        }
        return undefined;
    }

    var kFontKeywords = { 'xx-small': 9, 'x-small': 10, small: 13, medium: 16, large: 18, 'x-large': 24, 'xx-large': 32 };

    // The font size in CSS pixels: px, pt, em and rem, % and the keywords; 16 by default.
    function fontSizeOf(element) {
        if (!element || typeof element.localName !== 'string')
            return 16;
        var value = declaredStyle(element).fontSize;
        var parentSize = function () {
            return fontSizeOf(element.parentNode);
        };
        if (value === undefined || value === '' || /^(inherit|unset)$/i.test(String(value).trim()))
            return parentSize();
        var text = String(value).trim().toLowerCase();
        if (Object.prototype.hasOwnProperty.call(kFontKeywords, text))
            return kFontKeywords[text];
        var number = parseFloat(text);
        if (!isFinite(number) || number < 0)
            return parentSize();
        if (/pt$/.test(text))
            return number * 4 / 3;
        if (/rem$/.test(text))
            return number * 16;
        if (/em$/.test(text))
            return number * parentSize();
        if (/%$/.test(text))
            return number * parentSize() / 100;
        return number;
    }

    var measureContext;
    // The font's whole-pixel ascent, descent and line gap and the text's width, as the canvas's
    // text layer measures them (the same fonts a browser here picks); null without one.
    function fontMetrics(element, text) {
        if (measureContext === undefined) {
            measureContext = null;
            var canvas = nativeCreateCanvas ? nativeCreateCanvas.call(native, false, true) : null;
            var context = canvas && typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
            if (context && typeof context.nativeMeasureText === 'function')
                measureContext = context;
        }
        if (!measureContext)
            return null;
        var size = fontSizeOf(element);
        var style = inherited(element, 'fontStyle') || 'normal';
        var weight = inherited(element, 'fontWeight') || 'normal';
        // Browsers' default family is a serif one.
        var family = inherited(element, 'fontFamily') || 'serif';
        measureContext.font = (style !== 'normal' ? style + ' ' : '') + (weight !== 'normal' ? weight + ' ' : '')
            + size + 'px ' + family;
        var m = measureContext.nativeMeasureText(String(text));
        var ascent = m[5], descent = m[6], gap = m[11] || 0;
        var lineHeight = ascent + descent + gap;
        var declared = inherited(element, 'lineHeight');
        if (declared !== undefined && !/^normal$/i.test(declared)) {
            var number = parseFloat(declared);
            if (isFinite(number) && number >= 0)
                lineHeight = /^[\d.]+$/.test(declared) ? number * size : /%$/.test(declared) ? number * size / 100
                    : /em$/.test(declared) ? number * size : number;
        }
        // The leading is shared out with its odd pixel below.
        var above = ascent + Math.floor((lineHeight - ascent - descent) / 2);
        return { width: m[0], ascent: ascent, descent: descent, above: above, below: lineHeight - above };
    }

    // The line of `container`: { height, items: [{ node, left, top, width, height }] }, or null
    // when it holds anything but text and inline boxes, or no inline box at all.
    function inlineLine(container) {
        var children = container.childNodes;
        if (!children || !children.length || !native.Text)
            return null;
        var items = [];
        var boxes = 0;
        for (var i = 0; i < children.length; i++) {
            var child = children[i];
            if (child instanceof native.Text) {
                items.push({ node: child, kind: 'text', owner: container, text: child.nodeValue });
                continue;
            }
            if (!(child instanceof native.HTMLElement))
                continue;
            var display = displayOf(child);
            if (display === 'none')
                continue;
            if (display === 'inline')
                items.push({ node: child, kind: 'text', owner: child, text: child.textContent });
            else if (display === 'inline-block')
                items.push({ node: child, kind: 'block' });
            else
                return null;
            boxes++;
        }
        if (!boxes)
            return null;
        var strut = fontMetrics(container, '');
        if (!strut)
            return null;
        var baseline = strut.above;
        var below = strut.below;
        var x = 0;
        items.forEach(function (item) {
            if (item.kind === 'text') {
                var m = fontMetrics(item.owner, item.text);
                item.metrics = m;
                baseline = Math.max(baseline, m.above);
                below = Math.max(below, m.below);
                item.width = Math.ceil(m.width * 64) / 64;
                item.height = m.ascent + m.descent;
            } else {
                var style = declaredStyle(item.node);
                item.width = styleLength(style.width, function () {
                    return 0;
                }, 0);
                item.height = styleLength(style.height, function () {
                    return 0;
                }, 0);
                item.align = String(style.verticalAlign || 'baseline').trim().toLowerCase();
                if (item.align !== 'top' && item.align !== 'bottom')
                    baseline = Math.max(baseline, item.height);
            }
            item.left = x;
            x += item.width;
        });
        var height = baseline + below;
        items.forEach(function (item) {
            if (item.kind === 'block' && (item.align === 'top' || item.align === 'bottom'))
                height = Math.max(height, item.height);
        });
        items.forEach(function (item) {
            if (item.kind === 'text')
                item.top = baseline - item.metrics.ascent;
            else if (item.align === 'top')
                item.top = 0;
            else if (item.align === 'bottom')
                item.top = height - item.height;
            else
                item.top = baseline - item.height;
        });
        return { height: height, width: x, items: items };
    }

    // The element's box on its container's line, or null when it is on none.
    function lineItemOf(element) {
        var parent = element.parentNode;
        if (!parent || typeof parent.localName !== 'string' || !(element instanceof native.HTMLElement))
            return null;
        var tag = String(parent.localName).toLowerCase();
        if (tag === 'html' || tag === 'body')
            return null;
        var line = inlineLine(parent);
        if (!line)
            return null;
        for (var i = 0; i < line.items.length; i++) {
            if (line.items[i].node === element)
                return line.items[i];
        }
        return null;
    }

    // What the style sheets and the element's own style declare for it: name -> value.
    // While a document layout runs (pagelayout.js), each element's style is matched once: the
    // layout reads the same elements' styles many times over, and nothing changes meanwhile.
    var heldStyles = null;
    wg.holdStyles = function (on) {
        heldStyles = on && typeof Map === 'function' ? new Map() : null;
    };

    function declaredStyle(element) {
        if (heldStyles) {
            var held = heldStyles.get(element);
            if (!held) {
                held = matchedStyle(element);
                heldStyles.set(element, held);
            }
            return held;
        }
        return matchedStyle(element);
    }

    function matchedStyle(element) {
        var declared = wg.sheetStyle ? wg.sheetStyle(element) : {};
        var own = element && element.style;
        if (own && typeof own === 'object') {
            Object.keys(own).forEach(function (key) {
                var value = own[key];
                if (value !== '' && value !== undefined && value !== null)
                    declared[key] = value;
            });
        }
        return declared;
    }
    wg.declaredStyle = declaredStyle;
    wg.stateOf = function (canvas) {
        return stateOf(canvas);
    };

    var tagNames = {
        HTMLAnchorElement: 'A',
        HTMLCanvasElement: 'CANVAS',
        HTMLVideoElement: 'VIDEO',
        HTMLInputElement: 'INPUT',
        HTMLTextAreaElement: 'TEXTAREA',
        HTMLScriptElement: 'SCRIPT'
    };
    Object.keys(tagNames).forEach(function (name) {
        var proto = prototypeOf(name);
        if (proto) {
            Object.defineProperty(proto, 'tagName', { configurable: true, writable: true, value: tagNames[name] });
            Object.defineProperty(proto, 'nodeName', { configurable: true, writable: true, value: tagNames[name] });
        }
    });

    // ---- Canvases ----

    var mainCanvas = null;
    // A page shown as a document (the runner's pageLayout option) has no game view: its canvases
    // are laid out in the page's flow (pagelayout.js) over a screen-sized layer of the runtime's
    // own, which takes the main canvas's place and holds the page's boxes and images.
    var documentLayout = !!(native.getOption && native.getOption('pageLayout') === 'document');
    wg.documentLayout = documentLayout;

    // Remembers the main canvas: true for the first canvas offered, false for every later one.
    native.markMainCanvas = function (canvas) {
        if (mainCanvas || documentLayout || (wg.frameDocumentOf && wg.frameDocumentOf(canvas)))
            return false;
        mainCanvas = canvas;
        return true;
    };

    // The main canvas left the document (it, or a node holding it, was removed): the first
    // canvas still in the document, one with a context before one without, takes the screen;
    // with none, the next canvas added or drawn to does. Libraries make a default canvas and
    // drop it for the one a sketch asks for.
    wg.nodeRemoved = function () {
        if (!mainCanvas || !native.replaceMainCanvas)
            return;
        var state = stateOf(mainCanvas);
        if (!state.attached)
            return;
        // Whether the canvas is still under the root element: the parser answers from the
        // canvas's parents, in one call (a page that removes many nodes pays no walk of theirs).
        var connected = mainCanvas._isConnected;
        if (typeof connected !== 'boolean') {
            var root = global.document && global.document.documentElement;
            var node = mainCanvas;
            while (node && node !== root)
                node = node.parentNode;
            connected = !!root && node === root;
        }
        if (connected)
            return;
        state.attached = false;
        var old = mainCanvas;
        var all = global.document ? global.document.getElementsByTagName('canvas') : [];
        var candidates = Array.prototype.filter.call(all, function (canvas) {
            return canvas !== old && !(wg.frameDocumentOf && wg.frameDocumentOf(canvas)) && treePath(canvas);
        });
        var next = candidates.filter(function (canvas) {
            return stateOf(canvas).context;
        })[0] || candidates[0] || null;
        mainCanvas = null;
        mainPixelated = null;
        mainSheetRendering = undefined;
        sentBackgrounds = '';
        if (native.replaceMainCanvas(next) && next) {
            mainCanvas = next;
            shownCanvases = shownCanvases.filter(function (canvas) {
                return canvas !== next;
            });
            installMainCanvasStyle(next);
        }
    };

    // The canvas made with isMain true is the main canvas from the start.
    var nativeCreateCanvas = native.createCanvas;
    if (nativeCreateCanvas) {
        native.createCanvas = function (isMain) {
            var canvas = nativeCreateCanvas.call(native, !!isMain);
            if (isMain && canvas) {
                mainCanvas = canvas;
                installMainCanvasStyle(canvas);
            }
            return canvas;
        };
    }

    function styleNumber(value) {
        var number = parseFloat(value);
        return isFinite(number) ? number : 0;
    }

    // A CSS length in points: a percentage is one of the window's (the canvas's container is the
    // whole view), vw and vh are hundredths of its width and height; "" and "auto" give 0 (unset).
    function styleLength(value, whole, unset) {
        var text = String(value).trim().toLowerCase();
        var number = parseFloat(text);
        if (!isFinite(number))
            return unset === undefined ? 0 : unset;
        if (text.charAt(text.length - 1) === '%')
            return number * whole() / 100;
        if (/vw$/.test(text))
            return number * global.innerWidth / 100;
        if (/vh$/.test(text))
            return number * global.innerHeight / 100;
        return number;
    }

    // A box with a transform is shown with its offset (left, top: what the layout puts there
    // before the transform moves it) rounded to a whole CSS pixel, half up, and the transform's
    // translation, fractions and all, added: a 375 x 667 canvas centred by left and top 50% and
    // translate(-50%, -50%) in a view of that size is shown half a pixel right of and below the
    // corner, as browsers show it (one device pixel at ratio 2). Without a transform the offset
    // stays as the layout gives it.
    function placedOffset(offset, transformed) {
        return transformed ? Math.floor(offset + 0.5) : offset;
    }

    function windowWidth() {
        return global.innerWidth;
    }

    function windowHeight() {
        return global.innerHeight;
    }

    // The main canvas's style is the game view's: its size, position and transform go to the
    // runtime.
    function installMainCanvasStyle(canvas) {
        var state = stateOf(canvas);
        if (state.mainStyle) {
            // A canvas that is the main canvas again gives the screen its style again.
            state.pushMainStyle();
            presentMainContext(canvas);
            return;
        }
        state.mainStyle = true;
        var style = canvas.style;
        var values = {};
        var setters = {
            width: native.setCanvasStyleWidth,
            height: native.setCanvasStyleHeight,
            top: native.setCanvasStyleTop,
            left: native.setCanvasStyleLeft
        };
        var wholes = { width: windowWidth, height: windowHeight, top: windowHeight, left: windowWidth };
        // A transform's translation moves the canvas's corner; its percentages are of the
        // canvas's own box (translate(-50%, -50%) centres it on its top and left).
        var shift = { left: '0', top: '0' };
        var ownSize = {
            left: function () {
                return values.width !== undefined && values.width !== '' ? styleLength(values.width, windowWidth) : canvas.width;
            },
            top: function () {
                return values.height !== undefined && values.height !== '' ? styleLength(values.height, windowHeight) : canvas.height;
            }
        };
        // Where the layout puts the box, and where it is shown (see placedOffset).
        var laidOut = { left: 0, top: 0 };
        var shown = { left: 0, top: 0 };
        // onlyIfMoved: a new transform places the box again, which tells the screen only where
        // the box it shows moves.
        function apply(name, onlyIfMoved) {
            // The style of a canvas that left the screen is its own again.
            if (canvas !== mainCanvas)
                return;
            var length = styleLength(values[name], wholes[name]);
            if (name in shift) {
                var moved = styleLength(shift[name], ownSize[name]);
                var place = placedOffset(length, transformed()) + moved;
                laidOut[name] = length + moved;
                if (onlyIfMoved && place === shown[name])
                    return;
                shown[name] = place;
                setters[name].call(native, place);
                return;
            }
            setters[name].call(native, length | 0);
        }
        function transformed() {
            return values.transform !== undefined && !/^\s*(none)?\s*$/i.test(String(values.transform));
        }
        function translate(text) {
            var found = /translate\(\s*([-+\d.e]+(?:px|%)?)\s*(?:,\s*([-+\d.e]+(?:px|%)?)\s*)?\)/i.exec(text);
            var x = /translatex\(\s*([-+\d.e]+(?:px|%)?)\s*\)/i.exec(text);
            var y = /translatey\(\s*([-+\d.e]+(?:px|%)?)\s*\)/i.exec(text);
            var left = found ? found[1] : x ? x[1] : '0';
            var top = found ? found[2] || '0' : y ? y[1] : '0';
            shift.left = left;
            shift.top = top;
            // Whether there is a transform at all changes how the offsets are rounded.
            apply('left', true);
            apply('top', true);
        }
        // The sheets' sizes for the canvas hold where its own style sets none. A document
        // layout's main canvas is its own layer, the screen's size, which the page's rules for
        // its canvases (canvas { position: absolute; top: 8px }) do not move.
        var sheet = wg.sheetStyle && !documentLayout ? wg.sheetStyle(canvas) : {};
        Object.keys(setters).forEach(function (name) {
            if (name in style && style[name] !== '')
                values[name] = style[name];
            else if (sheet[name] !== undefined)
                values[name] = sheet[name];
            Object.defineProperty(style, name, {
                configurable: true,
                enumerable: true,
                get: function () {
                    return values[name];
                },
                set: function (value) {
                    values[name] = value;
                    apply(name);
                    // A translation by a share of the canvas's box follows its size.
                    if (name === 'width' && /%/.test(shift.left))
                        apply('left');
                    if (name === 'height' && /%/.test(shift.top))
                        apply('top');
                }
            });
            if (values[name] !== undefined)
                style[name] = values[name];
        });
        // Lengths relative to the window follow its size.
        global.addEventListener('resize', function () {
            Object.keys(setters).forEach(function (name) {
                if (values[name] !== undefined && /(%|vw|vh)$/i.test(String(values[name]).trim()))
                    apply(name);
            });
        });
        var earlierTransform = style.transform || style.webkitTransform;
        ['transform', 'webkitTransform'].forEach(function (name) {
            Object.defineProperty(style, name, {
                configurable: true,
                enumerable: true,
                get: function () {
                    return values.transform;
                },
                set: function (value) {
                    values.transform = value;
                    if (canvas !== mainCanvas)
                        return;
                    translate(String(value));
                    applyTransform(String(value));
                }
            });
        });
        if (earlierTransform)
            style.transform = earlierTransform;
        state.pushMainStyle = function () {
            shown.left = shown.top = 0;
            Object.keys(setters).forEach(function (name) {
                if (values[name] !== undefined && values[name] !== '')
                    apply(name);
            });
            if (values.transform !== undefined)
                style.transform = values.transform;
        };
        var ownRect = canvasPrototype && canvasPrototype.getBoundingClientRect;
        // The rectangle the canvas is shown in on the screen, in CSS pixels: touches are in the
        // same space.
        canvas.getBoundingClientRect = function () {
            if (canvas !== mainCanvas && typeof ownRect === 'function')
                return ownRect.call(canvas);
            // The layout's box, before the shown one is rounded.
            var top = native.getCanvasStyleTop() + laidOut.top - shown.top;
            var left = native.getCanvasStyleLeft() + laidOut.left - shown.left;
            var width = native.getCanvasStyleWidth();
            var height = native.getCanvasStyleHeight();
            return {
                x: left, y: top, width: width, height: height,
                top: top, left: left, bottom: top + height, right: left + width
            };
        };
        replaceFpsDisplay();
        presentMainContext(canvas);
    }

    // A WebGL context of the main canvas draws into the drawing buffer that the screen presents:
    // it is told so once, when both the main mark and the context exist.
    function presentMainContext(canvas) {
        var state = stateOf(canvas);
        if (canvas !== mainCanvas || !state.context || state.presented)
            return;
        if (typeof state.context.drawToDrawingBuffer !== 'function')
            return;
        state.presented = true;
        state.context.drawToDrawingBuffer();
    }

    function applyTransform(text) {
        var rotate = /rotate\(\s*(-?[\d.]+)deg\s*\)/.exec(text);
        if (rotate) {
            var degrees = parseFloat(rotate[1]);
            if (degrees < 0)
                degrees += 360;
            if (degrees % 180 !== 0)
                native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0);
            return;
        }
        if (text.indexOf('matrix') === 0) {
            var open = text.indexOf('(');
            var close = text.indexOf(')', open);
            if (open === -1 || close === -1)
                return;
            var m = text.substring(open + 1, close).split(',').map(styleNumber);
            if (m.length === 6)
                native.setCanvasStyleTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        }
    }

    // A game framework with its own FPS display gets one that writes to the FPS board instead.
    var fpsDisplayReplaced = false;
    function replaceFpsDisplay() {
        // A name still waiting for the 2D part is its own object, which has no display.
        if (fpsDisplayReplaced || (wg.standsIn && wg.standsIn(global, 'vesko')))
            return;
        var framework = global.vesko;
        if (!framework || !framework.FPSDisplay)
            return;
        fpsDisplayReplaced = true;
        var FPSDisplay = function () {};
        FPSDisplay.prototype.updateInfo = function (text) {
            native.sendFpsLog(String(text), 0);
        };
        FPSDisplay.prototype.updateWarn = function (text) {
            native.sendFpsLog(String(text), 1);
        };
        FPSDisplay.prototype.updateError = function (text) {
            native.sendFpsLog(String(text), 2);
        };
        ['update', 'draw', 'render', 'show', 'hide', 'resize'].forEach(function (name) {
            FPSDisplay.prototype[name] = function () {};
        });
        framework.FPSDisplay = FPSDisplay;
    }

    // Set-up functions of the context adapters, by type (0 the 2D canvas, 1 WebGL, 2 WebGL 2): the parts
    // that wrap those classes (canvas2d.js, webgl.js, glbatch.js) register here and are called
    // once for each new context with (context, canvas, attribute bits).
    wg.contextSetup = wg.contextSetup || {};

    // ---- Canvases shown over the main canvas ----
    // The runtime presents the main canvas; another canvas of the page with a rendering context,
    // placed by its style (position absolute or fixed) after the main canvas in the page, is laid
    // over it where a browser shows it: its box is worked out from its style after each frame's
    // animation frames and handed to the runtime, which composites the canvas's picture there.
    // A canvas in the page's flow is left out: the page's layout puts it below or beside the
    // main canvas, which the runtime does not lay out.
    var shownCanvases = [];
    var sentOverlays = '';
    var nextOverlayId = 1;
    var mainPixelated = null;
    var mainSheetRendering;

    // The canvases of an <iframe>'s document are not shown: the frame has no place on the screen.
    function offerShownCanvas(canvas) {
        if (wg.frameDocumentOf && wg.frameDocumentOf(canvas))
            return;
        if (canvas !== mainCanvas && shownCanvases.indexOf(canvas) === -1)
            shownCanvases.push(canvas);
    }

    function pixelatedRendering(value) {
        return /^(pixelated|crisp-edges|-webkit-optimize-contrast|-moz-crisp-edges)$/i.test(String(value || '').trim());
    }

    // The positions of a node's ancestors among their siblings, from the document's root down;
    // null when the node is not in the document.
    function treePath(node) {
        var path = [];
        var root = global.document.documentElement;
        while (node && node !== root) {
            var parent = node.parentNode;
            if (!parent || !parent.childNodes)
                return null;
            path.unshift(Array.prototype.indexOf.call(parent.childNodes, node));
            node = parent;
        }
        return node === root ? path : null;
    }

    function comesAfter(path, other) {
        for (var i = 0; i < path.length && i < other.length; i++) {
            if (path[i] !== other[i])
                return path[i] > other[i];
        }
        return path.length > other.length;
    }

    function translation(text) {
        var found = /translate\(\s*([-+\d.e]+(?:px|%)?)\s*(?:,\s*([-+\d.e]+(?:px|%)?)\s*)?\)/i.exec(text);
        var x = /translatex\(\s*([-+\d.e]+(?:px|%)?)\s*\)/i.exec(text);
        var y = /translatey\(\s*([-+\d.e]+(?:px|%)?)\s*\)/i.exec(text);
        return {
            left: found ? found[1] : x ? x[1] : '0',
            top: found ? found[2] || '0' : y ? y[1] : '0'
        };
    }

    // [left, top, width, height] in CSS pixels from the view's top-left corner, or null for a
    // canvas that is not shown over the main canvas.
    function overlayBox(canvas, mainPath) {
        var declared = declaredStyle(canvas);
        if (!/^(absolute|fixed)$/i.test(String(declared.position || '').trim()))
            return null;
        if (String(declared.display || '').trim() === 'none' || String(declared.visibility || '').trim() === 'hidden')
            return null;
        var path = treePath(canvas);
        if (!path || (mainPath && !comesAfter(path, mainPath)))
            return null;
        var width = styleLength(declared.width, windowWidth, NaN);
        var height = styleLength(declared.height, windowHeight, NaN);
        // A side left to itself follows the canvas's aspect ratio.
        if (!isFinite(width) && !isFinite(height)) {
            width = canvas.width;
            height = canvas.height;
        } else if (!isFinite(width)) {
            width = canvas.height ? height * canvas.width / canvas.height : 0;
        } else if (!isFinite(height)) {
            height = canvas.width ? width * canvas.height / canvas.width : 0;
        }
        var transform = String(declared.transform || declared.webkitTransform || '');
        var isTransformed = !/^\s*(none)?\s*$/i.test(transform);
        var shift = translation(transform);
        var left = placedOffset(styleLength(declared.left, windowWidth), isTransformed) + styleLength(shift.left, function () {
            return width;
        });
        var top = placedOffset(styleLength(declared.top, windowHeight), isTransformed) + styleLength(shift.top, function () {
            return height;
        });
        return [left, top, width, height];
    }

    // The background colour an element's style gives it, as 0xRRGGBBAA; 0 for none.
    function backgroundOf(element) {
        if (!element)
            return 0;
        var value = declaredStyle(element).backgroundColor;
        if (value === undefined || value === '' || !wg.cssColour)
            return 0;
        var colour = wg.cssColour(String(value));
        return colour === null || colour === undefined ? 0 : colour >>> 0;
    }

    // The screen shows the page's background around the main canvas (the root's, else the
    // body's, which the root takes over then) and the canvas's own under its pixels. Looked at
    // every few frames: the sheets are matched anew each time.
    var sentBackgrounds = '';
    var backgroundFrames = 0;
    function sendBackgrounds() {
        if (!native.setScreenBackgrounds || backgroundFrames++ % 8 !== 0)
            return;
        var document = global.document;
        var page = document ? backgroundOf(document.documentElement) || backgroundOf(document.body) : 0;
        var own = mainCanvas ? backgroundOf(mainCanvas) : 0;
        var key = page + ',' + own;
        if (key === sentBackgrounds)
            return;
        sentBackgrounds = key;
        native.setScreenBackgrounds(page, own);
    }

    // The page's own layer of a document layout: made at the first frame, the screen's size.
    function documentLayer() {
        if (!mainCanvas && nativeCreateCanvas) {
            var layer = native.createCanvas(true);
            if (layer) {
                layer.width = Math.max(1, Math.round(windowWidth()));
                layer.height = Math.max(1, Math.round(windowHeight()));
            }
        }
        return mainCanvas;
    }

    // What the document layout (pagelayout.js) measures and reads styles with.
    wg.pageStyle = {
        display: displayOf,
        inherited: inherited,
        fontSize: fontSizeOf,
        fontMetrics: fontMetrics,
        length: styleLength,
        pixelated: pixelatedRendering
    };

    // Called by onTick once the frame's animation frames ran (20-timers.js).
    wg.placeShownCanvases = function () {
        if (documentLayout) {
            var layer = documentLayer();
            if (layer && wg.layoutDocument && native.addCanvasOverlay)
                sendOverlays(wg.layoutDocument(layer));
            return;
        }
        sendBackgrounds();
        if (!native.setCanvasPixelated || !native.addCanvasOverlay)
            return;
        if (mainCanvas) {
            var rendering = mainCanvas.style.imageRendering;
            if (rendering === '' || rendering === undefined) {
                if (mainSheetRendering === undefined)
                    mainSheetRendering = (wg.sheetStyle ? wg.sheetStyle(mainCanvas) : {}).imageRendering || '';
                rendering = mainSheetRendering;
            }
            var pixelated = pixelatedRendering(rendering);
            if (pixelated !== mainPixelated) {
                mainPixelated = pixelated;
                native.setCanvasPixelated(pixelated);
            }
        }
        if (!shownCanvases.length && !sentOverlays)
            return;
        shownCanvases = shownCanvases.filter(function (canvas) {
            return canvas !== mainCanvas && stateOf(canvas).context && treePath(canvas);
        });
        var mainPath = mainCanvas ? treePath(mainCanvas) : null;
        var overlays = [];
        shownCanvases.forEach(function (canvas) {
            var box = overlayBox(canvas, mainPath);
            if (!box) {
                // A canvas the page shows where the runtime does not lay it out still has its
                // frames composited (an empty box), so that its drawing buffer is cleared after.
                var declared = declaredStyle(canvas);
                if (String(declared.display || '').trim() === 'none' || String(declared.visibility || '').trim() === 'hidden')
                    return;
                box = [0, 0, 0, 0];
            }
            var pixelated = pixelatedRendering(declaredStyle(canvas).imageRendering);
            overlays.push({ canvas: canvas, box: box, pixelated: pixelated });
        });
        sendOverlays(overlays);
    };

    // Hands the runtime the canvases shown over the main canvas, [{ canvas, box, pixelated }],
    // when they or their boxes changed since the last frame.
    function sendOverlays(overlays) {
        var key = [];
        overlays.forEach(function (overlay) {
            var state = stateOf(overlay.canvas);
            if (!state.overlayId)
                state.overlayId = nextOverlayId++;
            key.push(state.overlayId, overlay.box.join(','), overlay.pixelated ? 1 : 0, overlay.opaque ? 1 : 0);
        });
        key = key.join(' ');
        if (key === sentOverlays)
            return;
        sentOverlays = key;
        native.clearCanvasOverlays();
        overlays.forEach(function (overlay) {
            var box = overlay.box;
            native.addCanvasOverlay(overlay.canvas, box[0], box[1], box[2], box[3], overlay.pixelated, !!overlay.opaque);
        });
    }

    var canvasProto = prototypeOf('HTMLCanvasElement');
    if (canvasProto) {
        // Script-side set-up of a canvas: its state and, for a framework FPS display, the swap.
        // A canvas made by a script is sized by the script, never later from its attributes.
        canvasProto.nativeDomInit = function () {
            stateOf(this).markupSized = true;
            replaceFpsDisplay();
        };

        // The width and height attributes are the canvas's size, as in the page markup: the
        // native setAttribute and removeAttribute resize the canvas and keep the page's text.

        // Called by the runtime when the canvas joins the document.
        canvasProto.onAddToDocument = function () {
            var state = stateOf(this);
            state.attached = true;
            if (native.markMainCanvas(this))
                installMainCanvasStyle(this);
            else if (state.context)
                offerShownCanvas(this);
        };

        // https://html.spec.whatwg.org/multipage/canvas.html#canvasrenderingcontext2dsettings
        function read2DSettings(attributes) {
            var settings = { alpha: true, colorSpace: 'srgb', desynchronized: false, willReadFrequently: false };
            if (attributes === null || (typeof attributes !== 'object' && typeof attributes !== 'function'))
                return settings;
            var alpha = attributes.alpha;
            settings.alpha = alpha === undefined ? true : !!alpha;
            var colorSpace = attributes.colorSpace;
            if (colorSpace !== undefined) {
                colorSpace = String(colorSpace);
                if (colorSpace !== 'srgb' && colorSpace !== 'display-p3')
                    throw new TypeError("Failed to execute 'getContext': The provided value '" + colorSpace
                        + "' is not a valid enum value of type PredefinedColorSpace.");
                settings.colorSpace = colorSpace;
            }
            settings.desynchronized = !!attributes.desynchronized;
            settings.willReadFrequently = !!attributes.willReadFrequently;
            return settings;
        }

        canvasProto.getContext = function (kind, attributes) {
            if (arguments.length === 0)
                throw new TypeError('getContext: 1 argument required, but only 0 present');
            var type = wg.contextType(kind);
            if (type < 0)
                return null;
            // The attributes are read first, as the IDL converts them before the call: a getter
            // of theirs may make this canvas's context itself. A 2D context reads its own
            // dictionary's members, in their order.
            var settings2d = type === 0 ? read2DSettings(attributes) : null;
            var bits = settings2d ? (settings2d.alpha ? 1 : 0) | 6 : wg.contextAttributeBits(attributes);
            // https://html.spec.whatwg.org/multipage/canvas.html#imagebitmaprenderingcontextsettings
            if (type === 3)
                bits = (attributes !== null && typeof attributes === 'object' && attributes.alpha !== undefined
                    && !attributes.alpha ? 0 : 1) | 6;
            var state = stateOf(this);
            replaceFpsDisplay();
            // A canvas of the page markup joins the document without a script call: offer it here.
            if (!state.attached && this.parentNode) {
                state.attached = true;
                if (native.markMainCanvas(this))
                    installMainCanvasStyle(this);
            }
            if (state.context)
                return state.contextType === type ? state.context : null;
            // The bitmap renderer shows its bitmaps through a 2D context of the canvas's, which
            // the page never sees: the canvas is shown and read as a 2D canvas is.
            var renderer = type === 3;
            if (renderer && !wg.bitmapRenderer)
                return null;
            // The part that completes this kind of context runs before the first one is made.
            if (wg.settleContextKind)
                wg.settleContextKind(renderer ? 0 : type);
            var context = native.getContext(this, renderer ? 0 : type, bits);
            if (!context)
                return null;
            var made = renderer ? wg.bitmapRenderer(context, this) : context;
            state.context = made;
            state.contextType = type;
            state.contextBits = bits;
            if (settings2d)
                Object.defineProperty(context, '_settings', { value: settings2d, configurable: true });
            var setup = wg.contextSetup[renderer ? 0 : type];
            if (setup)
                setup(context, this, bits);
            context = made;
            presentMainContext(this);
            if (state.attached)
                offerShownCanvas(this);
            return context;
        };

        // The size the canvas is shown at, in whole CSS pixels; a canvas that is not the game's
        // view is not shown by the runtime and keeps its own size.
        function shownSize(canvas, width) {
            if (canvas === mainCanvas)
                return Math.round(width ? native.getCanvasStyleWidth() : native.getCanvasStyleHeight());
            var own = width ? canvas.width : canvas.height;
            // A canvas in the document that a style sizes is as large as the style says.
            var parent = canvas.parentNode;
            if (!parent || typeof parent.localName !== 'string')
                return own;
            var value = declaredStyle(canvas)[width ? 'width' : 'height'];
            if (value === undefined)
                return own;
            var container = boxOf(parent);
            return Math.round(styleLength(value, function () {
                return width ? container.width : container.height;
            }, own));
        }
        ['clientWidth', 'offsetWidth'].forEach(function (name) {
            define(canvasProto, name, function () {
                return shownSize(this, true);
            });
        });
        ['clientHeight', 'offsetHeight'].forEach(function (name) {
            define(canvasProto, name, function () {
                return shownSize(this, false);
            });
        });
        canvasProto.nativeTypeMarker = 1;

        canvasProto.toTempFilePathSync = function (options) {
            options = options || {};
            var state = stateOf(this);
            if (!state.context || typeof state.context.toTempFilePathSync !== 'function')
                return '';
            var width = options.width !== undefined ? options.width : this.width;
            var height = options.height !== undefined ? options.height : this.height;
            var quality = options.quality !== undefined ? Number(options.quality) : 1;
            if (!(quality > 0 && quality <= 1))
                quality = 1;
            return state.context.toTempFilePathSync(
                options.x !== undefined ? options.x : 0,
                options.y !== undefined ? options.y : 0,
                width, height,
                options.destWidth !== undefined ? options.destWidth : width,
                options.destHeight !== undefined ? options.destHeight : height,
                options.fileType === 'jpg' ? 1 : 0,
                quality);
        };
    }

    // ---- Script elements ----

    // The scripts of an <iframe>'s document run in its window (iframe.js): its runner resolves
    // their URLs against the document's and runs them there.
    function scriptRunnerOf(element) {
        return wg.frameScriptRunner ? wg.frameScriptRunner(element) : null;
    }

    function runInlineScript(element, text) {
        var runner = scriptRunnerOf(element);
        if (runner)
            runner.runText(text);
        else
            runningScript(element, function () {
                native.requireSource(text, 'index');
            });
    }

    function evaluateScriptFile(element, url) {
        var runner = scriptRunnerOf(element);
        if (runner)
            url = runner.resolve(url);
        var status = 200; // a response served from the cache comes without headers
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (requestUrl, localPath) {
                if (status !== 200) {
                    wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + status);
                    wg.dispatch(element, new Event('error'));
                    return;
                }
                // require resolves a URL to the file its download left in the cache.
                if (runner)
                    runner.runFile(url);
                else
                    runningScript(element, function () {
                        native.require(url);
                    });
                wg.dispatch(element, new Event('load'));
            },
            onError: function (json) {
                var code = -1;
                try {
                    code = JSON.parse(json).code;
                } catch (e) {
                    // Not the network manager's JSON.
                }
                wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
                wg.dispatch(element, new Event('error'));
            },
            onTimeout: function () {
                wg.logError('Downloading ' + url + ' FAILED. errorCode: timeout');
                wg.dispatch(element, new Event('error'));
            }
        }, 'script');
    }

    // Script types run as classic scripts: none, an empty one, or a JavaScript MIME type. Any
    // other (an import map, a template, JSON) is data, never run.
    var kClassicTypes = /^(|(text|application)\/(x-)?(java|ecma)script|text\/javascript1\.[0-5]|text\/(jscript|livescript))$/;
    function isClassicScript(element) {
        var state = stateOf(element);
        var type = state.type !== undefined ? state.type : element.getAttribute('type');
        return type === null || kClassicTypes.test(String(type).trim().toLowerCase());
    }

    var scriptProto = prototypeOf('HTMLScriptElement');
    if (scriptProto) {
        define(scriptProto, 'type', function () {
            var state = stateOf(this);
            var type = state.type !== undefined ? state.type : this.getAttribute('type');
            return type === null ? '' : type;
        }, function (value) {
            stateOf(this).type = String(value);
        });
        // Called by the runtime when a game adds the element to the document.
        scriptProto.onAddToDocument = function () {
            var element = this;
            var state = stateOf(element);
            if (state.loaded)
                return;
            if (!isClassicScript(element)) {
                if (String(element.type).trim().toLowerCase() === 'module' && wg.runModuleScript) {
                    if (!state.src && element.getAttribute('src') === null && !element.innerText && !state.text) {
                        state.waiting = true;
                        return;
                    }
                    state.loaded = true;
                    wg.runModuleScript(element, state.src, state.text);
                    return;
                }
                state.loaded = true;
                return;
            }
            var src = state.src || element.getAttribute('src');
            if (src) {
                state.loaded = true;
                evaluateScriptFile(element, String(src));
                return;
            }
            var text = state.text || state.textContent || element.innerText;
            if (text) {
                state.loaded = true;
                runInlineScript(element, String(text));
                return;
            }
            // Neither yet: the first src or text set later loads it.
            state.waiting = true;
        };
        define(scriptProto, 'src', function () {
            var state = stateOf(this);
            return state.src || this.getAttribute('src') || '';
        }, function (value) {
            var state = stateOf(this);
            state.src = String(value);
            if (state.waiting && !state.loaded) {
                state.loaded = true;
                if (isClassicScript(this))
                    evaluateScriptFile(this, state.src);
                else
                    wg.runModuleScript(this, state.src);
            }
        });
        // A script's text is its text content: what any of them sets, all read, and the first
        // text set on a script added without any runs it.
        ['text', 'innerHTML', 'textContent'].forEach(function (name) {
            define(scriptProto, name, function () {
                var state = stateOf(this);
                if (state.textContent !== undefined)
                    return state.textContent;
                return state.text || this.innerText || '';
            }, function (value) {
                var state = stateOf(this);
                state.text = String(value);
                state.textContent = state.text;
                if (state.waiting && !state.loaded) {
                    state.loaded = true;
                    if (isClassicScript(this))
                        runInlineScript(this, state.text);
                    else
                        wg.runModuleScript(this, undefined, state.text);
                }
            });
        });
    }

    // ---- document ----

    // A canvas of the page markup starts at the default size; its width and height attributes
    // give its size the first time the page's scripts get hold of it.
    var canvasClass = native.HTMLCanvasElement;
    function adoptMarkupSize(node) {
        if (!canvasClass || !(node instanceof canvasClass))
            return;
        var state = stateOf(node);
        if (state.markupSized)
            return;
        state.markupSized = true;
        // The attribute set again as it is: the bitmap takes the size it gives, and the
        // attribute keeps the page's own text.
        ['width', 'height'].forEach(function (name) {
            var value = node.getAttribute(name);
            if (value !== null)
                node.setAttribute(name, value);
        });
    }

    // A document over a page parser: the page's own (native.DomParser, in `global`), or the
    // document of an <iframe>'s child browsing context in its window `win` (iframe.js).
    function makeDocument(parser, win) {
        var document = {};
        wg.addEventMethods(document);
        document.readyState = 'loading';
        document.nodeType = 9;
        document.nodeName = '#document';
        document.defaultView = win;
        document.visibilityState = 'visible';
        document.hidden = false;
        document.cookie = '';

        function parserCall(name, args, empty) {
            if (!parser || typeof parser[name] !== 'function')
                return empty;
            var result = parser[name].apply(parser, args);
            if (result === undefined || result === null)
                return empty;
            if (Array.isArray(result))
                result.forEach(adoptMarkupSize);
            else
                adoptMarkupSize(result);
            return result;
        }

        // The root element: the parent of the head and the body, which every parsed page has.
        // Read from the root's own children, not searched for: pages read document.body in
        // their loops.
        function rootChild(name) {
            var node = parser ? parser[name] : null;
            return node === undefined ? null : node;
        }
        define(document, 'documentElement', function () {
            return rootChild('_root');
        });
        define(document, 'head', function () {
            return rootChild('_head');
        });
        define(document, 'body', function () {
            return rootChild('_body');
        });
        define(document, 'URL', function () {
            return win.location.href;
        });
        define(document, 'documentURI', function () {
            return win.location.href;
        });
        // The page's URL, or the href of its first <base> resolved against it.
        define(document, 'baseURI', function () {
            var href = win.location.href;
            var base = parserCall('getElementsByTagName', ['base'], []).filter(function (element) {
                return element.getAttribute('href') !== null;
            })[0];
            if (base) {
                try {
                    return new global.URL(base.getAttribute('href'), href).href;
                } catch (e) {
                    // Not a URL: the page's own.
                }
            }
            return href;
        });
        define(document, 'origin', function () {
            return win.location.origin;
        });
        // The text of the document's first title element, white space stripped and collapsed
        // (https://html.spec.whatwg.org/multipage/dom.html#document.title); setting it replaces that
        // element's text.
        var titleWithoutElement = '';
        define(document, 'title', function () {
            var titles = parserCall('getElementsByTagName', ['title'], []);
            var text = titles.length ? titles[0].textContent : titleWithoutElement;
            return String(text === null || text === undefined ? '' : text)
                .replace(/[\t\n\f\r ]+/g, ' ').replace(/^ | $/g, '');
        }, function (value) {
            var titles = parserCall('getElementsByTagName', ['title'], []);
            value = String(value);
            if (titles.length)
                titles[0].textContent = value;
            else
                titleWithoutElement = value;
        });
        define(document, 'scripts', function () {
            return parserCall('getElementsByTagName', ['script'], []);
        });

        document.getElementsByTagName = function (name) {
            return parserCall('getElementsByTagName', [String(name)], []);
        };
        document.getElementsByName = function (name) {
            return parserCall('getElementsByName', [String(name)], []);
        };
        document.getElementsByClassName = function (name) {
            return parserCall('getElementsByClassName', [String(name)], []);
        };
        // Selectors as games write them: "#id" and the name of a common tag are looked up here;
        // ".class" and anything else go to the page parser as they are. The tags are listed because
        // the parser's tag search takes every unknown name for every unknown element.
        var kSelectorTags = /^(a|audio|body|button|canvas|div|form|h[1-6]|head|html|iframe|img|input|label|li|link|main|meta|p|script|section|span|style|table|td|textarea|title|tr|ul|video)$/i;
        function simpleSelector(selector) {
            var text = String(selector).trim();
            if (/^#[^\s.#\[\]:>+~,()*]+$/.test(text))
                return { id: text.substring(1) };
            if (kSelectorTags.test(text))
                return { tag: text };
            return null;
        }

        document.querySelectorAll = function (selector) {
            var simple = simpleSelector(selector);
            if (simple && simple.id !== undefined) {
                var element = parserCall('getElementById', [simple.id], null);
                return element ? [element] : [];
            }
            if (simple)
                return parserCall('getElementsByTagName', [simple.tag], []);
            return parserCall('querySelectorAll', [String(selector)], []);
        };
        document.querySelector = function (selector) {
            var simple = simpleSelector(selector);
            if (simple && simple.id !== undefined)
                return parserCall('getElementById', [simple.id], null);
            if (simple) {
                // A tag that no element has is taken as an id, as the page parser does.
                var tagged = parserCall('getElementsByTagName', [simple.tag], []);
                return tagged.length ? tagged[0] : parserCall('querySelector', [simple.tag], null);
            }
            if (String(selector).charAt(0) === '.')
                return parserCall('querySelectorAll', [String(selector)], [])[0] || null;
            return parserCall('querySelector', [String(selector)], null);
        };
        document.getElementById = function (id) {
            return parserCall('getElementById', [String(id)], null);
        };
        document.write = function () {
            parserCall('write', [Array.prototype.join.call(arguments, '')], undefined);
        };
        document.writeln = function () {
            parserCall('write', [Array.prototype.join.call(arguments, '') + '\n'], undefined);
        };

        document.createElement = function (name) {
            var tag = String(name).toLowerCase();
            if (tag === 'canvas') {
                var canvas = native.createCanvas && parser === native.DomParser ? native.createCanvas(false) : null;
                if (!canvas)
                    canvas = parserCall('createElement', [tag], null);
                if (canvas && canvas.nativeDomInit)
                    canvas.nativeDomInit();
                return canvas;
            }
            if ((tag === 'img' || tag === 'image') && typeof global.Image === 'function')
                return new global.Image();
            if (tag === 'audio' && typeof global.Audio === 'function')
                return new global.Audio();
            var element = parserCall('createElement', [tag], null);
            // Parts that wrap element kinds (video.js, textinput.js) set them up here.
            var setup = wg.elementSetup && wg.elementSetup[tag];
            if (element && setup)
                setup(element);
            return element;
        };
        document.createTextNode = function (text) {
            return parserCall('createTextNode', [String(text)], null);
        };
        // An element of the page parser's tree for any tag (an <img> too), as markup makes it.
        if (parser === native.DomParser) {
            wg.createParsedElement = function (name) {
                return parserCall('createElement', [String(name).toLowerCase()], null);
            };
        }
        document.createComment = function (text) {
            return parserCall('createComment', [String(text)], null);
        };
        document.createElementNS = function (namespace, name) {
            return document.createElement(name);
        };
        document.createEvent = function (kind) {
            return String(kind) === 'CustomEvent' ? new CustomEvent('') : new Event('');
        };
        return document;
    }
    wg.makeDocument = makeDocument;

    var document = makeDocument(native.DomParser, global);
    global.document = document;

    // https://html.spec.whatwg.org/multipage/dom.html#dom-document-currentscript
    // The classic script element whose script is running (programs find their own URL by it).
    var currentScript = null;
    Object.defineProperty(document, 'currentScript', {
        get: function () {
            return currentScript;
        },
        enumerable: true,
        configurable: true
    });
    function runningScript(element, run) {
        var previous = currentScript;
        currentScript = element;
        try {
            run();
        } finally {
            currentScript = previous;
        }
    }
    // A script of the page's markup is the last script element parsed when the parser runs it
    // (beforePageScript), until the parser says it has run.
    wg.pageScriptStarts = function () {
        var scripts = document.getElementsByTagName('script');
        currentScript = scripts.length ? scripts[scripts.length - 1] : null;
    };
    native.afterPageScript = function () {
        currentScript = null;
    };
    wg.elementSetup = wg.elementSetup || {};

    // The page has been parsed and its scripts have run.
    native.onHtmlLoaded = function () {
        wg.logInfo('onHtmlLoaded');
        // The images of the page's HTML start loading; the window's load waits for them.
        var afterImages = wg.adoptDocumentImages ? wg.adoptDocumentImages() : function (done) {
            done();
        };
        document.readyState = 'interactive';
        var loaded = new Event('DOMContentLoaded');
        wg.dispatch(document, loaded);
        wg.dispatch(global, new Event('DOMContentLoaded'));
        afterImages(function () {
            document.readyState = 'complete';
            wg.dispatch(global, new Event('load'));
        });
    };
})(this, vesko_native);
