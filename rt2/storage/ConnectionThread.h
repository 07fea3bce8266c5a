#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vesko {

// The thread one database connection runs its SQLite work on, so that writing and reading
// megabytes, and the sync at a commit, never hold the main thread.
//
// Work runs in the order it was posted; each item's completion then goes to the main loop
// (AsyncTaskSystem::postToMainLoop), so completions arrive in the same order. The completion is
// only moved on this thread, never copied or destroyed there: it may own script handles. Work
// that runs on the main thread against the same connection first waits until the thread is
// idle (waitIdle), so the connection's handle and its kept statements are only ever used by one
// thread at a time, in the order the calls were made.
//
// The thread starts with the first post and ends with the object (after the work queued), or
// earlier with stopAll() at the runtime's stop; work posted after that runs at once on the
// posting thread. Work never owns what owns this object, so it is never destroyed by its own
// thread.
class ConnectionThread {
public:
    using Work = std::function<void()>;
    using Completion = std::function<void()>;

    ConnectionThread();
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    void post(Work work, Completion completion);
    // Returns once everything posted so far has run (at once on the thread itself).
    void waitIdle();
    // Nothing posted is queued or running (the completions of what ran are posted by then).
    bool isIdle() const;
    bool onThread() const;

    // Runs what every connection's thread has queued and ends the threads, and the thread that
    // keeps memory ready for large values (the runtime's stop, before it closes the databases).
    static void stopAll();

private:
    struct Item {
        Work work;
        Completion completion;
    };
    void run();
    void stop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    bool m_running { false };
    bool m_stopping { false };
    bool m_stopped { false };
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace vesko
