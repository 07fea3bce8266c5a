#include "rt2/script/bindings/worker/WorkerBindings.h"

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/worker/MovedBuffers.h"
#include "rt2/script/worker/SharedMemory.h"
#include "rt2/script/worker/WorkerThread.h"

namespace vesko {

namespace {

// A worker of the page, with the page's function that receives its packets. Main thread only.
struct PageWorker {
    std::unique_ptr<WorkerThread> thread;
    JSGlobalContextRef context { nullptr };
    JSObjectRef onPacket { nullptr };
};

// How long the end of a page waits for its workers' scripts to stop.
constexpr std::chrono::seconds kStopWait { 5 };

// Ids are never reused in a process, so that a packet posted by a worker of an earlier page
// finds nothing when it arrives.
double g_lastWorkerId = 0;

std::map<double, PageWorker>& pageWorkers()
{
    static auto* workers = new std::map<double, PageWorker>;
    return *workers;
}

std::string textArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc || JSValueIsUndefined(context, argv[i]))
        return std::string();
    return ScriptString::adopt(JSValueToStringCopy(context, argv[i], nullptr)).utf8();
}

bool bytesArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i, std::vector<uint8_t>& out)
{
    if (i >= argc || !JSValueIsObject(context, argv[i]))
        return false;
    JSObjectRef object = JSValueToObject(context, argv[i], nullptr);
    JSTypedArrayType type = JSValueGetTypedArrayType(context, argv[i], nullptr);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (type == kJSTypedArrayTypeArrayBuffer) {
        data = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(context, object, nullptr));
        size = JSObjectGetArrayBufferByteLength(context, object, nullptr);
    } else if (type != kJSTypedArrayTypeNone) {
        auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
        data = base ? base + JSObjectGetTypedArrayByteOffset(context, object, nullptr) : nullptr;
        size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
    } else {
        return false;
    }
    if (!data && size)
        return false;
    out.assign(data, data + size);
    return true;
}

PageWorker* workerOf(JSContextRef context, size_t argc, const JSValueRef argv[])
{
    if (argc < 1)
        return nullptr;
    double id = JSValueToNumber(context, argv[0], nullptr);
    auto it = pageWorkers().find(id);
    return it == pageWorkers().end() ? nullptr : &it->second;
}

// Runs on the main thread: hands a worker's packet to the page.
void deliver(double id, WorkerPacket packet)
{
    auto it = pageWorkers().find(id);
    if (it == pageWorkers().end())
        return;
    JSGlobalContextRef context = it->second.context;
    JSObjectRef onPacket = it->second.onPacket;
    auto* holder = new std::vector<uint8_t>(std::move(packet.bytes));
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        context, holder->data(), holder->size(),
        [](void*, void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, holder, nullptr);
    if (!buffer) {
        delete holder;
        return;
    }
    JSValueRef args[2] = { JSValueMakeNumber(context, static_cast<int>(packet.kind)), buffer };
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context, onPacket, nullptr, 2, args, &exception);
    if (exception)
        ScriptEngine::fromContext(context, exception);
}

// Workers told to stop whose threads may still be running: the page never waits for one.
std::vector<std::unique_ptr<WorkerThread>>& stoppingWorkers()
{
    static auto* workers = new std::vector<std::unique_ptr<WorkerThread>>;
    return *workers;
}

// Joins (at once) the stopping workers whose threads have ended.
void reapStoppedWorkers()
{
    auto& stopping = stoppingWorkers();
    for (auto it = stopping.begin(); it != stopping.end();) {
        if ((*it)->finished()) {
            (*it)->join();
            it = stopping.erase(it);
        } else {
            ++it;
        }
    }
}

// Lets go of the page's side of a worker told to stop; its thread is joined once it ended.
void forgetStopped(std::map<double, PageWorker>::iterator it)
{
    PageWorker worker = std::move(it->second);
    pageWorkers().erase(it);
    JSValueUnprotect(worker.context, worker.onPacket);
    JSGlobalContextRelease(worker.context);
    stoppingWorkers().push_back(std::move(worker.thread));
}

void forget(std::map<double, PageWorker>::iterator it)
{
    it->second.thread->terminate();
    forgetStopped(it);
    reapStoppedWorkers();
}

// workerStart(source, url, name, userAgent, onPacket[, crossOriginIsolated]) -> id
JSValueRef workerStart(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc < 5 || !JSValueIsObject(context, argv[4]))
        return JSValueMakeNumber(context, 0);
    JSObjectRef onPacket = JSValueToObject(context, argv[4], nullptr);
    if (!onPacket || !JSObjectIsFunction(context, onPacket))
        return JSValueMakeNumber(context, 0);
    WorkerThread::Setup setup;
    setup.source = textArg(context, argc, argv, 0);
    setup.url = textArg(context, argc, argv, 1);
    setup.name = textArg(context, argc, argv, 2);
    setup.userAgent = textArg(context, argc, argv, 3);
    // A worker of a cross-origin isolated page is one too.
    setup.crossOriginIsolated = argc > 5 && JSValueToBoolean(context, argv[5]);
    double id = ++g_lastWorkerId;
    PageWorker worker;
    worker.context = JSGlobalContextRetain(JSContextGetGlobalContext(context));
    worker.onPacket = onPacket;
    JSValueProtect(context, onPacket);
    worker.thread = std::make_unique<WorkerThread>(
        std::move(setup), [id](WorkerPacket packet, WorkerThread::BacklogTicket ticket) {
            // The ticket goes with the posted function: the packet leaves the worker's backlog
            // when it was delivered, or dropped with the queue.
            auto held = std::make_shared<WorkerThread::BacklogTicket>(std::move(ticket));
            AsyncTaskSystem::postToMainLoop(
                [id, packet = std::move(packet), held]() mutable { deliver(id, std::move(packet)); });
        });
    pageWorkers().emplace(id, std::move(worker));
    return JSValueMakeNumber(context, id);
}

// workerPost(id, kind, bytes[, movedIds])
JSValueRef workerPost(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    PageWorker* worker = workerOf(context, argc, argv);
    std::vector<uint8_t> bytes;
    if (!worker || argc < 3 || !bytesArg(context, argc, argv, 2, bytes))
        return JSValueMakeBoolean(context, false);
    double kind = JSValueToNumber(context, argv[1], nullptr);
    if (kind != static_cast<int>(WorkerPacketKind::Message)
        && kind != static_cast<int>(WorkerPacketKind::Control)
        && kind != static_cast<int>(WorkerPacketKind::Reply))
        return JSValueMakeBoolean(context, false);
    WorkerPacket packet { static_cast<WorkerPacketKind>(static_cast<int>(kind)), std::move(bytes), nullptr };
    if (argc > 3)
        packet.moved = std::make_shared<MovedBufferIds>(movedIdsOf(context, argv[3]));
    worker->thread->post(std::move(packet));
    return JSValueMakeBoolean(context, true);
}

// workerTerminate(id)
JSValueRef workerTerminate(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc >= 1) {
        auto it = pageWorkers().find(JSValueToNumber(context, argv[0], nullptr));
        if (it != pageWorkers().end())
            forget(it);
    }
    return JSValueMakeUndefined(context);
}

// Every worker of `context` is told to stop, all at once: a join waits for a thread at the
// workers' lower priority, so none is waited for before every worker was told. None is waited
// for here either: they end while the rest of the runtime ends, which waits for them last
// (endStoppedWorkers).
void tearDownWorkers(JSContextRef context)
{
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    std::vector<WorkerThread*> told;
    for (auto& [id, worker] : pageWorkers()) {
        if (worker.context == global)
            told.push_back(worker.thread.get());
    }
    WorkerThread::terminateAll(told);
    for (auto it = pageWorkers().begin(); it != pageWorkers().end();) {
        auto next = std::next(it);
        if (it->second.context == global)
            forgetStopped(it);
        it = next;
    }
    reapStoppedWorkers();
}

} // namespace

void registerWorkerBindings(JSContextRef context, JSObjectRef target)
{
    struct Entry {
        const char* name;
        JSObjectCallAsFunctionCallback function;
    };
    static constexpr Entry kFunctions[] = {
        { "workerStart", workerStart },
        { "workerPost", workerPost },
        { "workerTerminate", workerTerminate },
    };
    for (const Entry& entry : kFunctions) {
        ScriptString key(entry.name);
        JSObjectSetProperty(context, target, key,
            JSObjectMakeFunctionWithCallback(context, key, entry.function), kJSPropertyAttributeDontEnum,
            nullptr);
    }
    installSharedMemoryNatives(context, target);
    installMovedBufferNatives(context, target);
}

void addWorkerBindingHook()
{
    BindingRegistry::add(BindingSlot::Workers, "Worker",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerWorkerBindings(context, target);
        });
    BindingRegistry::addTeardown("Worker", tearDownWorkers);
}

void endStoppedWorkers()
{
    std::vector<WorkerThread*> stopping;
    for (auto& worker : stoppingWorkers())
        stopping.push_back(worker.get());
    WorkerThread::waitUntilFinished(stopping, std::chrono::steady_clock::now() + kStopWait);
    reapStoppedWorkers();
    // A script the engine did not cut off in time is left to run on its own thread (its worker
    // is never freed), so that no worker holds up the runtime's end; that is logged.
    for (auto& worker : stoppingWorkers()) {
        logPrint(LOG_ERROR, "A worker's script did not stop; its thread is left running");
        worker->detach();
        (void)worker.release();
    }
    stoppingWorkers().clear();
}

size_t liveWorkerCount()
{
    reapStoppedWorkers();
    return pageWorkers().size() + stoppingWorkers().size();
}

} // namespace vesko
