#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace vesko {

class NativeContext;

// The runtime's background threads and its way back to the main thread.
//
// One process-wide pool of four workers named "VeskoAsyncTask", each with its own queue, and
// one for the work a page waits for (`runAsyncWaited`).
// A task is a work function run on the worker with the fewest tasks queued or running, paired with a
// completion that runs on the main thread once the work is done. Any thread may also queue
// a plain function for the main thread; the frame update drains that queue within a
// per-frame budget.
//
// Work functions must not touch scripts, GL or views: only their completions may.
//
// The workers run `kWorkerNiceSteps` nice steps below the thread that made the pool (the main
// thread), and with more than one processor in the scheduler's idle class: their work is never
// what a frame waits for, so while the processor is short it goes to the frame and to the
// threads the frame does wait for (the GL rasteriser's, which would otherwise wait a scheduler
// slice behind a worker on the processor they wake on), and the workers take what is left.
// Where the processor is free they run as fast as before. On a single processor they keep the
// lower priority alone, so that a busy game cannot starve its own loading.
//
// The pool exists from `init` until the system is destroyed. Anything posted outside that
// window, or after the stop began, is dropped without running. Dropped work items are
// destroyed, so the callable form of `runAsync` frees whatever its captures own; the
// data-pointer form leaves the data to the caller. A completion is destroyed on the main
// thread after it ran, or when dropped by the thread that posted it or by the thread that
// stops the pool (the main thread), never on a worker; a work function's captures may be
// destroyed on the worker.
class AsyncTaskSystem {
public:
    using Completion = std::function<void(void* data)>;
    using Work = std::function<void()>;
    using MainFunction = std::function<void()>;

    static constexpr int kWorkerCount = 4;
    static constexpr int kWorkerNiceSteps = 10;
    static constexpr std::chrono::microseconds kFrameBudget { 16000 };

    explicit AsyncTaskSystem(NativeContext* owner);
    virtual ~AsyncTaskSystem();
    AsyncTaskSystem(const AsyncTaskSystem&) = delete;
    AsyncTaskSystem& operator=(const AsyncTaskSystem&) = delete;

    // Creates the pool and its four workers. Always true.
    virtual bool init();
    // Once per frame on the main thread: runs the main-thread queue within the budget.
    virtual void update(float dt);

    NativeContext* owner() const { return m_owner; }

    // Runs `work` on the least-loaded worker, then `completion(data)` on the main thread
    // unless the system is stopping by then. An empty completion posts nothing.
    static void runAsync(Completion completion, void* data, Work work);
    // The same with a completion that owns what it needs: a dropped task destroys both
    // callables, releasing their captures.
    static void runAsync(Work work, MainFunction completion);
    // The same for work a page waits for before it can go on (the body of a response it asked
    // for): run on a worker of its own ("VeskoWaitedTask", made by `init`) at the main thread's
    // priority: in the idle class, a 100 MB body read back from its file took 2-4 s on a busy
    // machine of 8 processors (13 s in one run) after its download had ended, while the page
    // showed its loading bar. Without that worker (a pool made by `createPool` and
    // `addWorker`) it goes to the others.
    static void runAsyncWaited(Work work, MainFunction completion);

    // Queues `function` for the main thread (any thread). Empty functions and posts while no
    // pool exists are ignored.
    static void postToMainLoop(MainFunction function);

    // Called (on the posting thread, outside every lock) when the main-thread queue receives
    // work while it was empty, so that a host can drain it between frames instead of letting
    // the work wait for the next one. A waker installed while work waits is called at once.
    // Empty: the queue waits for the frame.
    static void setMainQueueWaker(std::function<void()> waker);

    // Main thread: runs queued functions in order until the budget is spent (checked after each
    // function, so one long function runs whole); what is left, and what the functions post,
    // waits for the next drain, ahead of later posts. It never
    // waits for a worker: when one is posting at that moment, the queue is left for the next
    // drain (the next post wakes the host again).
    static void runMainQueue();
    static void runMainQueue(std::chrono::microseconds budget);

    // Whether a pool with at least one worker exists, so that work posted now will run.
    static bool hasWorkers();

    // Replaces any existing pool by an empty one. Always true.
    static bool createPool();
    // Starts one worker in the pool; false without an owner or without a pool.
    static bool addWorker(NativeContext* owner);
    // Stops and joins every worker, drops queued work and pending main-thread functions.
    static void destroyPool();

    // Test tooling: while held, workers leave queued tasks where they are, so the choice of
    // worker can be observed. Running tasks are not affected.
    static void holdWorkers(bool hold);
    // Test tooling: no task is queued or running (completions may still wait for the main thread).
    static bool isIdle();
    // Test tooling: runs `whileHeld` holding the lock a post to the main-thread queue takes, as a
    // worker that lost the processor in the middle of a post would.
    static void holdMainQueueLock(const std::function<void()>& whileHeld);

private:
    static void workerLoop(void* worker);
    static bool startWorker(NativeContext* owner, bool waited);

    NativeContext* m_owner;
};

} // namespace vesko
