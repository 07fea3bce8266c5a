// Blob (https://w3c.github.io/FileAPI/#blob-section): its parts joined into one ArrayBuffer
// (`_data`), its type and slice. The page and every worker's global run this part; the reading
// side (arrayBuffer, text, bytes) and File are in fetch-types.js.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // A text with every lone surrogate made U+FFFD, as conversion to a USVString does.
    function wellFormed(text) {
        if (typeof text.toWellFormed === 'function')
            return text.toWellFormed();
        var out = '';
        var from = 0;
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c < 0xd800 || c > 0xdfff)
                continue;
            var paired = c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00;
            if (paired) {
                i++;
                continue;
            }
            out += text.substring(from, i) + '\ufffd';
            from = i + 1;
        }
        return from ? out + text.substring(from) : text;
    }
    wg.wellFormed = wellFormed;

    // UTF-8 bytes of a text.
    function utf8Bytes(text) {
        var binary = unescape(encodeURIComponent(wellFormed(text)));
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; i++)
            bytes[i] = binary.charCodeAt(i);
        return bytes;
    }

    function bytesOf(part) {
        if (part instanceof ArrayBuffer)
            return new Uint8Array(part);
        if (ArrayBuffer.isView(part))
            return new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
        if (part instanceof Blob)
            return new Uint8Array(part._data);
        return utf8Bytes(String(part));
    }

    // A Blob's type: lower case, or empty when it has a character outside U+0020 to U+007E.
    function blobType(type) {
        type = type === undefined ? '' : String(type);
        return /^[\u0020-\u007e]*$/.test(type) ? type.toLowerCase() : '';
    }

    // https://w3c.github.io/FileAPI/#blob-section: the parts joined into one ArrayBuffer.
    function Blob(parts, options) {
        if (parts !== undefined && (parts === null || typeof parts !== 'object' || typeof parts[Symbol.iterator] !== 'function'))
            throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
        if (options !== undefined && options !== null && typeof options !== 'object' && typeof options !== 'function')
            throw new TypeError("Failed to construct 'Blob': The provided value is not of type 'BlobPropertyBag'.");
        var chunks = [];
        var size = 0;
        Array.from(parts === undefined ? [] : parts).forEach(function (part) {
            var bytes = bytesOf(part);
            chunks.push(bytes);
            size += bytes.length;
        });
        var data = new Uint8Array(size);
        var offset = 0;
        chunks.forEach(function (bytes) {
            data.set(bytes, offset);
            offset += bytes.length;
        });
        this._data = data.buffer;
        this.size = size;
        this.type = blobType(options ? options.type : undefined);
    }
    Blob.prototype.slice = function (start, end, type) {
        var blob = new Blob([this._data.slice(start === undefined ? 0 : start, end === undefined ? this.size : end)]);
        blob.type = blobType(type);
        return blob;
    };
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(Blob.prototype, Symbol.toStringTag, { value: 'Blob', configurable: true });
    global.Blob = Blob;
    wg.utf8Bytes = utf8Bytes;
})(this, vesko_native);
