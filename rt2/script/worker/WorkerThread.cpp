#include "rt2/script/worker/WorkerThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/sys/Thread.h"
#include "rt2/core/Log.h"
#include "rt2/script/AtomicsWaitAsync.h"
#include "rt2/script/EngineRunLoop.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/worker/SharedMemory.h"
#include "rt2/script/worker/WorkerNatives.h"
#include "rt2/script/worker/WorkerScripts.h"

// Exported by the engine's library, not declared in its public headers.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(
    JSGlobalContextRef context, JSObjectRef function, JSValueRef* exception);
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
extern "C" JS_EXPORT void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void* data);

namespace vesko {

namespace {

// How far below the page's thread a worker's thread runs (nice steps).
constexpr int kWorkerNiceSteps = 10;

// How often a running script asks whether its worker was terminated, in the worker thread's
// own processor time (the engine's limit counts that, not the clock): a worker runs below the
// page's priority, so on a busy machine 50 ms of it took a second to come, and the end of a run
// waited that long for a worker spinning in its script.
constexpr double kTerminationCheckSeconds = 0.01;

// A terminated worker's script stops at the engine's next trap check. The engine's default traps
// reach optimised code with a signal, which a thread spinning in such code does not always take
// here; polled traps are checked at every loop's back edge in every tier. Set while the program
// loads, before the engine reads its options and before any thread could read the environment.
[[maybe_unused]] const bool g_pollingTraps = [] { return ::setenv("JSC_usePollingTraps", "1", 0) == 0; }();

// Lets a few threads at a time make their engines, and a few end theirs. An engine's end does
// not wait behind others' making: at the runtime's end, workers still making their engines would
// otherwise hold up the end of those already made, each turn at the workers' lower priority.
class EngineGate {
public:
    static constexpr int kConcurrent = 4;

    // A turn to make an engine; false (and no turn) once `stop` holds.
    bool enter(const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turn.wait(lock, [&] { return stop.load() || m_making < kConcurrent; });
        if (stop.load())
            return false;
        ++m_making;
        return true;
    }
    void leave()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_making;
        }
        m_turn.notify_all();
    }
    // A turn to end an engine: always given.
    void enterEnd()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turn.wait(lock, [&] { return m_ending < kConcurrent; });
        ++m_ending;
    }
    void leaveEnd()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_ending;
        }
        m_turn.notify_all();
    }
    // Wakes the waiters to look at their stop flags again.
    void wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_making { 0 };
    int m_ending { 0 };
};

EngineGate& engineGate()
{
    static auto* gate = new EngineGate;
    return *gate;
}

bool shouldTerminate(JSContextRef context, void* data)
{
    if (static_cast<WorkerThread*>(data)->terminating())
        return true;
    // The engine does not always start the limit again by itself after an answer of "go on":
    // started anew here, the next check comes one period later whatever the engine does.
    JSContextGroupSetExecutionTimeLimit(
        JSContextGetGroup(context), kTerminationCheckSeconds, shouldTerminate, data);
    return false;
}

JSValueRef property(JSContextRef context, JSObjectRef object, const char* name)
{
    ScriptString key(name);
    return JSObjectGetProperty(context, object, key, nullptr);
}

JSObjectRef functionProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    JSValueRef value = property(context, object, name);
    if (!value || !JSValueIsObject(context, value))
        return nullptr;
    JSObjectRef function = JSValueToObject(context, value, nullptr);
    return function && JSObjectIsFunction(context, function) ? function : nullptr;
}

std::atomic<size_t> startedNotJoined { 0 };

// Wakes waitUntilFinished() at each worker thread's end.
std::mutex& finishMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::condition_variable& finishWake()
{
    static auto* wake = new std::condition_variable;
    return *wake;
}

} // namespace

size_t WorkerThread::threadsNotJoined()
{
    return startedNotJoined.load();
}

WorkerThread::WorkerThread(Setup setup, ToParent toParent)
    : m_setup(std::move(setup))
    , m_toParent(std::move(toParent))
    , m_start(std::chrono::steady_clock::now())
    , m_pageNice(platform::currentThreadNice())
{
    m_thread = std::thread([this] { run(); });
    ++startedNotJoined;
}

WorkerThread::~WorkerThread()
{
    terminate();
    join();
}

void WorkerThread::post(WorkerPacket packet)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A worker that ended (it closed itself) reads nothing more: the packet, and the memory
        // its message moved, go when it does, after the lock.
        if (m_inboxClosed)
            return;
        m_inbox.push_back(std::move(packet));
        EngineRunLoop::wake(m_engineLoop);
    }
    m_wake.notify_all();
}

void WorkerThread::terminate()
{
    tellToStop();
    engineGate().wake();
}

void WorkerThread::terminateAll(const std::vector<WorkerThread*>& workers)
{
    // Every wake of the gate wakes every worker waiting at it, each at the workers' lower
    // priority and each through the gate's lock, which the waking thread then queues for: for
    // hundreds of workers told one by one, hundreds of times over.
    for (WorkerThread* worker : workers)
        worker->tellToStop();
    engineGate().wake();
}

void WorkerThread::tellToStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Leaving its script, ending its engine and its thread is all a stopped worker still
        // does, and the end of a run or a page waits for it: at the workers' lower priority, a
        // busy machine left a worker in a loop a second or more to reach its next check. The
        // id is that of the running thread (it is cleared under this lock before the thread
        // ends), so no other thread is raised. Where the system does not let a priority be
        // raised, the worker ends at its own.
        if (!m_terminating.exchange(true) && m_threadId)
            platform::setThreadNice(m_threadId, m_pageNice);
        EngineRunLoop::wake(m_engineLoop);
    }
    m_wake.notify_all();
    m_backlog->wake();
}

bool WorkerThread::waitUntilFinished(
    const std::vector<WorkerThread*>& workers, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(finishMutex());
    return finishWake().wait_until(lock, deadline, [&] {
        return std::all_of(
            workers.begin(), workers.end(), [](const WorkerThread* w) { return w->finished(); });
    });
}

void WorkerThread::markFinished()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = 0;
    }
    {
        std::lock_guard<std::mutex> lock(finishMutex());
        m_finished = true;
    }
    finishWake().notify_all();
}

void WorkerThread::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
        --startedNotJoined;
    }
}

WorkerThread* WorkerThread::of(JSContextRef context)
{
    return static_cast<WorkerThread*>(JSObjectGetPrivate(JSContextGetGlobalObject(context)));
}

void WorkerThread::sendToParent(WorkerPacket packet)
{
    if (m_terminating || !m_toParent)
        return;
    size_t bytes = packet.bytes.size();
    if (!m_backlog->enter(bytes, m_terminating))
        return;
    m_toParent(std::move(packet), BacklogTicket(m_backlog, bytes));
}

bool WorkerThread::Backlog::enter(size_t bytes, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [&] {
        return stop.load() || m_packets == 0 || (m_packets < kMaxPackets && m_bytes + bytes <= kMaxBytes);
    });
    if (stop.load())
        return false;
    ++m_packets;
    m_bytes += bytes;
    return true;
}

void WorkerThread::Backlog::leave(size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packets -= std::min<size_t>(m_packets, 1);
        m_bytes -= std::min(m_bytes, bytes);
    }
    m_room.notify_all();
}

void WorkerThread::Backlog::wake()
{
    // Taken so that a waiter between its check and its sleep cannot miss the wake.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_room.notify_all();
}

double WorkerThread::millisecondsSinceStart() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

void WorkerThread::run()
{
    platform::setThreadName("VeskoWorker");
    {
        // The page's thread runs its timers and frames ahead of its workers: a page with
        // hundreds of busy workers keeps its own thread's share of the processor, and a worker
        // still has every processor the page leaves free. One told to stop already stays at
        // the page's priority.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = platform::currentThreadId();
        if (!m_terminating)
            platform::lowerCurrentThreadPriority(kWorkerNiceSteps);
    }
    // An engine's making and its end go through the engine's process-wide locks; a few workers
    // at a time make them, so that hundreds started at once neither crowd those locks nor keep
    // a worker told to stop from ending at once.
    if (!engineGate().enter(m_terminating)) {
        markFinished();
        return;
    }
    bool ready = setUp();
    engineGate().leave();
    // A worker told to stop while it made its engine runs none of its script.
    if (ready && !m_terminating) {
        runEntryScript();
        loop();
    }
    std::deque<WorkerPacket> unread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inboxClosed = true;
        unread.swap(m_inbox);
    }
    // What was sent to the worker and never read (large moved buffers among it) is freed now,
    // not when the page lets go of the worker.
    unread.clear();
    engineGate().enterEnd();
    tearDown();
    engineGate().leaveEnd();
    markFinished();
}

void WorkerThread::detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

bool WorkerThread::setUp()
{
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "DedicatedWorkerGlobalScope";
    JSClassRef globalClass = JSClassCreate(&definition);
    EngineRunLoop::adoptThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_engineLoop = EngineRunLoop::threadContext();
    }
    JSContextGroupRef group = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(group, kTerminationCheckSeconds, shouldTerminate, this);
    m_context = JSGlobalContextCreateInGroup(group, globalClass);
    JSContextGroupRelease(group);
    giveAtomicsWaitAsync(m_context);
    JSClassRelease(globalClass);
    JSObjectRef global = JSContextGetGlobalObject(m_context);
    JSObjectSetPrivate(global, this);

    m_native = JSObjectMake(m_context, nullptr, nullptr);
    JSValueProtect(m_context, m_native);
    installWorkerNatives(m_context, m_native, m_setup.url, m_setup.name, m_setup.userAgent);
    installSharedMemoryNatives(m_context, m_native);
    installMovedBufferNatives(m_context, m_native);
    ScriptString isolatedName("crossOriginIsolated");
    JSObjectSetProperty(m_context, m_native, isolatedName,
        JSValueMakeBoolean(m_context, m_setup.crossOriginIsolated), kJSPropertyAttributeNone, nullptr);
    JSGlobalContextSetUnhandledRejectionCallback(
        m_context, workerUnhandledRejectionFunction(m_context), nullptr);
    ScriptString nativeName("vesko_native");
    JSObjectSetProperty(m_context, global, nativeName, m_native, kJSPropertyAttributeDontEnum, nullptr);

    // The worker's global, made by our own script; its hidden native object leaves the global
    // once the script has taken what it needs.
    ScriptString bootstrap(workerGlobalScript());
    ScriptString bootstrapUrl(workerGlobalScriptUrl());
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, bootstrap, nullptr, bootstrapUrl, 1, &exception);
    JSObjectDeleteProperty(m_context, global, nativeName, nullptr);
    m_onPacket = functionProperty(m_context, m_native, "onPacket");
    m_onError = functionProperty(m_context, m_native, "onError");
    if (exception || !m_onPacket || !m_onError) {
        JSStringRef text = exception ? JSValueToStringCopy(m_context, exception, nullptr) : nullptr;
        logPrint(LOG_ERROR, "The worker's global could not be made: %s",
            text ? ScriptString::adopt(text).utf8().c_str() : "its handlers are missing");
        return false;
    }

    return true;
}

void WorkerThread::runEntryScript()
{
    if (m_terminating)
        return;
    ScriptString source(m_setup.source);
    ScriptString url(m_setup.url);
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, source, nullptr, url, 1, &exception);
    if (exception)
        reportException(exception);
}

void WorkerThread::loop()
{
    while (!m_terminating && !m_closing) {
        // What the engine finished on its own (compiles, waitAsync) settles between tasks.
        EngineRunLoop::runDue();
        WorkerPacket packet;
        bool havePacket = false;
        bool timerDue = false;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_terminating)
                return;
            // Waiting replies belong to waitForReply; the loop never sees one.
            auto it = std::find_if(m_inbox.begin(), m_inbox.end(),
                [](const WorkerPacket& p) { return p.kind != WorkerPacketKind::Reply; });
            if (it != m_inbox.end()) {
                packet = std::move(*it);
                m_inbox.erase(it);
                havePacket = true;
            } else {
                auto next
                    = std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
                          return std::tie(a.second.due, a.second.order)
                              < std::tie(b.second.due, b.second.order);
                      });
                if (next != m_timers.end()) {
                    timerDue = next->second.due <= std::chrono::steady_clock::now();
                    deadline = next->second.due;
                }
            }
        }
        if (havePacket) {
            // The bytes become an ArrayBuffer of the worker's heap without a copy.
            auto* holder = new std::vector<uint8_t>(std::move(packet.bytes));
            JSValueRef exception = nullptr;
            JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
                m_context, holder->data(), holder->size(),
                [](void*, void* context) { delete static_cast<std::vector<uint8_t>*>(context); }, holder,
                &exception);
            if (!buffer) {
                delete holder;
                continue;
            }
            JSValueRef args[2] = { JSValueMakeNumber(m_context, static_cast<int>(packet.kind)), buffer };
            call(m_onPacket, 2, args);
        } else if (timerDue) {
            runDueTimer();
        } else if (!EngineRunLoop::waitAndRun(deadline)) {
            // Sleeps in the engine's loop above, so that its own work wakes the thread as a
            // packet (post() wakes it) or a timer does; where that loop cannot turn, here.
            std::unique_lock<std::mutex> lock(m_mutex);
            auto waiting = [this] {
                return m_terminating
                    || std::any_of(m_inbox.begin(), m_inbox.end(),
                        [](const WorkerPacket& p) { return p.kind != WorkerPacketKind::Reply; });
            };
            if (deadline)
                m_wake.wait_until(lock, *deadline, waiting);
            else
                m_wake.wait(lock, waiting);
        }
    }
}

bool WorkerThread::runDueTimer()
{
    auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.due, a.second.order) < std::tie(b.second.due, b.second.order);
    });
    if (next == m_timers.end() || next->second.due > std::chrono::steady_clock::now())
        return false;
    uint32_t id = next->first;
    JSObjectRef callback = next->second.callback;
    // The callback stays protected while it runs, even when it clears its own timer.
    JSValueProtect(m_context, callback);
    if (next->second.repeat) {
        next->second.due
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(next->second.interval);
        next->second.order = ++m_timerOrder;
    } else {
        JSValueUnprotect(m_context, callback);
        m_timers.erase(next);
    }
    call(callback, 0, nullptr);
    JSValueUnprotect(m_context, callback);
    (void)id;
    return true;
}

void WorkerThread::call(JSObjectRef function, size_t argc, const JSValueRef argv[])
{
    if (!function || m_terminating)
        return;
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(m_context, function, nullptr, argc, argv, &exception);
    if (exception && !m_terminating)
        reportException(exception);
}

void WorkerThread::reportException(JSValueRef exception)
{
    if (!m_onError || m_terminating)
        return;
    JSValueRef inner = nullptr;
    JSObjectCallAsFunction(m_context, m_onError, nullptr, 1, &exception, &inner);
    if (inner)
        logPrint(LOG_ERROR, "A worker's error could not be reported");
}

uint32_t WorkerThread::addTimer(JSContextRef context, JSObjectRef callback, int64_t milliseconds, bool repeat)
{
    Timer timer;
    timer.callback = callback;
    timer.interval = std::max<int64_t>(milliseconds, 0);
    timer.repeat = repeat;
    timer.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer.interval);
    timer.order = ++m_timerOrder;
    JSValueProtect(context, callback);
    uint32_t id = ++m_lastTimerId;
    if (id == 0)
        id = ++m_lastTimerId;
    m_timers[id] = timer;
    return id;
}

void WorkerThread::removeTimer(JSContextRef context, uint32_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    JSValueUnprotect(context, it->second.callback);
    m_timers.erase(it);
}

bool WorkerThread::waitForReply(WorkerPacket& reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_terminating)
            return false;
        auto it = std::find_if(m_inbox.begin(), m_inbox.end(),
            [](const WorkerPacket& p) { return p.kind == WorkerPacketKind::Reply; });
        if (it != m_inbox.end()) {
            reply = std::move(*it);
            m_inbox.erase(it);
            return true;
        }
        m_wake.wait(lock);
    }
}

void WorkerThread::tearDown()
{
    {
        // The thread's engine loop goes with the thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_engineLoop = nullptr;
    }
    if (!m_context)
        return;
    for (auto& [id, timer] : m_timers)
        JSValueUnprotect(m_context, timer.callback);
    m_timers.clear();
    if (m_native)
        JSValueUnprotect(m_context, m_native);
    m_native = nullptr;
    m_onPacket = nullptr;
    m_onError = nullptr;
    JSObjectSetPrivate(JSContextGetGlobalObject(m_context), nullptr);
    JSGlobalContextRelease(m_context);
    m_context = nullptr;
    // The page learns that the worker is gone, so that it lets go of it.
    if (m_closing && !m_terminating && m_toParent)
        m_toParent(WorkerPacket { WorkerPacketKind::Control, {}, nullptr }, BacklogTicket(nullptr, 0));
}

} // namespace vesko
