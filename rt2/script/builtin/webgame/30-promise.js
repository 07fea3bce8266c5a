// The bundle's Promise (https://tc39.es/ecma262/#sec-promise-objects), installed when the engine is
// JavaScriptCore. Reactions run from a job queue whose flush is a 1 ms timer, so they run at the
// next timer tick of the frame loop, never inside the script call that settled the promise.
// A rejection nobody handles is remembered and reported once by tickPendingReject, which the
// runtime calls once per frame.
(function (global, native) {
    'use strict';

    if (native.jsengine !== 'jsc')
        return;

    var wg = native._webgame;

    var PENDING = 0;
    var FULFILLED = 1;
    var REJECTED = 2;

    // The job queue. Jobs queued while it is flushed run in the same flush.
    var jobs = [];
    var flushScheduled = false;

    function flushJobs() {
        try {
            while (jobs.length) {
                var batch = jobs;
                jobs = [];
                for (var i = 0; i < batch.length; i++)
                    batch[i]();
            }
        } finally {
            // Jobs catch what their handlers throw; should one fail all the same, the jobs still
            // queued run at the next tick instead of being lost.
            flushScheduled = jobs.length > 0;
            if (flushScheduled)
                native.addTimer(flushJobs, 1, false);
        }
    }

    function queueJob(job) {
        jobs.push(job);
        if (!flushScheduled) {
            flushScheduled = true;
            native.addTimer(flushJobs, 1, false);
        }
    }

    // Rejections without a handler: {promise, reason, error}, in rejection order.
    var pendingRejects = [];

    function trackRejection(promise, reason) {
        // The Error is made here so that its stack shows where the rejection happened.
        var error = reason instanceof Error ? reason : new Error(String(reason));
        pendingRejects.push({ promise: promise, reason: reason, error: error });
    }

    function untrackRejection(promise) {
        for (var i = 0; i < pendingRejects.length; i++) {
            if (pendingRejects[i].promise === promise) {
                pendingRejects.splice(i, 1);
                return;
            }
        }
    }

    wg.tickPendingReject = function () {
        if (!pendingRejects.length)
            return;
        var list = pendingRejects;
        pendingRejects = [];
        for (var i = 0; i < list.length; i++) {
            var entry = list[i];
            if (entry.promise._handled)
                continue;
            native.uncaughtPromise(entry.promise, entry.error);
            if (native.onUncaughtReject)
                native.onUncaughtReject(entry.promise, entry.reason);
        }
    };

    function isCallable(value) {
        return typeof value === 'function';
    }

    function Promise(executor) {
        if (!(this instanceof Promise))
            throw new TypeError('Promise must be called with new');
        if (!isCallable(executor))
            throw new TypeError('Promise resolver ' + String(executor) + ' is not a function');
        this._state = PENDING;
        this._value = undefined;
        this._reactions = [];
        this._handled = false;
        var resolving = makeResolvingFunctions(this);
        try {
            executor(resolving.resolve, resolving.reject);
        } catch (e) {
            resolving.reject(e);
        }
    }

    function makeResolvingFunctions(promise) {
        var done = false;
        return {
            resolve: function (value) {
                if (done)
                    return;
                done = true;
                resolvePromise(promise, value);
            },
            reject: function (reason) {
                if (done)
                    return;
                done = true;
                rejectPromise(promise, reason);
            }
        };
    }

    // https://tc39.es/ecma262/#sec-promise-resolve-functions
    function resolvePromise(promise, value) {
        if (value === promise) {
            rejectPromise(promise, new TypeError('Chaining cycle detected for promise'));
            return;
        }
        if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
            settle(promise, FULFILLED, value);
            return;
        }
        var then;
        try {
            then = value.then;
        } catch (e) {
            rejectPromise(promise, e);
            return;
        }
        if (!isCallable(then)) {
            settle(promise, FULFILLED, value);
            return;
        }
        // A thenable is followed in a job of its own, as the standard's PromiseResolveThenableJob.
        queueJob(function () {
            var resolving = makeResolvingFunctions(promise);
            try {
                then.call(value, resolving.resolve, resolving.reject);
            } catch (e) {
                resolving.reject(e);
            }
        });
    }

    function rejectPromise(promise, reason) {
        settle(promise, REJECTED, reason);
    }

    function settle(promise, state, value) {
        if (promise._state !== PENDING)
            return;
        promise._state = state;
        promise._value = value;
        var reactions = promise._reactions;
        promise._reactions = null;
        if (state === REJECTED && !promise._handled)
            trackRejection(promise, value);
        for (var i = 0; i < reactions.length; i++)
            queueReaction(promise, reactions[i]);
    }

    function queueReaction(promise, reaction) {
        queueJob(function () {
            var handler = promise._state === FULFILLED ? reaction.onFulfilled : reaction.onRejected;
            if (!isCallable(handler)) {
                if (promise._state === FULFILLED)
                    reaction.resolve(promise._value);
                else
                    reaction.reject(promise._value);
                return;
            }
            var result;
            try {
                result = handler(promise._value);
            } catch (e) {
                reaction.reject(e);
                return;
            }
            reaction.resolve(result);
        });
    }

    function newCapability(C) {
        var capability = {};
        capability.promise = new C(function (resolve, reject) {
            capability.resolve = resolve;
            capability.reject = reject;
        });
        return capability;
    }

    Promise.prototype.then = function (onFulfilled, onRejected) {
        var C = this.constructor && this.constructor[speciesSymbol] ? this.constructor[speciesSymbol] : Promise;
        if (!isCallable(C))
            C = Promise;
        var capability = newCapability(C);
        var reaction = {
            onFulfilled: onFulfilled,
            onRejected: onRejected,
            resolve: capability.resolve,
            reject: capability.reject
        };
        if (this._state === REJECTED && !this._handled)
            untrackRejection(this);
        this._handled = true;
        if (this._state === PENDING)
            this._reactions.push(reaction);
        else
            queueReaction(this, reaction);
        return capability.promise;
    };

    Promise.prototype['catch'] = function (onRejected) {
        return this.then(undefined, onRejected);
    };

    Promise.prototype['finally'] = function (onFinally) {
        if (!isCallable(onFinally))
            return this.then(onFinally, onFinally);
        var C = this.constructor || Promise;
        return this.then(
            function (value) {
                return C.resolve(onFinally()).then(function () {
                    return value;
                });
            },
            function (reason) {
                return C.resolve(onFinally()).then(function () {
                    throw reason;
                });
            });
    };

    Promise.resolve = function (value) {
        var C = isCallable(this) ? this : Promise;
        if (value instanceof Promise && value.constructor === C)
            return value;
        var capability = newCapability(C);
        capability.resolve(value);
        return capability.promise;
    };

    Promise.reject = function (reason) {
        var capability = newCapability(isCallable(this) ? this : Promise);
        capability.reject(reason);
        return capability.promise;
    };

    function toArray(iterable) {
        if (iterable === null || iterable === undefined)
            throw new TypeError(String(iterable) + ' is not iterable');
        if (Array.isArray(iterable))
            return iterable.slice();
        if (typeof Symbol === 'function' && Symbol.iterator && iterable[Symbol.iterator])
            return Array.from(iterable);
        throw new TypeError('object is not iterable');
    }

    // Shared by all, allSettled and any: calls `step` for each element once it settles and
    // resolves with `finish` when every element has reported.
    function combine(C, iterable, onElement) {
        var capability = newCapability(C);
        var items;
        try {
            items = toArray(iterable);
        } catch (e) {
            capability.reject(e);
            return capability.promise;
        }
        onElement(items, capability);
        return capability.promise;
    }

    Promise.all = function (iterable) {
        var C = isCallable(this) ? this : Promise;
        return combine(C, iterable, function (items, capability) {
            var values = new Array(items.length);
            var remaining = items.length;
            if (remaining === 0)
                capability.resolve(values);
            items.forEach(function (item, index) {
                C.resolve(item).then(function (value) {
                    values[index] = value;
                    if (--remaining === 0)
                        capability.resolve(values);
                }, capability.reject);
            });
        });
    };

    Promise.allSettled = function (iterable) {
        var C = isCallable(this) ? this : Promise;
        return combine(C, iterable, function (items, capability) {
            var results = new Array(items.length);
            var remaining = items.length;
            if (remaining === 0)
                capability.resolve(results);
            items.forEach(function (item, index) {
                function done(result) {
                    results[index] = result;
                    if (--remaining === 0)
                        capability.resolve(results);
                }
                C.resolve(item).then(function (value) {
                    done({ status: 'fulfilled', value: value });
                }, function (reason) {
                    done({ status: 'rejected', reason: reason });
                });
            });
        });
    };

    Promise.any = function (iterable) {
        var C = isCallable(this) ? this : Promise;
        return combine(C, iterable, function (items, capability) {
            var errors = new Array(items.length);
            var remaining = items.length;
            function allRejected() {
                var error = new Error('All promises were rejected');
                error.errors = errors;
                capability.reject(error);
            }
            if (remaining === 0)
                allRejected();
            items.forEach(function (item, index) {
                C.resolve(item).then(capability.resolve, function (reason) {
                    errors[index] = reason;
                    if (--remaining === 0)
                        allRejected();
                });
            });
        });
    };

    Promise.race = function (iterable) {
        var C = isCallable(this) ? this : Promise;
        return combine(C, iterable, function (items, capability) {
            items.forEach(function (item) {
                C.resolve(item).then(capability.resolve, capability.reject);
            });
        });
    };

    var speciesSymbol = typeof Symbol === 'function' && Symbol.species ? Symbol.species : '@@species';
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Promise.prototype[Symbol.toStringTag] = 'Promise';

    global.Promise = Promise;
})(this, vesko_native);
