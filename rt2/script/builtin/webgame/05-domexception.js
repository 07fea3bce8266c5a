// DOMException (https://webidl.spec.whatwg.org/#idl-DOMException): the error that DOM calls throw
// with a name such as "IndexSizeError" and the legacy numeric code pages still compare against.
// Its prototype chains to Error.prototype, so that `instanceof Error` holds as in a browser.
// wg.domException(name, message) makes one for the other parts.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    if (typeof global.DOMException === 'function') {
        var Existing = global.DOMException;
        wg.domException = function (name, message) {
            return new Existing(message, name);
        };
        wg.quotaExceededError = function (message) {
            return typeof global.QuotaExceededError === 'function' ? new global.QuotaExceededError(message)
                : new Existing(message, 'QuotaExceededError');
        };
        return;
    }

    // The legacy codes, by name; a name not listed has code 0.
    var kCodes = {
        IndexSizeError: 1,
        DOMStringSizeError: 2,
        HierarchyRequestError: 3,
        WrongDocumentError: 4,
        InvalidCharacterError: 5,
        NoDataAllowedError: 6,
        NoModificationAllowedError: 7,
        NotFoundError: 8,
        NotSupportedError: 9,
        InUseAttributeError: 10,
        InvalidStateError: 11,
        SyntaxError: 12,
        InvalidModificationError: 13,
        NamespaceError: 14,
        InvalidAccessError: 15,
        ValidationError: 16,
        TypeMismatchError: 17,
        SecurityError: 18,
        NetworkError: 19,
        AbortError: 20,
        URLMismatchError: 21,
        QuotaExceededError: 22,
        TimeoutError: 23,
        InvalidNodeTypeError: 24,
        DataCloneError: 25
    };
    var kConstants = [
        'INDEX_SIZE_ERR', 'DOMSTRING_SIZE_ERR', 'HIERARCHY_REQUEST_ERR', 'WRONG_DOCUMENT_ERR',
        'INVALID_CHARACTER_ERR', 'NO_DATA_ALLOWED_ERR', 'NO_MODIFICATION_ALLOWED_ERR', 'NOT_FOUND_ERR',
        'NOT_SUPPORTED_ERR', 'INUSE_ATTRIBUTE_ERR', 'INVALID_STATE_ERR', 'SYNTAX_ERR',
        'INVALID_MODIFICATION_ERR', 'NAMESPACE_ERR', 'INVALID_ACCESS_ERR', 'VALIDATION_ERR',
        'TYPE_MISMATCH_ERR', 'SECURITY_ERR', 'NETWORK_ERR', 'ABORT_ERR', 'URL_MISMATCH_ERR',
        'QUOTA_EXCEEDED_ERR', 'TIMEOUT_ERR', 'INVALID_NODE_TYPE_ERR', 'DATA_CLONE_ERR'
    ];

    var slots = new WeakMap();

    function slotsOf(self) {
        var s = slots.get(self);
        if (!s)
            throw new TypeError('The object is not a DOMException');
        return s;
    }

    function DOMException(message, name) {
        if (!(this instanceof DOMException))
            throw new TypeError("Constructor DOMException requires 'new'");
        slots.set(this, {
            message: message === undefined ? '' : String(message),
            name: name === undefined ? 'Error' : String(name)
        });
        // Where the error was made, for the runtime's reports of uncaught errors.
        var stack = new Error().stack;
        if (stack !== undefined)
            Object.defineProperty(this, 'stack', { value: stack, writable: true, configurable: true });
    }
    DOMException.prototype = Object.create(Error.prototype, {
        constructor: { value: DOMException, writable: true, configurable: true }
    });
    Object.defineProperties(DOMException.prototype, {
        name: {
            get: function () {
                return slotsOf(this).name;
            },
            enumerable: true,
            configurable: true
        },
        message: {
            get: function () {
                return slotsOf(this).message;
            },
            enumerable: true,
            configurable: true
        },
        code: {
            get: function () {
                var name = slotsOf(this).name;
                return Object.prototype.hasOwnProperty.call(kCodes, name) ? kCodes[name] : 0;
            },
            enumerable: true,
            configurable: true
        }
    });
    kConstants.forEach(function (constant, i) {
        var descriptor = { value: i + 1, enumerable: true };
        Object.defineProperty(DOMException, constant, descriptor);
        Object.defineProperty(DOMException.prototype, constant, descriptor);
    });

    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(DOMException.prototype, Symbol.toStringTag, { value: 'DOMException', configurable: true });

    wg.domException = function (name, message) {
        return new DOMException(message, name);
    };

    // QuotaExceededError (https://webidl.spec.whatwg.org/#quotaexceedederror): a DOMException of
    // a class of its own, which tells the quota and the amount asked for where the thrower knows
    // them (null otherwise).
    var quotas = new WeakMap();
    function QuotaExceededError(message, options) {
        if (!(this instanceof QuotaExceededError))
            throw new TypeError("Failed to construct 'QuotaExceededError': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        DOMException.call(this, message, 'QuotaExceededError');
        options = options || {};
        quotas.set(this, {
            quota: options.quota === undefined ? null : Number(options.quota),
            requested: options.requested === undefined ? null : Number(options.requested)
        });
    }
    Object.setPrototypeOf(QuotaExceededError, DOMException);
    QuotaExceededError.prototype = Object.create(DOMException.prototype, {
        constructor: { value: QuotaExceededError, writable: true, configurable: true }
    });
    ['quota', 'requested'].forEach(function (key) {
        Object.defineProperty(QuotaExceededError.prototype, key, {
            get: function () {
                var q = quotas.get(this);
                if (!q)
                    throw new TypeError('Illegal invocation');
                return q[key];
            },
            enumerable: true,
            configurable: true
        });
    });
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(QuotaExceededError.prototype, Symbol.toStringTag, { value: 'QuotaExceededError', configurable: true });
    wg.quotaExceededError = function (message) {
        return new QuotaExceededError(message);
    };

    Object.defineProperty(global, 'DOMException', { value: DOMException, writable: true, configurable: true });
    Object.defineProperty(global, 'QuotaExceededError', { value: QuotaExceededError, writable: true, configurable: true });
})(this, vesko_native);
