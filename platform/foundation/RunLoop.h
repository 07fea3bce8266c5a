#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace platform {

class DisplayLink;

using TimerId = uint64_t;

// The thread that owns the main run loop: the process's main thread by default (claimed
// while static objects are built), or whichever thread called setMainThread().
bool isMainThread();
void setMainThread();

// Queues a closure for the main run loop; callable from any thread, runs in FIFO order.
void dispatchToMain(std::function<void()> fn);

// The main run loop: closures posted from any thread, one-shot and repeating timers, a layout
// pass run at the end of every turn, and display-link ticks.
//
// It runs on one of two clocks. The real clock is the monotonic clock, with display refreshes
// at 60 Hz. The virtual clock moves only when a test steps a frame or advances time, so frames
// and timers run in a fixed, repeatable order.
//
// One turn of the loop runs, in this order: timers that are due (earliest first, ties in the
// order they were added), the closures posted before the drain began, the display-link ticks
// of a new frame (when one began), then the layout hook.
class RunLoop {
public:
    static constexpr double kFrameDuration = 1.0 / 60.0;

    static RunLoop& main();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Any thread.
    void post(std::function<void()> fn);

    // Any thread. The interval is in seconds; intervals below 0.1 ms are raised to 0.1 ms.
    // A repeating timer keeps its phase: when the loop falls behind, missed firings are
    // skipped rather than bunched. Returns a nonzero id; cancelling an unknown or fired id
    // does nothing, and a timer may cancel itself from its own callback.
    TimerId addTimer(double interval, bool repeats, std::function<void()> fn);
    void cancelTimer(TimerId id);

    // Main thread. The link ticks on every frame whose number is a multiple of its frame
    // interval (values below 1 count as 1). The run loop only keeps a weak reference: the
    // link stops when it is invalidated or when the last handle to it is dropped.
    [[nodiscard]] std::shared_ptr<DisplayLink> addDisplayLink(
        std::function<void()> fn, int frameInterval = 1);

    // Installs the layout pass run at the end of every turn; returns the previous one.
    std::function<void()> setLayoutHook(std::function<void()> hook);

    // Pumping, main thread only. In real mode these wait on the real clock and fire timers
    // and display links as they come due. In virtual mode they still wait in real time for
    // closures posted from other threads, but never move the virtual clock: timers and
    // display links only move with stepFrame() and advance().
    void runFor(double seconds);
    // Returns whether the predicate held before the timeout ran out.
    bool runUntil(const std::function<bool()>& predicate, double timeout);
    // Runs the closures posted so far, without waiting; returns how many ran.
    size_t runPending();

    // Virtual clock, main thread only.
    void useVirtualClock(double startSeconds = 0.0);
    void useRealClock();
    bool isVirtual() const;
    // Advances the virtual clock by one frame (1/60 s): fires the timers due on the way,
    // runs posted closures, ticks the display links whose interval divides the new frame
    // number, runs the layout pass.
    void stepFrame();
    // Advances the virtual clock by the given seconds without display refreshes, firing
    // every timer due on the way at its own time (a repeating timer fires once per period).
    void advance(double seconds);

    // Monotonic seconds: the virtual clock in virtual mode.
    double now() const;
    // Number of the last display frame: counted by stepFrame() in virtual mode, refreshes
    // since the loop was created in real mode.
    uint64_t frameNumber() const;

    // When the earliest timer is due (the run loop's clock), null without timers; and
    // whether closures are waiting. For drivers that run the loop until it is idle.
    std::optional<double> nextTimerDue() const;
    bool hasPosted() const;

    // Test isolation: drops posted closures, timers and display links.
    void discardAll();

private:
    struct Timer {
        double interval = 0;
        bool repeats = false;
        double due = 0;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct Posted {
        uint64_t sequence = 0;
        std::function<void()> fn;
    };

    RunLoop();

    double realNow() const;
    double nowLocked() const;
    bool fireOneTimer(double limit, bool moveVirtualClock);
    size_t drainPosted();
    void tickDisplayLinks(uint64_t frame, double timestamp);
    void runLayoutHook();
    bool hasActiveLinksLocked();
    void realTurn();
    void waitForWork(double realDeadline);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Posted> m_posted;
    uint64_t m_postSequence = 0;

    std::map<TimerId, Timer> m_timers;
    std::set<std::pair<double, TimerId>> m_timerQueue;
    TimerId m_nextTimerId = 1;

    std::vector<std::weak_ptr<DisplayLink>> m_links;
    std::function<void()> m_layoutHook;

    bool m_virtual = false;
    double m_virtualNow = 0;
    uint64_t m_virtualFrame = 0;
    double m_realEpoch = 0;
    uint64_t m_lastRealFrame = 0;
    std::atomic<uint64_t> m_frameNumber { 0 };
};

// A display-refresh callback on the main run loop (main thread only).
class DisplayLink {
public:
    struct Token { };
    DisplayLink(Token, std::function<void()> fn, int frameInterval);

    void setFrameInterval(int frameInterval);
    int frameInterval() const { return m_frameInterval; }
    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    // Time of the refresh being handled (the run loop's clock), and of one refresh.
    double timestamp() const { return m_timestamp; }
    double duration() const { return RunLoop::kFrameDuration; }

private:
    friend class RunLoop;
    std::function<void()> m_fn;
    std::atomic<int> m_frameInterval { 1 };
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_valid { true };
    double m_timestamp = 0;
};

} // namespace platform
