#include "rt2/core/AsyncTaskLane.h"

#include <algorithm>
#include <utility>

#include "platform/sys/Thread.h"
#include "rt2/core/AsyncTaskSystem.h"

namespace vesko {

struct AsyncTaskLane::Shared {
    explicit Shared(int limit)
        : limit(std::max(1, limit))
    {
    }

    const int limit;
    std::mutex mutex;
    std::deque<Work> waiting; // guarded by mutex, oldest first
    int running = 0; // guarded by mutex: handed to the task system and not yet ended
    bool closed = false; // guarded by mutex: the lane went
};

namespace {

// Held by a work function handed to the task system: when it goes (after the work ran, or
// with the task when the pool dropped it) the lane's slot is free again.
struct LaneSlot {
    std::function<void()> release;
    ~LaneSlot()
    {
        if (release)
            release();
    }
};

} // namespace

AsyncTaskLane::AsyncTaskLane(int limit)
    : m_shared(std::make_shared<Shared>(limit))
{
}

AsyncTaskLane::~AsyncTaskLane()
{
    std::deque<Work> dropped;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
        dropped.swap(m_shared->waiting);
    }
}

int AsyncTaskLane::backgroundLimit()
{
    return std::clamp(platform::usableProcessorCount() - 1, 1, AsyncTaskSystem::kWorkerCount);
}

int AsyncTaskLane::limit() const
{
    return m_shared->limit;
}

void AsyncTaskLane::post(Work work)
{
    if (!work)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed)
            return;
        if (m_shared->running >= m_shared->limit) {
            m_shared->waiting.push_back(std::move(work));
            return;
        }
        ++m_shared->running;
    }
    start(m_shared, std::move(work));
}

void AsyncTaskLane::start(const std::shared_ptr<Shared>& shared, Work work)
{
    auto slot = std::make_shared<LaneSlot>();
    slot->release = [shared] {
        Work next;
        std::deque<Work> dropped;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closed || shared->waiting.empty() || !AsyncTaskSystem::hasWorkers()) {
                // Without workers the task system would drop each waiting work function as it
                // is posted, and that drop would post the next one from inside it: they go
                // together here instead (after the lock, as their captures may own anything).
                dropped.swap(shared->waiting);
                --shared->running;
                return;
            }
            next = std::move(shared->waiting.front());
            shared->waiting.pop_front();
        }
        // The slot passes to the next work function, whose task is posted from here.
        start(shared, std::move(next));
    };
    AsyncTaskSystem::runAsync(
        [slot, work = std::move(work)]() mutable {
            work();
            work = nullptr;
            // The next waiting work function is posted now rather than when the task's
            // captures go.
            std::function<void()> release = std::move(slot->release);
            slot->release = nullptr;
            release();
        },
        {});
}

} // namespace vesko
