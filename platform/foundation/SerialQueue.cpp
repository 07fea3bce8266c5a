/*
 * Runs posted closures one at a time, in posting order, on one worker thread per queue, started
 * when the queue is built. post appends under the mutex and wakes the worker. The destructor sets
 * the stop flag and joins the worker, which leaves only once the list is empty, so every task
 * queued before destruction still runs.
 */
#include "platform/foundation/SerialQueue.h"

#include <cstdlib>

#include "platform/sys/Thread.h"
#include "platform/sys/Verify.h"

namespace platform {

SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // A queue destroyed by one of its own tasks would run on in freed memory.
    VESKO_VERIFY(!isCurrent());
    m_thread.join();
}

void SerialQueue::post(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run()
{
    setThreadName(m_name);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            // The predicate rechecks the state after spurious wake-ups.
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping, and everything queued has run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The task runs outside the lock, so it can post to this same queue without deadlocking.
        task();
    }
}

} // namespace platform
