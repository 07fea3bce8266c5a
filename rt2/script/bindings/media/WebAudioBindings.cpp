/*
 * Binds a native Web Audio graph to script as NativeAudioGraph, whose methods name nodes, params
 * and buffers by integer id. Each method first finds the ScriptAudioGraph behind `this` through
 * GRAPH_OR_RETURN and returns no value when there is none. Calls that read or change the node
 * graph hold graph.lock() while they do so. Buffers, decoding, offline rendering and the worklet
 * scope are reached through the ScriptAudioGraph. What the graph produces on its own — decoded
 * buffers, ended sources, script processor events and worklet events — is collected by the take…
 * methods, which script polls. Offline output is driven in steps: beginOffline, then rendering,
 * then offlineResult.
 */
#include "rt2/script/bindings/media/WebAudioBindings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/LibavLibrary.h"
#include "rt2/media/webaudio/AudioGraph.h"
#include "rt2/media/webaudio/AudioNodes.h"
#include "rt2/media/webaudio/AudioWorkletScope.h"
#include "rt2/media/webaudio/ScriptAudioGraph.h"
#include "rt2/media/webaudio/ScriptNodes.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

namespace {

using webaudio::AudioBufferData;
using webaudio::AudioGraph;
using webaudio::AudioNode;
using webaudio::ScriptAudioGraph;

constexpr unsigned kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
// Methods carry only DontDelete, so scripts cannot remove them.
constexpr unsigned kMethod = kJSPropertyAttributeDontDelete;

ScriptAudioGraph* thisGraph(JSContextRef context, JSObjectRef object)
{
    return nativeThis<ScriptAudioGraph>(context, object, nativeAudioGraphClass());
}

// A number argument that must be finite (NaN and infinities read as `fallback`).
double finiteArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, double fallback = 0)
{
    // A missing argument also gives `fallback`. For example, finiteArg of Infinity with fallback 0
    // gives 0, and an absent index 5 gives `fallback`.
    if (i >= argc)
        return fallback;
    double value = JSValueToNumber(context, argv[i], nullptr);
    return std::isfinite(value) ? value : fallback;
}

// The elements of a typed array argument of `type`; null (and 0) for anything else.
template <typename T>
T* typedArrayArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, JSTypedArrayType type,
    size_t& count)
{
    // `count` is zeroed first, so it is 0 on every path that returns null.
    count = 0;
    if (i >= argc || JSValueGetTypedArrayType(context, argv[i], nullptr) != type)
        return nullptr;
    JSObjectRef object = JSValueToObject(context, argv[i], nullptr);
    auto* base = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
    if (!base)
        return nullptr;
    // `count` is the number of elements, not bytes: a 16-byte Float32Array gives 4. Callers always
    // pair float with Float32Array and uint8_t with Uint8Array, so T matches the checked type.
    count = JSObjectGetTypedArrayLength(context, object, nullptr);
    // The byte offset is added, so a view into a larger buffer yields only its own elements.
    return reinterpret_cast<T*>(base + JSObjectGetTypedArrayByteOffset(context, object, nullptr));
}

JSValueRef makeFloat32Array(JSContextRef context, const std::vector<float>& samples)
{
    // When the array cannot be made the result is null. An empty vector gives a zero-length array
    // and skips the copy.
    JSObjectRef array
        = JSObjectMakeTypedArray(context, kJSTypedArrayTypeFloat32Array, samples.size(), nullptr);
    if (!array)
        return JSValueMakeNull(context);
    if (void* bytes = JSObjectGetTypedArrayBytesPtr(context, array, nullptr); bytes && !samples.empty())
        std::memcpy(bytes, samples.data(), samples.size() * sizeof(float));
    return array;
}

JSValueRef makeArray(JSContextRef context, const std::vector<JSValueRef>& values)
{
    // An empty list passes a null element pointer, as the engine allows for a count of 0.
    return JSObjectMakeArray(context, values.size(), values.empty() ? nullptr : values.data(), nullptr);
}

// The param `index` of node `nodeId`; node 0 names the listener.
AudioNode::Param* paramOf(AudioGraph& graph, int nodeId, int index)
{
    // Node id 0 is never a real node here, so it reaches the listener's params instead.
    if (nodeId == 0)
        return graph.listenerParam(index);
    AudioNode* node = graph.node(nodeId);
    return node ? node->param(index) : nullptr;
}

// Declares `native` and `graph` in the calling function. Functions that need only `native` follow
// it with `(void) graph;` to mark the reference unused.
#define GRAPH_OR_RETURN                                                                                      \
    ScriptAudioGraph* native = thisGraph(context, thisObject);                                               \
    if (!native)                                                                                             \
        return noValue();                                                                                    \
    AudioGraph& graph = native->graph();

JSValueRef createNode(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int kind = argInt(context, argc, argv, 0);
    // Only kinds after Destination, up to and including ConstantSource, are accepted. Destination
    // itself and anything outside that range give id 0.
    if (kind <= static_cast<int>(webaudio::NodeKind::Destination)
        || kind > static_cast<int>(webaudio::NodeKind::ConstantSource))
        return resultNumber(context, 0);
    // The lock is held until the function returns, so it also covers createNode.
    auto lock = graph.lock();
    return resultNumber(context, graph.createNode(static_cast<webaudio::NodeKind>(kind)));
}

JSValueRef releaseNode(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    graph.releaseNode(argInt(context, argc, argv, 0));
    return noValue();
}

JSValueRef connect(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int from = argInt(context, argc, argv, 0);
    int to = argInt(context, argc, argv, 1);
    // Without a third argument, param is -1 and the call joins node to node; any negative param
    // does the same. For example, connect(3, 5) links two nodes, while connect(3, 5, 0) links node
    // 3 to param 0 of node 5.
    int param = argc > 2 ? argInt(context, argc, argv, 2) : -1;
    auto lock = graph.lock();
    bool done = param < 0 ? graph.connect(from, to) : graph.connectParam(from, to, param);
    return resultBool(context, done);
}

JSValueRef disconnect(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int from = argInt(context, argc, argv, 0);
    int to = argInt(context, argc, argv, 1);
    // An absent third argument becomes -2. An explicit value is passed to graph.disconnect
    // unchanged.
    int param = argc > 2 ? argInt(context, argc, argv, 2) : -2;
    auto lock = graph.lock();
    return resultBool(context, graph.disconnect(from, to, param));
}

JSValueRef paramValue(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode::Param* param = paramOf(graph, argInt(context, argc, argv, 0), argInt(context, argc, argv, 1));
    // A node or param that does not exist reads as 0.
    return resultNumber(context, param ? param->timeline.value() : 0);
}

JSValueRef setParamValue(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode::Param* param = paramOf(graph, argInt(context, argc, argv, 0), argInt(context, argc, argv, 1));
    // A non-finite value becomes 0. The change takes effect at the graph's current time.
    if (param)
        param->timeline.setValue(static_cast<float>(finiteArg(context, argc, argv, 2)), graph.currentTime());
    return noValue();
}

// scheduleParam(node, param, type, time, value, timeConstant)
JSValueRef scheduleParam(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int type = argInt(context, argc, argv, 2);
    // The event type is checked against the enum's order, from 0 to SetTarget. An out-of-range
    // type does nothing and is rejected before the lock is taken.
    if (type < 0 || type > static_cast<int>(webaudio::AudioParamTimeline::EventType::SetTarget))
        return noValue();
    auto lock = graph.lock();
    AudioNode::Param* param = paramOf(graph, argInt(context, argc, argv, 0), argInt(context, argc, argv, 1));
    if (param) {
        // The time and the time constant are clamped to at least 0, and non-finite ones become 0.
        // For example, a time of -5 with a constant of -2 schedules at 0 with constant 0.
        param->timeline.schedule(static_cast<webaudio::AudioParamTimeline::EventType>(type),
            std::max(0.0, finiteArg(context, argc, argv, 3)),
            static_cast<float>(finiteArg(context, argc, argv, 4)),
            std::max(0.0, finiteArg(context, argc, argv, 5)), graph.currentTime());
    }
    return noValue();
}

// cancelParam(node, param, time, hold)
JSValueRef cancelParam(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode::Param* param = paramOf(graph, argInt(context, argc, argv, 0), argInt(context, argc, argv, 1));
    if (param) {
        double time = std::max(0.0, finiteArg(context, argc, argv, 2));
        // The hold flag chooses between cancelAndHold and cancelScheduledValues; both use the same
        // clamped time.
        if (argBool(context, argc, argv, 3))
            param->timeline.cancelAndHold(time);
        else
            param->timeline.cancelScheduledValues(time);
    }
    return noValue();
}

JSValueRef setNodeProperty(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    // The property index and the number are passed to the node unchanged. What they mean is up to
    // the node's kind.
    if (AudioNode* node = graph.node(argInt(context, argc, argv, 0)))
        node->setProperty(argInt(context, argc, argv, 1), argNumber(context, argc, argv, 2));
    return noValue();
}

JSValueRef nodeProperty(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    return resultNumber(context, node ? node->property(argInt(context, argc, argv, 1)) : 0);
}

// createBuffer(sampleRate, channel0, channel1, ...): copies Float32Arrays of one length.
JSValueRef createBuffer(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // Buffer creation never touches the node graph, so no lock is taken.
    GRAPH_OR_RETURN(void) graph;
    auto data = std::make_shared<AudioBufferData>();
    data->sampleRate = finiteArg(context, argc, argv, 0, 0);
    // A positive sample rate and at least one channel are required; otherwise the result is 0 and
    // nothing is stored.
    if (data->sampleRate <= 0 || argc < 2)
        return resultNumber(context, 0);
    for (size_t i = 1; i < argc; ++i) {
        size_t count = 0;
        float* samples = typedArrayArg<float>(context, argc, argv, i, kJSTypedArrayTypeFloat32Array, count);
        // Every channel after the first must match the first one's length. An argument that is not
        // a Float32Array counts as length 0. For example, (44100, a[128], b[128]) stores two
        // channels of 128, while (44100, a[128], b[64]) gives 0.
        if (i > 1 && count != data->length)
            return resultNumber(context, 0);
        data->length = count;
        // The samples are copied, so the script may change its arrays afterwards. A null pointer
        // with a count of 0 gives an empty channel.
        data->channels.emplace_back(samples, samples + count);
    }
    return resultNumber(context, native->addBuffer(std::move(data)));
}

JSValueRef releaseBuffer(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    native->releaseBuffer(argInt(context, argc, argv, 0));
    return noValue();
}

JSValueRef setBuffer(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto data = native->buffer(argInt(context, argc, argv, 1));
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    // The kind is checked before the static_cast, so another node kind never receives a buffer.
    if (node && node->kind() == webaudio::NodeKind::BufferSource)
        static_cast<webaudio::BufferSourceNode*>(node)->setBuffer(std::move(data));
    return noValue();
}

// start(node, when, offset, duration): duration < 0 plays to the end.
JSValueRef start(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    double when = finiteArg(context, argc, argv, 1);
    bool started = false;
    if (node && node->kind() == webaudio::NodeKind::BufferSource) {
        // Buffer sources take an offset and a duration, where an absent or non-finite duration
        // becomes -1. Oscillators and constant sources take only `when`. Any other kind gives
        // false.
        started = static_cast<webaudio::BufferSourceNode*>(node)->startAt(
            when, finiteArg(context, argc, argv, 2), finiteArg(context, argc, argv, 3, -1));
    } else if (node
        && (node->kind() == webaudio::NodeKind::Oscillator
            || node->kind() == webaudio::NodeKind::ConstantSource)) {
        started = static_cast<webaudio::ScheduledSourceNode*>(node)->start(when);
    }
    return resultBool(context, started);
}

JSValueRef stop(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    bool stopped = false;
    // All three source kinds are stopped through ScheduledSourceNode, including BufferSource.
    if (node
        && (node->kind() == webaudio::NodeKind::BufferSource || node->kind() == webaudio::NodeKind::Oscillator
            || node->kind() == webaudio::NodeKind::ConstantSource))
        stopped = static_cast<webaudio::ScheduledSourceNode*>(node)->stop(finiteArg(context, argc, argv, 1));
    return resultBool(context, stopped);
}

// frequencyResponse(node, frequencies, magnitudes, phases)
JSValueRef frequencyResponse(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    size_t frequencies = 0;
    size_t magnitudes = 0;
    size_t phases = 0;
    float* in = typedArrayArg<float>(context, argc, argv, 1, kJSTypedArrayTypeFloat32Array, frequencies);
    float* magnitude
        = typedArrayArg<float>(context, argc, argv, 2, kJSTypedArrayTypeFloat32Array, magnitudes);
    float* phase = typedArrayArg<float>(context, argc, argv, 3, kJSTypedArrayTypeFloat32Array, phases);
    // All three arrays are checked before the lock, and a missing one skips the call.
    if (!in || !magnitude || !phase)
        return noValue();
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    if (node && node->kind() == webaudio::NodeKind::BiquadFilter)
        static_cast<webaudio::BiquadFilterNode*>(node)->frequencyResponse(
            in, magnitude, phase, std::min({ frequencies, magnitudes, phases }));
    return noValue();
}

// analyserData(node, kind, array): kind 0 float frequency, 1 byte frequency, 2 float time
// domain, 3 byte time domain.
JSValueRef analyserData(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int kind = argInt(context, argc, argv, 1);
    size_t count = 0;
    float* floats = nullptr;
    uint8_t* bytes = nullptr;
    // Kinds 0 and 2 need a Float32Array. Every other kind needs a Uint8Array, and an out-of-range
    // kind such as 7 falls to byteTimeDomainData.
    if (kind == 0 || kind == 2)
        floats = typedArrayArg<float>(context, argc, argv, 2, kJSTypedArrayTypeFloat32Array, count);
    else
        bytes = typedArrayArg<uint8_t>(context, argc, argv, 2, kJSTypedArrayTypeUint8Array, count);
    if (!floats && !bytes)
        return noValue();
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    // Only analyser nodes are filled. Otherwise the array is left as it was.
    if (!node || node->kind() != webaudio::NodeKind::Analyser)
        return noValue();
    auto* analyser = static_cast<webaudio::AnalyserNode*>(node);
    if (kind == 0)
        analyser->floatFrequencyData(floats, count);
    else if (kind == 1)
        analyser->byteFrequencyData(bytes, count);
    else if (kind == 2)
        analyser->floatTimeDomainData(floats, count);
    else
        analyser->byteTimeDomainData(bytes, count);
    return noValue();
}

JSValueRef setRunning(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    native->setRunning(argBool(context, argc, argv, 0));
    return noValue();
}

JSValueRef closeGraph(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    // Only ScriptAudioGraph::close is called; the graph lock is not taken here.
    native->close();
    return noValue();
}

// decode(bytes): an ArrayBuffer or a view; returns the job id (0 for anything else).
JSValueRef decode(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    // A non-object or a plain object gives job id 0.
    if (argc < 1 || !JSValueIsObject(context, argv[0]))
        return resultNumber(context, 0);
    JSObjectRef object = JSValueToObject(context, argv[0], nullptr);
    JSTypedArrayType type = JSValueGetTypedArrayType(context, argv[0], nullptr);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (type == kJSTypedArrayTypeArrayBuffer) {
        data = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(context, object, nullptr));
        size = JSObjectGetArrayBufferByteLength(context, object, nullptr);
    } else if (type != kJSTypedArrayTypeNone) {
        auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
        data = base ? base + JSObjectGetTypedArrayByteOffset(context, object, nullptr) : nullptr;
        // As in typedArrayArg, a view's offset is added, so only the view's own bytes are decoded.
        size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
    } else {
        return resultNumber(context, 0);
    }
    std::vector<uint8_t> bytes;
    // The bytes are copied before decoding starts. A null data pointer still sends an empty vector
    // to decode.
    if (data)
        bytes.assign(data, data + size);
    return resultNumber(context, native->decode(std::move(bytes)));
}

// takeDecoded(): [{job, buffer, error, sampleRate, channels: [Float32Array]}]
JSValueRef takeDecoded(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    std::vector<JSValueRef> results;
    // Each result always has job, buffer, error and channels. sampleRate appears only with decoded
    // data, and channels is then one Float32Array per decoded channel, otherwise an empty array.
    for (const ScriptAudioGraph::Decoded& decoded : native->takeDecoded()) {
        JSObjectRef result = makePlainObject(context);
        setProperty(context, result, "job", resultNumber(context, decoded.job));
        setProperty(context, result, "buffer", resultNumber(context, decoded.bufferId));
        setProperty(context, result, "error", resultText(context, decoded.error));
        std::vector<JSValueRef> channels;
        if (decoded.data) {
            setProperty(context, result, "sampleRate", resultNumber(context, decoded.data->sampleRate));
            for (const std::vector<float>& channel : decoded.data->channels)
                channels.push_back(makeFloat32Array(context, channel));
        }
        setProperty(context, result, "channels", makeArray(context, channels));
        results.push_back(result);
    }
    return makeArray(context, results);
}

JSValueRef takeEnded(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN
    std::vector<int> ended;
    {
        // The lock is held only while the list is taken. Script values are built after it is
        // released.
        auto lock = graph.lock();
        ended = graph.takeEndedSources();
    }
    std::vector<JSValueRef> values;
    for (int id : ended)
        values.push_back(resultNumber(context, id));
    return makeArray(context, values);
}

// renderOffline(frames): [Float32Array per channel]
JSValueRef renderOffline(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    double frames = finiteArg(context, argc, argv, 0);
    // The cap of 48000 × 60 × 30 is 86,400,000 frames, thirty minutes at 48 kHz. The call gives
    // null when the graph is not offline, when the frame count is out of range, or while a
    // background render runs.
    if (!native->isOffline() || frames < 0 || frames > 48000.0 * 60 * 30 || native->offlineRenderRunning())
        return JSValueMakeNull(context);
    std::vector<JSValueRef> channels;
    for (const std::vector<float>& channel : native->renderOffline(static_cast<size_t>(frames)))
        channels.push_back(makeFloat32Array(context, channel));
    return makeArray(context, channels);
}

// beginOffline(length); renderOfflineTo(frame) -> frames rendered; offlineResult() ->
// [Float32Array per channel]
JSValueRef beginOffline(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    double frames = finiteArg(context, argc, argv, 0);
    // Out-of-range lengths and non-offline graphs are ignored without any result.
    if (native->isOffline() && frames >= 0 && frames <= 48000.0 * 60 * 30)
        native->beginOffline(static_cast<size_t>(frames));
    return noValue();
}

JSValueRef renderOfflineTo(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    double frame = finiteArg(context, argc, argv, 0);
    // A fractional frame is truncated. A non-offline or closed graph and a negative frame all give
    // 0.
    if (!native->isOffline() || native->isClosed() || frame < 0)
        return resultNumber(context, 0);
    return resultNumber(context, static_cast<double>(native->renderOfflineTo(static_cast<size_t>(frame))));
}

// startOfflineRender(frame) -> whether a render thread started towards `frame`;
// limitOfflineRender(frame) -> false when the render under way passed `frame`;
// offlineRenderRunning() -> whether it is still under way.
JSValueRef startOfflineRender(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    double frame = finiteArg(context, argc, argv, 0);
    // A negative or non-finite frame refuses at once. Non-finite reads as 0, which is not negative
    // and goes through.
    if (frame < 0)
        return resultBool(context, false);
    return resultBool(context, native->startOfflineRender(static_cast<size_t>(frame)));
}

JSValueRef limitOfflineRender(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    double frame = finiteArg(context, argc, argv, 0);
    if (frame < 0)
        return resultBool(context, false);
    return resultBool(context, native->limitOfflineRender(static_cast<size_t>(frame)));
}

JSValueRef offlineRenderRunning(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    return resultBool(context, native->offlineRenderRunning());
}

JSValueRef offlineResult(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    std::vector<JSValueRef> channels;
    // The render thread writes the result until it stops; then the arrays take its memory over.
    const size_t bytes = native->offlineLength() * sizeof(float);
    for (ScriptAudioGraph::Samples& channel : native->takeOfflineResult()) {
        // The array adopts the sample memory without copying and frees it with std::free once
        // collected.
        JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(
            context, kJSTypedArrayTypeFloat32Array, channel.get(), bytes,
            [](void* samples, void*) { std::free(samples); }, nullptr, nullptr);
        if (!array)
            return makeArray(context, {});
        // Ownership is released only after the array has adopted the memory, so the samples have
        // one owner at a time.
        channel.release();
        channels.push_back(array);
    }
    return makeArray(context, channels);
}

// createScriptProcessor(bufferSize, inputChannels, outputChannels) -> node id, 0 when refused
JSValueRef createScriptProcessor(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    int size = argInt(context, argc, argv, 0);
    int inputs = argInt(context, argc, argv, 1);
    int outputs = argInt(context, argc, argv, 2);
    // Each channel count is capped at 32. The buffer size is passed on to the graph, which gives 0
    // when it refuses.
    if (inputs > 32 || outputs > 32)
        return resultNumber(context, 0);
    auto lock = graph.lock();
    return resultNumber(context, graph.createScriptProcessor(size, inputs, outputs));
}

// takeScriptEvents() -> [{node, serial, playbackTime, channels: [Float32Array]}]
JSValueRef takeScriptEvents(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN
    std::vector<webaudio::ScriptProcessEvent> events;
    {
        // The lock covers only taking the events. The Float32Arrays are made after it is released.
        auto lock = graph.lock();
        events = graph.takeScriptProcessEvents();
    }
    std::vector<JSValueRef> values;
    for (const webaudio::ScriptProcessEvent& event : events) {
        JSObjectRef value = makePlainObject(context);
        setProperty(context, value, "node", resultNumber(context, event.node));
        // The serial crosses as a double and comes back through deliverScriptOutput.
        setProperty(context, value, "serial", resultNumber(context, static_cast<double>(event.serial)));
        setProperty(context, value, "playbackTime", resultNumber(context, event.playbackTime));
        std::vector<JSValueRef> channels;
        for (const std::vector<float>& channel : event.input)
            channels.push_back(makeFloat32Array(context, channel));
        setProperty(context, value, "channels", makeArray(context, channels));
        values.push_back(value);
    }
    return makeArray(context, values);
}

// deliverScriptOutput(node, serial, channel0, channel1, ...): Float32Arrays of the buffer's size
JSValueRef deliverScriptOutput(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    double serial = finiteArg(context, argc, argv, 1, -1);
    if (serial < 0)
        return resultBool(context, false);
    auto lock = graph.lock();
    AudioNode* node = graph.node(argInt(context, argc, argv, 0));
    if (!node || node->kind() != webaudio::NodeKind::ScriptProcessor)
        return resultBool(context, false);
    auto* processor = static_cast<webaudio::ScriptProcessorNode*>(node);
    std::vector<const float*> channels;
    // Channels start at argument 2. For example, with a bufferSize of 1024, a 1024-element array
    // is used as given and a 512-element one is passed as null.
    for (size_t i = 2; i < argc; ++i) {
        size_t count = 0;
        const float* samples
            = typedArrayArg<float>(context, argc, argv, i, kJSTypedArrayTypeFloat32Array, count);
        // A channel of another length (or none) is silence.
        channels.push_back(count == static_cast<size_t>(processor->bufferSize()) ? samples : nullptr);
    }
    // A fractional serial is truncated by the conversion to uint64_t.
    return resultBool(context, processor->deliver(static_cast<uint64_t>(serial), channels));
}

// addWorkletModule(job, source, url)
JSValueRef addWorkletModule(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    // Fewer than three arguments do nothing. The job id, source and url are passed on as given.
    if (argc < 3)
        return noValue();
    native->worklet().addModule(
        argInt(context, argc, argv, 0), argText(context, argc, argv, 1), argText(context, argc, argv, 2));
    return noValue();
}

// A number of an array-like at `index`.
double elementOf(JSContextRef context, JSObjectRef array, unsigned index)
{
    // An absent index reads as undefined, which becomes NaN and then 0.
    double value
        = JSValueToNumber(context, JSObjectGetPropertyAtIndex(context, array, index, nullptr), nullptr);
    return std::isfinite(value) ? value : 0;
}

// The length of an array argument, at most `limit`; null when it is not an object.
JSObjectRef arrayArg(
    JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, unsigned limit, unsigned& length)
{
    length = 0;
    if (i >= argc || !JSValueIsObject(context, argv[i]))
        return nullptr;
    JSObjectRef array = JSValueToObject(context, argv[i], nullptr);
    ScriptString key("length");
    double count = JSValueToNumber(context, JSObjectGetProperty(context, array, key, nullptr), nullptr);
    // `!(count >= 0)` also refuses NaN. With a limit of 4, a length of 5 gives null.
    if (!(count >= 0) || count > limit)
        return nullptr;
    length = static_cast<unsigned>(count);
    return array;
}

// createWorkletNode(name, inputs, outputs, [channels per output], [default, min, max, kRate, ...
// per param], options bytes (Uint8Array)) -> node id, 0 when refused
JSValueRef createWorkletNode(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN
    using webaudio::WorkletNode;
    webaudio::WorkletNodeSetup setup;
    setup.inputs = argInt(context, argc, argv, 1);
    setup.outputs = argInt(context, argc, argv, 2);
    unsigned outputs = 0;
    unsigned params = 0;
    JSObjectRef channels = arrayArg(context, argc, argv, 3, WorkletNode::kMaxPorts, outputs);
    // Each param takes four numbers, so the list may hold up to four times kMaxParams entries.
    JSObjectRef specs = arrayArg(context, argc, argv, 4, WorkletNode::kMaxParams * 4, params);
    size_t optionsCount = 0;
    const uint8_t* options
        = typedArrayArg<uint8_t>(context, argc, argv, 5, kJSTypedArrayTypeUint8Array, optionsCount);
    // The call is refused with 0 when port counts are out of range or both are zero, when either
    // list is missing, when the channel list length differs from `outputs`, when the spec length
    // is not a multiple of 4, or when there is no worklet.
    if (setup.inputs < 0 || setup.inputs > WorkletNode::kMaxPorts || setup.outputs < 0
        || setup.outputs > WorkletNode::kMaxPorts || setup.inputs + setup.outputs == 0 || !channels || !specs
        || outputs != static_cast<unsigned>(setup.outputs) || params % 4 != 0 || !native->hasWorklet())
        return resultNumber(context, 0);
    // The layout is the param count, the input count and the output count, followed by each
    // output's channel count. For example, 2 params, 1 input and 1 stereo output give {2, 1, 1, 2}
    // from 8 spec numbers.
    std::vector<int> layout { static_cast<int>(params / 4), setup.inputs, setup.outputs };
    for (unsigned o = 0; o < outputs; ++o) {
        double count = elementOf(context, channels, o);
        // Each output's channel count must be within 0 to kMaxChannels. A fractional count is
        // truncated when stored.
        if (count < 0 || count > WorkletNode::kMaxChannels)
            return resultNumber(context, 0);
        setup.outputChannels.push_back(static_cast<int>(count));
        layout.push_back(static_cast<int>(count));
    }
    for (unsigned p = 0; p < params; p += 4) {
        webaudio::WorkletNodeSetup::ParamSpec spec;
        spec.defaultValue = static_cast<float>(elementOf(context, specs, p));
        spec.minValue = static_cast<float>(elementOf(context, specs, p + 1));
        spec.maxValue = static_cast<float>(elementOf(context, specs, p + 2));
        // Any nonzero fourth number marks the param as k-rate.
        spec.kRate = elementOf(context, specs, p + 3) != 0;
        // A param whose minimum exceeds its maximum refuses the node; equal bounds are allowed.
        if (spec.minValue > spec.maxValue)
            return resultNumber(context, 0);
        setup.params.push_back(spec);
    }
    std::vector<uint8_t> optionBytes;
    if (options)
        optionBytes.assign(options, options + optionsCount);
    int id = 0;
    {
        // The lock covers only node creation. The processor is created in the worklet scope
        // afterwards, and only for a nonzero id.
        auto lock = graph.lock();
        id = graph.createWorkletNode(std::move(setup));
    }
    if (id)
        native->worklet().createProcessor(
            id, argText(context, argc, argv, 0), std::move(optionBytes), std::move(layout));
    return resultNumber(context, id);
}

// workletPost(node, bytes (Uint8Array))
JSValueRef workletPost(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    size_t count = 0;
    const uint8_t* bytes = typedArrayArg<uint8_t>(context, argc, argv, 1, kJSTypedArrayTypeUint8Array, count);
    if (!native->hasWorklet() || (!bytes && count))
        return noValue();
    // A missing or non-Uint8Array second argument posts an empty message.
    native->worklet().postMessage(argInt(context, argc, argv, 0), std::vector<uint8_t>(bytes, bytes + count));
    return noValue();
}

JSValueRef workletDrop(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    // Without a worklet the call does nothing.
    if (native->hasWorklet())
        native->worklet().dropProcessor(argInt(context, argc, argv, 0));
    return noValue();
}

// takeWorkletEvents() -> [{kind, id, name, text, bytes}]: kind 0 module done, 1 registered,
// 2 message, 3 processor error
JSValueRef takeWorkletEvents(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    GRAPH_OR_RETURN(void) graph;
    std::vector<JSValueRef> values;
    if (!native->hasWorklet())
        return makeArray(context, values);
    // An offline context renders on this thread, so its scope runs here too.
    if (native->isOffline())
        graph.serviceScripts();
    for (webaudio::AudioWorkletScope::Event& event : native->worklet().takeEvents()) {
        JSObjectRef value = makePlainObject(context);
        setProperty(context, value, "kind", resultNumber(context, static_cast<int>(event.kind)));
        setProperty(context, value, "id", resultNumber(context, event.id));
        setProperty(context, value, "name", resultText(context, event.name));
        setProperty(context, value, "text", resultText(context, event.text));
        // Only message events get `bytes`, as a copied Uint8Array or null when it cannot be made.
        // Other kinds have no `bytes` property.
        if (event.kind == webaudio::AudioWorkletScope::Event::Kind::Message) {
            JSObjectRef bytes
                = JSObjectMakeTypedArray(context, kJSTypedArrayTypeUint8Array, event.bytes.size(), nullptr);
            void* to = bytes ? JSObjectGetTypedArrayBytesPtr(context, bytes, nullptr) : nullptr;
            if (to && !event.bytes.empty())
                std::memcpy(to, event.bytes.data(), event.bytes.size());
            setProperty(context, value, "bytes", bytes ? bytes : JSValueMakeNull(context));
        }
        values.push_back(value);
    }
    return makeArray(context, values);
}

JSValueRef graphSampleRate(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ScriptAudioGraph* native = thisGraph(context, object);
    // sampleRate and currentTime are read without the graph lock, unlike nodeCount below.
    return native ? resultNumber(context, native->graph().sampleRate()) : noValue();
}

JSValueRef graphCurrentTime(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ScriptAudioGraph* native = thisGraph(context, object);
    return native ? resultNumber(context, native->graph().currentTime()) : noValue();
}

JSValueRef graphNodeCount(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ScriptAudioGraph* native = thisGraph(context, object);
    if (!native)
        return noValue();
    auto lock = native->graph().lock();
    return resultNumber(context, static_cast<double>(native->graph().nodeCount()));
}

// new NativeAudioGraph(sampleRate, channels, offline)
JSObjectRef constructGraph(
    JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // decodeAudioData needs the codec libraries: they start opening with the page's first context.
    platform::preloadLibavInBackground();
    // A non-finite rate becomes 0. The channel count defaults to 2 only when argument 1 is absent;
    // an explicit value goes through argInt. Argument 2 chooses offline rendering.
    double rate = finiteArg(context, argc, argv, 0);
    int channels = argc > 1 ? argInt(context, argc, argv, 1) : 2;
    auto* object = new ScriptAudioGraph(rate, channels, argBool(context, argc, argv, 2));
    CoreObject::makeScriptWrapper(context, nativeAudioGraphClass(), object);
    JSObjectRef scriptObject = object->scriptObject();
    // As in the other constructors, the wrapper keeps the graph alive once it has been made.
    object->release();
    return scriptObject;
}

const JSStaticFunction kGraphFunctions[] = {
    { "createNode", createNode, kMethod },
    { "releaseNode", releaseNode, kMethod },
    { "connect", connect, kMethod },
    { "disconnect", disconnect, kMethod },
    { "paramValue", paramValue, kMethod },
    { "setParamValue", setParamValue, kMethod },
    { "scheduleParam", scheduleParam, kMethod },
    { "cancelParam", cancelParam, kMethod },
    { "setNodeProperty", setNodeProperty, kMethod },
    { "nodeProperty", nodeProperty, kMethod },
    { "createBuffer", createBuffer, kMethod },
    { "releaseBuffer", releaseBuffer, kMethod },
    { "setBuffer", setBuffer, kMethod },
    { "start", start, kMethod },
    { "stop", stop, kMethod },
    { "frequencyResponse", frequencyResponse, kMethod },
    { "analyserData", analyserData, kMethod },
    { "setRunning", setRunning, kMethod },
    { "close", closeGraph, kMethod },
    { "decode", decode, kMethod },
    { "takeDecoded", takeDecoded, kMethod },
    { "takeEnded", takeEnded, kMethod },
    { "renderOffline", renderOffline, kMethod },
    { "beginOffline", beginOffline, kMethod },
    { "renderOfflineTo", renderOfflineTo, kMethod },
    { "offlineResult", offlineResult, kMethod },
    { "startOfflineRender", startOfflineRender, kMethod },
    { "limitOfflineRender", limitOfflineRender, kMethod },
    { "offlineRenderRunning", offlineRenderRunning, kMethod },
    { "createScriptProcessor", createScriptProcessor, kMethod },
    { "takeScriptEvents", takeScriptEvents, kMethod },
    { "deliverScriptOutput", deliverScriptOutput, kMethod },
    { "addWorkletModule", addWorkletModule, kMethod },
    { "createWorkletNode", createWorkletNode, kMethod },
    { "workletPost", workletPost, kMethod },
    { "workletDrop", workletDrop, kMethod },
    { "takeWorkletEvents", takeWorkletEvents, kMethod },
    { nullptr, nullptr, 0 },
};

const JSStaticValue kGraphValues[] = {
    { "sampleRate", graphSampleRate, nullptr, kReadOnly },
    { "currentTime", graphCurrentTime, nullptr, kReadOnly },
    { "nodeCount", graphNodeCount, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};

// This single description is shared by nativeAudioGraphClass and registerWebAudioBindings.
const ScriptClassInfo kGraphInfo { "NativeAudioGraph", nullptr, kGraphValues, kGraphFunctions,
    constructGraph };

} // namespace

JSClassRef nativeAudioGraphClass()
{
    return defineScriptClass(kGraphInfo);
}

void registerWebAudioBindings(JSContextRef context, JSObjectRef target)
{
    // Called from registerMediaBindings, after the audio and video classes.
    registerScriptClass(context, target, kGraphInfo);
}

} // namespace vesko
