// The global of an audio context's worklet scope (https://webaudio.github.io/web-audio-api/#AudioWorkletGlobalScope),
// on the thread that renders the context's graph: registerProcessor, AudioWorkletProcessor and
// its port, sampleRate, currentFrame and currentTime, and the console.
//
// vesko_native here is the scope's own hidden object (rt2/media/webaudio/AudioWorkletScope.cpp):
// it gives postToNode, registered and log, and takes construct, run, deliver and drop, which the
// scope calls; it leaves the global once these parts have run.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var FLT_MAX = 3.4028234663852886e38;
    var QUANTUM = 128;
    var rate = native.sampleRate;

    // A worklet scope has no window.
    delete global.window;

    function illegal() {
        throw new TypeError('Illegal constructor');
    }
    function describe(value) {
        if (value && typeof value === 'object' && typeof value.message === 'string')
            return (value.name ? value.name + ': ' : '') + value.message;
        return String(value);
    }

    function AudioWorkletGlobalScope() {
        illegal();
    }
    try {
        Object.setPrototypeOf(global, AudioWorkletGlobalScope.prototype);
    } catch (e) {
        // A global whose prototype is fixed keeps its own.
    }
    global.AudioWorkletGlobalScope = AudioWorkletGlobalScope;

    var frame = 0;
    Object.defineProperty(global, 'sampleRate', { value: rate, enumerable: true });
    Object.defineProperty(global, 'currentFrame', { get: function () { return frame; }, enumerable: true, configurable: true });
    Object.defineProperty(global, 'currentTime', { get: function () { return frame / rate; }, enumerable: true, configurable: true });

    function consoleLine(level) {
        return function () {
            native.log(level, Array.prototype.map.call(arguments, function (value) {
                return typeof value === 'string' ? value : describe(value);
            }).join(' '));
        };
    }
    global.console = {
        log: consoleLine(1),
        info: consoleLine(1),
        debug: consoleLine(1),
        warn: consoleLine(2),
        error: consoleLine(3)
    };
    // A listener's error (a port's message handler) is the scope's own to report: it goes to the
    // log, and the node plays on.
    wg.reportListenerError = function (error) {
        native.log(3, 'Uncaught ' + describe(error));
    };
    wg.reportLater = wg.reportListenerError;

    // ---- MessagePort: the processor's end of its node's port ----

    function MessagePort() {
        illegal();
    }
    MessagePort.prototype = {
        constructor: MessagePort,
        postMessage: function (message, transfer) {
            if (this._closed)
                return;
            var serialized = wg.serialize(message, transfer, 'postMessage');
            if (serialized.ports && serialized.ports.length)
                throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'MessagePort': A MessagePort could not be cloned.");
            native.postToNode(this._id, serialized.bytes);
        },
        start: function () {},
        close: function () {
            this._closed = true;
        }
    };
    wg.addEventMethods(MessagePort.prototype);
    global.MessagePort = MessagePort;

    function makePort(id) {
        var port = Object.create(MessagePort.prototype);
        port._id = id;
        port._closed = false;
        port.onmessage = null;
        port.onmessageerror = null;
        return port;
    }

    // ---- Processors ----

    var definitions = Object.create(null);
    var pendingPort = null;

    function AudioWorkletProcessor() {
        // Only a construction the scope started has a port waiting for it.
        if (!pendingPort)
            throw new TypeError("Failed to construct 'AudioWorkletProcessor': Illegal invocation");
        this._port = pendingPort;
        pendingPort = null;
    }
    Object.defineProperty(AudioWorkletProcessor.prototype, 'port', {
        get: function () { return this._port; },
        enumerable: true,
        configurable: true
    });
    global.AudioWorkletProcessor = AudioWorkletProcessor;

    function isConstructor(value) {
        if (typeof value !== 'function')
            return false;
        try {
            Reflect.construct(String, [], value);
            return true;
        } catch (e) {
            return false;
        }
    }

    function registerError(name, message) {
        return wg.domException(name, "Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': " + message);
    }

    function readDescriptor(descriptor, seen) {
        if (!descriptor || typeof descriptor !== 'object')
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The provided value is not of type 'AudioParamDescriptor'.");
        if (descriptor.name === undefined)
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': Required member is undefined.");
        var name = String(descriptor.name);
        function number(key, fallback) {
            if (descriptor[key] === undefined)
                return fallback;
            var value = Number(descriptor[key]);
            if (!isFinite(value))
                throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The provided float value is non-finite.");
            return value;
        }
        var result = {
            name: name,
            defaultValue: number('defaultValue', 0),
            minValue: number('minValue', -FLT_MAX),
            maxValue: number('maxValue', FLT_MAX),
            automationRate: descriptor.automationRate === undefined ? 'a-rate' : String(descriptor.automationRate)
        };
        if (result.automationRate !== 'a-rate' && result.automationRate !== 'k-rate')
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The provided value '" + result.automationRate + "' is not a valid enum value of type AutomationRate.");
        if (seen[name])
            throw registerError('NotSupportedError', "Found a duplicate name '" + name + "' in parameterDescriptors() from the AudioWorkletProcessor definition.");
        seen[name] = true;
        if (result.defaultValue < result.minValue || result.defaultValue > result.maxValue)
            throw registerError('InvalidStateError', "The default value of an AudioParam '" + name + "' is outside the range of its minimum and maximum values.");
        return result;
    }

    global.registerProcessor = function registerProcessor(name, processorCtor) {
        if (arguments.length < 2)
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': 2 arguments required, but only " + arguments.length + ' present.');
        name = String(name);
        if (name === '')
            throw registerError('NotSupportedError', 'The processor name cannot be empty.');
        if (definitions[name])
            throw registerError('NotSupportedError', "An AudioWorkletProcessor with name:'" + name + "' is already registered.");
        if (!isConstructor(processorCtor))
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The provided callback is not a constructor.");
        if (!processorCtor.prototype || typeof processorCtor.prototype !== 'object')
            throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The 'prototype' object on the class does not exist.");
        var descriptors = processorCtor.parameterDescriptors;
        var params = [];
        if (descriptors !== undefined) {
            if (descriptors === null || typeof descriptors[Symbol.iterator] !== 'function')
                throw new TypeError("Failed to execute 'registerProcessor' on 'AudioWorkletGlobalScope': The provided value cannot be converted to a sequence.");
            var seen = Object.create(null);
            for (var descriptor of descriptors) {
                params.push(readDescriptor(descriptor, seen));
                if (params.length > 64)
                    throw registerError('NotSupportedError', 'A processor has at most 64 AudioParams here.');
            }
        }
        definitions[name] = { ctor: processorCtor, params: params };
        native.registered(name, JSON.stringify(params));
    };

    // The floats a processor shares with the scope, in this order: a flag per param (1: one
    // value this block), 128 values per param, the first input's two channels, then each output's
    // channels (two where they follow the input). AudioWorkletScope.cpp reads and writes them.
    var processors = Object.create(null);

    function views(io, at, channels) {
        var list = [];
        for (var c = 0; c < channels; c++)
            list.push(io.subarray(at + c * QUANTUM, at + (c + 1) * QUANTUM));
        return list;
    }

    native.construct = function (id, name, optionsBytes, layout) {
        var definition = definitions[name];
        if (!definition)
            throw new TypeError("The node name '" + name + "' is not defined in AudioWorkletGlobalScope.");
        var options = wg.deserialize(new Uint8Array(optionsBytes));
        var paramCount = layout[0], inputCount = layout[1], outputCount = layout[2];
        var at = paramCount + paramCount * QUANTUM;
        var inputAt = at;
        at += 2 * QUANTUM;
        var outputs = [];
        for (var o = 0; o < outputCount; o++) {
            var declared = layout[3 + o];
            outputs.push({ at: at, declared: declared });
            at += (declared || 2) * QUANTUM;
        }
        var io = new Float32Array(at);
        var record = {
            io: io,
            params: definition.params.slice(0, paramCount),
            parameters: {},
            full: [],
            single: [],
            inputLists: [[], views(io, inputAt, 1), views(io, inputAt, 2)],
            inputs: [],
            outputs: [],
            outputLayouts: outputs,
            firstOutput: paramCount + paramCount * QUANTUM + 2 * QUANTUM,
            port: makePort(id),
            processor: null
        };
        for (var p = 0; p < record.params.length; p++) {
            var from = paramCount + p * QUANTUM;
            record.full.push(io.subarray(from, from + QUANTUM));
            record.single.push(io.subarray(from, from + 1));
        }
        for (var i = 0; i < inputCount; i++)
            record.inputs.push([]);
        outputs.forEach(function (output) {
            output.lists = output.declared
                ? [views(io, output.at, output.declared)]
                : [views(io, output.at, 1), views(io, output.at, 2)];
            record.outputs.push(output.lists[0]);
        });
        pendingPort = record.port;
        try {
            record.processor = Reflect.construct(definition.ctor, [options]);
        } finally {
            pendingPort = null;
        }
        processors[id] = record;
        return io;
    };

    // One render quantum of processor `id`: `inputChannels` of the first input carry sound (0:
    // nothing is connected), and outputs that follow the input have `outputChannels`.
    native.run = function (id, atFrame, inputChannels, outputChannels) {
        var record = processors[id];
        if (!record)
            return false;
        frame = atFrame;
        var io = record.io;
        for (var p = 0; p < record.params.length; p++)
            record.parameters[record.params[p].name] = io[p] ? record.single[p] : record.full[p];
        if (record.inputs.length)
            record.inputs[0] = record.inputLists[inputChannels];
        for (var o = 0; o < record.outputLayouts.length; o++) {
            var layout = record.outputLayouts[o];
            if (!layout.declared)
                record.outputs[o] = layout.lists[outputChannels - 1];
        }
        io.fill(0, record.firstOutput);
        var processor = record.processor;
        var process = processor.process;
        if (typeof process !== 'function')
            throw new TypeError("The 'process' function is not defined on the processor.");
        return !!process.call(processor, record.inputs, record.outputs, record.parameters);
    };

    native.deliver = function (id, bytes) {
        var record = processors[id];
        if (!record || record.port._closed)
            return;
        var data;
        try {
            data = wg.deserialize(new Uint8Array(bytes));
        } catch (e) {
            wg.dispatch(record.port, new global.MessageEvent('messageerror'));
            return;
        }
        wg.dispatch(record.port, new global.MessageEvent('message', { data: data }));
    };

    native.drop = function (id) {
        delete processors[id];
    };
})(this, vesko_native);
