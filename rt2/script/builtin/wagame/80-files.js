// Storage and files of `wx`: key-value storage over the localStorage functions (values kept as
// JSON text) and the file-system manager over the native `fs` object.
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;

    // ---- Storage ----

    function storageKey(key) {
        return String(key === undefined ? '' : key);
    }

    wx.setStorageSync = function (key, data) {
        var text = JSON.stringify(data);
        if (native.localStorageSetItem(storageKey(key), text === undefined ? 'null' : text) === false)
            throw new Error('setStorageSync:fail exceed storage max size 5MB');
    };
    wx.getStorageSync = function (key) {
        var text = native.localStorageGetItem(storageKey(key));
        if (text === null || text === undefined)
            return '';
        try {
            return JSON.parse(text);
        } catch (e) {
            // Written by something else than setStorageSync: the text as it is.
            return text;
        }
    };
    wx.removeStorageSync = function (key) {
        native.localStorageRemoveItem(storageKey(key));
    };
    wx.clearStorageSync = function () {
        native.localStorageClear();
    };
    wx.getStorageInfoSync = function () {
        var info = wa.parseJson(native.localStorageGetItemKeyList(), {});
        return {
            keys: Array.isArray(info.keys) ? info.keys : [],
            currentSize: Number(info.currentSize) || 0,
            limitSize: Number(info.limitSize) || 0
        };
    };

    wx.setStorage = function (options) {
        options = options || {};
        try {
            wx.setStorageSync(options.key, options.data);
        } catch (e) {
            wa.fail(options, { errMsg: 'setStorage:fail exceed storage max size 5MB' });
            return;
        }
        wa.succeed(options, {});
    };
    wx.getStorage = function (options) {
        options = options || {};
        var text = native.localStorageGetItem(storageKey(options.key));
        if (text === null || text === undefined)
            wa.fail(options, { errMsg: 'getStorage:fail data not found' });
        else
            wa.succeed(options, { data: wx.getStorageSync(options.key) });
    };
    wx.removeStorage = function (options) {
        options = options || {};
        wx.removeStorageSync(options.key);
        wa.succeed(options, {});
    };
    wx.clearStorage = function (options) {
        wx.clearStorageSync();
        wa.succeed(options, {});
    };
    wx.getStorageInfo = function (options) {
        wa.succeed(options, wx.getStorageInfoSync());
    };

    // ---- Files ----

    // The error codes of the native file operations.
    var fileErrors = [
        '',
        'no such file or directory',
        'file not exist',
        'not a directory',
        'directory not empty',
        'illegal operation on a directory',
        'permission denied',
        'file already exists',
        'operation not permitted',
        'invalid zip file',
        'the maximum size of the file storage limit is exceeded'
    ];

    function fileError(name, code, path) {
        var text = fileErrors[code] || 'unknown error';
        return { errMsg: name + ':fail ' + text + (path === undefined ? '' : ', ' + name + ' "' + path + '"') };
    }

    function text(value) {
        return String(value === undefined || value === null ? '' : value);
    }

    // Runs one native file operation. With `sync`, the native side answers inside the call: the
    // result is returned and a failure thrown as an Error; otherwise options get the answer.
    // `makeResult` turns the native success arguments into the answer.
    function run(name, options, sync, path, start, makeResult) {
        var outcome = null;
        start({
            onSuccess: function () {
                var result = makeResult ? makeResult.apply(null, arguments) : {};
                if (sync)
                    outcome = { ok: true, result: result };
                else
                    wa.succeed(options, result);
            },
            onError: function (code) {
                var error = typeof code === 'number' ? fileError(name, code, path) : { errMsg: name + ':fail ' + text(code) };
                if (sync)
                    outcome = { ok: false, error: error };
                else
                    wa.fail(options, error);
            }
        }, !sync);
        if (!sync)
            return undefined;
        if (!outcome)
            throw new Error(name + ':fail no answer');
        if (!outcome.ok)
            throw new Error(outcome.error.errMsg);
        return outcome.result;
    }

    function isBinary(value) {
        return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
    }

    function binaryOf(value) {
        if (value instanceof ArrayBuffer)
            return value;
        return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }

    function parseList(json) {
        var list = wa.parseJson(json, []);
        return Array.isArray(list) ? list : [];
    }

    function statsOf(json, isList) {
        function makeStats(info) {
            var mode = Number(info.mode) || 0;
            return {
                mode: mode,
                size: Number(info.size) || 0,
                lastAccessedTime: Number(info.lastAccessedTime) || 0,
                lastModifiedTime: Number(info.lastModifiedTime) || 0,
                isDirectory: function () { return (mode & 0xf000) === 0x4000; },
                isFile: function () { return (mode & 0xf000) === 0x8000; }
            };
        }
        var value = wa.parseJson(json, {});
        if (!isList)
            return makeStats(value);
        // The native list alternates names (relative to the directory; "/" for itself) and stats.
        var list = Array.isArray(value) ? value : [];
        var entries = [];
        for (var i = 0; i + 1 < list.length; i += 2) {
            var name = String(list[i]);
            entries.push({ path: name === '/' ? '/' : '/' + name, stats: makeStats(list[i + 1] || {}) });
        }
        return entries;
    }

    // ---- Encodings ----

    // The encodings the file functions take, by the names games pass; undefined for none (bytes
    // read, UTF-8 written), null for a name that is not one of them.
    var encodingNames = {
        'utf8': 'utf8', 'utf-8': 'utf8', 'ascii': 'ascii', 'base64': 'base64', 'hex': 'hex', 'binary': 'latin1',
        'latin1': 'latin1', 'ucs2': 'utf16le', 'ucs-2': 'utf16le', 'utf16le': 'utf16le', 'utf-16le': 'utf16le'
    };

    function encodingOf(name) {
        if (name === undefined || name === null || name === '')
            return undefined;
        var key = String(name).toLowerCase();
        return Object.prototype.hasOwnProperty.call(encodingNames, key) ? encodingNames[key] : null;
    }

    function badEncoding(name, options, sync, encoding) {
        var error = { errMsg: name + ':fail invalid encoding: ' + text(encoding) };
        if (sync)
            throw new Error(error.errMsg);
        wa.fail(options, error);
        return undefined;
    }

    var base64Digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    var base64Values = {};
    for (var d = 0; d < 64; d++)
        base64Values[base64Digits.charAt(d)] = d;
    base64Values['-'] = 62;
    base64Values['_'] = 63;

    // A text as the bytes of `encoding`; characters that do not belong (base64's whitespace,
    // an odd hex digit) end or are skipped as Node's Buffer takes them.
    function encodeText(value, encoding) {
        var out = [];
        var i;
        switch (encoding) {
        case 'base64': {
            var bits = 0;
            var count = 0;
            for (i = 0; i < value.length; i++) {
                var digit = base64Values[value.charAt(i)];
                if (value.charAt(i) === '=')
                    break;
                if (digit === undefined)
                    continue;
                bits = (bits << 6) | digit;
                count += 6;
                if (count >= 8) {
                    count -= 8;
                    out.push((bits >> count) & 255);
                }
            }
            break;
        }
        case 'hex':
            for (i = 0; i + 1 < value.length; i += 2) {
                var byte = parseInt(value.substr(i, 2), 16);
                if (!/^[0-9a-fA-F]{2}$/.test(value.substr(i, 2)))
                    break;
                out.push(byte);
            }
            break;
        case 'utf16le':
            for (i = 0; i < value.length; i++) {
                var unit = value.charCodeAt(i);
                out.push(unit & 255, unit >> 8);
            }
            break;
        default: // ascii and latin1: the low byte of each unit
            for (i = 0; i < value.length; i++)
                out.push(value.charCodeAt(i) & 255);
        }
        return new Uint8Array(out);
    }

    // Bytes as a text of `encoding`.
    function decodeBytes(bytes, encoding) {
        var out = '';
        var i;
        switch (encoding) {
        case 'base64':
            for (i = 0; i < bytes.length; i += 3) {
                var n = (bytes[i] << 16) | ((bytes[i + 1] || 0) << 8) | (bytes[i + 2] || 0);
                out += base64Digits.charAt(n >> 18) + base64Digits.charAt((n >> 12) & 63)
                    + (i + 1 < bytes.length ? base64Digits.charAt((n >> 6) & 63) : '=')
                    + (i + 2 < bytes.length ? base64Digits.charAt(n & 63) : '=');
            }
            return out;
        case 'hex':
            for (i = 0; i < bytes.length; i++)
                out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
            return out;
        case 'utf16le':
            for (i = 0; i + 1 < bytes.length; i += 2)
                out += String.fromCharCode(bytes[i] | (bytes[i + 1] << 8));
            return out;
        case 'ascii':
            for (i = 0; i < bytes.length; i++)
                out += String.fromCharCode(bytes[i] & 127);
            return out;
        default: // latin1
            for (i = 0; i < bytes.length; i += 8192)
                out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
            return out;
        }
    }

    // The file operations by name, each (options, sync) -> result.
    var operations = {
        access: function (options, sync) {
            var path = text(options.path);
            return run('access', options, sync, path, function (callback, async) {
                native.fs.access(path, callback, async);
            });
        },
        readFile: function (options, sync) {
            var path = text(options.filePath);
            var encoding = encodingOf(options.encoding);
            if (encoding === null)
                return badEncoding('readFile', options, sync, options.encoding);
            // Texts other than UTF-8 are made here from the file's bytes.
            var native8 = encoding === 'utf8';
            return run('readFile', options, sync, path, function (callback, async) {
                native.fs.readFile(path, callback, native8 ? 0 : 1, async);
            }, function (data) {
                return { data: encoding && !native8 ? decodeBytes(new Uint8Array(data), encoding) : data };
            });
        },
        writeFile: function (options, sync) {
            var path = text(options.filePath);
            var data = options.data;
            var encoding = encodingOf(options.encoding);
            if (encoding === null)
                return badEncoding('writeFile', options, sync, options.encoding);
            return run('writeFile', options, sync, path, function (callback, async) {
                if (isBinary(data))
                    native.fs.writeFileBin(path, binaryOf(data), callback, async);
                else if (encoding && encoding !== 'utf8')
                    native.fs.writeFileBin(path, encodeText(text(data), encoding), callback, async);
                else
                    native.fs.writeFileString(path, text(data), callback, async);
            });
        },
        appendFile: function (options, sync) {
            var path = text(options.filePath);
            var data = options.data;
            var encoding = encodingOf(options.encoding);
            if (encoding === null)
                return badEncoding('appendFile', options, sync, options.encoding);
            return run('appendFile', options, sync, path, function (callback, async) {
                if (isBinary(data))
                    native.fs.appendFileBin(path, binaryOf(data), callback, async);
                else if (encoding && encoding !== 'utf8')
                    native.fs.appendFileBin(path, encodeText(text(data), encoding), callback, async);
                else
                    native.fs.appendFileString(path, text(data), callback, async);
            });
        },
        rename: function (options, sync) {
            var path = text(options.oldPath);
            return run('rename', options, sync, path, function (callback, async) {
                native.fs.renameFile(path, text(options.newPath), callback, async);
            });
        },
        copyFile: function (options, sync) {
            var path = text(options.srcPath);
            return run('copyFile', options, sync, path, function (callback, async) {
                native.fs.copyFile(path, text(options.destPath), callback, async);
            });
        },
        saveFile: function (options, sync) {
            var path = text(options.tempFilePath);
            return run('saveFile', options, sync, path, function (callback, async) {
                native.fs.saveFile(path, text(options.filePath), callback, async);
            }, function (savedPath) {
                return { savedFilePath: savedPath };
            });
        },
        stat: function (options, sync) {
            var path = text(options.path);
            return run('stat', options, sync, path, function (callback, async) {
                native.fs.statFile(path, !!options.recursive, callback, async);
            }, function (json, isList) {
                return { stats: statsOf(json, isList) };
            });
        },
        unlink: function (options, sync) {
            var path = text(options.filePath);
            return run('unlink', options, sync, path, function (callback, async) {
                native.fs.unlink(path, callback, async);
            });
        },
        mkdir: function (options, sync) {
            var path = text(options.dirPath);
            return run('mkdir', options, sync, path, function (callback, async) {
                native.fs.mkdir(path, !!options.recursive, callback, async);
            });
        },
        rmdir: function (options, sync) {
            var path = text(options.dirPath);
            return run('rmdir', options, sync, path, function (callback, async) {
                native.fs.rmdir(path, !!options.recursive, callback, async);
            });
        },
        readdir: function (options, sync) {
            var path = text(options.dirPath);
            return run('readdir', options, sync, path, function (callback, async) {
                native.fs.readDir(path, callback, async);
            }, function (json) {
                return { files: parseList(json) };
            });
        }
    };

    // The synchronous forms take positional arguments and return the result's main value.
    var syncForms = {
        accessSync: function (path) {
            operations.access({ path: path }, true);
        },
        readFileSync: function (filePath, encoding) {
            return operations.readFile({ filePath: filePath, encoding: encoding }, true).data;
        },
        writeFileSync: function (filePath, data, encoding) {
            operations.writeFile({ filePath: filePath, data: data, encoding: encoding }, true);
        },
        appendFileSync: function (filePath, data, encoding) {
            operations.appendFile({ filePath: filePath, data: data, encoding: encoding }, true);
        },
        renameSync: function (oldPath, newPath) {
            operations.rename({ oldPath: oldPath, newPath: newPath }, true);
        },
        copyFileSync: function (srcPath, destPath) {
            operations.copyFile({ srcPath: srcPath, destPath: destPath }, true);
        },
        saveFileSync: function (tempFilePath, filePath) {
            return operations.saveFile({ tempFilePath: tempFilePath, filePath: filePath }, true).savedFilePath;
        },
        statSync: function (path, recursive) {
            return operations.stat({ path: path, recursive: recursive }, true).stats;
        },
        unlinkSync: function (filePath) {
            operations.unlink({ filePath: filePath }, true);
        },
        mkdirSync: function (dirPath, recursive) {
            operations.mkdir({ dirPath: dirPath, recursive: recursive }, true);
        },
        rmdirSync: function (dirPath, recursive) {
            operations.rmdir({ dirPath: dirPath, recursive: recursive }, true);
        },
        readdirSync: function (dirPath) {
            return operations.readdir({ dirPath: dirPath }, true).files;
        }
    };

    function asyncForm(name) {
        return function (options) {
            operations[name](options || {}, false);
        };
    }

    wx.getSavedFileList = function (options) {
        native.fs.getSavedFileList({
            onSuccess: function (json) {
                wa.succeed(options, { fileList: parseList(json) });
            },
            onError: function (code) {
                wa.fail(options, fileError('getSavedFileList', code));
            }
        });
    };
    wx.removeSavedFile = function (options) {
        options = options || {};
        var path = text(options.filePath);
        native.fs.removeSavedFile(path, {
            onSuccess: function () {
                wa.succeed(options, {});
            },
            onError: function (code) {
                wa.fail(options, fileError('removeSavedFile', code, path));
            }
        });
    };
    wx.getSavedFileInfo = function (options) {
        options = options || {};
        operations.stat({
            path: options.filePath,
            success: function (result) {
                wa.succeed(options, { size: result.stats.size, createTime: result.stats.lastAccessedTime });
            },
            fail: function (error) {
                wa.fail(options, error);
            }
        }, false);
    };
    wx.getFileInfo = function (options) {
        options = options || {};
        operations.stat({
            path: options.filePath,
            success: function (result) {
                wa.succeed(options, { size: result.stats.size });
            },
            fail: function (error) {
                wa.fail(options, error);
            }
        }, false);
    };
    function unzip(options) {
        options = options || {};
        var path = text(options.zipFilePath);
        var target = text(options.targetPath);
        native.fs.unzipFile(path, target, {
            onSuccess: function () {
                wa.succeed(options, {});
            },
            onError: function (code) {
                // An archive that is missing or is no zip names the archive; every other failure
                // (a target outside the user folder, a file in its way, the quota) the target.
                wa.fail(options, fileError('unzip', code, code === 1 || code === 9 ? path : target));
            }
        });
    }

    var manager = null;
    wx.getFileSystemManager = function () {
        if (manager)
            return manager;
        manager = {};
        Object.keys(operations).forEach(function (name) {
            manager[name] = asyncForm(name);
        });
        Object.keys(syncForms).forEach(function (name) {
            manager[name] = syncForms[name];
        });
        manager.getSavedFileList = wx.getSavedFileList;
        manager.removeSavedFile = wx.removeSavedFile;
        manager.getFileInfo = wx.getFileInfo;
        manager.unzip = unzip;
        return manager;
    };

    // The file functions that wx itself offers.
    ['access', 'mkdir', 'readdir', 'readFile', 'rmdir', 'saveFile', 'stat', 'unlink', 'writeFile'].forEach(function (name) {
        wx[name] = asyncForm(name);
    });
})(this, vesko_native);
