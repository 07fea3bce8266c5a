// Input and text-area elements over the native text input (vesko_native.textInput). Part of the
// built-in WebGame script.
//
// focus() lays a native edit box over the element's box (its style's left, top, width and
// height, in page pixels): a single line for <input>, several for <textarea>. Every change the
// user types comes back as "input" with the element's value updated; the box closing (blur(),
// Return in a single line, a touch on the game, another box) gives the element "blur". Each
// focus gets a new id, so that a late close of an older box blurs nobody.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // https://w3c.github.io/uievents/#interface-keyboardevent
    function KeyboardEvent(type, init) {
        global.Event.call(this, type, init);
        init = init || {};
        this.key = init.key !== undefined ? String(init.key) : '';
        this.code = init.code !== undefined ? String(init.code) : '';
        this.location = init.location | 0;
        this.repeat = !!init.repeat;
        this.isComposing = !!init.isComposing;
        this.ctrlKey = !!init.ctrlKey;
        this.shiftKey = !!init.shiftKey;
        this.altKey = !!init.altKey;
        this.metaKey = !!init.metaKey;
        this.keyCode = init.keyCode | 0;
        this.which = init.which !== undefined ? init.which | 0 : this.keyCode;
        this.charCode = init.charCode | 0;
    }
    KeyboardEvent.prototype = Object.create(global.Event.prototype);
    KeyboardEvent.prototype.constructor = KeyboardEvent;
    KeyboardEvent.prototype.getModifierState = function (key) {
        return key === 'Shift' ? this.shiftKey : false;
    };
    KeyboardEvent.DOM_KEY_LOCATION_STANDARD = 0;
    if (!global.KeyboardEvent)
        global.KeyboardEvent = KeyboardEvent;

    var textInput = native.textInput;
    if (!textInput)
        return;

    var lastId = 0;
    var focused = null;

    function number(value, fallback) {
        var n = parseFloat(value);
        return isFinite(n) ? n : fallback;
    }

    // "#rgb", "#rrggbb" or "rgb(r, g, b)" as 0xRRGGBB; black otherwise.
    function colorNumber(text) {
        text = String(text || '').replace(/\s+/g, '').toLowerCase();
        var m = /^#([0-9a-f]{3})$/.exec(text);
        if (m)
            text = '#' + m[1][0] + m[1][0] + m[1][1] + m[1][1] + m[1][2] + m[1][2];
        m = /^#([0-9a-f]{6})$/.exec(text);
        if (m)
            return parseInt(m[1], 16);
        m = /^rgba?\((\d+),(\d+),(\d+)/.exec(text);
        if (m)
            return (Math.min(255, +m[1]) << 16) | (Math.min(255, +m[2]) << 8) | Math.min(255, +m[3]);
        return 0;
    }

    function stateOf(element) {
        if (!Object.prototype.hasOwnProperty.call(element, '_wgInput'))
            Object.defineProperty(element, '_wgInput', { value: { value: null } });
        return element._wgInput;
    }

    function attributeOr(element, name, fallback) {
        var value = typeof element.getAttribute === 'function' ? element.getAttribute(name) : null;
        return value === null || value === undefined ? fallback : value;
    }

    function setUp(proto, type) {
        if (!proto)
            return;
        Object.defineProperty(proto, 'value', {
            configurable: true,
            get: function () {
                var state = stateOf(this);
                return state.value === null ? String(attributeOr(this, 'value', '')) : state.value;
            },
            set: function (value) {
                stateOf(this).value = String(value);
                if (focused === this)
                    textInput.setText(String(value), colorNumber(this.style.color));
            }
        });
        Object.defineProperty(proto, 'maxLength', {
            configurable: true,
            get: function () {
                var state = stateOf(this);
                if (state.maxLength !== undefined)
                    return state.maxLength;
                var n = parseInt(attributeOr(this, 'maxlength', '-1'), 10);
                return isFinite(n) ? n : -1;
            },
            set: function (value) {
                stateOf(this).maxLength = value | 0;
            }
        });
        proto.focus = function () {
            var style = this.style || {};
            lastId++;
            focused = this;
            // What the element held when it took the focus: leaving it changed fires "change".
            stateOf(this).focusValue = this.value;
            textInput.show(type, lastId, JSON.stringify({
                inputType: String(attributeOr(this, 'type', 'text')),
                text: this.value,
                maxLength: this.maxLength,
                x: number(style.left, 0),
                y: number(style.top, 0),
                w: number(style.width, 0),
                h: number(style.height, 0),
                font_size: number(style.fontSize, 16),
                font_color: colorNumber(style.color),
                textAlign: String(style.textAlign || 'left'),
                verticalAlign: String(style.verticalAlign || 'middle')
            }));
            wg.dispatch(this, wg.makeEvent('focus', {}));
        };
        proto.blur = function () {
            if (focused === this)
                textInput.hide();
        };
    }

    // A class's own prototype; never Object.prototype, which must stay untouched.
    function prototypeOf(name) {
        var proto = native[name] && native[name].prototype;
        return proto && proto !== Object.prototype ? proto : null;
    }

    setUp(prototypeOf('HTMLInputElement'), 1);
    setUp(prototypeOf('HTMLTextAreaElement'), 2);

    // A key went down or up: to the focused element, then the document and the window, as the
    // event bubbles in a browser.
    function dispatchKey(json) {
        var data;
        try {
            data = JSON.parse(json);
        } catch (e) {
            return;
        }
        var event = new KeyboardEvent(data.type, {
            key: data.key, code: data.code, keyCode: data.keyCode, shiftKey: data.shiftKey,
            bubbles: true, cancelable: true
        });
        event.isTrusted = true;
        var targets = [focused, global.document, global];
        for (var i = 0; i < targets.length; i++) {
            if (targets[i] && !event._stopped)
                wg.dispatch(targets[i], event);
        }
    }

    // 1: the text changed; 2: the box with this id closed; 3: a key went down or up.
    textInput.notify = function (code, value) {
        if (code === 1 && focused) {
            stateOf(focused).value = String(value);
            wg.dispatch(focused, wg.makeEvent('input', {}));
        } else if (code === 2 && value === lastId && focused) {
            var element = focused;
            focused = null;
            // Left after a change: "change" first, then "blur", as browsers fire them.
            if (element.value !== stateOf(element).focusValue)
                wg.dispatch(element, wg.makeEvent('change', {}));
            wg.dispatch(element, wg.makeEvent('blur', {}));
        } else if (code === 3) {
            if (wg.asUserGesture)
                wg.asUserGesture(dispatchKey, null, [value]);
            else
                dispatchKey(value);
        }
    };
})(this, vesko_native);
