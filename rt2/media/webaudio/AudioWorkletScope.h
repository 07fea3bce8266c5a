#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt2/media/webaudio/AudioBus.h"

namespace vesko::webaudio {

class WorkletNode;
struct RenderState;

// The script that makes a worklet scope's global (rt2/media/webaudio/worklet/PARTS), assembled
// at build time.
std::string_view audioWorkletGlobalScript();
// "vesko://native/AudioWorkletGlobal.js"
const char* audioWorkletGlobalScriptUrl();

// An audio context's AudioWorkletGlobalScope: a script context of its own (its own context
// group, so its own heap and collector) used only by the thread that renders the context's graph
// (the output's thread for a real-time context, the page's thread for an offline render). The
// page's thread queues modules, new processors and port messages; the rendering thread runs them
// between blocks (service) and calls each processor's process() as its node renders. What the
// scope reports (finished modules, registered processors, port messages, processor errors) is
// taken by the page's thread.
//
// Page scripts are untrusted: every call into the scope runs under a time limit, after which
// the engine cuts the script off. A processor that overruns it, throws, or leaves its shared
// samples unusable is finished: its node is silent from then on and the page hears of it as
// "processorerror". A module that overruns it fails to load.
class AudioWorkletScope {
public:
    enum class ProcessResult { Waiting, Played, Finished };

    struct Event {
        enum class Kind { ModuleDone, Registered, Message, ProcessorError };
        Kind kind { Kind::Message };
        int id { 0 }; // the module's job, or the node
        std::string name; // ModuleDone: the error's name ("" on success); Registered: the processor
        std::string text; // the error's message, or the descriptors as JSON
        std::vector<uint8_t> bytes; // a message's structured clone
    };

    // The most processor time one call into the scope may take (a module's evaluation, a
    // constructor, one process(), a message handler) before it is cut off.
    static constexpr double kCallSeconds = 0.25;
    static constexpr double kModuleSeconds = 2.0;
    // Port messages and reports waiting on either side beyond these are dropped (logged once).
    static constexpr size_t kMaxQueued = 4096;

    explicit AudioWorkletScope(double sampleRate);
    ~AudioWorkletScope();
    AudioWorkletScope(const AudioWorkletScope&) = delete;
    AudioWorkletScope& operator=(const AudioWorkletScope&) = delete;

    // ---- Page thread ----
    void addModule(int job, std::string source, std::string url);
    // `layout`: param count, input count, output count, then each output's channels (0: follows
    // the input).
    void createProcessor(int node, std::string name, std::vector<uint8_t> options, std::vector<int> layout);
    void postMessage(int node, std::vector<uint8_t> bytes);
    void dropProcessor(int node);
    std::vector<Event> takeEvents();

    // ---- The rendering thread ----
    // Runs the queued work; makes the script context the first time.
    void service();
    // One block of `node`'s processor. `connected`: whether anything feeds the node's input.
    ProcessResult process(
        WorkletNode& node, const RenderState& state, const AudioBus& input, bool connected, AudioBus& output);
    // Lets go of the script context (the rendering thread ends); later work is dropped.
    void shutDown();

    // ---- The scope's natives ----
    static AudioWorkletScope* of(JSContextRef context);
    void report(Event event);
    bool overran();

private:
    struct Task {
        enum class Kind { Module, Create, Message, Drop };
        Kind kind { Kind::Message };
        int id { 0 };
        std::string name;
        std::string text;
        std::vector<uint8_t> bytes;
        std::vector<int> layout;
    };
    struct Processor {
        JSObjectRef io { nullptr };
        std::vector<int> layout;
        size_t length { 0 }; // floats in io
        bool failed { false };
    };

    bool setUp();
    void run(Task& task);
    void runModule(Task& task);
    void construct(Task& task);
    // Calls `function` under the time limit; on failure, `error` holds what to tell the page.
    JSValueRef call(
        JSObjectRef function, size_t argc, const JSValueRef argv[], double seconds, std::string& error);
    std::string describe(JSValueRef exception, std::string* name = nullptr);
    void fail(int node, Processor& processor, const std::string& message);
    // Starts the time limit of one call on this thread's processor clock.
    void startClock(double seconds);
    void release(Processor& processor);

    double m_sampleRate;

    std::mutex m_mutex;
    std::deque<Task> m_tasks; // under m_mutex
    std::vector<Event> m_events; // under m_mutex
    bool m_closed { false }; // under m_mutex
    bool m_droppedLogged { false };

    // The rendering thread only.
    JSGlobalContextRef m_context { nullptr };
    JSObjectRef m_native { nullptr };
    JSObjectRef m_construct { nullptr };
    JSObjectRef m_run { nullptr };
    JSObjectRef m_deliver { nullptr };
    JSObjectRef m_drop { nullptr };
    bool m_broken { false };
    std::unordered_map<int, Processor> m_processors;
    std::atomic<clockid_t> m_clock { CLOCK_MONOTONIC }; // the calling thread's processor clock
    std::atomic<int64_t> m_deadline { 0 }; // nanoseconds on m_clock; 0 while no call runs
    std::atomic<bool> m_overran { false };
};

} // namespace vesko::webaudio
