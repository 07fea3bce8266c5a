// Document fragments and markup set through innerHTML: part of the built-in WebGame script.
//
// A fragment (https://dom.spec.whatwg.org/#interface-documentfragment) is a detached native
// element that says it is one: inserting it inserts its children, in order, and leaves it empty.
// innerHTML (https://html.spec.whatwg.org/multipage/dynamic-markup-insertion.html#dom-element-innerhtml)
// reads the children back as markup and replaces them with what simple markup gives: elements with
// their attributes, text with character references, comments dropped, void elements, raw text
// in script and style, end tags that close what they name.
// AD-HOC: not the full HTML tree builder; markup games set (a label, a list, a button) parses as
// a browser parses it, misnested markup is closed where its end tag stands.
(function (global, native) {
    'use strict';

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

    var TAG = /<!--[\s\S]*?(?:-->|$)|<\/([A-Za-z][^\s\/>]*)[^>]*>|<([A-Za-z][^\s\/>]*)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/g;
    var ATTRIBUTE = /([^\s"'>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;

    function addText(parent, text) {
        if (text)
            append.call(parent, document.createTextNode(decode(text)));
    }

    function parseInto(container, markup) {
        var open = [container];
        var position = 0;
        var match;
        TAG.lastIndex = 0;
        while ((match = TAG.exec(markup))) {
            var top = open[open.length - 1];
            addText(top, markup.slice(position, match.index));
            position = TAG.lastIndex;
            if (match[1]) {
                // An end tag closes the innermost open element of its name; a stray one is dropped.
                var name = match[1].toLowerCase();
                for (var i = open.length - 1; i > 0; --i) {
                    if (open[i].tagName.toLowerCase() === name) {
                        open.length = i;
                        break;
                    }
                }
                continue;
            }
            if (!match[2])
                continue; // a comment
            var tag = match[2].toLowerCase();
            var element = document.createElement(tag);
            var attributes = match[3];
            var attribute;
            ATTRIBUTE.lastIndex = 0;
            while ((attribute = ATTRIBUTE.exec(attributes))) {
                var value = attribute[2] !== undefined ? attribute[2]
                    : attribute[3] !== undefined       ? attribute[3]
                    : attribute[4] !== undefined       ? attribute[4]
                                                       : '';
                if (element.getAttribute && element.getAttribute(attribute[1].toLowerCase()) === null)
                    element.setAttribute(attribute[1].toLowerCase(), decode(value));
            }
            append.call(top, element);
            if (RAW_TEXT.test(tag)) {
                // Raw text runs to its own end tag, markup inside it is text.
                var end = markup.toLowerCase().indexOf('</' + tag, position);
                var stop = end < 0 ? markup.length : end;
                var text = markup.slice(position, stop);
                if (text)
                    append.call(element, document.createTextNode(tag === 'textarea' || tag === 'title' ? decode(text) : text));
                var close = end < 0 ? markup.length : markup.indexOf('>', end);
                position = TAG.lastIndex = close < 0 ? markup.length : close + 1;
                continue;
            }
            if (!VOID.test(tag) && !match[4])
                open.push(element);
        }
        addText(open[open.length - 1], markup.slice(position));
    }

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

    function innerHTMLSetter(value) {
        var markup = value === null ? '' : String(value);
        while (this.firstChild)
            this.removeChild(this.firstChild);
        parseInto(this, markup);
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
})(this, vesko_native);
