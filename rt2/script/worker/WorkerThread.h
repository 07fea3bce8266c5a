#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rt2/script/worker/MovedBuffers.h"

typedef struct _GMainContext GMainContext;

namespace vesko {

// What crosses between a worker and the page that made it. Every payload is a structured clone
// written by the scripts on either side (clone.js); the thread only moves the bytes.
enum class WorkerPacketKind : int {
    Message = 1, // postMessage's data
    Control = 2, // the runtime's own traffic: errors, console lines, fetches and their answers
    Reply = 3, // the answer a worker waits for without returning to its loop (importScripts)
};

struct WorkerPacket {
    WorkerPacketKind kind { WorkerPacketKind::Message };
    std::vector<uint8_t> bytes;
    // The buffers' memories the message moves: let go of with the packet unless its reader took
    // them.
    std::shared_ptr<MovedBufferIds> moved;
};

// One dedicated worker: a script context of its own (its own context group, so its own heap and
// collector) on a thread of its own, with a task loop of inbound packets and timers. The page's
// thread talks to it only through post() and terminate(); the worker talks back through the
// function given at construction, which it calls on its own thread.
//
// A script that never returns is stopped by the engine's execution time limit once terminate()
// was called, so neither the page nor the runtime's shutdown waits on it.
class WorkerThread {
public:
    struct Setup {
        std::string source; // the worker's script
        std::string url; // its URL (the worker's location and the script's source URL)
        std::string name; // the name given in the options
        std::string userAgent;
        bool crossOriginIsolated { false }; // gives the worker's global SharedArrayBuffer
    };
    // What a worker sent that its page has not taken yet. A worker that sends faster than the
    // page takes waits in sendToParent once this is full, so that a flood costs neither the
    // page's memory nor its frames. Shared with the page's side, which lets go of each packet's
    // share once the packet is delivered or dropped.
    class Backlog {
    public:
        static constexpr size_t kMaxPackets = 4096;
        static constexpr size_t kMaxBytes = size_t(64) << 20;
        // Waits for room for `bytes` (one packet always fits an empty backlog) unless `stop`
        // holds; then counts the packet. False when it gave up for `stop`.
        bool enter(size_t bytes, const std::atomic<bool>& stop);
        void leave(size_t bytes);
        // Wakes a waiting enter() to look at its stop flag again.
        void wake();

    private:
        std::mutex m_mutex;
        std::condition_variable m_room;
        size_t m_packets { 0 };
        size_t m_bytes { 0 };
    };
    // Takes a packet's share of the backlog for as long as the packet lives.
    class BacklogTicket {
    public:
        BacklogTicket(std::shared_ptr<Backlog> backlog, size_t bytes)
            : m_backlog(std::move(backlog))
            , m_bytes(bytes)
        {
        }
        BacklogTicket(BacklogTicket&& other) noexcept
            : m_backlog(std::move(other.m_backlog))
            , m_bytes(other.m_bytes)
        {
        }
        BacklogTicket(const BacklogTicket&) = delete;
        BacklogTicket& operator=(const BacklogTicket&) = delete;
        BacklogTicket& operator=(BacklogTicket&&) = delete;
        ~BacklogTicket()
        {
            if (m_backlog)
                m_backlog->leave(m_bytes);
        }

    private:
        std::shared_ptr<Backlog> m_backlog;
        size_t m_bytes { 0 };
    };
    using ToParent = std::function<void(WorkerPacket packet, BacklogTicket ticket)>;

    WorkerThread(Setup setup, ToParent toParent);
    // Terminates the worker and waits for its thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread: queues a packet for the worker's loop.
    void post(WorkerPacket packet);
    // Any thread: asks the worker to stop; running script is cut off at its next check.
    void terminate();
    // Any thread: asks every one of `workers` to stop, as terminate() does each. Those still
    // waiting for their turn to make an engine are woken once for all, not once for each.
    static void terminateAll(const std::vector<WorkerThread*>& workers);
    // Waits for the worker's thread to end (after terminate(), or after the worker closed itself).
    void join();
    // Waits until the threads of all of `workers` have ended (join() then returns at once for
    // each), or until `deadline`; false when one still runs then. Woken by each thread's end.
    static bool waitUntilFinished(
        const std::vector<WorkerThread*>& workers, std::chrono::steady_clock::time_point deadline);
    // Whether the worker's thread has ended (join() then returns at once). Any thread.
    bool finished() const { return m_finished.load(); }
    // Lets the thread run on without this object waiting for it; the object must then outlive
    // the thread, so it is never destroyed.
    void detach();
    // Worker threads of the process started and not joined yet (a detached one stays counted):
    // 0 once every worker ended and was joined. Any thread.
    static size_t threadsNotJoined();

    // ---- Worker thread: the natives of the worker's global ----
    static WorkerThread* of(JSContextRef context);
    void sendToParent(WorkerPacket packet);
    uint32_t addTimer(JSContextRef context, JSObjectRef callback, int64_t milliseconds, bool repeat);
    void removeTimer(JSContextRef context, uint32_t id);
    void close() { m_closing = true; }
    bool waitForReply(WorkerPacket& reply);
    double millisecondsSinceStart() const;
    bool terminating() const { return m_terminating.load(); }
    JSObjectRef nativeObject() const { return m_native; }

private:
    struct Timer {
        JSObjectRef callback { nullptr };
        std::chrono::steady_clock::time_point due;
        int64_t interval { 0 };
        bool repeat { false };
        uint64_t order { 0 };
    };

    void run();
    // Sets the worker's stop flag, raises its thread back to the page's priority and wakes its
    // loop; the engine gate is woken by the caller.
    void tellToStop();
    // The thread's last step: finished() holds from here, and waitUntilFinished() looks again.
    void markFinished();
    bool setUp();
    void runEntryScript();
    void loop();
    void tearDown();
    // Calls `function` with `argc` arguments; an exception goes to the worker's error handling.
    void call(JSObjectRef function, size_t argc, const JSValueRef argv[]);
    void reportException(JSValueRef exception);
    bool runDueTimer();

    Setup m_setup;
    ToParent m_toParent;
    std::chrono::steady_clock::time_point m_start;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // The worker thread's engine loop (under m_mutex), woken with the condition above.
    GMainContext* m_engineLoop = nullptr;
    std::deque<WorkerPacket> m_inbox; // under m_mutex
    bool m_inboxClosed { false }; // under m_mutex: the loop ended, packets are dropped
    std::atomic<bool> m_terminating { false };
    // The priority of the thread that made the worker (the page's), which a worker told to stop
    // gets back, so that on a busy machine its last steps are not starved.
    int m_pageNice { 0 };
    int m_threadId { 0 }; // under m_mutex: the thread's system id while it runs, else 0
    std::shared_ptr<Backlog> m_backlog { std::make_shared<Backlog>() };
    std::atomic<bool> m_finished { false };

    // Worker thread only.
    JSGlobalContextRef m_context { nullptr };
    JSObjectRef m_native { nullptr };
    JSObjectRef m_onPacket { nullptr };
    JSObjectRef m_onError { nullptr };
    std::map<uint32_t, Timer> m_timers;
    uint32_t m_lastTimerId { 0 };
    uint64_t m_timerOrder { 0 };
    bool m_closing { false };

    std::thread m_thread;
};

} // namespace vesko
