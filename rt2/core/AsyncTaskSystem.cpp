#include "rt2/core/AsyncTaskSystem.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <utility>
#include <vector>

#include "platform/sys/Thread.h"
#include "platform/sys/Verify.h"
#include "rt2/core/Log.h"

namespace vesko {

namespace {

// One completion for the main thread: either a plain function or a data-pointer completion
// with its data (kept apart so that the common image-load form needs no wrapper).
struct MainItem {
    AsyncTaskSystem::MainFunction function;
    AsyncTaskSystem::Completion completion;
    void* data = nullptr;

    bool empty() const { return !function && !completion; }
    void run()
    {
        if (function)
            function();
        else
            completion(data);
    }
};

struct TaskItem {
    AsyncTaskSystem::Work work;
    MainItem completion;
};

struct AsyncTaskWorker {
    pthread_t thread {};
    bool started = false;
    // Runs only the work a page waits for, at the priority of the thread that made it.
    bool waited = false;
    NativeContext* owner = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TaskItem> queue; // guarded by mutex, oldest first
    // Read without the mutex when choosing a worker; written under it.
    std::atomic<size_t> queued { 0 };
    // Whether a task taken from the queue is still running (its completion not yet posted):
    // a busy worker counts as one more queued task. Written under the mutex.
    std::atomic<bool> running { false };
    std::atomic<bool> stopping { false };
    // Guarded by mutex: the thread's system id while it runs its loop, else 0.
    int threadId = 0;
    // Guarded by mutex: completions of tasks that finished after the stop began. They never
    // run, and they are destroyed by the thread that stops the worker, after the join, never
    // on the worker: a completion may own things that only the main thread may release.
    std::vector<MainItem> unposted;
};

struct AsyncTaskPool {
    std::vector<std::unique_ptr<AsyncTaskWorker>> workers; // creation order
    std::vector<MainItem> mainQueue;
};

// Guards g_pool, its worker list and its main-thread queue. It outlives every pool so that a
// post racing with the stop finds either a live pool or none.
std::mutex g_poolMutex;
std::unique_ptr<AsyncTaskPool> g_pool;
// Guarded by g_poolMutex; copied out before it is called.
std::function<void()> g_mainQueueWaker;
std::atomic<bool> g_holdWorkers { false };
// Set when a drain of the main-thread queue found the lock held and left the queue for later:
// the next post wakes the host again even though the queue is not empty.
std::atomic<bool> g_drainSkipped { false };
// Whether the pool has a worker; written under g_poolMutex, read without it.
std::atomic<bool> g_hasWorkers { false };

constexpr char kWorkerThreadName[] = "VeskoAsyncTask";
constexpr char kWaitedWorkerThreadName[] = "VeskoWaitedTask";

// Stops one worker that is no longer reachable through the pool: nothing can queue on it
// any more, so after its queue is emptied only the task it is running remains.
void stopWorker(AsyncTaskWorker& worker)
{
    std::deque<TaskItem> dropped;
    {
        std::lock_guard lock(worker.mutex);
        worker.stopping.store(true, std::memory_order_relaxed);
        dropped.swap(worker.queue);
        worker.queued.store(0, std::memory_order_relaxed);
        // The join below waits for the task the worker runs now: in the idle class, on a busy
        // machine, that task got no processor for seconds. It ends at the stopping thread's
        // priority where the system lets a priority be raised. The id is cleared under this
        // lock before the thread ends, so no other thread is raised.
        if (worker.threadId)
            platform::setThreadNice(worker.threadId, platform::currentThreadNice());
    }
    // Destroyed outside every lock (their callables may own arbitrary data), and before the
    // join so that what they hold is released as soon as the stop is decided.
    dropped.clear();
    worker.wake.notify_all();
    if (worker.started) {
        pthread_join(worker.thread, nullptr);
        worker.started = false;
    }
    // Completions the worker finished after the stop began go here, outside every lock.
    std::vector<MainItem> unposted;
    {
        std::lock_guard lock(worker.mutex);
        unposted.swap(worker.unposted);
    }
}

// A pool taken out of g_pool: its workers are stopped and joined, then it is freed with its
// pending main-thread functions, none of which runs.
void destroyDetachedPool(std::unique_ptr<AsyncTaskPool> pool)
{
    if (!pool)
        return;
    for (auto& worker : pool->workers)
        stopWorker(*worker);
}

// `item` is destroyed after the locks are released when the task is dropped.
void queueTask(TaskItem item, bool waited = false)
{
    std::lock_guard poolLock(g_poolMutex);
    if (!g_pool || g_pool->workers.empty())
        return;
    // Waited work goes to its own worker when there is one; other work never does.
    const bool hasWaitedWorker = std::any_of(
        g_pool->workers.begin(), g_pool->workers.end(), [](const auto& worker) { return worker->waited; });
    const bool wantWaited = waited && hasWaitedWorker;
    // Strict fewer-than in creation order: the earliest of equally loaded workers wins. A task
    // that is running counts, so that nothing queues behind a long task while a worker idles.
    AsyncTaskWorker* chosen = nullptr;
    size_t fewest = 0;
    for (auto& worker : g_pool->workers) {
        if (worker->waited != wantWaited)
            continue;
        size_t load = worker->queued.load(std::memory_order_relaxed)
            + (worker->running.load(std::memory_order_relaxed) ? 1 : 0);
        if (!chosen || load < fewest) {
            chosen = worker.get();
            fewest = load;
        }
    }
    if (!chosen)
        return;
    {
        std::lock_guard workerLock(chosen->mutex);
        if (chosen->stopping.load(std::memory_order_relaxed))
            return;
        chosen->queue.push_back(std::move(item));
        chosen->queued.store(chosen->queue.size(), std::memory_order_relaxed);
    }
    chosen->wake.notify_one();
}

// Moves `item` to the main-thread queue; without a pool it stays with the caller, who
// decides on which thread it is destroyed.
bool queueMainItem(MainItem& item)
{
    std::function<void()> waker;
    {
        std::lock_guard lock(g_poolMutex);
        if (!g_pool)
            return false;
        // Only the first item of a batch wakes the host: the drain it triggers takes the rest
        // (unless that drain gave way to a post like this one).
        if (g_pool->mainQueue.empty() || g_drainSkipped.exchange(false))
            waker = g_mainQueueWaker;
        g_pool->mainQueue.push_back(std::move(item));
    }
    if (waker)
        waker();
    return true;
}

} // namespace

AsyncTaskSystem::AsyncTaskSystem(NativeContext* owner)
    : m_owner(owner)
{
}

AsyncTaskSystem::~AsyncTaskSystem()
{
    destroyPool();
}

bool AsyncTaskSystem::init()
{
    createPool();
    for (int i = 0; i < kWorkerCount; ++i)
        addWorker(m_owner);
    startWorker(m_owner, true);
    return true;
}

void AsyncTaskSystem::update(float)
{
    runMainQueue();
}

void AsyncTaskSystem::runAsync(Completion completion, void* data, Work work)
{
    queueTask({ std::move(work), { {}, std::move(completion), data } });
}

void AsyncTaskSystem::runAsync(Work work, MainFunction completion)
{
    queueTask({ std::move(work), { std::move(completion), {}, nullptr } });
}

void AsyncTaskSystem::runAsyncWaited(Work work, MainFunction completion)
{
    queueTask({ std::move(work), { std::move(completion), {}, nullptr } }, true);
}

bool AsyncTaskSystem::hasWorkers()
{
    return g_hasWorkers.load();
}

void AsyncTaskSystem::postToMainLoop(MainFunction function)
{
    MainItem item { std::move(function), {}, nullptr };
    if (!item.empty())
        queueMainItem(item);
}

void AsyncTaskSystem::setMainQueueWaker(std::function<void()> waker)
{
    std::function<void()> wakeNow;
    {
        std::lock_guard lock(g_poolMutex);
        g_mainQueueWaker = std::move(waker);
        // Work queued before there was a waker would otherwise wait for the next frame: the
        // posts after it find the queue busy and wake no one.
        if (g_pool && !g_pool->mainQueue.empty())
            wakeNow = g_mainQueueWaker;
    }
    if (wakeNow)
        wakeNow();
}

void AsyncTaskSystem::runMainQueue()
{
    runMainQueue(kFrameBudget);
}

void AsyncTaskSystem::runMainQueue(std::chrono::microseconds budget)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<MainItem> batch;
    for (;;) {
        {
            // The lock is held only for a push or a swap, but a worker runs at a lower priority
            // and may lose the processor while it holds it: then the queue waits for the next
            // drain instead of the main thread waiting for that worker to be run again.
            g_drainSkipped = true;
            std::unique_lock lock(g_poolMutex, std::try_to_lock);
            if (!lock.owns_lock())
                return;
            g_drainSkipped = false;
            if (!g_pool || g_pool->mainQueue.empty())
                return;
            batch.swap(g_pool->mainQueue);
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].run();
            if (i + 1 < batch.size() && std::chrono::steady_clock::now() - start > budget) {
                // A flood (a worker's messages, thousands of finished loads) is taken in
                // slices: what is left goes back to the front of the queue for the next drain,
                // so that the frame's timers and drawing run in between.
                std::vector<MainItem> rest(
                    std::make_move_iterator(batch.begin() + static_cast<ptrdiff_t>(i) + 1),
                    std::make_move_iterator(batch.end()));
                std::lock_guard lock(g_poolMutex);
                if (!g_pool)
                    return;
                rest.insert(rest.end(), std::make_move_iterator(g_pool->mainQueue.begin()),
                    std::make_move_iterator(g_pool->mainQueue.end()));
                // The rest waits for the frame's drain: posts meanwhile find the queue busy and
                // wake no one, so between frames the flood gets one slice per wake.
                g_pool->mainQueue.swap(rest);
                return;
            }
        }
        batch.clear();
        if (std::chrono::steady_clock::now() - start > budget)
            return;
    }
}

bool AsyncTaskSystem::createPool()
{
    destroyPool();
    auto pool = std::make_unique<AsyncTaskPool>();
    std::lock_guard lock(g_poolMutex);
    g_pool = std::move(pool);
    g_hasWorkers = false;
    return true;
}

bool AsyncTaskSystem::addWorker(NativeContext* owner)
{
    return startWorker(owner, false);
}

bool AsyncTaskSystem::startWorker(NativeContext* owner, bool waited)
{
    if (!owner)
        return false;
    std::lock_guard lock(g_poolMutex);
    if (!g_pool)
        return false;
    auto worker = std::make_unique<AsyncTaskWorker>();
    worker->owner = owner;
    worker->waited = waited;
    int error = pthread_create(
        &worker->thread, nullptr,
        [](void* argument) -> void* {
            workerLoop(argument);
            return nullptr;
        },
        worker.get());
    if (error)
        logPrint(LOG_ERROR, "thread constructor failed: %s", strerror(error));
    VESKO_VERIFY(error == 0);
    worker->started = true;
    g_pool->workers.push_back(std::move(worker));
    g_hasWorkers = true;
    return true;
}

void AsyncTaskSystem::destroyPool()
{
    std::unique_ptr<AsyncTaskPool> pool;
    {
        std::lock_guard lock(g_poolMutex);
        pool = std::move(g_pool);
        g_hasWorkers = false;
    }
    // Joined outside the pool mutex: a worker finishing a task needs it to post.
    destroyDetachedPool(std::move(pool));
}

void AsyncTaskSystem::holdMainQueueLock(const std::function<void()>& whileHeld)
{
    std::lock_guard lock(g_poolMutex);
    whileHeld();
}

bool AsyncTaskSystem::isIdle()
{
    std::lock_guard poolLock(g_poolMutex);
    if (!g_pool)
        return true;
    for (auto& worker : g_pool->workers) {
        std::lock_guard workerLock(worker->mutex);
        if (!worker->queue.empty() || worker->running.load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

void AsyncTaskSystem::holdWorkers(bool hold)
{
    g_holdWorkers.store(hold);
    if (hold)
        return;
    std::lock_guard poolLock(g_poolMutex);
    if (!g_pool)
        return;
    for (auto& worker : g_pool->workers) {
        {
            std::lock_guard workerLock(worker->mutex);
        }
        worker->wake.notify_all();
    }
}

void AsyncTaskSystem::workerLoop(void* argument)
{
    auto& worker = *static_cast<AsyncTaskWorker*>(argument);
    platform::setThreadName(worker.waited ? kWaitedWorkerThreadName : kWorkerThreadName);
    {
        std::lock_guard lock(worker.mutex);
        worker.threadId = platform::currentThreadId();
    }
    if (!worker.waited && !platform::lowerCurrentThreadPriority(kWorkerNiceSteps))
        logPrint(LOG_WARNING, "could not lower the priority of a %s thread", kWorkerThreadName);
    if (!worker.waited && platform::usableProcessorCount() > 1 && !platform::runCurrentThreadOnlyWhenIdle())
        logPrint(LOG_WARNING, "could not move a %s thread to the idle class", kWorkerThreadName);
    for (;;) {
        TaskItem item;
        {
            std::unique_lock lock(worker.mutex);
            worker.wake.wait(lock, [&] {
                return worker.stopping.load(std::memory_order_relaxed)
                    || (!worker.queue.empty() && !g_holdWorkers.load());
            });
            if (worker.stopping.load(std::memory_order_relaxed) || worker.queue.empty()) {
                worker.threadId = 0;
                return;
            }
            item = std::move(worker.queue.front());
            worker.queue.pop_front();
            worker.queued.store(worker.queue.size(), std::memory_order_relaxed);
            worker.running.store(true, std::memory_order_relaxed);
        }
        if (item.work)
            item.work();
        // A stopping worker finishes its work but reports nothing. The pool is out of reach
        // before the stopping flag is set, so a post that races past the flag test finds no
        // pool. Either way the completion is left to the stopping thread to destroy.
        if (!item.completion.empty()
            && (worker.stopping.load(std::memory_order_relaxed) || !queueMainItem(item.completion))) {
            std::lock_guard lock(worker.mutex);
            worker.unposted.push_back(std::move(item.completion));
        }
        std::lock_guard lock(worker.mutex);
        worker.running.store(false, std::memory_order_relaxed);
    }
}

} // namespace vesko
