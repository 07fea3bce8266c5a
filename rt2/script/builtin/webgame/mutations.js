// Changes to the node tree as pages watch and search it: MutationObserver
// (https://dom.spec.whatwg.org/#interface-mutationobserver) with its records of child lists,
// attributes and text, delivered as a microtask; and the live collections of an element's
// getElementsByTagName and getElementsByClassName, which follow the tree as it changes.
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

    // Bumped by every change the scripts make to the tree or to an attribute: a live collection
    // searches the tree again only after one.
    var treeVersion = 0;
    wg.treeVersion = function () {
        return treeVersion;
    };

    // ---- Live collections ----

    function HTMLCollection() {
        throw new TypeError('Illegal constructor');
    }
    HTMLCollection.prototype.item = function (index) {
        var value = this[Number(index) >>> 0];
        return value === undefined ? null : value;
    };
    HTMLCollection.prototype.namedItem = function (name) {
        name = String(name);
        for (var i = 0; i < this.length; i++) {
            var element = this[i];
            if (name !== '' && (element.getAttribute('id') === name || element.getAttribute('name') === name))
                return element;
        }
        return null;
    };
    HTMLCollection.prototype[Symbol.iterator] = Array.prototype[Symbol.iterator];
    Object.defineProperty(HTMLCollection.prototype, Symbol.toStringTag, { value: 'HTMLCollection' });
    global.HTMLCollection = HTMLCollection;

    // The elements below `root`, in tree order, that `test` takes.
    function descendants(root, test) {
        var found = [];
        (function walk(node) {
            var children = node.childNodes || [];
            for (var i = 0; i < children.length; i++) {
                var child = children[i];
                if (!(child instanceof NativeElement))
                    continue;
                if (test(child))
                    found.push(child);
                walk(child);
            }
        })(root);
        return found;
    }

    function isIndex(key) {
        return typeof key === 'string' && /^(0|[1-9]\d*)$/.test(key);
    }

    function liveCollection(root, test) {
        var items = [];
        var version = -1;
        function current() {
            if (version !== treeVersion) {
                items = descendants(root, test);
                version = treeVersion;
            }
            return items;
        }
        var target = Object.create(HTMLCollection.prototype);
        return new Proxy(target, {
            get: function (t, key, receiver) {
                if (key === 'length')
                    return current().length;
                if (isIndex(key))
                    return current()[Number(key)];
                return Reflect.get(t, key, receiver);
            },
            has: function (t, key) {
                if (key === 'length')
                    return true;
                if (isIndex(key))
                    return Number(key) < current().length;
                return Reflect.has(t, key);
            },
            ownKeys: function () {
                return current().map(function (item, index) {
                    return String(index);
                });
            },
            getOwnPropertyDescriptor: function (t, key) {
                if (isIndex(key) && Number(key) < current().length)
                    return { value: current()[Number(key)], enumerable: true, configurable: true, writable: false };
                return undefined;
            },
            set: function () {
                return true;
            },
            defineProperty: function () {
                return false;
            }
        });
    }

    elementProto.getElementsByTagName = function (name) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'getElementsByTagName' on 'Element': 1 argument required, but only 0 present.");
        var tag = String(name).toLowerCase();
        return liveCollection(this, function (element) {
            return tag === '*' || String(element.localName).toLowerCase() === tag;
        });
    };
    elementProto.getElementsByClassName = function (names) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'getElementsByClassName' on 'Element': 1 argument required, but only 0 present.");
        var wanted = String(names).split(/[\t\n\f\r ]+/).filter(function (token) {
            return token !== '';
        });
        return liveCollection(this, function (element) {
            if (!wanted.length)
                return false;
            var classes = String(element.getAttribute('class') || '').split(/[\t\n\f\r ]+/);
            return wanted.every(function (token) {
                return classes.indexOf(token) !== -1;
            });
        });
    };

    // ---- MutationObserver ----

    // Every observer with registrations, in the order they were made.
    var observers = [];
    var deliveryQueued = false;

    function MutationRecord(fields) {
        this.type = fields.type;
        this.target = fields.target;
        this.addedNodes = fields.addedNodes || [];
        this.removedNodes = fields.removedNodes || [];
        this.previousSibling = fields.previousSibling || null;
        this.nextSibling = fields.nextSibling || null;
        this.attributeName = fields.attributeName === undefined ? null : fields.attributeName;
        this.attributeNamespace = null;
        this.oldValue = fields.oldValue === undefined ? null : fields.oldValue;
    }
    global.MutationRecord = MutationRecord;

    function MutationObserver(callback) {
        if (!(this instanceof MutationObserver))
            throw new TypeError("Failed to construct 'MutationObserver': Please use the 'new' operator.");
        if (typeof callback !== 'function')
            throw new TypeError("Failed to construct 'MutationObserver': parameter 1 is not of type 'MutationCallback'.");
        Object.defineProperty(this, '_callback', { value: callback });
        Object.defineProperty(this, '_targets', { value: [] });
        Object.defineProperty(this, '_records', { value: [], writable: true });
    }

    function fail(message) {
        return new TypeError("Failed to execute 'observe' on 'MutationObserver': " + message);
    }

    // https://dom.spec.whatwg.org/#dom-mutationobserver-observe
    MutationObserver.prototype.observe = function (target, options) {
        if (!(target instanceof NativeNode) && target !== global.document)
            throw fail("parameter 1 is not of type 'Node'.");
        options = options || {};
        var o = {
            childList: !!options.childList,
            subtree: !!options.subtree,
            attributes: options.attributes === undefined ? undefined : !!options.attributes,
            attributeOldValue: options.attributeOldValue === undefined ? undefined : !!options.attributeOldValue,
            characterData: options.characterData === undefined ? undefined : !!options.characterData,
            characterDataOldValue: options.characterDataOldValue === undefined ? undefined : !!options.characterDataOldValue,
            attributeFilter: options.attributeFilter === undefined ? undefined
                : Array.prototype.map.call(options.attributeFilter, String)
        };
        if ((o.attributeOldValue !== undefined || o.attributeFilter !== undefined) && o.attributes === undefined)
            o.attributes = true;
        if (o.characterDataOldValue !== undefined && o.characterData === undefined)
            o.characterData = true;
        if (!o.childList && !o.attributes && !o.characterData)
            throw fail("The options provided must include at least one of 'childList', 'attributes' or 'characterData' "
                + 'set to true.');
        if (o.attributeOldValue && !o.attributes)
            throw fail("The options provided contain 'attributeOldValue' set to true, but 'attributes' is false.");
        if (o.attributeFilter !== undefined && !o.attributes)
            throw fail("The options provided contain 'attributeFilter', but 'attributes' is false.");
        if (o.characterDataOldValue && !o.characterData)
            throw fail("The options provided contain 'characterDataOldValue' set to true, but 'characterData' is false.");
        var registrations = this._targets;
        var existing = registrations.filter(function (registration) {
            return registration.node === target;
        })[0];
        if (existing)
            existing.options = o;
        else
            registrations.push({ node: target, options: o });
        if (observers.indexOf(this) === -1)
            observers.push(this);
    };

    MutationObserver.prototype.disconnect = function () {
        this._targets.length = 0;
        this._records = [];
        var index = observers.indexOf(this);
        if (index !== -1)
            observers.splice(index, 1);
    };

    MutationObserver.prototype.takeRecords = function () {
        var records = this._records;
        this._records = [];
        return records;
    };
    global.MutationObserver = MutationObserver;
    global.WebKitMutationObserver = MutationObserver;

    function parentOf(node) {
        var document = global.document;
        if (document && node === document.documentElement)
            return document;
        return node.parentNode || null;
    }

    // https://dom.spec.whatwg.org/#queue-a-mutation-record: each observer that watches the
    // target (or, with subtree, one of its ancestors) gets the record once.
    function queueRecord(fields) {
        treeVersion++;
        if (!observers.length)
            return;
        var queued = false;
        observers.forEach(function (observer) {
            var oldValue = null;
            var interested = false;
            observer._targets.forEach(function (registration) {
                var node = registration.node;
                var options = registration.options;
                var inTree = false;
                for (var at = fields.target; at; at = parentOf(at)) {
                    if (at === node) {
                        inTree = true;
                        break;
                    }
                    if (!options.subtree)
                        break;
                }
                if (!inTree || (node !== fields.target && !options.subtree))
                    return;
                if (fields.type === 'attributes') {
                    if (!options.attributes)
                        return;
                    if (options.attributeFilter && options.attributeFilter.indexOf(fields.attributeName) === -1)
                        return;
                    if (options.attributeOldValue)
                        oldValue = fields.oldValue;
                } else if (fields.type === 'characterData') {
                    if (!options.characterData)
                        return;
                    if (options.characterDataOldValue)
                        oldValue = fields.oldValue;
                } else if (!options.childList) {
                    return;
                }
                interested = true;
            });
            if (!interested)
                return;
            var record = new MutationRecord(fields);
            record.oldValue = oldValue;
            observer._records.push(record);
            queued = true;
        });
        if (queued && !deliveryQueued) {
            deliveryQueued = true;
            Promise.resolve().then(deliver);
        }
    }

    // https://dom.spec.whatwg.org/#notify-mutation-observers
    function deliver() {
        deliveryQueued = false;
        observers.slice().forEach(function (observer) {
            var records = observer.takeRecords();
            if (!records.length)
                return;
            try {
                observer._callback.call(observer, records, observer);
            } catch (error) {
                // Reported as the page's uncaught error; the other observers still run.
                wg.reportLater(error);
            }
        });
    }

    // ---- Where the tree changes ----

    function siblings(node) {
        return { previousSibling: node.previousSibling, nextSibling: node.nextSibling };
    }

    function childRemoved(parent, child, around) {
        queueRecord({ type: 'childList', target: parent, removedNodes: [child],
            previousSibling: around.previousSibling, nextSibling: around.nextSibling });
    }

    var append = nodeProto.appendChild;
    var insert = nodeProto.insertBefore;
    var remove = nodeProto.removeChild;

    function isTreeNode(node) {
        return node instanceof NativeNode;
    }

    // A node that moves leaves its old parent first, with a record there.
    function noteLeaving(child) {
        var parent = isTreeNode(child) ? child.parentNode : null;
        if (!parent)
            return null;
        return { parent: parent, around: siblings(child) };
    }

    function noteAdded(parent, child, leaving) {
        if (!isTreeNode(child) || child.parentNode !== parent)
            return;
        if (leaving)
            childRemoved(leaving.parent, child, leaving.around);
        queueRecord({ type: 'childList', target: parent, addedNodes: [child],
            previousSibling: child.previousSibling, nextSibling: child.nextSibling });
    }

    // Without an observer a change only counts for the live collections: the records' siblings
    // cost a walk over the parent's children, which pages that append many nodes must not pay.
    nodeProto.appendChild = function (child) {
        if (!observers.length) {
            treeVersion++;
            return append.apply(this, arguments);
        }
        var leaving = noteLeaving(child);
        var result = append.apply(this, arguments);
        noteAdded(this, child, leaving);
        return result;
    };
    nodeProto.insertBefore = function (child, reference) {
        if (!observers.length) {
            treeVersion++;
            return insert.apply(this, arguments);
        }
        var leaving = noteLeaving(child);
        var result = insert.apply(this, arguments);
        noteAdded(this, child, leaving);
        return result;
    };
    nodeProto.removeChild = function (child) {
        if (!observers.length) {
            treeVersion++;
            return remove.apply(this, arguments);
        }
        var around = isTreeNode(child) && child.parentNode === this ? siblings(child) : null;
        var result = remove.apply(this, arguments);
        if (around && child.parentNode !== this)
            childRemoved(this, child, around);
        return result;
    };

    // Attributes: the value before the change is the record's old value.
    function wrapAttributes(proto) {
        if (!proto)
            return;
        var set = proto.setAttribute;
        if (typeof set === 'function') {
            proto.setAttribute = function (name, value) {
                if (!observers.length) {
                    treeVersion++;
                    return set.apply(this, arguments);
                }
                var old = typeof this.getAttribute === 'function' ? this.getAttribute(name) : null;
                var result = set.apply(this, arguments);
                queueRecord({ type: 'attributes', target: this, attributeName: String(name).toLowerCase(), oldValue: old });
                return result;
            };
        }
        var unset = proto.removeAttribute;
        if (typeof unset === 'function') {
            proto.removeAttribute = function (name) {
                var old = typeof this.getAttribute === 'function' ? this.getAttribute(name) : null;
                var result = unset.apply(this, arguments);
                if (old !== null)
                    queueRecord({ type: 'attributes', target: this, attributeName: String(name).toLowerCase(), oldValue: old });
                return result;
            };
        }
    }
    wrapAttributes(elementProto);
    var canvasClass = native.HTMLCanvasElement;
    if (canvasClass && Object.prototype.hasOwnProperty.call(canvasClass.prototype, 'setAttribute'))
        wrapAttributes(canvasClass.prototype);

    // Text: what a script writes to a text node's data is a characterData change.
    var textContent = Object.getOwnPropertyDescriptor(nodeProto, 'textContent');
    var textProto = NativeText && NativeText.prototype;
    var commentProto = NativeComment && NativeComment.prototype;
    if (textContent && textContent.set) {
        var isCharacterData = function (node) {
            return (NativeText && node instanceof NativeText) || (NativeComment && node instanceof NativeComment);
        };
        Object.defineProperty(nodeProto, 'textContent', {
            configurable: true,
            get: textContent.get,
            set: function (value) {
                var old = isCharacterData(this) ? textContent.get.call(this) : null;
                textContent.set.call(this, value);
                if (isCharacterData(this))
                    queueRecord({ type: 'characterData', target: this, oldValue: old });
                else
                    treeVersion++;
            }
        });
        [textProto, commentProto].forEach(function (proto) {
            if (!proto)
                return;
            Object.defineProperty(proto, 'data', {
                configurable: true,
                get: function () {
                    return textContent.get.call(this);
                },
                set: function (value) {
                    this.textContent = value;
                }
            });
        });
    }
})(this, vesko_native);
