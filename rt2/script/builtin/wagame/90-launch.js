// The module loader, sub-packages and the launch: in run mode 1 the launch starts the package's
// game.js as a module and takes vesko_native out of the game's reach.
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;

    // ---- Modules ----

    // "a/./b/../c.js" -> "a/c.js"; a leading "/" and steps above the root are dropped, so a
    // module name never leaves the game's files.
    function normalize(path) {
        var out = [];
        String(path).split('/').forEach(function (part) {
            if (part === '' || part === '.')
                return;
            if (part === '..')
                out.pop();
            else
                out.push(part);
        });
        return out.join('/');
    }

    function directoryOf(file) {
        var slash = file.lastIndexOf('/');
        return slash === -1 ? '' : file.slice(0, slash);
    }

    // The module file's text, or null when there is none.
    function readModuleText(file) {
        if (!native.fs)
            return null;
        var text = null;
        native.fs.readFile(file, {
            onSuccess: function (data) {
                text = typeof data === 'string' ? data : null;
            },
            onError: function () {}
        }, 0, false);
        return text;
    }

    function missingModule(name) {
        return new Error('module "' + name + '" is not defined');
    }

    var modules = Object.create(null);

    function loadModule(file) {
        if (Object.prototype.hasOwnProperty.call(modules, file))
            return modules[file].exports;
        var text = readModuleText(file);
        if (text === null)
            throw missingModule(file);
        var factory = native.requireSource('(function (require, module, exports) { ' + text + '\n});', 'game:///' + file);
        if (typeof factory !== 'function')
            throw new Error('module "' + file + '" failed to load');
        var module = { id: file, exports: {} };
        // Cached before it runs, so that modules that require each other see the partial exports.
        modules[file] = module;
        try {
            factory.call(module.exports, makeRequire(directoryOf(file)), module, module.exports);
        } catch (e) {
            delete modules[file];
            throw e;
        }
        return module.exports;
    }

    function makeRequire(directory) {
        return function require(name) {
            var path = String(name);
            var file = normalize(path.charAt(0) === '/' ? path : directory + '/' + path);
            if (Object.prototype.hasOwnProperty.call(modules, file) || /\.js$/.test(file))
                return loadModule(file);
            // "lib/util" names lib/util.js.
            if (readModuleText(file) !== null)
                return loadModule(file);
            return loadModule(file + '.js');
        };
    }
    wa.require = makeRequire('');

    // ---- Sub-packages ----

    wx.loadSubpackage = function (options) {
        options = options || {};
        var name = String(options.name === undefined ? '' : options.name);
        var progress = [];
        var task = {
            onProgressUpdate: function (fn) {
                if (typeof fn === 'function')
                    progress.push(fn);
            }
        };

        var config = wa.parseJson(readModuleText('game.json'), null);
        if (!config || typeof config !== 'object') {
            wa.fail(options, { errMsg: 'game.json not found' });
            return task;
        }
        var list = Array.isArray(config.subpackages) ? config.subpackages : [];
        var entry = null;
        for (var i = 0; i < list.length; i++) {
            if (list[i] && list[i].name === name && typeof list[i].root === 'string') {
                entry = list[i];
                break;
            }
        }
        if (!entry) {
            wa.fail(options, { errMsg: 'subpackage(' + name + ') not found' });
            return task;
        }

        var root = entry.root;
        var host = native.getOption('wx.packHost') || '';
        var extension = native.getOption('wx.packExt') || '.zip';
        var downloadFailed = { errMsg: 'download subpackage failed' };
        native.fs.downloadSubpack(host + root + extension, {
            onProgress: function (loaded, total) {
                loaded = Number(loaded) || 0;
                total = Number(total) || 0;
                var event = {
                    progress: total > 0 ? Math.floor(loaded * 100 / total) : 0,
                    totalBytesWritten: loaded,
                    totalBytesExpectedToWrite: total
                };
                progress.slice().forEach(function (fn) {
                    wa.call(fn, [event]);
                });
            },
            onSuccess: function (path) {
                if (!native.loadArchive(String(path))) {
                    wa.fail(options, downloadFailed);
                    return;
                }
                try {
                    wa.require(/\.js$/.test(root) ? root : normalize(root) + '/game.js');
                } catch (e) {
                    wa.fail(options, { errMsg: String(e && e.message !== undefined ? e.message : e) });
                    return;
                }
                wa.succeed(options, {});
            },
            onError: function () {
                wa.fail(options, downloadFailed);
            }
        });
        return task;
    };

    // ---- Launch ----

    function makeReadOnly(object) {
        Object.keys(object).forEach(function (key) {
            var value = object[key];
            if (typeof value !== 'function')
                return;
            Object.defineProperty(object, key, {
                get: function () {
                    return value;
                },
                set: function () {
                    console.warn('try to set readonly ' + key);
                },
                enumerable: true,
                configurable: false
            });
        });
    }

    var previousLaunch = native.launch;
    native.launch = function () {
        if (typeof previousLaunch === 'function')
            previousLaunch.apply(native, arguments);
        if (native.mode === 1)
            delete global.vesko_native;
        // Calls of the host's plugin only.
        delete wx.customPromise;
        delete wx.onCustomEvent;
        delete wx.offCustomEvent;
        makeReadOnly(wx);
        // In run mode 2 the page makes the screen's canvas, so none is made here.
        global.sharedCanvas = native.mode === 1 ? wa.getMainCanvas() : wa.mainCanvas;
        if (native.mode === 1) {
            try {
                wa.require('game.js');
            } catch (e) {
                wa.reportLater(e);
            }
        }
        native.onResume();
    };
})(this, vesko_native);
