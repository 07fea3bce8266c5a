/*
 * Runs audio worklet script on the rendering thread, in a script context of its own. Page-thread
 * calls queue tasks (modules, new processors, messages, drops) under `m_mutex`. `service()` takes
 * the whole queue, builds the context on first use, and runs each task. `process()` handles one
 * render quantum per node: it fills a Float32Array shared with the script with parameter and input
 * samples, calls the script's `run`, and copies the first output back. Results go back as events
 * that the page collects with `takeEvents()`. Every script call is timed, and the engine's
 * termination callback stops any call that outlives its limit.
 */
#include "rt2/media/webaudio/AudioWorkletScope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <utility>

#include "rt2/core/Log.h"
#include "rt2/media/webaudio/AudioGraph.h"
#include "rt2/media/webaudio/ScriptNodes.h"
#include "rt2/script/ScriptString.h"

// Exported by the engine's library, not declared in its public headers.
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
// The engine calls `callback` once `limit` seconds of execution have passed, and a true answer
// terminates the running script; `setUp` installs it before any script runs.
extern "C" JS_EXPORT void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void* data);

namespace vesko::webaudio {

namespace {

// How often running script asks whether it overran its call's time.
constexpr double kCheckSeconds = 0.02;

// Calls are timed in the processor time of the thread that makes them, so that a busy machine
// (which stretches the wall clock) does not cut off a script that is merely waiting its turn.
int64_t nanosecondsOn(clockid_t clock)
{
    // A failed read gives 0 rather than an error, so a deadline computed from it is simply near
    // zero.
    timespec now {};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    // Example: 2 s and 5 ns become 2000000005.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Falls back to the monotonic wall clock when the thread's CPU clock is unavailable, so timing
// then counts waiting too.
clockid_t threadClock()
{
    clockid_t clock = CLOCK_MONOTONIC;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
        clock = CLOCK_MONOTONIC;
    return clock;
}

// `data` is the scope that `setUp` registered, and this runs every `kCheckSeconds` (20 ms) of
// script execution.
bool shouldTerminate(JSContextRef context, void* data)
{
    if (static_cast<AudioWorkletScope*>(data)->overran())
        return true;
    // Started anew, so that the next check comes one period later whatever the engine does
    // after an answer of "go on".
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), kCheckSeconds, shouldTerminate, data);
    return false;
}

// Null when the property is absent, not an object or not callable; `setUp` treats any null as a
// failed bootstrap.
JSObjectRef functionProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    ScriptString key(name);
    JSValueRef value = JSObjectGetProperty(context, object, key, nullptr);
    if (!value || !JSValueIsObject(context, value))
        return nullptr;
    JSObjectRef function = JSValueToObject(context, value, nullptr);
    return function && JSObjectIsFunction(context, function) ? function : nullptr;
}

std::string stringOf(JSContextRef context, JSValueRef value)
{
    // A null value or a failed conversion gives an empty string.
    JSStringRef text = value ? JSValueToStringCopy(context, value, nullptr) : nullptr;
    return text ? ScriptString::adopt(text).utf8() : std::string();
}

// The bytes of a Uint8Array argument, copied; false for anything else.
bool bytesArg(
    JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, std::vector<uint8_t>& bytes)
{
    // Only a Uint8Array is accepted; other typed arrays and plain buffers are refused.
    if (i >= argc || JSValueGetTypedArrayType(context, argv[i], nullptr) != kJSTypedArrayTypeUint8Array)
        return false;
    JSObjectRef array = JSValueToObject(context, argv[i], nullptr);
    auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, array, nullptr));
    size_t length = JSObjectGetTypedArrayByteLength(context, array, nullptr);
    // A null pointer with a nonzero length is refused, while an empty array gives empty bytes.
    if (!base && length)
        return false;
    // The pointer is treated as the start of the whole underlying buffer, so the view's byte
    // offset is added.
    base += JSObjectGetTypedArrayByteOffset(context, array, nullptr);
    bytes.assign(base, base + length);
    return true;
}

// Script side `postToNode(id, bytes)`. The call is ignored unless a scope exists and the second
// argument is a Uint8Array, and the id is truncated to an int.
JSValueRef postToNode(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    AudioWorkletScope* scope = AudioWorkletScope::of(context);
    AudioWorkletScope::Event event;
    event.kind = AudioWorkletScope::Event::Kind::Message;
    if (scope && argc >= 2 && bytesArg(context, argc, argv, 1, event.bytes)) {
        event.id = static_cast<int>(JSValueToNumber(context, argv[0], nullptr));
        scope->report(std::move(event));
    }
    return JSValueMakeUndefined(context);
}

// Script side `registered(name, text)`: both arguments are converted to strings and reported to
// the page.
JSValueRef registered(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    AudioWorkletScope* scope = AudioWorkletScope::of(context);
    if (scope && argc >= 2) {
        AudioWorkletScope::Event event;
        event.kind = AudioWorkletScope::Event::Kind::Registered;
        event.name = stringOf(context, argv[0]);
        event.text = stringOf(context, argv[1]);
        scope->report(std::move(event));
    }
    return JSValueMakeUndefined(context);
}

JSValueRef logLine(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc >= 2) {
        double level = JSValueToNumber(context, argv[0], nullptr);
        // Level 3 and above logs as an error, 2 up to 3 as a warning, anything lower as info; for
        // example 2.5 becomes a warning.
        int native = level >= 3 ? LOG_ERROR : level >= 2 ? LOG_WARNING : LOG_INFO;
        logPrint(native, "Audio worklet: %s", stringOf(context, argv[1]).c_str());
    }
    return JSValueMakeUndefined(context);
}

void setFunction(
    JSContextRef context, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback callback)
{
    ScriptString key(name);
    // Made non-deletable so script cannot remove the native entry points.
    JSObjectSetProperty(context, object, key, JSObjectMakeFunctionWithCallback(context, key, callback),
        kJSPropertyAttributeDontDelete, nullptr);
}

// Ownership moves to the heap vector, which the engine frees through the deallocator once the
// buffer is collected. If creation fails, it is freed here and null is returned, and every caller
// checks for null.
JSObjectRef makeArrayBuffer(JSContextRef context, std::vector<uint8_t> bytes)
{
    auto* holder = new std::vector<uint8_t>(std::move(bytes));
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        context, holder->data(), holder->size(),
        [](void*, void* owner) { delete static_cast<std::vector<uint8_t>*>(owner); }, holder, nullptr);
    if (!buffer)
        delete holder;
    return buffer;
}

} // namespace

AudioWorkletScope::AudioWorkletScope(double sampleRate)
    : m_sampleRate(sampleRate)
{
}

AudioWorkletScope::~AudioWorkletScope()
{
    // Releases the context and every protected processor buffer.
    shutDown();
}

AudioWorkletScope* AudioWorkletScope::of(JSContextRef context)
{
    // Depends on `setUp` storing `this` in the global's private slot. `shutDown` clears it, so
    // later callbacks get null and do nothing.
    return static_cast<AudioWorkletScope*>(JSObjectGetPrivate(JSContextGetGlobalObject(context)));
}

void AudioWorkletScope::startClock(double seconds)
{
    // `m_overran` stays set after a call until the next `startClock`, which lets callers tell
    // termination from an ordinary exception.
    m_overran = false;
    clockid_t clock = threadClock();
    m_clock = clock;
    // Example: 0.02 s puts the deadline 20,000,000 ns past now, on the same clock that `overran`
    // reads.
    m_deadline = nanosecondsOn(clock) + static_cast<int64_t>(seconds * 1e9);
}

bool AudioWorkletScope::overran()
{
    int64_t deadline = m_deadline.load();
    // A deadline of 0 means no call is being timed; callers reset it after each evaluation.
    if (deadline != 0 && nanosecondsOn(m_clock.load()) > deadline) {
        m_overran = true;
        return true;
    }
    return false;
}

// ---- Page thread ----

void AudioWorkletScope::addModule(int job, std::string source, std::string url)
{
    Task task;
    task.kind = Task::Kind::Module;
    task.id = job;
    task.text = std::move(source);
    task.name = std::move(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    // After shutdown the job still gets an answer: its ModuleDone event carries an AbortError.
    if (m_closed) {
        Event event;
        event.kind = Event::Kind::ModuleDone;
        event.id = job;
        event.name = "AbortError";
        event.text = "The audio worklet is gone.";
        m_events.push_back(std::move(event));
        return;
    }
    m_tasks.push_back(std::move(task));
}

void AudioWorkletScope::createProcessor(
    int node, std::string name, std::vector<uint8_t> options, std::vector<int> layout)
{
    Task task;
    task.kind = Task::Kind::Create;
    task.id = node;
    task.name = std::move(name);
    task.bytes = std::move(options);
    task.layout = std::move(layout);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once closed, a new processor is silently dropped.
    if (!m_closed)
        m_tasks.push_back(std::move(task));
}

void AudioWorkletScope::postMessage(int node, std::vector<uint8_t> bytes)
{
    Task task;
    task.kind = Task::Kind::Message;
    task.id = node;
    task.bytes = std::move(bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return;
    // The limit counts every queued task, not just messages. The warning is logged once for the
    // life of the scope, because the flag is shared with `report`.
    if (m_tasks.size() >= kMaxQueued) {
        if (!m_droppedLogged)
            logPrint(
                LOG_WARNING, "Audio worklet: messages to the worklet are dropped (it is not taking them)");
        m_droppedLogged = true;
        return;
    }
    m_tasks.push_back(std::move(task));
}

void AudioWorkletScope::dropProcessor(int node)
{
    Task task;
    task.kind = Task::Kind::Drop;
    task.id = node;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed)
        m_tasks.push_back(std::move(task));
}

std::vector<AudioWorkletScope::Event> AudioWorkletScope::takeEvents()
{
    // Swapping hands over every event in arrival order and leaves the queue empty in one step
    // under the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Event> events;
    events.swap(m_events);
    return events;
}

void AudioWorkletScope::report(Event event)
{
    // Only Message events are bounded; module results, registrations and errors are always queued.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Messages beyond the limit go (the page is not taking them); the other reports are few.
    if (event.kind == Event::Kind::Message && m_events.size() >= kMaxQueued) {
        if (!m_droppedLogged)
            logPrint(LOG_WARNING, "Audio worklet: messages to the page are dropped (it is not taking them)");
        m_droppedLogged = true;
        return;
    }
    m_events.push_back(std::move(event));
}

// ---- The rendering thread ----

bool AudioWorkletScope::setUp()
{
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "AudioWorkletGlobalScope";
    // The group gets the time-limit callback before the context exists, so even the bootstrap
    // script is interruptible.
    JSClassRef globalClass = JSClassCreate(&definition);
    JSContextGroupRef group = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(group, kCheckSeconds, shouldTerminate, this);
    m_context = JSGlobalContextCreateInGroup(group, globalClass);
    // The group and class are released right after the context is made; only the context is kept.
    JSContextGroupRelease(group);
    JSClassRelease(globalClass);
    JSObjectRef global = JSContextGetGlobalObject(m_context);
    // Lets `of()` find this scope from inside native callbacks.
    JSObjectSetPrivate(global, this);

    m_native = JSObjectMake(m_context, nullptr, nullptr);
    // Protected because `construct`, `run`, `deliver` and `drop` are looked up on this object and
    // kept as raw pointers.
    JSValueProtect(m_context, m_native);
    ScriptString rate("sampleRate");
    JSObjectSetProperty(m_context, m_native, rate, JSValueMakeNumber(m_context, m_sampleRate),
        kJSPropertyAttributeReadOnly, nullptr);
    setFunction(m_context, m_native, "postToNode", postToNode);
    setFunction(m_context, m_native, "registered", registered);
    setFunction(m_context, m_native, "log", logLine);
    ScriptString nativeName("vesko_native");
    // Exposed on the global only while the bootstrap runs; it is deleted right after, so later
    // module code does not find it there.
    JSObjectSetProperty(m_context, global, nativeName, m_native, kJSPropertyAttributeDontEnum, nullptr);

    ScriptString bootstrap(audioWorkletGlobalScript());
    ScriptString bootstrapUrl(audioWorkletGlobalScriptUrl());
    JSValueRef exception = nullptr;
    // Bootstrap gets the same time allowance as a module.
    startClock(kModuleSeconds);
    JSEvaluateScript(m_context, bootstrap, nullptr, bootstrapUrl, 1, &exception);
    m_deadline = 0;
    JSObjectDeleteProperty(m_context, global, nativeName, nullptr);
    m_construct = functionProperty(m_context, m_native, "construct");
    m_run = functionProperty(m_context, m_native, "run");
    m_deliver = functionProperty(m_context, m_native, "deliver");
    m_drop = functionProperty(m_context, m_native, "drop");
    // Any exception or any of the four functions missing makes setup fail, and `service` then
    // marks the scope broken for good.
    if (exception || !m_construct || !m_run || !m_deliver || !m_drop) {
        logPrint(LOG_ERROR, "The audio worklet's global could not be made: %s",
            exception ? stringOf(m_context, exception).c_str() : "its functions are missing");
        return false;
    }
    return true;
}

void AudioWorkletScope::service()
{
    // Tasks run outside the lock so the page thread is not held while script runs. `report` also
    // takes `m_mutex`, which would deadlock if the tasks ran under it.
    std::deque<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || m_tasks.empty())
            return;
        tasks.swap(m_tasks);
    }
    // The context is built lazily at the first non-empty batch, and a failed build is never
    // retried.
    if (!m_context && !m_broken && !setUp())
        m_broken = true;
    for (Task& task : tasks)
        run(task);
}

void AudioWorkletScope::run(Task& task)
{
    // A broken scope still answers each module task with an AbortError; every other task is
    // dropped.
    if (m_broken) {
        if (task.kind == Task::Kind::Module) {
            Event event;
            event.kind = Event::Kind::ModuleDone;
            event.id = task.id;
            event.name = "AbortError";
            event.text = "The audio worklet could not be started.";
            report(std::move(event));
        }
        return;
    }
    switch (task.kind) {
    case Task::Kind::Module:
        runModule(task);
        break;
    case Task::Kind::Create:
        construct(task);
        break;
    case Task::Kind::Message: {
        auto found = m_processors.find(task.id);
        // Messages to unknown or failed processors are dropped without notice.
        if (found == m_processors.end() || found->second.failed)
            break;
        JSValueRef args[2]
            = { JSValueMakeNumber(m_context, task.id), makeArrayBuffer(m_context, std::move(task.bytes)) };
        std::string error;
        // A null `args[1]` means the buffer could not be made, so the call is skipped.
        if (args[1] && !call(m_deliver, 2, args, kCallSeconds, error))
            logPrint(LOG_ERROR, "Audio worklet: a message handler failed: %s", error.c_str());
        break;
    }
    case Task::Kind::Drop: {
        auto found = m_processors.find(task.id);
        if (found == m_processors.end())
            break;
        // Unprotects the shared buffer before the entry goes, then lets the script forget the
        // processor.
        release(found->second);
        m_processors.erase(found);
        JSValueRef id = JSValueMakeNumber(m_context, task.id);
        std::string error;
        call(m_drop, 1, &id, kCallSeconds, error);
        break;
    }
    }
}

void AudioWorkletScope::runModule(Task& task)
{
    // ModuleDone is reported in every case; on success `name` and `text` stay empty.
    Event event;
    event.kind = Event::Kind::ModuleDone;
    event.id = task.id;
    ScriptString source(task.text);
    ScriptString url(task.name);
    JSValueRef exception = nullptr;
    startClock(kModuleSeconds);
    // AD-HOC: a module is evaluated as a classic script: worklet modules that games ship import
    // nothing.
    JSEvaluateScript(m_context, source, nullptr, url, 1, &exception);
    m_deadline = 0;
    // Termination shows up as an exception too, so the overrun check has to come first to report
    // it as an AbortError.
    if (m_overran) {
        event.name = "AbortError";
        event.text = "The module " + task.name + " ran for too long and was stopped.";
    } else if (exception) {
        event.text = describe(exception, &event.name);
    }
    report(std::move(event));
}

void AudioWorkletScope::construct(Task& task)
{
    Processor processor;
    processor.layout = task.layout;
    std::vector<int>& layout = processor.layout;
    // The layout is [params, layout[1], output count, channels of each output]; its length must be
    // exactly 3 plus the output count.
    bool valid = layout.size() >= 3 && layout[0] >= 0 && layout[0] <= WorkletNode::kMaxParams
        && layout[1] >= 0 && layout[1] <= WorkletNode::kMaxPorts && layout[2] >= 0
        && layout[2] <= WorkletNode::kMaxPorts && layout.size() == static_cast<size_t>(3 + layout[2]);
    size_t length = 0;
    if (valid) {
        // The buffer holds one flag and Q samples per param, 2Q input samples, then Q per output
        // channel, where Q is `kRenderQuantum`. A channel count of 0 reserves two channels.
        // Example: 2 params and one output of 0 channels give 2(1+Q) + 2Q + 2Q floats.
        length = static_cast<size_t>(layout[0]) * (1 + kRenderQuantum) + 2 * kRenderQuantum;
        for (int o = 0; o < layout[2]; ++o) {
            int channels = layout[static_cast<size_t>(3 + o)];
            valid = valid && channels >= 0 && channels <= WorkletNode::kMaxChannels;
            length += static_cast<size_t>(channels ? channels : 2) * kRenderQuantum;
        }
    }
    // An invalid layout leaves no entry, so `process` keeps answering Waiting for that node.
    if (!valid)
        return;
    processor.length = length;
    std::vector<JSValueRef> sizes;
    for (int value : layout)
        sizes.push_back(JSValueMakeNumber(m_context, value));
    ScriptString name(task.name);
    JSValueRef args[4] = {
        JSValueMakeNumber(m_context, task.id),
        JSValueMakeString(m_context, name),
        makeArrayBuffer(m_context, std::move(task.bytes)),
        JSObjectMakeArray(m_context, sizes.size(), sizes.data(), nullptr),
    };
    std::string error;
    // The script must return the shared Float32Array; its length is checked at each use.
    JSValueRef io = args[2] ? call(m_construct, 4, args, kCallSeconds, error) : nullptr;
    // The entry is stored even when construction failed, so `fail` can mark it and `process` then
    // answers Finished.
    auto [entry, added] = m_processors.insert_or_assign(task.id, std::move(processor));
    (void)added;
    if (!io || JSValueGetTypedArrayType(m_context, io, nullptr) != kJSTypedArrayTypeFloat32Array) {
        fail(task.id, entry->second, error.empty() ? "The processor could not be made." : error);
        return;
    }
    entry->second.io = JSValueToObject(m_context, io, nullptr);
    // Protected so the engine keeps the array alive between calls; `release` undoes this.
    JSValueProtect(m_context, entry->second.io);
}

AudioWorkletScope::ProcessResult AudioWorkletScope::process(
    WorkletNode& node, const RenderState& state, const AudioBus& input, bool connected, AudioBus& output)
{
    // Returns Waiting while the processor does not exist yet, Finished once it is broken or
    // failed, and Played after calling the script.
    if (m_broken)
        return ProcessResult::Finished;
    auto found = m_context ? m_processors.find(node.id()) : m_processors.end();
    if (found == m_processors.end())
        return ProcessResult::Waiting;
    Processor& processor = found->second;
    if (processor.failed)
        return ProcessResult::Finished;
    const std::vector<int>& layout = processor.layout;
    const int params = layout[0];
    // Start of the first output's samples, right after the params and the 2Q input region.
    const size_t firstOutput = static_cast<size_t>(params) * (1 + kRenderQuantum) + 2 * kRenderQuantum;

    // The shared floats, checked at every use: the script may have given their buffer away.
    auto samples = [&]() -> float* {
        // The count must equal the length fixed at construction; otherwise null is returned and
        // the processor is failed.
        auto* base = static_cast<float*>(JSObjectGetTypedArrayBytesPtr(m_context, processor.io, nullptr));
        size_t count = JSObjectGetTypedArrayLength(m_context, processor.io, nullptr);
        return base && count == processor.length
            ? base + JSObjectGetTypedArrayByteOffset(m_context, processor.io, nullptr) / sizeof(float)
            : nullptr;
    };
    float* io = samples();
    if (!io) {
        fail(node.id(), processor, "Uncaught TypeError: the processor's sample buffers were detached.");
        return ProcessResult::Finished;
    }
    // A constant param gets flag 1 and only its first value copied, while a varying one gets flag
    // 0 and Q values. Params beyond the node's own count are left untouched.
    for (int p = 0; p < params && static_cast<size_t>(p) < node.paramCount(); ++p) {
        bool constant = node.paramConstant(p);
        io[p] = constant ? 1.0f : 0.0f;
        std::memcpy(io + params + static_cast<size_t>(p) * kRenderQuantum, node.paramValues(p),
            (constant ? 1 : kRenderQuantum) * sizeof(float));
    }
    // A connected input counts 1 to `kMaxChannels` channels and an unconnected one counts 0;
    // silent input is written as zeros.
    const int inputChannels = connected ? std::clamp(input.channels, 1, kMaxChannels) : 0;
    float* in = io + static_cast<size_t>(params) * (1 + kRenderQuantum);
    for (int c = 0; c < inputChannels; ++c) {
        if (input.silent)
            std::fill(in + c * kRenderQuantum, in + (c + 1) * kRenderQuantum, 0.0f);
        else
            std::memcpy(in + c * kRenderQuantum, input.channel(c), kRenderQuantum * sizeof(float));
    }
    // Passed to the script as the channel count to follow, at least 1. It is also the output width
    // when `layout[3]` is 0; an unconnected node, for example, gets one output channel.
    const int following = std::max(inputChannels, 1);
    JSValueRef args[4] = {
        JSValueMakeNumber(m_context, node.id()),
        JSValueMakeNumber(m_context, static_cast<double>(state.frame)),
        JSValueMakeNumber(m_context, inputChannels),
        JSValueMakeNumber(m_context, following),
    };
    std::string error;
    JSValueRef result = call(m_run, 4, args, kCallSeconds, error);
    // What the processor wrote before it returned (or failed) is heard, as in Chromium.
    io = samples();
    // Only the first output is copied to the bus; with no outputs, or no usable buffer, the bus is
    // cleared to one channel.
    if (layout[2] > 0 && io) {
        int channels = layout[3] ? layout[3] : following;
        output.clear(std::min(channels, kMaxChannels));
        output.silent = false;
        for (int c = 0; c < output.channels; ++c)
            std::memcpy(output.channel(c), io + firstOutput + static_cast<size_t>(c) * kRenderQuantum,
                kRenderQuantum * sizeof(float));
    } else {
        output.clear(1);
    }
    // Failures come after the copy, so this quantum still counts as Played.
    if (!result) {
        fail(node.id(), processor, error);
        return ProcessResult::Played;
    }
    if (!io) {
        fail(node.id(), processor, "Uncaught TypeError: the processor's sample buffers were detached.");
        return ProcessResult::Played;
    }
    if (!JSValueToBoolean(m_context, result)) {
        // Done by its own word: it stays silent and is not called again (as Chromium does).
        processor.failed = true;
        release(processor);
        JSValueRef id = JSValueMakeNumber(m_context, node.id());
        call(m_drop, 1, &id, kCallSeconds, error);
        node.finishProcessing();
    }
    return ProcessResult::Played;
}

void AudioWorkletScope::fail(int node, Processor& processor, const std::string& message)
{
    // Failing twice is harmless: `release` nulls `io`, and the flag stays set.
    processor.failed = true;
    release(processor);
    Event event;
    event.kind = Event::Kind::ProcessorError;
    event.id = node;
    event.text = message;
    report(std::move(event));
    // Asks the script to forget the processor when possible; any error from that call is ignored.
    if (m_context && m_drop) {
        JSValueRef id = JSValueMakeNumber(m_context, node);
        std::string ignored;
        call(m_drop, 1, &id, kCallSeconds, ignored);
    }
}

void AudioWorkletScope::release(Processor& processor)
{
    // `io` is nulled even without a context, so a second release does nothing.
    if (processor.io && m_context)
        JSValueUnprotect(m_context, processor.io);
    processor.io = nullptr;
}

JSValueRef AudioWorkletScope::call(
    JSObjectRef function, size_t argc, const JSValueRef argv[], double seconds, std::string& error)
{
    startClock(seconds);
    JSValueRef exception = nullptr;
    // Called with no `this` object.
    JSValueRef result = JSObjectCallAsFunction(m_context, function, nullptr, argc, argv, &exception);
    // Reset straight away so the periodic termination check is idle between calls.
    m_deadline = 0;
    if (m_overran) {
        error = "Uncaught Error: the script ran for longer than "
            + std::to_string(static_cast<int>(seconds * 1000)) + " ms and was stopped.";
        return nullptr;
    }
    // An exception or a null result counts as failure, and the caller gets null with `error`
    // filled in.
    if (exception || !result) {
        error = "Uncaught " + describe(exception);
        return nullptr;
    }
    return result;
}

std::string AudioWorkletScope::describe(JSValueRef exception, std::string* name)
{
    // With no exception value the text is just "Error".
    if (!exception)
        return "Error";
    // When a name is wanted, an object exception gives its `message` property, and its `name`
    // property unless that is empty or "undefined". Otherwise the whole value is converted to a
    // string.
    if (name) {
        *name = "Error";
        if (JSValueIsObject(m_context, exception)) {
            JSObjectRef object = JSValueToObject(m_context, exception, nullptr);
            ScriptString nameKey("name");
            ScriptString messageKey("message");
            std::string found = stringOf(m_context, JSObjectGetProperty(m_context, object, nameKey, nullptr));
            if (!found.empty() && found != "undefined")
                *name = found;
            return stringOf(m_context, JSObjectGetProperty(m_context, object, messageKey, nullptr));
        }
    }
    return stringOf(m_context, exception);
}

void AudioWorkletScope::shutDown()
{
    {
        // Closing under the lock first makes later page-thread calls refuse their tasks, and the
        // queued ones are discarded.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_tasks.clear();
    }
    if (!m_context)
        return;
    for (auto& [id, processor] : m_processors)
        release(processor);
    m_processors.clear();
    JSValueUnprotect(m_context, m_native);
    m_native = nullptr;
    m_construct = m_run = m_deliver = m_drop = nullptr;
    // Clearing the private slot makes `of()` return null, so any callback after this does nothing.
    JSObjectSetPrivate(JSContextGetGlobalObject(m_context), nullptr);
    JSGlobalContextRelease(m_context);
    m_context = nullptr;
}

} // namespace vesko::webaudio
