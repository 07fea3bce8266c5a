// Document fragments and markup set through innerHTML: part of the built-in WebGame script.
//
// A fragment (https://dom.spec.whatwg.org/#interface-documentfragment) is a detached native
// element that says it is one: inserting it inserts its children, in order, and leaves it empty.
// innerHTML (https://html.spec.whatwg.org/multipage/dynamic-markup-insertion.html#dom-element-innerhtml)
// reads the children back as markup and replaces them with what simple markup gives: elements with
// their attributes, text with character references, comments (and the bogus comments of "<!x>",
// "<?x>" and "</ x>"), void elements, raw text in script and style, end tags that close what they
// name. <img> elements made from markup are in the tree and load.
// AD-HOC: not the full HTML tree builder; markup games set (a label, a list, a button) parses as
// a browser parses it, misnested markup is closed where its end tag stands.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var VOID = /^(area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr)$/;
    var RAW_TEXT = /^(script|style|textarea|title|xmp)$/;
    var NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

    function decode(text) {
        return text.replace(/&(#[xX][0-9a-fA-F]+|#\d+|[a-zA-Z]+);/g, function (whole, name) {
            if (name.charAt(0) !== '#')
                return Object.prototype.hasOwnProperty.call(NAMED, name) ? NAMED[name] : whole;
            var code = name.charAt(1) === 'x' || name.charAt(1) === 'X' ? parseInt(name.slice(2), 16)
                                                                        : parseInt(name.slice(1), 10);
            // Null, surrogates and numbers past Unicode give the replacement character.
            if (!(code > 0 && code <= 0x10ffff) || (code >= 0xd800 && code <= 0xdfff))
                return '\ufffd';
            return String.fromCodePoint(code);
        });
    }

    function isSpace(c) {
        return c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
    }
    function isLetter(c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // Reads the tag at `at` (markup[at] is '<'), as the tokenizer's tag, comment and bogus-comment
    // states do (https://html.spec.whatwg.org/multipage/parsing.html#tag-open-state). Returns
    // {kind: 'start'|'end'|'comment'|'drop', end: index after it, ...}, null when the '<' is text,
    // or {kind: 'eof'} for a tag the markup ends inside of (which is dropped with the rest).
    function readTag(markup, at) {
        var n = markup.length;
        var next = markup.charAt(at + 1);
        if (markup.startsWith('<!--', at)) {
            // "<!-->" and "<!--->" are empty comments; otherwise it runs to "-->" or "--!>", or to
            // the end of the markup.
            if (markup.charAt(at + 4) === '>')
                return { kind: 'comment', data: '', end: at + 5 };
            if (markup.startsWith('->', at + 4))
                return { kind: 'comment', data: '', end: at + 6 };
            var close = at + 4;
            for (;;) {
                var dashes = markup.indexOf('--', close);
                if (dashes < 0)
                    return { kind: 'comment', data: markup.substring(at + 4), end: n };
                if (markup.charAt(dashes + 2) === '>')
                    return { kind: 'comment', data: markup.substring(at + 4, dashes), end: dashes + 3 };
                if (markup.startsWith('!>', dashes + 2))
                    return { kind: 'comment', data: markup.substring(at + 4, dashes), end: dashes + 4 };
                close = dashes + 1;
            }
        }
        if (next === '!' || next === '?' || (next === '/' && !isLetter(markup.charAt(at + 2)) && markup.charAt(at + 2) !== '>')) {
            if (next === '/' && at + 2 >= n)
                return null;
            var gt = markup.indexOf('>', at);
            var stop = gt < 0 ? n : gt;
            // A doctype is dropped in a fragment; "<!x>" is the comment "x", "<?x>" is "?x".
            if (next === '!' && /^doctype/i.test(markup.substring(at + 2, at + 9)))
                return { kind: 'drop', end: gt < 0 ? n : gt + 1 };
            return { kind: 'comment', data: markup.substring(next === '?' ? at + 1 : at + 2, stop), end: gt < 0 ? n : gt + 1 };
        }
        if (next === '/' && markup.charAt(at + 2) === '>')
            return { kind: 'drop', end: at + 3 };
        var isEnd = next === '/';
        var i = at + (isEnd ? 2 : 1);
        if (!isLetter(markup.charAt(i)))
            return null;
        var nameStart = i;
        while (i < n && !isSpace(markup.charAt(i)) && markup.charAt(i) !== '/' && markup.charAt(i) !== '>')
            i++;
        var tag = { kind: isEnd ? 'end' : 'start', name: markup.substring(nameStart, i).toLowerCase(), attributes: [] };
        var seen = Object.create(null);
        for (;;) {
            while (i < n && (isSpace(markup.charAt(i)) || markup.charAt(i) === '/'))
                i++;
            if (i >= n)
                return { kind: 'eof' };
            if (markup.charAt(i) === '>') {
                tag.end = i + 1;
                return tag;
            }
            var attributeStart = i;
            i++; // the first character may be '='
            while (i < n && !isSpace(markup.charAt(i)) && markup.charAt(i) !== '/' && markup.charAt(i) !== '>' && markup.charAt(i) !== '=')
                i++;
            var name = markup.substring(attributeStart, i).toLowerCase();
            var value = '';
            var j = i;
            while (j < n && isSpace(markup.charAt(j)))
                j++;
            if (markup.charAt(j) === '=') {
                i = j + 1;
                while (i < n && isSpace(markup.charAt(i)))
                    i++;
                var quote = markup.charAt(i);
                if (quote === '"' || quote === "'") {
                    var closing = markup.indexOf(quote, i + 1);
                    if (closing < 0)
                        return { kind: 'eof' };
                    value = markup.substring(i + 1, closing);
                    i = closing + 1;
                } else {
                    var valueStart = i;
                    while (i < n && !isSpace(markup.charAt(i)) && markup.charAt(i) !== '>')
                        i++;
                    value = markup.substring(valueStart, i);
                }
            }
            // The first of two attributes of one name wins.
            if (!seen[name]) {
                seen[name] = true;
                tag.attributes.push([name, decode(value)]);
            }
        }
    }

    // Parses `markup` into `container` through `builder`: element(tag, [[name, value]]) and
    // text(data) and comment(data) make nodes, append(parent, node) adds one; an element made
    // is given back to name its children.
    function parseMarkup(markup, container, builder) {
        var open = [{ node: container, tag: '' }];
        var openCount = Object.create(null);
        var n = markup.length;
        var position = 0;
        // Text on both sides of what the fragment drops (a doctype, a stray end tag) is one text node.
        var text = '';
        function flushText() {
            if (text)
                builder.append(open[open.length - 1].node, builder.text(decode(text)));
            text = '';
        }
        var scan = 0;
        var lower = null;
        while (scan < n) {
            var lt = markup.indexOf('<', scan);
            if (lt < 0)
                break;
            var tag = readTag(markup, lt);
            if (!tag) {
                scan = lt + 1;
                continue;
            }
            text += markup.substring(position, lt);
            if (tag.kind === 'eof') {
                position = scan = n;
                break;
            }
            position = scan = tag.end;
            if (tag.kind === 'drop')
                continue;
            if (tag.kind === 'end') {
                // An end tag closes the innermost open element of its name; a stray one is dropped
                // (counted open names keep a run of stray end tags from walking a deep stack).
                if (!openCount[tag.name])
                    continue;
                flushText();
                while (open.length > 1) {
                    var closed = open.pop().tag;
                    openCount[closed]--;
                    if (closed === tag.name)
                        break;
                }
                continue;
            }
            flushText();
            var top = open[open.length - 1];
            if (tag.kind === 'comment') {
                builder.append(top.node, builder.comment(tag.data));
                continue;
            }
            var element = builder.element(tag.name, tag.attributes);
            if (!element)
                continue;
            builder.append(top.node, element);
            if (RAW_TEXT.test(tag.name)) {
                // Raw text runs to its own end tag, markup inside it is text.
                lower = lower || markup.toLowerCase();
                var end = lower.indexOf('</' + tag.name, position);
                var stop = end < 0 ? n : end;
                var raw = markup.slice(position, stop);
                if (raw)
                    builder.append(element, builder.text(tag.name === 'textarea' || tag.name === 'title' ? decode(raw) : raw));
                var close = end < 0 ? n : markup.indexOf('>', end);
                position = scan = close < 0 ? n : close + 1;
                continue;
            }
            // A "/>" closes nothing: a non-void element stays open, as in browsers.
            if (!VOID.test(tag.name)) {
                open.push({ node: element, tag: tag.name });
                openCount[tag.name] = (openCount[tag.name] || 0) + 1;
            }
        }
        text += markup.substring(position);
        flushText();
    }
    wg.parseMarkup = parseMarkup;

    var NativeNode = native.Node;
    var NativeElement = native.HTMLElement;
    var document = global.document;
    if (!NativeNode || !NativeElement || !document || typeof document.createElement !== 'function')
        return;
    var nodeProto = NativeNode.prototype;
    var elementProto = NativeElement.prototype;
    var Node = global.Node;

    // ---- DocumentFragment ----

    var fragments = new WeakSet();
    function isFragment(value) {
        return value !== null && typeof value === 'object' && fragments.has(value);
    }

    function DocumentFragment() {
        if (!(this instanceof DocumentFragment))
            throw new TypeError("Failed to construct 'DocumentFragment': Please use the 'new' operator.");
        return makeFragment();
    }
    DocumentFragment.prototype = Object.create(Node && Node.prototype ? Node.prototype : nodeProto);
    Object.defineProperty(DocumentFragment.prototype, 'constructor',
        { configurable: true, writable: true, value: DocumentFragment });
    Object.defineProperty(DocumentFragment.prototype, Symbol.toStringTag,
        { configurable: true, value: 'DocumentFragment' });
    ['querySelector', 'querySelectorAll', 'getElementById', 'append'].forEach(function (name) {
        if (typeof elementProto[name] === 'function')
            DocumentFragment.prototype[name] = elementProto[name];
    });
    Object.defineProperty(DocumentFragment.prototype, 'nodeType', { configurable: true, value: 11 });
    Object.defineProperty(DocumentFragment.prototype, 'nodeName', { configurable: true, value: '#document-fragment' });
    Object.defineProperty(DocumentFragment.prototype, 'parentElement', { configurable: true, value: null });
    global.DocumentFragment = DocumentFragment;

    function makeFragment() {
        var holder = document.createElement('div');
        fragments.add(holder);
        Object.setPrototypeOf(holder, DocumentFragment.prototype);
        return holder;
    }
    document.createDocumentFragment = function createDocumentFragment() {
        return makeFragment();
    };

    // Inserting a fragment inserts its children where it would have gone.
    var append = nodeProto.appendChild;
    var insert = nodeProto.insertBefore;
    nodeProto.appendChild = function appendChild(child) {
        if (!isFragment(child) || arguments.length < 1)
            return append.apply(this, arguments);
        while (child.firstChild)
            append.call(this, child.firstChild);
        return child;
    };
    nodeProto.insertBefore = function insertBefore(child, reference) {
        if (!isFragment(child) || arguments.length < 2)
            return insert.apply(this, arguments);
        // A reference that is not a child throws as for any node, before anything moves.
        if (reference !== null && reference !== undefined && reference.parentNode !== this)
            return insert.call(this, child, reference);
        while (child.firstChild)
            insert.call(this, child.firstChild, reference);
        return child;
    };

    // ---- innerHTML ----

    function escapeText(text, inAttribute) {
        text = String(text).replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;');
        return inAttribute ? text.replace(/"/g, '&quot;') : text.replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }

    function serialize(node) {
        var out = '';
        var children = node.childNodes || [];
        for (var i = 0; i < children.length; ++i) {
            var child = children[i];
            if (child.nodeType === 3) {
                var parentTag = node.tagName ? node.tagName.toLowerCase() : '';
                out += RAW_TEXT.test(parentTag) && parentTag !== 'textarea' && parentTag !== 'title'
                    ? child.nodeValue : escapeText(child.nodeValue, false);
                continue;
            }
            if (child.nodeType === 8) {
                out += '<!--' + child.nodeValue + '-->';
                continue;
            }
            if (child.nodeType !== 1)
                continue;
            var tag = child.tagName.toLowerCase();
            out += '<' + tag;
            var attributes = child.attributes || [];
            for (var a = 0; a < attributes.length; ++a)
                out += ' ' + attributes[a].nodeName + '="' + escapeText(attributes[a].nodeValue, true) + '"';
            out += '>';
            if (!VOID.test(tag))
                out += serialize(child) + '</' + tag + '>';
        }
        return out;
    }

    // The page's nodes for the markup: elements of the page parser's tree (an <img> set up to
    // load), text and comment nodes.
    var treeBuilder = {
        element: function (tag, attributes) {
            var isImage = tag === 'img' || tag === 'image';
            var element = isImage && wg.createParsedElement ? wg.createParsedElement(tag) : document.createElement(tag);
            if (!element)
                return null;
            attributes.forEach(function (attribute) {
                if (element.setAttribute)
                    element.setAttribute(attribute[0], attribute[1]);
            });
            if (isImage && wg.adoptImageElement)
                wg.adoptImageElement(element);
            return element;
        },
        text: function (data) {
            return document.createTextNode(data);
        },
        comment: function (data) {
            return document.createComment ? document.createComment(data) : null;
        },
        append: function (parent, node) {
            if (node)
                append.call(parent, node);
        }
    };

    function innerHTMLSetter(value) {
        var markup = value === null ? '' : String(value);
        while (this.firstChild)
            this.removeChild(this.firstChild);
        parseMarkup(markup, this, treeBuilder);
    }
    function innerHTMLGetter() {
        return serialize(this);
    }
    // Script elements keep their own innerHTML (their source).
    var existing = Object.getOwnPropertyDescriptor(elementProto, 'innerHTML');
    if (!existing || existing.configurable)
        Object.defineProperty(elementProto, 'innerHTML', { configurable: true, get: innerHTMLGetter, set: innerHTMLSetter });
    Object.defineProperty(DocumentFragment.prototype, 'innerHTML',
        { configurable: true, get: innerHTMLGetter, set: innerHTMLSetter });

    // ---- Shadow roots ----

    // https://dom.spec.whatwg.org/#dom-element-attachshadow
    // AD-HOC: a shadow root holds its tree for the page's scripts (innerHTML, querySelector),
    // while the page shows the host's own children, as a shadow tree that slots them shows them.
    var SHADOW_HOSTS = /^(article|aside|blockquote|body|div|footer|h[1-6]|header|main|nav|p|section|span)$/;
    var shadowRoots = new WeakMap();
    function ShadowRoot() {
        throw new TypeError('Illegal constructor');
    }
    ShadowRoot.prototype = Object.create(DocumentFragment.prototype);
    Object.defineProperty(ShadowRoot.prototype, 'constructor', { configurable: true, writable: true, value: ShadowRoot });
    Object.defineProperty(ShadowRoot.prototype, Symbol.toStringTag, { configurable: true, value: 'ShadowRoot' });
    // (The engine names a native object by its class, whatever its toStringTag.)
    Object.defineProperty(ShadowRoot.prototype, 'toString', {
        configurable: true,
        writable: true,
        value: function toString() {
            return '[object ShadowRoot]';
        }
    });
    global.ShadowRoot = ShadowRoot;

    function notSupported(message) {
        var text = "Failed to execute 'attachShadow' on 'Element': " + message;
        if (typeof global.DOMException === 'function')
            return new global.DOMException(text, 'NotSupportedError');
        return new Error(text);
    }
    elementProto.attachShadow = function attachShadow(init) {
        var mode = init !== null && typeof init === 'object' ? init.mode : undefined;
        if (mode !== 'open' && mode !== 'closed')
            throw new TypeError("Failed to execute 'attachShadow' on 'Element': Failed to read the 'mode' property "
                + "from 'ShadowRootInit': The provided value '" + String(mode)
                + "' is not a valid enum value of type ShadowRootMode.");
        var name = String(this.localName || '').toLowerCase();
        if (!SHADOW_HOSTS.test(name) && !/^[a-z][^A-Z]*-/.test(name))
            throw notSupported('This element does not support attachShadow');
        if (shadowRoots.has(this))
            throw notSupported('Shadow root cannot be created on a host which already hosts a shadow tree.');
        var root = makeFragment();
        Object.setPrototypeOf(root, ShadowRoot.prototype);
        Object.defineProperty(root, 'host', { configurable: true, value: this });
        Object.defineProperty(root, 'mode', { configurable: true, value: mode });
        shadowRoots.set(this, root);
        return root;
    };
    // A closed root is its host's alone.
    Object.defineProperty(elementProto, 'shadowRoot', {
        configurable: true,
        get: function () {
            var root = shadowRoots.get(this);
            return root && root.mode === 'open' ? root : null;
        }
    });
})(this, vesko_native);
