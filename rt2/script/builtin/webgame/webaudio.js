// Web Audio over the runtime's NativeAudioGraph: AudioContext (and webkitAudioContext),
// OfflineAudioContext, AudioBuffer, the nodes and AudioParam. Part of the built-in WebGame script.
//
// Each context owns one native graph, which renders on an audio thread of its own; nodes are
// numbered in it and the script objects here only hold their numbers. What the graph reports
// (sources that ended, finished decodes) is taken once per frame from onTick. A node the game
// lets go of is released in the graph by a FinalizationRegistry, and goes once it is silent.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeAudioGraph = native.NativeAudioGraph;
    if (!NativeAudioGraph)
        return;

    // Node kinds, property keys and param indexes of the native graph.
    var KIND = { bufferSource: 1, gain: 2, stereoPanner: 3, panner: 4, biquad: 5, compressor: 6, analyser: 7, oscillator: 8, constantSource: 9 };
    var EVENT = { setValue: 0, linearRamp: 1, exponentialRamp: 2, setTarget: 3 };
    var FLT_MAX = 3.4028234663852886e38;

    function domError(name, message) {
        return wg.domException ? wg.domException(name, message) : new Error(message);
    }

    function finite(value, what) {
        var number = Number(value);
        if (!isFinite(number))
            throw new TypeError("Failed to execute '" + what + "': The provided value is non-finite.");
        return number;
    }

    function defineGetters(proto, getters) {
        Object.keys(getters).forEach(function (name) {
            Object.defineProperty(proto, name, { get: getters[name], configurable: true, enumerable: true });
        });
    }

    function defineAccessors(proto, accessors) {
        Object.keys(accessors).forEach(function (name) {
            Object.defineProperty(proto, name, {
                get: accessors[name][0],
                set: accessors[name][1],
                configurable: true,
                enumerable: true
            });
        });
    }

    var liveContexts = [];
    var releaseNodes = typeof global.FinalizationRegistry === 'function'
        ? new global.FinalizationRegistry(function (held) {
            if (held.context._graph && held.context._state !== 'closed')
                held.context._graph.releaseNode(held.id);
        })
        : null;
    var releaseBuffers = typeof global.FinalizationRegistry === 'function'
        ? new global.FinalizationRegistry(function (held) {
            held.graph.releaseBuffer(held.id);
        })
        : null;

    // ---- AudioParam ----

    function AudioParam() {
        throw new TypeError('Illegal constructor');
    }

    function makeParam(node, index, defaultValue, minValue, maxValue, automationRate) {
        var param = Object.create(AudioParam.prototype);
        param._node = node;
        param._nodeId = node ? node._id : 0;
        param._index = index;
        param._context = node._context;
        param._default = defaultValue;
        param._min = minValue;
        param._max = maxValue;
        param._rate = automationRate || 'a-rate';
        return param;
    }

    function schedule(param, type, time, value, timeConstant, what) {
        time = finite(time, what);
        if (time < 0)
            throw new RangeError("Failed to execute '" + what + "' on 'AudioParam': The start time provided (" + time + ') is less than the minimum bound (0).');
        value = finite(value, what);
        var graph = param._context._graph;
        if (graph)
            graph.scheduleParam(param._nodeId, param._index, type, time, value, timeConstant || 0);
        return param;
    }

    AudioParam.prototype = {
        constructor: AudioParam,
        setValueAtTime: function (value, time) {
            return schedule(this, EVENT.setValue, time, value, 0, 'setValueAtTime');
        },
        linearRampToValueAtTime: function (value, time) {
            return schedule(this, EVENT.linearRamp, time, value, 0, 'linearRampToValueAtTime');
        },
        exponentialRampToValueAtTime: function (value, time) {
            if (Number(value) === 0)
                throw new RangeError("Failed to execute 'exponentialRampToValueAtTime' on 'AudioParam': The float target value provided (0) should not be in the range (-1.40130e-45, 1.40130e-45).");
            return schedule(this, EVENT.exponentialRamp, time, value, 0, 'exponentialRampToValueAtTime');
        },
        setTargetAtTime: function (target, time, timeConstant) {
            timeConstant = finite(timeConstant, 'setTargetAtTime');
            if (timeConstant < 0)
                throw new RangeError("Failed to execute 'setTargetAtTime' on 'AudioParam': Time constant must be non-negative.");
            return schedule(this, EVENT.setTarget, time, target, timeConstant, 'setTargetAtTime');
        },
        setValueCurveAtTime: function (values, time, duration) {
            time = finite(time, 'setValueCurveAtTime');
            duration = finite(duration, 'setValueCurveAtTime');
            if (!values || values.length < 2)
                throw domError('InvalidStateError', "Failed to execute 'setValueCurveAtTime' on 'AudioParam': The curve length provided (" + (values ? values.length : 0) + ') is less than the minimum bound (2).');
            if (duration <= 0)
                throw new RangeError("Failed to execute 'setValueCurveAtTime' on 'AudioParam': The duration provided (" + duration + ') is less than or equal to the minimum bound (0).');
            // The curve is linear between its points: one value, then a ramp to each point.
            schedule(this, EVENT.setValue, time, values[0], 0, 'setValueCurveAtTime');
            for (var i = 1; i < values.length; i++)
                schedule(this, EVENT.linearRamp, time + duration * i / (values.length - 1), values[i], 0, 'setValueCurveAtTime');
            return this;
        },
        cancelScheduledValues: function (time) {
            time = finite(time, 'cancelScheduledValues');
            if (time < 0)
                throw new RangeError("Failed to execute 'cancelScheduledValues' on 'AudioParam': The cancel time provided (" + time + ') is less than the minimum bound (0).');
            if (this._context._graph)
                this._context._graph.cancelParam(this._nodeId, this._index, time, false);
            return this;
        },
        cancelAndHoldAtTime: function (time) {
            time = finite(time, 'cancelAndHoldAtTime');
            if (time < 0)
                throw new RangeError("Failed to execute 'cancelAndHoldAtTime' on 'AudioParam': The cancel time provided (" + time + ') is less than the minimum bound (0).');
            if (this._context._graph)
                this._context._graph.cancelParam(this._nodeId, this._index, time, true);
            return this;
        }
    };
    defineAccessors(AudioParam.prototype, {
        value: [function () {
            var graph = this._context._graph;
            return graph ? graph.paramValue(this._nodeId, this._index) : this._default;
        }, function (value) {
            value = finite(value, 'value');
            var graph = this._context._graph;
            if (graph)
                graph.setParamValue(this._nodeId, this._index, value);
        }],
        automationRate: [function () { return this._rate; }, function (rate) {
            if (rate === 'a-rate' || rate === 'k-rate')
                this._rate = rate;
        }]
    });
    defineGetters(AudioParam.prototype, {
        defaultValue: function () { return this._default; },
        minValue: function () { return this._min; },
        maxValue: function () { return this._max; }
    });

    // ---- AudioBuffer ----

    function AudioBuffer(options) {
        if (!options || typeof options !== 'object')
            throw new TypeError("Failed to construct 'AudioBuffer': 1 argument required, but only 0 present.");
        var channels = options.numberOfChannels === undefined ? 1 : options.numberOfChannels >>> 0;
        var length = options.length >>> 0;
        var rate = Number(options.sampleRate);
        if (channels < 1 || channels > 32)
            throw domError('NotSupportedError', "Failed to construct 'AudioBuffer': The number of channels provided (" + channels + ') is outside the range [1, 32].');
        if (length < 1)
            throw domError('NotSupportedError', "Failed to construct 'AudioBuffer': The number of frames provided (" + length + ') is less than or equal to the minimum bound (0).');
        if (!(rate >= 3000 && rate <= 768000))
            throw domError('NotSupportedError', "Failed to construct 'AudioBuffer': The sample rate provided (" + rate + ') is outside the range [3000, 768000].');
        this._rate = rate;
        this._length = length;
        this._channels = [];
        for (var c = 0; c < channels; c++)
            this._channels.push(new Float32Array(length));
        this._version = 0;
        this._native = null; // {graph, id, version}
    }

    function bufferFromChannels(rate, channels) {
        var buffer = Object.create(AudioBuffer.prototype);
        buffer._rate = rate;
        buffer._length = channels.length ? channels[0].length : 0;
        buffer._channels = channels;
        buffer._version = 0;
        buffer._native = null;
        return buffer;
    }

    // The buffer's samples in `graph`: copied there the first time, and again after a script
    // could have changed them.
    function nativeBufferId(buffer, graph) {
        var cached = buffer._native;
        if (cached && cached.graph === graph && cached.version === buffer._version)
            return cached.id;
        var args = [buffer._rate].concat(buffer._channels);
        var id = graph.createBuffer.apply(graph, args);
        buffer._native = { graph: graph, id: id, version: buffer._version };
        if (releaseBuffers)
            releaseBuffers.register(buffer._native, { graph: graph, id: id });
        return id;
    }

    AudioBuffer.prototype = {
        constructor: AudioBuffer,
        getChannelData: function (channel) {
            channel = channel >>> 0;
            if (channel >= this._channels.length)
                throw domError('IndexSizeError', "Failed to execute 'getChannelData' on 'AudioBuffer': channel index (" + channel + ') exceeds number of channels (' + this._channels.length + ')');
            this._version++;
            return this._channels[channel];
        },
        copyFromChannel: function (destination, channel, start) {
            if (!(destination instanceof Float32Array))
                throw new TypeError("Failed to execute 'copyFromChannel' on 'AudioBuffer': parameter 1 is not of type 'Float32Array'.");
            channel = channel >>> 0;
            start = start === undefined ? 0 : start >>> 0;
            if (channel >= this._channels.length)
                throw domError('IndexSizeError', "Failed to execute 'copyFromChannel' on 'AudioBuffer': The channel number provided (" + channel + ') is outside the range [0, ' + (this._channels.length - 1) + '].');
            var from = this._channels[channel];
            var count = Math.max(0, Math.min(destination.length, this._length - start));
            destination.set(from.subarray(start, start + count));
        },
        copyToChannel: function (source, channel, start) {
            if (!(source instanceof Float32Array))
                throw new TypeError("Failed to execute 'copyToChannel' on 'AudioBuffer': parameter 1 is not of type 'Float32Array'.");
            channel = channel >>> 0;
            start = start === undefined ? 0 : start >>> 0;
            if (channel >= this._channels.length)
                throw domError('IndexSizeError', "Failed to execute 'copyToChannel' on 'AudioBuffer': The channel number provided (" + channel + ') is outside the range [0, ' + (this._channels.length - 1) + '].');
            var count = Math.max(0, Math.min(source.length, this._length - start));
            this._channels[channel].set(source.subarray(0, count), start);
            this._version++;
        }
    };
    defineGetters(AudioBuffer.prototype, {
        sampleRate: function () { return this._rate; },
        length: function () { return this._length; },
        duration: function () { return this._length / this._rate; },
        numberOfChannels: function () { return this._channels.length; }
    });

    // ---- AudioNode ----

    function AudioNode() {
        throw new TypeError('Illegal constructor');
    }

    function initNode(node, context, kind, inputs, outputs, channelCount, countMode) {
        if (!(context instanceof BaseAudioContext))
            throw new TypeError("Failed to construct '" + node.constructor.name + "': parameter 1 is not of type 'BaseAudioContext'.");
        node._context = context;
        node._inputs = inputs;
        node._outputs = outputs;
        node._channelCount = channelCount || 2;
        node._channelCountMode = countMode || 'max';
        node._channelInterpretation = 'speakers';
        node._id = 0;
        if (kind && context._graph) {
            node._id = context._graph.createNode(kind);
            if (releaseNodes && node._id)
                releaseNodes.register(node, { context: context, id: node._id });
        }
    }

    function applyOptions(node, options, names) {
        if (!options || typeof options !== 'object')
            return;
        names.forEach(function (name) {
            if (options[name] === undefined)
                return;
            if (node[name] instanceof AudioParam)
                node[name].value = options[name];
            else
                node[name] = options[name];
        });
        ['channelCount', 'channelCountMode', 'channelInterpretation'].forEach(function (name) {
            if (options[name] !== undefined)
                node[name] = options[name];
        });
    }

    AudioNode.prototype = {
        constructor: AudioNode,
        connect: function (destination, output, input) {
            var graph = this._context._graph;
            if (destination instanceof AudioParam) {
                if (destination._context !== this._context)
                    throw domError('InvalidAccessError', "Failed to execute 'connect' on 'AudioNode': cannot connect to an AudioParam belonging to a different audio context.");
                if (graph && this._id)
                    graph.connect(this._id, destination._nodeId, destination._index);
                return undefined;
            }
            if (!(destination instanceof AudioNode))
                throw new TypeError("Failed to execute 'connect' on 'AudioNode': Overload resolution failed.");
            if (destination._context !== this._context)
                throw domError('InvalidAccessError', "Failed to execute 'connect' on 'AudioNode': cannot connect to an AudioNode belonging to a different audio context.");
            if ((output >>> 0) >= this._outputs)
                throw domError('IndexSizeError', "Failed to execute 'connect' on 'AudioNode': output index (" + (output >>> 0) + ') exceeds number of outputs (' + this._outputs + ').');
            if ((input >>> 0) >= destination._inputs)
                throw domError('IndexSizeError', "Failed to execute 'connect' on 'AudioNode': input index (" + (input >>> 0) + ') exceeds number of inputs (' + destination._inputs + ').');
            if (graph && this._id && destination._id)
                graph.connect(this._id, destination._id);
            return destination;
        },
        disconnect: function (destination) {
            var graph = this._context._graph;
            if (!graph || !this._id)
                return;
            if (destination === undefined || typeof destination === 'number') {
                graph.disconnect(this._id, 0);
                return;
            }
            var done = destination instanceof AudioParam
                ? graph.disconnect(this._id, destination._nodeId, destination._index)
                : destination instanceof AudioNode && graph.disconnect(this._id, destination._id, -1);
            if (!done)
                throw domError('InvalidAccessError', "Failed to execute 'disconnect' on 'AudioNode': the given destination is not connected.");
        }
    };
    defineGetters(AudioNode.prototype, {
        context: function () { return this._context; },
        numberOfInputs: function () { return this._inputs; },
        numberOfOutputs: function () { return this._outputs; }
    });
    defineAccessors(AudioNode.prototype, {
        channelCount: [function () { return this._channelCount; }, function (count) {
            count = count >>> 0;
            if (count < 1 || count > 32)
                throw domError('NotSupportedError', "Failed to set the 'channelCount' property on 'AudioNode': The channel count provided (" + count + ') is outside the range [1, 32].');
            this._channelCount = count;
        }],
        channelCountMode: [function () { return this._channelCountMode; }, function (mode) {
            if (mode === 'max' || mode === 'clamped-max' || mode === 'explicit')
                this._channelCountMode = mode;
        }],
        channelInterpretation: [function () { return this._channelInterpretation; }, function (value) {
            if (value === 'speakers' || value === 'discrete')
                this._channelInterpretation = value;
        }]
    });
    wg.addEventMethods(AudioNode.prototype);

    function subclass(Constructor, Parent, methods) {
        Constructor.prototype = Object.create(Parent.prototype);
        Constructor.prototype.constructor = Constructor;
        if (methods) {
            Object.keys(methods).forEach(function (name) {
                Constructor.prototype[name] = methods[name];
            });
        }
        Object.setPrototypeOf(Constructor, Parent);
    }

    function AudioDestinationNode() {
        throw new TypeError('Illegal constructor');
    }
    subclass(AudioDestinationNode, AudioNode);
    defineGetters(AudioDestinationNode.prototype, {
        maxChannelCount: function () { return 2; }
    });

    // ---- Scheduled sources ----

    function AudioScheduledSourceNode() {
        throw new TypeError('Illegal constructor');
    }
    subclass(AudioScheduledSourceNode, AudioNode, {
        stop: function (when) {
            when = when === undefined ? 0 : finite(when, 'stop');
            if (when < 0)
                throw new RangeError("Failed to execute 'stop' on 'AudioScheduledSourceNode': The stop time provided (" + when + ') is less than the minimum bound (0).');
            if (!this._started)
                throw domError('InvalidStateError', "Failed to execute 'stop' on 'AudioScheduledSourceNode': cannot call stop without calling start first.");
            var graph = this._context._graph;
            if (graph)
                graph.stop(this._id, when);
        }
    });

    function startSource(node, when, offset, duration, what) {
        when = when === undefined ? 0 : finite(when, what);
        if (when < 0)
            throw new RangeError("Failed to execute 'start' on '" + what + "': The start time provided (" + when + ') is less than the minimum bound (0).');
        if (node._started)
            throw domError('InvalidStateError', "Failed to execute 'start' on '" + what + "': cannot call start more than once.");
        node._started = true;
        var context = node._context;
        var graph = context._graph;
        if (!graph || !node._id)
            return;
        // Kept (with its handlers) until it ends, as a browser keeps a playing source.
        context._playing[node._id] = node;
        graph.start(node._id, when, offset, duration);
    }

    function AudioBufferSourceNode(context, options) {
        initNode(this, context, KIND.bufferSource, 0, 1);
        this._buffer = null;
        this._started = false;
        this._loop = false;
        this._loopStart = 0;
        this._loopEnd = 0;
        this._playbackRate = makeParam(this, 0, 1, -FLT_MAX, FLT_MAX, 'k-rate');
        this._detune = makeParam(this, 1, 0, -FLT_MAX, FLT_MAX, 'k-rate');
        applyOptions(this, options, ['buffer', 'loop', 'loopStart', 'loopEnd', 'playbackRate', 'detune']);
    }
    subclass(AudioBufferSourceNode, AudioScheduledSourceNode, {
        start: function (when, offset, duration) {
            if (offset !== undefined && finite(offset, 'start') < 0)
                throw new RangeError("Failed to execute 'start' on 'AudioBufferSourceNode': The offset provided (" + offset + ') is less than the minimum bound (0).');
            if (duration !== undefined && finite(duration, 'start') < 0)
                throw new RangeError("Failed to execute 'start' on 'AudioBufferSourceNode': The duration provided (" + duration + ') is less than the minimum bound (0).');
            startSource(this, when, offset === undefined ? 0 : Number(offset), duration === undefined ? -1 : Number(duration), 'AudioBufferSourceNode');
        }
    });
    defineGetters(AudioBufferSourceNode.prototype, {
        playbackRate: function () { return this._playbackRate; },
        detune: function () { return this._detune; }
    });
    defineAccessors(AudioBufferSourceNode.prototype, {
        buffer: [function () { return this._buffer; }, function (buffer) {
            if (buffer !== null && !(buffer instanceof AudioBuffer))
                throw new TypeError("Failed to set the 'buffer' property on 'AudioBufferSourceNode': The provided value is not of type 'AudioBuffer'.");
            if (buffer && this._buffer)
                throw domError('InvalidStateError', "Failed to set the 'buffer' property on 'AudioBufferSourceNode': Cannot set buffer to non-null after it has been already been set to a non-null buffer.");
            this._buffer = buffer;
            var graph = this._context._graph;
            if (graph && this._id)
                graph.setBuffer(this._id, buffer ? nativeBufferId(buffer, graph) : 0);
        }],
        loop: [function () { return this._loop; }, function (value) {
            this._loop = !!value;
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 1, this._loop ? 1 : 0);
        }],
        loopStart: [function () { return this._loopStart; }, function (value) {
            this._loopStart = finite(value, 'loopStart');
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 2, this._loopStart);
        }],
        loopEnd: [function () { return this._loopEnd; }, function (value) {
            this._loopEnd = finite(value, 'loopEnd');
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 3, this._loopEnd);
        }]
    });

    var oscillatorTypes = ['sine', 'square', 'sawtooth', 'triangle'];
    function OscillatorNode(context, options) {
        initNode(this, context, KIND.oscillator, 0, 1);
        this._started = false;
        this._type = 'sine';
        this._frequency = makeParam(this, 0, 440, -context.sampleRate / 2, context.sampleRate / 2);
        this._detune = makeParam(this, 1, 0, -153600, 153600);
        applyOptions(this, options, ['type', 'frequency', 'detune']);
    }
    subclass(OscillatorNode, AudioScheduledSourceNode, {
        start: function (when) {
            startSource(this, when, 0, -1, 'OscillatorNode');
        },
        setPeriodicWave: function () {
            throw domError('NotSupportedError', "Failed to execute 'setPeriodicWave' on 'OscillatorNode': periodic waves are not supported.");
        }
    });
    defineGetters(OscillatorNode.prototype, {
        frequency: function () { return this._frequency; },
        detune: function () { return this._detune; }
    });
    defineAccessors(OscillatorNode.prototype, {
        type: [function () { return this._type; }, function (type) {
            var index = oscillatorTypes.indexOf(type);
            if (type === 'custom')
                throw domError('InvalidStateError', "Failed to set the 'type' property on 'OscillatorNode': 'type' cannot be set directly to 'custom'.  Use setPeriodicWave() to create a custom Oscillator type.");
            if (index === -1)
                return;
            this._type = type;
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 1, index);
        }]
    });

    function ConstantSourceNode(context, options) {
        initNode(this, context, KIND.constantSource, 0, 1);
        this._started = false;
        this._offset = makeParam(this, 0, 1, -FLT_MAX, FLT_MAX);
        applyOptions(this, options, ['offset']);
    }
    subclass(ConstantSourceNode, AudioScheduledSourceNode, {
        start: function (when) {
            startSource(this, when, 0, -1, 'ConstantSourceNode');
        }
    });
    defineGetters(ConstantSourceNode.prototype, {
        offset: function () { return this._offset; }
    });

    // ---- Effects ----

    function GainNode(context, options) {
        initNode(this, context, KIND.gain, 1, 1);
        this._gain = makeParam(this, 0, 1, -FLT_MAX, FLT_MAX);
        applyOptions(this, options, ['gain']);
    }
    subclass(GainNode, AudioNode);
    defineGetters(GainNode.prototype, { gain: function () { return this._gain; } });

    function StereoPannerNode(context, options) {
        initNode(this, context, KIND.stereoPanner, 1, 1, 2, 'clamped-max');
        this._pan = makeParam(this, 0, 0, -1, 1);
        applyOptions(this, options, ['pan']);
    }
    subclass(StereoPannerNode, AudioNode);
    defineGetters(StereoPannerNode.prototype, { pan: function () { return this._pan; } });

    // Panner properties: native key, check.
    var pannerProperties = {
        refDistance: [3, function (v) { if (v < 0) throw new RangeError("Failed to set the 'refDistance' property on 'PannerNode': The refDistance provided (" + v + ') is less than the minimum bound (0).'); }],
        maxDistance: [4, function (v) { if (v <= 0) throw new RangeError("Failed to set the 'maxDistance' property on 'PannerNode': The maxDistance provided (" + v + ') is less than or equal to the minimum bound (0).'); }],
        rolloffFactor: [5, function (v) { if (v < 0) throw new RangeError("Failed to set the 'rolloffFactor' property on 'PannerNode': The rolloffFactor provided (" + v + ') is less than the minimum bound (0).'); }],
        coneInnerAngle: [6, null],
        coneOuterAngle: [7, null],
        coneOuterGain: [8, function (v) { if (v < 0 || v > 1) throw domError('InvalidStateError', "Failed to set the 'coneOuterGain' property on 'PannerNode': The coneOuterGain provided (" + v + ') is outside the range [0, 1].'); }]
    };
    var distanceModels = ['linear', 'inverse', 'exponential'];

    function PannerNode(context, options) {
        initNode(this, context, KIND.panner, 1, 1, 2, 'clamped-max');
        this._panningModel = 'equalpower';
        this._distanceModel = 'inverse';
        this._values = { refDistance: 1, maxDistance: 10000, rolloffFactor: 1, coneInnerAngle: 360, coneOuterAngle: 360, coneOuterGain: 0 };
        var names = ['positionX', 'positionY', 'positionZ', 'orientationX', 'orientationY', 'orientationZ'];
        var defaults = [0, 0, 0, 1, 0, 0];
        for (var i = 0; i < names.length; i++)
            this['_' + names[i]] = makeParam(this, i, defaults[i], -FLT_MAX, FLT_MAX);
        applyOptions(this, options, ['panningModel', 'distanceModel', 'refDistance', 'maxDistance', 'rolloffFactor',
            'coneInnerAngle', 'coneOuterAngle', 'coneOuterGain'].concat(names));
    }
    subclass(PannerNode, AudioNode, {
        setPosition: function (x, y, z) {
            this._positionX.value = x;
            this._positionY.value = y;
            this._positionZ.value = z;
        },
        setOrientation: function (x, y, z) {
            this._orientationX.value = x;
            this._orientationY.value = y;
            this._orientationZ.value = z;
        },
        setVelocity: function () {}
    });
    ['positionX', 'positionY', 'positionZ', 'orientationX', 'orientationY', 'orientationZ'].forEach(function (name) {
        defineGetters(PannerNode.prototype, (function () {
            var getters = {};
            getters[name] = function () { return this['_' + name]; };
            return getters;
        })());
    });
    Object.keys(pannerProperties).forEach(function (name) {
        var key = pannerProperties[name][0];
        var check = pannerProperties[name][1];
        var accessors = {};
        accessors[name] = [function () { return this._values[name]; }, function (value) {
            value = finite(value, name);
            if (check)
                check(value);
            this._values[name] = value;
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, key, value);
        }];
        defineAccessors(PannerNode.prototype, accessors);
    });
    defineAccessors(PannerNode.prototype, {
        panningModel: [function () { return this._panningModel; }, function (model) {
            // AD-HOC: 'HRTF' is accepted and pans with equal power.
            if (model === 'equalpower' || model === 'HRTF')
                this._panningModel = model;
        }],
        distanceModel: [function () { return this._distanceModel; }, function (model) {
            var index = distanceModels.indexOf(model);
            if (index === -1)
                return;
            this._distanceModel = model;
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 2, index);
        }]
    });

    function AudioListener() {
        throw new TypeError('Illegal constructor');
    }
    AudioListener.prototype = {
        constructor: AudioListener,
        setPosition: function (x, y, z) {
            this.positionX.value = x;
            this.positionY.value = y;
            this.positionZ.value = z;
        },
        setOrientation: function (x, y, z, upX, upY, upZ) {
            this.forwardX.value = x;
            this.forwardY.value = y;
            this.forwardZ.value = z;
            this.upX.value = upX;
            this.upY.value = upY;
            this.upZ.value = upZ;
        }
    };

    function makeListener(context) {
        var listener = Object.create(AudioListener.prototype);
        var owner = { _context: context, _id: 0 };
        var names = ['positionX', 'positionY', 'positionZ', 'forwardX', 'forwardY', 'forwardZ', 'upX', 'upY', 'upZ'];
        var defaults = [0, 0, 0, 0, 0, -1, 0, 1, 0];
        names.forEach(function (name, i) {
            Object.defineProperty(listener, name, { value: makeParam(owner, i, defaults[i], -FLT_MAX, FLT_MAX), enumerable: true });
        });
        return listener;
    }

    var filterTypes = ['lowpass', 'highpass', 'bandpass', 'lowshelf', 'highshelf', 'peaking', 'notch', 'allpass'];
    function BiquadFilterNode(context, options) {
        initNode(this, context, KIND.biquad, 1, 1);
        this._type = 'lowpass';
        var nyquist = context.sampleRate / 2;
        this._frequency = makeParam(this, 0, 350, 0, nyquist);
        this._detune = makeParam(this, 1, 0, -153600, 153600);
        this._Q = makeParam(this, 2, 1, -FLT_MAX, FLT_MAX);
        this._gainParam = makeParam(this, 3, 0, -FLT_MAX, 1541);
        applyOptions(this, options, ['type', 'frequency', 'detune', 'Q', 'gain']);
    }
    subclass(BiquadFilterNode, AudioNode, {
        getFrequencyResponse: function (frequencies, magnitudes, phases) {
            if (!(frequencies instanceof Float32Array) || !(magnitudes instanceof Float32Array) || !(phases instanceof Float32Array))
                throw new TypeError("Failed to execute 'getFrequencyResponse' on 'BiquadFilterNode': parameters must be of type 'Float32Array'.");
            if (magnitudes.length < frequencies.length || phases.length < frequencies.length)
                throw domError('InvalidAccessError', "Failed to execute 'getFrequencyResponse' on 'BiquadFilterNode': the arrays must be as long as the frequency array.");
            if (this._context._graph)
                this._context._graph.frequencyResponse(this._id, frequencies, magnitudes, phases);
        }
    });
    defineGetters(BiquadFilterNode.prototype, {
        frequency: function () { return this._frequency; },
        detune: function () { return this._detune; },
        Q: function () { return this._Q; },
        gain: function () { return this._gainParam; }
    });
    defineAccessors(BiquadFilterNode.prototype, {
        type: [function () { return this._type; }, function (type) {
            var index = filterTypes.indexOf(type);
            if (index === -1)
                return;
            this._type = type;
            if (this._context._graph)
                this._context._graph.setNodeProperty(this._id, 1, index);
        }]
    });

    function DynamicsCompressorNode(context, options) {
        initNode(this, context, KIND.compressor, 1, 1, 2, 'clamped-max');
        this._threshold = makeParam(this, 0, -24, -100, 0, 'k-rate');
        this._knee = makeParam(this, 1, 30, 0, 40, 'k-rate');
        this._ratio = makeParam(this, 2, 12, 1, 20, 'k-rate');
        this._attack = makeParam(this, 3, 0.003, 0, 1, 'k-rate');
        this._release = makeParam(this, 4, 0.25, 0, 1, 'k-rate');
        applyOptions(this, options, ['threshold', 'knee', 'ratio', 'attack', 'release']);
    }
    subclass(DynamicsCompressorNode, AudioNode);
    defineGetters(DynamicsCompressorNode.prototype, {
        threshold: function () { return this._threshold; },
        knee: function () { return this._knee; },
        ratio: function () { return this._ratio; },
        attack: function () { return this._attack; },
        release: function () { return this._release; },
        reduction: function () {
            return this._context._graph ? Math.fround(this._context._graph.nodeProperty(this._id, 1)) : 0;
        }
    });

    function AnalyserNode(context, options) {
        initNode(this, context, KIND.analyser, 1, 1, 2, 'max');
        this._fftSize = 2048;
        this._minDecibels = -100;
        this._maxDecibels = -30;
        this._smoothing = 0.8;
        applyOptions(this, options, ['fftSize', 'maxDecibels', 'minDecibels', 'smoothingTimeConstant']);
    }
    function analyserRead(kind, Type, what) {
        return function (array) {
            if (!(array instanceof Type))
                throw new TypeError("Failed to execute '" + what + "' on 'AnalyserNode': parameter 1 is not of type '" + Type.name + "'.");
            if (this._context._graph)
                this._context._graph.analyserData(this._id, kind, array);
        };
    }
    subclass(AnalyserNode, AudioNode, {
        getFloatFrequencyData: analyserRead(0, Float32Array, 'getFloatFrequencyData'),
        getByteFrequencyData: analyserRead(1, Uint8Array, 'getByteFrequencyData'),
        getFloatTimeDomainData: analyserRead(2, Float32Array, 'getFloatTimeDomainData'),
        getByteTimeDomainData: analyserRead(3, Uint8Array, 'getByteTimeDomainData')
    });
    function setAnalyser(node, key, field, value) {
        node[field] = value;
        if (node._context._graph)
            node._context._graph.setNodeProperty(node._id, key, value);
    }
    defineGetters(AnalyserNode.prototype, {
        frequencyBinCount: function () { return this._fftSize / 2; }
    });
    defineAccessors(AnalyserNode.prototype, {
        fftSize: [function () { return this._fftSize; }, function (size) {
            size = size >>> 0;
            if (size < 32 || size > 32768 || (size & (size - 1)) !== 0)
                throw domError('IndexSizeError', "Failed to set the 'fftSize' property on 'AnalyserNode': The value provided (" + size + ') is not a power of two in the range [32, 32768].');
            setAnalyser(this, 1, '_fftSize', size);
        }],
        minDecibels: [function () { return this._minDecibels; }, function (value) {
            value = finite(value, 'minDecibels');
            if (value >= this._maxDecibels)
                throw domError('IndexSizeError', "Failed to set the 'minDecibels' property on 'AnalyserNode': The minDecibels provided (" + value + ') is greater than or equal to the maximum bound (' + this._maxDecibels + ').');
            setAnalyser(this, 2, '_minDecibels', value);
        }],
        maxDecibels: [function () { return this._maxDecibels; }, function (value) {
            value = finite(value, 'maxDecibels');
            if (value <= this._minDecibels)
                throw domError('IndexSizeError', "Failed to set the 'maxDecibels' property on 'AnalyserNode': The maxDecibels provided (" + value + ') is less than or equal to the minimum bound (' + this._minDecibels + ').');
            setAnalyser(this, 3, '_maxDecibels', value);
        }],
        smoothingTimeConstant: [function () { return this._smoothing; }, function (value) {
            value = finite(value, 'smoothingTimeConstant');
            if (value < 0 || value > 1)
                throw domError('IndexSizeError', "Failed to set the 'smoothingTimeConstant' property on 'AnalyserNode': The smoothing value provided (" + value + ') is outside the range [0, 1].');
            setAnalyser(this, 4, '_smoothing', value);
        }]
    });

    // AD-HOC: an element's sound is not routed through the graph; the node connects like any
    // other and the element plays on its own.
    // An <audio> element's sound through the graph: from here on the element is heard only
    // through this node (its own output falls silent, as in a browser). Its file is decoded
    // into a buffer that plays, from a buffer source inside this node, wherever the element
    // plays: started at its position, stopped by its pause or end, at its rate, loop and volume.
    function MediaElementAudioSourceNode(context, options) {
        initNode(this, context, KIND.gain, 0, 1);
        var element = options && options.mediaElement || null;
        this._mediaElement = element;
        this._level = makeParam(this, 0, 1, -FLT_MAX, FLT_MAX);
        if (element && typeof element.addEventListener === 'function' && element._native)
            routeElement(this, element);
    }
    subclass(MediaElementAudioSourceNode, AudioNode);

    function routeElement(node, element) {
        var context = node._context;
        var graph = context._graph;
        var buffer = null;
        var source = null;
        var loadedUrl = null;
        element._routedTo = node;
        if (typeof element._updateRouting === 'function')
            element._updateRouting();
        function stop() {
            if (!source)
                return;
            try {
                source.stop();
            } catch (e) {
                // Never started.
            }
            source.disconnect();
            source = null;
        }
        function level() {
            node._level.value = element.muted ? 0 : element.volume;
        }
        function start() {
            stop();
            level();
            if (!buffer || element.paused || !graph)
                return;
            source = new AudioBufferSourceNode(context);
            source.buffer = buffer;
            source.loop = !!element.loop;
            source.playbackRate.value = element.playbackRate || 0;
            graph.connect(source._id, node._id);
            var offset = Math.max(0, Math.min(element.currentTime || 0, buffer.duration));
            source.start(0, offset);
        }
        function load() {
            var url = element.src;
            if (!url || url === loadedUrl)
                return;
            loadedUrl = url;
            buffer = null;
            stop();
            global.fetch(url).then(function (response) {
                return response.arrayBuffer();
            }).then(function (bytes) {
                return context.decodeAudioData(bytes);
            }).then(function (decoded) {
                if (loadedUrl !== url)
                    return;
                buffer = decoded;
                start();
            }, function (error) {
                wg.logError('createMediaElementSource: ' + url + ' could not be decoded: ' + error);
            });
        }
        ['playing', 'seeked', 'ratechange'].forEach(function (type) {
            element.addEventListener(type, start);
        });
        ['pause', 'ended', 'emptied'].forEach(function (type) {
            element.addEventListener(type, stop);
        });
        element.addEventListener('loadstart', load);
        element.addEventListener('volumechange', level);
        load();
    }
    defineGetters(MediaElementAudioSourceNode.prototype, {
        mediaElement: function () { return this._mediaElement; }
    });


    // ---- Nodes that call script ----

    // AudioProcessingEvent: a script processor's buffer for the page's handler.
    function AudioProcessingEvent(type, init) {
        if (arguments.length < 2)
            throw new TypeError("Failed to construct 'AudioProcessingEvent': 2 arguments required, but only " + arguments.length + ' present.');
        global.Event.call(this, type, init);
        this.playbackTime = Number(init.playbackTime) || 0;
        this.inputBuffer = init.inputBuffer;
        this.outputBuffer = init.outputBuffer;
    }
    AudioProcessingEvent.prototype = Object.create(global.Event.prototype);
    AudioProcessingEvent.prototype.constructor = AudioProcessingEvent;

    // https://webaudio.github.io/web-audio-api/#ScriptProcessorNode: the graph gathers the
    // input into buffers; each full one comes to "audioprocess" here (from onTick, or between the
    // blocks of an offline render), and what the handler writes is heard one buffer later.
    function ScriptProcessorNode() {
        throw new TypeError('Illegal constructor');
    }
    subclass(ScriptProcessorNode, AudioNode);

    function makeScriptProcessor(context, bufferSize, inputs, outputs) {
        var what = "Failed to execute 'createScriptProcessor' on 'BaseAudioContext': ";
        // 0 (or nothing) takes the size Chromium takes: 2048 for a device, 256 offline.
        bufferSize = bufferSize === undefined ? 0 : bufferSize >>> 0;
        if (bufferSize === 0)
            bufferSize = context instanceof OfflineAudioContext ? 256 : 2048;
        inputs = inputs === undefined ? 2 : inputs >>> 0;
        outputs = outputs === undefined ? 2 : outputs >>> 0;
        if (bufferSize < 256 || bufferSize > 16384 || (bufferSize & (bufferSize - 1)) !== 0)
            throw domError('IndexSizeError', what + 'buffer size (' + bufferSize + ') must be 0 or a power of two between 256 and 16384.');
        if (inputs === 0 && outputs === 0)
            throw domError('IndexSizeError', what + 'number of input channels and output channels cannot both be zero.');
        if (inputs > 32)
            throw domError('IndexSizeError', what + 'number of input channels (' + inputs + ') exceeds maximum (32).');
        if (outputs > 32)
            throw domError('IndexSizeError', what + 'number of output channels (' + outputs + ') exceeds maximum (32).');
        var node = Object.create(ScriptProcessorNode.prototype);
        initNode(node, context, 0, 1, 1, inputs, 'explicit');
        node._channelCount = inputs;
        node._bufferSize = bufferSize;
        node._inputChannels = inputs;
        node._outputChannels = outputs;
        node.onaudioprocess = null;
        var graph = context._graph;
        if (graph) {
            node._id = graph.createScriptProcessor(bufferSize, inputs, outputs);
            // Held while the context lives: the graph calls it whether or not the page keeps it.
            if (node._id)
                context._scriptNodes[node._id] = node;
        }
        return node;
    }
    defineGetters(ScriptProcessorNode.prototype, {
        bufferSize: function () { return this._bufferSize; }
    });
    defineAccessors(ScriptProcessorNode.prototype, {
        channelCount: [function () { return this._channelCount; }, function (count) {
            count = count >>> 0;
            if (count !== this._channelCount)
                throw domError('NotSupportedError', "Failed to set the 'channelCount' property on 'AudioNode': channelCount cannot be changed from " + this._channelCount + ' to ' + count);
        }],
        channelCountMode: [function () { return this._channelCountMode; }, function (mode) {
            if (mode !== 'explicit' && (mode === 'max' || mode === 'clamped-max'))
                throw domError('NotSupportedError', "Failed to set the 'channelCountMode' property on 'AudioNode': channelCountMode cannot be changed from 'explicit' to '" + mode + "'");
        }]
    });

    function dispatchScriptEvent(context, event) {
        var node = context._scriptNodes[event.node];
        if (!node)
            return;
        var rate = context._sampleRate;
        var size = node._bufferSize;
        var inputs = [];
        for (var c = 0; c < Math.max(node._inputChannels, 1); c++)
            inputs.push(c < event.channels.length ? event.channels[c] : new Float32Array(size));
        var outputs = [];
        for (var o = 0; o < node._outputChannels; o++)
            outputs.push(new Float32Array(size));
        // While an offline render waits for the handler, the context's time is the block the
        // buffer filled in, as Chromium has it.
        if (context instanceof OfflineAudioContext)
            context._eventTime = event.playbackTime - size / rate;
        var processing = new AudioProcessingEvent('audioprocess', {
            playbackTime: event.playbackTime,
            inputBuffer: bufferFromChannels(rate, inputs),
            outputBuffer: bufferFromChannels(rate, outputs)
        });
        try {
            wg.dispatch(node, processing);
        } finally {
            context._eventTime = undefined;
        }
        var graph = context._graph;
        if (graph)
            graph.deliverScriptOutput.apply(graph, [event.node, event.serial].concat(processing.outputBuffer._channels));
    }

    // ---- AudioWorklet ----

    var WORKLET_EVENT = { moduleDone: 0, registered: 1, message: 2, processorError: 3 };
    var nextModuleJob = 1;

    function Worklet() {
        throw new TypeError('Illegal constructor');
    }
    function AudioWorklet() {
        throw new TypeError('Illegal constructor');
    }
    subclass(AudioWorklet, Worklet, {
        addModule: function (url) {
            var context = this._context;
            if (arguments.length < 1)
                return Promise.reject(new TypeError("Failed to execute 'addModule' on 'Worklet': 1 argument required, but only 0 present."));
            var resolved;
            try {
                resolved = new global.URL(String(url), wg.scriptBaseURL()).href;
            } catch (e) {
                return Promise.reject(domError('SyntaxError', "Failed to execute 'addModule' on 'Worklet': '" + url + "' is not a valid URL."));
            }
            if (!context._graph || context._state === 'closed')
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'addModule' on 'Worklet': This frame is already detached"));
            function loadFailed(detail) {
                return domError('AbortError', 'Failed to load worklet module script: ' + resolved + ' (' + detail + ')');
            }
            return global.fetch(resolved).then(function (response) {
                if (!response.ok)
                    throw loadFailed('HTTP status: ' + response.status);
                return response.text();
            }, function () {
                throw loadFailed('a dependency or cross-origin script failed to load');
            }).then(function (source) {
                var graph = context._graph;
                if (!graph)
                    throw domError('InvalidStateError', "Failed to execute 'addModule' on 'Worklet': the context is closed.");
                return new Promise(function (resolve, reject) {
                    var job = nextModuleJob++;
                    context._modules[job] = { resolve: resolve, reject: reject };
                    graph.addWorkletModule(job, source, resolved);
                });
            });
        }
    });

    function workletOf(context) {
        if (!context._worklet) {
            context._worklet = Object.create(AudioWorklet.prototype);
            context._worklet._context = context;
        }
        return context._worklet;
    }

    function moduleError(name, message) {
        var Type = ['Error', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError', 'TypeError', 'URIError'].indexOf(name) !== -1
            ? global[name] : null;
        return Type ? new Type(message) : domError(name || 'AbortError', message);
    }

    // A node's end of its port (https://html.spec.whatwg.org/multipage/web-messaging.html#message-ports):
    // messages go to the processor's port through the graph, structured-cloned.
    function makeNodePort(node) {
        // AD-HOC: the node's port is an object of its own with MessagePort's methods, not one of
        // the page's MessagePorts (whose pairs are entangled within the page).
        var port = {
            postMessage: function (message, transfer) {
                var serialized = wg.serialize(message, transfer, 'postMessage');
                if (serialized.ports && serialized.ports.length)
                    throw domError('DataCloneError', "Failed to execute 'postMessage' on 'MessagePort': A MessagePort could not be cloned.");
                var graph = node._context._graph;
                if (graph && node._id && !port._closed)
                    graph.workletPost(node._id, serialized.bytes);
            },
            start: function () {},
            close: function () {
                port._closed = true;
            },
            onmessage: null,
            onmessageerror: null
        };
        Object.defineProperty(port, '_closed', { value: false, writable: true });
        wg.addEventMethods(port);
        return port;
    }

    function AudioParamMap() {
        throw new TypeError('Illegal constructor');
    }
    AudioParamMap.prototype = {
        constructor: AudioParamMap,
        get: function (name) { return this._map.get(String(name)); },
        has: function (name) { return this._map.has(String(name)); },
        keys: function () { return this._map.keys(); },
        values: function () { return this._map.values(); },
        entries: function () { return this._map.entries(); },
        forEach: function (callback, thisArg) {
            var map = this;
            this._map.forEach(function (value, key) { callback.call(thisArg, value, key, map); });
        }
    };
    AudioParamMap.prototype[Symbol.iterator] = AudioParamMap.prototype.entries;
    defineGetters(AudioParamMap.prototype, { size: function () { return this._map.size; } });

    // https://webaudio.github.io/web-audio-api/#AudioWorkletNode: its processor lives in the
    // context's worklet scope, on the thread that renders.
    function AudioWorkletNode(context, name, options) {
        var what = "Failed to construct 'AudioWorkletNode': ";
        if (!(this instanceof AudioWorkletNode))
            throw new TypeError(what + "Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (arguments.length < 2)
            throw new TypeError(what + '2 arguments required, but only ' + arguments.length + ' present.');
        if (!(context instanceof BaseAudioContext))
            throw new TypeError(what + "parameter 1 is not of type 'BaseAudioContext'.");
        name = String(name);
        if (!context._moduleLoaded)
            throw domError('InvalidStateError', what + 'AudioWorkletNode cannot be created: AudioWorklet does not have a valid AudioWorkletGlobalScope. Load a script via audioWorklet.addModule() first.');
        var definition = context._processorDefinitions[name];
        if (!definition)
            throw domError('InvalidStateError', what + "AudioWorkletNode cannot be created: The node name '" + name + "' is not defined in AudioWorkletGlobalScope.");
        if (options !== undefined && options !== null && typeof options !== 'object')
            throw new TypeError(what + "The provided value is not of type 'AudioWorkletNodeOptions'.");
        options = options || {};
        var inputs = options.numberOfInputs === undefined ? 1 : options.numberOfInputs >>> 0;
        var outputs = options.numberOfOutputs === undefined ? 1 : options.numberOfOutputs >>> 0;
        if (inputs === 0 && outputs === 0)
            throw domError('NotSupportedError', what + 'AudioWorkletNode cannot be created: Number of inputs and number of outputs cannot be both zero.');
        // AD-HOC: at most 16 inputs and outputs.
        if (inputs > 16 || outputs > 16)
            throw domError('NotSupportedError', what + 'AudioWorkletNode cannot be created: at most 16 inputs and 16 outputs are supported.');
        var channels = [];
        if (options.outputChannelCount !== undefined) {
            var given = Array.from(options.outputChannelCount);
            if (given.length !== outputs)
                throw domError('IndexSizeError', what + "AudioWorkletNode cannot be created: Length of specified 'outputChannelCount' (" + given.length + ') does not match the given number of outputs (' + outputs + ').');
            given.forEach(function (count) {
                count = count >>> 0;
                if (count < 1 || count > 32)
                    throw domError('NotSupportedError', what + 'The channel count provided (' + count + ') is outside the range [1, 32].');
                channels.push(count);
            });
        } else {
            // One input and one output: the output follows the input; otherwise mono.
            for (var o = 0; o < outputs; o++)
                channels.push(inputs === 1 && outputs === 1 ? 0 : 1);
        }
        var parameterData = options.parameterData && typeof options.parameterData === 'object' ? options.parameterData : {};
        var specs = [];
        definition.forEach(function (descriptor) {
            var value = descriptor.defaultValue;
            if (Object.prototype.hasOwnProperty.call(parameterData, descriptor.name))
                value = Math.min(descriptor.maxValue, Math.max(descriptor.minValue, finite(parameterData[descriptor.name], 'AudioWorkletNode')));
            specs.push(value, descriptor.minValue, descriptor.maxValue, descriptor.automationRate === 'k-rate' ? 1 : 0);
        });
        var given = { numberOfInputs: inputs, numberOfOutputs: outputs };
        if (options.outputChannelCount !== undefined)
            given.outputChannelCount = channels.slice();
        if (options.parameterData !== undefined)
            given.parameterData = options.parameterData;
        if (options.processorOptions !== undefined)
            given.processorOptions = options.processorOptions;
        var serialized = wg.serialize(given, undefined, 'AudioWorkletNode');
        initNode(this, context, 0, inputs, outputs, 2, 'max');
        var graph = context._graph;
        if (graph) {
            this._id = graph.createWorkletNode(name, inputs, outputs, channels, specs, serialized.bytes);
            if (this._id) {
                // Held while its processor may play, as a browser keeps an active node.
                context._workletNodes[this._id] = this;
                if (releaseNodes)
                    releaseNodes.register(this, { context: context, id: this._id });
            }
        }
        var map = new Map();
        var node = this;
        definition.forEach(function (descriptor, index) {
            map.set(descriptor.name, makeParam(node, index, descriptor.defaultValue, descriptor.minValue, descriptor.maxValue, descriptor.automationRate));
        });
        this._parameters = Object.create(AudioParamMap.prototype);
        this._parameters._map = map;
        this._port = makeNodePort(this);
        this.onprocessorerror = null;
        applyOptions(this, options, []);
    }
    subclass(AudioWorkletNode, AudioNode);
    defineGetters(AudioWorkletNode.prototype, {
        parameters: function () { return this._parameters; },
        port: function () { return this._port; }
    });

    // The scope's reports: modules loaded, processors registered, port messages, errors.
    function dispatchWorkletEvents(context) {
        var events = context._graph.takeWorkletEvents();
        for (var i = 0; i < events.length; i++) {
            var event = events[i];
            if (event.kind === WORKLET_EVENT.registered) {
                try {
                    context._processorDefinitions[event.name] = JSON.parse(event.text);
                } catch (e) {
                    // Written by our own scope; never malformed.
                }
            } else if (event.kind === WORKLET_EVENT.moduleDone) {
                var pending = context._modules[event.id];
                delete context._modules[event.id];
                if (!pending)
                    continue;
                if (event.name) {
                    pending.reject(moduleError(event.name, event.text));
                } else {
                    context._moduleLoaded = true;
                    pending.resolve(undefined);
                }
            } else if (event.kind === WORKLET_EVENT.message) {
                var target = context._workletNodes[event.id];
                if (!target || target._port._closed)
                    continue;
                var data;
                try {
                    data = wg.deserialize(event.bytes);
                } catch (e) {
                    wg.dispatch(target._port, new global.MessageEvent('messageerror'));
                    continue;
                }
                wg.dispatch(target._port, new global.MessageEvent('message', { data: data }));
            } else if (event.kind === WORKLET_EVENT.processorError) {
                var failed = context._workletNodes[event.id];
                if (!failed)
                    continue;
                // Its processor is gone for good: the context holds the node no longer.
                delete context._workletNodes[event.id];
                var ErrorEvent = global.ErrorEvent;
                wg.dispatch(failed, typeof ErrorEvent === 'function'
                    ? new ErrorEvent('processorerror', { message: event.text })
                    : wg.makeEvent('processorerror', { message: event.text }));
            }
        }
    }

    // ---- Contexts ----

    function BaseAudioContext() {
        throw new TypeError('Illegal constructor');
    }

    function initContext(context, graph, state) {
        context._graph = graph;
        context._state = state;
        context._playing = Object.create(null);
        context._decodes = Object.create(null);
        context._scriptNodes = Object.create(null);
        context._workletNodes = Object.create(null);
        context._modules = Object.create(null);
        context._processorDefinitions = Object.create(null);
        context._moduleLoaded = false;
        context._worklet = null;
        context._destination = Object.create(AudioDestinationNode.prototype);
        initNode(context._destination, context, 0, 1, 0, 2, 'explicit');
        context._destination._id = 1;
        context._listener = makeListener(context);
        liveContexts.push(context);
    }

    function setState(context, state) {
        if (context._state === state)
            return;
        context._state = state;
        // Fired from a task, after the call that changed the state returned.
        Promise.resolve().then(function () {
            wg.dispatch(context, wg.makeEvent('statechange'));
        });
    }

    function decodeError(message) {
        return domError('EncodingError', message || 'Unable to decode audio data');
    }

    BaseAudioContext.prototype = {
        constructor: BaseAudioContext,
        createBuffer: function (channels, length, sampleRate) {
            return new AudioBuffer({ numberOfChannels: channels, length: length, sampleRate: sampleRate });
        },
        createBufferSource: function () { return new AudioBufferSourceNode(this); },
        createGain: function () { return new GainNode(this); },
        createStereoPanner: function () { return new StereoPannerNode(this); },
        createPanner: function () { return new PannerNode(this); },
        createBiquadFilter: function () { return new BiquadFilterNode(this); },
        createDynamicsCompressor: function () { return new DynamicsCompressorNode(this); },
        createAnalyser: function () { return new AnalyserNode(this); },
        createOscillator: function () { return new OscillatorNode(this); },
        createConstantSource: function () { return new ConstantSourceNode(this); },
        createScriptProcessor: function (bufferSize, inputs, outputs) {
            return makeScriptProcessor(this, bufferSize, inputs, outputs);
        },
        decodeAudioData: function (data, success, failure) {
            var context = this;
            return new Promise(function (resolve, reject) {
                function fail(error) {
                    if (typeof failure === 'function') {
                        try {
                            failure(error);
                        } catch (e) {
                            wg.reportLater(e);
                        }
                    }
                    reject(error);
                }
                if (!(data instanceof ArrayBuffer)) {
                    fail(new TypeError("Failed to execute 'decodeAudioData' on 'BaseAudioContext': parameter 1 is not of type 'ArrayBuffer'."));
                    return;
                }
                if (!context._graph) {
                    fail(domError('InvalidStateError', "Failed to execute 'decodeAudioData' on 'BaseAudioContext': the context is closed."));
                    return;
                }
                var job = context._graph.decode(data);
                context._decodes[job] = { success: success, fail: fail, resolve: resolve };
            });
        },
        // The graph's reports: decodes that finished, sources that ended.
        _poll: function () {
            var graph = this._graph;
            if (!graph)
                return;
            var decoded = graph.takeDecoded();
            for (var i = 0; i < decoded.length; i++) {
                var result = decoded[i];
                var pending = this._decodes[result.job];
                delete this._decodes[result.job];
                if (!pending)
                    continue;
                if (!result.buffer) {
                    pending.fail(decodeError(result.error));
                    continue;
                }
                var buffer = bufferFromChannels(result.sampleRate, result.channels);
                buffer._native = { graph: graph, id: result.buffer, version: 0 };
                if (releaseBuffers)
                    releaseBuffers.register(buffer._native, { graph: graph, id: result.buffer });
                if (typeof pending.success === 'function') {
                    try {
                        pending.success(buffer);
                    } catch (e) {
                        wg.reportLater(e);
                    }
                }
                pending.resolve(buffer);
            }
            var scriptEvents = graph.takeScriptEvents();
            for (var k = 0; k < scriptEvents.length; k++)
                dispatchScriptEvent(this, scriptEvents[k]);
            if (this._worklet)
                dispatchWorkletEvents(this);
            var ended = graph.takeEnded();
            for (var j = 0; j < ended.length; j++) {
                var node = this._playing[ended[j]];
                delete this._playing[ended[j]];
                if (node)
                    wg.dispatch(node, wg.makeEvent('ended'));
            }
        }
    };
    defineGetters(BaseAudioContext.prototype, {
        sampleRate: function () { return this._sampleRate; },
        currentTime: function () {
            if (this._eventTime !== undefined)
                return this._eventTime;
            return this._graph ? this._graph.currentTime : this._closedTime || 0;
        },
        destination: function () { return this._destination; },
        listener: function () { return this._listener; },
        state: function () { return this._state; },
        audioWorklet: function () { return workletOf(this); }
    });
    wg.addEventMethods(BaseAudioContext.prototype);

    function AudioContext(options) {
        if (!(this instanceof AudioContext))
            throw new TypeError("Failed to construct 'AudioContext': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        var rate = options && options.sampleRate !== undefined ? Number(options.sampleRate) : 0;
        if (rate && !(rate >= 3000 && rate <= 768000))
            throw domError('NotSupportedError', "Failed to construct 'AudioContext': The hardware sample rate provided (" + rate + ') is outside the range [3000, 768000].');
        var graph = new NativeAudioGraph(rate, 2, false);
        this._sampleRate = graph.sampleRate;
        initContext(this, graph, 'suspended');
        // Running once the output has started, which the page hears as a state change.
        setState(this, 'running');
        this._state = 'running';
    }
    subclass(AudioContext, BaseAudioContext, {
        resume: function () {
            if (this._state === 'closed')
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'resume' on 'AudioContext': Cannot resume a closed AudioContext."));
            this._graph.setRunning(true);
            setState(this, 'running');
            return Promise.resolve();
        },
        suspend: function () {
            if (this._state === 'closed')
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'suspend' on 'AudioContext': Cannot suspend a closed AudioContext."));
            this._graph.setRunning(false);
            setState(this, 'suspended');
            return Promise.resolve();
        },
        close: function () {
            if (this._state === 'closed')
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'close' on 'AudioContext': Cannot close a closed AudioContext."));
            this._closedTime = this._graph.currentTime;
            this._graph.close();
            setState(this, 'closed');
            var index = liveContexts.indexOf(this);
            if (index !== -1)
                liveContexts.splice(index, 1);
            return Promise.resolve();
        },
        createMediaElementSource: function (element) {
            if (!element || typeof element !== 'object')
                throw new TypeError("Failed to execute 'createMediaElementSource' on 'AudioContext': parameter 1 is not of type 'HTMLMediaElement'.");
            return new MediaElementAudioSourceNode(this, { mediaElement: element });
        },
        getOutputTimestamp: function () {
            return { contextTime: this.currentTime, performanceTime: global.performance ? global.performance.now() : 0 };
        }
    });
    defineGetters(AudioContext.prototype, {
        baseLatency: function () { return 128 / this._sampleRate; },
        outputLatency: function () { return 3 * 512 / this._sampleRate; }
    });

    function OfflineAudioContext(channels, length, sampleRate) {
        if (!(this instanceof OfflineAudioContext))
            throw new TypeError("Failed to construct 'OfflineAudioContext': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (channels && typeof channels === 'object') {
            length = channels.length;
            sampleRate = channels.sampleRate;
            channels = channels.numberOfChannels === undefined ? 1 : channels.numberOfChannels;
        }
        channels = channels >>> 0;
        length = length >>> 0;
        sampleRate = Number(sampleRate);
        if (channels < 1 || channels > 32)
            throw domError('NotSupportedError', "Failed to construct 'OfflineAudioContext': The number of channels provided (" + channels + ') is outside the range [1, 32].');
        if (length < 1)
            throw domError('NotSupportedError', "Failed to construct 'OfflineAudioContext': The number of frames provided (" + length + ') is less than the minimum bound (1).');
        if (!(sampleRate >= 3000 && sampleRate <= 768000))
            throw domError('NotSupportedError', "Failed to construct 'OfflineAudioContext': The sampleRate provided (" + sampleRate + ') is outside the range [3000, 768000].');
        // AD-HOC: a render holds all its frames at once; beyond half an hour at 48 kHz the
        // memory is refused here rather than when the render ends.
        if (length > 48000 * 60 * 30)
            throw domError('NotSupportedError', "Failed to construct 'OfflineAudioContext': OfflineAudioContext(" + channels + ', ' + length + ', ' + sampleRate + ') failed to allocate the rendered buffer.');
        var graph = new NativeAudioGraph(sampleRate, Math.min(channels, 2), true);
        this._sampleRate = sampleRate;
        this._length = length;
        this._channelCount = channels;
        this._rendering = false;
        this._suspends = Object.create(null);
        initContext(this, graph, 'suspended');
    }
    // A time as Chromium writes it in its messages (six significant digits).
    function seconds(time) {
        return String(Number(time.toPrecision(6)));
    }

    function renderedFrames(context) {
        return Math.round(context._graph.currentTime * context._sampleRate);
    }

    // The frame the render stops at next: the first suspension, or the end.
    function offlineTarget(context) {
        var target = context._length;
        var frames = Object.keys(context._suspends).map(Number).sort(function (a, b) { return a - b; });
        if (frames.length && frames[0] < target)
            target = frames[0];
        return target;
    }

    // Renders on to the next suspension or the end. A graph without nodes that call the page's
    // script renders on a thread of its own, as a browser renders off the page's thread: the
    // page's timers and frames go on, and each frame's poll (_poll) looks whether it stopped.
    // Script processors and worklets render on the page's thread instead; the graph stops early
    // after a block in which a script processor filled a buffer, so that its handler runs (in
    // _poll) before the buffer is heard.
    function renderOffline(context) {
        var graph = context._graph;
        var target = offlineTarget(context);
        var rendered = renderedFrames(context);
        if (rendered < target && !context._worklet && Object.keys(context._scriptNodes).length === 0
            && graph.startOfflineRender(target)) {
            context._renderThread = true;
            return;
        }
        // In quanta of a few milliseconds, each a task of its own, so that the page's timers and
        // frames go on between them.
        var quantumEnd = Date.now() + 8;
        while (rendered < target) {
            var next = graph.renderOfflineTo(target);
            if (next <= rendered)
                break;
            rendered = next;
            context._poll();
            if (context._state !== 'running')
                return;
            if (rendered < target && Date.now() > quantumEnd) {
                global.setTimeout(function () {
                    if (context._state === 'running' && !context._renderThread)
                        renderOffline(context);
                }, 0);
                return;
            }
        }
        offlineRenderStopped(context, target);
    }

    // The render thread stopped: at a suspension or the end, or early for a script processor
    // made meanwhile (whose handler then runs, and the render goes on in this task).
    function offlineThreadStopped(context) {
        context._renderThread = false;
        if (context._state !== 'running')
            return;
        var target = offlineTarget(context);
        if (renderedFrames(context) < target) {
            context._poll();
            if (context._state === 'running')
                renderOffline(context);
            return;
        }
        offlineRenderStopped(context, target);
    }

    function offlineRenderStopped(context, target) {
        var graph = context._graph;
        var length = context._length;
        if (target < length) {
            // https://webaudio.github.io/web-audio-api/#dom-offlineaudiocontext-suspend: the
            // promise resolves with the context suspended at the block boundary.
            var suspension = context._suspends[target];
            delete context._suspends[target];
            context._state = 'suspended';
            wg.dispatch(context, wg.makeEvent('statechange'));
            suspension.resolve();
            return;
        }
        var result = graph.offlineResult();
        var channels = [];
        for (var c = 0; c < context._channelCount; c++)
            // The graph renders at most two channels; channels past them copy the last.
            channels.push(!result.length ? new Float32Array(length) : c < result.length ? result[c] : result[result.length - 1].slice());
        var buffer = bufferFromChannels(context._sampleRate, channels);
        context._poll();
        context._state = 'closed';
        // Suspensions at the very end never come.
        context._suspends = Object.create(null);
        wg.dispatch(context, wg.makeEvent('statechange'));
        wg.dispatch(context, wg.makeEvent('complete', { renderedBuffer: buffer }));
        context._finishRendering(buffer);
    }

    subclass(OfflineAudioContext, BaseAudioContext, {
        startRendering: function () {
            var context = this;
            if (this._rendering)
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'startRendering' on 'OfflineAudioContext': cannot call startRendering more than once"));
            this._rendering = true;
            this._graph.beginOffline(this._length);
            setState(this, 'running');
            this._state = 'running';
            return new Promise(function (resolve) {
                context._finishRendering = resolve;
                // Rendered in a later task, as a browser renders off the page's thread.
                global.setTimeout(function () {
                    renderOffline(context);
                }, 0);
            });
        },
        resume: function () {
            var context = this;
            if (!this._rendering || this._state === 'closed')
                return Promise.reject(domError('InvalidStateError', "Failed to execute 'resume' on 'OfflineAudioContext': cannot resume an offline context that has not started"));
            if (this._state !== 'suspended')
                return Promise.resolve();
            this._state = 'running';
            wg.dispatch(this, wg.makeEvent('statechange'));
            global.setTimeout(function () {
                if (context._state === 'running')
                    renderOffline(context);
            }, 0);
            return Promise.resolve();
        },
        suspend: function (when) {
            var what = "Failed to execute 'suspend' on 'OfflineAudioContext': ";
            if (arguments.length < 1)
                return Promise.reject(new TypeError(what + '1 argument required, but only 0 present.'));
            when = Number(when);
            if (!isFinite(when))
                return Promise.reject(new TypeError(what + 'The provided double value is non-finite.'));
            if (this._state === 'closed')
                return Promise.reject(domError('InvalidStateError', what + 'the rendering is already finished'));
            if (when < 0)
                return Promise.reject(domError('InvalidStateError', what + 'negative suspend time (' + when + ') is not allowed'));
            var duration = this._length / this._sampleRate;
            if (when >= duration)
                return Promise.reject(domError('InvalidStateError', what + 'cannot schedule a suspend at ' + seconds(when) + ' seconds because it is greater than or equal to the total render duration of ' + this._length + ' frames (' + seconds(duration) + ' seconds)'));
            // Rounded up to a block boundary.
            var frame = Math.ceil(Math.floor(when * this._sampleRate) / 128) * 128;
            var current = renderedFrames(this);
            if (frame < current)
                return Promise.reject(domError('InvalidStateError', what + 'suspend(' + when + ') failed to suspend at frame ' + frame + ' because it is earlier than the current frame of ' + current + ' (' + seconds(current / this._sampleRate) + ' seconds)'));
            if (this._suspends[frame])
                return Promise.reject(domError('InvalidStateError', what + 'cannot schedule more than one suspend at frame ' + frame + ' (' + seconds(when) + ' seconds)'));
            // A render under way on its thread stops there, unless it passed the frame already.
            if (this._renderThread && !this._graph.limitOfflineRender(frame)) {
                current = renderedFrames(this);
                return Promise.reject(domError('InvalidStateError', what + 'suspend(' + when + ') failed to suspend at frame ' + frame + ' because it is earlier than the current frame of ' + current + ' (' + seconds(current / this._sampleRate) + ' seconds)'));
            }
            var suspends = this._suspends;
            return new Promise(function (resolve, reject) {
                suspends[frame] = { resolve: resolve, reject: reject };
            });
        }
    });
    Object.defineProperty(OfflineAudioContext.prototype, '_poll', {
        configurable: true, writable: true,
        value: function () {
            BaseAudioContext.prototype._poll.call(this);
            if (this._renderThread && !this._graph.offlineRenderRunning())
                offlineThreadStopped(this);
        }
    });
    defineGetters(OfflineAudioContext.prototype, {
        length: function () { return this._length; }
    });

    // Once per frame, before the animation frames.
    var previousBefore = wg.beforeAnimationFrames;
    wg.beforeAnimationFrames = function () {
        if (previousBefore)
            previousBefore();
        var contexts = liveContexts.slice();
        for (var i = 0; i < contexts.length; i++)
            contexts[i]._poll();
    };

    var constructors = {
        BaseAudioContext: BaseAudioContext,
        AudioContext: AudioContext,
        webkitAudioContext: AudioContext,
        OfflineAudioContext: OfflineAudioContext,
        webkitOfflineAudioContext: OfflineAudioContext,
        AudioBuffer: AudioBuffer,
        AudioParam: AudioParam,
        AudioNode: AudioNode,
        AudioDestinationNode: AudioDestinationNode,
        AudioScheduledSourceNode: AudioScheduledSourceNode,
        AudioBufferSourceNode: AudioBufferSourceNode,
        OscillatorNode: OscillatorNode,
        GainNode: GainNode,
        StereoPannerNode: StereoPannerNode,
        PannerNode: PannerNode,
        AudioListener: AudioListener,
        BiquadFilterNode: BiquadFilterNode,
        DynamicsCompressorNode: DynamicsCompressorNode,
        AnalyserNode: AnalyserNode,
        ConstantSourceNode: ConstantSourceNode,
        ScriptProcessorNode: ScriptProcessorNode,
        AudioProcessingEvent: AudioProcessingEvent,
        Worklet: Worklet,
        AudioWorklet: AudioWorklet,
        AudioWorkletNode: AudioWorkletNode,
        AudioParamMap: AudioParamMap,
        MediaElementAudioSourceNode: MediaElementAudioSourceNode
    };
    Object.keys(constructors).forEach(function (name) {
        Object.defineProperty(global, name, { value: constructors[name], writable: true, configurable: true });
    });
})(this, vesko_native);
