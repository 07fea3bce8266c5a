/*
 * Runs each connection's posted work on one thread that starts on the first post, and sends
 * completions to the main loop. A process-wide registry of live objects lets stopAll drain and
 * join every thread and then stop the shared chunk pool. post, run, waitIdle and stop share
 * m_queue, m_running and the stop flags under m_mutex, and m_idle wakes waiters when the queue
 * empties after an item.
 */
#include "rt2/storage/ConnectionThread.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/sys/Verify.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/SysInfo.h"
#include "rt2/storage/ChunkPool.h"

namespace vesko {

namespace {

// Guards liveThreads(); the constructor adds each object to it and the destructor removes it, both
// under this mutex.
std::mutex g_threadsMutex;

std::vector<ConnectionThread*>& liveThreads()
{
    static std::vector<ConnectionThread*> threads;
    return threads;
}

} // namespace

ConnectionThread::ConnectionThread()
{
    std::lock_guard lock(g_threadsMutex);
    liveThreads().push_back(this);
}

ConnectionThread::~ConnectionThread()
{
    {
        std::lock_guard lock(g_threadsMutex);
        auto& threads = liveThreads();
        threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
    }
    stop();
}

void ConnectionThread::post(Work work, Completion completion)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_stopped) {
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { run(); });
                m_threadId = m_thread.get_id();
            }
            m_queue.push_back({ std::move(work), std::move(completion) });
            m_wake.notify_one();
            return;
        }
    }
    // After the stop: the handle is closed by now, and the work finds it so.
    if (work)
        work();
    if (completion)
        AsyncTaskSystem::postToMainLoop(std::move(completion));
}

void ConnectionThread::waitIdle()
{
    std::unique_lock lock(m_mutex);
    // Waiting on its own thread would never return, because m_running stays true while the calling
    // work runs.
    if (m_thread.joinable() && std::this_thread::get_id() == m_threadId)
        return;
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
}

bool ConnectionThread::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && !m_running;
}

bool ConnectionThread::onThread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

void ConnectionThread::run()
{
    sys_setThreadName("VeskoIndexedDB");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Reached only when stopping: items still queued run first, so the thread exits only after
        // the queue has drained.
        if (m_queue.empty())
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        lock.unlock();
        if (item.work)
            item.work();
        if (item.completion)
            AsyncTaskSystem::postToMainLoop(std::move(item.completion));
        // Releases the work's captures here, on this thread; the completion has already been moved
        // away to the main loop.
        item.work = nullptr;
        lock.lock();
        m_running = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void ConnectionThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopping = true;
        m_stopped = true;
        m_wake.notify_one();
    }
    if (!m_thread.joinable())
        return;
    // Its own work never ends it (see the header): that would join the thread from itself.
    VESKO_VERIFY(std::this_thread::get_id() != m_thread.get_id());
    m_thread.join();
}

void ConnectionThread::stopAll()
{
    std::vector<ConnectionThread*> threads;
    {
        std::lock_guard lock(g_threadsMutex);
        // Copies the list so that stop()'s joins happen without holding g_threadsMutex, which
        // destructors also take.
        threads = liveThreads();
    }
    for (ConnectionThread* thread : threads)
        thread->stop();
    ChunkPool::shared().stop();
}

} // namespace vesko
