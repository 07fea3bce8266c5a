#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vesko {

// A lane of background work over the task system: work functions are handed to its workers in
// the order they were posted, no more than `limit` of them running at once; the rest wait in the lane and
// start as running ones end, from the worker that ran them (no frame in between). For long
// processor-bound work such as decoding, so that it leaves processors to the main thread and
// the threads a frame waits for. Any thread may post. Work that is waiting when the lane goes
// is dropped; work already handed to the task system follows its rules (dropped with the pool).
class AsyncTaskLane {
public:
    using Work = std::function<void()>;

    // At least 1.
    explicit AsyncTaskLane(int limit);
    ~AsyncTaskLane();
    AsyncTaskLane(const AsyncTaskLane&) = delete;
    AsyncTaskLane& operator=(const AsyncTaskLane&) = delete;

    // The processors this process may run on less one for the main thread, at least 1 and at
    // most the task system's workers: the limit for work that a frame never waits for.
    static int backgroundLimit();

    int limit() const;
    void post(Work work);

private:
    struct Shared;
    static void start(const std::shared_ptr<Shared>& shared, Work work);

    std::shared_ptr<Shared> m_shared;
};

} // namespace vesko
