// QXMLParser.js: the runtime's XML parser. A SAX-style reader turns XML text into events
// (start tag, end tag, text, CDATA, comment, processing instruction) and a small builder makes
// a W3C-style document of them (document, elements, attributes, text, comments), which games
// query the way they query a browser's XML documents. The only global it sets is
// window.DOMParser, whose parseFromString(source, mimeType) returns such a document.
//
// Text that is not well-formed gives a document whose root element is <parsererror> holding the
// reason, as browsers do.
(function (global) {
    'use strict';

    var ELEMENT_NODE = 1;
    var ATTRIBUTE_NODE = 2;
    var TEXT_NODE = 3;
    var CDATA_SECTION_NODE = 4;
    var PROCESSING_INSTRUCTION_NODE = 7;
    var COMMENT_NODE = 8;
    var DOCUMENT_NODE = 9;

    // ---- The reader ----

    var kPredefined = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

    function ParseError(message, position) {
        this.message = message;
        this.position = position;
    }

    // Replaces the predefined entities and character references of XML 1.0 in `text`.
    function decodeEntities(text, position) {
        if (text.indexOf('&') === -1)
            return text;
        return text.replace(/&([^;&\s]*);?/g, function (match, name) {
            if (match.charAt(match.length - 1) !== ';')
                throw new ParseError('unterminated entity reference "' + match + '"', position);
            if (name.charAt(0) === '#') {
                var code = name.charAt(1) === 'x' ? parseInt(name.substring(2), 16) : parseInt(name.substring(1), 10);
                if (!(code > 0 && code <= 0x10ffff))
                    throw new ParseError('invalid character reference "' + match + '"', position);
                return String.fromCodePoint(code);
            }
            if (Object.prototype.hasOwnProperty.call(kPredefined, name))
                return kPredefined[name];
            throw new ParseError('undefined entity "' + match + '"', position);
        });
    }

    var kNameStart = /[A-Za-z_:\u00C0-\uFFFF]/;
    var kName = /[A-Za-z0-9_:.\-\u00B7\u00C0-\uFFFF]*/y;
    var kSpace = /\s*/y;

    // Reads `source` and calls the handler's startElement(name, attributes), endElement(name),
    // text(text), cdata(text), comment(text) and processingInstruction(target, data).
    function readXml(source, handler) {
        var pos = 0;
        var length = source.length;
        var open = [];

        function fail(message) {
            throw new ParseError(message, pos);
        }
        function skipSpace() {
            kSpace.lastIndex = pos;
            kSpace.exec(source);
            pos = kSpace.lastIndex;
        }
        function readName() {
            if (!kNameStart.test(source.charAt(pos)))
                fail('a name was expected');
            kName.lastIndex = pos + 1;
            kName.exec(source);
            var name = source.substring(pos, kName.lastIndex);
            pos = kName.lastIndex;
            return name;
        }
        function expectEnd(token, what) {
            var end = source.indexOf(token, pos);
            if (end === -1)
                fail('unterminated ' + what);
            var text = source.substring(pos, end);
            pos = end + token.length;
            return text;
        }

        while (pos < length) {
            var lt = source.indexOf('<', pos);
            if (lt === -1)
                lt = length;
            if (lt > pos) {
                var raw = source.substring(pos, lt);
                if (!open.length && /\S/.test(raw))
                    fail('text outside the root element');
                if (open.length)
                    handler.text(decodeEntities(raw, pos));
                pos = lt;
                continue;
            }
            if (source.startsWith('<!--', pos)) {
                pos += 4;
                handler.comment(expectEnd('-->', 'comment'));
            } else if (source.startsWith('<![CDATA[', pos)) {
                if (!open.length)
                    fail('CDATA outside the root element');
                pos += 9;
                handler.cdata(expectEnd(']]>', 'CDATA section'));
            } else if (source.startsWith('<!DOCTYPE', pos)) {
                // The document type is skipped, internal subset included.
                var depth = 0;
                for (pos += 9; pos < length; pos++) {
                    var c = source.charAt(pos);
                    if (c === '[')
                        depth++;
                    else if (c === ']')
                        depth--;
                    else if (c === '>' && depth <= 0)
                        break;
                }
                if (pos >= length)
                    fail('unterminated document type');
                pos++;
            } else if (source.startsWith('<?', pos)) {
                pos += 2;
                var target = readName();
                var data = expectEnd('?>', 'processing instruction').replace(/^\s+/, '');
                if (target.toLowerCase() !== 'xml')
                    handler.processingInstruction(target, data);
            } else if (source.startsWith('</', pos)) {
                pos += 2;
                var endName = readName();
                skipSpace();
                if (source.charAt(pos) !== '>')
                    fail('">" expected after </' + endName);
                pos++;
                var expected = open.pop();
                if (expected !== endName)
                    fail('end tag </' + endName + '> does not match <' + expected + '>');
                handler.endElement(endName);
            } else {
                pos++;
                if (!open.length && handler.hasRoot())
                    fail('more than one root element');
                var name = readName();
                var attributes = [];
                var seen = {};
                for (;;) {
                    var before = pos;
                    skipSpace();
                    var ch = source.charAt(pos);
                    if (ch === '>' || ch === '/')
                        break;
                    if (pos === before)
                        fail('a blank was expected before an attribute');
                    var attrName = readName();
                    skipSpace();
                    if (source.charAt(pos) !== '=')
                        fail('"=" expected after attribute ' + attrName);
                    pos++;
                    skipSpace();
                    var quote = source.charAt(pos);
                    if (quote !== '"' && quote !== "'")
                        fail('attribute ' + attrName + ' has no quoted value');
                    pos++;
                    var valueStart = pos;
                    var value = expectEnd(quote, 'attribute value');
                    if (value.indexOf('<') !== -1)
                        fail('"<" in the value of attribute ' + attrName);
                    if (seen[attrName])
                        fail('attribute ' + attrName + ' given twice');
                    seen[attrName] = true;
                    attributes.push({ name: attrName, value: decodeEntities(value, valueStart) });
                }
                var selfClosing = source.charAt(pos) === '/';
                if (selfClosing) {
                    pos++;
                    if (source.charAt(pos) !== '>')
                        fail('">" expected after "/"');
                }
                pos++;
                handler.startElement(name, attributes);
                if (selfClosing)
                    handler.endElement(name);
                else
                    open.push(name);
            }
        }
        if (open.length)
            fail('element <' + open[open.length - 1] + '> is not closed');
        if (!handler.hasRoot())
            fail('no root element');
    }

    // ---- The document ----

    function NodeList(items) {
        var list = items || [];
        list.item = function (index) {
            return index >= 0 && index < list.length ? list[index] : null;
        };
        return list;
    }

    function Node(type, name) {
        this.nodeType = type;
        this.nodeName = name;
        this.parentNode = null;
        this.ownerDocument = null;
        this.childNodes = new NodeList();
        this._previous = null;
        this._next = null;
    }

    function nodeDefine(name, getter) {
        Object.defineProperty(Node.prototype, name, { configurable: true, get: getter });
    }

    nodeDefine('firstChild', function () {
        return this.childNodes.length ? this.childNodes[0] : null;
    });
    nodeDefine('lastChild', function () {
        return this.childNodes.length ? this.childNodes[this.childNodes.length - 1] : null;
    });
    // Sibling links are kept on the nodes, so that walking a long child list with nextSibling
    // stays linear.
    nodeDefine('nextSibling', function () {
        return this._next || null;
    });
    nodeDefine('previousSibling', function () {
        return this._previous || null;
    });
    nodeDefine('children', function () {
        return new NodeList(this.childNodes.filter(function (node) {
            return node.nodeType === ELEMENT_NODE;
        }));
    });
    nodeDefine('firstElementChild', function () {
        return this.children[0] || null;
    });
    nodeDefine('lastElementChild', function () {
        var children = this.children;
        return children.length ? children[children.length - 1] : null;
    });
    nodeDefine('nextElementSibling', function () {
        var node = this.nextSibling;
        while (node && node.nodeType !== ELEMENT_NODE)
            node = node.nextSibling;
        return node;
    });
    nodeDefine('previousElementSibling', function () {
        var node = this.previousSibling;
        while (node && node.nodeType !== ELEMENT_NODE)
            node = node.previousSibling;
        return node;
    });
    nodeDefine('childElementCount', function () {
        return this.children.length;
    });

    Object.defineProperty(Node.prototype, 'textContent', {
        configurable: true,
        get: function () {
            if (this.nodeType === TEXT_NODE || this.nodeType === CDATA_SECTION_NODE || this.nodeType === COMMENT_NODE
                || this.nodeType === PROCESSING_INSTRUCTION_NODE)
                return this.data;
            if (this.nodeType === DOCUMENT_NODE)
                return null;
            var text = '';
            this.childNodes.forEach(function (child) {
                if (child.nodeType !== COMMENT_NODE && child.nodeType !== PROCESSING_INSTRUCTION_NODE)
                    text += child.textContent;
            });
            return text;
        },
        set: function (value) {
            if (this.nodeType === ELEMENT_NODE) {
                this.childNodes.forEach(function (child) {
                    child.parentNode = null;
                    child._previous = child._next = null;
                });
                this.childNodes.length = 0;
                if (value !== null && value !== undefined && String(value) !== '')
                    this.appendChild(this.ownerDocument.createTextNode(String(value)));
            } else if (this.nodeType !== DOCUMENT_NODE) {
                this.data = String(value);
            }
        }
    });

    Object.defineProperty(Node.prototype, 'nodeValue', {
        configurable: true,
        get: function () {
            return this.nodeType === ELEMENT_NODE || this.nodeType === DOCUMENT_NODE ? null : this.data;
        },
        set: function (value) {
            if (this.nodeType !== ELEMENT_NODE && this.nodeType !== DOCUMENT_NODE)
                this.data = String(value);
        }
    });

    Node.prototype.hasChildNodes = function () {
        return this.childNodes.length > 0;
    };

    Node.prototype.appendChild = function (child) {
        return this.insertBefore(child, null);
    };

    Node.prototype.insertBefore = function (child, reference) {
        if (!(child instanceof Node))
            throw new TypeError('insertBefore: the new child is not a node');
        for (var ancestor = this; ancestor; ancestor = ancestor.parentNode) {
            if (ancestor === child)
                throw new Error('HierarchyRequestError: a node cannot contain itself');
        }
        if (child.parentNode)
            child.parentNode.removeChild(child);
        var index = reference ? this.childNodes.indexOf(reference) : -1;
        if (reference && index === -1)
            throw new Error('NotFoundError: the reference node is not a child of this node');
        if (index === -1) {
            index = this.childNodes.length;
            this.childNodes.push(child);
        } else {
            this.childNodes.splice(index, 0, child);
        }
        child.parentNode = this;
        var previous = index > 0 ? this.childNodes[index - 1] : null;
        var next = index + 1 < this.childNodes.length ? this.childNodes[index + 1] : null;
        child._previous = previous;
        child._next = next;
        if (previous)
            previous._next = child;
        if (next)
            next._previous = child;
        return child;
    };

    Node.prototype.removeChild = function (child) {
        var index = this.childNodes.indexOf(child);
        if (index === -1)
            throw new Error('NotFoundError: the node is not a child of this node');
        this.childNodes.splice(index, 1);
        if (child._previous)
            child._previous._next = child._next;
        if (child._next)
            child._next._previous = child._previous;
        child.parentNode = null;
        child._previous = child._next = null;
        return child;
    };

    Node.prototype.cloneNode = function (deep) {
        var copy;
        var doc = this.ownerDocument;
        switch (this.nodeType) {
        case ELEMENT_NODE:
            copy = doc.createElement(this.tagName);
            this.attributes.forEach(function (attr) {
                copy.setAttribute(attr.name, attr.value);
            });
            break;
        case DOCUMENT_NODE:
            copy = new Document();
            doc = copy;
            break;
        default:
            copy = new CharacterNode(this.nodeType, this.nodeName, this.data);
            copy.ownerDocument = doc;
            if (this.nodeType === PROCESSING_INSTRUCTION_NODE)
                copy.target = this.target;
            return copy;
        }
        if (deep) {
            this.childNodes.forEach(function (child) {
                var childCopy = child.cloneNode(true);
                adopt(childCopy, doc);
                copy.appendChild(childCopy);
            });
        }
        return copy;
    };

    function adopt(node, doc) {
        node.ownerDocument = doc;
        node.childNodes.forEach(function (child) {
            adopt(child, doc);
        });
    }

    // Elements below `root` (not `root` itself) in document order whose name matches; "*" matches
    // every element.
    function collectByTagName(root, name, out) {
        root.childNodes.forEach(function (child) {
            if (child.nodeType !== ELEMENT_NODE)
                return;
            if (name === '*' || child.tagName === name || child.localName === name)
                out.push(child);
            collectByTagName(child, name, out);
        });
        return out;
    }

    Node.prototype.getElementsByTagName = function (name) {
        return new NodeList(collectByTagName(this, String(name), []));
    };

    Node.prototype.toString = function () {
        return serialize(this);
    };

    function CharacterNode(type, name, data) {
        Node.call(this, type, name);
        this.data = data;
    }
    CharacterNode.prototype = Object.create(Node.prototype);
    CharacterNode.prototype.constructor = CharacterNode;
    Object.defineProperty(CharacterNode.prototype, 'length', {
        get: function () {
            return this.data.length;
        }
    });

    function Attr(name, value) {
        this.nodeType = ATTRIBUTE_NODE;
        this.name = this.nodeName = name;
        var colon = name.indexOf(':');
        this.prefix = colon === -1 ? null : name.substring(0, colon);
        this.localName = colon === -1 ? name : name.substring(colon + 1);
        this.value = value;
    }
    Object.defineProperty(Attr.prototype, 'nodeValue', {
        get: function () {
            return this.value;
        },
        set: function (value) {
            this.value = String(value);
        }
    });

    function Element(name) {
        Node.call(this, ELEMENT_NODE, name);
        this.tagName = name;
        var colon = name.indexOf(':');
        this.prefix = colon === -1 ? null : name.substring(0, colon);
        this.localName = colon === -1 ? name : name.substring(colon + 1);
        var attributes = [];
        attributes.item = function (index) {
            return index >= 0 && index < attributes.length ? attributes[index] : null;
        };
        attributes.getNamedItem = function (attrName) {
            for (var i = 0; i < attributes.length; i++) {
                if (attributes[i].name === attrName)
                    return attributes[i];
            }
            return null;
        };
        this.attributes = attributes;
    }
    Element.prototype = Object.create(Node.prototype);
    Element.prototype.constructor = Element;

    Element.prototype.getAttribute = function (name) {
        var attr = this.attributes.getNamedItem(String(name));
        return attr ? attr.value : null;
    };
    Element.prototype.getAttributeNode = function (name) {
        return this.attributes.getNamedItem(String(name));
    };
    Element.prototype.hasAttribute = function (name) {
        return this.attributes.getNamedItem(String(name)) !== null;
    };
    Element.prototype.hasAttributes = function () {
        return this.attributes.length > 0;
    };
    Element.prototype.setAttribute = function (name, value) {
        name = String(name);
        var attr = this.attributes.getNamedItem(name);
        if (attr)
            attr.value = String(value);
        else
            this.attributes.push(new Attr(name, String(value)));
    };
    Element.prototype.removeAttribute = function (name) {
        var attr = this.attributes.getNamedItem(String(name));
        if (attr)
            this.attributes.splice(this.attributes.indexOf(attr), 1);
    };
    Object.defineProperty(Element.prototype, 'innerHTML', {
        get: function () {
            return this.childNodes.map(serialize).join('');
        }
    });
    Object.defineProperty(Element.prototype, 'outerHTML', {
        get: function () {
            return serialize(this);
        }
    });

    function Document() {
        Node.call(this, DOCUMENT_NODE, '#document');
        this.ownerDocument = null;
    }
    Document.prototype = Object.create(Node.prototype);
    Document.prototype.constructor = Document;
    Object.defineProperty(Document.prototype, 'documentElement', {
        get: function () {
            return this.children[0] || null;
        }
    });
    Document.prototype.createElement = function (name) {
        var element = new Element(String(name));
        element.ownerDocument = this;
        return element;
    };
    Document.prototype.createTextNode = function (text) {
        var node = new CharacterNode(TEXT_NODE, '#text', String(text));
        node.ownerDocument = this;
        return node;
    };
    Document.prototype.createComment = function (text) {
        var node = new CharacterNode(COMMENT_NODE, '#comment', String(text));
        node.ownerDocument = this;
        return node;
    };
    Document.prototype.createCDATASection = function (text) {
        var node = new CharacterNode(CDATA_SECTION_NODE, '#cdata-section', String(text));
        node.ownerDocument = this;
        return node;
    };
    Document.prototype.getElementById = function (id) {
        var all = collectByTagName(this, '*', []);
        for (var i = 0; i < all.length; i++) {
            if (all[i].getAttribute('id') === String(id))
                return all[i];
        }
        return null;
    };

    // ---- XMLSerializer ----

    function escapeText(text) {
        return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }

    function escapeAttribute(text) {
        return escapeText(text).replace(/"/g, '&quot;');
    }

    function serialize(node) {
        switch (node.nodeType) {
        case ELEMENT_NODE:
            var text = '<' + node.tagName;
            node.attributes.forEach(function (attr) {
                text += ' ' + attr.name + '="' + escapeAttribute(attr.value) + '"';
            });
            if (!node.childNodes.length)
                return text + '/>';
            return text + '>' + node.childNodes.map(serialize).join('') + '</' + node.tagName + '>';
        case TEXT_NODE:
            return escapeText(node.data);
        case CDATA_SECTION_NODE:
            return '<![CDATA[' + node.data + ']]>';
        case COMMENT_NODE:
            return '<!--' + node.data + '-->';
        case PROCESSING_INSTRUCTION_NODE:
            return '<?' + node.target + (node.data ? ' ' + node.data : '') + '?>';
        case DOCUMENT_NODE:
            return node.childNodes.map(serialize).join('');
        }
        return '';
    }

    function XMLSerializer() {}
    XMLSerializer.prototype.serializeToString = function (node) {
        return serialize(node);
    };

    // ---- DOMParser ----

    // Builds the document from the reader's events.
    function DocumentBuilder(doc) {
        var current = doc;
        var hasRoot = false;
        return {
            hasRoot: function () {
                return hasRoot;
            },
            startElement: function (name, attributes) {
                var element = doc.createElement(name);
                attributes.forEach(function (attr) {
                    element.attributes.push(new Attr(attr.name, attr.value));
                });
                current.appendChild(element);
                current = element;
                hasRoot = true;
            },
            endElement: function () {
                current = current.parentNode;
            },
            text: function (text) {
                // Adjacent text (split by entity-free reads) is kept as one node.
                var last = current.lastChild;
                if (last && last.nodeType === TEXT_NODE)
                    last.data += text;
                else
                    current.appendChild(doc.createTextNode(text));
            },
            cdata: function (text) {
                current.appendChild(doc.createCDATASection(text));
            },
            comment: function (text) {
                current.appendChild(doc.createComment(text));
            },
            processingInstruction: function (target, data) {
                var node = new CharacterNode(PROCESSING_INSTRUCTION_NODE, target, data);
                node.target = target;
                node.ownerDocument = doc;
                current.appendChild(node);
            }
        };
    }

    function lineAndColumn(source, position) {
        var before = source.substring(0, position);
        var lines = before.split('\n');
        return { line: lines.length, column: lines[lines.length - 1].length + 1 };
    }

    function DOMParser() {}
    DOMParser.prototype.parseFromString = function (source, mimeType) {
        source = String(source);
        var doc = new Document();
        doc.contentType = mimeType === undefined ? 'text/xml' : String(mimeType);
        try {
            readXml(source, DocumentBuilder(doc));
        } catch (e) {
            if (!(e instanceof ParseError))
                throw e;
            var where = lineAndColumn(source, e.position);
            doc = new Document();
            doc.contentType = mimeType === undefined ? 'text/xml' : String(mimeType);
            var error = doc.createElement('parsererror');
            error.appendChild(doc.createTextNode(
                'error on line ' + where.line + ' at column ' + where.column + ': ' + e.message));
            doc.appendChild(error);
        }
        return doc;
    };

    DOMParser.XMLSerializer = XMLSerializer;
    global.DOMParser = DOMParser;
})(this);
