// Structured clone (https://html.spec.whatwg.org/multipage/structured-data.html): a value written
// into bytes (StructuredSerializeWithTransfer) and read back into a new value
// (StructuredDeserializeWithTransfer). structuredClone, window.postMessage, message ports and
// workers all go through these bytes, so one format crosses between contexts and threads; the
// same file runs in the page and in every worker's global.
//
// wg.serialize(value, transfer, what[, pack]) -> { bytes: Uint8Array, ports: [MessagePort] }
//   With `pack` (native, see kPackedPart) a value with large binary parts gives what `pack`
//   made of them instead of a Uint8Array.
// wg.deserialize(bytes, ports[, share]) -> value; malformed bytes throw a DataCloneError.
//   With `share` (native) a large binary part may be given memory it shares with `bytes`
//   instead of a copy: share(bytes, at, count) gives a Uint8Array over a buffer of its own
//   holding those bytes, or null to have them copied.
// Each environment may give:
//   wg.bitmapPixels(value) -> { width, height, data: Uint8Array (RGBA) } for its ImageBitmaps
//   wg.makeBitmap(width, height, Uint8Array) -> ImageBitmap
//   wg.isPlatformObject(value) -> true for objects of its DOM that cannot be cloned
//   wg.isMessagePort(value)
//   wg.isTransferHandle(value) -> true for other objects that move with a message the way ports
//     do (a canvas whose control goes to a worker); they travel in the ports list
// and the native side may give keepShared, attachSharedBuffer, attachSharedMemory, dropShared and
// sharedInfo (rt2/script/worker/SharedMemory.h), through which a SharedArrayBuffer or a shared
// WebAssembly.Memory reaches the receiver as the same memory. They are used once the
// environment is cross-origin isolated (wg.setCrossOriginIsolated).
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var kMagic = 0x56;
    var kVersion = 1;
    // The version of messages that move buffers: the ids of the moved memories follow the value
    // (f64 each, then their u32 count), so that they are written once the value was.
    var kVersionMoved = 2;
    // Nesting beyond this is refused when reading, so that crafted bytes cannot exhaust the
    // reader's stack.
    var kMaxDepth = 2000;

    var T_UNDEFINED = 0, T_NULL = 1, T_TRUE = 2, T_FALSE = 3, T_INT = 4, T_DOUBLE = 5, T_STRING = 6, T_BIGINT = 7,
        T_REF = 8, T_OBJECT = 9, T_ARRAY = 10, T_DATE = 11, T_REGEXP = 12, T_MAP = 13, T_SET = 14, T_BUFFER = 15,
        T_VIEW = 16, T_BOOLEAN_OBJECT = 17, T_NUMBER_OBJECT = 18, T_STRING_OBJECT = 19, T_BIGINT_OBJECT = 20,
        T_ERROR = 21, T_BLOB = 22, T_FILE = 23, T_BITMAP = 24, T_PORT = 25, T_SPARSE_ARRAY = 26,
        T_IMAGE_DATA = 27, T_SHARED_BUFFER = 28, T_WASM_MEMORY = 29, T_WASM_MODULE = 30, T_MOVED_BUFFER = 31;

    // The views a buffer may carry, by their number in the bytes.
    var kViews = ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
        'Uint32Array', 'Float32Array', 'Float64Array', 'BigInt64Array', 'BigUint64Array', 'DataView'];
    var kErrorNames = ['Error', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError', 'TypeError', 'URIError'];

    var toTag = Object.prototype.toString;
    var hasOwn = Object.prototype.hasOwnProperty;
    var bufferByteLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
    var typedArrayProto = Object.getPrototypeOf(Int8Array.prototype);
    var typedArrayBuffer = Object.getOwnPropertyDescriptor(typedArrayProto, 'buffer').get;
    var typedArrayTag = Object.getOwnPropertyDescriptor(typedArrayProto, Symbol.toStringTag).get;
    var detachedGetter = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'detached');
    var resizableGetter = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'resizable');
    var bufferTransfer = ArrayBuffer.prototype.transfer;
    var ArrayBufferOf = ArrayBuffer;
    var dateValue = Date.prototype.getTime;
    var mapForEach = Map.prototype.forEach;
    var setForEach = Set.prototype.forEach;
    var dataViewBuffer = Object.getOwnPropertyDescriptor(DataView.prototype, 'buffer').get;

    // Brand checks that hold for objects of another window too (an <iframe>'s has constructors
    // of its own, so instanceof tells nothing): the intrinsic getters and methods throw for
    // anything without the internal slots they read.
    function hasBrand(method, value) {
        try {
            method.call(value);
            return true;
        } catch (e) {
            return false;
        }
    }
    function isArrayBuffer(value) {
        return hasBrand(bufferByteLength, value);
    }
    var mapHas = Map.prototype.has;
    var setHas = Set.prototype.has;

    // ---- Shared memory and WebAssembly modules ----

    var Wasm = global.WebAssembly;
    // The engine has SharedArrayBuffer whether or not its global is there: a shared memory's
    // buffer is one.
    var SharedBuffer = (function () {
        try {
            return Object.getPrototypeOf(new Wasm.Memory({ initial: 0, maximum: 0, shared: true }).buffer).constructor;
        } catch (e) {
            return null;
        }
    })();
    var sharedByteLength = SharedBuffer && Object.getOwnPropertyDescriptor(SharedBuffer.prototype, 'byteLength').get;
    var memoryBuffer = Wasm && Object.getOwnPropertyDescriptor(Wasm.Memory.prototype, 'buffer').get;
    function isSharedBuffer(value) {
        return !!sharedByteLength && hasBrand(sharedByteLength, value);
    }
    function isWasmMemory(value) {
        return !!memoryBuffer && hasBrand(memoryBuffer, value);
    }

    // https://html.spec.whatwg.org/multipage/webappapis.html#dom-crossoriginisolated
    // Set once, before any script of the page or worker runs.
    var crossOriginIsolated = false;
    Object.defineProperty(global, 'crossOriginIsolated', {
        get: function () {
            return crossOriginIsolated;
        },
        enumerable: true,
        configurable: true
    });
    wg.setCrossOriginIsolated = function (isolated) {
        crossOriginIsolated = !!isolated;
        if (crossOriginIsolated && SharedBuffer)
            Object.defineProperty(global, 'SharedArrayBuffer', { value: SharedBuffer, writable: true, configurable: true });
        else
            delete global.SharedArrayBuffer;
    };

    // A module crosses to another engine as its bytes, compiled again there: the engine cannot
    // give a compiled module back as bytes, so the bytes every module was compiled from are kept.
    var moduleBytes = new WeakMap();
    function bytesCopy(source) {
        try {
            if (ArrayBuffer.isView(source))
                return new Uint8Array(source.buffer, source.byteOffset, source.byteLength).slice();
            if (isArrayBuffer(source) || isSharedBuffer(source))
                return new Uint8Array(source).slice();
        } catch (e) {
            // A detached buffer: the engine reports it when it compiles.
        }
        return null;
    }
    if (Wasm && typeof Wasm.Module === 'function') {
        var EngineModule = Wasm.Module;
        var engineCompile = Wasm.compile;
        var engineInstantiate = Wasm.instantiate;
        var isModule = function (value) {
            return hasBrand(function () {
                EngineModule.exports(this);
            }, value);
        };
        var Module = function Module(bytes) {
            if (!new.target)
                throw new TypeError('calling WebAssembly.Module constructor without new is invalid');
            var copy = bytesCopy(bytes);
            var module = Reflect.construct(EngineModule, arguments, new.target);
            if (copy)
                moduleBytes.set(module, copy);
            return module;
        };
        Module.prototype = EngineModule.prototype;
        Object.defineProperty(EngineModule.prototype, 'constructor', { value: Module, writable: true, configurable: true });
        ['exports', 'imports', 'customSections'].forEach(function (name) {
            if (EngineModule[name])
                Object.defineProperty(Module, name, { value: EngineModule[name], writable: true, configurable: true });
        });
        Object.defineProperty(Wasm, 'Module', { value: Module, writable: true, configurable: true });
        Object.defineProperty(Wasm, 'compile', {
            value: function compile(bytes) {
                var copy = bytesCopy(bytes);
                return engineCompile.apply(this, arguments).then(function (module) {
                    if (copy)
                        moduleBytes.set(module, copy);
                    return module;
                });
            },
            writable: true,
            configurable: true
        });
        Object.defineProperty(Wasm, 'instantiate', {
            value: function instantiate(source) {
                var copy = isModule(source) ? null : bytesCopy(source);
                return engineInstantiate.apply(this, arguments).then(function (result) {
                    if (copy && result && result.module)
                        moduleBytes.set(result.module, copy);
                    return result;
                });
            },
            writable: true,
            configurable: true
        });
        wg.isWasmModule = isModule;
        wg.keepModuleBytes = function (module, bytes) {
            if (isModule(module) && !moduleBytes.has(module))
                moduleBytes.set(module, new Uint8Array(bytes));
        };
    }

    function dataCloneError(message) {
        if (wg.domException)
            return wg.domException('DataCloneError', message);
        var error = new Error(message);
        error.name = 'DataCloneError';
        return error;
    }

    function isDetached(buffer) {
        if (detachedGetter)
            return detachedGetter.get.call(buffer);
        return false;
    }

    function describe(value) {
        if (typeof value === 'symbol')
            return 'Symbol()';
        if (typeof value === 'function')
            return String(value);
        return '#<' + (toTag.call(value).slice(8, -1) || 'Object') + '>';
    }

    // ---- Writing ----

    // One buffer kept between messages, so that a message costs one copy of its size; a writer
    // started while it is taken (a getter that clones) makes its own.
    var spare = new Uint8Array(16384);
    var spareTaken = false;

    // Binary parts (buffers, Blobs, pixels) from this size on are left out of the writer's bytes
    // when the caller gives a native `pack(header, [at, bytes, ...])`: it copies them into their
    // places once, instead of the writer growing megabyte arrays in script and copying them
    // again. AD-HOC: a part is read when the value is done, not when it is reached, so a getter
    // further on that writes into a buffer already passed is seen; one that detaches or resizes
    // it makes a DataCloneError.
    var kPackedPart = 64 * 1024;

    // What a browser's serializer allocates at most, and the largest buffer it transfers; the
    // bound on a clone when the native side gives none (CloneLimit.h).
    var kBrowserMost = 2147483647;

    // A clone past the bound is refused before its bytes are allocated, with the error browsers
    // give for a clone they could not allocate.
    function tooLarge() {
        return dataCloneError('Data cannot be cloned, out of memory.');
    }

    function Writer() {
        this.parts = null;
        // Bytes of the parts left out for `pack`, which count toward the bound as well.
        this.partBytes = 0;
        var limit = typeof native.cloneByteLimit === 'function' ? native.cloneByteLimit() : kBrowserMost;
        this.limit = limit > 0 ? limit : kBrowserMost;
        if (spareTaken) {
            this.bytes = new Uint8Array(256);
            this.pooled = false;
        } else {
            spareTaken = true;
            this.bytes = spare;
            this.pooled = true;
        }
        this.view = new DataView(this.bytes.buffer);
        this.length = 0;
    }
    // The bytes written, in a buffer of their own (what `pack` makes of them when parts were left
    // out; null when it refuses them, or without it); the writer is done.
    Writer.prototype.finish = function (pack) {
        var result;
        if (this.parts && this.parts.length)
            result = pack ? pack(this.bytes.subarray(0, this.length), this.parts) : null;
        else
            result = this.bytes.slice(0, this.length);
        this.parts = null;
        if (this.pooled) {
            if (this.bytes.length <= 1 << 20)
                spare = this.bytes;
            spareTaken = false;
        }
        return result;
    };
    Writer.prototype.reserve = function (count) {
        var needed = this.length + count;
        if (needed <= this.bytes.length)
            return;
        if (needed + this.partBytes > this.limit)
            throw tooLarge();
        var size = this.bytes.length * 2;
        while (size < needed)
            size *= 2;
        // Doubling stops at the bound: a clone just under it takes no more than it.
        size = Math.max(needed, Math.min(size, this.limit - this.partBytes));
        var bigger = new Uint8Array(size);
        bigger.set(this.bytes.subarray(0, this.length));
        this.bytes = bigger;
        this.view = new DataView(bigger.buffer);
    };
    Writer.prototype.byte = function (value) {
        this.reserve(1);
        this.bytes[this.length++] = value;
    };
    Writer.prototype.u32 = function (value) {
        this.reserve(4);
        this.view.setUint32(this.length, value, true);
        this.length += 4;
    };
    Writer.prototype.f64 = function (value) {
        this.reserve(8);
        this.view.setFloat64(this.length, value, true);
        this.length += 8;
    };
    // A string as Latin-1 bytes when every unit fits, else as UTF-16 units (lone surrogates kept).
    Writer.prototype.string = function (text) {
        var count = text.length;
        var wide = false;
        for (var i = 0; i < count; i++) {
            if (text.charCodeAt(i) > 255) {
                wide = true;
                break;
            }
        }
        this.byte(wide ? 1 : 0);
        this.u32(count);
        this.reserve(wide ? count * 2 : count);
        var bytes = this.bytes;
        var at = this.length;
        if (wide) {
            for (var j = 0; j < count; j++) {
                var unit = text.charCodeAt(j);
                bytes[at++] = unit & 255;
                bytes[at++] = unit >> 8;
            }
        } else {
            for (var k = 0; k < count; k++)
                bytes[at++] = text.charCodeAt(k);
        }
        this.length = at;
    };
    Writer.prototype.raw = function (source) {
        this.u32(source.length);
        if (this.parts && source.length >= kPackedPart) {
            if (this.length + this.partBytes + source.length > this.limit)
                throw tooLarge();
            this.partBytes += source.length;
            this.parts.push(this.length, source);
            return;
        }
        this.reserve(source.length);
        this.bytes.set(source, this.length);
        this.length += source.length;
    };

    function Serializer(transfer, what) {
        this.memory = new Map();
        this.what = what;
        this.ports = [];
        this.transferBuffers = [];
        // Transferred buffers whose memory changes owner without a copy (natives of
        // MovedBuffers.h); the others are copied and then detached.
        this.moveBuffers = [];
        this.moved = [];
        this.transferBitmaps = [];
        this.kept = [];
        if (transfer !== undefined && transfer !== null) {
            var seen = new Set();
            if (typeof transfer !== 'object' || typeof transfer[Symbol.iterator] !== 'function')
                throw new TypeError("Failed to execute '" + what + "': The provided value cannot be converted to a sequence.");
            var list = Array.from(transfer);
            for (var i = 0; i < list.length; i++) {
                var item = list[i];
                if (seen.has(item))
                    throw dataCloneError('Value at index ' + i + ' is a duplicate of an earlier value.');
                seen.add(item);
                if (isArrayBuffer(item)) {
                    if (isDetached(item))
                        throw dataCloneError('ArrayBuffer at index ' + i + ' is already detached.');
                    // AD-HOC: moving costs nothing here whatever the size, but browsers transfer
                    // no buffer past 2 GB, and a page written for them sees the same.
                    if (bufferByteLength.call(item) > kBrowserMost)
                        throw new RangeError('The ArrayBuffer/ArrayBufferView size exceeds the supported range.');
                    if (canMove(item))
                        this.moveBuffers.push(item);
                    else
                        this.transferBuffers.push(item);
                } else if ((wg.isMessagePort && wg.isMessagePort(item)) || (wg.isTransferHandle && wg.isTransferHandle(item))) {
                    if (item._wgShipped)
                        throw dataCloneError((wg.isMessagePort && wg.isMessagePort(item) ? 'Port' : 'Value')
                            + ' at index ' + i + ' is already neutered.');
                    this.ports.push(item);
                } else if (wg.bitmapPixels && wg.bitmapPixels(item)) {
                    this.transferBitmaps.push(item);
                } else {
                    throw dataCloneError('Value at index ' + i + ' does not have a transferable type.');
                }
            }
        }
        // Last, so that a refused transfer list takes no buffer.
        this.out = new Writer();
    }

    function canMove(buffer) {
        return typeof native.movableBuffer === 'function' && typeof bufferTransfer === 'function'
            && !(resizableGetter && resizableGetter.get.call(buffer)) && native.movableBuffer(buffer) === true;
    }

    Serializer.prototype.fail = function (value) {
        throw dataCloneError(describe(value) + ' could not be cloned.');
    };

    Serializer.prototype.write = function (value) {
        var out = this.out;
        switch (typeof value) {
        case 'undefined':
            out.byte(T_UNDEFINED);
            return;
        case 'boolean':
            out.byte(value ? T_TRUE : T_FALSE);
            return;
        case 'number':
            if ((value | 0) === value && (value !== 0 || 1 / value > 0)) {
                out.byte(T_INT);
                out.u32(value >>> 0);
            } else {
                out.byte(T_DOUBLE);
                out.f64(value);
            }
            return;
        case 'string':
            out.byte(T_STRING);
            out.string(value);
            return;
        case 'bigint':
            out.byte(T_BIGINT);
            out.string(value.toString(16));
            return;
        case 'symbol':
        case 'function':
            this.fail(value);
            return;
        }
        if (value === null) {
            out.byte(T_NULL);
            return;
        }
        var index = this.memory.get(value);
        if (index !== undefined) {
            out.byte(T_REF);
            out.u32(index);
            return;
        }
        this.writeObject(value);
    };

    Serializer.prototype.remember = function (value) {
        this.memory.set(value, this.memory.size);
    };

    Serializer.prototype.writeObject = function (value) {
        var out = this.out;
        // A Proxy is refused before anything of it is read: none of its traps runs.
        if (typeof native.isProxy === 'function' && native.isProxy(value))
            throw dataCloneError('#<Object> could not be cloned.');
        var tag = toTag.call(value);
        var isPort = wg.isMessagePort && wg.isMessagePort(value);
        var portIndex = isPort || (wg.isTransferHandle && wg.isTransferHandle(value)) ? this.ports.indexOf(value) : -2;
        if (portIndex !== -2) {
            if (portIndex === -1)
                throw dataCloneError(isPort ? 'A MessagePort could not be cloned because it was not transferred.'
                                            : describe(value) + ' could not be cloned because it was not transferred.');
            this.remember(value);
            out.byte(T_PORT);
            out.u32(portIndex);
            return;
        }
        if (isArrayBuffer(value)) {
            if (isDetached(value))
                throw dataCloneError('An ArrayBuffer is detached and could not be cloned.');
            this.remember(value);
            var moving = this.moveBuffers.indexOf(value);
            if (moving !== -1) {
                out.byte(T_MOVED_BUFFER);
                out.u32(moving);
                return;
            }
            out.byte(T_BUFFER);
            out.raw(new Uint8Array(value));
            return;
        }
        if (isSharedBuffer(value)) {
            this.remember(value);
            out.byte(T_SHARED_BUFFER);
            out.f64(this.keepShared(value));
            return;
        }
        if (isWasmMemory(value)) {
            var memory = memoryBuffer.call(value);
            if (!isSharedBuffer(memory))
                throw dataCloneError('#<Memory> could not be cloned.');
            this.remember(value);
            out.byte(T_WASM_MEMORY);
            out.f64(this.keepShared(memory));
            return;
        }
        if (wg.isWasmModule && wg.isWasmModule(value)) {
            var code = moduleBytes.get(value);
            if (!code)
                throw dataCloneError('#<Module> could not be cloned.');
            this.remember(value);
            out.byte(T_WASM_MODULE);
            out.raw(code);
            return;
        }
        if (ArrayBuffer.isView(value)) {
            // A view that is no typed array is a DataView.
            var name = typedArrayTag.call(value) || 'DataView';
            var buffer = name === 'DataView' ? dataViewBuffer.call(value) : typedArrayBuffer.call(value);
            var shared = isSharedBuffer(buffer);
            if ((!shared && !isArrayBuffer(buffer)) || kViews.indexOf(name) === -1)
                this.fail(value);
            if (!shared && isDetached(buffer))
                throw dataCloneError('An ArrayBuffer is detached and could not be cloned.');
            // The buffer comes first, so that views sharing it share it again when read.
            this.remember(value);
            out.byte(T_VIEW);
            out.byte(kViews.indexOf(name));
            out.u32(value.byteOffset);
            out.u32(name === 'DataView' ? value.byteLength : value.length);
            this.write(buffer);
            return;
        }
        var pixels = wg.bitmapPixels ? wg.bitmapPixels(value) : null;
        if (pixels) {
            if (pixels.closed)
                throw dataCloneError('An ImageBitmap is detached and could not be cloned.');
            this.remember(value);
            out.byte(T_BITMAP);
            out.u32(pixels.width);
            out.u32(pixels.height);
            out.raw(pixels.data);
            return;
        }
        if (typeof global.ImageData === 'function' && value instanceof global.ImageData) {
            this.remember(value);
            out.byte(T_IMAGE_DATA);
            out.u32(value.width);
            out.u32(value.height);
            out.raw(new Uint8Array(value.data.buffer, value.data.byteOffset, value.data.byteLength));
            return;
        }
        if (wg.isPlatformObject && wg.isPlatformObject(value))
            this.fail(value);
        if (global.Blob && value instanceof global.Blob && value._data instanceof ArrayBuffer) {
            this.remember(value);
            var isFile = global.File && value instanceof global.File;
            out.byte(isFile ? T_FILE : T_BLOB);
            out.string(String(value.type));
            out.raw(new Uint8Array(value._data));
            if (isFile) {
                out.string(String(value.name));
                out.f64(Number(value.lastModified));
            }
            return;
        }
        switch (tag) {
        case '[object Array]':
            if (!Array.isArray(value))
                break;
            this.remember(value);
            var keys = Object.keys(value);
            var length = value.length;
            // Object.keys lists indices first, in order: as many keys as the length, the last
            // being the last index, are exactly the indices.
            var dense = keys.length === length && (length === 0 || keys[length - 1] === String(length - 1));
            out.byte(dense ? T_ARRAY : T_SPARSE_ARRAY);
            out.u32(length);
            if (dense) {
                for (var i = 0; i < length; i++)
                    this.write(value[i]);
            } else {
                this.writeProperties(value, keys);
            }
            return;
        case '[object Date]':
            this.remember(value);
            out.byte(T_DATE);
            out.f64(dateValue.call(value));
            return;
        case '[object RegExp]':
            this.remember(value);
            out.byte(T_REGEXP);
            out.string(value.source);
            out.string(value.flags);
            return;
        case '[object Map]':
            if (!hasBrand(mapHas, value))
                break;
            this.remember(value);
            var entries = [];
            mapForEach.call(value, function (v, k) {
                entries.push(k, v);
            });
            out.byte(T_MAP);
            out.u32(entries.length / 2);
            for (var m = 0; m < entries.length; m++)
                this.write(entries[m]);
            return;
        case '[object Set]':
            if (!hasBrand(setHas, value))
                break;
            this.remember(value);
            var members = [];
            setForEach.call(value, function (v) {
                members.push(v);
            });
            out.byte(T_SET);
            out.u32(members.length);
            for (var s = 0; s < members.length; s++)
                this.write(members[s]);
            return;
        case '[object Boolean]':
            this.remember(value);
            out.byte(T_BOOLEAN_OBJECT);
            out.byte(Boolean.prototype.valueOf.call(value) ? 1 : 0);
            return;
        case '[object Number]':
            this.remember(value);
            out.byte(T_NUMBER_OBJECT);
            out.f64(Number.prototype.valueOf.call(value));
            return;
        case '[object String]':
            this.remember(value);
            out.byte(T_STRING_OBJECT);
            out.string(String.prototype.valueOf.call(value));
            return;
        case '[object BigInt]':
            this.remember(value);
            out.byte(T_BIGINT_OBJECT);
            out.string(BigInt.prototype.toString.call(value, 16));
            return;
        case '[object Error]':
            this.remember(value);
            this.writeError(value);
            return;
        case '[object Object]':
        case '[object Arguments]':
            this.remember(value);
            out.byte(T_OBJECT);
            this.writeProperties(value, Object.keys(value));
            return;
        }
        this.fail(value);
    };

    // Own enumerable string keys, read now (getters run), each still present when its turn comes.
    Serializer.prototype.writeProperties = function (value, keys) {
        var out = this.out;
        var countAt = out.length;
        out.u32(0);
        var written = 0;
        for (var i = 0; i < keys.length; i++) {
            var key = keys[i];
            if (!hasOwn.call(value, key))
                continue;
            out.string(key);
            this.write(value[key]);
            written++;
        }
        out.view.setUint32(countAt, written, true);
    };

    // The memories of the buffers that move, taken from them once the value is written (a
    // refused value takes none); their ids end the bytes. A buffer whose memory the engine keeps
    // in place gave a copy and is detached here.
    Serializer.prototype.moveAll = function () {
        var out = this.out;
        var ids = [];
        this.moveBuffers.forEach(function (buffer) {
            var moved = isDetached(buffer) ? null : native.moveBuffer(buffer);
            if (!moved) {
                ids.forEach(native.dropMoved);
                throw dataCloneError('An ArrayBuffer was detached or resized while it was cloned.');
            }
            ids.push(moved[0]);
            if (moved[1])
                return;
            try {
                bufferTransfer.call(buffer);
            } catch (e) {
                // A buffer that cannot be detached (a wasm memory's) cannot be transferred.
                ids.forEach(native.dropMoved);
                throw dataCloneError('An ArrayBuffer could not be transferred because it cannot be detached.');
            }
        });
        ids.forEach(function (id) {
            out.f64(id);
        });
        out.u32(ids.length);
        this.moved = ids;
    };

    // The id under which the memory behind a SharedArrayBuffer waits for the receiver.
    Serializer.prototype.keepShared = function (buffer) {
        if (!crossOriginIsolated || !native.keepShared)
            throw dataCloneError('SharedArrayBuffer transfer requires self.crossOriginIsolated.');
        var id = native.keepShared(buffer);
        if (!id)
            throw dataCloneError('A SharedArrayBuffer could not be shared: ' + (native.sharingError() || 'unknown reason'));
        this.kept.push(id);
        return id;
    };

    Serializer.prototype.writeError = function (value) {
        var out = this.out;
        var name = value.name;
        out.byte(T_ERROR);
        out.string(kErrorNames.indexOf(name) !== -1 ? name : 'Error');
        var message = Object.getOwnPropertyDescriptor(value, 'message');
        var stack = value.stack;
        var hasMessage = !!message && 'value' in message;
        out.byte((hasMessage ? 1 : 0) | (typeof stack === 'string' ? 2 : 0) | (hasOwn.call(value, 'cause') ? 4 : 0));
        if (hasMessage)
            out.string(String(message.value));
        if (typeof stack === 'string')
            out.string(stack);
        if (hasOwn.call(value, 'cause'))
            this.write(value.cause);
    };

    // Writes `value`, then detaches what was transferred: buffers and bitmaps of the transfer
    // list are the receiver's now.
    wg.serialize = function (value, transfer, what, pack) {
        var serializer = new Serializer(transfer, what || 'postMessage');
        var bytes;
        var written = false;
        if (typeof pack === 'function')
            serializer.out.parts = [];
        try {
            serializer.out.byte(kMagic);
            serializer.out.byte(serializer.moveBuffers.length ? kVersionMoved : kVersion);
            serializer.write(value);
            if (serializer.moveBuffers.length)
                serializer.moveAll();
            written = true;
        } finally {
            bytes = serializer.out.finish(written ? pack : null);
            if (!bytes)
                serializer.kept.forEach(native.dropShared);
        }
        if (!bytes)
            throw dataCloneError('An ArrayBuffer was detached or resized while it was cloned.');
        serializer.transferBuffers.forEach(function (buffer) {
            if (typeof buffer.transfer === 'function')
                buffer.transfer();
        });
        serializer.transferBitmaps.forEach(function (bitmap) {
            bitmap.close();
        });
        serializer.ports.forEach(function (port) {
            Object.defineProperty(port, '_wgShipped', { value: true, configurable: true });
        });
        return { bytes: bytes, ports: serializer.ports, moved: serializer.moved };
    };
    // Lets go of the memories a serialized message moved when it is not sent after all (its
    // receiver ended, its port closed): the sender's buffers stay detached, as in browsers, and
    // the memory is freed.
    wg.dropUnsent = function (serialized) {
        (serialized.moved || []).forEach(native.dropMoved);
    };

    // ---- Reading ----

    function Reader(bytes, ports, share) {
        this.bytes = bytes;
        this.share = share;
        this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        this.at = 0;
        this.memory = [];
        this.ports = ports || [];
        this.depth = 0;
        this.end = bytes.length;
        this.movedIds = null;
        this.movedTaken = [];
    }

    function malformed() {
        return dataCloneError('Unable to deserialize cloned data.');
    }

    Reader.prototype.need = function (count) {
        if (count > this.end - this.at)
            throw malformed();
    };
    // The ids of the moved memories at the end of the bytes; the value ends before them.
    Reader.prototype.readMovedIds = function () {
        var length = this.bytes.length;
        if (length - this.at < 4)
            throw malformed();
        var count = this.view.getUint32(length - 4, true);
        if (count > (length - this.at - 4) / 8 || typeof native.takeMoved !== 'function')
            throw malformed();
        this.end = length - 4 - count * 8;
        this.movedIds = [];
        for (var i = 0; i < count; i++)
            this.movedIds.push(this.view.getFloat64(this.end + i * 8, true));
    };
    // Memories the value did not take (a transfer list names more than the value holds, or the
    // bytes were refused) are let go of.
    Reader.prototype.dropUntaken = function () {
        var ids = this.movedIds || [];
        for (var i = 0; i < ids.length; i++) {
            if (!this.movedTaken[i])
                native.dropMoved(ids[i]);
        }
    };
    Reader.prototype.byte = function () {
        this.need(1);
        return this.bytes[this.at++];
    };
    Reader.prototype.u32 = function () {
        this.need(4);
        var value = this.view.getUint32(this.at, true);
        this.at += 4;
        return value;
    };
    Reader.prototype.f64 = function () {
        this.need(8);
        var value = this.view.getFloat64(this.at, true);
        this.at += 8;
        return value;
    };
    // A count of items of at least `least` bytes each, checked against the bytes left.
    Reader.prototype.count = function (least) {
        var count = this.u32();
        if (count * least > this.bytes.length - this.at)
            throw malformed();
        return count;
    };
    // The units a wide string was written as (low byte first) read back directly where this
    // machine's 16-bit order is the same.
    var kLittleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
    var kChunk = 8192;

    Reader.prototype.string = function () {
        var wide = this.byte();
        if (wide > 1)
            throw malformed();
        var count = this.u32();
        var size = wide ? count * 2 : count;
        this.need(size);
        var units;
        if (!wide) {
            units = this.bytes.subarray(this.at, this.at + count);
        } else if (kLittleEndian) {
            units = new Uint16Array(this.bytes.slice(this.at, this.at + size).buffer);
        } else {
            units = new Uint16Array(count);
            for (var i = 0; i < count; i++)
                units[i] = this.bytes[this.at + 2 * i] | (this.bytes[this.at + 2 * i + 1] << 8);
        }
        this.at += size;
        if (count <= kChunk)
            return String.fromCharCode.apply(null, units);
        var parts = [];
        for (var from = 0; from < count; from += kChunk)
            parts.push(String.fromCharCode.apply(null, units.subarray(from, from + kChunk)));
        return parts.join('');
    };
    Reader.prototype.raw = function () {
        var count = this.u32();
        this.need(count);
        var shared = count >= kPackedPart && this.share ? this.share(this.bytes, this.at, count) : null;
        var copy = shared || this.bytes.slice(this.at, this.at + count);
        this.at += count;
        return copy;
    };
    Reader.prototype.keep = function (value) {
        this.memory.push(value);
        return value;
    };

    Reader.prototype.read = function () {
        if (++this.depth > kMaxDepth)
            throw malformed();
        try {
            return this.readValue();
        } finally {
            this.depth--;
        }
    };

    function bigIntOf(text) {
        var negative = text.charAt(0) === '-';
        var digits = negative ? text.substring(1) : text;
        if (!/^[0-9a-f]+$/.test(digits))
            throw malformed();
        var value = BigInt('0x' + digits);
        return negative ? -value : value;
    }

    Reader.prototype.readValue = function () {
        var tag = this.byte();
        var i, count, key;
        switch (tag) {
        case T_UNDEFINED:
            return undefined;
        case T_NULL:
            return null;
        case T_TRUE:
            return true;
        case T_FALSE:
            return false;
        case T_INT:
            return this.u32() | 0;
        case T_DOUBLE:
            return this.f64();
        case T_STRING:
            return this.string();
        case T_BIGINT:
            return bigIntOf(this.string());
        case T_REF:
            var index = this.u32();
            if (index >= this.memory.length)
                throw malformed();
            return this.memory[index];
        case T_OBJECT:
            var object = this.keep({});
            this.readProperties(object);
            return object;
        case T_ARRAY:
            count = this.count(1);
            var array = this.keep(new Array(count));
            for (i = 0; i < count; i++)
                array[i] = this.read();
            return array;
        case T_SPARSE_ARRAY:
            var length = this.u32();
            var sparse = this.keep(new Array(length));
            this.readProperties(sparse);
            return sparse;
        case T_DATE:
            return this.keep(new Date(this.f64()));
        case T_REGEXP:
            var source = this.string();
            var flags = this.string();
            try {
                return this.keep(new RegExp(source, flags));
            } catch (e) {
                throw malformed();
            }
        case T_MAP:
            count = this.count(2);
            var map = this.keep(new Map());
            for (i = 0; i < count; i++) {
                key = this.read();
                map.set(key, this.read());
            }
            return map;
        case T_SET:
            count = this.count(1);
            var set = this.keep(new Set());
            for (i = 0; i < count; i++)
                set.add(this.read());
            return set;
        case T_BUFFER:
            return this.keep(this.raw().buffer);
        case T_MOVED_BUFFER:
            var movedIndex = this.u32();
            if (!this.movedIds || movedIndex >= this.movedIds.length || this.movedTaken[movedIndex])
                throw malformed();
            this.movedTaken[movedIndex] = true;
            var target = new ArrayBufferOf(0);
            bufferTransfer.call(target);
            if (!native.takeMoved(this.movedIds[movedIndex], target))
                throw malformed();
            return this.keep(target);
        case T_VIEW:
            return this.readView();
        case T_BOOLEAN_OBJECT:
            return this.keep(Object(this.byte() !== 0));
        case T_NUMBER_OBJECT:
            return this.keep(Object(this.f64()));
        case T_STRING_OBJECT:
            return this.keep(Object(this.string()));
        case T_BIGINT_OBJECT:
            return this.keep(Object(bigIntOf(this.string())));
        case T_ERROR:
            return this.readError();
        case T_BLOB:
        case T_FILE:
            return this.readBlob(tag === T_FILE);
        case T_BITMAP:
            var width = this.u32();
            var height = this.u32();
            var pixels = this.raw();
            if (pixels.length !== width * height * 4 || !wg.makeBitmap)
                throw malformed();
            return this.keep(wg.makeBitmap(width, height, pixels));
        case T_IMAGE_DATA:
            var dataWidth = this.u32();
            var dataHeight = this.u32();
            var data = this.raw();
            if (typeof global.ImageData !== 'function' || !dataWidth || !dataHeight
                || data.length !== dataWidth * dataHeight * 4)
                throw malformed();
            return this.keep(new global.ImageData(new Uint8ClampedArray(data.buffer, data.byteOffset, data.length),
                dataWidth, dataHeight));
        case T_SHARED_BUFFER:
            return this.keep(this.sharedBuffer(false));
        case T_WASM_MEMORY:
            return this.keep(this.sharedBuffer(true));
        case T_WASM_MODULE:
            var moduleCode = this.raw();
            if (!Wasm)
                throw malformed();
            var module;
            try {
                module = new Wasm.Module(moduleCode);
            } catch (e) {
                throw malformed();
            }
            return this.keep(module);
        case T_PORT:
            var port = this.u32();
            if (port >= this.ports.length)
                throw malformed();
            return this.keep(this.ports[port]);
        }
        throw malformed();
    };

    // The memory the sender kept under an id, as a SharedArrayBuffer or a shared wasm memory of
    // this engine; the sender's memory from now on.
    Reader.prototype.sharedBuffer = function (wasmMemory) {
        var id = this.f64();
        var attach = wasmMemory ? native.attachSharedMemory : native.attachSharedBuffer;
        var target = attach ? attach(id) : null;
        if (!target)
            throw malformed();
        return target;
    };

    Reader.prototype.readProperties = function (object) {
        var count = this.count(6);
        for (var i = 0; i < count; i++) {
            var key = this.string();
            var value = this.read();
            Object.defineProperty(object, key, { value: value, writable: true, enumerable: true, configurable: true });
        }
    };

    Reader.prototype.readView = function () {
        var kind = this.byte();
        var offset = this.u32();
        var length = this.u32();
        // The view's slot is taken before its buffer's, in the order they were written.
        var slot = this.memory.length;
        this.memory.push(null);
        var buffer = this.read();
        if (kind >= kViews.length || !(buffer instanceof ArrayBuffer || isSharedBuffer(buffer)))
            throw malformed();
        var View = global[kViews[kind]];
        var size = View.BYTES_PER_ELEMENT || 1;
        var byteLength = isSharedBuffer(buffer) ? sharedByteLength.call(buffer) : buffer.byteLength;
        if (offset % size !== 0 || offset > byteLength || length > (byteLength - offset) / size)
            throw malformed();
        var view = new View(buffer, offset, length);
        this.memory[slot] = view;
        return view;
    };

    Reader.prototype.readError = function () {
        var name = this.string();
        var flags = this.byte();
        var Kind = kErrorNames.indexOf(name) !== -1 ? global[name] : Error;
        var error = this.keep(Object.create(Kind.prototype));
        if (flags & 1)
            Object.defineProperty(error, 'message', { value: this.string(), writable: true, configurable: true });
        if (flags & 2)
            Object.defineProperty(error, 'stack', { value: this.string(), writable: true, configurable: true });
        if (flags & 4)
            Object.defineProperty(error, 'cause', { value: this.read(), writable: true, configurable: true });
        return error;
    };

    Reader.prototype.readBlob = function (isFile) {
        var type = this.string();
        var data = this.raw();
        if (!global.Blob)
            throw malformed();
        if (!isFile)
            return this.keep(new global.Blob([data], { type: type }));
        var name = this.string();
        var lastModified = this.f64();
        return this.keep(new global.File([data], name, { type: type, lastModified: lastModified }));
    };

    wg.deserialize = function (bytes, ports, share) {
        if (!(bytes instanceof Uint8Array))
            bytes = new Uint8Array(bytes);
        var reader = new Reader(bytes, ports, typeof share === 'function' ? share : null);
        try {
            if (reader.byte() !== kMagic)
                throw malformed();
            var version = reader.byte();
            if (version === kVersionMoved)
                reader.readMovedIds();
            else if (version !== kVersion)
                throw malformed();
            var value = reader.read();
            if (reader.at !== reader.end)
                throw malformed();
            reader.dropUntaken();
            return value;
        } catch (e) {
            reader.dropUntaken();
            // Whatever the bytes made go wrong (a key no object takes, a stack run out) is
            // malformed data to the receiver.
            if (e && e.name === 'DataCloneError')
                throw e;
            throw malformed();
        }
    };

    // https://html.spec.whatwg.org/multipage/structured-data.html#dom-structuredclone
    global.structuredClone = function structuredClone(value, options) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'structuredClone' on 'Window': 1 argument required, but only 0 present.");
        var transfer = options && typeof options === 'object' ? options.transfer : undefined;
        var message = wg.serialize(value, transfer, 'structuredClone');
        return wg.deserialize(message.bytes, message.ports);
    };
})(this, vesko_native);
